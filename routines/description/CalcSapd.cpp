#include "routines/description/CalcSapd.h"

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/distance/SapdIterator.h"
#include "data/statistics/Distributions.h"

namespace {
// The reports' rows: "    Moran's "I" .......................: ...", rows
// without a blank before their dots, the times among them, and the p-values
// with two blanks after the colon (Moran's "n.s." rows run longer).
const CReportStyle kStyle {35, true, " "};
const CReportStyle kTightStyle {35, false, " "};
const CReportStyle kPValueStyle {35, true, "  "};
const CReportStyle kMoranNotSignificantStyle {39, true, "  "};

// The report's title, its underline and the header's rows.
void Header(CCalcThread& routine, const char* title, const CPointSet& set)
{
    CReportWriter report(routine, kStyle);
    report.Title(title);
    report.SampleSize(set.GetCount(), &set);
    report.MeasurementType(set);
    CReportWriter(routine, kTightStyle).StartTime();
    report.Blank();
}
} // namespace

// ---------------------------------------------------------------------------
// Moran's I

CCalcSapd::CCalcSapd(const CSpatialAutocorrelationSettings& settings) : m_bAdjusted(settings.moranAdjusted) {}

CCalcSapd::CCalcSapd(AdjustedFlag flag) : m_bAdjusted(flag.adjusted) {}

CCalcSapd::~CCalcSapd()
{
    if (m_source)
        m_source->RemoveConsumer(this);
}

void CCalcSapd::GetName(std::string& shortName, std::string& longName)
{
    shortName = "MoranI";
    longName = "Moran's \"I\"";
}

void CCalcSapd::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    {
        CSingleLock lock(&GetPageLock(), true);
        m_bRendezvous = false;
        m_bReported = false;
    }
    m_moran = CMoranSums();
    if (m_source) {
        m_source->RemoveConsumer(this);
        m_source.reset();
    }
    if (!data)
        return;
    if (IsAdjusted())
        m_source = SapdAdjIterator::GetInstance(*data);
    else
        m_source = SapdIterator::GetInstance(*data);
    if (m_source) {
        CRowJobHost* host = owner ? owner->GetRowJobHost() : nullptr;
        m_source->AddConsumer(host, this);
    }
}

void CCalcSapd::Calculate()
{
    const CPointSet* set = GetData();
    if (!set || !set->HasIntensity()) {
        Printf("Skipping Spatial Autocorrelation for Point Data.");
        Printf("    This statistic requires an intensities file.");
        Flush();
        return;
    }
    Header(*this, "Spatial Autocorrelation for Point Data:", *set);
    Flush();
    Rendezvous();
}

void CCalcSapd::Rendezvous()
{
    {
        CSingleLock lock(&GetPageLock(), true);
        if (!m_bRendezvous) {
            m_bRendezvous = true;
            return;
        }
        if (m_bReported)
            return;
        m_bReported = true;
    }
    SumRows();
    ReportStatistic();
}

void CCalcSapd::ResetRowsDone(CRowIterator* source)
{
    m_passes.fetch_add(1);
    m_rows.store(0);
    const int n = source ? source->RowCount() : 0;
    m_rowTerms.assign(static_cast<std::size_t>(n) * TermCount(), 0.0);
}

void CCalcSapd::StoreRow(const CSapdRow& row, double* t)
{
    const double d = row.deviation;
    t[0] = d * d;
    t[1] = d * d * d * d;
    t[2] = row.after.w2;
    t[3] = row.after.w;
    t[4] = d * row.after.wz;
    t[5] = row.all.w * row.all.w;
}

void CCalcSapd::AddRow(CDistanceRow& row)
{
    const auto* sapd = dynamic_cast<const CSapdRow*>(&row);
    if (!sapd)
        throw CSpatialException("The row holds no weights");
    const std::size_t t = TermCount();
    const std::size_t at = static_cast<std::size_t>(row.GetIndex()) * t;
    if (at + t > m_rowTerms.size())
        throw CSpatialException("The row is not a point of the data set");
    // Each row of a pass arrives once, so its slot is written by one worker.
    StoreRow(*sapd, m_rowTerms.data() + at);
    m_rows.fetch_add(1);
}

void CCalcSapd::NotifyRowsDone(CRowIterator*)
{
    const CPointSet* set = GetData();
    if (!set || !set->HasIntensity())
        return;
    // Rows that never came (an error cancelled the pass, and was reported)
    // leave the statistic unreported.
    if (m_rows.load() != RowTotal())
        return;
    Rendezvous();
}

void CCalcSapd::ReportRowError(const std::string& text)
{
    ReportError(text);
}

void CCalcSapd::SumRows()
{
    CMoranSums s;
    const int n = RowTotal();
    for (int i = 0; i < n; ++i) {
        const double* t = m_rowTerms.data() + static_cast<std::size_t>(i) * TermCount();
        s.a2 += t[0];
        s.a4 += t[1];
        s.sw += t[2];
        s.w += t[3];
        s.n += t[4];
        s.d += t[5];
    }
    m_moran = s;
}

void CCalcSapd::PValueLines(double z, const CReportStyle& notSignificant)
{
    CReportWriter significantRows(*this, kPValueStyle);
    CReportWriter notSignificantRows(*this, notSignificant);
    for (bool oneTail : {true, false}) {
        const char* label = oneTail ? "p-value (one tail)" : "p-value (two tail)";
        const double p = PValueClass(z, oneTail);
        if (p > 0.0)
            significantRows.Row(label, "%12.6f", p);
        else
            notSignificantRows.Row(label, "%13s", "n.s.");
    }
}

void CCalcSapd::ReportStatistic()
{
    const int n = GetData() ? GetData()->GetCount() : 0;
    const CMoranResult r = ComputeMoran(m_moran, n);
    CReportWriter report(*this, kStyle);
    StatisticRow(report, "Moran's \"I\"", "% 12.6f", r.i);
    StatisticRow(report, "Spatially random (expected) \"I\"", "% 12.6f", r.expected);
    // The stray dots of this label stand in stored reports.
    StatisticRow(report, "Standard error of \"I\"..........", "% 12.6f", r.seNormal);
    StatisticRow(report, "Normality significance (Z)", "% 12.6f", r.zNormal);
    PValueLines(r.zNormal, kMoranNotSignificantStyle);
    StatisticRow(report, "Randomization significance (Z)", "% 12.6f", r.zRandom);
    PValueLines(r.zRandom, kMoranNotSignificantStyle);
    report.Blank();
    CReportWriter(*this, kTightStyle).EndTime();
    RecordEndTime();
    Flush();
}

// ---------------------------------------------------------------------------
// Geary's C

CCalcGearyC::CCalcGearyC(const CSpatialAutocorrelationSettings& settings)
    : CCalcSapd(AdjustedFlag{settings.gearyAdjusted})
{
}

CCalcGearyC::~CCalcGearyC() = default;

void CCalcGearyC::GetName(std::string& shortName, std::string& longName)
{
    shortName = "GearyC";
    longName = "Geary's \"C\"";
}

void CCalcGearyC::Calculate()
{
    const CPointSet* set = GetData();
    if (!set || !set->HasIntensity()) {
        Printf("Skipping Geary's \"C\".");
        Printf("    This statistic requires an intensities file.");
        Flush();
        return;
    }
    Header(*this, "Geary's \"C\":", *set);
    Flush();
    Rendezvous();
}

void CCalcGearyC::StoreRow(const CSapdRow& row, double* t)
{
    t[0] = row.all.wd2;
    t[1] = row.all.w;
    t[2] = row.all.w2;
    t[3] = row.deviation * row.deviation;
    t[4] = row.all.w * row.all.w;
}

void CCalcGearyC::SumRows()
{
    CGearySums s;
    const int n = RowTotal();
    for (int i = 0; i < n; ++i) {
        const double* t = m_rowTerms.data() + static_cast<std::size_t>(i) * TermCount();
        s.cn += t[0];
        s.s0 += t[1];
        s.s2 += t[2];
        s.a2 += t[3];
        s.d += t[4];
    }
    m_geary = s;
}

void CCalcGearyC::ReportStatistic()
{
    const int n = GetData() ? GetData()->GetCount() : 0;
    const CGearyResult r = ComputeGeary(m_geary, n);
    CReportWriter report(*this, kStyle);
    CReportWriter tight(*this, kTightStyle);
    StatisticRow(report, "Geary's \"C\"", "%12.6f", r.c);
    StatisticRow(report, "Adjusted \"C\"", "%12.6f", 1.0 - r.c);
    StatisticRow(tight, "Spatially random (expected) \"C\"", "%12.6f", 1.0);
    StatisticRow(tight, "Standard error of \"C\"", "%12.6f", r.se);
    StatisticRow(tight, "Normality significance (Z)", "%12.6f", r.z);
    PValueLines(r.z, kPValueStyle);
    report.Blank();
    tight.EndTime();
    RecordEndTime();
    Flush();
}

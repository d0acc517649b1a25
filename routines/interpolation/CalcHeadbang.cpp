#include "routines/interpolation/CalcHeadbang.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "app/calc/ReportWriter.h"
#include "platform/StringTrim.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"

namespace {

double Rounded6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

} // namespace

// --- settings ----------------------------------------------------------------------

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::Fields()
{
    using S = CInterpolation2Settings;
    static const CFieldTable<S> table{
        Field("m_bHBStat", IDC_HB_STAT, &S::hbStat),
        Field("m_bIHBStat", IDC_IHB_STAT, &S::ihbStat),
        Field("m_nRate", IDC_HB_RATE, &S::type).Radio(),
    };
    return table;
}

// The baselines have no row of a control: their boxes take typed powers too
// (the page exchanges them itself).
const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::RateFields()
{
    using S = CInterpolation2Settings;
    static const CFieldTable<S> table{
        Field("m_nHBRateFile", 0, &S::rateFile),
        Field("m_nHBRateID", IDC_HB_RATE_ID, &S::rateID).Combo(),
        Field("m_bHBRateWeight", IDC_HB_RATE_WEIGHT, &S::rateWeight),
        Field("m_nHBRateNeighbor", IDC_HB_RATE_NEIGHBOR, &S::rateNeighbor).Combo(),
        Field("m_nHBRateBaseline", 0, &S::rateBaseline),
    };
    return table;
}

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::VolumeFields()
{
    using S = CInterpolation2Settings;
    static const CFieldTable<S> table{
        Field("m_nRm_nHBVolumeFileate", 0, &S::volumeFile),
        Field("m_nHBVolumeID", IDC_HB_VOLUME_ID, &S::volumeID).Combo(),
        Field("m_nHBVolumeNeighbor", IDC_HB_VOLUME_NEIGHBOR, &S::volumeNeighbor).Combo(),
    };
    return table;
}

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::CreatedRateFields()
{
    using S = CInterpolation2Settings;
    static const CFieldTable<S> table{
        Field("m_nHBCreateRateNumFile", 0, &S::numFile),
        Field("m_nHBCreateRateNumID", IDC_HB_CREATE_ID, &S::createID).Combo(),
        Field("m_nHBCreateRateNUMField", IDC_HB_NUM_FIELD, &S::numField).Combo(),
        Field("m_nHBCreateRateDENField", IDC_HB_DEN_FIELD, &S::denField).Combo(),
        Field("m_bHBRateWeight2", IDC_HB_CREATE_WEIGHT, &S::rateWeight2),
        Field("m_nHBCreateRateNumNeighbor", IDC_HB_NUM_NEIGHBOR, &S::numNeighbor).Combo(),
        Field("m_nHBCreateRateDenNeighbor", IDC_HB_DEN_NEIGHBOR, &S::denNeighbor).Combo(),
        Field("m_nHBCreateRateBaseline", 0, &S::createRateBaseline),
    };
    return table;
}

// --- smoothing ---------------------------------------------------------------------

CCalcHeadbangStat::CCalcHeadbangStat(const CInterpolation2Settings& settings) : m_settings(settings) {}

CCalcHeadbangStat::~CCalcHeadbangStat() = default;

void CCalcHeadbangStat::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Head-Bang";
    longName = "Head-Bang Statistic";
}

void CCalcHeadbangStat::Cleanup()
{
    m_data.reset();
    m_lists = CHeadBangNeighbours();
    m_ids.clear();
    m_xs.clear();
    m_ys.clear();
    CCalcThreadRow::Cleanup();
}

void CCalcHeadbangStat::Refuse(const std::string& text)
{
    MessagePrintf("%s", text.c_str());
    m_ready = false;
}

void CCalcHeadbangStat::OnInit()
{
    m_ready = SetUp();
    CCalcThreadRow::OnInit();
}

bool CCalcHeadbangStat::SetUp()
{
    const CInterpolation2Settings& s = m_settings;
    m_type = s.type;
    const CPointSet* primary = GetData();
    const CPointSet* second = GetSecondData() ? GetSecondData() : primary;
    auto fileSet = [&](int file) { return file == 1 ? second : primary; };
    auto data = std::make_unique<CHeadBangData>();
    data->type = m_type;
    data->neighbours = HeadBangNeighbourCount(m_type == HEADBANG_VOLUME ? s.volumeNeighbor : s.rateNeighbor);
    data->numeratorNeighbours = HeadBangNeighbourCount(s.numNeighbor);
    data->denominatorNeighbours = HeadBangNeighbourCount(s.denNeighbor);
    const std::vector<std::string>* ids = nullptr;
    switch (m_type) {
    case HEADBANG_RATE:
        m_set = fileSet(s.rateFile);
        if (!s.hasRateIds) {
            Refuse("Please select ID field for Rate");
            return false;
        }
        ids = &s.rateIds;
        data->weighted = s.rateWeight && m_set && m_set->HasWeight();
        m_baseline = HeadBangBaseline(s.rateBaseline, s.rateBaselineTyped);
        break;
    case HEADBANG_VOLUME:
        m_set = fileSet(s.volumeFile);
        if (!s.hasVolumeIds) {
            Refuse("Please select ID field for Volume");
            return false;
        }
        ids = &s.volumeIds;
        m_baseline = 1;
        break;
    case HEADBANG_CREATED_RATE:
        m_set = primary;
        if (!s.hasNumerators || !s.hasDenominators) {
            Refuse("Please select Numeric Fields for Numerator and Denominator of Rate");
            return false;
        }
        ids = &s.numeratorIds;
        data->weighted = s.rateWeight2 && m_set && m_set->HasWeight();
        m_baseline = HeadBangBaseline(s.createRateBaseline, s.createRateBaselineTyped);
        data->baseline = static_cast<double>(m_baseline);
        break;
    default: Refuse("Choose the type of value to smooth: a rate, a count or a created rate."); return false;
    }
    if (!m_set) {
        Refuse("The data set chosen for the head-bang smoothing holds no points.");
        return false;
    }
    const int n = m_set->GetCount();
    // Every list pairs with the points by position: a list of another length
    // belongs to another table, and nothing is smoothed with it.
    auto sameCount = [&](std::size_t count, const char* what) {
        if (static_cast<int>(count) == n)
            return true;
        Refuse(Format("The %s hold %d record(s) but the data set holds %d point(s): the table does not belong to "
                      "the data set, and nothing was smoothed.",
                      what, static_cast<int>(count), n));
        return false;
    };
    if (m_type == HEADBANG_CREATED_RATE) {
        if (s.hasCreatedIds && !sameCount(ids->size(), "ID texts"))
            return false;
        if (!sameCount(s.numerators.size(), "numerator values") ||
            !sameCount(s.denominators.size(), "denominator values"))
            return false;
        data->numerators = s.numerators;
        data->denominators = s.denominators;
    } else {
        if (!sameCount(ids->size(), "ID texts"))
            return false;
        if (!m_set->HasIntensity()) {
            Refuse("The data set has no intensity variable: there is no value to smooth.");
            return false;
        }
    }
    m_ids.assign(static_cast<std::size_t>(n), std::string());
    if (ids && ids->size() == static_cast<std::size_t>(n))
        m_ids = *ids;
    m_xs.resize(static_cast<std::size_t>(n));
    m_ys.resize(static_cast<std::size_t>(n));
    m_weights.assign(static_cast<std::size_t>(n), 1.0);
    data->values.resize(static_cast<std::size_t>(n));
    data->weights.assign(static_cast<std::size_t>(n), 1.0);
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = m_set->GetPoint(i);
        const std::size_t I = static_cast<std::size_t>(i);
        m_xs[I] = p->x;
        m_ys[I] = p->y;
        data->values[I] = m_type == HEADBANG_CREATED_RATE ? 0.0 : p->intensity;
        if (data->weighted)
            data->weights[I] = p->weight;
        if (m_type != HEADBANG_VOLUME)
            m_weights[I] = data->weighted ? p->weight : 1.0;
    }
    m_data = std::move(data);
    m_smoothed.assign(static_cast<std::size_t>(n), 0.0);
    return true;
}

void CCalcHeadbangStat::StartPass()
{
    if (!m_ready || !m_data) {
        Flush(); // refused before any pass
        CCalcThreadRow::NotifyRowsDone(nullptr);
        return;
    }
    SetStatusText("Smoothing...", false);
    const CHeadBangData& d = *m_data;
    const int longest = d.type == HEADBANG_CREATED_RATE ? std::max(d.numeratorNeighbours, d.denominatorNeighbours)
                                                        : d.neighbours;
    // The lists do not change between passes: found once.
    m_lists = FindHeadBangNeighbours(*m_set, longest, m_settings.threads);
    m_warnings.clear();
    if (m_lists.distanceErrors > 0)
        m_warnings.emplace_back("An error occurred while processing distance");
    CHeadBangSmoother smoother(std::move(*m_data), m_lists);
    m_data.reset();
    m_passes = 0;
    for (;;) {
        smoother.Pass(m_settings.threads);
        ++m_passes;
        if (smoother.Data().type == HEADBANG_VOLUME && smoother.NegativeCount() > 0)
            m_warnings.emplace_back("Negative value"); // once for the pass
        if (m_passes >= kMaxPasses || IsStopRequested())
            break;
        if (!smoother.Replace())
            break;
    }
    m_smoothed = smoother.Smoothed();
    CCalcThreadRow::NotifyRowsDone(nullptr);
}

const char* CCalcHeadbangStat::TypeName() const
{
    switch (m_type) {
    case HEADBANG_RATE: return "Rate";
    case HEADBANG_VOLUME: return "Volume";
    case HEADBANG_CREATED_RATE: return "Created Rate";
    default: return "";
    }
}

const char* CCalcHeadbangStat::TablePrefix() const
{
    switch (m_type) {
    case HEADBANG_RATE: return "RateHB";
    case HEADBANG_VOLUME: return "VolHB";
    default: return "CRateHB";
    }
}

void CCalcHeadbangStat::ComputeStatistic()
{
    if (!m_ready)
        return;
    const COutputSelection& out = m_settings.hbOutput;
    if (out.fileName.empty() || (out.code != OUTPUT_DBF && out.code != OUTPUT_DBF_DAT))
        return;
    const std::string path = ResultTablePath(out.fileName, TablePrefix(), out.code);
    std::string error;
    bool created = true;
    const bool ok = WriteTableAside(path, out.code, [&](CDbfFile& table) {
        CSingleLock lock(&GetPageLock(), true);
        return WriteDbf(table) != 0;
    }, error);
    if (!ok) {
        created = error != "the records could not be written";
        CReportWriter(*this).Warning(created ? "Cannot create output file!" : "Unable to write outputFile file");
        CReportWriter(*this).Error(Format("the table %s was not written: %s", path.c_str(), error.c_str()));
        return;
    }
    m_tablePath = path;
}

int CCalcHeadbangStat::WriteDbf(CDbfFile& table)
{
    std::string idName = m_settings.idColumnName.empty() ? std::string("ID") : m_settings.idColumnName;
    if (idName.size() > 10)
        idName.resize(10);
    const bool numericId = m_settings.idKind == 1 || m_settings.idKind == 2;
    const int n = static_cast<int>(m_smoothed.size());
    const int idWidth = std::clamp(static_cast<int>(m_ids.empty() ? 1 : m_ids.front().size()), 1, 254);
    if (!(numericId ? table.AddField(idName, CDbfFile::FIELD_DECIMAL, 15, 6)
                    : table.AddField(idName, CDbfFile::FIELD_TEXT, idWidth, 0)) ||
        !table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6) || !table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("Z_Median", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("Weight", CDbfFile::FIELD_DECIMAL, 15, 6))
        return 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t I = static_cast<std::size_t>(i);
        const int record = table.AppendRecord();
        const std::string& id = m_ids[I];
        const bool idOk = numericId ? table.WriteDouble(record, 0, std::strtod(id.c_str(), nullptr))
                                    : table.WriteText(record, 0, id);
        if (record < 0 || !idOk || !table.WriteDouble(record, 1, m_xs[I]) || !table.WriteDouble(record, 2, m_ys[I]) ||
            !table.WriteDouble(record, 3, m_smoothed[I]) || !table.WriteDouble(record, 4, m_weights[I]))
            return 0;
    }
    return 1;
}

int CCalcHeadbangStat::RowCount()
{
    return static_cast<int>(m_smoothed.size());
}

int CCalcHeadbangStat::HeaderLines(std::vector<std::string>& lines)
{
    CReportLines report(*this, lines, CReportStyle{26, true, " "});
    report.Title("Head-Bang Statistic");
    report.Row("Sample size", Format("%d", GetData() ? GetData()->GetCount() : 0));
    report.Row("Type of intensity variable", Format("[%s]", TypeName()));
    if (m_type == HEADBANG_VOLUME)
        report.Blank();
    else
        report.Line(CReportWriter(*this, CReportStyle{23, false, " "}).Label("Baseline unit") + Format("per %lld", m_baseline));
    for (const std::string& warning : m_warnings)
        report.Warning(warning);
    return report.Count();
}

int CCalcHeadbangStat::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d observation(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    const char* name = m_settings.idColumnName.c_str();
    if (m_type == HEADBANG_VOLUME)
        lines.push_back(Format("    Observation %12s         X            Y\t   Z(median)     Weight", name));
    else
        lines.push_back(Format("    Observation %12s         X            Y    Z(median)     Weight", name));
    CReportLines(*this, lines).ColumnRule("    ", {11, 12, 12, 12, 12, 12});
    return 4;
}

void CCalcHeadbangStat::FormatRow(std::string& text, int row)
{
    if (row < 0 || row >= static_cast<int>(m_smoothed.size())) {
        text.clear();
        return;
    }
    const std::size_t r = static_cast<std::size_t>(row);
    const std::string id = r < m_ids.size() ? TrimWhitespace(m_ids[r]) : std::string();
    text = Format("         %06d %12s %12.6f %12.6f %12.6f %12.6f", row + 1, id.c_str(), Rounded6(m_xs[r]),
                  Rounded6(m_ys[r]), m_smoothed[r], m_weights[r]);
}

void CCalcHeadbangStat::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

// --- interpolation -------------------------------------------------------------------

namespace {

// The primary points with the head-bang values as their intensities.
class CHeadBangValueSet : public CPointCollector {
public:
    CHeadBangValueSet(const CPointSet& primary, const std::vector<double>& values) : CPointCollector(primary)
    {
        m_hasIntensity = 1;
        Reserve(static_cast<std::size_t>(primary.GetCount()));
        for (int i = 0; i < primary.GetCount(); ++i) {
            CDataPoint p = *primary.GetPoint(i);
            p.intensity = values[static_cast<std::size_t>(i)];
            Add(p);
        }
        Finish();
    }
};

} // namespace

CCalcInterpolatedHeadbangStat::CCalcInterpolatedHeadbangStat(const CInterpolation2Settings& settings)
    : CCalcKernelDensity(settings.ihb), m_hbSettings(settings)
{
}

CCalcInterpolatedHeadbangStat::~CCalcInterpolatedHeadbangStat() = default;

void CCalcInterpolatedHeadbangStat::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Interpolated Head-Bang";
    longName = "Interpolated Head-Bang Statistic";
}

void CCalcInterpolatedHeadbangStat::Cleanup()
{
    CCalcKernelDensity::Cleanup();
    m_valueSet.reset();
}

void CCalcInterpolatedHeadbangStat::OnInit()
{
    const CPointSet* grid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
    const CPointSet* primary = GetData();
    std::string refusal;
    if (!m_hbSettings.ihb.referenceDefined || !grid)
        refusal = kNoGrid;
    else if (!m_hbSettings.hasHbValues)
        refusal = "Select the calculated head-bang file (\"Z_MEDIAN\") for the interpolation.";
    else if (!primary)
        refusal = "The primary file holds no data set.";
    else if (static_cast<int>(m_hbSettings.hbValues.size()) != primary->GetCount())
        refusal = Format("The head-bang file %s holds %d record(s) but the primary file holds %d point(s): the values "
                         "do not belong to its points, and nothing was interpolated.",
                         m_hbSettings.hbFileName.c_str(), static_cast<int>(m_hbSettings.hbValues.size()), primary->GetCount());
    if (!refusal.empty()) {
        Refuse(refusal);
        CCalcThreadRow::OnInit();
        return;
    }
    m_valueSet = std::make_unique<CHeadBangValueSet>(*primary, m_hbSettings.hbValues);
    CCalcKernelDensity::OnInit();
}

void CCalcInterpolatedHeadbangStat::StartPass()
{
    if (IsReady())
        SetStatusText("Interpolating...", false);
    CCalcKernelDensity::StartPass();
}

const CPointSet* CCalcInterpolatedHeadbangStat::SingleSet(InputFile)
{
    return m_valueSet.get();
}

int CCalcInterpolatedHeadbangStat::HeaderLines(std::vector<std::string>& lines)
{
    // The rows keep the widths and indents reports of this routine have
    // always had.
    CReportLines report(*this, lines, CReportStyle{35, true, " "});
    report.Title("Interpolated Head-Bang Statistic", false);
    report.Row("Probability function", KernelName());
    report.Line(CReportWriter(*this, CReportStyle{34, true, " "}).Label("Reference points ") +
                Format("%d", GetGrid() ? GetGrid()->GetCount() : 0));
    const CReportWriter rows(*this, CReportStyle{35, false, " ", "   "});
    report.Line(rows.Label("Incident points") + Format("%d", GetSet() ? GetSet()->GetCount() : 0));
    report.Line(rows.Label("Measurement type") + (GetData() ? GetData()->GetDistanceTypeName() : ""));
    report.Line(rows.Label("Type of calculation") + KernelCalculationName(static_cast<DensityCalculation>(m_calculation)));
    if (!GetNote().empty())
        report.Line(GetNote());
    return report.Count();
}

int CCalcInterpolatedHeadbangStat::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d observation(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("Observation          X            Y\tZ_MEDIAN ");
    CReportLines(*this, lines).ColumnRule("", {11, 12, 12, 12});
    return 4;
}

void CCalcInterpolatedHeadbangStat::FormatRow(std::string& text, int row)
{
    const std::vector<double>& v = GetEstimates();
    if (row < 0 || row >= static_cast<int>(v.size()) || !GetGrid()) {
        text.clear();
        return;
    }
    const CDataPoint* cell = GetGrid()->GetPoint(row);
    text = Format("        %05d   %12.6f %12.6f %20.10f", row + 1, cell->x, cell->y, v[static_cast<std::size_t>(row)]);
}

void CCalcInterpolatedHeadbangStat::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

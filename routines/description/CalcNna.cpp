#include "routines/description/CalcNna.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "data/statistics/Distributions.h"
#include "routines/common/TableOutput.h"

namespace {
// The header's rows, the areal blocks' and the linear report's.
const CReportStyle kStyle{19, false, " "};
const CReportStyle kArealStyle {33, true, "  "};
const CReportStyle kLinearStyle {41, true, "  "};

// Square metres in a square degree at the equator.
constexpr double SQUARE_METRES_PER_DEGREE = 1.23476544e10;
constexpr double RADIANS_PER_DEGREE = 0.01745328251994;

double SquareRootOrZero(double variance)
{
    // A variance that rounds below 0 belongs to equal distances.
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// A p-value class, "n.s." for none.
void PValueRow(CReportWriter& report, const char* label, double p)
{
    if (p == 0.0)
        report.Row(label, "%13s", "n.s.");
    else
        report.Row(label, "%.5f", p);
}
} // namespace

CCalcNna::CCalcNna(const CNnaSettings& settings)
    : m_nK(static_cast<unsigned>(std::max(1, settings.maxPoints))), m_border(settings.border), m_output(settings.output)
{
}

CCalcNna::~CCalcNna() = default;

void CCalcNna::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    m_nDistanceType = data ? data->GetDistanceType() : 0;
    m_pBorder.reset();
    if (data && m_border == BorderCorrection::Rectangular)
        m_pBorder = std::make_unique<CRectangularBorder>(*data);
    else if (data && m_border == BorderCorrection::Circular)
        m_pBorder = std::make_unique<CCircularBorder>(*data);
    m_means.clear();
    m_expected.clear();
    m_indexes.clear();
}

void CCalcNna::Cleanup()
{
    m_pBorder.reset();
    m_means.clear();
    m_expected.clear();
    m_indexes.clear();
    CCalcThread::Cleanup();
}

void CCalcNna::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Nna";
    longName = "Nearest neighbor analysis";
}

bool CCalcNna::HasRequiredLength() const
{
    return !(m_nDistanceType == 1 && !(GetRunContext().networkLength > 0.0));
}

CResultPagePtr CCalcNna::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph", "", "", ""});
}

void CCalcNna::Calculate()
{
    CPointSet* set = GetData();
    const int n = set ? set->GetCount() : 0;
    CReportWriter report(*this, kStyle);
    report.Title("Nearest neighbor analysis:");
    report.SampleSize(n, set);
    if (set)
        report.MeasurementType(*set);
    report.StartTime();
    report.Blank();
    Flush();
    if (!HasRequiredLength()) {
        report.Error("total length of street network required for calculations.");
        report.Blank();
        report.EndTime();
        RecordEndTime();
        Flush();
        return;
    }
    if (n < 2) {
        report.InsufficientData();
        report.Blank();
        report.EndTime();
        RecordEndTime();
        Flush();
        return;
    }
    SetProgress(5);
    const CNearestNeighbourSums sums =
        ComputeNearestNeighbourSums(*set, static_cast<int>(m_nK), m_pBorder.get(), m_nWorkers);
    if (IsStopRequested())
        return;
    FinishAnalysis(sums);
}

void CCalcNna::FinishAnalysis(const CNearestNeighbourSums& sums)
{
    if (m_nDistanceType == 1)
        ReportLinear(sums);
    else
        ReportAreal(sums);
    RecordEndTime();
    SetProgress(100);
    Flush();
}

void CCalcNna::AreaBlock(const CNearestNeighbourSums& sums, double mean, double area)
{
    const int unit = GetData()->GetDataUnit();
    const double n = sums.n;
    const double rho = n / area;
    const double expected = 1.0 / (2.0 * std::sqrt(rho));
    const double dispersed = 1.07453 / std::sqrt(rho);
    const double index = mean / expected;
    const double se = 0.26136 / std::sqrt(n * rho);
    const double z = (mean - expected) / se;
    CReportWriter report(*this, kArealStyle);
    AddAreaLine(report.DottedLabel("Area"), area, unit);
    AddDistanceLine(report.DottedLabel("Mean Random Distance"), expected, unit);
    AddDistanceLine(report.DottedLabel("Mean Dispersed Distance"), dispersed, unit);
    report.Row("Nearest Neighbor Index", "%.4f", index);
    AddDistanceLine(report.DottedLabel("Standard Error"), se, unit);
    report.Row("Test Statistic (Z)", "%.4f", z);
    PValueRow(report, "p-value (one tail)", PValueClass(z, true));
    PValueRow(report, "p-value (two tail)", PValueClass(z, false));
}

void CCalcNna::ReportAreal(const CNearestNeighbourSums& sums)
{
    const CPointSet* set = GetData();
    const int unit = set->GetDataUnit();
    const double n = sums.n;
    const double mean = sums.sum1 / n;
    const double sd = SquareRootOrZero((sums.sum11 - n * mean * mean) / (n - 1.0));

    double minX, minY, maxX, maxY;
    set->GetBounds(minX, minY, maxX, maxY);
    double rectangle = (maxX - minX) * (maxY - minY);
    if (set->GetCoordinateCode() != 0) {
        double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
        set->GetMean(meanX, meanY, sumWeights, true, false);
        rectangle *= std::cos(meanY * RADIANS_PER_DEGREE) * SQUARE_METRES_PER_DEGREE;
    }
    const double userArea = GetRunContext().studyArea;

    CReportWriter report(*this, kArealStyle);
    AddDistanceLine(report.DottedLabel("Mean Nearest Neighbor Distance"), mean, unit);
    Printf("    Standard Dev of Nearest");
    AddDistanceLine(report.DottedLabel("Neighbor Distance"), sd, unit);
    AddDistanceLine(report.DottedLabel("Minimum Distance"), sums.minDistance, unit);
    AddDistanceLine(report.DottedLabel("Maximum Distance"), sums.maxDistance, unit);
    report.Blank();
    Printf("    Based on Bounding Rectangle:");
    AreaBlock(sums, mean, rectangle);
    if (userArea > 0.0) {
        report.Blank();
        Printf("    Based on User Input Area:");
        AreaBlock(sums, mean, userArea);
    }

    // The orders every point reached.
    const int orders = std::min(sums.ordersReached, sums.ordersAsked);
    const double s = std::sqrt(n / (userArea > 0.0 ? userArea : rectangle));
    m_means.assign(static_cast<std::size_t>(orders), 0.0);
    m_expected.assign(m_means.size(), 0.0);
    m_indexes.assign(m_means.size(), 0.0);
    for (int k = 1; k <= orders; ++k) {
        double e = k / s;
        for (int i = 1; i <= k; ++i)
            e *= (k + i) / (4.0 * i);
        const std::size_t at = static_cast<std::size_t>(k - 1);
        m_means[at] = sums.orderSums[at] / n;
        m_expected[at] = e;
        m_indexes[at] = m_means[at] / e;
    }
    report.Blank();
    if (orders < sums.ordersAsked)
        Printf("    Only orders 1 to %d are reported: not every point has %d neighbors.", orders, sums.ordersAsked);
    WriteOrderTable("             Mean Nearest            Expected Nearest       Nearest",
                    "  Order      Neighbor Distance (m)   Neighbor Distance (m)  Neighbor Index",
                    "  *****      *********************   *********************  **************");
    SaveTable();
    report.Blank();
    CReportWriter(*this, kStyle).EndTime();
}

void CCalcNna::WriteOrderTable(const char* first, const char* second, const char* third)
{
    AddLine(first);
    AddLine(second);
    AddLine(third);
    for (std::size_t k = 0; k < m_means.size(); ++k)
        Printf("  %3d          %13.4f          %13.4f        %13.5f", static_cast<int>(k + 1), m_means[k],
               m_expected[k], m_indexes[k]);
}

void CCalcNna::ReportLinear(const CNearestNeighbourSums& sums)
{
    const int unit = GetData()->GetDataUnit();
    const double length = GetRunContext().networkLength;
    const double n = sums.n;
    const double mean = sums.sum1 / n;
    const double sd = SquareRootOrZero((n * sums.sum11 - sums.sum1 * sums.sum1) / (n * (n - 1.0)));
    const double se = sd / std::sqrt(n);
    const double expected = 0.5 * length / (n - 1.0);
    const double index = mean / expected;
    const double t = (mean - expected) / se;
    const int df = sums.n - 1;
    const double p = 1.0 - FTailProbability(1, df, t * t);

    CReportWriter report(*this, kLinearStyle);
    AddDistanceLine(report.DottedLabel("Mean Linear Nearest Neighbor Distance"), mean, unit);
    AddDistanceLine(report.DottedLabel("Minimum Distance"), sums.minDistance, unit);
    AddDistanceLine(report.DottedLabel("Maximum Distance"), sums.maxDistance, unit);
    report.Blank();
    Printf("    Based on User Input length:");
    AddDistanceLine(report.DottedLabel("Length"), length, unit);
    AddDistanceLine(report.DottedLabel("Mean Random Linear Distance"), expected, unit);
    report.Row("Nearest Neighbor Index", "%.4f", index);
    AddDistanceLine(report.DottedLabel("Standard Deviation"), sd, unit);
    AddDistanceLine(report.DottedLabel("Standard Error"), se, unit);
    report.Row("Test Statistic (t)", "%.4f", t);
    report.Row("Degrees of Freedom", "%d", df);
    if (!(p <= 0.05))
        report.Row("p-value (two tail)", "%13s", "n.s.");
    else
        report.Row("p-value (two tail)", "%.6f", std::max(p, 1e-6));

    // Orders up to n - 1: the expected distance of order n has no points left.
    const int orders = std::min({sums.ordersReached, sums.ordersAsked, sums.n - 1});
    m_means.assign(static_cast<std::size_t>(orders), 0.0);
    m_expected.assign(m_means.size(), 0.0);
    m_indexes.assign(m_means.size(), 0.0);
    for (int k = 1; k <= orders; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        m_means[at] = sums.orderSums[at] / n;
        m_expected[at] = 0.5 * length / (n - k);
        m_indexes[at] = m_means[at] / m_expected[at];
    }
    if (orders < sums.ordersAsked) {
        report.Blank();
        Printf("    Only orders 1 to %d are reported: not every point has %d neighbors.", orders, sums.ordersAsked);
    }
    if (sums.ordersAsked > 1) {
        report.Blank();
        WriteOrderTable("             Mean Linear             Expected Nearest       Linear Nearest",
                        "  Order      Nearest Neighbor(m)     Neighbor Distance (m)  Neighbor Index",
                        "  *****      *******************     *********************  **************");
    }
    SaveTable();
    report.Blank();
    CReportWriter(*this, kStyle).EndTime();
}

void CCalcNna::SaveTable()
{
    if (m_output.code != OUTPUT_DBF && m_output.code != OUTPUT_DBF_DAT)
        return;
    const std::string path = ResultTablePath(m_output.fileName, "Nna", m_output.code);
    std::string error;
    if (!WriteTableAside(path, m_output.code, [this](CDbfFile& table) { return WriteDbf(table) != 0; }, error))
        CReportWriter(*this).Error("the table " + path + " was not written: " + error);
}

int CCalcNna::WriteDbf(CDbfFile& table)
{
    if (!table.AddField("Order", CDbfFile::FIELD_INTEGER, 5, 0) ||
        !table.AddField("NNdistance", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("ExpectedNN", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("NNindex", CDbfFile::FIELD_DECIMAL, 15, 6))
        return 0;
    for (std::size_t k = 0; k < m_means.size(); ++k) {
        const int record = table.AppendRecord();
        if (record < 0 || !table.WriteInt(record, 0, static_cast<long long>(k + 1)) ||
            !table.WriteDouble(record, 1, m_means[k]) || !table.WriteDouble(record, 2, m_expected[k]) ||
            !table.WriteDouble(record, 3, m_indexes[k]))
            return 0;
    }
    return 1;
}

std::unique_ptr<CGraphData> CCalcNna::MakeGraph() const
{
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("K-order Nearest Neighbor");
    graph->SetXLabel("Order");
    graph->SetYLabel("Nearest Neighbor Index");
    graph->SetLegend("Nearest neighbor index: blue\nNearest neighbor index = 1: red\n");
    graph->SetScatter(0);
    std::vector<double> ones(m_indexes.size(), 1.0), x(m_indexes.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<double>(k + 1);
    graph->SetData(static_cast<int>(x.size()), ones.data(), m_indexes.data(), x.data(), nullptr);
    return graph;
}

void CCalcNna::ShowGraph(int)
{
    ShowGraphWindow(*MakeGraph());
}

#include "routines/interpolation/CalcKernelDensity.h"

#include <algorithm>
#include <cmath>

#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/common/KernelFunctions.h"
#include "routines/common/ReportLines.h"
#include "routines/common/FieldRows.h"
#include "routines/interpolation/KernelGrid.h"

namespace {

const char* const kComparisonNames[] = {"Ratio of densities",
                                        "Log ratio of densities",
                                        "Absolute differences in densities",
                                        "Relative differences in densities",
                                        "Absolute sum of densities",
                                        "Relative sum of densities",
                                        nullptr};

// "    Probability function...: Normal"
const CReportStyle kStyle{23, false, " "};

double SumOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum;
}

const char* FileName(InputFile file)
{
    return file == InputFile::Primary ? "primary" : "secondary";
}

} // namespace

const CFieldTable<CInterpolation1Settings>& CInterpolation1Settings::Fields()
{
    using S = CInterpolation1Settings;
    using D = CKernelDensitySettings;
    using R = CKernelRatioSettings;
    using K = CKernelSettings;
    // The order in which parameter files hold the keys: the switches, the
    // numbers, the lists, then the second file's name.
    static const CFieldTable<S> table{
        Field("CalcKernelRatio", IDC_KERNEL_RATIO, &S::calcRatio),
        Field("CalcKernelSingle", IDC_KERNEL_SINGLE, &S::calcSingle),
        Field("HasPriFile", 0, &S::hasPrimaryFile),
        Field("HasSecFile", 0, &S::hasSecondaryFile),
        Field("KernelRatioIntensity", IDC_RATIO_INTENSITY, &S::ratio, &R::useIntensity),
        Field("KernelRatioIntensityTwo", IDC_RATIO_INTENSITY_TWO, &S::ratio, &R::useIntensityTwo),
        Field("KernelRatioWeight", IDC_RATIO_WEIGHT, &S::ratio, &R::useWeight),
        Field("KernelRatioWeightTwo", IDC_RATIO_WEIGHT_TWO, &S::ratio, &R::useWeightTwo),
        Field("KernelSingleEnableFile", 0, &S::singleFileEnabled),
        Field("KernelSingleIntensity", IDC_SINGLE_INTENSITY, &S::single, &D::useIntensity),
        Field("KernelSingleWeight", IDC_SINGLE_WEIGHT, &S::single, &D::useWeight),
        In(&S::ratio, Field("KernelRatioIntervalOne", IDC_RATIO_INTERVAL_ONE, &R::kernel, &K::interval)),
        Field("KernelRatioIntervalTwo", IDC_RATIO_INTERVAL_TWO, &S::ratio, &R::intervalTwo),
        In(&S::ratio, Field("KernelRatioMinSample", IDC_RATIO_MIN_SAMPLE, &R::kernel, &K::minSample)),
        In(&S::single, Field("KernelSingleInterval", IDC_SINGLE_INTERVAL, &D::kernel, &K::interval)),
        In(&S::single, Field("KernelSingleMinSample", IDC_SINGLE_MIN_SAMPLE, &D::kernel, &K::minSample)),
        In(&S::ratio, Field("KernelRatioBandwidth", IDC_RATIO_BANDWIDTH, &R::kernel, &K::bandwidth)),
        Field("KernelRatioCalculate", IDC_RATIO_CALCULATE, &S::ratio, &R::comparison),
        Field("KernelRatioFileOne", IDC_RATIO_FILE_ONE, &S::ratio, &R::fileOne),
        In(&S::ratio, Field("KernelRatioMethod", IDC_RATIO_METHOD, &R::kernel, &K::kernel)),
        In(&S::ratio, Field("KernelRatioOutUnit", IDC_RATIO_OUT_UNIT, &R::kernel, &K::outUnit)),
        In(&S::ratio, Field("KernelRatioUnitOne", IDC_RATIO_UNIT_ONE, &R::kernel, &K::intervalUnit)),
        Field("KernelRatioUnitTwo", IDC_RATIO_UNIT_TWO, &S::ratio, &R::unitTwo),
        In(&S::single, Field("KernelSingleBandwidth", IDC_SINGLE_BANDWIDTH, &D::kernel, &K::bandwidth)),
        Field("KernelSingleCalculate", IDC_SINGLE_CALCULATE, &S::single, &D::calculation),
        Field("KernelSingleFile", IDC_SINGLE_FILE, &S::single, &D::file),
        In(&S::single, Field("KernelSingleMethod", IDC_SINGLE_METHOD, &D::kernel, &K::kernel)),
        In(&S::single, Field("KernelSingleOutUnit", IDC_SINGLE_OUT_UNIT, &D::kernel, &K::outUnit)),
        In(&S::single, Field("KernelSingleUnit", IDC_SINGLE_UNIT, &D::kernel, &K::intervalUnit)),
        Field("KernelRatioFileTwo", IDC_RATIO_FILE_TWO, &S::secondFileText),
    };
    return table;
}

const char* const* GetDensityComparisonNames()
{
    return kComparisonNames;
}

const char* KernelComparisonName(DensityComparison comparison)
{
    const int code = static_cast<int>(comparison);
    return code >= 0 && code < 6 ? kComparisonNames[code] : "Unknown";
}

// --- single estimate ----------------------------------------------------------------

CCalcKernelDensity::CCalcKernelDensity(const CKernelDensitySettings& settings) : m_settings(settings) {}

CCalcKernelDensity::~CCalcKernelDensity() = default;

void CCalcKernelDensity::GetName(std::string& shortName, std::string& longName)
{
    shortName = "KernelDensity";
    longName = "Kernel Density Estimate";
}

void CCalcKernelDensity::Cleanup()
{
    m_estimates.clear();
    m_estimates.shrink_to_fit();
    m_cellAreas.clear();
    m_cellAreas.shrink_to_fit();
    CCalcThreadRow::Cleanup();
}

void CCalcKernelDensity::Refuse(const std::string& text)
{
    MessagePrintf("%s", text.c_str());
    m_ready = false;
}

void CCalcKernelDensity::OnInit()
{
    m_ready = SetUpSingle();
    CCalcThreadRow::OnInit();
}

bool CCalcKernelDensity::SetUpSingle()
{
    const CKernelDensitySettings& s = m_settings;
    m_kernel = s.kernel.kernel;
    m_calculation = static_cast<int>(s.calculation);
    m_fixed = s.kernel.IsFixed();
    m_minSample = s.kernel.minSample;
    m_useWeight = s.useWeight;
    m_useIntensity = s.useIntensity;
    const CPointSet* grid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
    if (!s.referenceDefined || !grid) {
        Refuse(kNoGrid);
        return false;
    }
    const CPointSet* set = SingleSet(s.file);
    if (!set) {
        Refuse(Format("The %s file, chosen to be interpolated, holds no data set.", FileName(s.file)));
        return false;
    }
    const int unit = GetData() ? GetData()->GetDataUnit() : set->GetDataUnit();
    try {
        m_bandwidth = s.kernel.interval * DistanceUnitFactor(unit, static_cast<int>(s.kernel.intervalUnit));
        m_divisor = DistanceUnitFactor(unit, static_cast<int>(s.kernel.outUnit));
    } catch (const std::exception& e) {
        Refuse(Format("Kernel density estimate: %s.", e.what()));
        return false;
    }
    if (m_fixed && !(m_bandwidth > 0.0 && std::isfinite(m_bandwidth))) {
        Refuse(Format("The interval of a fixed bandwidth must be greater than 0 (it is %g).", s.kernel.interval));
        return false;
    }
    if (!set->HasWeight())
        m_useWeight = false;
    if (!set->HasIntensity())
        m_useIntensity = false;
    m_grid = grid;
    m_set = set;
    m_estimates.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    // The Normal kernel with a fixed bandwidth on a regular grid of projected
    // data with direct distances: the separable product, without rows.
    const auto* regular = dynamic_cast<const CGridPointSet*>(grid);
    m_separable = m_kernel == KernelType::Normal && m_fixed && regular &&
                  regular->GetCellCount() == grid->GetCount() && set->GetCoordinateCode() == COORD_PROJECTED &&
                  set->GetDistanceType() == DISTANCE_DIRECT && grid->GetCoordinateCode() == COORD_PROJECTED &&
                  grid->GetDistanceType() == DISTANCE_DIRECT && !m_settings.rowsOnly;
    if (!m_separable)
        m_matrix = GetDistanceMatrix(*grid, *set);
    return true;
}

const CPointSet* CCalcKernelDensity::SingleSet(InputFile file)
{
    return file == InputFile::Primary ? GetData() : GetSecondData();
}

void CCalcKernelDensity::ComputeSeparable()
{
    const int columns = m_grid->GetColumnCount();
    const int rows = m_grid->GetRowCount();
    std::vector<double> xs(static_cast<std::size_t>(columns)), ys(static_cast<std::size_t>(rows));
    for (int c = 0; c < columns; ++c)
        xs[static_cast<std::size_t>(c)] = m_grid->GetPoint(c)->x;
    for (int r = 0; r < rows; ++r)
        ys[static_cast<std::size_t>(r)] = m_grid->GetPoint(r * columns)->y;
    const int n = m_set->GetCount();
    std::vector<double> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n)), m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = m_set->GetPoint(i);
        px[static_cast<std::size_t>(i)] = p->x;
        py[static_cast<std::size_t>(i)] = p->y;
        m[static_cast<std::size_t>(i)] = (m_useWeight ? p->weight : 1.0) * (m_useIntensity ? p->intensity : 1.0);
    }
    SeparableNormalGrid(xs, ys, n, px.data(), py.data(), m.data(), m_bandwidth, m_divisor, m_settings.threads,
                        m_estimates);
}

std::shared_ptr<CRowIterator> CCalcKernelDensity::GetRowSource()
{
    return m_matrix;
}

double CCalcKernelDensity::Estimate(CDistanceRow& row, const CPointSet& set, double bandwidth, bool useWeight,
                                    bool useIntensity) const
{
    const double h = m_fixed ? bandwidth : AdaptiveBandwidth(row, m_minSample);
    return KernelEstimate(static_cast<int>(m_kernel), set, row.GetValues(), h, m_divisor, useWeight, useIntensity);
}

void CCalcKernelDensity::AddRow(CDistanceRow& row)
{
    if (!m_ready || !m_set)
        return;
    const int cell = row.GetIndex();
    if (cell < 0 || cell >= static_cast<int>(m_estimates.size()))
        return;
    // Each row writes its own cell only; the sums are taken after the rows.
    m_estimates[static_cast<std::size_t>(cell)] = Estimate(row, *m_set, m_bandwidth, m_useWeight, m_useIntensity);
}

void CCalcKernelDensity::StartPass()
{
    if (m_ready && !m_separable)
        return;
    if (m_ready)
        ComputeSeparable();
    else
        Flush(); // refused before any row
    // No rows: the pass ends here.
    CCalcThreadRow::NotifyRowsDone(nullptr);
}

void CCalcKernelDensity::ScaleToAbsolute(const CPointSet& set, std::vector<double>& estimates, double sum,
                                         bool useWeight, bool useIntensity)
{
    if (sum == 0.0)
        return;
    double mx = 0.0, my = 0.0, total = 0.0;
    set.GetMean(mx, my, total, useWeight, useIntensity);
    const double factor = total / sum;
    for (double& v : estimates)
        v *= factor;
}

bool CCalcKernelDensity::DivideByCellArea(std::vector<double>& estimates)
{
    if (!m_grid)
        return false;
    {
        // The single and the dual estimate may ask at the same time.
        CSingleLock lock(&m_grid->GetMutex(), true);
        if (!m_cellAreasMade) {
            m_cellAreasMade = true;
            std::unique_ptr<CPointCollector> cells = m_grid->MakeCellGrid();
            const int n = cells ? cells->GetCount() : 0;
            m_cellAreasMatch = n == m_grid->GetCount();
            if (m_cellAreasMatch) {
                m_cellAreas.resize(static_cast<std::size_t>(n));
                const double square = m_divisor * m_divisor;
                for (int i = 0; i < n; ++i) {
                    const CDataPoint* c = cells->GetPoint(i);
                    m_cellAreas[static_cast<std::size_t>(i)] = m_grid->BoxArea(c->x, c->y, c->weight, c->intensity) / square;
                }
            }
        }
    }
    if (!m_cellAreasMatch || m_cellAreas.size() != estimates.size()) {
        m_densityWarning = "Unable to compute relative density.";
        return false;
    }
    for (std::size_t i = 0; i < estimates.size(); ++i)
        estimates[i] /= m_cellAreas[i];
    return true;
}

void CCalcKernelDensity::ComputeStatistic()
{
    if (!m_ready)
        return;
    m_sum = SumOf(m_estimates);
    m_note.clear();
    m_densityWarning.clear();
    if (m_sum == 0.0)
        m_note = "    No incident point is within reach of any cell: every estimate is 0.";
    switch (m_calculation) {
    case 0: ScaleToAbsolute(*m_set, m_estimates, m_sum, m_useWeight, m_useIntensity); break;
    case 1:
        ScaleToAbsolute(*m_set, m_estimates, m_sum, m_useWeight, m_useIntensity);
        DivideByCellArea(m_estimates);
        break;
    case 2:
        if (m_sum != 0.0)
            for (double& v : m_estimates)
                v /= m_sum;
        break;
    default: MessagePrintf("Unknown calculation."); break;
    }
    COutputSelection output = m_settings.output;
    if (output.code != OUTPUT_NONE && !output.fileName.empty()) {
        output.fileName = PrefixFileName(output.fileName, GridPrefix());
        SaveGridOutput(output, *m_grid, m_estimates);
    }
}

bool CCalcKernelDensity::GetGridOutput(const CPointSet*& grid, std::span<const double>& values)
{
    if (!m_ready || !m_grid)
        return false;
    grid = m_grid;
    values = m_estimates;
    return true;
}

int CCalcKernelDensity::RowCount()
{
    return static_cast<int>(m_estimates.size());
}

const char* CCalcKernelDensity::KernelName() const
{
    const char* const* names = GetKernelNames();
    const int kernel = static_cast<int>(m_kernel);
    if (kernel < 0)
        return "Unknown";
    return kernel <= 3 ? names[kernel] : names[KERNEL_NEGATIVE_EXPONENTIAL];
}

void CCalcKernelDensity::AddNoteLines(CReportLines& report) const
{
    if (!m_note.empty())
        report.Line(m_note);
    if (!m_densityWarning.empty())
        report.Warning(m_densityWarning);
}

int CCalcKernelDensity::HeaderLines(std::vector<std::string>& lines)
{
    CReportLines report(*this, lines, kStyle);
    report.Title("Kernel Density Estimate:");
    report.Row("Probability function", KernelName());
    report.Row("Reference points", Format("%d", m_grid ? m_grid->GetCount() : 0));
    AddCountLine(lines, report.Label("Incident points") + Format("%d", m_set ? m_set->GetCount() : 0), m_set);
    report.Row("Measurement type", GetData() ? GetData()->GetDistanceTypeName() : "");
    report.Row("Type of calculation", KernelCalculationName(static_cast<DensityCalculation>(m_calculation)));
    AddNoteLines(report);
    return report.Count();
}

int CCalcKernelDensity::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d estimates(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back(Format("     Location   %20s   Scientific",
                           KernelCalculationName(static_cast<DensityCalculation>(m_calculation))));
    CReportLines(*this, lines).ColumnRule("    ", {9, 20, 10}, "   ");
    return 4;
}

void CCalcKernelDensity::FormatRow(std::string& text, int row)
{
    const double v = row >= 0 && row < static_cast<int>(m_estimates.size()) ? m_estimates[static_cast<std::size_t>(row)] : 0.0;
    text = Format("        %05d   %20.10f   %e", row + 1, v, v);
}

void CCalcKernelDensity::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

// --- dual estimate -------------------------------------------------------------------

CCalcKernelRatio::CCalcKernelRatio(const CKernelRatioSettings& settings) : m_ratio(settings) {}

CCalcKernelRatio::~CCalcKernelRatio()
{
    if (m_matrix2)
        m_matrix2->RemoveConsumer(this);
}

void CCalcKernelRatio::GetName(std::string& shortName, std::string& longName)
{
    shortName = "DualKernel";
    longName = "Comparision of Kernel Densities";
}

void CCalcKernelRatio::Cleanup()
{
    m_estimates2.clear();
    m_estimates2.shrink_to_fit();
    CCalcKernelDensity::Cleanup();
}

void CCalcKernelRatio::OnInit()
{
    const CKernelRatioSettings& s = m_ratio;
    m_ready = [&] {
        m_kernel = s.kernel.kernel;
        m_calculation = static_cast<int>(s.comparison);
        m_fixed = s.kernel.IsFixed();
        m_minSample = s.kernel.minSample;
        m_useWeight = s.useWeight;
        m_useIntensity = s.useIntensity;
        m_useWeight2 = s.useWeightTwo;
        m_useIntensity2 = s.useIntensityTwo;
        const CPointSet* grid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
        if (!s.referenceDefined || !grid) {
            Refuse(kNoGrid);
            return false;
        }
        const bool primaryFirst = s.fileOne == InputFile::Primary;
        const CPointSet* first = primaryFirst ? GetData() : GetSecondData();
        const CPointSet* second = primaryFirst ? GetSecondData() : GetData();
        if (!first || !second) {
            Refuse("The comparison of two kernel density estimates requires a primary and a secondary data set.");
            return false;
        }
        const int unit = GetData() ? GetData()->GetDataUnit() : first->GetDataUnit();
        try {
            m_bandwidth = s.kernel.interval * DistanceUnitFactor(unit, static_cast<int>(s.kernel.intervalUnit));
            // A fixed interval is the first file's for both files.
            m_bandwidth2 = s.kernel.bandwidth == Bandwidth::Fixed
                               ? m_bandwidth
                               : s.intervalTwo * DistanceUnitFactor(unit, static_cast<int>(s.unitTwo));
            m_divisor = DistanceUnitFactor(unit, static_cast<int>(s.kernel.outUnit));
        } catch (const std::exception& e) {
            Refuse(Format("Comparison of kernel density estimates: %s.", e.what()));
            return false;
        }
        if (m_fixed) {
            const bool firstBad = !(m_bandwidth > 0.0 && std::isfinite(m_bandwidth));
            const bool secondBad = !(m_bandwidth2 > 0.0 && std::isfinite(m_bandwidth2));
            if (firstBad || secondBad) {
                Refuse(Format("The interval of a fixed bandwidth must be greater than 0 (it is %g).",
                              firstBad ? s.kernel.interval : s.intervalTwo));
                return false;
            }
        }
        if (!first->HasWeight())
            m_useWeight = false;
        if (!first->HasIntensity())
            m_useIntensity = false;
        if (!second->HasWeight())
            m_useWeight2 = false;
        if (!second->HasIntensity())
            m_useIntensity2 = false;
        m_grid = grid;
        m_set = first;
        m_set2 = second;
        m_estimates.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
        m_estimates2.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
        m_matrix = GetDistanceMatrix(*grid, *first);
        m_matrix2 = GetDistanceMatrix(*grid, *second);
        return true;
    }();
    // The first matrix through the row base, the second here.
    CCalcThreadRow::OnInit();
    if (m_ready && m_matrix2)
        m_matrix2->AddConsumer(GetRowJobHost(), this);
}

void CCalcKernelRatio::ResetRowsDone(CRowIterator* source)
{
    {
        std::lock_guard<std::mutex> guard(m_sumMutex);
        if (source == m_matrix.get())
            m_done1 = false;
        if (source == m_matrix2.get())
            m_done2 = false;
    }
    CCalcThreadRow::ResetRowsDone(source);
}

void CCalcKernelRatio::AddRow(CDistanceRow& row)
{
    if (!m_ready)
        return;
    const int cell = row.GetIndex();
    if (cell < 0 || cell >= static_cast<int>(m_estimates.size()))
        return;
    if (row.GetSource() == m_matrix2.get())
        m_estimates2[static_cast<std::size_t>(cell)] = Estimate(row, *m_set2, m_bandwidth2, m_useWeight2, m_useIntensity2);
    else
        m_estimates[static_cast<std::size_t>(cell)] = Estimate(row, *m_set, m_bandwidth, m_useWeight, m_useIntensity);
}

void CCalcKernelRatio::NotifyRowsDone(CRowIterator* source)
{
    bool both = false;
    {
        std::lock_guard<std::mutex> guard(m_sumMutex);
        if (source == m_matrix.get())
            m_done1 = true;
        if (source == m_matrix2.get())
            m_done2 = true;
        both = m_done1 && m_done2;
        if (both)
            m_done1 = m_done2 = false;
    }
    if (both)
        CCalcThreadRow::NotifyRowsDone(source);
}

double CCalcKernelRatio::RatioThreshold(const std::vector<double>& second)
{
    double eps = 1e-6;
    const std::size_t n = second.size();
    if (n <= 10)
        return eps;
    const std::size_t m = n / 10;
    std::vector<double> smallest(m);
    for (std::size_t i = 0; i < m; ++i)
        smallest[i] = std::fabs(second[i]);
    std::sort(smallest.begin(), smallest.end());
    for (std::size_t i = m; i < n; ++i) {
        const double v = std::fabs(second[i]);
        if (v != 0.0 && v < smallest[m - 1]) {
            // Replaces the m-th value and moves into order.
            std::size_t k = m - 1;
            while (k > 0 && smallest[k - 1] > v) {
                smallest[k] = smallest[k - 1];
                --k;
            }
            smallest[k] = v;
        }
    }
    const double t = smallest[m - 1];
    if (t > 0.0 && t < 1e-6)
        eps = t;
    return eps;
}

void CCalcKernelRatio::ComputeStatistic()
{
    if (!m_ready)
        return;
    std::vector<double>& a = m_estimates;
    std::vector<double>& b = m_estimates2;
    m_sum = SumOf(a);
    m_sum2 = SumOf(b);
    m_note.clear();
    m_densityWarning.clear();
    if (m_sum == 0.0 && m_sum2 == 0.0)
        m_note = "    No incident point of either file is within reach of any cell: every estimate is 0.";
    else if (m_sum == 0.0)
        m_note = "    No incident point of the first file is within reach of any cell: its estimates are 0.";
    else if (m_sum2 == 0.0)
        m_note = "    No incident point of the second file is within reach of any cell: its estimates are 0.";
    switch (m_calculation) {
    case 0:
    case 1: {
        const double eps = RatioThreshold(b);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::fabs(b[i]) >= eps) {
                const double ratio = a[i] / b[i];
                // The logarithm of a zero density has no value.
                a[i] = m_calculation == 0 ? ratio : (ratio > 0.0 ? std::log(ratio) : std::nan(""));
            } else {
                a[i] = m_calculation == 0 ? 0.0 : 1.0;
            }
        }
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
        ScaleToAbsolute(*m_set, a, m_sum, m_useWeight, m_useIntensity);
        ScaleToAbsolute(*m_set2, b, m_sum2, m_useWeight2, m_useIntensity2);
        if (m_calculation == 3 || m_calculation == 5) {
            DivideByCellArea(a);
            DivideByCellArea(b);
        }
        const bool difference = m_calculation == 2 || m_calculation == 3;
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = difference ? a[i] - b[i] : a[i] + b[i];
        break;
    }
    default: MessagePrintf("Unknown calculation."); break;
    }
    COutputSelection output = m_ratio.output;
    if (output.code != OUTPUT_NONE && !output.fileName.empty()) {
        output.fileName = PrefixFileName(output.fileName, "DK");
        SaveGridOutput(output, *m_grid, m_estimates);
    }
}

int CCalcKernelRatio::HeaderLines(std::vector<std::string>& lines)
{
    CReportLines report(*this, lines, kStyle);
    report.Title("Comparison of Two Kernel Density Estimates:");
    report.Row("Probability function", KernelName());
    report.Row("Reference points", Format("%d", m_grid ? m_grid->GetCount() : 0));
    AddCountLine(lines, report.Label("Numerator points") + Format("%d", m_set ? m_set->GetCount() : 0), m_set);
    AddCountLine(lines, report.Label("Denominator points") + Format("%d", m_set2 ? m_set2->GetCount() : 0), m_set2);
    report.Row("Type of comparison", KernelComparisonName(static_cast<DensityComparison>(m_calculation)));
    report.Row("Measurement type", GetData() ? GetData()->GetDistanceTypeName() : "");
    AddNoteLines(report);
    return report.Count();
}

int CCalcKernelRatio::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d estimates(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back(
        Format("    Location    %s       Scientific", KernelComparisonName(static_cast<DensityComparison>(m_calculation))));
    CReportLines(*this, lines).ColumnRule("    ", {9, 20, 10}, "   ");
    return 4;
}

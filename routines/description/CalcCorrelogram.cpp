#include "routines/description/CalcCorrelogram.h"

#include <cerrno>

#include "platform/HostServices.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/SimulationData.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/SapdIterator.h"
#include "data/formats/DbfFile.h"
#include "platform/Random.h"
#include "routines/common/PermutationDataSet.h"
#include "routines/description/Autocorrelation.h"

namespace {
const char* const kNames[] = {"MoranCorr", "GearyCorr", "GetisOrdCorr"};
const char* const kTablePrefixes[] = {"MoranCorr", "GearyCorr", "Getis-OrdCorr"};
constexpr const char* kOpenError = "File open in another application. Close it or rename output.";
// "    Sample size ................:  30"; some rows have no blank before
// their dots.
const CReportStyle kStyle {28, true, "  "};
const CReportStyle kTightStyle {28, false, "  "};

// The correlograms' error line ("Error!" where other reports say "Error:").
void ErrorLine(CCalcThread& routine, const std::string& text)
{
    routine.AddLine("    Error! " + text);
}

bool ValidUnit(MeasureUnit unit)
{
    return static_cast<int>(unit) >= 0 && static_cast<int>(unit) <= 4;
}
} // namespace

CCalcCorrelogram::CCalcCorrelogram(Kind kind, const Settings& settings) : m_kind(kind), m_settings(settings)
{
    // Getis-Ord bands are cumulative and unweighted.
    if (m_kind == GETIS_ORD) {
        m_settings.adjusted = false;
        m_settings.individual = false;
    }
}

CCalcCorrelogram::~CCalcCorrelogram()
{
    if (m_matrix)
        m_matrix->RemoveConsumer(this);
}

void CCalcCorrelogram::GetName(std::string& shortName, std::string& longName)
{
    shortName = longName = kNames[m_kind];
}

CResultPagePtr CCalcCorrelogram::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateButtonsPage({"Graph", "", "", ""});
}

void CCalcCorrelogram::OnInit()
{
    m_phase = 0;
    m_runIndex = 0;
    m_maximum = m_width = 0.0;
    m_runValues.clear();
    m_envelopes.clear();
    m_values.clear();
    m_expected.clear();
    const CPointSet* set = GetData();
    m_n = set ? set->GetCount() : 0;
    m_z = set ? PointIntensities(*set) : std::vector<double>();
    if (set) {
        m_mean = set->GetMeanIntensity();
        const double population = set->GetIntensityVariance();
        // Moran divides by the population variance, Geary by the sample one.
        m_variance = m_kind == GEARY && m_n > 1 ? m_n * population / (m_n - 1) : population;
        m_scale = SapdAdjIterator::ScaleForUnit(set->GetDataUnit());
        m_unitFactor = ValidUnit(m_settings.unit) ? 1.0 / DistanceUnitFactor(set->GetDataUnit(), static_cast<int>(m_settings.unit)) : 1.0;
    }
    CCalcThreadRow::OnInit();
}

std::shared_ptr<CRowIterator> CCalcCorrelogram::GetRowSource()
{
    const CPointSet* set = GetData();
    if (!set || !set->HasIntensity() || CheckIntervals(m_settings.intervals) || !ValidUnit(m_settings.unit) ||
        m_phase != 0)
        return nullptr;
    return GetDistanceMatrix(*set, *set);
}

void CCalcCorrelogram::Cleanup()
{
    if (m_matrix) {
        m_matrix->RemoveConsumer(this);
        m_matrix.reset();
    }
    m_permuted.reset();
    m_runValues.clear();
    CCalcThreadRow::Cleanup();
}

std::string CCalcCorrelogram::Header() const
{
    switch (m_kind) {
    case MORAN: return "Moran Correlogram:";
    case GEARY: return "Geary Correlogram:";
    default: return "Getis-Ord Correlogram:";
    }
}

void CCalcCorrelogram::Title()
{
    // The rule runs two past the title.
    CReportWriter report(*this);
    AddLine(Header());
    report.Rule(static_cast<int>(Header().size()) + 2);
    report.Blank();
}

void CCalcCorrelogram::Calculate()
{
    m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + GetSeed());
    const CPointSet* set = GetData();
    std::optional<std::string> refusal = CheckIntervals(m_settings.intervals);
    if (!refusal && !ValidUnit(m_settings.unit))
        refusal = Format("the distance unit %d is not a unit of the page.", static_cast<int>(m_settings.unit));
    if (!refusal && (!set || !set->HasIntensity()))
        refusal = std::string("this statistic requires an intensities file.");
    if (refusal) {
        Title();
        ErrorLine(*this, *refusal);
        RecordEndTime();
        Flush();
        ComputationEnded();
        return;
    }
    CCalcThreadRow::Calculate();
}

void CCalcCorrelogram::StartPass()
{
    if (m_phase != 0)
        return;
    const CPointSet* set = GetData();
    CReportWriter report(*this, kStyle);
    Title();
    report.SampleSize(m_n, set);
    report.MeasurementType(*set);
    if (m_kind == GEARY)
        CReportWriter(*this, kTightStyle).Row("Number of simulations", "%d", m_settings.runs);
    if (m_kind != MORAN) {
        report.StartTime();
        Printf("    Computing the maximum distance...");
    }
    Flush();
}

void CCalcCorrelogram::AddRow(CDistanceRow& row)
{
    const int i = row.GetIndex();
    if (i < 0 || i >= m_n)
        throw CSpatialException("The row is not a point of the data set");
    const int count = std::min(row.GetCount(), m_n);
    const double* d = row.GetValues();
    if (m_phase == 0) {
        double largest = 0.0;
        for (int j = 0; j < count; ++j)
            largest = std::max(largest, d[j]);
        CSingleLock lock(&GetPageLock(), true);
        m_maximum = std::max(m_maximum, largest);
        return;
    }
    const int intervals = m_settings.intervals;
    const auto bins = static_cast<std::size_t>(intervals + 1);
    // Two interleaved histograms (even and odd j): neighbouring pairs mostly
    // fall into one bin, and one chain of additions per bin would wait on
    // itself.
    std::vector<double> sums(4 * bins, 0.0);
    std::vector<std::int64_t> pairCounts(bins, 0);
    double* term[2] = {sums.data(), sums.data() + bins};
    double* weight[2] = {sums.data() + 2 * bins, sums.data() + 3 * bins};
    std::int64_t* pairs = pairCounts.data();
    const double* z = m_z.data();
    const double zi = z[i];
    const double width = m_width;
    const double a = m_scale;
    const double inverse = 1.0 / m_variance;
    const double di = zi - m_mean;
    const bool adjusted = m_settings.adjusted;
    // Locals, so that the stores into the histograms do not reload them.
    const Kind kind = m_kind;
    const double mean = m_mean;
    for (int j = 0; j < count; ++j) {
        if (j == i)
            continue;
        const int b = CorrelogramBin(d[j], width, intervals);
        const int half = j & 1;
        ++pairs[b];
        if (kind == GETIS_ORD) {
            term[half][b] += zi * z[j];
            weight[half][b] += 1.0;
            continue;
        }
        double w = adjusted ? a / (a + d[j]) : 1.0 / d[j];
        if (!std::isfinite(w))
            w = 0.0;
        const double diff = zi - z[j];
        term[half][b] += (kind == MORAN ? di * (z[j] - mean) : diff * diff) * w * inverse;
        weight[half][b] += w;
    }
    CBinSums local(intervals);
    for (std::size_t b = 0; b < bins; ++b) {
        local.term[b] = term[0][b] + term[1][b];
        local.weight[b] = weight[0][b] + weight[1][b];
        local.count[b] = pairs[b];
    }
    CSingleLock lock(&GetPageLock(), true);
    (m_phase == 1 ? m_bins : m_runBins).Merge(local);
}

void CCalcCorrelogram::Bands(const CBinSums& bins, std::vector<double>& values, std::vector<double>* expected,
                             int& first) const
{
    if (m_kind == GETIS_ORD) {
        double sum = 0.0, squares = 0.0;
        for (double v : m_z) {
            sum += v;
            squares += v * v;
        }
        const CGetisOrdBands bands =
            GetisOrdBands(bins, sum * sum - squares, static_cast<std::int64_t>(m_n) * (m_n - 1));
        values = bands.g;
        if (expected)
            *expected = bands.expected;
        first = 1;
        return;
    }
    const CCorrelogramBands bands =
        m_kind == MORAN ? MoranBands(bins, m_settings.individual) : GearyBands(bins, m_settings.individual);
    values = bands.value;
    first = bands.firstBin;
}

void CCalcCorrelogram::ComputeStatistic()
{
    if (IsStopRequested())
        return;
    const CPointSet* set = GetRealData();
    if (m_phase == 0) {
        if (m_kind != MORAN)
            RemoveLastOutputLine();
        CReportWriter report(*this, kTightStyle);
        report.Row("Maximum distance", "%f %s", m_maximum * m_unitFactor, MeasureUnitName(m_settings.unit, false));
        report.Row("Number of simulations", "%d", m_settings.runs);
        if (m_kind != GETIS_ORD)
            report.StartTime();
        Printf("    Allocating distances to bins ...");
        Flush();
        m_width = m_maximum / m_settings.intervals;
        m_bins = CBinSums(m_settings.intervals);
        m_phase = 1;
        if (m_matrix)
            m_matrix->RemoveConsumer(this);
        m_matrix = NewDistanceMatrix(*set, *set);
        m_matrix->Restart(GetRowJobHost(), this);
        return;
    }
    if (m_phase == 1) {
        RemoveLastOutputLine();
        Bands(m_bins, m_values, &m_expected, m_firstBin);
        if (m_settings.runs < 1) {
            ReportBands();
            return;
        }
        m_phase = 3;
        m_runIndex = 0;
        m_runValues.assign(static_cast<std::size_t>(m_settings.intervals + 1), {});
        Printf("    Running simulation #%04d...", 1);
        Flush();
        StartRun();
        return;
    }
    // A run's rows have ended.
    std::vector<double> values;
    int first = 1;
    Bands(m_runBins, values, nullptr, first);
    for (int k = m_firstBin; k <= m_settings.intervals; ++k)
        m_runValues[static_cast<std::size_t>(k)].push_back(
            k >= first ? values[static_cast<std::size_t>(k)] : 0.0);
    RemoveLastOutputLine();
    if (m_kind == MORAN && m_runIndex > 0)
        RemoveLastOutputLine();
    ++m_runIndex;
    if (m_runIndex < m_settings.runs) {
        Printf("    Running simulation #%04d...", m_runIndex + 1);
        if (m_kind == MORAN)
            Printf("%s", "");
        Flush();
        StartRun();
        return;
    }
    ReportEnvelopes();
}

void CCalcCorrelogram::EndLines()
{
    CReportWriter(*this, kTightStyle).EndTime();
}

void CCalcCorrelogram::ReportBands()
{
    const int n = m_settings.intervals;
    if (m_kind == GETIS_ORD)
        RemoveLastOutputLine(); // the number of simulations
    Printf("%s", "");
    if (m_kind == MORAN) {
        Printf(m_settings.individual ? "    Bin        Distance        Individual I(B)" : "    Bin        Distance            I(B)");
        for (int k = m_firstBin; k <= n; ++k)
            AddLine(FormatStatistic(Format("    %3d   %12.6f    %%12.6f", k, Label(k)).c_str(), m_values[static_cast<std::size_t>(k)]));
    } else if (m_kind == GEARY) {
        Printf(m_settings.individual ? "    Bin        Distance        Individual C(B)  Adjusted C(B)"
                                     : "    Bin        Distance            C(B)     Adjusted C(B)");
        for (int k = m_firstBin; k <= n; ++k) {
            const double c = m_values[static_cast<std::size_t>(k)];
            Printf("    %3d    %12.6f    %12.6f   %12.6f", k, Label(k), c, 1.0 - c);
        }
    } else {
        Printf("    Bin        Distance            G(B)           E(G)       G(B)-E(G)");
        for (int k = 1; k <= n; ++k) {
            const double g = m_values[static_cast<std::size_t>(k)], e = m_expected[static_cast<std::size_t>(k)];
            Printf("    %3d    %12.6f    %12.6f   %12.6f   %12.6f", k, Label(k), g, e, g - e);
        }
    }
    if (m_kind == GEARY) {
        Flush();
        WriteTable();
        Printf("%s", "");
        if (m_tableError.empty())
            EndLines();
        else
            ErrorLine(*this, m_tableError);
        Flush();
        ComputationEnded();
        return;
    }
    Printf("%s", "");
    EndLines();
    Flush();
    WriteTable();
    if (!m_tableError.empty()) {
        Printf("%s", "");
        ErrorLine(*this, m_tableError);
        Flush();
    }
    ComputationEnded();
}

void CCalcCorrelogram::ReportEnvelopes()
{
    const int n = m_settings.intervals;
    m_envelopes.assign(static_cast<std::size_t>(n + 1), CEnvelope());
    for (int k = m_firstBin; k <= n; ++k)
        if (std::optional<CEnvelope> e = EnvelopeOf(m_runValues[static_cast<std::size_t>(k)]))
            m_envelopes[static_cast<std::size_t>(k)] = *e;
    if (m_kind != GEARY)
        Printf("%s", "");
    if (m_kind == MORAN)
        Printf("    Bin        Distance            I(B)         I(B)min         I(B)max         I(B)0.5         I(B)2.5        I(B)97.5        I(B)99.5");
    else if (m_kind == GEARY)
        Printf("    Bin        Distance            C(B)         C(B)min         C(B)max         C(B)0.5         C(B)2.5        C(B)97.5        C(B)99.5");
    else
        Printf("    Bin        Distance            G(B)           E(G)         G(B)-E(G)       G(B)min         G(B)max         G(B)0.5         G(B)2.5        G(B)97.5        G(B)99.5");
    for (int k = m_firstBin; k <= n; ++k) {
        const CEnvelope& e = m_envelopes[static_cast<std::size_t>(k)];
        const double v = m_values[static_cast<std::size_t>(k)];
        if (m_kind == GETIS_ORD) {
            const double ex = m_expected[static_cast<std::size_t>(k)];
            Printf("    %3d    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f",
                   k, Label(k), v, ex, v - ex, e.min, e.max, e.p005, e.p025, e.p975, e.p995);
        } else {
            Printf("    %3d    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f    %12.6f", k, Label(k),
                   v, e.min, e.max, e.p005, e.p025, e.p975, e.p995);
        }
    }
    if (!m_dumpError.empty()) {
        Printf("    Simulated data could not be written: %s", m_dumpError.c_str());
        Printf("%s", "");
    }
    if (m_kind != GEARY)
        Printf("%s", "");
    EndLines();
    Flush();
    WriteTable();
    if (!m_tableError.empty()) {
        Printf("%s", "");
        ErrorLine(*this, m_tableError);
        Flush();
    }
    ComputationEnded();
}

void CCalcCorrelogram::StartRun()
{
    const CPointSet* real = GetRealData();
    if (!real)
        throw CSpatialException("No data set to permute");
    if (!m_permuted)
        m_permuted = std::make_unique<CPermutationDataSet>(*real);
    // The primary set's intensities, permuted.
    const std::vector<double> values = m_permuted->Permute(PointIntensities(*real), m_random);
    if (IsDumpingSimulations() && m_dumpError.empty()) {
        // A table that cannot be made is skipped (nothing is read back); the
        // report says once which file and why, and no further run tries.
        std::string error;
        if (!m_permuted->Dump(SimulatedDataPath(GetDumpFolder(), GetShortName(), m_runIndex + 1), error)) {
            NoteWriteFailure();
            m_dumpError = error.empty() ? std::string("unknown reason") : error;
        }
    }
    m_z = values;
    m_runBins = CBinSums(m_settings.intervals);
    if (m_matrix)
        m_matrix->RemoveConsumer(this);
    m_matrix = NewDistanceMatrix(m_permuted->Points(), m_permuted->Points());
    m_matrix->Restart(GetRowJobHost(), this);
}

void CCalcCorrelogram::WriteTable()
{
    m_tableError.clear();
    m_tablePath.clear();
    if (m_settings.output.code == 0)
        return;
    m_tablePath = PrefixFileName(m_settings.output.fileName, kTablePrefixes[m_kind]);
    const bool runs = !m_envelopes.empty();
    std::vector<std::string> fields;
    if (m_kind == MORAN)
        fields = {"BIN", "DISTANCE", "I"};
    else if (m_kind == GEARY)
        fields = {"BIN", "DISTANCE", "C"};
    else
        fields = {"GO_BIN", "DISTANCE", "G", "EXPECTED_G", "Dif_G_ExpG"};
    if (runs) {
        const char* letter = m_kind == MORAN ? "I" : m_kind == GEARY ? "C" : "G";
        for (const char* suffix : {"MIN", "MAX", "0.5", "2.5", "97.5", "99.5"})
            fields.push_back(std::string(letter) + suffix);
    }
    try {
        CDbfFile table;
        table.SetMode(CDbfFile::MODE_DBF);
        CFileException reason;
        if (!table.Create(m_tablePath, &reason)) {
            // A missing folder is in the report already (and told once for
            // the run); a table another program holds is the busy message;
            // anything else names the file and the reason.
            if (TakeMissingFolderNoted())
                return;
            m_tableError = reason.m_osError == EBUSY ? std::string(kOpenError) : table.GetErrorText();
            return;
        }
        m_tablePath = table.GetFilePath();
        for (const std::string& field : fields)
            if (!table.AddField(field, CDbfFile::FIELD_DECIMAL, 15, 6)) {
                m_tableError = kOpenError;
                return;
            }
        for (int k = m_firstBin; k <= m_settings.intervals; ++k) {
            const auto b = static_cast<std::size_t>(k);
            std::vector<double> row = {static_cast<double>(k), Label(k), m_values[b]};
            if (m_kind == GETIS_ORD) {
                row.push_back(m_expected[b]);
                row.push_back(m_values[b] - m_expected[b]);
            }
            if (runs) {
                const CEnvelope& e = m_envelopes[b];
                for (double v : {e.min, e.max, e.p005, e.p025, e.p975, e.p995})
                    row.push_back(v);
            }
            const int record = table.AppendRecord();
            for (std::size_t f = 0; f < row.size(); ++f)
                if (record < 0 || !table.WriteDouble(record, static_cast<int>(f), row[f])) {
                    m_tableError = kOpenError;
                    return;
                }
        }
        table.Close();
    } catch (const std::exception&) {
        m_tableError = kOpenError;
    }
}

CGraphData CCalcCorrelogram::MakeGraph() const
{
    CGraphData graph;
    graph.SetScatter(0);
    graph.SetXLabel("Distance Interval");
    const int n = m_settings.intervals;
    const int first = m_kind == GEARY ? m_firstBin : 1;
    std::vector<double> x, y, low, high, expected;
    const bool runs = !m_envelopes.empty();
    for (int k = first; k <= n; ++k) {
        const auto b = static_cast<std::size_t>(k);
        x.push_back(Label(k));
        if (m_kind == GEARY) {
            // The plotted scale is 1 - C(B); the envelopes turn with it.
            y.push_back(1.0 - m_values[b]);
            if (runs) {
                low.push_back(1.0 - m_envelopes[b].p975);
                high.push_back(1.0 - m_envelopes[b].p025);
            }
        } else {
            y.push_back(m_values[b]);
            if (runs) {
                low.push_back(m_envelopes[b].p025);
                high.push_back(m_envelopes[b].p975);
            }
            if (m_kind == GETIS_ORD)
                expected.push_back(m_expected[b]);
        }
    }
    const int count = static_cast<int>(x.size());
    const char* letter = m_kind == MORAN ? "I" : m_kind == GEARY ? "C" : "G";
    graph.SetTitle(m_kind == MORAN ? "Moran Correlogram " : m_kind == GEARY ? "Geary Correlogram " : "Getis-Ord Correlogram ");
    graph.SetYLabel(std::string(letter) + " value");
    if (runs) {
        graph.SetThirdCurve(1);
        graph.SetLegend(Format("%s value: blue\n%s(B)2.5: red\n%s(B)97.5: green\n", letter, letter, letter));
        graph.SetData(count, low.data(), y.data(), x.data(), high.data());
    } else if (m_kind == GETIS_ORD) {
        graph.SetThirdCurve(0);
        graph.SetLegend("G value: blue\nE(G): red\n");
        graph.SetData(count, expected.data(), y.data(), x.data(), nullptr);
    } else {
        graph.SetLegend(Format("%s value: blue\n", letter));
        graph.SetData(count, y.data(), y.data(), x.data(), nullptr);
    }
    return graph;
}

void CCalcCorrelogram::ShowGraph(int)
{
    if (!GetEndTime() || m_values.empty())
        return;
    ShowGraphWindow(MakeGraph());
}

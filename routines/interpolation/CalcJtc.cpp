#include "routines/interpolation/CalcJtc.h"

#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "routines/common/ReportLines.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/FieldRows.h"

const CFieldTable<CJourneyToCrimeSettings>& CJourneyToCrimeSettings::Fields()
{
    using S = CJourneyToCrimeSettings;
    static const CFieldTable<S> table{
        Field("CalcJtc", IDC_CALC_JTC, &S::calcJtc),
        Field("DrawCrimeTrip", IDC_DRAW_CRIME_TRIP, &S::drawTrips),
        // The file list's entry is set by its handler (its entries are
        // the saved names).
        Field("JtcLocPrimary", 0, &S::locPrimary),
        Field("JtcParam1", IDC_JTC_PARAM1, &S::param1),
        Field("JtcParam2", IDC_JTC_PARAM2, &S::param2),
        Field("JtcParam3", IDC_JTC_PARAM3, &S::param3),
        Field("JtcParam4", IDC_JTC_PARAM4, &S::param4),
        Field("JtcMethod", IDC_JTC_FORMULA, &S::method).Radio(),
        Field("JtcProbFunction", IDC_JTC_FUNCTION, &S::function).Combo(),
        Field("JtcUnit", IDC_JTC_UNIT, &S::unit),
        Field("CalibrationInputFile", IDC_JTC_CALIBRATION_FILE, &S::calibrationFile),
        ElementField("JtcParam1Label", IDC_JTC_LABEL1, &S::labels, 0),
        ElementField("JtcParam2Label", IDC_JTC_LABEL2, &S::labels, 1),
        ElementField("JtcParam3Label", IDC_JTC_LABEL3, &S::labels, 2),
        ElementField("JtcParam4Label", IDC_JTC_LABEL4, &S::labels, 3),
        Field("JtcPrimary", 0, &S::primaryName),
        Field("JtcSecondary", 0, &S::secondaryName),
    };
    return table;
}

void AddSurfaceRows(CReportLines& report, std::vector<std::string>& lines, const CPointSet* grid, int locationCount,
                    const CPointSet* locations, const CPointSet* data, int peakCell, double peakValue)
{
    report.Row("Reference points", Format("%d", grid ? grid->GetCount() : 0));
    AddCountLine(lines, report.Label("Location points") + Format("%d", locationCount), locations);
    report.Row("Measurement type", data ? data->GetDistanceTypeName() : "");
    if (peakCell > 0 && grid) {
        const CDataPoint* p = grid->GetPoint(peakCell - 1);
        report.Row("Peak likelihood location", Format("%d", peakCell));
        report.Row("Peak likelihood", Format("%.6f", peakValue));
        report.Row("X-coordinate", Format("%.6f", p->x));
        report.Row("Y-coordinate", Format("%.6f", p->y));
    }
}

int SurfaceWindowHeader(CCalcThread& routine, std::vector<std::string>& lines, int first, int last)
{
    CReportLines report(routine, lines);
    report.Line(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    report.Blank();
    report.Line("    Reference     Likelihood");
    report.ColumnRule("    ", {9, 10}, "     ");
    return report.Count();
}

std::string SurfaceRow(int row, const std::vector<double>& values)
{
    const double v = row >= 0 && row < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(row)] : 0.0;
    return Format("      %05d       %.6f", row + 1, v);
}

std::string SurfaceSaveLine(CCalcThread& routine, bool saved, const std::string& fileName)
{
    return CReportWriter(routine, CReportStyle{23, false, " "}).Label(saved ? "Result saved to file" : "Unable to save to file") +
           "'" + fileName + "'";
}

CCalcJtc::CCalcJtc(const CJourneyToCrimeSettings& settings) : m_settings(settings) {}

CCalcJtc::~CCalcJtc() = default;

void CCalcJtc::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Jtc";
    longName = "Journey To Crime";
}

void CCalcJtc::Cleanup()
{
    m_function.reset();
    m_likelihoods.clear();
    m_likelihoods.shrink_to_fit();
    CCalcThreadRow::Cleanup();
}

void CCalcJtc::OnInit()
{
    m_ready = SetUp();
    CCalcThreadRow::OnInit();
}

bool CCalcJtc::SetUp()
{
    const CJourneyToCrimeSettings& s = m_settings;
    const CPointSet* primary = GetData();
    m_output = s.output;
    if (m_output.code != OUTPUT_NONE && !m_output.fileName.empty())
        m_output.fileName = PrefixFileName(m_output.fileName, "JTC");
    m_function = MakeDecayFunction(CDecayChoice{s.method != DecayMethod::Formula, s.calibrationFile, s.function, s.param1,
                                                s.param2, s.param3, static_cast<int>(s.unit)},
                                   primary, m_functionName, m_functionError);
    if (!m_function)
        return false;
    const CPointSet* grid = GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
    if (!s.referenceDefined || !grid) {
        MessagePrintf("This routine requires a reference file to be defined.");
        return false;
    }
    const CPointSet* set = s.locPrimary ? primary : GetSecondData();
    if (!set) {
        MessagePrintf("The %s file, chosen for the incidents, holds no data set.", s.locPrimary ? "primary" : "secondary");
        return false;
    }
    // The curve is read here, before any row can ask for it.
    if (!m_function->Initialize()) {
        MessagePrintf("Irrecoverable error: %s", m_function->GetError().c_str());
        return false;
    }
    m_grid = grid;
    m_set = set;
    m_likelihoods.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    m_matrix = GetDistanceMatrix(*grid, *set);
    return true;
}

std::shared_ptr<CRowIterator> CCalcJtc::GetRowSource()
{
    return m_matrix;
}

void CCalcJtc::AddRow(CDistanceRow& row)
{
    if (!m_ready)
        return;
    const int cell = row.GetIndex();
    if (cell < 0 || cell >= static_cast<int>(m_likelihoods.size()))
        return;
    m_likelihoods[static_cast<std::size_t>(cell)] =
        m_function->SumLikelihood(static_cast<unsigned>(row.GetCount()), row.GetValues());
}

void CCalcJtc::StartPass()
{
    if (m_ready)
        return;
    // Nothing to compute: the pass ends here.
    Flush();
    CCalcThreadRow::NotifyRowsDone(nullptr);
}

int CCalcJtc::FindPeak(const std::vector<double>& values)
{
    int peak = -1;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (peak < 0 || values[i] > values[static_cast<std::size_t>(peak)])
            peak = static_cast<int>(i);
    return peak;
}

void CCalcJtc::ComputeStatistic()
{
    if (!m_ready)
        return;
    const int peak = FindPeak(m_likelihoods);
    if (peak >= 0) {
        m_peakCell = peak + 1;
        m_peakLikelihood = m_likelihoods[static_cast<std::size_t>(peak)];
    }
    m_saveLine.clear();
    if (m_output.code != OUTPUT_NONE) {
        const int saved = SaveGridOutput(m_output, *m_grid, m_likelihoods);
        m_saveLine = SurfaceSaveLine(*this, saved != 0, m_output.fileName);
    }
}

int CCalcJtc::RowCount()
{
    return static_cast<int>(m_likelihoods.size());
}

int CCalcJtc::HeaderLines(std::vector<std::string>& lines)
{
    CReportLines report(*this, lines, CReportStyle{kSurfaceLabelWidth, false, " "});
    report.Title("Journey-to-crime analysis:");
    report.Row("Probability function", m_functionName);
    if (!m_functionError.empty()) {
        report.Blank();
        report.Line("    Error! " + m_functionError);
        return report.Count();
    }
    AddSurfaceRows(report, lines, m_grid, m_set ? m_set->GetCount() : 0, m_set, GetData(), m_peakCell, m_peakLikelihood);
    if (!m_saveLine.empty()) {
        report.Blank();
        report.Line(m_saveLine);
    }
    return report.Count();
}

int CCalcJtc::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    return SurfaceWindowHeader(*this, lines, first, last);
}

void CCalcJtc::FormatRow(std::string& text, int row)
{
    text = SurfaceRow(row, m_likelihoods);
}

void CCalcJtc::FormatFileRow(std::string& text, int row)
{
    const double v = row >= 0 && row < static_cast<int>(m_likelihoods.size()) ? m_likelihoods[static_cast<std::size_t>(row)] : 0.0;
    text = Format("        %05d,  %.6f", row + 1, v);
}

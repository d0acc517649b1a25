#include "routines/interpolation/CalcJtc.h"

#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "routines/interpolation/DecayFunction.h"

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
    double scale = 1.0, metres = 1.0;
    try {
        if (primary) {
            scale = primary->GetUnitFactor(s.unit);
            metres = primary->GetUnitFactor(OUT_METRES);
        }
    } catch (const std::exception& e) {
        m_functionName = "Unknown";
        m_functionError = e.what();
        return false;
    }
    if (s.method != 0)
        m_function = std::make_unique<CDecayCalibrated>(s.calibrationFile, metres);
    else
        m_function = MakeDecayFunction(s.function, s.param1, s.param2, s.param3);
    if (!m_function) {
        m_functionName = "Unknown";
        m_functionError = "Unknown function specification!";
        return false;
    }
    m_function->SetDistanceScale(scale);
    m_functionName = m_function->GetName();
    m_functionError = m_function->GetError();
    if (!m_functionError.empty()) {
        m_function.reset();
        return false;
    }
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
        m_saveLine = Format(saved ? "    Result saved to file...: '%s'" : "    Unable to save to file.: '%s'",
                            m_output.fileName.c_str());
    }
}

int CCalcJtc::RowCount()
{
    return static_cast<int>(m_likelihoods.size());
}

int CCalcJtc::HeaderLines(std::vector<std::string>& lines)
{
    const std::size_t before = lines.size();
    lines.push_back("Journey-to-crime analysis:");
    lines.push_back("--------------------------");
    lines.push_back("");
    lines.push_back(Format("    Probability function......: %s", m_functionName.c_str()));
    if (!m_functionError.empty()) {
        lines.push_back("");
        lines.push_back(Format("    Error! %s", m_functionError.c_str()));
        return static_cast<int>(lines.size() - before);
    }
    lines.push_back(Format("    Reference points..........: %d", m_grid ? m_grid->GetCount() : 0));
    AddCountLine(lines, Format("    Location points...........: %d", m_set ? m_set->GetCount() : 0), m_set);
    lines.push_back(Format("    Measurement type..........: %s", GetData() ? GetData()->GetDistanceTypeName() : ""));
    if (m_peakCell > 0 && m_grid) {
        const CDataPoint* p = m_grid->GetPoint(m_peakCell - 1);
        lines.push_back(Format("    Peak likelihood location..: %d", m_peakCell));
        lines.push_back(Format("    Peak likelihood...........: %.6f", m_peakLikelihood));
        lines.push_back(Format("    X-coordinate..............: %.6f", p->x));
        lines.push_back(Format("    Y-coordinate..............: %.6f", p->y));
    }
    if (!m_saveLine.empty()) {
        lines.push_back("");
        lines.push_back(m_saveLine);
    }
    return static_cast<int>(lines.size() - before);
}

int CCalcJtc::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("    Reference     Likelihood");
    lines.push_back("    ---------     ----------");
    return 4;
}

void CCalcJtc::FormatRow(std::string& text, int row)
{
    const double v = row >= 0 && row < static_cast<int>(m_likelihoods.size()) ? m_likelihoods[static_cast<std::size_t>(row)] : 0.0;
    text = Format("      %05d       %.6f", row + 1, v);
}

void CCalcJtc::FormatFileRow(std::string& text, int row)
{
    const double v = row >= 0 && row < static_cast<int>(m_likelihoods.size()) ? m_likelihoods[static_cast<std::size_t>(row)] : 0.0;
    text = Format("        %05d,  %.6f", row + 1, v);
}

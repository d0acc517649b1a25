#include "routines/tripgeneration/CalcSkewness.h"

#include <exception>

#include "app/calc/RunOwner.h"
#include "data/PointSet.h"
#include "data/distance/DistanceMatrix.h"
#include "platform/SyncObjects.h"
#include "routines/regression/RegressionReport.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

CCalcSkewness::CCalcSkewness(const CTripGenSettings& settings, const CRunContext& context)
{
    m_input.dataFile = settings.dataFileName;
    m_input.dependent = settings.dependentVariable;
    m_input.independents = settings.independentVariables;
    m_input.xColumn = settings.xColumn;
    m_input.yColumn = settings.yColumn;
    m_input.xRule = settings.xMissingRule;
    m_input.yRule = settings.yMissingRule;
    m_dataFileIndex = settings.dataFileIndex;
    m_dataUnit = context.dataUnit;
}

CCalcSkewness::~CCalcSkewness()
{
    if (m_source)
        m_source->RemoveConsumer(this);
}

void CCalcSkewness::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Diagnostics";
    longName = "Diagnostics for dependent and independent variables";
}

void CCalcSkewness::OnInit()
{
    m_failed = false;
    m_arrived = false;
    if (m_input.dependent.empty()) {
        m_message = " No dependent variable chosen.";
        return;
    }
    CPointSet* set = m_dataFileIndex == 1 ? GetSecondData() : GetData();
    if (!set) {
        m_message = "The chosen data set has no points.";
        return;
    }
    m_source = GetDistanceMatrix(*set, *set);
    CRunOwner* owner = GetOwner();
    m_source->AddConsumer(owner ? owner->GetRowJobHost() : nullptr, this);
}

void CCalcSkewness::Cleanup()
{
    m_data = CDiagnosticsData{};
    m_sums = CDiagnosticsRowSums{};
    CCalcThread::Cleanup();
}

void CCalcSkewness::Fail(const std::vector<std::string>& lines)
{
    {
        CSingleLock lock(&GetPageLock(), true);
        m_failed = true;
    }
    ReportErrorBanner(*this, lines);
}

void CCalcSkewness::ResetRowsDone(CRowIterator* source)
{
    std::vector<std::string> lines;
    std::vector<std::string> failure;
    const bool read = ReadDiagnosticsData(m_input, m_data, lines, failure, &GetEstimationLock());
    for (const std::string& line : lines)
        AddLine(line);
    if (!read) {
        Fail(failure);
        return;
    }
    // Point i of the data set is the i-th valid record of the table.
    const int points = source ? source->RowCount() : 0;
    if (points != m_data.Count()) {
        Fail({"The data set has " + std::to_string(points) + " points but the data file has " +
              std::to_string(m_data.Count()) + " valid records."});
        return;
    }
    m_sums.Reset(m_data.y);
}

void CCalcSkewness::AddRow(CDistanceRow& row)
{
    if (m_failed)
        return;
    m_sums.AddRow(row.GetIndex(), row.GetValues(), row.GetCount());
}

void CCalcSkewness::NotifyRowsDone(CRowIterator*)
{
    Rendezvous();
}

void CCalcSkewness::ReportRowError(const std::string& text)
{
    ReportError(text);
}

void CCalcSkewness::Calculate()
{
    if (!m_message.empty()) {
        // No rows will come.
        ReportRefusal(*this, m_message);
        return;
    }
    Rendezvous();
}

void CCalcSkewness::Rendezvous()
{
    {
        CSingleLock lock(&GetPageLock(), true);
        if (!m_arrived) {
            m_arrived = true;
            return;
        }
    }
    // This thread is second: the report runs here, under the routine's
    // exception handling whichever thread this is.
    try {
        Report();
    } catch (const std::exception& e) {
        HandleException(&e, false);
    } catch (...) {
        HandleException(nullptr, true);
    }
}

void CCalcSkewness::Report()
{
    if (m_failed || IsStopRequested())
        return;
    ClearOutput();
    const std::vector<std::string> lines =
        DiagnosticsReport(m_input, m_data, m_sums.Combine(), m_dataUnit, &GetEstimationLock());
    for (const std::string& line : lines)
        AddLine(line);
    RecordEndTime();
    SetProgress(0);
    Flush();
}

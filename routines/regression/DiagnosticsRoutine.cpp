#include "routines/regression/DiagnosticsRoutine.h"

#include <exception>

#include "app/calc/RunOwner.h"
#include "data/PointSet.h"
#include "data/distance/DistanceMatrix.h"
#include "platform/SyncObjects.h"
#include "routines/regression/RegressionReport.h"
#include "routines/common/RegressionModelSettings.h"

CCalcDiagnosticsRoutine::CCalcDiagnosticsRoutine(const CRegressionModelSettings& settings, int dataFileIndex,
                                                 int otherIndex, const CRunContext& context)
{
    m_input.dataFile = settings.dataFileName;
    m_input.dependent = settings.dependentVariable;
    m_input.independents = settings.independentVariables;
    m_input.xColumn = settings.xColumn;
    m_input.yColumn = settings.yColumn;
    m_input.xRule = settings.xMissingRule;
    m_input.yRule = settings.yMissingRule;
    m_dataFileIndex = dataFileIndex;
    m_otherIndex = otherIndex;
    m_dataUnit = context.dataUnit;
}

CCalcDiagnosticsRoutine::~CCalcDiagnosticsRoutine()
{
    if (m_source)
        m_source->RemoveConsumer(this);
}

void CCalcDiagnosticsRoutine::OnInit()
{
    m_failed = false;
    m_arrived = false;
    m_message.clear();
    if (m_input.dependent.empty()) {
        m_message = " No dependent variable chosen.";
        return;
    }
    // "Other" (entry 1 of "Primary", "Other" or 2 of the three-entry list)
    // is a table without a data set: no rows, and the Primary File page's X
    // and Y columns say nothing of its records.
    m_locations = !(m_dataFileIndex > 0 && m_dataFileIndex == m_otherIndex);
    if (!m_locations) {
        m_input.xColumn.clear();
        m_input.yColumn.clear();
        m_input.xRule = m_input.yRule = "<None>";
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

void CCalcDiagnosticsRoutine::Cleanup()
{
    m_data = CDiagnosticsData{};
    m_sums = CDiagnosticsRowSums{};
    CCalcThread::Cleanup();
}

void CCalcDiagnosticsRoutine::Fail(const std::vector<std::string>& lines)
{
    {
        CSingleLock lock(&GetPageLock(), true);
        m_failed = true;
    }
    ReportErrorBanner(*this, lines);
}

bool CCalcDiagnosticsRoutine::Read()
{
    std::vector<std::string> lines;
    std::vector<std::string> failure;
    const bool read = ReadDiagnosticsData(m_input, m_data, lines, failure, &GetEstimationLock());
    for (const std::string& line : lines)
        AddLine(line);
    if (!read)
        Fail(failure);
    return read;
}

void CCalcDiagnosticsRoutine::ResetRowsDone(CRowIterator* source)
{
    if (!Read())
        return;
    // Point i of the data set is the i-th valid record of the table.
    const int points = source ? source->RowCount() : 0;
    if (points != m_data.Count()) {
        Fail({"The data set has " + std::to_string(points) + " points but the data file has " +
              std::to_string(m_data.Count()) + " valid records."});
        return;
    }
    m_sums.Reset(m_data.y);
}

void CCalcDiagnosticsRoutine::AddRow(CDistanceRow& row)
{
    if (m_failed)
        return;
    m_sums.AddRow(row.GetIndex(), row.GetValues(), row.GetCount());
}

void CCalcDiagnosticsRoutine::NotifyRowsDone(CRowIterator*)
{
    Rendezvous();
}

void CCalcDiagnosticsRoutine::ReportRowError(const std::string& text)
{
    ReportError(text);
}

void CCalcDiagnosticsRoutine::Calculate()
{
    if (!m_message.empty()) {
        // No rows will come.
        ReportRefusal(*this, m_message);
        return;
    }
    if (!m_locations) {
        // No rows: the table is read here and the report follows.
        if (Read())
            Report();
        return;
    }
    Rendezvous();
}

void CCalcDiagnosticsRoutine::Rendezvous()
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

void CCalcDiagnosticsRoutine::Report()
{
    if (m_failed || IsStopRequested())
        return;
    ClearOutput();
    const CDiagnosticsRowSums::Totals totals = m_sums.Combine();
    const std::vector<std::string> lines = ReportLines(m_input, m_data, m_locations ? &totals : nullptr, m_dataUnit);
    for (const std::string& line : lines)
        AddLine(line);
    RecordEndTime();
    SetProgress(0);
    Flush();
}

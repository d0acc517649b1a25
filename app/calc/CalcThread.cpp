#include "app/calc/CalcThread.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/calc/GraphData.h"
#include "app/calc/SharedProgress.h"
#include "app/calc/SimulationData.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/formats/GridCellShapeWriter.h"
#include "data/formats/GridFiles.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"
#include "data/UnitNames.h"
#include "platform/Random.h"

namespace {
std::string VFormat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Local time as the reports give it: "%I:%M:%S %p, %m/%d/%Y", whatever the
// user's locale.
std::string FormatClock(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    int hour = local.tm_hour % 12;
    if (hour == 0)
        hour = 12;
    return Format("%02d:%02d:%02d %s, %02d/%02d/%04d", hour, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM",
                  local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// Grid files by output code. The writer makes folder + base name of the
// path + its own extension and returns 1 when the grid was written.
int WriteXyzGrid(int, const std::string& path, const CPointSet& grid, std::span<const double> values)
{
    CXyzDatFile file;
    CFileException error;
    if (!file.Open(path, &error))
        throw error;
    const int written = file.WriteGrid(grid, values);
    file.Close();
    return written;
}

int WriteAsciiGrid(int code, const std::string& path, const CPointSet& grid, std::span<const double> values)
{
    CAsciiGridFile file;
    file.SetMode(code);
    CFileException error;
    if (!file.Open(path, &error))
        throw error;
    const int written = file.WriteGrid(grid, values);
    file.Close();
    return written;
}

int WriteGridFile(int code, const std::string& path, const CPointSet& grid, std::span<const double> values)
{
    switch (code) {
    case OUTPUT_XYZ_GRID: return WriteXyzGrid(code, path, grid, values);
    case OUTPUT_ASCII_GRID:
    case OUTPUT_GRD_GRID: return WriteAsciiGrid(code, path, grid, values);
    default: return 0;
    }
}
} // namespace

// ---------------------------------------------------------------------------

bool PostSaveRowsRequest(CCalcThread* thread, std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return false;
    if (thread) {
        CSaveRowsRequest* raw = request.release();
        if (thread->PostThreadMsg(WM_CALC_SAVE_ROWS, 0, reinterpret_cast<LPARAM>(raw)))
            return true;
        request.reset(raw);
    }
    DiscardSaveRowsRequest(std::move(request));
    return false;
}

void DiscardSaveRowsRequest(std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return;
    if (request->file)
        request->file->Close();
    request->file.reset();
    request->replacement.Abandon();
}

// ---------------------------------------------------------------------------

CCalcThread::CCalcThread()
    : m_pPageLock(std::make_unique<CMutex>(
          Format("CMainResultDlg-%08llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)))))
{
}

CMutex& CCalcThread::GetEstimationLock() const
{
    std::call_once(m_estimationLockOnce, [this] { m_pEstimationLock = CreateGlobalMutex("Regression"); });
    return *m_pEstimationLock;
}

CCalcThread::~CCalcThread()
{
    // The page may outlive the routine (the user interface frees it): it
    // must not reach this object any more.
    if (m_pResultPage)
        m_pResultPage->SetServingThread(nullptr);
}

// --- operations routines override ------------------------------------------

void CCalcThread::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    m_pOwner = owner;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        m_pData = data;
    }
    m_pSecondData = secondData;
    m_startTime = std::time(nullptr);
    m_endTime.reset();
    GetName(m_strShortName, m_strLongName);
    m_bDumpSimData = false;
    m_strDumpPath.clear();
    if (owner) {
        owner->GetStudyAreaSetting(m_dStudyAreaSetting, m_nStudyAreaUnit);
        owner->GetSimulationDumpSetting(m_bDumpSimData, m_strDumpPath);
        if (CResultPageFactory* factory = owner->GetResultPageFactory())
            m_pResultPage = CreateResultPage(*factory);
    }
    if (m_pResultPage) {
        m_pResultPage->SetNames(m_strShortName, m_strLongName);
        // The page knows its thread from the start, so that closing it
        // before the thread runs still ends the thread.
        m_pResultPage->SetServingThread(this);
    }
    m_nSimulationRuns = 0;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        m_bSimulating = false;
    }
    m_pRealData = data;
    m_bBoxNoted = false;
    m_bDumpFailureNoted = false;
    m_simulationNotes.clear();
    OnInit();
}

void CCalcThread::Cleanup()
{
    m_startTime.reset();
    m_endTime.reset();
}

bool CCalcThread::RequestStop()
{
    CSingleLock lock(m_pPageLock.get(), true);
    if (m_bStopRequested.load())
        return false;
    m_bStopRequested = true;
    return true;
}

void CCalcThread::Stop()
{
    if (!RequestStop())
        return;
    // A closing page posts the quit message itself.
    if (!m_pResultPage || !m_pResultPage->Close())
        PostThreadMsg(WM_QUIT);
}

void CCalcThread::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Stat";
    longName = "Statistical Analysis";
}

void CCalcThread::Calculate()
{
    if (!Validate())
        return;
    PrintHeader();
    Flush();
    bool error = false;
    std::unique_ptr<CCalcResult> result = Compute(error);
    if (error)
        result.reset();
    else {
        PrintResult(result.get());
        Flush();
        result.reset();
        const int runs = m_nSimulationRuns;
        if (runs > 0) {
            std::vector<std::unique_ptr<CCalcResult>> results;
            AddLine("");
            // A stopped routine starts no further run: nothing it computes
            // is shown any more.
            for (int i = 0; i < runs && !IsStopRequested(); ++i) {
                PrepareSimulation(i);
                bool runError = false;
                std::unique_ptr<CCalcResult> runResult;
                try {
                    runResult = Compute(runError);
                } catch (...) {
                    // The real data set is back before the error is reported.
                    RestoreData();
                    throw;
                }
                RestoreData();
                if (!runError && runResult)
                    results.push_back(std::move(runResult));
            }
            FinishSimulation(results);
        }
        AddLine("");
        AddTimeLine("    End time...............:  ");
    }
    Flush();
}

void CCalcThread::ReportError(const std::string& text)
{
    // The text is data, never a format.
    MessagePrintf("%s", text.c_str());
    Flush();
}

CResultPagePtr CCalcThread::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateTextPage();
}

int CCalcThread::WriteDbf(CDbfFile&)
{
    return 0;
}

bool CCalcThread::GetGridOutput(const CPointSet*&, std::span<const double>&)
{
    return false;
}

void CCalcThread::OnInit()
{
}

bool CCalcThread::Validate()
{
    return true;
}

void CCalcThread::PrintHeader()
{
}

std::unique_ptr<CCalcResult> CCalcThread::Compute(bool& error)
{
    error = true;
    return nullptr;
}

void CCalcThread::PrintResult(const CCalcResult*)
{
}

void CCalcThread::ShowGraph(int)
{
}

void CCalcThread::PrintSimulationTable(std::span<CCalcResult*>, std::span<const char* const>)
{
}

void CCalcThread::OnSimulationData()
{
}

CPercentileRecord CCalcThread::PercentileTable(std::span<CCalcResult*> results, int valueType)
{
    CPercentileRecord record{};
    const std::size_t m = results.size();
    if (m == 0)
        return record;
    // Selection sort on the keys as GetValue gives them; a later entry moves
    // forward only when its key is not greater than or equal to the current
    // one, so equal keys keep their order.
    for (std::size_t p = 0; p + 1 < m; ++p) {
        double key = results[p]->GetValue(valueType);
        for (std::size_t q = p + 1; q < m; ++q) {
            if (!(results[q]->GetValue(valueType) >= key)) {
                std::swap(results[p], results[q]);
                key = results[p]->GetValue(valueType);
            }
        }
    }
    const std::size_t index[12] = {0,
                                   m / 200,
                                   m / 100,
                                   m / 40,
                                   m / 20,
                                   m / 10,
                                   m - m / 10 - 1,
                                   m - m / 20 - 1,
                                   m - m / 40 - 1,
                                   m - m / 100 - 1,
                                   m - m / 200 - 1,
                                   m - 1};
    for (std::size_t k = 0; k < 12; ++k)
        record[k] = results[index[k]];
    record[12] = nullptr;
    return record;
}

void CCalcThread::PrepareSimulation(int runIndex)
{
    // Everything is taken from the real set, never from a simulated one.
    const CPointSet* real = m_pRealData;
    if (!real)
        throw CSpatialException("No data set to simulate");
    // Without a study area of the user's the box keeps the bounds: the
    // study area is then the bounds' own area.
    const double area = HasStudyAreaSetting() ? GetStudyArea(real) : 0.0;
    const CSimulationBox box = MakeSimulationBox(*real, area);
    if (box.flat && !m_bBoxNoted) {
        m_bBoxNoted = true;
        m_simulationNotes.push_back(
            area > 0.0 ? "    Note: the points have no area (one point, or points on one line); the simulated points "
                         "are drawn in a box opened about their centre to the study area."
                       : "    Note: the points have no area (one point, or points on one line) and no study area was "
                         "given; the simulated points lie on the points' own spot or line.");
        AddLine(m_simulationNotes.back());
    }
    SetStatusText(Format("Running simulation #%d...", runIndex + 1), true);

    std::unique_ptr<CPointSet> simulated = std::make_unique<CRandomPointSet>(
        real->GetCount(), box.minX, box.minY, box.maxX, box.maxY, box.minTime, box.maxTime, real->GetCoordinateCode(),
        real->GetDistanceType(), real->GetDataUnit(), real->GetTimeUnit(), real->GetNetwork());
    simulated->SetStudyArea(real->GetStudyArea());
    if (m_bDumpSimData) {
        const std::string path = SimulatedDataPath(m_strDumpPath, m_strShortName, runIndex + 1);
        std::string error;
        if (std::unique_ptr<CPointSet> dumped = DumpSimulatedData(*simulated, path, &error)) {
            dumped->SetStudyArea(real->GetStudyArea());
            simulated = std::move(dumped);
        } else if (!m_bDumpFailureNoted) {
            // The run is not dumped and the simulation goes on.
            m_bDumpFailureNoted = true;
            m_simulationNotes.push_back(
                Format("    Simulated data could not be written to %s: %s", path.c_str(), error.c_str()));
            AddLine(m_simulationNotes.back());
        }
    }

    std::unique_ptr<CPointSet> previous;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        previous = std::move(m_pSimulatedData);
        m_pSimulatedData = std::move(simulated);
        m_pData = m_pSimulatedData.get();
        m_bSimulating = true;
    }
    previous.reset();
    OnSimulationData();
}

void CCalcThread::RestoreData()
{
    SetStatusText("", true);
    std::unique_ptr<CPointSet> simulated;
    {
        CSingleLock lock(m_pPageLock.get(), true);
        if (!m_bSimulating)
            return;
        m_pData = m_pRealData;
        m_bSimulating = false;
        simulated = std::move(m_pSimulatedData);
    }
    // Freed outside the lock; the real set is never freed here.
    simulated.reset();
}

void CCalcThread::FinishSimulation(std::vector<std::unique_ptr<CCalcResult>>& results)
{
    std::vector<std::unique_ptr<CCalcResult>> owned;
    owned.swap(results);
    std::vector<CCalcResult*> plain;
    plain.reserve(owned.size());
    for (const auto& result : owned)
        plain.push_back(result.get());
    PrintSimulationTable(std::span<CCalcResult*>(plain), std::span<const char* const>(kSimulationLabels));
}

bool CCalcThread::IsSimulating() const
{
    CSingleLock lock(m_pPageLock.get(), true);
    return m_bSimulating;
}

// --- lines -------------------------------------------------------------------

void CCalcThread::Append(std::vector<std::string>& list, std::string line)
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    list.push_back(std::move(line));
    ++m_linesVersion;
}

void CCalcThread::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = VFormat(format, args);
    va_end(args);
    Append(m_outputLines, std::move(line));
}

void CCalcThread::AddLine(const std::string& text)
{
    Append(m_outputLines, text);
}

void CCalcThread::MessagePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = VFormat(format, args);
    va_end(args);
    Append(m_messageLines, std::move(line));
    SetProgress(0);
}

void CCalcThread::ClearOutput()
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    m_outputLines.clear();
    ++m_linesVersion;
}

void CCalcThread::ClearMessages()
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    m_messageLines.clear();
    ++m_linesVersion;
}

bool CCalcThread::RemoveLastOutputLine()
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    if (m_outputLines.empty())
        return false;
    m_outputLines.pop_back();
    ++m_linesVersion;
    return true;
}

void CCalcThread::AddTimeLine(const std::string& label)
{
    AddTimeLineAt(label, std::time(nullptr));
}

void CCalcThread::AddTimeLineAt(const std::string& label, std::time_t time)
{
    AddLine(label + FormatClock(time));
}

void CCalcThread::RecordEndTime()
{
    m_endTime = std::time(nullptr);
}

void CCalcThread::ConvertToFeetMiles(double value, double& feet, double& miles, bool squared)
{
    constexpr double kFeetPerMetre = 3.280839895013123;
    constexpr double kMilesPerFoot = 0.0001893939393939394;
    if (squared) {
        feet = value * kFeetPerMetre * kFeetPerMetre;
        miles = feet * kMilesPerFoot * kMilesPerFoot;
    } else {
        feet = value * kFeetPerMetre;
        miles = feet * kMilesPerFoot;
    }
}

void CCalcThread::AddDistanceLine(const std::string& label, double value, int dataUnit)
{
    std::string line = Format("%s:  %.2f %s", label.c_str(), value, DataUnitName(dataUnit, true));
    if (dataUnit == 0) {
        double feet = 0.0, miles = 0.0;
        ConvertToFeetMiles(value, feet, miles, false);
        line += Format(", %.2f ft, %.5f mi", feet, miles);
    }
    AddLine(line);
}

void CCalcThread::AddAreaLine(const std::string& label, double value, int dataUnit)
{
    AddLine(Format("%s:  %.2f sq %s", label.c_str(), value, DataUnitName(dataUnit, true)));
    if (dataUnit == 0) {
        double feet = 0.0, miles = 0.0;
        ConvertToFeetMiles(value, feet, miles, true);
        const std::string indent(label.size() + 3, ' ');
        AddLine(Format("%s%.2f sq ft", indent.c_str(), feet));
        AddLine(Format("%s%.5f sq mi", indent.c_str(), miles));
    }
}

std::vector<std::string> CCalcThread::GetOutputLines() const
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    return m_outputLines;
}

std::vector<std::string> CCalcThread::GetMessageLines() const
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    return m_messageLines;
}

bool CCalcThread::HasMessages() const
{
    std::lock_guard<std::mutex> guard(m_linesMutex);
    return !m_messageLines.empty();
}

// --- page --------------------------------------------------------------------

void CCalcThread::HandToPage()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(m_linesMutex);
        // The page has these lines already.
        if (m_handedVersion == m_linesVersion)
            return;
        m_handedVersion = m_linesVersion;
        lines = m_messageLines.empty() ? m_outputLines : m_messageLines;
    }
    m_pResultPage->SetLines(std::move(lines));
}

void CCalcThread::Flush()
{
    {
        CSingleLock lock(m_pPageLock.get(), true);
        if (m_bStopRequested.load() || !m_pResultPage)
            return;
    }
    HandToPage();
    PostThreadMsg(WM_CALC_FLUSH);
}

void CCalcThread::SetProgress(int percent)
{
    unsigned value = static_cast<unsigned>(percent);
    if (value > 100u)
        value = 100u;
    const int p = static_cast<int>(value);
    m_nProgress = p;
    const bool release = p == 0 || HasMessages();
    std::shared_ptr<CSharedProgress> shared = GetResultsProgress();
    if (release && shared)
        shared->ReleaseProgress(this);
    if (!m_pResultPage)
        return;
    m_pResultPage->SetProgress(p);
    if (!release && shared)
        shared->UpdateProgress(this, m_pResultPage->GetTitleLine(), p);
}

void CCalcThread::SetStatusText(const std::string& text, bool fromLongName)
{
    if (m_pResultPage)
        m_pResultPage->SetStatusText(text, fromLongName);
}

void CCalcThread::ShowGraphWindow(const CGraphData& graph)
{
    if (m_pResultPage)
        m_pResultPage->ShowGraph(graph);
}

// --- data --------------------------------------------------------------------

CPointSet* CCalcThread::GetData() const
{
    CSingleLock lock(m_pPageLock.get(), true);
    return m_pData;
}

double CCalcThread::GetStudyArea(const CPointSet* set) const
{
    const CPointSet* s = set ? set : GetData();
    if (m_dStudyAreaSetting > 0.0) {
        const double factor = s ? s->GetUnitFactor(m_nStudyAreaUnit) : 1.0;
        return m_dStudyAreaSetting * factor * factor;
    }
    return s ? s->GetBoundsArea() : 0.0;
}

std::unique_ptr<CDbfFile> CCalcThread::TakeKeptTable()
{
    return std::move(m_pKeptTable);
}

// --- outputs -----------------------------------------------------------------

int CCalcThread::SaveOutput(const COutputSelection& selector, bool close, const std::string& stem)
{
    const int code = selector.code;
    if (code == OUTPUT_NONE)
        return 1;
    std::string name = selector.fileName;
    if (!stem.empty())
        name = PrefixFileName(name, stem);
    switch (code) {
    case OUTPUT_XYZ_GRID:
    case OUTPUT_ASCII_GRID:
    case OUTPUT_GRD_GRID: {
        const CPointSet* grid = nullptr;
        std::span<const double> values;
        if (!GetGridOutput(grid, values) || !grid)
            return 0;
        return SaveGridOutput(code, name, *grid, values, "");
    }
    case OUTPUT_DBF:
    case OUTPUT_DBF_DAT: {
        auto table = std::make_unique<CDbfFile>();
        table->SetMode(code);
        if (!table->Create(name))
            return 0;
        const int result = WriteDbf(*table);
        if (close)
            table->Close();
        else
            m_pKeptTable = std::move(table);
        return result;
    }
    default:
        // GIS layers go through the selector's layer output; plain text and
        // distance files are written by the routines themselves.
        return 0;
    }
}

int CCalcThread::SaveGridOutput(int code, const std::string& fileName, const CPointSet& grid,
                                std::span<const double> values, const std::string& projection)
{
    COutputSelection selection;
    selection.code = code;
    selection.fileName = fileName;
    selection.coordSys = projection;
    return SaveGridOutput(selection, grid, values);
}

int CCalcThread::SaveGridOutput(const COutputSelection& selection, const CPointSet& grid, std::span<const double> values)
{
    const int code = selection.code;
    const std::string& fileName = selection.fileName;
    switch (code) {
    case OUTPUT_NONE: return 1;
    case OUTPUT_SHAPEFILE:
    case OUTPUT_BNA:
    case OUTPUT_MIF:
    case OUTPUT_KML:
        // Nothing to write, and the user was told why: no failure to report.
        if (RefuseProjectedKml(selection, &m_context))
            return 1;
        try {
            auto output = std::make_unique<CFileOutput>("Cell", fileName, code);
            if (code == OUTPUT_MIF) {
                output->SetProjection(selection.projectionName, selection.projectionNumber, selection.datum);
                output->SetCoordSys(LayerCoordSys(selection, &m_context));
            }
            output->Open(5, true, false, false);
            CGridCellShapeWriter writer(std::move(output));
            const int result = writer.WriteCells(grid, values);
            writer.Close();
            return result;
        } catch (const std::exception& e) {
            HandleException(&e, false);
            return 0;
        }
    case OUTPUT_XYZ_GRID:
    case OUTPUT_ASCII_GRID:
    case OUTPUT_GRD_GRID:
        try {
            return WriteGridFile(code, fileName, grid, values);
        } catch (const std::exception& e) {
            HandleException(&e, false);
            return 0;
        }
    default: return 0;
    }
}

// --- failures ----------------------------------------------------------------

bool CCalcThread::HandleException(const std::exception* exception, bool unknown)
{
    try {
        if (exception) {
            char buffer[1024];
            if (const auto* spatial = dynamic_cast<const CSpatialException*>(exception))
                spatial->GetErrorMessage(buffer, sizeof buffer);
            else
                std::snprintf(buffer, sizeof buffer, "%s", exception->what());
            ReportError(Format("Irrecoverable error: %s", buffer));
        } else if (unknown) {
            ReportError("Irrecoverable error!");
        }
        return true;
    } catch (...) {
        return false;
    }
}

// --- the thread ----------------------------------------------------------------

bool CCalcThread::PostThreadMsg(unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!IsStarted())
        return false;
    return PostThreadMessage(message, wParam, lParam);
}

bool CCalcThread::InitInstance()
{
    m_bRunning = true;
    return true;
}

int CCalcThread::Run()
{
    ThreadSeedRandom(SeedClock() + m_nSeed);
    if (m_pResultPage) {
        CSingleLock lock(m_pPageLock.get(), true);
        if (m_pOwner)
            m_pOwner->AddResultPage(m_pResultPage.get());
    }
    bool reported = true;
    try {
        Calculate();
    } catch (const std::exception& e) {
        reported = HandleException(&e, false);
    } catch (...) {
        reported = HandleException(nullptr, true);
    }
    if (!reported)
        return 0;
    PostThreadMsg(WM_CALC_FLUSH);
    return CThread::Run();
}

int CCalcThread::ExitInstance()
{
    m_bRunning = false;
    if (m_pOwner)
        m_pOwner->PostEnded(this);
    return CThread::ExitInstance();
}

void CCalcThread::OnThreadMessage(const ThreadMessage& message)
{
    try {
        switch (message.message) {
        case WM_CALC_FLUSH: OnFlushMessage(); break;
        case WM_CALC_SHOW_GRAPH: ShowGraph(static_cast<int>(message.wParam)); break;
        case WM_CALC_SAVE_ROWS:
            OnSaveRows(std::unique_ptr<CSaveRowsRequest>(reinterpret_cast<CSaveRowsRequest*>(message.lParam)));
            break;
        default: OnCalcMessage(message); break;
        }
    } catch (const std::exception& e) {
        HandleException(&e, false);
    } catch (...) {
        HandleException(nullptr, true);
    }
}

void CCalcThread::OnDiscardMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SAVE_ROWS)
        DiscardSaveRowsRequest(std::unique_ptr<CSaveRowsRequest>(reinterpret_cast<CSaveRowsRequest*>(message.lParam)));
}

void CCalcThread::OnFlushMessage()
{
    {
        CSingleLock lock(m_pPageLock.get(), true);
        if (m_bStopRequested.load() || !m_pResultPage)
            return;
    }
    HandToPage();
    m_pResultPage->Refresh();
}

void CCalcThread::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    DiscardSaveRowsRequest(std::move(request));
}

bool CCalcThread::OnCalcMessage(const ThreadMessage&)
{
    return false;
}

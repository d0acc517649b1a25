#include "routines/spacetime/CalcSpatialTemporalAverage.h"

#include <algorithm>
#include <ctime>

#include "app/calc/LayerOutput.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ResultShape.h"
#include "platform/StringTrim.h"
#include "routines/common/ReportLines.h"
#include "routines/spacetime/SpaceTimeStats.h"

CCalcSpatialTemporalAverage::CCalcSpatialTemporalAverage(const CSpaceTimeSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

void CCalcSpatialTemporalAverage::Cleanup()
{
    m_meanX.clear();
    m_meanY.clear();
    CCalcThread::Cleanup();
}

void CCalcSpatialTemporalAverage::GetName(std::string& shortName, std::string& longName)
{
    shortName = "STMA";
    longName = "SpaceTimeAvg";
}

CResultPagePtr CCalcSpatialTemporalAverage::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

void CCalcSpatialTemporalAverage::OnInit()
{
    m_nSpan = m_settings.spatialTemporalSpanNum;
    m_error.clear();
    if (m_nSpan <= 0)
        m_error = "Span can't be zero or negative.";
}

void CCalcSpatialTemporalAverage::Calculate()
{
    ClearOutput();
    if (!m_error.empty()) {
        AddLine("");
        Printf("    Error! %s", m_error.c_str());
        Flush();
        return;
    }
    SetProgress(0);
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    const std::vector<int> order = data ? SortByTime(*data) : std::vector<int>();
    std::vector<double> xs, ys;
    for (int i : order) {
        xs.push_back(data->GetPoint(i)->x);
        ys.push_back(data->GetPoint(i)->y);
    }
    m_meanX = MovingAverage(xs, m_nSpan);
    m_meanY = MovingAverage(ys, m_nSpan);

    const COutputSelection& table = m_settings.averageOut;
    if (table.code != OUTPUT_NONE && !TrimSpaces(table.fileName).empty()) {
        CDbfFile file;
        file.SetMode(table.code == OUTPUT_DBF_DAT ? OUTPUT_DBF_DAT : OUTPUT_DBF);
        if (!file.Create(TrimSpaces(table.fileName))) {
            AddLine(ErrorBannerText());
            AddLine("File open in another application. Close it or rename output.");
            Flush();
            return;
        }
        file.AddField("SPAN", CDbfFile::FIELD_INTEGER, 8, 0);
        file.AddField("MEANX", CDbfFile::FIELD_DECIMAL, 15, 6);
        file.AddField("MEANY", CDbfFile::FIELD_DECIMAL, 15, 6);
        const int step = std::max(1, n / 100);
        for (int i = 0; i < n; ++i) {
            file.WriteInt(i, 0, i + 1);
            file.WriteDouble(i, 1, m_meanX[static_cast<std::size_t>(i)]);
            file.WriteDouble(i, 2, m_meanY[static_cast<std::size_t>(i)]);
            if ((i + 1) % step == 0)
                SetProgress((i + 1) * 100 / std::max(n, 1));
        }
        file.Close();
    }
    const COutputSelection& path = m_settings.averagePathOut;
    if (MakesFileOutput(path.code) && !path.fileName.empty() && n > 0) {
        std::string error;
        const bool written = WriteSelectionLayer(GetRunContext(), path, "STMA",
                                                 [&](CFileOutput& o) {
                                                     CAttributedShape line("STMA", m_meanX.data(), m_meanY.data(), n);
                                                     return line.WritePolyline(o);
                                                 },
                                                 error);
        if (!written)
            ReportLayerFailure(error);
    }
    SetProgress(0);
    RecordEndTime();
    if (CResultPageLink* page = GetResultPage(); page && page->IsMatrixPage()) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, std::max(1, n), 1, 2);
        PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
    } else {
        for (const std::string& line : DisplayLines(1))
            AddLine(line);
        Flush();
    }
}

std::vector<std::string> CCalcSpatialTemporalAverage::DisplayLines(int first)
{
    std::vector<std::string> lines;
    const int n = static_cast<int>(m_meanX.size());
    first = std::clamp(first, 1, std::max(n, 1));
    const int last = std::min(first + 44, n);
    CReportLines report(*this, lines, CReportStyle{27, false, "   "});
    report.Title("Spatial-temporal moving average:");
    report.Row("Start time", "%s", GetStartTime() ? FormatReportClock(*GetStartTime()).c_str() : "");
    lines.push_back("");
    lines.push_back(Format("    Displaying %d points(s) starting from %d", std::max(last - first + 1, 0), first));
    lines.push_back("");
    lines.push_back("      Span          MeanX         MeanY");
    lines.push_back(ColumnRuleText("      ", {37}) + "  ");
    for (int i = first; i <= last; ++i)
        lines.push_back(Format("%8d     %12.6f    %12.6f", i, m_meanX[static_cast<std::size_t>(i - 1)],
                               m_meanY[static_cast<std::size_t>(i - 1)]));
    // The end time stands one blank in.
    report.Styled(CReportStyle{26, false, " ", " "})
        .Row("End time", "%s", GetEndTime() ? FormatReportClock(*GetEndTime()).c_str() : "");
    return lines;
}

void CCalcSpatialTemporalAverage::ShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage())
        return;
    int firstRow = 1, firstColumn = 1;
    page->GetRowWindow(firstRow, firstColumn);
    ClearOutput();
    for (const std::string& line : DisplayLines(firstRow))
        AddLine(line);
    Flush();
}

bool CCalcSpatialTemporalAverage::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        try {
            ShowRows(reinterpret_cast<CResultPageLink*>(message.lParam));
        } catch (const std::exception& e) {
            HandleException(&e, false);
        }
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}

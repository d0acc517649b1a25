/*
 * Replaces the incidents' coordinates, taken in time order, by running means, then writes them as
 * a table and a path layer and shows them in windows of rows. SpatialTemporalAverage fills one
 * result, which the output, report and row functions read without changing it. The result's error
 * text steers them: when it is set, WriteAverage writes nothing, the row count is -1 and
 * ReportAverage prints the reason. The definition at the end joins these functions into a routine.
 */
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
#include "routines/common/TableOutput.h"
#include "routines/spacetime/SpaceTimeStats.h"

CMovingAverageResult SpatialTemporalAverage(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor&, CProgress&)
{
    CMovingAverageResult result;
    result.span = settings.spatialTemporalSpanNum;
    // The refusal is put in the result instead of thrown, so that the view can still be made and
    // can print it.
    if (result.span <= 0) {
        result.error = "Span can't be zero or negative.";
        return result;
    }
    const CPointSet& data = inputs.data;
    std::vector<double> xs, ys;
    // Both coordinates are gathered in the same pass over the sorted indices, so entry i of xs and
    // of ys belongs to one incident.
    for (int i : SortByTime(data)) {
        xs.push_back(data.GetPoint(i)->x);
        ys.push_back(data.GetPoint(i)->y);
    }
    result.meanX = MovingAverage(xs, result.span);
    result.meanY = MovingAverage(ys, result.span);
    return result;
}

namespace {
// The report says only why there is no average; the rows are the window's.
void ReportAverage(
    CReportWriter& report, const CRoutineInputs&, const CSpaceTimeSettings&, const CMovingAverageResult& result)
{
    if (result.error.empty())
        return;
    report.Blank();
    report.Line("    Error! %s", result.error.c_str());
}

// The table of window means and the "STMA" path layer. A table that cannot
// be made refuses the run (nothing more is written).
void WriteAverage(const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, const CMovingAverageResult& result)
{
    if (!result.error.empty())
        return;
    // meanX and meanY have the same length, because both are averaged from vectors filled
    // together, so one count serves for both.
    const int n = static_cast<int>(result.meanX.size());
    const COutputSelection& table = settings.averageOut;
    // A file name of blanks counts as no table. The table and the path below are chosen
    // independently, so either can be written without the other.
    if (table.code != OUTPUT_NONE && !TrimSpaces(table.fileName).empty()) {
        CDbfFile file;
        file.SetMode(table.code == OUTPUT_DBF_DAT ? OUTPUT_DBF_DAT : OUTPUT_DBF);
        std::string reason;
        if (!CreateTableAside(file, TrimSpaces(table.fileName), reason))
            throw CRoutineRefusal(ErrorBannerText()
                + "\nFile open in another application. Close it or rename output.\n    " + TrimSpaces(table.fileName)
                + ": " + reason);
        // Every field and value written, or the table is abandoned.
        bool ok = file.AddField("SPAN", CDbfFile::FIELD_INTEGER, 8, 0)
            && file.AddField("MEANX", CDbfFile::FIELD_DECIMAL, 15, 6)
            && file.AddField("MEANY", CDbfFile::FIELD_DECIMAL, 15, 6);
        // The column numbers 0, 1 and 2 follow the order of the AddField calls. SPAN receives the
        // row's place in time order, counted from 1, and not the width of the window. The first
        // failed write clears ok and ends the loop.
        for (int i = 0; ok && i < n; ++i)
            ok = file.WriteInt(i, 0, i + 1) && file.WriteDouble(i, 1, result.meanX[static_cast<std::size_t>(i)])
                && file.WriteDouble(i, 2, result.meanY[static_cast<std::size_t>(i)]);
        // FinishTableAside is called after a failed write too and learns of it through ok; reason
        // may then be empty, hence the substitute text.
        if (!FinishTableAside(file, ok, reason))
            throw CRoutineRefusal(Format("Unable to write the table %s: %s", file.GetFilePath().c_str(),
                reason.empty() ? "the records could not be written" : reason.c_str()));
    }
    const COutputSelection& path = settings.averagePathOut;
    // Without points there are no vertices to draw, so an empty set makes no layer.
    if (MakesFileOutput(path.code) && !path.fileName.empty() && n > 0) {
        std::string error;
        const bool written = WriteSelectionLayer(
            inputs.context, path, "STMA",
            [&](CFileOutput& o) {
                CAttributedShape line("STMA", result.meanX.data(), result.meanY.data(), n);
                return line.WritePolyline(o);
            },
            error);
        if (!written)
            ReportLayerFailure(error);
    }
}

// An empty set gives 0 rows, while -1 marks a result that holds an error.
int AverageRows(const CMovingAverageResult& result)
{
    return result.error.empty() ? static_cast<int>(result.meanX.size()) : -1;
}

// The rows from `first` (from 1) on, 45 of them, between the start and the
// end time; what the outputs could not write follows.
void AverageWindow(CReportWriter& writer, const CRoutineInputs& inputs, const CSpaceTimeSettings&,
    const CMovingAverageResult& result, int first, std::time_t endTime, const std::vector<std::string>& outputLines)
{
    const int n = static_cast<int>(result.meanX.size());
    // With no rows, first becomes 1 and last 0, so the loop is skipped and the count shows 0. With
    // 100 rows and first at 90, last is 100 and 11 rows are shown.
    first = std::clamp(first, 1, std::max(n, 1));
    const int last = std::min(first + 44, n);
    CReportWriter report = writer.WithStyle(CReportStyle {27, false, "   "});
    report.Title("Spatial-temporal moving average:");
    report.Row("Start time", "%s", FormatReportClock(inputs.startTime).c_str());
    report.Blank();
    report.Line("    Displaying %d points(s) starting from %d", std::max(last - first + 1, 0), first);
    report.Blank();
    report.Line("      Span          MeanX         MeanY");
    report.Line("%s", (ColumnRuleText("      ", {37}) + "  ").c_str());
    // Rows are numbered from 1 and the vectors from 0, hence the i - 1.
    for (int i = first; i <= last; ++i)
        report.Line("%8d     %12.6f    %12.6f", i, result.meanX[static_cast<std::size_t>(i - 1)],
            result.meanY[static_cast<std::size_t>(i - 1)]);
    // The end time stands one blank in.
    writer.WithStyle(CReportStyle {26, false, " ", " "}).Row("End time", "%s", FormatReportClock(endTime).c_str());
    for (const std::string& line : outputLines)
        writer.Line("%s", line.c_str());
}
} // namespace

namespace {
CRoutineView AverageView(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, const CMovingAverageResult& result)
{
    CRoutineView view = ReportView<&ReportAverage>(inputs, settings, result);
    ShowRowsIn(view, inputs, settings, result, AverageRows(result), &AverageWindow);
    return view;
}
} // namespace

const CRoutineDefinition<CSpaceTimeSettings, CMovingAverageResult> kSpatialTemporalAverageRoutine {.shortName = "STMA",
    .longName = "SpaceTimeAvg",
    .statistic = &SpatialTemporalAverage,
    .view = &AverageView,
    .outputs = OutputsOf<&WriteAverage>,
    .matrixPage = true};

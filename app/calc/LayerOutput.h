#pragma once
// Writing a routine's result layers: the writer of an output selection for a
// layer prefix, one feature written and the files closed, and the message a
// failed write gives, which names the file and the system's reason. The
// routine passes its run's context: the data's coordinates decide the
// CoordSys clause of MIF/MID layers and refuse KML of projected data.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "data/formats/FileOutput.h"
#include "platform/FileReplacement.h"

// The layer writer of an output selection for a layer prefix, or none when
// the selection names no GIS layer format (2, 4, 8 or 16) or no file.
std::unique_ptr<CFileOutput> CreateLayerOutput(const CRunContext& context, const COutputSelection& selection,
                                               const std::string& prefix);

// Writes one feature through the function and closes the output; false when
// the feature is refused or the files cannot be written, with error (when
// given) set to the file and the reason ("<file>: <reason>").
bool WriteLayerWith(CFileOutput& output, const std::function<int(CFileOutput&)>& write, std::string* error = nullptr);
template <class Shape>
bool WriteLayer(CFileOutput& output, Shape& shape, std::string* error = nullptr)
{
    return WriteLayerWith(output, [&shape](CFileOutput& o) { return shape.Write(o); }, error);
}

// One layer of the selection for the prefix: made, written through the
// function and closed. True when it was written or the selection writes no
// layer; false with error set ("<file>: <reason>") when it failed.
bool WriteSelectionLayer(const CRunContext& context, const COutputSelection& selection, const std::string& prefix,
                         const std::function<int(CFileOutput&)>& write, std::string& error);

// A layer of one unnamed point, as WriteSelectionLayer.
bool WritePointLayer(const CRunContext& context, const COutputSelection& selection, const std::string& prefix, double x,
                     double y, std::string& error);

// The text of a failed layer.
inline constexpr const char* kUnableToSave = "Unable to save to file!";
// Says that a layer could not be written: on a routine's thread, a line of
// its report (kUnableToSave, then the file and the reason when known);
// elsewhere a message box with the file and the reason on a line of their
// own. A missing folder told already (NoteMissingOutputFolder) is not said
// again.
void ReportLayerFailure(const std::string& error = std::string());

// The lines that end a run's report and name its files: an empty line, then
// each file it put in place ("File written"), unless the routine's report
// names its output already (namedInReport: a surface's "Result saved to
// file", by its name with or without the format's extension), and each file
// it asked for and did not write ("File not written", with the reason when
// one is known and not said elsewhere, as for KML refused for projected
// data). With noneReplaced the run could not write one of its files, and
// since a run's files go in place all or none, none is named as written: the
// held ones are among those not written, after a line that says so. None
// when there is no file to name.
std::vector<std::string> OutputFileLines(const std::vector<std::string>& held,
    const std::vector<CHeldReplacements::Missing>& notWritten, bool noneReplaced,
    const std::vector<std::string>& namedInReport = {});
// The reason given for a file a writer began and left unfinished without
// saying why.
inline constexpr const char* kWriterGaveUp = "its writer stopped before the file was complete";
// The line over them when a run's files were all kept back.
inline constexpr const char* kNoFileReplaced
    = "No file of this run was put in place: one of them could not be written, and a run's files go in place all or "
      "none (the earlier files stay as they were).";

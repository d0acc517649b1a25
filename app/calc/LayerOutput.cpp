/*
 * Carries one result layer from an output selection to closed files, and turns what goes wrong
 * into text. WriteSelectionLayer makes the writer, then hands it to WriteLayerWith, which runs the
 * caller's function and closes the output; exceptions from either step become false and an error
 * string. That string can then go to ReportLayerFailure. OutputFileLines works apart from this
 * path, on lists of files that its caller supplies.
 */
#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RunSettings.h"

#include <algorithm>

#include "data/PathUtil.h"
#include "data/geometry/ResultShape.h"
#include "platform/HostServices.h"

std::unique_ptr<CFileOutput> CreateLayerOutput(const CRunContext& context, const COutputSelection& selection,
                                               const std::string& prefix)
{
    if (selection.fileName.empty())
        return nullptr;
    // A context that is not of a run is passed as null: KML is then not refused, and the CoordSys
    // clause stays as selected.
    return CreateFileOutput(selection, prefix, context.ofRun ? &context : nullptr);
}

bool WriteLayerWith(CFileOutput& output, const std::function<int(CFileOutput&)>& write, std::string* error)
{
    try {
        const int written = write(output);
        // Closed inside the try, so that an exception while the files are being finished counts as
        // a failed layer even if the feature was accepted.
        output.Close();
        if (written == 0 && error)
            *error = output.GetPath() + ": the layer writer refused the feature";
        return written != 0;
    } catch (const std::exception& e) {
        if (error)
            *error = output.GetPath() + ": " + e.what();
        return false;
    }
}

bool WriteSelectionLayer(const CRunContext& context, const COutputSelection& selection, const std::string& prefix,
                         const std::function<int(CFileOutput&)>& write, std::string& error)
{
    std::unique_ptr<CFileOutput> output;
    try {
        output = CreateLayerOutput(context, selection, prefix);
    } catch (const std::exception& e) {
        // There is no output yet to ask for its path, so the error names the selection's file,
        // without the prefix.
        error = selection.fileName + ": " + e.what();
        return false;
    }
    // No writer means no file name, a code that is not a layer, or KML refused for the data; none
    // of these is a failure, and write is not called.
    if (!output)
        return true;
    return WriteLayerWith(*output, write, &error);
}

bool WritePointLayer(const CRunContext& context, const COutputSelection& selection, const std::string& prefix, double x,
                     double y, std::string& error)
{
    return WriteSelectionLayer(context, selection, prefix, [x, y](CFileOutput& o) {
        CPointShape shape("", x, y);
        return shape.Write(o);
    }, error);
}

void ReportLayerFailure(const std::string& error)
{
    // Noted before the returns below, so the failure is recorded even when nothing more is said
    // about it here.
    NoteWriteFailure();
    // A missing folder is said once for the whole run.
    if (TakeMissingFolderNoted())
        return;
    // A routine's report says it; elsewhere the user is told.
    if (SayWriteFailure(error.empty() ? std::string(kUnableToSave) : std::string(kUnableToSave) + " " + error))
        return;
    const std::string text = error.empty() ? std::string(kUnableToSave) : std::string(kUnableToSave) + "\n" + error;
    GetHostServices().MessageBox(text, "Zentrafel", MB_OK | MB_ICONWARNING);
}

namespace {
// The folder and name of a file without its extension: a layer's or grid's
// files share it with the name the routine gave.
std::string OutputStem(const std::string& path)
{
    std::string folder, name;
    SplitPathNoExtension(path, folder, name);
    return folder + name;
}
} // namespace

std::vector<std::string> OutputFileLines(const std::vector<std::string>& held,
    const std::vector<CHeldReplacements::Missing>& notWritten, bool noneReplaced,
    const std::vector<std::string>& namedInReport)
{
    const CReportStyle style {23, false, " "};
    std::vector<std::string> lines;
    std::vector<CHeldReplacements::Missing> missing;
    if (noneReplaced) {
        lines.push_back(kNoFileReplaced);
        // Held files carry no reason of their own: the line above them explains why they were kept
        // back. namedInReport is not consulted in this case.
        for (const std::string& file : held)
            missing.push_back({file, std::string()});
    } else {
        for (const std::string& file : held) {
            // Compared without extensions, so a report that names "surface" also covers a held
            // "surface.grd" in the same folder.
            const bool named = std::any_of(namedInReport.begin(), namedInReport.end(),
                [&file](const std::string& name) { return OutputStem(name) == OutputStem(file); });
            if (!named)
                lines.push_back(ReportLabel(style, "File written") + "'" + file + "'");
        }
    }
    missing.insert(missing.end(), notWritten.begin(), notWritten.end());
    for (const CHeldReplacements::Missing& file : missing)
        lines.push_back(ReportLabel(style, "File not written") + "'" + file.target + "'"
            + (file.reason.empty() ? std::string() : " (" + file.reason + ")"));
    // The empty line goes in last, so a run with no file to name still returns an empty list.
    if (!lines.empty())
        lines.insert(lines.begin(), std::string());
    return lines;
}

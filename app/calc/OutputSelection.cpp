/*
 * Turns an output selection into a layer writer, and decides what the run's coordinates allow.
 * CreateFileOutput filters the code, builds the prefixed file name, lets RefuseKmlForData stop
 * KML, and only then makes the output with its projection and clause. The coordinate type comes
 * from the run's context; with a null context nothing is refused and the selection's clause is
 * used unchanged. Refused or unwritten layers are noted through CHeldReplacements under the name
 * the writer would have used.
 */
#include "app/calc/OutputSelection.h"

#include <cctype>

#include "app/calc/RunSettings.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/formats/FileOutput.h"
#include "data/formats/LayerWriter.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"
#include "platform/System.h"

namespace {
// The clause of longitude/latitude: "CoordSys Earth Projection 1, <datum>".
bool IsLongitudeLatitude(const std::string& clause)
{
    const std::string prefix = "CoordSys Earth Projection";
    if (clause.rfind(prefix, 0) != 0)
        return false;
    std::size_t at = prefix.size();
    // The cast matters: isspace is undefined for a negative char, which a byte above 127 can be.
    while (at < clause.size() && std::isspace(static_cast<unsigned char>(clause[at])))
        ++at;
    if (at >= clause.size() || clause[at] != '1')
        return false;
    ++at;
    while (at < clause.size() && std::isspace(static_cast<unsigned char>(clause[at])))
        ++at;
    // The 1 must be the whole number. "Projection 1, 33" stops at the comma and matches, while
    // "Projection 10, 33" stops at the 0 and does not.
    return at >= clause.size() || clause[at] == ',';
}

bool IsBlank(const std::string& text)
{
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}
} // namespace

const char* MifUnitName(int dataUnit)
{
    static const char* const names[] = {"degree", "ft", "m", "mi", "km", "nmi"};
    // A unit outside 0 to 5 falls back to metres instead of reading past the table.
    return dataUnit >= 0 && dataUnit < 6 ? names[dataUnit] : "m";
}

std::string LayerCoordSys(const COutputSelection& selection, const CRunContext* context)
{
    const bool projected = context && context->coordinateType == COORD_PROJECTED;
    // A clause the user chose for projected data is kept; only a blank or longitude/latitude one
    // is replaced. For data unit 1 the result is CoordSys NonEarth Units "ft" and a line break.
    // The context is not null past this test, since projected is true only with one.
    if (!projected || (!IsBlank(selection.coordSys) && !IsLongitudeLatitude(selection.coordSys)))
        return selection.coordSys;
    return std::string("CoordSys NonEarth Units \"") + MifUnitName(context->dataUnit) + "\"\n";
}

namespace {
// Why KML cannot hold data of the coordinate type (COORD_...): empty for
// longitude and latitude.
std::string KmlRefusalReason(int coordinateType)
{
    switch (coordinateType) {
    case COORD_PROJECTED:
        return "KML holds longitude and latitude only, and the data are projected";
    case COORD_DIRECTIONS:
        return "KML holds longitude and latitude only, and the data are directions (angles)";
    // The empty string is the sign that KML is allowed, and both callers test for it.
    default:
        return {};
    }
}

// The run's report names the file among those not written; a file of that
// name from before is left as it was, and the line says it is not this
// run's.
void NoteNotWrittenAt(const std::string& target, const std::string& reason)
{
    CHeldReplacements::NoteNotWritten(target, PathExists(target) ? reason + "; " + kEarlierFileLeft : reason);
}
} // namespace

bool RefuseKmlForData(const COutputSelection& selection, const CRunContext* context, const std::string& file)
{
    // Without a context the coordinates are unknown, so KML is let through.
    if (selection.code != OUTPUT_KML || !context)
        return false;
    const std::string reason = KmlRefusalReason(context->coordinateType);
    if (reason.empty())
        return false;
    // Noted on each call, ahead of the once-only warning, so every refused layer of a run is named
    // even though the user is warned about the first alone.
    NoteNotWrittenAt(LayerWriterFile(OUTPUT_KML, file.empty() ? selection.fileName : file), reason);
    // exchange returns the earlier value: the first caller gets false and warns, later ones get
    // true. Without a flag in the context, told stays false and each refusal warns.
    const bool told = context->projectedKmlNoticeGiven && context->projectedKmlNoticeGiven->exchange(true);
    if (!told)
        GetHostServices().Warning(KmlRefusal(selection.fileName, context->coordinateType)
            + (context->coordinateType == COORD_PROJECTED ? " Choose a shapefile, BNA or MIF/MID layer for them."
                                                          : ""));
    return true;
}

std::string KmlRefusal(const std::string& fileName, int coordinateType)
{
    const std::string reason = KmlRefusalReason(coordinateType);
    if (reason.empty())
        return {};
    return "No KML file was written to " + LayerWriterFile(OUTPUT_KML, fileName) + ": " + reason + ".";
}

bool MakesFileOutput(int code)
{
    return code == OUTPUT_SHAPEFILE || code == OUTPUT_BNA || code == OUTPUT_MIF || code == OUTPUT_KML;
}

std::string LayerFileName(const COutputSelection& selection, const std::string& prefix)
{
    std::string folder, name, extension;
    SplitPath(selection.fileName, folder, name, extension);
    // The folder is split off first so that the prefix lands on the base name:
    // "out/harrowgate.shp" with prefix "P" as KML gives "out/Pharrowgate.kml".
    return LayerWriterFile(selection.code, folder + prefix + name + extension);
}

void NoteLayerNotWritten(const COutputSelection& selection, const std::string& prefix, const std::string& reason)
{
    // Other codes have no layer file to name, so the call does nothing for them.
    if (MakesFileOutput(selection.code))
        NoteNotWrittenAt(LayerFileName(selection, prefix), reason);
}

std::unique_ptr<CFileOutput> CreateFileOutput(const COutputSelection& selection, const std::string& prefix,
                                              const CRunContext* context, std::string* outName)
{
    if (!MakesFileOutput(selection.code))
        return nullptr;
    const std::string file = LayerFileName(selection, prefix);
    // Given the prefixed file, so that the report names this layer and not just the chosen file.
    if (RefuseKmlForData(selection, context, file))
        return nullptr;
    // Reached only when a writer will be made; after a null return for the code or for refused
    // KML, outName is unchanged.
    if (outName) {
        std::string folder, name, extension;
        SplitPath(selection.fileName, folder, name, extension);
        *outName = name + prefix;
    }
    auto output = std::make_unique<CFileOutput>(prefix, file, selection.code);
    output->SetProjection(selection.projectionName, selection.projectionNumber, selection.datum);
    output->SetCoordSys(LayerCoordSys(selection, context));
    return output;
}

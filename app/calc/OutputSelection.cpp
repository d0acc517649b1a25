#include "app/calc/OutputSelection.h"

#include <cctype>

#include "app/calc/RunSettings.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/formats/FileOutput.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"

namespace {
// The clause of longitude/latitude: "CoordSys Earth Projection 1, <datum>".
bool IsLongitudeLatitude(const std::string& clause)
{
    const std::string prefix = "CoordSys Earth Projection";
    if (clause.rfind(prefix, 0) != 0)
        return false;
    std::size_t at = prefix.size();
    while (at < clause.size() && std::isspace(static_cast<unsigned char>(clause[at])))
        ++at;
    if (at >= clause.size() || clause[at] != '1')
        return false;
    ++at;
    while (at < clause.size() && std::isspace(static_cast<unsigned char>(clause[at])))
        ++at;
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
    return dataUnit >= 0 && dataUnit < 6 ? names[dataUnit] : "m";
}

std::string LayerCoordSys(const COutputSelection& selection, const CRunContext* context)
{
    const bool projected = context && context->coordinateType == COORD_PROJECTED;
    if (!projected || (!IsBlank(selection.coordSys) && !IsLongitudeLatitude(selection.coordSys)))
        return selection.coordSys;
    return std::string("CoordSys NonEarth Units \"") + MifUnitName(context->dataUnit) + "\"\n";
}

bool RefuseProjectedKml(const COutputSelection& selection, const CRunContext* context, const std::string& file)
{
    if (selection.code != OUTPUT_KML || !context || context->coordinateType != COORD_PROJECTED)
        return false;
    // The run's report names the file among those not written, so that an
    // earlier file of that name does not pass for this run's.
    CHeldReplacements::NoteNotWritten(
        file.empty() ? selection.fileName : file, "KML holds longitude and latitude only, and the data are projected");
    const bool told = context->projectedKmlNoticeGiven && context->projectedKmlNoticeGiven->exchange(true);
    if (!told)
        GetHostServices().Warning(ProjectedKmlRefusal(selection.fileName, context->coordinateType)
            + " Choose a shapefile, BNA or MIF/MID layer for them.");
    return true;
}

std::string ProjectedKmlRefusal(const std::string& fileName, int coordinateType)
{
    if (coordinateType != COORD_PROJECTED)
        return {};
    return "No KML file was written to " + fileName
        + ": KML holds longitude and latitude only, and the data are projected.";
}

bool MakesFileOutput(int code)
{
    return code == OUTPUT_SHAPEFILE || code == OUTPUT_BNA || code == OUTPUT_MIF || code == OUTPUT_KML;
}

std::unique_ptr<CFileOutput> CreateFileOutput(const COutputSelection& selection, const std::string& prefix,
                                              const CRunContext* context, std::string* outName)
{
    if (!MakesFileOutput(selection.code))
        return nullptr;
    std::string folder, name, extension;
    SplitPath(selection.fileName, folder, name, extension);
    if (RefuseProjectedKml(selection, context, folder + prefix + name + extension))
        return nullptr;
    if (outName)
        *outName = name + prefix;
    auto output = std::make_unique<CFileOutput>(prefix, folder + prefix + name + extension, selection.code);
    output->SetProjection(selection.projectionName, selection.projectionNumber, selection.datum);
    output->SetCoordSys(LayerCoordSys(selection, context));
    return output;
}

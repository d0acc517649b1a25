#include "app/calc/OutputSelection.h"

#include "data/formats/FileOutput.h"
#include "data/PathUtil.h"

bool MakesFileOutput(int code)
{
    return code == OUTPUT_SHAPEFILE || code == OUTPUT_BNA || code == OUTPUT_MIF || code == OUTPUT_KML;
}

std::unique_ptr<CFileOutput> CreateFileOutput(const COutputSelection& selection, const std::string& prefix,
                                              std::string* outName)
{
    if (!MakesFileOutput(selection.code))
        return nullptr;
    std::string folder, name, extension;
    SplitPath(selection.fileName, folder, name, extension);
    if (outName)
        *outName = name + prefix;
    auto output = std::make_unique<CFileOutput>(prefix, folder + prefix + name + extension, selection.code);
    output->SetProjection(selection.projectionName, selection.projectionNumber, selection.datum);
    output->SetCoordSys(selection.coordSys);
    return output;
}

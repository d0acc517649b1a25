/*
 * Writes cluster ellipses and hulls to optional layers, where a null writer means that no layer is
 * open. Callers keep the unique_ptr and pass it by reference, so a failed write can empty it;
 * later writes and the close then find null and skip it. A failing layer is therefore reported
 * once and not again for each further cluster.
 */
#include "routines/hotspots/ClusterLayers.h"

#include <exception>

#include "app/calc/LayerOutput.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"

namespace {
// Drops the layer and shows why its write failed.
void DropLayer(std::unique_ptr<CFileOutput>& writer, const std::exception& e)
{
    // The path is read before the reset, since the writer that holds it is gone afterwards.
    const std::string error = writer->GetPath() + ": " + e.what();
    writer.reset();
    ReportLayerFailure(error);
}
} // namespace

std::unique_ptr<CFileOutput> OpenClusterLayer(
    const CRunContext& context, const COutputSelection& selection, const char* prefix)
{
    try {
        return CreateLayerOutput(context, selection, prefix);
    } catch (const std::exception& e) {
        ReportLayerFailure(selection.fileName + ": " + e.what());
        return nullptr;
    }
}

void WriteClusterEllipse(std::unique_ptr<CFileOutput>& writer, double xAxis, double yAxis, double meanX, double meanY,
                         double rotation, bool spherical, const std::string& name, int points)
{
    if (!writer)
        return;
    try {
        CEllipseShape shape(xAxis, yAxis, meanX, meanY, rotation);
        if (spherical)
            shape.SetCentre(meanX, meanY);
        shape.ComputeVertices(100, name);
        shape.WriteWithRecord(*writer, points);
    } catch (const std::exception& e) {
        DropLayer(writer, e);
    }
}

void WriteClusterHull(std::unique_ptr<CFileOutput>& writer, const CPointSet* members, const std::string& name, int points)
{
    if (!writer)
        return;
    try {
        CConvexHullShape hull(members, name);
        hull.WriteWithRecord(*writer, points);
    } catch (const std::exception& e) {
        DropLayer(writer, e);
    }
}

void CloseClusterLayers(std::initializer_list<std::unique_ptr<CFileOutput>*> writers)
{
    for (std::unique_ptr<CFileOutput>* writer : writers) {
        if (!*writer)
            continue;
        // Each close has its own try, so one failing layer does not keep those after it from being
        // closed.
        try {
            (*writer)->Close();
        } catch (const std::exception& e) {
            DropLayer(*writer, e);
        }
        writer->reset();
    }
}

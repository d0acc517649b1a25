#pragma once
// The ellipse and convex-hull layers of clusters, as the hot-spot routines
// write them: each feature carries its cluster's point count; a write that
// fails shows the message with the file and the reason and drops that layer
// (the rest of the run goes on). No Qt here.
#include <initializer_list>
#include <memory>
#include <string>

class CFileOutput;
class CPointSet;
struct COutputSelection;
struct CRunContext;

// The layer writer of the selection for the prefix, or none (no layer
// asked for, or it cannot be made: the failure is shown).
std::unique_ptr<CFileOutput> OpenClusterLayer(
    const CRunContext& context, const COutputSelection& selection, const char* prefix);
// An ellipse of full axes xAxis and yAxis (layer units) about the mean,
// rotated by `rotation` degrees; on spherical data the centre stays in degrees.
void WriteClusterEllipse(std::unique_ptr<CFileOutput>& writer, double xAxis, double yAxis, double meanX, double meanY,
                         double rotation, bool spherical, const std::string& name, int points);
// The convex hull of the cluster's members.
void WriteClusterHull(std::unique_ptr<CFileOutput>& writer, const CPointSet* members, const std::string& name,
                      int points);
// Closes the layers still open (each then replaces an old layer of its name)
// and releases them; a failed close is shown like a failed write.
void CloseClusterLayers(std::initializer_list<std::unique_ptr<CFileOutput>*> writers);

#pragma once
// Writing a routine's grid output: the cells of a grid with one value each,
// as a GIS layer of cell polygons (shapefile, BNA, MIF/MID, KML) or as a text
// grid (x,y,z text, ASCII grid in either mode).
#include <span>

#include "app/calc/OutputSelection.h"

class CPointSet;
struct CRunContext;

// Writes the grid by the selection's code for the run (the data's coordinates
// give a MIF/MID layer its CoordSys clause and refuse KML of projected data).
// 1 when written or when there is nothing to write (no output, KML refused:
// the user was told), 0 for a code that writes no grid or a writer that wrote
// nothing; what the writers throw passes through.
int WriteGridOutput(const COutputSelection& selection, const CPointSet& grid, std::span<const double> values,
    const CRunContext& context);

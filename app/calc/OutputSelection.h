#pragma once
// What a page's output selector chose for one result: the format code (one
// bit: 0 none, 1 plain text, 2 shapefile, 4 BNA, 8 MIF/MID, 16 KML, 32 x,y,z
// text grid, 64 ASCII grid, 128 dBase table, 256 ASCII grid in its second
// mode, 512 the dBase table under ".dat", 1024 distance-matrix file) and the
// file name. Routines copy it from their page when they start.
#include <string>

enum : int {
    OUTPUT_NONE = 0,
    OUTPUT_TEXT = 1,
    OUTPUT_XYZ_GRID = 32,
    OUTPUT_ASCII_GRID = 64,
    OUTPUT_DBF = 128,
    OUTPUT_GRD_GRID = 256,
    OUTPUT_DBF_DAT = 512,
    OUTPUT_DISTANCE_FILE = 1024,
};

struct COutputSelection {
    int code = OUTPUT_NONE;
    std::string fileName;
};

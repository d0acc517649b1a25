#pragma once
// Grid results as text: an ASCII grid (".asc", or ".grd" in the second mode)
// and x,y,z lines (".dat"). Values are one double per point of the set, in the
// set's order. Lines end with CR LF; numbers are printed in the "C" locale.
//
// The ASCII grid places the grid where it is: its lower-left corner is the
// outer corner of the lower-left cell and its cell size the true cell width,
// so the grid covers the same ground as its x,y,z lines (whose points are the
// cell centres). Cells that are not square are given by "dx" and "dy" in
// place of "cellsize". Rows run from the top down and columns from the left,
// whatever the direction the grid was built in. A value that is not a finite
// number is written as the NODATA value -9999.
#include <span>
#include <string>

#include "data/formats/OutputFile.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/TextFile.h"

class CPointSet;

class CAsciiGridFile : public COutputFile {
public:
    enum : int { MODE_ASC = 64, MODE_GRD = 256 };
    static constexpr double NODATA = -9999.0;

    CAsciiGridFile() = default;

    // 64 or 256 (true); any other mode is refused and the mode kept.
    bool SetMode(int mode);
    int GetMode() const { return m_mode; }
    // Creates folder + name + ".grd" in mode 256, ".asc" otherwise; false,
    // with the reason in error when given, when it cannot be made.
    bool Open(const std::string& path, CFileException* error = nullptr);
    // Writes the grid and its values. Returns 1; 0 with nothing written when
    // the file is not open, the set is not a grid (CPointSet::IsGrid), it has
    // no full row, or there are fewer values than points. A grid whose last
    // row is not full is written without that row.
    int WriteGrid(const CPointSet& grid, std::span<const double> values);
    // Finishes the file, which only then takes the place of an old file of
    // its name. Throws CFileException when it cannot be finished (the old
    // file then stays as it was). A file never closed replaces nothing.
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // The cell width and height of a grid: exact for a generated reference
    // grid, else the spacing of the points (square cells where the points lie
    // on one line; 1 for a single point).
    static void GetCellSize(const CPointSet& grid, int rows, int columns, double& width, double& height);

private:
    CFileReplacement m_replacement;
    CTextFile m_file;
    int m_mode = MODE_ASC;
};

class CXyzDatFile : public COutputFile {
public:
    CXyzDatFile() = default;

    // Creates folder + name + ".dat".
    bool Open(const std::string& path, CFileException* error = nullptr);
    // One line "x,y,value" (ten decimals) per point of any set, in set order,
    // then flushes. A point whose value is not a finite number has no line
    // (a missing point, which x,y,z readers take as no data; a "nan" would
    // make the whole file unreadable to them). Returns 1; 0 with nothing written when the file is not
    // open or there are fewer values than points.
    int WriteGrid(const CPointSet& set, std::span<const double> values);
    // Finishes the file, which only then takes the place of an old file of
    // its name. Throws CFileException when it cannot be finished (the old
    // file then stays as it was). A file never closed replaces nothing.
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

private:
    CFileReplacement m_replacement;
    CTextFile m_file;
};

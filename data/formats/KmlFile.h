#pragma once
// KML layers: a KML 2.1 document of placemarks, each write either one point
// placemark per point (mode 1) or one line placemark through all its points
// (any other mode). Lines end with CR LF; coordinates have six decimals in
// the "C" locale. Names are written as XML character data (escaped), so any
// name keeps the document well formed, and without blanks around them, so
// that readers give back the name as written; a layer closed before its first
// placemark is still a complete document, with its header and no placemark.
#include <memory>
#include <string>

#include "data/formats/OutputFile.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/TextFile.h"

class CKmlFile : public COutputFile {
public:
    enum : int { MODE_POINTS = 1 };

    CKmlFile() = default;
    ~CKmlFile() override;

    // Stores the path and the mode, closes an open document (finishing it),
    // creates folder + name + ".kml". False, with the reason in error when
    // given, when it cannot be made.
    bool Open(const std::string& path, int mode, CFileException* error = nullptr);
    // Points are pointCount (x, y) pairs. Returns 1 (0 when not open).
    int Write(int pointCount, const double* points, const std::string& name);
    // The header before the first placemark, then one point placemark per point.
    void WritePoints(int count, const double* xValues, const double* yValues, const std::string& name);
    // The header before the first placemark, then one line placemark.
    void WriteLine(int count, const double* xValues, const double* yValues, const std::string& name);
    // Writes the end of the document (after the header when nothing was
    // written) and closes it; the write count returns to 0.
    void Close();

    bool IsOpen() const { return m_file != nullptr; }
    int GetMode() const { return m_mode; }
    int GetWriteCount() const { return m_writes; }
    const std::string& GetPath() const { return m_path; }

    // The document's opening lines for a mode.
    static std::string Header(int mode);

private:
    void BeginWrite();

    int m_mode = MODE_POINTS;
    int m_writes = 0;
    std::string m_path;
    CFileReplacement m_replacement; // the document until it is complete
    std::unique_ptr<CTextFile> m_file;
};

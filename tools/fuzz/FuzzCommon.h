#pragma once
// Shared by the input-format fuzz targets: quiet host services (messages are
// counted, not shown) and a scratch file in the temporary folder.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

class QuietHost : public HostServices {
public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { ++messages; return IDOK; }
    void Warning(const std::string&) override { ++messages; }
    void BeginWait(const std::string&) override {}
    void EndWait() override {}
    void Progress(const std::string&, int) override {}
    void EndProgress() override {}
    long messages = 0;
};

inline void InstallQuietHost()
{
    static QuietHost host;
    static bool installed = false;
    if (!installed) {
        SetHostServices(&host);
        installed = true;
    }
}

// A file name of this process's own, with the extension.
inline std::string ScratchFile(const char* extension)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/zfuzz-" + std::to_string(::getpid()) + extension;
}

inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The shapefile trio of an input: two 32-bit little-endian lengths (of the
// .shp and the .shx, each taken modulo what is left), then the .shp, the .shx
// and the .dbf (the rest), written as base + ".shp", ".shx" and ".dbf".
// False when the input is shorter than the lengths or a file cannot be
// written.
inline bool WriteShapefileTrio(const uint8_t* data, size_t size, const std::string& base)
{
    if (size < 8)
        return false;
    auto length = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
            | static_cast<uint32_t>(p[3]) << 24;
    };
    const size_t rest = size - 8;
    const size_t shpSize = rest == 0 ? 0 : length(data) % (rest + 1);
    const size_t shxSize = rest - shpSize == 0 ? 0 : length(data + 4) % (rest - shpSize + 1);
    const uint8_t* shp = data + 8;
    const uint8_t* shx = shp + shpSize;
    const uint8_t* dbf = shx + shxSize;
    return WriteScratch(base + ".shp", shp, shpSize) && WriteScratch(base + ".shx", shx, shxSize)
        && WriteScratch(base + ".dbf", dbf, rest - shpSize - shxSize);
}

// A workbook file through the table reader (as a data set reads it, a blank
// rule on one column) and the column-title reader.
inline void ExerciseWorkbookReaders(const std::string& path)
{
    CExcelTableSource source(path);
    source.SetColumnFilter(0, 4, "<Blank>");
    source.SetColumnFilter(2, 4, "<None>");
    double values[4];
    try {
        for (int i = 0; i < 2000 && source.ReadRecord(values, 0, 4, " "); ++i) {
        }
    } catch (const CArchiveException&) {
        // a cell that cannot be read ends the data
    }
    CExcelColumnReader titles;
    titles.Read(path);
}

// Fuzzes the delimited-text reader: the first bytes choose the column count,
// the separator, the header rows and the rules; the rest is the file.
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 3)
        return 0;
    static const char* const separators[] = {",", " ", "\t", ";", "::", ""};
    static const char* const rules[] = {"<None>", "<Blank>", "-99", "0,-1", "NA", ","};
    const int columns = 1 + data[0] % 12;
    const std::string separator = separators[data[1] % 6];
    const int headers = data[2] % 4;
    const std::string rule = rules[(data[2] / 4) % 6];
    const unsigned selectedMask = data[1] / 6 + 1;
    static const std::string path = ScratchFile(".txt");
    if (!WriteScratch(path, data + 3, size - 3))
        return 0;
    CTextTableSource source(path, headers, 1);
    for (int c = 0; c < columns; ++c)
        if (selectedMask & (1u << (c % 8)))
            source.SetColumnFilter(c, columns, rule);
    std::vector<double> values(static_cast<size_t>(columns) + 3);
    try {
        for (int row = 0; row < 100000; ++row)
            if (!source.ReadRecord(values.data(), 3, columns, separator))
                break;
    } catch (const CArchiveException&) {
    }
    std::string line;
    try {
        while (source.ReadLine(line)) {
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}

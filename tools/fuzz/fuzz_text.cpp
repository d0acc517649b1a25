// Fuzzes the delimited-text reader: the first bytes choose the column count,
// the separator, the header rows and the rules; the rest is the file. The
// file is then read into point sets twice, record by record and in blocks on
// two threads (blocks of a size the bytes choose), which must agree on the
// records, the skipped rows and their lines, and the warnings (a difference
// aborts: a crash input).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCommon.h"
#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"

namespace {
struct PointRead {
    std::vector<double> values;
    long skipped = 0;
    std::vector<long> lines;
    long messages = 0;
};

PointRead ReadPoints(const std::string& path, const std::string& separator, int columns, int headers,
                     const std::string& rule, int threads, std::size_t block)
{
    SetTextReadingThreads(threads, 0, block);
    PointRead read;
    CDataFileInfo info;
    info.DescribeText(path, separator, columns, headers);
    CInputFileSet files;
    files.AddFile(&info);
    files.SetVariable(VAR_X, 0, 0, rule);
    files.SetVariable(VAR_Y, 0, columns > 1 ? 1 : 0, "<Blank>");
    if (columns > 2)
        files.SetVariable(VAR_WEIGHT, 0, 2, rule);
    QuietHost host;
    {
        ScopedHostServices scope(&host);
        try {
            CMultiFileSource source(files, 0, 0, 1, 1);
            CPointSet set(source);
            for (const CDataPoint& p : set.Points())
                read.values.insert(read.values.end(), {p.x, p.y, p.weight, p.intensity, p.time});
            read.skipped = set.GetSkippedRecordCount();
            read.lines = set.GetSkippedRecordLines();
        } catch (const std::exception&) {
            read.skipped = -1;
        }
    }
    read.messages = host.messages;
    SetTextReadingThreads(0);
    return read;
}
} // namespace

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

    const std::size_t block = 1 + data[0] / 12 % 64;
    const PointRead byRecord = ReadPoints(path, separator, columns, headers, rule, 1, block);
    const PointRead inBlocks = ReadPoints(path, separator, columns, headers, rule, 2, block);
    if (byRecord.values.size() != inBlocks.values.size() ||
        (!byRecord.values.empty() &&
         std::memcmp(byRecord.values.data(), inBlocks.values.data(), byRecord.values.size() * sizeof(double)) != 0) ||
        byRecord.skipped != inBlocks.skipped || byRecord.lines != inBlocks.lines || byRecord.messages != inBlocks.messages)
        std::abort();
    return 0;
}

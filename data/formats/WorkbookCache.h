#pragma once
// The last sheet of an .xls workbook read in this process, kept while its
// file is unchanged, so that a session that opens the same workbook again
// (to describe it, to read its titles, then at Compute to read its rows)
// reads the file once.
//
// A workbook read from a file that may be kept carries the file's key: its
// path, device and inode, size, and the times of its last change of data
// (mtime) and of state (ctime), to the nanosecond, with the sheet asked for.
// When the workbook is closed its sheet goes into the cache, in place of any
// other; the next Load of the same path and sheet takes it back out (no copy)
// if the file's key is still the same. So the cache never holds more than one
// sheet, and none while that sheet is open; a second workbook of the same
// sheet opened meanwhile reads the file. A file whose data changed less than
// two seconds before it was read is not kept: it may still be being written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/formats/Workbook.h"

class CWorkbookCache {
public:
    struct CKey {
        std::string path;
        int sheet = CWorkbook::kActiveSheet; // as asked for
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0; // mtime and ctime, nanoseconds
        bool operator==(const CKey&) const = default;
    };
    struct CSheet {
        std::vector<std::string> sheetNames;
        int sheetIndex = 0;
        std::vector<CWorkbookCell> cells; // sorted, as CWorkbook keeps them
        std::vector<std::string> texts;
    };

    // The key of a file whose `size` bytes were just read, or none when the
    // sheet must not be kept (the file is no longer the one read, or it
    // changed too recently).
    static std::optional<CKey> KeyOfRead(const std::string& path, std::size_t size, int sheet);
    // Takes out the kept sheet if it is the one of the path and sheet and
    // its file is unchanged; false otherwise.
    static bool Take(const std::string& path, int sheet, CKey& key, CSheet& out);
    // Keeps the sheet of a workbook being closed (never throws). A sheet of
    // more than 256 MiB of cells is not kept.
    static void Give(CKey key, CSheet&& sheet) noexcept;
    // Empties the cache.
    static void Clear() noexcept;
    // How many sheets were taken out of the cache since the process began.
    static long TakenCount();
};

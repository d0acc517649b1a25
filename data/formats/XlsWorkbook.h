#pragma once
// ".xls" workbooks: the binary formats of BIFF 2 to 8, either a compound file
// (BIFF 5 and 8) or a BIFF stream of its own (BIFF 2 to 4). One sheet is read
// whole when the workbook is opened.
//
// The reader walks the workbook's records itself (ScanBiff below): it checks
// that every record holds what its lengths say, then reads the sheets' names,
// the sheet recorded as active and each cell as the file stores it: numbers
// (dates and times are numbers), texts (BIFF 8 in UTF-16 or Latin-1 and its
// shared string table; the older formats in the code page their CODEPAGE
// record names, Windows-1252 without one), booleans, errors and formula
// results, in workbooks of one sheet (BIFF 2 to 4) or several (BIFF 4 to 8).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/formats/Workbook.h"
#include "data/formats/WorkbookCache.h"

class CXlsWorkbook : public CWorkbook {
public:
    // Reads one sheet (CWorkbook::kActiveSheet or a position) of the workbook
    // file whose bytes are given. Throws CWorkbookError with a message that
    // names the file and the reason: a damaged or truncated file, an
    // encrypted workbook, a compound file that holds no workbook.
    static std::unique_ptr<CXlsWorkbook> Load(
        const std::string& fileName, const std::string& bytes, int sheet = kActiveSheet);
    // The same sheet of the same workbook file, unchanged since it was read
    // and closed, taken from the cache (WorkbookCache.h); null when it is not
    // there.
    static std::unique_ptr<CXlsWorkbook> LoadKept(const std::string& fileName, int sheet = kActiveSheet);
    // Gives the sheet to the cache when its file may be kept.
    ~CXlsWorkbook() override;

private:
    CXlsWorkbook() = default;
    void Read(const std::string& fileName, const std::string& bytes, int sheet);

    std::optional<CWorkbookCache::CKey> m_key; // the file's, when the sheet may be kept
};

// What the workbook's own records say, as far as they could be read.
struct CBiffScan {
    std::string damage; // why the file cannot be read, empty when it can
    int version = 0; // 2, 3, 4, 5 or 8; 0 when the workbook was not scanned
    bool encrypted = false; // a password protects the workbook (FILEPASS, or an encrypted package)
    int activeSheet = -1; // the position (among sheetNames) of the sheet recorded as active, -1 when none is
    std::vector<std::string> sheetNames; // the worksheets, in order ("Worksheet" for a BIFF 2 to 4 sheet of its own)
    int scannedSheet = 0; // the position (among sheetNames) of the sheet whose cells these are
    std::vector<CWorkbookCell> cells; // the chosen sheet's cells, in the file's order
    std::vector<std::string> texts; // the texts the cells name
};

// Reads the workbook stream out of the compound file (or takes a BIFF stream
// as it is), checks that every record's lengths hold, then reads the
// workbook's globals and the cells of the sheet at the position (-1: the
// active one, else the first). Never throws: a file that cannot be read is
// described in `damage`.
CBiffScan ScanBiff(const std::string& bytes, int sheet);

// The code pages whose texts BIFF 2 to 5 workbooks are read in, by the
// numbers their CODEPAGE record gives (0: a workbook without one); a
// workbook that names another is refused.
std::vector<unsigned> XlsCodePages();

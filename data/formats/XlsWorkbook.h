#pragma once
// ".xls" workbooks: the binary formats of BIFF 2 to 8, either a compound file
// (BIFF 5 and 8) or a BIFF stream of its own (BIFF 2 to 4), read through the
// FreeXL library. One sheet is read whole when the workbook is opened.
//
// FreeXL gives the sheets, their used range and each cell's text; it does not
// tell which sheet the workbook records as active, it reads booleans and
// error values as the numbers 0 and 1, and it turns numbers formatted as
// dates into texts to the second. So the reader also walks the workbook's
// records itself (ScanBiff below): the active sheet, and each number, date,
// boolean, error and formula result as the file stores it, and where its
// texts lie. Texts come from FreeXL, which knows the code pages of the older
// formats; it is asked for those cells only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/Workbook.h"

class CXlsWorkbook : public CWorkbook {
public:
    // Reads one sheet (CWorkbook::kActiveSheet or a position) of the workbook
    // file whose bytes are given. Throws CWorkbookError with a message that
    // names the file and the reason: a damaged or truncated file, an
    // encrypted workbook, a compound file that holds no workbook.
    static std::unique_ptr<CXlsWorkbook> Load(
        const std::string& fileName, const std::string& bytes, int sheet = kActiveSheet);

private:
    CXlsWorkbook() = default;
    void Read(const std::string& fileName, const std::string& bytes, int sheet);
};

// What the workbook's own records say, as far as they could be read.
struct CBiffScan {
    struct Cell {
        int row = 0, column = 0;
        CWorkbookCell::Kind kind = CWorkbookCell::Empty;
        double number = 0.0;
        std::string text;
        bool library = false; // a text cell, whose text FreeXL reads
    };
    std::string damage; // why the file cannot be read, empty when it can
    int version = 0; // 2, 3, 4, 5 or 8; 0 when the cells were not scanned
    bool encrypted = false; // a password protects the workbook (FILEPASS, or an encrypted package)
    int activeSheet = -1; // the position of the sheet recorded as active, -1 when none is
    std::vector<std::string> sheetNames; // BIFF 5 and 8: every sheet, in order
    int scannedSheet = 0; // the position (among sheetNames) of the sheet whose cells these are
    std::vector<Cell> cells; // the chosen sheet's cells
};

// Reads the workbook stream out of the compound file (or takes a BIFF stream
// as it is), checks that every record's lengths hold (FreeXL trusts them),
// then reads the workbook's globals and the cells of the sheet at the
// position (-1: the active one). Never throws: a file that cannot be read
// is described in `damage`.
CBiffScan ScanBiff(const std::string& bytes, int sheet);

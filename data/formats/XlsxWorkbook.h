#pragma once
// ".xlsx" workbooks: a zip archive of XML parts (the workbook, its sheets and
// their shared strings). One sheet is read whole when the workbook is opened.
#include <cstddef>
#include <memory>
#include <string>

#include "data/formats/Workbook.h"

class CXlsxWorkbook : public CWorkbook {
public:
    // Reads one sheet (CWorkbook::kActiveSheet or a position) of the
    // workbook in memory; the name only appears in messages. Throws
    // CWorkbookError when the bytes are no readable ".xlsx" workbook.
    static std::unique_ptr<CXlsxWorkbook> LoadFromMemory(const void* data, std::size_t size, const std::string& name,
                                                         int sheet = kActiveSheet);

    // "A1"-style references: the column letters and row digits; false when
    // the text is not a reference inside the largest sheet.
    static bool ParseReference(const char* text, int& row, int& column);

private:
    CXlsxWorkbook() = default;
    void Read(const void* data, std::size_t size, const std::string& name, int sheet);
};

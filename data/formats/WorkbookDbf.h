#pragma once
// A workbook's sheet turned into a dBase table (the Options page's "Convert
// Excel file to DBF"): the sheet's first row names the fields, every later
// row is a record, and every cell's value is kept.
//
// A column's field is chosen from all its cells below the title, empty ones
// aside:
//   - numbers only: a numeric field ('N') wide enough for every number as
//     its shortest text that reads back as the same number, with as many
//     decimals as the number that needs most (the others padded with zeros);
//     one that would be wider than a numeric field may be (255 bytes) is a
//     text field of the numbers' shortest texts instead;
//   - TRUE and FALSE only: a logical field ('L': T, F);
//   - anything else (texts, a mix of kinds, errors such as #N/A, which are
//     kept as their text so that they are not taken for empty cells): a text
//     field ('C') as wide as its longest text, numbers as their shortest
//     text, TRUE and FALSE as those words;
//   - no value at all: a text field one byte wide.
// Widths count bytes of UTF-8, the encoding in which the program writes
// every text of its tables (a letter outside ASCII takes two to four). Empty
// cells are blank (null) fields.
//
// Field names: the title as dBase stores names (CDbfFile::MakeFieldName: ten
// characters, upper case); a column without a title takes its letter ("B");
// a name given twice gets a number in place of its last characters
// ("ADDRESS_L2"), so that no column hides another.
//
// Nothing is written when the sheet cannot be kept whole: a text longer than
// a dBase text field holds (254 bytes), a value the workbook does not write
// correctly, records wider than 65,535 bytes or more fields than a header
// holds (2,046) are refused with the cell or the column named. The table is
// written beside its name and replaces an earlier file only once complete.
#include <functional>
#include <stdexcept>
#include <string>

class CWorkbook;

// Why a sheet was not converted (the cell or column named).
class CWorkbookConversionError : public std::runtime_error {
public:
    explicit CWorkbookConversionError(const std::string& text) : std::runtime_error(text) { }
};

// The most bytes a dBase text field holds.
constexpr int kDbaseTextLimit = 254;

// The name of a cell by its absolute row and column (from 0): "B7".
std::string CellName(int row, int column);

// Writes the sheet as a dBase table at path (".dbf" in place of its
// extension). Throws CWorkbookConversionError when the sheet cannot be kept
// whole, CFileException (the file and the reason) when the table cannot be
// made or written; the earlier file then stays as it was. progress, when
// given, hears the share done (0 to 100).
void WriteWorkbookAsDbf(
    const CWorkbook& book, const std::string& path, const std::function<void(int percent)>& progress = {});

#pragma once
// The copies of zone tables that the trip-generation prediction and the
// balancing write: every text, integer and decimal field of the input table
// under its trimmed name (text 32 wide, integers 12, decimals 15 with 6
// decimals), then the routine's own field. Fields of any other kind are not
// copied. Records are copied one at a time, so a table of any length costs
// one record of memory.
#include <string>
#include <vector>

class CDbfFile;

extern const std::string kTripGenErrorBanner;  // the report writer's ErrorBannerText()
extern const char* const kTripGenFileOpen;    // "File open in another application. Close it or rename output."

struct CCopiedZoneField {
    int source = 0;
    // CDbfFile::FIELD_TEXT, FIELD_INTEGER or FIELD_DECIMAL as written.
    int kind = 0;
    // A number field written as text (its trimmed text).
    bool numberAsText = false;
    std::string name;
};

// The copied fields of the table; the field `asText` (none: -1), when it is
// a number field, is written as text.
std::vector<CCopiedZoneField> ZoneFieldsToCopy(CDbfFile& table, int asText = -1);
// Adds the copied fields to a created table.
bool AddZoneFields(CDbfFile& table, const std::vector<CCopiedZoneField>& fields);
// Writes the copied fields of record r of `from` into row `row` of `to`
// (row equal to its record count appends one). A blank number stays blank.
bool CopyZoneRecord(CDbfFile& from, int r, const std::vector<CCopiedZoneField>& fields, CDbfFile& to, int row);
// Text cut to 31 bytes, never inside a UTF-8 character.
std::string CutToZoneCell(const std::string& text);

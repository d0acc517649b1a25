/*
 * Copies the usable fields of a zone table into another DBF table, first the layout and then one
 * record at a time. ZoneFieldsToCopy builds the list that AddZoneFields turns into target fields
 * and that CopyZoneRecord follows for each row. They share one rule: a field's place in the list
 * is its place in the target. The list must therefore stay the same between the calls, and its
 * fields must be added before any others.
 */
#include "routines/traveldemand/TripGenTables.h"

#include <limits>

#include "app/calc/ReportWriter.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"

const std::string kTripGenErrorBanner = ErrorBannerText();
const char* const kTripGenFileOpen = "File open in another application. Close it or rename output.";

std::string CutToZoneCell(const std::string& text)
{
    if (text.size() <= 31)
        return text;
    // text[31] is the first byte left out; if it continues a character, that whole character goes.
    // With 30 ASCII bytes followed by a two-byte character, end moves from 31 to 30 and 30 bytes
    // are kept.
    std::size_t end = 31;
    // Step back over continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::vector<CCopiedZoneField> ZoneFieldsToCopy(CDbfFile& table, int asText)
{
    std::vector<CCopiedZoneField> fields;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        std::string name;
        int width = 0, decimals = 0;
        const int kind = table.GetFieldInfo(f, name, width, decimals);
        const char type = table.GetFieldType(f);
        CCopiedZoneField field;
        field.source = f;
        field.name = TrimWhitespace(name);
        if (kind == CDbfFile::FIELD_TEXT) {
            if (type != 'C')
                continue; // dates, logicals, memos
            field.kind = CDbfFile::FIELD_TEXT;
        } else if (kind == CDbfFile::FIELD_INTEGER || kind == CDbfFile::FIELD_DECIMAL) {
            field.kind = kind;
            // Number fields alone reach this test, so a character field at asText is copied as
            // usual and numberAsText stays false; -1 matches no field.
            if (f == asText) {
                field.kind = CDbfFile::FIELD_TEXT;
                field.numberAsText = true;
            }
        } else
            continue;
        fields.push_back(field);
    }
    return fields;
}

bool AddZoneFields(CDbfFile& table, const std::vector<CCopiedZoneField>& fields)
{
    for (const CCopiedZoneField& field : fields) {
        bool ok = false;
        if (field.kind == CDbfFile::FIELD_TEXT)
            ok = table.AddField(field.name, CDbfFile::FIELD_TEXT, 32, 0);
        else if (field.kind == CDbfFile::FIELD_INTEGER)
            ok = table.AddField(field.name, CDbfFile::FIELD_INTEGER, 12, 0);
        else
            ok = table.AddField(field.name, CDbfFile::FIELD_DECIMAL, 15, 6);
        if (!ok)
            return false;
    }
    return true;
}

bool CopyZoneRecord(CDbfFile& from, int r, const std::vector<CCopiedZoneField>& fields, CDbfFile& to, int row)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const CCopiedZoneField& field = fields[i];
        const int target = static_cast<int>(i);
        bool ok = false;
        // Text, including a number written as text, is trimmed and cut. Blank numbers are caught
        // before the numeric reads and passed on as NaN.
        if (field.kind == CDbfFile::FIELD_TEXT)
            ok = to.WriteText(row, target, CutToZoneCell(TrimWhitespace(from.ReadText(r, field.source))));
        else if (from.IsNull(r, field.source))
            ok = to.WriteDouble(row, target, std::numeric_limits<double>::quiet_NaN());
        else if (field.kind == CDbfFile::FIELD_INTEGER)
            ok = to.WriteDouble(row, target, static_cast<double>(from.ReadValue(r, field.source)));
        else
            ok = to.WriteDouble(row, target, from.ReadDouble(r, field.source));
        if (!ok)
            return false;
    }
    return true;
}

// Fuzzes the workbook reader. Input byte 0 picks the mode: odd bytes hand
// the rest over as the whole file (zip damage); even bytes split the rest at
// 0xFF bytes into the sheet, the shared strings and the workbook part, which
// the target packs into a sound zip archive (XML damage).
#include <cstdint>
#include <string>
#include <vector>

#include <zip.h>

#include "FuzzCommon.h"
#include "data/formats/TableSource.h"
#include "data/formats/XlsxWorkbook.h"
#include "platform/Exceptions.h"

namespace {
// Builds the archive in memory and returns its bytes, or an empty string if libzip can't open or
// write it. A part that can't be added is left out and the rest are still packed.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close and zip_discard each drop a reference to the source, so this extra one keeps the
    // buffer readable afterwards; the zip_source_free at the end releases it.
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    std::string out;
    if (zip) {
        for (const auto& [name, bytes] : parts) {
            // The final 0 means libzip neither copies nor frees the bytes, so parts must stay
            // alive until zip_close has read them.
            zip_source_t* s = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
            if (s && zip_file_add(zip, name.c_str(), s, ZIP_FL_OVERWRITE) < 0)
                zip_source_free(s);
        }
        // The entries are written only here, so the buffer can't be read back earlier. A failed
        // close leaves the archive open, hence the discard.
        if (zip_close(zip) != 0) {
            zip_discard(zip);
        } else if (zip_source_open(buffer) == 0) {
            char chunk[65536];
            zip_int64_t n;
            while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
                out.append(chunk, static_cast<size_t>(n));
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

void Exercise(const std::string& bytes)
{
    try {
        auto book = CXlsxWorkbook::LoadFromMemory(bytes.data(), bytes.size(), "fuzz.xlsx");
        // The caps hold one input to 2000 x 64 = 128000 cell lookups, however large a sheet it
        // declares.
        int rows = std::min(book->GetRowCount(), 2000);
        int columns = std::min(book->GetColumnCount(), 64);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (const CWorkbookCell* cell = book->GetCell(r, c))
                    (void)book->GetText(*cell).size();
    } catch (const CWorkbookError&) {
    }
    // The same bytes through the table reader and the column-title reader.
    static const std::string path = ScratchFile(".xlsx");
    if (!WriteScratch(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return;
    ExerciseWorkbookReaders(path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        Exercise(rest);
        return 0;
    }
    std::vector<std::string> pieces(3);
    size_t piece = 0;
    // Only the first two 0xFF bytes separate: A FF B FF C FF D gives "A", "B" and "C FF D". The
    // cast matters because a signed char holding 0xFF compares as -1.
    for (char c : rest) {
        if (static_cast<unsigned char>(c) == 0xFF && piece < 2)
            ++piece;
        else
            pieces[piece] += c;
    }
    const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Without a third piece, a minimal workbook stands in, its rId1 matching the worksheet
    // relationship below, so inputs holding just a sheet still have a workbook part that points to
    // it.
    std::string workbook = pieces[2].empty()
                               ? "<workbook xmlns:r=\"" + rns + "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"
                               : pieces[2];
    Exercise(Pack({
        {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                       "<Relationship Id=\"rId2\" Type=\"" + rns + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", pieces[0]},
        {"xl/sharedStrings.xml", pieces[1]},
    }));
    return 0;
}

/*
 * Writes map features as .bna text, with an optional attribute table beside it that holds a record
 * per feature. Two writers share the helpers at the top: one for named shapes with a single value,
 * one for origin-destination lines with trips and perhaps a distance. Opening first closes
 * whatever was open, then creates the table and the text within one replacement group, so that
 * both files take effect together or not at all. The write calls add the text first and the record
 * second, and return 0 when no file is open. Closing finishes the text before the table.
 */
#include "data/formats/BnaFile.h"

#include <cmath>
#include <limits>

#include "data/formats/ShapeFile.h"
#include "data/StringUtil.h"
#include "data/formats/TextOutput.h"

namespace {
const double kNoValue = std::numeric_limits<double>::quiet_NaN(); // a blank (null) numeric field

// Makes the attribute table; on failure it is deleted and none returned.
std::unique_ptr<CDbfFile> CreateTable(const std::string& path, const std::vector<CShapeField>& fields,
                                      CFileException* error, CFileReplacement& group)
{
    auto table = std::make_unique<CDbfFile>();
    if (!table->Create(path, error, &group))
        return nullptr;
    for (const CShapeField& f : fields) {
        if (!table->AddField(f.name, f.kind, f.width, f.decimals)) {
            // The error is filled in before the table is closed, and an exception from that close
            // is dropped, so the caller gets the field that failed and not a later consequence of
            // it.
            if (error)
                *error = CFileException(table->GetFilePath(), EINVAL, "Unable to add the field " + f.name);
            try {
                table->Close();
            } catch (...) {
            }
            return nullptr;
        }
    }
    return table;
}

// Ownership moves to a local first, so the caller's pointer is already null if Close throws, and a
// second call finds nothing to close. A null table is accepted, which is the case for layers
// opened without one.
void CloseTable(std::unique_ptr<CDbfFile>& table)
{
    std::unique_ptr<CDbfFile> closing = std::move(table);
    if (closing)
        closing->Close();
}

// Opens a layer's files: the attribute table with the fields (none when
// fields is null), then the .bna text beside it; on a failure neither is kept.
bool OpenBnaFiles(const std::string& path, const std::vector<CShapeField>* fields, CFileException* error,
    CTextFile& file, std::unique_ptr<CDbfFile>& table, CFileReplacement& group)
{
    if (fields) {
        table = CreateTable(path, *fields, error, group);
        if (!table) {
            group.Abandon();
            return false;
        }
    }
    if (!CreateTextOutput(file, group, path, ".bna", error)) {
        group.Abandon();
        // The text's error is already reported through the return value, so an exception from
        // closing the table must not replace it.
        try {
            CloseTable(table);
        } catch (...) {
        }
        return false;
    }
    return true;
}

// Finishes the .bna text, then closes the table (abandoned when the text
// could not be finished), the layer's files replacing the old ones as one.
void CloseBnaFiles(CTextFile& file, std::unique_ptr<CDbfFile>& table, CFileReplacement& group)
{
    FinishReplacement(group, [&file, &table] {
        try {
            file.Finish();
        } catch (...) {
            // The text is finished while the table is still open, so a failure here can still
            // abandon the table. The rethrow lets the failure reach FinishReplacement.
            if (table)
                table->Abandon();
            table.reset();
            throw;
        }
        CloseTable(table);
    });
}
} // namespace

// ---------------------------------------------------------------------------
// CBnaFile

CBnaFile::~CBnaFile()
{
    // An exception must not leave a destructor, so a failure to finish the files is lost here.
    // Callers that need to know of it call Close themselves.
    try {
        Close();
    } catch (...) {
    }
}

// Builds the header, then a line per point. The sign of the count carries the shape type: 3 points
// give ",-3" after the name for a polyline and ",3" for any other type. The points are x, y pairs,
// so the array must hold 2 * pointCount values.
std::string CBnaFile::FormatFeature(int pointCount, const double* points, const std::string& name, int shapeType)
{
    std::string text = QuoteField(name) + Format(",%d\n", shapeType == SHAPE_POLYLINE ? -pointCount : pointCount);
    for (int i = 0; i < pointCount; ++i)
        text += Format("%.10f,%.10f\n", points[2 * i], points[2 * i + 1]);
    return text;
}

bool CBnaFile::Open(const std::string& path, int shapeType, bool withTable, CFileException* error)
{
    Close();
    m_shapeType = shapeType;
    m_hasTable = withTable;
    // The write methods address these fields by position, name at 0 and value at 1, so the order
    // here must match them.
    const std::vector<CShapeField> fields
        = {{"GridCell", CDbfFile::FIELD_TEXT, 30, 0}, {"Z", CDbfFile::FIELD_DECIMAL, 20, 10}};
    return OpenBnaFiles(path, withTable ? &fields : nullptr, error, m_file, m_table, m_replacement);
}

int CBnaFile::WriteFeature(int pointCount, const double* points, const std::string& name)
{
    if (!m_file.IsOpen())
        return 0;
    m_file.WriteString(FormatFeature(pointCount, points, name, m_shapeType));
    if (m_table) {
        // Read once before writing, so that both fields go to the same record even as the count
        // grows.
        const int record = m_table->GetRecordCount();
        m_table->WriteText(record, 0, name);
        m_table->WriteDouble(record, 1, kNoValue);
    }
    return 1;
}

// Unlike WriteFeature, this needs the table, as the value is stored only there. The text is
// written before the record, so a 0 from a failed table write leaves the feature in the text.
int CBnaFile::WriteFeatureWithValue(int pointCount, const double* points, const std::string& name, double value)
{
    if (!m_file.IsOpen() || !m_table)
        return 0;
    m_file.WriteString(FormatFeature(pointCount, points, name, m_shapeType));
    const int record = m_table->GetRecordCount();
    const bool written = m_table->WriteText(record, 0, name);
    return written && m_table->WriteDouble(record, 1, value) ? 1 : 0;
}

void CBnaFile::Close()
{
    CloseBnaFiles(m_file, m_table, m_replacement);
}

// ---------------------------------------------------------------------------
// CODLineBnaFile

CODLineBnaFile::~CODLineBnaFile()
{
    try {
        Close();
    } catch (...) {
    }
}

bool CODLineBnaFile::Open(const std::string& path, int shapeType, bool withDist, bool withTable, CFileException* error)
{
    Close();
    m_shapeType = shapeType;
    m_hasDist = withDist;
    m_hasTable = withTable;
    if (withTable) {
        // WriteRecord fills these by index. m_observed changes only the name of field 6, and is
        // read here, so it has to be set before Open.
        std::vector<CShapeField> fields = {
            {"ORIGIN", CDbfFile::FIELD_TEXT, 30, 0},     {"DEST", CDbfFile::FIELD_TEXT, 30, 0},
            {"ORIGINX", CDbfFile::FIELD_DECIMAL, 15, 6}, {"ORIGINY", CDbfFile::FIELD_DECIMAL, 15, 6},
            {"DESTX", CDbfFile::FIELD_DECIMAL, 15, 6},   {"DESTY", CDbfFile::FIELD_DECIMAL, 15, 6},
            {m_observed ? "TRIPS" : "FREQ", CDbfFile::FIELD_DECIMAL, 15, 6},
        };
        // Added last, so fields 0 to 6 keep their positions with or without it; WriteRecord writes
        // field 7 under the same flag.
        if (withDist)
            fields.push_back({"DIST", CDbfFile::FIELD_DECIMAL, 15, 6});
        return OpenBnaFiles(path, &fields, error, m_file, m_table, m_replacement);
    }
    return OpenBnaFiles(path, nullptr, error, m_file, m_table, m_replacement);
}

// Needs an open table. Null pointers become an empty text or a blank number, which lets
// WriteFeature and WriteTrip share it. The first failed write stops the rest.
bool CODLineBnaFile::WriteRecord(int pointCount, const double* points, const std::string* originId,
                                 const std::string* destinationId, const double* trips, const double* distance)
{
    const int r = m_table->GetRecordCount();
    const bool ends = pointCount > 0;
    // With 3 points this is points + 4, so the end's x and y are points[4] and points[5]. Without
    // points the four coordinates stay blank and the array is not read.
    const double* last = ends ? points + 2 * (pointCount - 1) : nullptr;
    bool ok = m_table->WriteText(r, 0, originId ? *originId : std::string());
    ok = ok && m_table->WriteText(r, 1, destinationId ? *destinationId : std::string());
    ok = ok && m_table->WriteDouble(r, 2, ends ? points[0] : kNoValue);
    ok = ok && m_table->WriteDouble(r, 3, ends ? points[1] : kNoValue);
    ok = ok && m_table->WriteDouble(r, 4, ends ? last[0] : kNoValue);
    ok = ok && m_table->WriteDouble(r, 5, ends ? last[1] : kNoValue);
    ok = ok && m_table->WriteDouble(r, 6, trips ? *trips : kNoValue);
    if (m_hasDist)
        ok = ok && m_table->WriteDouble(r, 7, distance ? *distance : kNoValue);
    return ok;
}

int CODLineBnaFile::WriteFeature(int pointCount, const double* points, const std::string& name)
{
    if (!m_file.IsOpen())
        return 0;
    m_file.WriteString(CBnaFile::FormatFeature(pointCount, points, name, m_shapeType));
    if (m_table)
        WriteRecord(pointCount, points, nullptr, nullptr, nullptr, nullptr);
    return 1;
}

int CODLineBnaFile::WriteTrip(int pointCount, const double* points, const std::string& name, double distance,
                              const std::string& originId, const std::string& destinationId, double trips)
{
    if (!m_file.IsOpen() || !m_table)
        return 0;
    m_file.WriteString(CBnaFile::FormatFeature(pointCount, points, name, m_shapeType));
    return WriteRecord(pointCount, points, &originId, &destinationId, &trips, &distance) ? 1 : 0;
}

void CODLineBnaFile::Close()
{
    CloseBnaFiles(m_file, m_table, m_replacement);
}

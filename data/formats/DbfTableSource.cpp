// dBase tables and point shapefiles, read through CDbfFile and CShapeFile.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

int DbaseFieldReading(const CDbfFile& table, int field)
{
    std::string name;
    int width = 0, decimals = 0;
    const int kind = table.GetFieldInfo(field, name, width, decimals);
    switch (table.GetFieldType(field)) {
    case 'N':
    case 'F':
        return kind == CDbfFile::FIELD_INTEGER ? 2 : 1;
    case 'C':
    case 'D':
        return 1;
    default:
        return 0;
    }
}

double DbaseFieldNumber(CDbfFile& table, int record, int field, int reading)
{
    double value = std::numeric_limits<double>::quiet_NaN();
    if (reading == 0)
        return value;
    // The text up to a NUL byte (some writers pad fields with them).
    const std::unique_ptr<char[]> text = table.ReadFieldText(record, field);
    if (!text || !ReadNumberField(text.get(), value))
        return std::numeric_limits<double>::quiet_NaN();
    return reading == 2 ? std::trunc(value) : value;
}

namespace {
// The table, or none with why it cannot be read.
std::unique_ptr<CDbfFile> OpenTable(const std::string& fileName, std::string* why = nullptr)
{
    if (::access(fileName.c_str(), R_OK) != 0) {
        if (why)
            *why = std::strerror(errno);
        return nullptr;
    }
    auto table = std::make_unique<CDbfFile>();
    table->SetQuiet(true); // the caller hears why
    if (!table->Open(fileName, true)) {
        if (why)
            *why = table->GetErrorText();
        return nullptr;
    }
    return table;
}
} // namespace

CDbfTableSource::CDbfTableSource(const std::string& fileName) : m_fileName(fileName)
{
    std::string why;
    m_table = OpenTable(fileName, &why);
    if (!m_table) {
        while (!why.empty() && (why.back() == '.' || why.back() == ' '))
            why.pop_back();
        m_openError = "Cannot open the dBase table '" + fileName + "': " + why + ".";
        return;
    }
    for (int f = 0; f < m_table->GetFieldCount(); ++f)
        m_fieldReadings.push_back(DbaseFieldReading(*m_table, f));
}

CDbfTableSource::~CDbfTableSource()
{
    if (m_table)
        m_table->Close();
}

long CDbfTableSource::GetRecordCount()
{
    return m_table ? m_table->GetRecordCount() : -1;
}

int CDbfTableSource::ReadRecord(double* values, int first, int columnCount, const std::string&)
{
    if (!m_table)
        return 0;
    const int selected = std::min(columnCount, GetFilterCount());
    while (m_position < m_table->GetRecordCount()) {
        const int row = m_position++;
        try {
            if (m_table->IsDeleted(row))
                continue;
            bool accepted = true;
            for (int c = 0; c < selected && accepted; ++c) {
                if (!IsColumnSelected(c))
                    continue;
                // The field's text by the readers' one rule: a blank
                // (null) field, a text that is no number, an overflow
                // ("***") are missing.
                const double value = c < static_cast<int>(m_fieldReadings.size())
                    ? DbaseFieldNumber(*m_table, row, c, m_fieldReadings[static_cast<std::size_t>(c)])
                    : std::numeric_limits<double>::quiet_NaN();
                accepted = AcceptsField(c, value);
                if (accepted)
                    values[first + c] = value;
            }
            if (accepted)
                return 1;
            // A field the column's rule refuses (a missing value): skipped,
            // and counted.
            NoteSkippedRecord(row + 1);
        } catch (const CFileException& e) {
            m_position = m_table->GetRecordCount();
            ThrowRecordError(m_fileName, "record", row + 1, e.what());
        }
    }
    return 0;
}

CShapeTableSource::CShapeTableSource(const std::string& fileName) : m_fileName(fileName)
{
    auto shape = std::make_unique<CShapeFile>();
    if (!shape->Open(fileName, true)) {
        m_openError = "Cannot open the shapefile '" + fileName + "': " + shape->GetErrorText();
        return;
    }
    shape->GetInfo(m_recordCount, m_shapeType);
    m_shape = std::move(shape);
}

CShapeTableSource::~CShapeTableSource()
{
    if (m_shape)
        m_shape->Close();
}

long CShapeTableSource::GetRecordCount()
{
    return m_shape ? m_recordCount : -1;
}

int CShapeTableSource::ReadRecord(double* values, int first, int columnCount, const std::string&)
{
    if (!m_shape || m_shapeType != SHAPE_POINT || columnCount != m_shape->GetAttributeCount() + 2)
        return 0;
    while (m_position < m_recordCount) {
        const int record = m_position++;
        int pointCount = 0, partCount = 0;
        std::unique_ptr<int[]> parts;
        std::unique_ptr<double[]> points = m_shape->ReadShape(record, pointCount, partCount, parts);
        if (!points || pointCount < 1) {
            // Null and damaged shapes hold no point: skipped, and counted.
            if (m_skipped++ == 0)
                m_firstSkipped = record + 1;
            continue;
        }
        const double x = points[0], y = points[1];
        if ((IsColumnSelected(0) && !AcceptsValue(0, x)) || (IsColumnSelected(1) && !AcceptsValue(1, y))) {
            NoteSkippedRecord(record + 1);
            continue;
        }
        values[first] = x;
        values[first + 1] = y;
        bool accepted = true;
        for (int a = 2; a < columnCount && accepted; ++a) {
            if (!IsColumnSelected(a))
                continue;
            accepted = AcceptsText(a, m_shape->ReadAttributeText(record, a - 2));
            if (accepted)
                values[first + a] = m_shape->ReadAttributeDouble(record, a - 2);
        }
        if (accepted)
            return 1;
        NoteSkippedRecord(record + 1);
    }
    if (m_skipped > 0 && !m_skipReported) {
        m_skipReported = true;
        GetHostServices().Warning("'" + m_fileName + "': " + std::to_string(m_skipped) +
                                  " record(s) hold no point (a null or damaged shape) and were skipped, the first being record " +
                                  std::to_string(m_firstSkipped) + ".");
    }
    return 0;
}

int CDataFileInfo::DescribeDbf(const std::string& name)
{
    Clear();
    m_fileName = name;
    m_fileType = FILE_TYPE_DBF;
    if (name.empty())
        return 0;
    std::unique_ptr<CDbfFile> table = OpenTable(name, &m_describeError);
    if (!table)
        return 0;
    for (int f = 0; f < table->GetFieldCount(); ++f) {
        std::string field;
        int width = 0, decimals = 0;
        table->GetFieldInfo(f, field, width, decimals);
        m_columnNames.push_back(field);
    }
    table->Close();
    return 1;
}

int CDataFileInfo::DescribeShapefile(const std::string& name)
{
    Clear();
    m_fileName = name;
    m_fileType = FILE_TYPE_SHAPE;
    if (name.empty())
        return 0;
    CShapeFile shape;
    if (!shape.Open(name, true)) {
        m_describeError = shape.GetErrorText();
        return 0;
    }
    if (shape.GetShapeType() == SHAPE_POINT) {
        m_columnNames = {"X", "Y"};
        for (int f = 0; f < shape.GetAttributeCount(); ++f) {
            std::string field;
            int width = 0, decimals = 0;
            shape.GetAttributeInfo(f, field, width, decimals);
            m_columnNames.push_back(field);
        }
    }
    shape.Close();
    return 1;
}

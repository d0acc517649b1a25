/*
 * Writes a layer as two parallel texts, geometry in ".mif" and attribute lines in ".mid". A
 * feature passes through BeginFeature, then WriteGeometry, then WriteMid, and this order keeps the
 * header ahead of the geometry and the two files in step. When the coordinate clause lacks bounds,
 * the geometry gathers in m_body while Extend tracks the extent, and Close writes the header and
 * that text together. The derived classes supply the column block, which has to agree with the
 * attribute lines they write.
 */
#include "data/formats/MifFile.h"

#include <algorithm>

#include "data/formats/ShapeFile.h"
#include "data/StringUtil.h"
#include "data/formats/TextOutput.h"

namespace {
const char* const kSymbol = "Symbol (35,0,10,\"MapInfo Symbols\",0,0)\n";
const char* const kPen = "    Pen (1,2,0)\n";
const char* const kBrushPlain = "    Brush (2,55555555,33333333)\n";
// Used for regions that CMifFile writes with a value; it differs from the plain brush in its first
// number.
const char* const kBrushValue = "    Brush (1,55555555,33333333)\n";

// Each (x, y) pair becomes one line, so 1.5 and 2.25 give "1.5000000000 2.2500000000". A count of
// zero gives empty text.
std::string PointLines(int pointCount, const double* points)
{
    std::string text;
    for (int i = 0; i < pointCount; ++i)
        text += Format("%.10f %.10f\n", points[2 * i], points[2 * i + 1]);
    return text;
}
} // namespace

// ---------------------------------------------------------------------------
// CMifLayerBase

CMifLayerBase::CMifLayerBase(const std::string& projectionName, int projectionNumber, int datum)
    : m_projectionName(projectionName), m_projectionNumber(projectionNumber), m_datum(datum)
{
}

CMifLayerBase::~CMifLayerBase()
{
    // An exception leaving a destructor would end the program, so failures are swallowed here. A
    // caller that needs to know whether the files were finished has to call Close itself.
    try {
        Close();
    } catch (...) {
    }
}

bool CMifLayerBase::OpenFiles(const std::string& path, int shapeType, bool withValue, CFileException* error)
{
    // Finishes a layer that is still open, since its feature count, extent and kept geometry live
    // in the members the new layer is about to use.
    Close();
    m_shapeType = shapeType;
    m_hasValue = withValue;
    // The ".mid" file is tried only after ".mif" succeeded. If either fails, both are closed and
    // the replacement is abandoned, so no half of the pair remains open.
    if (!CreateTextOutput(m_mif, m_replacement, path, ".mif", error) ||
        !CreateTextOutput(m_mid, m_replacement, path, ".mid", error)) {
        m_mif.Close();
        m_mid.Close();
        m_replacement.Abandon();
        return false;
    }
    return true;
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test:
// leading blanks or other letter case make it false.
bool CMifLayerBase::NeedsBounds(const std::string& clause)
{
    return clause.rfind("CoordSys NonEarth", 0) == 0 && clause.find("Bounds") == std::string::npos;
}

void CMifLayerBase::Close()
{
    std::string header;
    // Stays false for layers whose header already went out with the first feature; the header
    // string then remains empty and nothing is added below.
    if (m_deferred && m_features > 0 && m_mif.IsOpen()) {
        // The extent is known now: the header, then the geometry kept back.
        double xMin = m_xMin, yMin = m_yMin, xMax = m_xMax, yMax = m_yMax;
        // No feature had points, so zeros are taken and then widened to -0.5 and 0.5.
        if (!m_hasExtent)
            xMin = yMin = xMax = yMax = 0.0;
        // Bounds of no width would make every coordinate the same.
        if (xMax - xMin < 1.0) {
            // A single point at x = 5 gets 4.5 to 5.5, and an extent of 10 to 10.4 becomes 9.5 to
            // 10.9.
            xMin -= 0.5;
            xMax += 0.5;
        }
        if (yMax - yMin < 1.0) {
            yMin -= 0.5;
            yMax += 0.5;
        }
        std::string clause = m_coordSys;
        // The clause carries its own line break, which has to go so that the bounds continue the
        // same line; the break is put back after them.
        while (!clause.empty() && (clause.back() == '\n' || clause.back() == '\r'))
            clause.pop_back();
        clause += Format(" Bounds (%.10f, %.10f) (%.10f, %.10f)\n", xMin, yMin, xMax, yMax);
        header = Header(clause);
    }
    std::string body;
    // The state is taken over and reset before anything is written, so a failure below cannot make
    // a later Close write the same geometry again.
    body.swap(m_body);
    m_deferred = false;
    m_hasExtent = false;
    m_features = 0;
    FinishReplacement(m_replacement, [this, &header, &body] {
        try {
            if (!header.empty()) {
                m_mif.WriteString(header);
                m_mif.WriteString(body);
            }
            m_mif.Finish();
        } catch (...) {
            // The companion file must not stay open when the first one fails; the exception is
            // then passed on.
            m_mid.Close();
            throw;
        }
        m_mid.Finish();
    });
}

// The clause is inserted without a break of its own, so one that lacks it would run into the
// "Columns" line.
std::string CMifLayerBase::Header(const std::string& coordSys) const
{
    return std::string("Version 300\n") + "Charset \"WindowsLatin1\"\n" + Format("Delimiter \"%c\"\n", m_delimiter) +
           coordSys + ColumnBlock() + "Data\n";
}

// The choice between writing and holding the header is made once per layer, at the first feature.
// The count rises even if WriteGeometry then refuses the feature.
void CMifLayerBase::BeginFeature()
{
    if (m_features == 0) {
        // A plane without bounds gets those of the layer's own extent: the
        // header waits for the last feature.
        m_deferred = NeedsBounds(m_coordSys);
        if (!m_deferred)
            m_mif.WriteString(Header(m_coordSys));
    }
    ++m_features;
}

// Held text grows in memory with the layer, since nothing may reach ".mif" ahead of the header.
// Attribute lines are not held back.
void CMifLayerBase::WriteMif(const std::string& text)
{
    if (m_deferred)
        m_body += text;
    else
        m_mif.WriteString(text);
}

void CMifLayerBase::Extend(int pointCount, const double* points)
{
    for (int i = 0; i < pointCount; ++i) {
        const double x = points[2 * i];
        const double y = points[2 * i + 1];
        // The first point sets all four limits; starting from 0 instead would pull the origin into
        // an extent such as 500 to 600.
        if (!m_hasExtent) {
            m_xMin = m_xMax = x;
            m_yMin = m_yMax = y;
            m_hasExtent = true;
            continue;
        }
        m_xMin = std::min(m_xMin, x);
        m_xMax = std::max(m_xMax, x);
        m_yMin = std::min(m_yMin, y);
        m_yMax = std::max(m_yMax, y);
    }
}

// Shape types other than point, polyline and multipoint are written as a region of a single ring.
// Refusal happens before any text or extent changes.
bool CMifLayerBase::WriteGeometry(int pointCount, const double* points, const char* polylineKeyword, bool polylinePen,
                                  const char* brush)
{
    if (m_shapeType == SHAPE_POINT) {
        if (pointCount != 1)
            return false;
        Extend(1, points);
        WriteMif(Format("Point %.10f %.10f\n", points[0], points[1]) + kSymbol);
        return true;
    }
    if (pointCount <= 0) {
        // The feature still takes its place in ".mif", because lines of ".mid" belong to
        // geometries by position.
        WriteMif("NONE\n");
        return true;
    }
    std::string text;
    if (m_shapeType == SHAPE_POLYLINE) {
        text = Format("%s %d\n", polylineKeyword, pointCount) + PointLines(pointCount, points);
        if (polylinePen)
            text += kPen;
    } else if (m_shapeType == SHAPE_MULTIPOINT) {
        text = Format("MULTIPOINT %d\n", pointCount) + PointLines(pointCount, points) + kSymbol;
    } else {
        text = Format("REGION 1\n%d\n", pointCount) + PointLines(pointCount, points) + kPen + brush;
    }
    Extend(pointCount, points);
    WriteMif(text);
    return true;
}

// ---------------------------------------------------------------------------
// CMifFile

CMifFile::CMifFile(const std::string& projectionName, int projectionNumber, int datum)
    : CMifLayerBase(projectionName, projectionNumber, datum)
{
}

bool CMifFile::Open(const std::string& path, int shapeType, bool withValue, CFileException* error, bool withFreq)
{
    m_hasFreq = withFreq;
    return OpenFiles(path, shapeType, withValue, error);
}

// The number after "Columns" must equal both the lines that follow and the fields Write and
// WriteWithValue put out: value and frequency together make 3.
std::string CMifFile::ColumnBlock() const
{
    if (m_hasValue)
        return m_hasFreq ? "Columns 3\n  GRIDCELL char (16)\n  Z decimal (12,6)\n  Freq integer\n"
                         : "Columns 2\n  GRIDCELL char (16)\n  Z decimal (12,6)\n";
    return m_hasFreq ? "Columns 2\n  DummyVariable Char(25)\n  Freq integer\n" : "Columns 1\n  DummyVariable Char(25)\n";
}

int CMifFile::Write(int pointCount, const double* points, const std::string& name, int frequency)
{
    if (!IsOpen())
        return 0;
    BeginFeature();
    // Geometry goes first, so a refused feature leaves no attribute line that would shift the
    // later ones.
    if (!WriteGeometry(pointCount, points, "PLINE", true, kBrushPlain))
        return 0;
    const std::string quoted = QuoteField(name);
    // With a frequency of 7, the name "A" gives "A",, 7: the two commas hold the place of "Z".
    if (m_hasValue) // the value column stays empty
        WriteMid(m_hasFreq ? Format("%s,, %d\n", quoted.c_str(), frequency) : quoted + ",\n");
    else
        WriteMid(m_hasFreq ? Format("%s,  %d \n", quoted.c_str(), frequency) : quoted + "\n");
    return 1;
}

int CMifFile::WriteWithValue(int pointCount, const double* points, const std::string& name, double value,
                             int frequency)
{
    if (!IsOpen() || !m_hasValue)
        return 0;
    BeginFeature();
    if (!WriteGeometry(pointCount, points, "PLINE", true, kBrushValue))
        return 0;
    const std::string quoted = QuoteField(name);
    WriteMid(m_hasFreq ? Format("%s,%20.10f, %d\n", quoted.c_str(), value, frequency)
                       : Format("%s,%20.10f\n", quoted.c_str(), value));
    return 1;
}

// ---------------------------------------------------------------------------
// CODLineMifFile

CODLineMifFile::CODLineMifFile(const std::string& projectionName, int projectionNumber, int datum)
    : CMifLayerBase(projectionName, projectionNumber, datum)
{
}

bool CODLineMifFile::Open(const std::string& path, int shapeType, bool withDist, bool withValue, CFileException* error)
{
    m_hasDist = withDist;
    return OpenFiles(path, shapeType, withValue, error);
}

// Five columns with "Dist", four without; "Dist" stands last, so the lines can simply append it.
std::string CODLineMifFile::ColumnBlock() const
{
    std::string block = HasDistColumn() ? "Columns 5\n" : "Columns 4\n";
    block += "  GRIDCELL char (16)\n  OriginID char (12)\n  DestinationID char (12)\n";
    block += m_observed ? "  Trips decimal (12,6)\n" : "  Frequency decimal (12,6)\n";
    if (HasDistColumn())
        block += "  Dist decimal (12,6)\n";
    return block;
}

int CODLineMifFile::Write(int pointCount, const double* points, const std::string& name, const std::string& originId,
                          const std::string& destinationId, double value)
{
    if (!IsOpen())
        return 0;
    BeginFeature();
    if (!WriteGeometry(pointCount, points, "PLINE", false, kBrushPlain))
        return 0;
    std::string line = QuoteField(name) + "," + QuoteField(originId) + "," + QuoteField(destinationId) +
                       Format(",%.10f", value);
    // The closing comma makes an empty fifth field, matching the declared column.
    if (HasDistColumn())
        line += ","; // no distance given
    WriteMid(line + "\n");
    return 1;
}

int CODLineMifFile::WriteTrip(int pointCount, const double* points, const std::string& name, double distance,
                              const std::string& originId, const std::string& destinationId, double trips)
{
    if (!IsOpen() || !m_hasValue)
        return 0;
    BeginFeature();
    if (!WriteGeometry(pointCount, points, "Pline", true, kBrushPlain))
        return 0;
    // No blanks before the character fields: readers keep blanks outside the
    // quotes as part of the text.
    std::string line = QuoteField(name) + "," + QuoteField(originId) + "," + QuoteField(destinationId) +
                       Format(",  %.10f", trips);
    // Testing m_hasDist alone is enough here: layers without a value were turned away at the top,
    // so it equals HasDistColumn.
    if (m_hasDist)
        line += Format(",  %.10f", distance);
    WriteMid(line + "\n");
    return 1;
}

#pragma once
// Interchange layers: a ".mif" text of a header and the features' geometry and
// a ".mid" text of one attribute line per feature, fields separated by the
// delimiter ','. Lines end with CR LF; reals are printed in the "C" locale.
//
// The header (version, charset, delimiter, the CoordSys clause verbatim, the
// column block, "Data") is written before the first feature after each Open.
// Its column block follows the flags the layer was opened with, so every
// ".mid" line of a layer has the columns its header declares, whichever write
// operation comes first; a field that a write has no value for is left empty.
//
// Geometry follows the layer's shape type: 1 a point (features of exactly one
// point; any other count is refused), 3 a polyline (PLINE), 8 a multipoint,
// 5 a region. A feature without points has no geometry ("NONE"). Character
// fields are quoted with embedded double quotes doubled, so a delimiter inside
// a name or an id never shifts the columns, and follow the delimiter without
// blanks, which readers would keep as part of the text.
#include <string>

#include "data/formats/OutputFile.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/TextFile.h"

// What the plain and origin-destination kinds share.
class CMifLayerBase : public COutputFile {
public:
    CMifLayerBase(const std::string& projectionName, int projectionNumber, int datum);
    ~CMifLayerBase() override;

    // The CoordSys clause written into the header as it is (it carries its
    // own line break). A "CoordSys NonEarth" clause without "Bounds" gets
    // the bounds of the layer's features: the header is then written when
    // the layer closes, and the geometry is kept until then.
    void SetCoordSys(const std::string& clause) { m_coordSys = clause; }
    static bool NeedsBounds(const std::string& clause);
    // Finishes both files, which only then take the place of old files of
    // their names; the next Open starts a new header. Throws CFileException
    // when a file cannot be finished (old files then stay as they were).
    void Close();

    bool IsOpen() const { return m_mif.IsOpen() && m_mid.IsOpen(); }
    int GetShapeType() const { return m_shapeType; }
    int GetFeatureCount() const { return m_features; }
    bool HasValue() const { return m_hasValue; }
    const std::string& GetCoordSys() const { return m_coordSys; }
    const std::string& GetProjectionName() const { return m_projectionName; }
    int GetProjectionNumber() const { return m_projectionNumber; }
    int GetDatum() const { return m_datum; }
    char GetDelimiter() const { return m_delimiter; }

protected:
    // Creates ".mif" and, when that worked, ".mid"; false (and no file left
    // open) with the reason in error when either cannot be made.
    bool OpenFiles(const std::string& path, int shapeType, bool withValue, CFileException* error);
    // The header before the first feature; then counts the feature.
    void BeginFeature();
    // The geometry by the layer's shape type; false for a point layer given
    // other than one point (nothing written then).
    // polylineKeyword: "PLINE" or "Pline"; polylinePen: the pen line after a
    // polyline's points; brush: the brush line of a region.
    bool WriteGeometry(int pointCount, const double* points, const char* polylineKeyword, bool polylinePen,
                       const char* brush);
    void WriteMid(const std::string& line) { m_mid.WriteString(line); }
    // Geometry text: into ".mif", or kept while the header waits.
    void WriteMif(const std::string& text);
    void Extend(int pointCount, const double* points);
    std::string Header(const std::string& coordSys) const;
    // The column block of the header, "Columns n\n" and one line per column.
    virtual std::string ColumnBlock() const = 0;

    CFileReplacement m_replacement; // both files until they are complete
    CTextFile m_mif;
    CTextFile m_mid;
    int m_shapeType = 0;
    int m_features = 0;
    bool m_hasValue = false;
    std::string m_projectionName;
    int m_projectionNumber;
    int m_datum;
    char m_delimiter = ',';
    std::string m_coordSys;
    bool m_deferred = false; // the header waits for the extent
    std::string m_body;      // the geometry written meanwhile
    bool m_hasExtent = false;
    double m_xMin = 0.0, m_yMin = 0.0, m_xMax = 0.0, m_yMax = 0.0;
};

class CMifFile : public CMifLayerBase {
public:
    CMifFile(const std::string& projectionName, int projectionNumber, int datum);

    // Columns: with value "GRIDCELL" and "Z", else "DummyVariable"; then
    // "Freq" when asked for.
    bool Open(const std::string& path, int shapeType, bool withValue, CFileException* error = nullptr,
              bool withFreq = false);
    // The feature; its ".mid" line holds the name (and the frequency with
    // FREQ; an empty "Z" in layers with a value). Returns 1; 0 when the layer
    // is not open or a point layer is given other than one point (no geometry
    // and no ".mid" line then, though the feature counts).
    int Write(int pointCount, const double* points, const std::string& name, int frequency);
    // Only for layers opened with value (else 0, nothing written): the
    // feature with the name, the value (and the frequency with FREQ).
    int WriteWithValue(int pointCount, const double* points, const std::string& name, double value, int frequency);

    bool HasFreq() const { return m_hasFreq; }

private:
    std::string ColumnBlock() const override;

    bool m_hasFreq = false;
};

// Origin-destination layers: the feature's name, origin and destination ids,
// the trips ("Trips" when observed, else "Frequency") and, for layers opened
// with distance and value, "Dist".
class CODLineMifFile : public CMifLayerBase {
public:
    CODLineMifFile(const std::string& projectionName, int projectionNumber, int datum);

    void SetObserved(bool observed) { m_observed = observed; }
    bool Open(const std::string& path, int shapeType, bool withDist, bool withValue, CFileException* error = nullptr);
    // The feature with its ids and the value in the trips column (an empty
    // "Dist" where the layer has one). Returns as CMifFile::Write.
    int Write(int pointCount, const double* points, const std::string& name, const std::string& originId,
              const std::string& destinationId, double value);
    // Only for layers opened with value (else 0): the feature with its ids,
    // the trips and, with DIST, the distance.
    int WriteTrip(int pointCount, const double* points, const std::string& name, double distance,
                  const std::string& originId, const std::string& destinationId, double trips);

    bool HasDist() const { return m_hasDist; }
    bool IsObserved() const { return m_observed; }

private:
    std::string ColumnBlock() const override;
    bool HasDistColumn() const { return m_hasDist && m_hasValue; }

    bool m_hasDist = false;
    bool m_observed = false;
};

#pragma once
// BNA layers: one text file ".bna" of features, each a header line with the
// feature's name between double quotes and its point count (negated in
// polyline layers), then one "x,y" line per point; optionally a dBase
// attribute table ".dbf" beside it, one record per feature in feature order.
// Lines end with CR LF; reals are printed with ten decimals in the "C" locale.
//
// A double quote inside a name is doubled, so a name never ends its field
// early. When the layer has a table every feature gets its record, also the
// features written without attributes (their attribute fields stay empty), so
// the table's records keep lining up with the features.
#include <memory>
#include <string>

#include "data/formats/DbfFile.h"
#include "data/formats/OutputFile.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/TextFile.h"

class CBnaFile : public COutputFile {
public:
    CBnaFile() = default;
    ~CBnaFile() override;

    // With a table, it is made first (path's folder + name + ".dbf", fields
    // "GridCell" text 30 and "Z" decimal 20.10); when it cannot be made,
    // false before any ".bna" exists. Then folder + name + ".bna". False, with
    // the reason in error when given, when a file cannot be made.
    bool Open(const std::string& path, int shapeType, bool withTable, CFileException* error = nullptr);
    // The feature; with a table, a record holding its name. Returns 1 (0 when
    // the layer is not open).
    int WriteFeature(int pointCount, const double* points, const std::string& name);
    // Only for layers with a table (else 0 and nothing written): the feature
    // and a record with "GridCell" = name and "Z" = value. Returns 1 when the
    // record was written.
    int WriteFeatureWithValue(int pointCount, const double* points, const std::string& name, double value);
    // Finishes and closes both files; only then do they take the place of
    // old files of their names. Throws CFileException when a file cannot be
    // finished (old files then stay as they were).
    void Close();

    bool IsOpen() const { return m_file.IsOpen(); }
    bool HasTable() const { return m_table != nullptr; }
    int GetShapeType() const { return m_shapeType; }

    // The BNA text of one feature: the header line and the point lines.
    static std::string FormatFeature(int pointCount, const double* points, const std::string& name, int shapeType);

private:
    CFileReplacement m_replacement; // the layer's files until they are complete
    CTextFile m_file;
    bool m_hasTable = false;
    std::unique_ptr<CDbfFile> m_table;
    int m_shapeType = 0;
};

// Origin-destination line layers: the features as CBnaFile writes them, with
// a table of "ORIGIN" and "DEST" (text 30), "ORIGINX", "ORIGINY", "DESTX",
// "DESTY" (the first and last point), "TRIPS" (observed) or "FREQ" and, when
// asked for, "DIST" (all decimal 15.6).
class CODLineBnaFile : public COutputFile {
public:
    CODLineBnaFile() = default;
    ~CODLineBnaFile() override;

    // "TRIPS" (observed trips) or "FREQ" for the next Open.
    void SetObserved(bool observed) { m_observed = observed; }
    bool Open(const std::string& path, int shapeType, bool withDist, bool withTable, CFileException* error = nullptr);
    // The feature; with a table, a record with its ends' coordinates and the
    // other fields empty. Returns 1 (0 when the layer is not open).
    int WriteFeature(int pointCount, const double* points, const std::string& name);
    // Only for layers with a table (else 0 and nothing written): the feature
    // and its record with the ids, the ends, the trips and, with DIST, the
    // distance. Returns 1 when the record was written.
    int WriteTrip(int pointCount, const double* points, const std::string& name, double distance,
                  const std::string& originId, const std::string& destinationId, double trips);
    void Close();

    bool IsOpen() const { return m_file.IsOpen(); }
    bool HasTable() const { return m_table != nullptr; }
    bool HasDist() const { return m_hasDist; }
    bool IsObserved() const { return m_observed; }

private:
    bool WriteRecord(int pointCount, const double* points, const std::string* originId,
                     const std::string* destinationId, const double* trips, const double* distance);

    CFileReplacement m_replacement; // the layer's files until they are complete
    CTextFile m_file;
    bool m_hasTable = false;
    std::unique_ptr<CDbfFile> m_table;
    int m_shapeType = 0;
    bool m_hasDist = false;
    bool m_observed = false;
};

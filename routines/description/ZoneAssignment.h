#pragma once
// Counting incidents per zone: every primary point goes to its nearest
// secondary point, or to every zone polygon that holds it; the counts (and
// the counts weighted by a value of the zone) are written as new fields of a
// copy of the secondary file's dBase table. The pieces here are free of the
// routine thread so that they can be tested alone.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "routines/description/DistanceAnalysisRoutines.h"

class CDataPoint;
class CPointSet;

// How copied fields are laid out in the written table (the two routines
// differ): text fields take at least textWidth (more when the source field is
// wider, so that no value is cut), numbers the fixed widths.
struct CAssignmentLayout {
    int textWidth;
    int decimalWidth;
    int decimalPlaces;
    int integerWidth;
};
inline constexpr CAssignmentLayout kNearestLayout{60, 18, 7, 18};
inline constexpr CAssignmentLayout kPolygonLayout{32, 15, 6, 12};

// The secondary file's dBase table as read: fields in order and the values
// of every record that is not marked deleted (one per secondary point).
struct CZoneTable {
    struct Field {
        std::string name;
        int kind = 0; // 0 text, 1 integer, 2 decimal (CDbfFile::GetFieldInfo)
        int width = 0;
        int decimals = 0;
    };
    struct Value {
        bool null = true;
        double number = 0.0;
        std::string text; // text fields, blanks trimmed at both ends
    };
    std::string path;
    std::vector<Field> fields;
    std::vector<std::vector<Value>> records;

    int FindField(const std::string& name) const; // without regard to case; -1
};

// The dBase table behind a secondary file: the file itself for ".dbf" and
// ".dat", the table beside a point shapefile for ".shp"; empty (with the
// reason) for any other file.
std::string SecondaryTablePath(const std::string& secondaryFile, std::string* reason = nullptr);
// The file a table output of the selection becomes: its name trimmed, the
// extension replaced by ".dbf" (".dat" for the ".dat" code) as the table
// writer does; empty when no table is asked for.
std::string AssignmentOutputPath(const COutputSelection& output);
// Whether two names reach the same file (after resolving "." and "..", links
// and case-sensitive comparison on this system).
bool SameFile(const std::string& a, const std::string& b);

// Reads the table; false with the reason (naming the file) when it is not a
// dBase table or cannot be read.
bool ReadZoneTable(const std::string& path, CZoneTable& table, std::string& error);
// One numeric column of a dBase table, records not marked deleted; false with
// the reason when the table or the column is missing.
bool ReadTableColumn(const std::string& path, const std::string& column, std::vector<double>& values,
                     std::string& error);

// The name as the table stores a field name (upper case, at most 10
// characters), so that two names that would collide are found equal.
std::string StoredFieldName(const std::string& name);

// Nearest secondary point of every primary point through the primary point's
// distance function; a tie goes to the lower secondary index. step is called
// with the pairs evaluated so far at least every stepPairs pairs and returns
// false to stop (then none is returned).
std::optional<std::vector<int>> CountNearest(const CPointSet& primary, const CPointSet& secondary,
                                             const std::function<bool(long long pairs)>& step, long long stepPairs);

// Winding number of a closed ring (first vertex repeated at the end; xy holds
// count x,y pairs) around (px, py): an edge a->b with a.y <= p.y < b.y and p
// strictly left of it adds one, an edge with b.y <= p.y < a.y and p strictly
// right of it takes one away. A point on an edge is counted by these
// half-open rules, so that of two zones sharing an edge only one holds it.
int WindingNumber(const double* xy, int count, double px, double py);

// The closed rings of a zone record: each part from its start to the next
// part's start (xy holds pointCount x,y pairs), closed by its own first vertex.
std::vector<std::vector<double>> ZoneRings(const double* xy, int pointCount, const int* partStarts, int partCount);

// Adds one to count for every point of the set inside the zone: the winding
// numbers of its rings (outer rings and holes turn opposite ways) summed,
// other than 0. For one or two parts this is the winding number of all parts
// joined into one ring (the joins cancel); for more it leaves out the false
// turn the joins would make around the parts' first vertices.
void CountInZone(const std::vector<std::vector<double>>& rings, const CPointSet& points, int& count);

// Writes the table: the copied fields and values, the count field and, when
// weighted is given, the weighted field, written aside and put in place of an
// old file only once complete. False with the reason (naming the file).
bool WriteAssignmentTable(const std::string& path, int mode, const CZoneTable& table, const CAssignmentLayout& layout,
                          const std::string& countName, const std::vector<int>& counts,
                          const std::string& weightedName, const std::vector<double>* weighted, std::string& error);

// Everything checked and read before the counting starts, so that a refused
// setting stops the routine before anything is written.
struct CAssignmentPlan {
    std::string outputPath; // empty: no table written
    int outputCode = OUTPUT_NONE;
    bool hasTable = false; // the secondary table was read
    CZoneTable table;
    std::string countName;
    std::string weightedName;
    bool weighted = false;           // a weighted field is written
    std::vector<double> weightValues; // one per secondary point
    std::vector<std::string> notes;   // report lines on what was decided
};

// Checks the settings against the files: the output may not be one of the
// inputs (the secondary table, the weighting file, the zone table); the
// secondary table must be a dBase table whose records match the secondary
// points; the weighting column must exist and the weighting file hold one
// record per secondary point; the new field names may not collide. False
// with the message lines (the first is the routine's own error text).
// sameFileMessage is the routine's text for an output that is the secondary
// table.
bool PrepareAssignment(const CAssignmentSettings& settings, const CPointSet* secondary, const char* sameFileMessage,
    CAssignmentPlan& plan, std::vector<std::string>& errors);

// weighted[j] = counts[j] x the plan's weight value j.
std::vector<double> WeightedCounts(const CAssignmentPlan& plan, const std::vector<int>& counts);

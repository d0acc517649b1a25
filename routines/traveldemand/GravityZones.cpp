/*
 * Loads the zones of a gravity model from two point sets and their dBase tables, and refuses input
 * the model cannot run with. LoadGravityZones chooses the sets, checks the settings, has ReadSide
 * fill each side's totals and IDs, and ends with the checks across both sides. Errors travel as
 * text: an empty string means success, and the first failure ends the load. Record i of a table
 * belongs to point i of its set, so nothing here may reorder or drop a zone. The two functions at
 * the end collect coordinates and place the external zone.
 */
#include "routines/traveldemand/GravityZones.h"
#include "data/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "data/IntegerField.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"

namespace {

// One side's table: an empty name or field gives `missing`; too few records
// or a field that is not in the table gives `mismatch`. A trip total that is
// not a finite number, or is negative, refuses the table with the field and
// the record (a zone cannot be left out: it is a row of the model); a blank
// one is 0, as it always was.
std::string ReadSide(const std::string& table, const std::string& varName, const std::string& idName, int count,
                     const char* missing, const char* mismatch, std::vector<double>& totals, std::vector<std::string>& ids,
                     double& sum)
{
    if (TrimWhitespace(table).empty() || TrimWhitespace(varName).empty() || TrimWhitespace(idName).empty())
        return missing;
    CDbfFile dbf;
    if (!dbf.Open(table, true))
        return std::string(missing) + " " + table + (dbf.GetErrorText().empty() ? "" : ": " + dbf.GetErrorText());
    const int var = dbf.FindField(TrimWhitespace(varName));
    const int id = dbf.FindField(TrimWhitespace(idName));
    // A longer table is accepted and its extra records are not read: 10 zones with 12 records use
    // the first 10. A shorter one would leave zones without a total.
    if (dbf.GetRecordCount() < count || var < 0 || id < 0)
        return mismatch;
    std::string varField, idField;
    int width = 0, decimals = 0;
    // The field names are fetched for the messages below; width and decimals are only there
    // because the call fills them.
    dbf.GetFieldInfo(var, varField, width, decimals);
    dbf.GetFieldInfo(id, idField, width, decimals);
    // Cleared only once the table has passed, so the earlier returns leave the caller's vectors
    // untouched. A bad total at index i returns with the first i zones already stored.
    totals.clear();
    ids.clear();
    sum = 0.0;
    int blankIds = 0;
    for (int i = 0; i < count; ++i) {
        const double trips = dbf.ReadDouble(i, var);
        if (std::string problem = NonNegativeValueProblem(trips, table, varField, i); !problem.empty())
            return problem;
        totals.push_back(trips);
        ids.push_back(TrimWhitespace(dbf.ReadText(i, id)));
        blankIds += ids.back().empty() ? 1 : 0;
        sum += totals.back();
    }
    // Some blank IDs pass here; with the checks on, two blank origins are later caught as
    // duplicates. A single zone may have a blank ID, which only matters for destinations, since
    // origins number at least two.
    if (count > 1 && blankIds == count)
        return "'" + table + "': every zone ID in " + idField + " is blank.";
    return std::string();
}

// A setting the model computes with: a finite number.
std::string CheckSetting(double value, const char* name)
{
    // Only nan and infinities are refused; zero and negative settings pass.
    return std::isfinite(value)
        ? std::string()
        : std::string("The ") + name + " is " + FieldValueText(value) + ", not a finite number.";
}

} // namespace

std::string SkippedZonesProblem(const CPointSet& zones, const std::string& table, const char* side)
{
    if (zones.GetSkippedRecordCount() == 0)
        return std::string();
    return Format("'%s': %ld %s zone(s) could not be read (records %s); every zone of the model needs its location.",
        table.c_str(), zones.GetSkippedRecordCount(), side, zones.GetSkippedRecordLineText().c_str());
}

std::string NonNegativeValueProblem(double value, const std::string& table, const std::string& field, int record)
{
    // Infinity would pass the comparison alone, so finiteness is tested too. Zero is a valid
    // value.
    if (std::isfinite(value) && value >= 0.0)
        return std::string();
    // Records count from 0 in the code and from 1 in the text, so index 4 is reported as record 5.
    return "'" + table + "': " + field + " of record " + std::to_string(record + 1) + " is " + FieldValueText(value)
        + (std::isfinite(value) ? ", a negative number." : ", not a finite number.");
}

bool IsExternalZone(const std::string& id)
{
    static const char kExternal[] = "external";
    // sizeof includes the terminating null, hence the 1 taken off: the ID must have exactly 8
    // characters. "External 2" or an untrimmed " External" does not match.
    if (id.size() != sizeof kExternal - 1)
        return false;
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for accented letters, so the cast is needed.
    for (std::size_t k = 0; k < id.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(id[k])) != kExternal[k])
            return false;
    return true;
}

std::string CheckGravityZones(const std::vector<std::string>& originIds, const std::vector<std::string>& destIds,
                              double sumO, double sumD)
{
    // Sorting copies keeps the caller's IDs in step with their points and totals. The sort also
    // puts equal IDs side by side and is required by the binary search below.
    std::vector<std::string> origins = originIds, dests = destIds;
    std::sort(origins.begin(), origins.end());
    std::sort(dests.begin(), dests.end());
    if (std::adjacent_find(origins.begin(), origins.end()) != origins.end())
        return "Duplicate Origin ID numbers.";
    for (std::size_t k = 0; k < dests.size(); ++k) {
        if (IsExternalZone(dests[k]))
            return "External zone in Destination file.";
        if (k > 0 && dests[k] == dests[k - 1])
            return "Duplicate Desination ID numbers.";
        // The comparison is exact, so "a1" does not match an origin "A1". Origins without a
        // destination are accepted.
        if (!std::binary_search(origins.begin(), origins.end(), dests[k]))
            return "Destination ID's are not matched in origin file.";
    }
    // The tolerance is absolute, whatever the size of the totals: 1000 against 1001 passes, 1000
    // against 1001.5 does not.
    if (std::fabs(sumO - sumD) > 1.0)
        return "Number of origin trips has to equal number of destination trips.";
    return std::string();
}

std::string LoadGravityZones(const CODModelSettings& s, const CPointSet* primary, const CPointSet* secondary,
                             CGravityZones& zones, bool check)
{
    if (!IsInputFile(s.predictOriginFile) || !IsInputFile(s.predictDestFile))
        return "File selection error.";
    // After the check above, a choice other than Primary takes the secondary set.
    zones.originSet = s.predictOriginFile == InputFile::Primary ? primary : secondary;
    zones.destSet = s.predictDestFile == InputFile::Primary ? primary : secondary;
    // An empty zone set is the side's file error.
    if (!zones.originSet || zones.originSet->GetCount() == 0)
        return "Predicted origin file error.";
    if (!zones.destSet || zones.destSet->GetCount() == 0)
        return "Predicted destination file error.";
    std::string error;
    // All six checks run before the loop starts, and the loop keeps the first text that is not
    // empty, so the list's order decides which problem is reported. The last two dereference the
    // sets and must stay below the null tests.
    for (const std::string& e :
        {CheckSetting(s.originExponent, "origin exponent"), CheckSetting(s.destExponent, "destination exponent"),
            CheckSetting(s.externalImpedance, "external zone impedance"),
            CheckSetting(s.intraZonalImpedance, "intra-zonal impedance"),
            SkippedZonesProblem(*zones.originSet, s.originTable, "origin"),
            SkippedZonesProblem(*zones.destSet, s.destTable, "destination")})
        if (error.empty())
            error = e;
    if (!error.empty())
        return error;
    const int nO = zones.originSet->GetCount(), nD = zones.destSet->GetCount();
    if (nO < 2)
        return "The model needs at least two zones; the predicted origin file holds one.";
    // Destinations must be distinct and each must be an origin, so more destinations than origins
    // can never match. This is refused before a table is opened, even when check is false.
    if (nO < nD)
        return "Destination ID's are not matched in origin file.";
    error = ReadSide(s.originTable, s.originVarName, s.originIdName, nO, "Predicted origin file error.",
        "Number mismatch or no selected field.", zones.O, zones.originIds, zones.sumO);
    if (!error.empty())
        return error;
    error = ReadSide(s.destTable, s.destVarName, s.destIdName, nD, "Predicted destination file error.",
                     "Number mismatch or no selected field..", zones.D, zones.destIds, zones.sumD);
    if (!error.empty())
        return error;
    // Only the last origin is looked at, so the external zone has to be the table's last zone.
    // back() has an element because ReadSide stored at least two IDs. The flag is set before the
    // early return, so callers that skip the checks get it too.
    zones.externalOrigin = IsExternalZone(zones.originIds.back());
    if (!check)
        return std::string();
    // Totals cannot be negative here, so a sum of 0 means that every one is 0. Two all-zero sides
    // would otherwise pass the balance test, as they differ by 0.
    if (zones.sumO == 0.0)
        return "'" + s.originTable + "': every trip total in " + TrimWhitespace(s.originVarName)
            + " is 0; there are no trips to distribute.";
    if (zones.sumD == 0.0)
        return "'" + s.destTable + "': every trip total in " + TrimWhitespace(s.destVarName)
            + " is 0; there are no trips to distribute.";
    return CheckGravityZones(zones.originIds, zones.destIds, zones.sumO, zones.sumD);
}

void AppendZoneCoordinates(const CPointSet& zones, std::vector<double>& x, std::vector<double>& y)
{
    // Appends without clearing, so a vector that already holds values keeps them in front.
    for (int i = 0; i < zones.GetCount(); ++i) {
        x.push_back(zones.GetPoint(i)->x);
        y.push_back(zones.GetPoint(i)->y);
    }
}

void ExternalZonePosition(ExternalZonePlace position, const std::vector<double>& ox, const std::vector<double>& oy,
    int drawn, double givenX, double givenY, double& x, double& y)
{
    // drawn must not exceed the length of ox or oy. A caller can leave out trailing origins, such
    // as the external zone itself, by passing a smaller count.
    x = y = 0.0;
    switch (position) {
    case ExternalZonePlace::LowerLeft:
        // The minimum of an empty range is its end, which must not be dereferenced, hence the test
        // of drawn. The two coordinates are sought separately: origins (2, 9) and (5, 1) give the
        // corner (2, 1), where no zone need lie.
        x = drawn ? *std::min_element(ox.begin(), ox.begin() + drawn) : 0.0;
        y = drawn ? *std::min_element(oy.begin(), oy.begin() + drawn) : 0.0;
        break;
    case ExternalZonePlace::UpperRight:
        x = drawn ? *std::max_element(ox.begin(), ox.begin() + drawn) : 0.0;
        y = drawn ? *std::max_element(oy.begin(), oy.begin() + drawn) : 0.0;
        break;
    case ExternalZonePlace::Given:
        x = givenX;
        y = givenY;
        break;
    // Takes MeanCentre and any value without a case. Each coordinate is divided before it is
    // added: x of 2, 4 and 9 gives about 0.67 + 1.33 + 3 = 5. With drawn at 0 the loop does not
    // run, so nothing is divided by zero.
    default:
        for (int i = 0; i < drawn; ++i) {
            x += ox[static_cast<std::size_t>(i)] / drawn;
            y += oy[static_cast<std::size_t>(i)] / drawn;
        }
        break;
    }
}

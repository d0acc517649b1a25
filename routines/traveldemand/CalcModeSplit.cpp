/*
 * Splits the predicted trips of each origin-destination pair over the modes in use, in proportion
 * to the decay function each mode gives for its own impedance. PrepareModeSplit checks the
 * settings, reads identifiers and trips and hands over the distance matrix whose rows drive the
 * run. BuildModeNetworks must then set one of two shared flags, networksReady or givenUp, because
 * AddModeSplitRow polls them before it touches a function or a network. A row writes only its own
 * slice of the modes' trip arrays, so rows need no lock there. FinishModeSplit moves the result
 * out of the state, and the tables, layers and report page work from that result alone.
 */
#include "routines/traveldemand/CalcModeSplit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <thread>
#include <utility>

#include "app/calc/LayerOutput.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkSkims.h"
#include "data/distance/ShortestPathTree.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "platform/HostServices.h"
#include "platform/StringTrim.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/ZonePairRoutine.h"

namespace {
// Paths with fewer nodes than this give a network-bound mode no share.
constexpr int kMinimumPathNodes = 4;
const char* const kTableOpenError = kZonePairTableFailure;
} // namespace

// F is the impedance an external zone gets, in the network's own measure, because it is fed to the
// decay function in place of a path length. U is the minimum impedance turned the other way, into
// data units, because ModeValues compares it with the matrix distance and not with the path.
void NetworkModeLimits(const CNetworkDescription& network, int dataUnit, double externalImpedance,
    MeasureUnit externalUnit, double minimumImpedance, double& F, double& U)
{
    const double M = DistanceUnitFactor(DATA_MILES, static_cast<int>(externalUnit)); // miles in one setup unit
    const double E = DistanceUnitFactor(dataUnit, OUT_MILES); // data units in a mile
    // Data units in one setup unit, so a setup distance times this factor is a distance in data
    // units.
    const double setup = DistanceUnitFactor(dataUnit, static_cast<int>(externalUnit));
    switch (network.measurement) {
    case NetworkWeight::Distance: {
        const double unit = DistanceUnitFactor(dataUnit, static_cast<int>(network.distanceUnit));
        // Through data units into the network's distance unit: with data in meters, 5 kilometers
        // outside and a network in miles, F is 5 * 1000 / 1609.344 = 3.107. A minimum of 0.5 miles
        // gives U = 804.672 meters.
        F = externalImpedance * setup / unit;
        U = minimumImpedance * unit;
        break;
    }
    case NetworkWeight::TravelTime: {
        // At 25 miles per hour: hours, minutes or seconds (another index
        // counts as hours).
        static const double perMile[3] = {0.04, 2.4, 144.0};
        // The reciprocals of perMile (2.4 minutes a mile is 25/60 miles a minute); change both
        // arrays together or F and U will assume different speeds.
        static const double milesPer[3] = {25.0, 25.0 / 60.0, 25.0 / 3600.0};
        const TravelTimeUnit unit = network.timeUnit;
        const bool listed
            = unit == TravelTimeUnit::Hours || unit == TravelTimeUnit::Minutes || unit == TravelTimeUnit::Seconds;
        // The unit's number indexes both arrays, so the three listed units have to keep the
        // numbers 0 to 2 in the arrays' order.
        const int t = listed ? static_cast<int>(unit) : 0;
        // In minutes, 10 miles outside gives F = 24. A minimum of 3 minutes is 1.25 miles, so with
        // data in meters U is 2011.68.
        F = M * externalImpedance * perMile[t];
        U = E * minimumImpedance * milesPer[t];
        break;
    }
    case NetworkWeight::Speed:
        // Link costs under speeds are hours: so are F and the threshold.
        F = M * externalImpedance * 0.04;
        // Hours at 25 miles per hour become miles, then data units: a minimum of 0.1 hours is 2.5
        // miles.
        U = E * minimumImpedance * 25.0;
        break;
    case NetworkWeight::TravelCost: {
        const double unit = DistanceUnitFactor(dataUnit, static_cast<int>(network.costUnit));
        F = setup * externalImpedance * network.costPerUnit / unit;
        // The inverse of the line above: cost back to distance. A cost of 0 per unit has no
        // inverse, so U becomes 0 and no distance falls below it.
        U = network.costPerUnit != 0.0 ? unit * minimumImpedance / network.costPerUnit : 0.0;
        break;
    }
    default:
        // No conversion to a network measure here: F is in data units and the minimum is taken to
        // be in them already.
        F = externalImpedance * setup;
        U = minimumImpedance;
        break;
    }
}

// Defaulted in this file, after the includes that complete the types held through owning pointers;
// deleting what those pointers own needs the complete types.
CModeSplitWork::CModeSplitWork() = default;
CModeSplitWork::CModeSplitWork(CModeSplitWork&&) noexcept = default;
CModeSplitWork& CModeSplitWork::operator=(CModeSplitWork&&) noexcept = default;
CModeSplitWork::~CModeSplitWork() = default;

namespace {
bool IsExternalRow(const CModeSplitResult& result, int i)
{
    // Only the last origin can be the external row; a zone with that identifier in any other place
    // is split by its distances like the rest. The index must be within the identifiers.
    return i == result.OriginCount() - 1 && IsExternalZone(result.originIds[static_cast<std::size_t>(i)]);
}

// Returns an empty string on success, otherwise the message for the report. Identifiers are
// matched to points by position alone: record i names point i, so the table must be in the order
// of the point set. Surplus records are ignored, while too few are refused.
std::string ReadIds(
    const std::string& file, const std::string& column, int count, bool origin, std::vector<std::string>& ids)
{
    const std::string side = origin ? "Predicted origin file error." : "Predicted destination file error.";
    const std::string mismatch
        = origin ? "Number mismatch or no selected field." : "Number mismatch or no selected field..";
    const std::string name = TrimWhitespace(file);
    if (name.empty() || TrimWhitespace(column).empty())
        return side;
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(name, true))
        return side + " " + name + (table.GetErrorText().empty() ? std::string() : ": " + table.GetErrorText());
    const int field = table.FindField(TrimWhitespace(column));
    // A column the table lacks yields no identifiers: the same as too few.
    if (field < 0 || table.GetRecordCount() < count)
        return mismatch;
    ids.clear();
    for (int i = 0; i < count; ++i)
        ids.push_back(TrimWhitespace(table.ReadText(i, field)));
    return std::string();
}

std::string ReadTrips(const CModeSplitSettings& s, CModeSplitState& state)
{
    // Records are matched to pairs by position: record p belongs to origin p / n and destination p
    // % n. With 3 origins and 4 destinations the file needs exactly 12 records, and record 7 is
    // origin 1, destination 3. The identifiers have to be read before this, since the zone counts
    // are used here while the coordinates are not yet filled.
    CModeSplitResult& result = state.result;
    const std::string name = TrimWhitespace(s.tripFile);
    // A named file that is not there is said so (its column list was empty
    // because the page could not read it).
    std::error_code missing;
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // there.
    if (!name.empty() && !std::filesystem::exists(name, missing))
        return "Predicted origin-destination trip file " + name + " does not exist.";
    if (name.empty() || TrimWhitespace(s.tripsName).empty())
        return "Predicted origin-destination trip file is empty .";
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(name, true))
        return "Predicted origin-destination trip file cannot be opened: " + name
            + (table.GetErrorText().empty() ? std::string() : " (" + table.GetErrorText() + ")");
    // Widened before the multiplication, so that large zone counts do not overflow int ahead of
    // the comparison.
    const long long pairs = static_cast<long long>(result.OriginCount()) * result.DestinationCount();
    if (table.GetRecordCount() != pairs)
        return "Predicted origin-destination file is mismatched with the origin, destination file.";
    const int field = table.FindField(TrimWhitespace(s.tripsName));
    if (field < 0)
        return "Predicted trips column " + TrimWhitespace(s.tripsName) + " is not in " + name + ".";
    // Read once, here: the rows then share nothing but the array.
    state.predicted.assign(static_cast<std::size_t>(pairs), 0.0);
    result.skippedTrips = 0;
    for (long long p = 0; p < pairs; ++p) {
        const int r = static_cast<int>(p);
        // Null, NaN and infinite values all end in the else branch: the pair keeps the 0 from
        // assign and is counted for the report. An infinity let through would spoil the shares of
        // its pair.
        const double v = table.IsNull(r, field) ? NAN : table.ReadDouble(r, field);
        if (std::isfinite(v)) {
            state.predicted[static_cast<std::size_t>(p)] = v;
        } else {
            ++result.skippedTrips;
        }
    }
    table.Close();
    return std::string();
}

// The modes: their units, functions and limits; an error when one cannot
// be made.
std::string PrepareModes(const CModeSplitSettings& s, const CPointSet& primary, CModeSplitState& state)
{
    const int dataUnit = primary.GetDataUnit();
    for (int k = 0; k < kModeCount; ++k) {
        const CModeSettings& ms = s.modes[k];
        CModeSplitMode& mode = state.result.modes[static_cast<std::size_t>(k)];
        CModeSplitWork& work = state.work[static_cast<std::size_t>(k)];
        mode.used = ms.used;
        // False for an unused mode, so later steps can test this flag without testing used as
        // well.
        mode.network = ms.used && ms.networkUsed == ImpedanceSource::Network;
        mode.name = ms.name;
        // An unused mode keeps a null function, and that is what SplitRow tests to leave it out.
        if (!mode.used)
            continue;
        try {
            // Defaults for a mode measured directly, in data units. F is the distance from an
            // external zone, and G replaces a distance of 0 with a quarter of the mode's unit: for
            // miles over data in meters, 402.336.
            mode.F = s.externalImpedance * primary.GetUnitFactor(static_cast<int>(s.externalImpedanceUnit));
            mode.G = 0.25 * primary.GetUnitFactor(static_cast<int>(ms.distanceUnit));
            mode.U = ms.minimumImpedance;
            if (mode.network)
                NetworkModeLimits(ms.network, dataUnit, s.externalImpedance, s.externalImpedanceUnit,
                    ms.minimumImpedance, mode.F, mode.U);
        } catch (const std::exception& e) {
            // A unit conversion that throws becomes an ordinary refusal, so preparation ends with
            // a message and not an exception.
            return e.what();
        }
        std::string error;
        // The distribution comes from the settings only when a formula is chosen; with a
        // calibration file a fixed one is passed. The unit given for a network mode has no lasting
        // effect, as the scale is set to 1 below.
        work.function = MakeDecayFunction(
            CDecayChoice {ms.useFormula != DecayForm::Formula, ms.calibrationFile,
                ms.useFormula == DecayForm::Formula ? ms.distribution : DecayFunctionType::NegativeExponential,
                ms.params[0], ms.params[1], ms.params[2], mode.network ? MeasureUnit::Miles : ms.distanceUnit},
            &primary, mode.functionName, error);
        // Checked after the call so that its name and error replace whatever MakeDecayFunction
        // left for an unknown distribution.
        if (ms.useFormula == DecayForm::Formula && !IsDecayFunction(ms.distribution)) {
            mode.functionName = "Unknown";
            error = "Unknown function specification!";
            work.function.reset();
        }
        // An error text and a missing function are both refusals; the function is dropped in
        // either case so that no row can evaluate it.
        if (!error.empty() || !work.function) {
            work.function.reset();
            return error.empty() ? "Unknown function specification!" : error;
        }
        // Network distances are in the network's measure already.
        if (mode.network)
            work.function->SetDistanceScale(1.0);
    }
    return std::string();
}

// The zone sets, their identifiers and the trips; an error when one cannot
// be read.
std::string PrepareZones(const CRowRoutineInputs& inputs, const CModeSplitSettings& s, CModeSplitState& state)
{
    CModeSplitResult& result = state.result;
    // At least one side has to be the primary file, and both may be, in which case origins and
    // destinations are the same point set.
    const InputFile o = s.predictOriginFile, d = s.predictDestFile;
    if (o == InputFile::Secondary && d == InputFile::Secondary)
        return "One of the O-D should be the primary file.";
    if (!IsInputFile(o) || !IsInputFile(d))
        return "File selection error.";
    const CPointSet* originSet = o == InputFile::Primary ? inputs.data : inputs.secondData;
    const CPointSet* destSet = d == InputFile::Primary ? inputs.data : inputs.secondData;
    if (!originSet)
        return "Predicted origin file error.";
    if (!destSet)
        return "Predicted destination file error.";
    // The table checks below are made against these counts. The first error stops the chain, so
    // the trips are read only once both identifier lists are complete.
    const int m = originSet->GetCount(), n = destSet->GetCount();
    std::string error = ReadIds(s.originTable, s.originIdName, m, true, result.originIds);
    if (error.empty())
        error = ReadIds(s.destTable, s.destIdName, n, false, result.destIds);
    if (error.empty())
        error = ReadTrips(s, state);
    if (!error.empty())
        return error;
    // Appended in point order, so coordinates, identifiers and matrix rows share one index for a
    // zone.
    AppendZoneCoordinates(*originSet, result.ox, result.oy);
    AppendZoneCoordinates(*destSet, result.dx, result.dy);
    for (CModeSplitMode& mode : result.modes)
        if (mode.used)
            mode.trips.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(n), 0.0);
    // The external zone's drawing position over the other origins.
    const int drawn = m > 1 && IsExternalRow(result, m - 1) ? m - 1 : m;
    // An external last origin is left out of its own placement: of 10 origins, 9 count. When it is
    // the only origin it is kept, so the count does not drop to 0.
    ExternalZonePosition(
        s.externalPosition, result.ox, result.oy, drawn, s.externalX, s.externalY, result.externalX, result.externalY);
    // Rows are origins and columns destinations, the layout AddModeSplitRow checks and the trip
    // arrays follow.
    state.matrix = GetDistanceMatrix(*originSet, *destSet);
    return std::string();
}

CModeSplitState PrepareModeSplit(const CRowRoutineInputs& inputs, const CModeSplitSettings& s)
{
    CModeSplitState state;
    std::string& error = state.result.error;
    if (!inputs.data) {
        error = "Predicted origin file error.";
        return state;
    }
    // Modes come before zones, so a bad function is reported before any table is opened.
    error = PrepareModes(s, *inputs.data, state);
    if (error.empty())
        error = PrepareZones(inputs, s, state);
    if (!error.empty())
        state.matrix.reset();
    return state;
}

std::vector<std::shared_ptr<CRowIterator>> ModeSplitSources(const CModeSplitState& state)
{
    // A refused preparation leaves no matrix, so there is no source, no row is produced and
    // nothing waits on the network flags.
    if (!state.matrix)
        return {};
    return {state.matrix};
}

// The functions are made ready and the networks built (the rows wait for
// them; they give up when that fails or the run was stopped).
void BuildModeNetworks(CModeSplitState& state, const CRowRoutineInputs& inputs, const CModeSplitSettings& s, CExecutor&,
    CProgress& progress)
{
    // Neither flag is set here, which is harmless because a refused run has no rows waiting for
    // one.
    if (!state.result.error.empty())
        return;
    try {
        // Done before networksReady is set, as rows evaluate these functions as soon as they see
        // that flag. The refusal thrown here passes through the catch below, which releases the
        // rows.
        for (CModeSplitWork& work : state.work)
            if (work.function && !work.function->Initialize())
                throw CInputRefusal(work.function->GetError());
        for (int k = 0; k < kModeCount && !progress.IsStopped(); ++k) {
            CModeSplitWork& work = state.work[static_cast<std::size_t>(k)];
            if (!state.result.modes[static_cast<std::size_t>(k)].network)
                continue;
            CWaitWindow wait("Building network... Please wait...");
            work.nodes = BuildStreetNetwork(s.modes[k].network, inputs.data->GetDataUnit(), false);
            // Built for the destinations once, so that each row later supplies only its origin and
            // a path search.
            work.skims = std::make_unique<CNetworkSkims>(*work.nodes->GetNetwork(), state.result.dx, state.result.dy);
        }
    } catch (...) {
        // Set before the exception leaves: without it the rows would keep polling in
        // AddModeSplitRow with nobody left to release them.
        state.givenUp->store(true);
        throw;
    }
    // A stop may have ended the loop with networks still unbuilt, so the rows must give up and not
    // be told that all is ready.
    if (progress.IsStopped())
        state.givenUp->store(true);
    else
        state.networksReady->store(true);
}

void ModeValues(const CModeSplitState& state, const CModeSplitMode& mode, CModeSplitWork& work, int i, const double* d,
    double* out, std::vector<double>& values, std::vector<int>& counts)
{
    // Fills out with the mode's raw decay values from origin i to the n destinations; SplitRow
    // turns them into trips. The matrix row d is shared by the modes and stays unchanged, while
    // values and counts are scratch buffers reused from mode to mode.
    const int n = state.result.DestinationCount();
    const bool external = IsExternalRow(state.result, i);
    values.assign(d, d + n);
    if (mode.network) {
        if (external) {
            // No path is searched from the external zone. Each destination gets F, and a node
            // count just large enough to pass the test below.
            std::fill(values.begin(), values.end(), mode.F);
            counts.assign(static_cast<std::size_t>(n), kMinimumPathNodes);
        } else {
            counts.resize(static_cast<std::size_t>(n));
            std::unique_ptr<CPathSearch> search;
            {
                // Path searches are pooled per mode. The lock covers only taking one out and
                // putting it back, so the search itself runs in parallel; a row that finds the
                // pool empty makes a new one, and the pool grows no larger than the number of rows
                // at work together.
                std::lock_guard<std::mutex> guard(*work.searchGuard);
                if (!work.searches.empty()) {
                    search = std::move(work.searches.back());
                    work.searches.pop_back();
                }
            }
            if (!search)
                search = std::make_unique<CPathSearch>(work.nodes->GetNetwork()->GetTree());
            // Replaces the copied matrix distances with path lengths in the network's measure and
            // fills the node count of each path.
            work.skims->DistanceAndPathNodeCountRow(*search, state.result.ox[static_cast<std::size_t>(i)],
                state.result.oy[static_cast<std::size_t>(i)], values.data(), counts.data());
            std::lock_guard<std::mutex> guard(*work.searchGuard);
            work.searches.push_back(std::move(search));
        }
        work.function->Evaluate(static_cast<unsigned>(n), values.data(), out);
        // The minimum is tested against the matrix distance in data units, which is why U was
        // converted to them. A path of 3 nodes gives no share, one of 4 does. Both tests hold for
        // the external row too, whose matrix distances come from its own coordinates.
        for (int j = 0; j < n; ++j)
            if (d[j] < mode.U || counts[static_cast<std::size_t>(j)] < kMinimumPathNodes)
                out[j] = 0.0;
        return;
    }
    // The mode's own copy of the distances: another mode's lengths never
    // reach it.
    for (double& v : values)
        if (external)
            v = mode.F;
        else if (v == 0.0)
            v = mode.G;
    // Zero distances have become G by now, so a function that divides by the distance or takes its
    // logarithm still has a value for a zone paired with itself.
    work.function->Evaluate(static_cast<unsigned>(n), values.data(), out);
}

void SplitRow(CModeSplitState& state, int i, const double* d)
{
    const int n = state.result.DestinationCount();
    // Start of the row's slice in pair order, the same numbering as the records of the trip file.
    const std::size_t base = static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    std::vector<double> values;
    std::vector<int> counts;
    double* rows[kModeCount] = {};
    for (std::size_t k = 0; k < static_cast<std::size_t>(kModeCount); ++k) {
        CModeSplitMode& mode = state.result.modes[k];
        CModeSplitWork& work = state.work[k];
        if (!work.function)
            continue;
        // The trip array itself serves as working space: it holds the decay values first and the
        // trips after the loop below. An unused mode leaves its pointer null.
        rows[k] = &mode.trips[base];
        ModeValues(state, mode, work, i, d, rows[k], values, counts);
    }
    for (int j = 0; j < n; ++j) {
        const double P = state.predicted[base + static_cast<std::size_t>(j)];
        double S = 0.0;
        for (double* r : rows)
            if (r)
                S += r[j];
        // S is 0 when no mode gives the pair a value; dividing by that, or by an infinite or NaN
        // sum, would write NaN into the trips. The pair's predicted trips then appear in no mode.
        if (S == 0.0 || !std::isfinite(S)) {
            // Assigned to no mode.
            for (double* r : rows)
                if (r)
                    r[j] = 0.0;
            continue;
        }
        double T = 0.0;
        for (double* r : rows)
            if (r) {
                // The share times the pair's trips: decay values 0.6 and 0.2 with P = 40 give S =
                // 0.8 and trips of 30 and 10.
                r[j] = r[j] / S * P;
                T += r[j];
            }
        // Rescales by what rounding left, so that the modes add up to P as closely as doubles
        // allow. T is 0 when P is 0, and P / T would then be NaN.
        if (T != 0.0)
            for (double* r : rows)
                if (r)
                    r[j] *= P / T;
    }
}

void AddModeSplitRow(CModeSplitState& state, CDistanceRow& row, int)
{
    // Until the networks are built (or they could not be, or the run was
    // stopped).
    while (!state.networksReady->load()) {
        // Returning here leaves the row's trips at the 0 they were allocated with.
        if (state.givenUp->load())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int i = row.GetIndex(), n = row.GetCount();
    // A row that does not fit the zone counts would address cells outside its slice, so it is
    // dropped.
    if (i < 0 || i >= state.result.OriginCount() || n != state.result.DestinationCount())
        return;
    // Counted after the wait, so rows that gave up add nothing; FinishModeSplit reads the total
    // from the shared counter.
    CountUnjoinedPairs(row, *state.unjoined);
    SplitRow(state, i, row.GetValues());
}

CModeSplitResult FinishModeSplit(
    CModeSplitState& state, const CRowRoutineInputs&, const CModeSplitSettings&, CProgress&)
{
    // The state's result is moved from here on; the counter and the flag are kept outside it and
    // can still be read.
    CModeSplitResult result = std::move(state.result);
    result.unjoinedPairs = state.unjoined->load();
    result.givenUp = state.givenUp->load();
    // Every row is in: the functions, networks and path searches go.
    for (CModeSplitWork& work : state.work)
        work = CModeSplitWork();
    // The sorted lists stay empty after an error; the outputs and the page test the error before
    // they use them.
    if (!result.error.empty())
        return result;
    // Most trips first; equal trips in pair order.
    for (CModeSplitMode& mode : result.modes) {
        if (!mode.used)
            continue;
        // Holds pair numbers, not trips, so that trips stays in pair order for the tables: trips
        // 2, 5, 5, 0 give 1, 2, 0, 3.
        mode.sorted.resize(mode.trips.size());
        std::iota(mode.sorted.begin(), mode.sorted.end(), 0);
        std::stable_sort(mode.sorted.begin(), mode.sorted.end(), [&mode](int a, int b) {
            return mode.trips[static_cast<std::size_t>(a)] > mode.trips[static_cast<std::size_t>(b)];
        });
    }
    return result;
}

// The tables; empty, or why one could not be written.
std::string WriteModeTables(const CModeSplitSettings& s, const CModeSplitResult& result)
{
    const COutputSelection& out = s.resultOutput;
    // Output switched off or without a file name counts as success, with nothing written.
    if (out.code == 0 || TrimWhitespace(out.fileName).empty())
        return std::string();
    const int m = result.OriginCount(), n = result.DestinationCount();
    for (int k = 0; k < kModeCount; ++k) {
        const CModeSplitMode& mode = result.modes[static_cast<std::size_t>(k)];
        if (!mode.used)
            continue;
        // Numbered by the mode's place in the settings, not by count: with the first and third in
        // use, the files are TMode1 and TMode3.
        const std::string path = PrefixFileName(out.fileName, "TMode" + std::to_string(k + 1));
        std::string reason;
        const bool written = WriteTableAside(
            ResultTablePath(path, "", CDbfFile::MODE_DBF), CDbfFile::MODE_DBF,
            [&](CDbfFile& table) {
                // The order of the fields fixes the column numbers 0 to 6 used in the writes
                // below. ok guards each later step and both loops, so the first failure ends the
                // table.
                bool ok = table.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0)
                    && table.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
                for (const char* name : {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "PREDTRIPS"})
                    ok = ok && table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
                // Every pair in pair order, from the mode's array.
                for (int i = 0; ok && i < m; ++i)
                    for (int j = 0; ok && j < n; ++j) {
                        const int r = i * n + j;
                        const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                        ok = table.WriteText(r, 0, result.originIds[a]) && table.WriteText(r, 1, result.destIds[b])
                            && table.WriteDouble(r, 2, result.ox[a]) && table.WriteDouble(r, 3, result.oy[a])
                            && table.WriteDouble(r, 4, result.dx[b]) && table.WriteDouble(r, 5, result.dy[b])
                            && table.WriteDouble(r, 6, mode.trips[static_cast<std::size_t>(r)]);
                    }
                return ok;
            },
            reason);
        // The first failure ends the writing; tables of earlier modes stay on disk.
        if (!written)
            return std::string(kTableOpenError) + " " + path + ": " + reason;
    }
    return std::string();
}

void WriteModeLayers(
    const CRowRoutineInputs& inputs, const CModeSplitSettings& s, const CModeSplitResult& result, long long links)
{
    // Points and links have separate try blocks inside the mode loop, so one layer that fails does
    // not hold back the others. Only the last failure's text is kept, and it is reported once at
    // the end.
    const int m = result.OriginCount(), n = result.DestinationCount();
    std::string layerError;
    for (int k = 0; k < kModeCount; ++k) {
        const CModeSplitMode& mode = result.modes[static_cast<std::size_t>(k)];
        if (!mode.used)
            continue;
        const std::string number = std::to_string(k + 1);
        // The intra-zonal trips, in pair order.
        if (s.pointsOutput.code != 0) {
            try {
                const std::string prefix = "TripMode" + number + "Points";
                if (std::unique_ptr<CFileOutput> points = CreateLayerOutput(inputs.context, s.pointsOutput, prefix)) {
                    for (int i = 0; i < m; ++i)
                        for (int j = 0; j < n; ++j) {
                            const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                            // A pair is intra-zonal only when both coordinates and the identifier
                            // agree exactly; two zones at the same place with different
                            // identifiers are left out.
                            if (result.ox[a] != result.dx[b] || result.oy[a] != result.dy[b]
                                || result.originIds[a] != result.destIds[b])
                                continue;
                            CPointShape point(prefix, result.ox[a], result.oy[a]);
                            point.WriteWithRecord(*points, result.originIds[a], result.destIds[b],
                                mode.trips[a * static_cast<std::size_t>(n) + b], 0.0);
                        }
                    points->Close();
                }
            } catch (const std::exception& e) {
                layerError = e.what();
            }
        }
        if (s.linksOutput.code == 0)
            continue;
        try {
            const std::string prefix = "TripMode" + number;
            if (std::unique_ptr<CFileOutput> lines = CreateLayerOutput(inputs.context, s.linksOutput, prefix)) {
                // The layer is made even when it gets no line.
                lines->Open(3, true, false, false);
                // A negative number draws no line, as 0 does.
                const long long count = std::clamp<long long>(links, 0, static_cast<long long>(mode.sorted.size()));
                for (long long r = 0; r < count; ++r) {
                    const int p = mode.sorted[static_cast<std::size_t>(r)];
                    // Undoes i * n + j: with 4 destinations, pair 7 is origin 1 and destination 3.
                    const std::size_t i = static_cast<std::size_t>(p / n), j = static_cast<std::size_t>(p % n);
                    const bool external = IsExternalZone(result.originIds[i]);
                    // A line from the external zone starts at the drawing position found in
                    // PrepareZones, not at the coordinates in its point file.
                    const double xs[2] = {external ? result.externalX : result.ox[i], result.dx[j]};
                    const double ys[2] = {external ? result.externalY : result.oy[i], result.dy[j]};
                    CAttributedShape line(prefix, xs, ys, 2);
                    line.Write(*lines, result.originIds[i], result.destIds[j], mode.trips[static_cast<std::size_t>(p)],
                        0.0, false);
                }
                lines->Close();
            }
        } catch (const std::exception& e) {
            layerError = e.what();
        }
    }
    if (!layerError.empty())
        ReportLayerFailure(layerError);
}

// The tables and the layers; the error that replaces the window when a
// table could not be written (none: written).
std::vector<std::string> WriteModeSplitOutputs(
    CRunOutputs& routine, const CRowRoutineInputs& inputs, const CModeSplitSettings& s, const CModeSplitResult& result)
{
    // No lines are returned because the page takes the error from the result itself; the routine
    // is only told that the run failed.
    if (!result.error.empty() || result.givenUp) {
        routine.NoteFailure();
        return {};
    }
    // The returned line takes the place of the window, and the layers are not written.
    if (std::string failure = WriteModeTables(s, result); !failure.empty()) {
        routine.NoteFailure();
        return {failure};
    }
    // The number of links is cut toward zero: 12.7 draws 12 lines.
    WriteModeLayers(inputs, s, result, static_cast<long long>(std::trunc(s.linkNum)));
    return {};
}

int ModeSplitRowCount(const CModeSplitResult& result)
{
    return result.error.empty() && !result.givenUp ? result.OriginCount() * result.DestinationCount() : 0;
}

std::vector<std::string> ModeSplitPage(
    const CModeSplitSettings& s, const CModeSplitResult* result, const CRowPageState& state)
{
    CZonePairPage page;
    page.header = {"Mode split:", RuleText(26), ""};
    page.input
        = {"", "    Predicted origin file:   " + s.originTable, "    Predicted destination file:   " + s.destTable,
            "    Predicted origin-destination trip file:   " + TrimWhitespace(s.tripFile)};
    // While there is no result, or after the run gave up, the page stays at its header and input
    // lines and is never marked ready.
    if (result && !result->givenUp) {
        if (result->skippedTrips > 0)
            page.input.push_back(Format("    Trip records without a number (taken as 0): %d", result->skippedTrips));
        // The table that could not be written replaces the window.
        page.error = result->error;
        // Brings in the lines WriteModeSplitOutputs returned, so it has to come before the test of
        // page.error below.
        TakeOutputLines(page, state.outputLines);
        page.ready = true;
        page.unjoinedPairs = result->unjoinedPairs;
    }
    if (page.ready && page.error.empty()) {
        // first counts from 0 and last is one past the end, hence first + 1 in the heading and
        // last - first for the number shown.
        const auto [first, last] = RowWindow(state.firstRow, ModeSplitRowCount(*result));
        std::string heading1 = "    Origin    Dest      ", heading2 = "    ID        ID   ";
        for (int k = 0; k < kModeCount; ++k)
            if (result->modes[static_cast<std::size_t>(k)].used) {
                heading1 += "Mode" + std::to_string(k + 1) + "        ";
                heading2 += Format(" %8s     ", result->modes[static_cast<std::size_t>(k)].name.c_str());
            }
        page.window = {"", Format("    Displaying %d points(s) starting from %d", last - first, first + 1), "",
            heading1, heading2};
        const int n = result->DestinationCount();
        for (int row = first; row < last; ++row) {
            const std::size_t i = static_cast<std::size_t>(row / n), j = static_cast<std::size_t>(row % n);
            std::string line = Format("  %6s    %6s", result->originIds[i].c_str(), result->destIds[j].c_str());
            for (const CModeSplitMode& mode : result->modes)
                if (mode.used)
                    line += Format("      %.5f", mode.trips[static_cast<std::size_t>(row)]);
            page.window.push_back(line);
        }
    }
    return ZonePairPageLines(page, state.start, state.end);
}

CRowView ModeSplitView(const CRowRoutineInputs&, const CModeSplitSettings& s, const CModeSplitResult* result)
{
    // The view keeps a reference to the settings and a pointer to the result, so both must outlive
    // it. The page is built anew from them for each row window.
    return ZonePairView(result ? ModeSplitRowCount(*result) : 0,
        [&s, result](const CRowPageState& state) { return ModeSplitPage(s, result, state); });
}
} // namespace

const CRowRoutineDefinition<CModeSplitSettings, CModeSplitState, CModeSplitResult> kModeSplitRoutine {
    .shortName = "ModeSplit",
    .longName = "Mode split",
    .prepare = &PrepareModeSplit,
    .rowSources = &ModeSplitSources,
    .mainStep = &BuildModeNetworks,
    .addRow = &AddModeSplitRow,
    .finish = &FinishModeSplit,
    .outputs = &WriteModeSplitOutputs,
    .view = &ModeSplitView};

std::vector<CRoutineRow> ModeSplitRows()
{
    return {SwitchRow(35, RoutineOf("CCalcModeSplit", kModeSplitRoutine), &CModeSplitSettings::split)};
}

/*
 * Assigns the trips of an origin-destination table to a street network and writes what comes of
 * it: routes of the largest pairs, volumes per link, points for trips that stay in place, a
 * transit line layer and one-way flags. NetworkAssign does the reading and the computing and
 * leaves its data in the result; WriteAssignment then turns that data into layers and network
 * copies, adding its failures to the same result; ReportAssignment prints from it. The result's
 * network pointer is good only until WriteAssignment ends, so anything that needs the network has
 * to happen before that.
 */
#include "routines/traveldemand/CalcNetworkAssign.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <strings.h>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/Network.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/formats/ShapeFile.h"
#include "data/geometry/ResultShape.h"
#include "platform/FileReplacement.h"
#include "platform/HostServices.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/NetworkLoads.h"
#include "routines/traveldemand/PercentProgress.h"
#include "platform/StringTrim.h"

namespace {
// The output code that stands for a shapefile when the load and one-way outputs are written.
constexpr int kShapefileCode = 2;
// Trip records above which reading and sorting each put up a wait window; exactly 1000000 records
// show none.
constexpr long kWaitThreshold = 1000000;

bool IsNone(const std::string& name)
{
    return strcasecmp(TrimWhitespace(name).c_str(), "<None>") == 0;
}

// The name with its last four characters removed when they are the tail.
std::string WithoutExtension(const std::string& name, const char* tail)
{
    // Four characters are cut whatever the tail's length, so the tail has to be a dot and three
    // letters. Case is ignored: "roads.SHP" gives "roads", while "roads.dbf" asked with ".shp"
    // comes back whole.
    return name.size() >= 4 && EndsWithIgnoringCase(name, tail) ? name.substr(0, name.size() - 4) : name;
}

// Copies a file into the group's temporary for the target; false with the
// reason when the source cannot be read (a fault of the network's files,
// `sourceFault`) or the copy cannot be made or written (an output not
// written: noted for the session).
bool CopyIntoGroup(
    CFileReplacement& group, const std::string& source, const std::string& target, std::string& why, bool& sourceFault)
{
    // Binary on both sides, so the bytes of the .shp and .shx arrive unchanged, with no line-end
    // translation.
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        sourceFault = true;
        why = source + ": cannot be opened for reading";
        return false;
    }
    // The group hands out the path to write to; the target itself is left alone until the caller
    // commits the group.
    std::string temporary;
    try {
        temporary = group.Add(target);
    } catch (const std::exception& e) {
        NoteWriteFailure();
        why = e.what();
        return false;
    }
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Flushed before the stream is tested, as a full disk may show only when the buffered bytes
    // are really written.
    out.flush();
    if (in.bad()) {
        sourceFault = true;
        why = source + ": cannot be read";
        return false;
    }
    if (!out) {
        NoteWriteFailure();
        why = target + ": cannot be written";
        return false;
    }
    return true;
}

// The field kinds of a copied table: text 32, integer 12, decimal 15.6.
void AddCopiedField(CDbfFile& table, const std::string& name, int kind)
{
    // The source's own width and decimals are not carried over: a decimal field is written with
    // six decimals and a text field has room for 32 characters. A kind that is neither decimal nor
    // integer becomes text.
    if (kind == CDbfFile::FIELD_DECIMAL)
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    else if (kind == CDbfFile::FIELD_INTEGER)
        table.AddField(name, CDbfFile::FIELD_INTEGER, 12, 0);
    else
        table.AddField(name, CDbfFile::FIELD_TEXT, 32, 0);
}

// Null when there is no source, when the source is not a street network, or when its nodes are not
// a CNetworkPointSet; NetworkAssign takes null as "no network to work on".
const CNetworkPointSet* NetworkSetOf(CNetworkDistanceSource* source)
{
    auto* network = dynamic_cast<CNetwork*>(source);
    return network ? dynamic_cast<const CNetworkPointSet*>(&network->GetNodeSet()) : nullptr;
}

// The table of a segment network's From X variable.
std::string FromXTable(const CNetworkDescription& d)
{
    // Both start at -1 so that a variable bound to no file gives an empty name instead of an index
    // into the files.
    int file = -1, column = -1;
    d.segmentFiles.GetVariable(VAR_X, file, column);
    const CDataFileInfo* info = file >= 0 ? d.segmentFiles.GetFile(file) : nullptr;
    return info ? info->m_fileName : std::string();
}

// The network's file: its shapefile, or the table of its From X variable.
std::string NetworkFileName(const CNetworkDescription& d)
{
    return d.inputType == NetworkInput::Shapefile ? TrimWhitespace(d.shapefile) : FromXTable(d);
}
} // namespace

// ReadTrips fills the IDs in blocks of kTripBlock records, the last one shorter, so the quotient
// picks the block and the remainder the place in it: record kTripBlock + 5 is item 5 of block 1.
// There is no range check; the record must be below the number of records read.
const std::string& CNetworkAssignResult::OriginId(std::size_t record) const
{
    return originIdBlocks[record / kTripBlock][record % kTripBlock];
}

// Finds the destination's ID by the same block and remainder as OriginId; ReadTrips sizes both
// sets of blocks alike.
const std::string& CNetworkAssignResult::DestId(std::size_t record) const
{
    return destIdBlocks[record / kTripBlock][record % kTripBlock];
}

std::string VolFileName(const std::string& selectorName)
{
    const std::string name = WithoutExtension(selectorName, ".shp");
    if (TrimWhitespace(name).empty())
        return std::string();
    std::string folder, base, extension;
    SplitPath(name, folder, base, extension);
    return JoinPath(folder, "VOL" + base + extension);
}

std::string OneWayFileName(const std::string& selectorName, int code)
{
    if (code == kShapefileCode)
        return WithoutExtension(selectorName, ".shp");
    if (code == OUTPUT_DBF)
        return WithoutExtension(selectorName, ".dbf");
    return selectorName;
}

namespace {
// The outputs asked for.
struct CWanted {
    bool routes = false; // the route layer is wanted (not necessarily a file)
    bool points = false;
    bool loads = false;
    std::string volName;
    std::string oneWayName;

    explicit CWanted(const CNetworkAssignSettings& s)
    {
        const NetworkInput input = s.network.inputType;
        routes = s.outputs[CTN_OUT_ROUTES].code != OUTPUT_NONE;
        points = s.outputs[CTN_OUT_POINTS].code != OUTPUT_NONE;
        // Which output asks for volumes depends on the network: the load output for a shapefile,
        // the constructed layer for segment files. The other combination computes no loads.
        loads = (s.outputs[CTN_OUT_LOAD].code != OUTPUT_NONE && input == NetworkInput::Shapefile)
            || (s.outputs[CTN_OUT_CONSTRUCTED].code != OUTPUT_NONE && input == NetworkInput::SegmentFiles);
        volName = VolFileName(s.outputs[CTN_OUT_LOAD].fileName);
        oneWayName = OneWayFileName(s.outputs[CTN_OUT_ONEWAY].fileName, s.outputs[CTN_OUT_ONEWAY].code);
    }
};

// The transit stops' line IDs; false when the table does not match the
// primary points or lacks the column.
bool ReadTransitIds(const CNetworkAssignSettings& s, int n, CNetworkAssignResult& result)
{
    // A column with no primary file to read it from counts as "<None>".
    const bool withIds = !TrimWhitespace(s.primaryFile).empty() && !IsNone(s.transitColumn)
        && !TrimWhitespace(s.transitColumn).empty();
    // No column is not a failure: the IDs stay empty, and WriteTransitNetwork then joins every
    // consecutive pair of stops.
    if (!withIds)
        return true;
    CDbfFile table;
    table.SetQuiet(true);
    const bool opened = table.Open(TrimWhitespace(s.primaryFile), true);
    const int field = opened ? table.FindField(TrimWhitespace(s.transitColumn)) : -1;
    // Record r of the table is taken as the ID of point r, so the two counts must be equal; with
    // 40 points and 41 records the IDs could belong to the wrong stops.
    if (!opened || table.GetRecordCount() != n || field < 0)
        return false;
    result.transitIds.resize(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        result.transitIds[static_cast<std::size_t>(r)] = table.ReadText(r, field);
    return true;
}

// The trip table in file order; false when it cannot be opened or a stop
// was asked for. Blocks of records are read on the executor's workers, each
// with a handle of its own on the table.
bool ReadTrips(const CNetworkAssignSettings& s, CNetworkAssignResult& result, CExecutor& executor, CProgress& progress)
{
    const std::string path = TrimWhitespace(s.odFile);
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(path, true)) {
        result.error = kCannotOpenODError;
        result.endLine = std::string("    Error! ") + kCannotOpenODError;
        return false;
    }
    const int count = table.GetRecordCount();
    std::unique_ptr<CWaitWindow> wait;
    if (count > kWaitThreshold)
        wait = std::make_unique<CWaitWindow>("Reading file... Please wait...");
    int fields[CTN_COLUMN_COUNT];
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c) {
        const bool idColumn = c == CTN_ORIGIN_ID || c == CTN_DEST_ID;
        fields[c] = table.FindField(idColumn ? s.columnName[c] : TrimWhitespace(s.columnName[c]));
    }
    // Both arrays get their full size before the workers start. Each block then writes only its
    // own records, and nothing is resized while another worker is writing.
    result.trips.assign(static_cast<std::size_t>(count), CTripPair());
    result.valid.assign(static_cast<std::size_t>(count), 0);

    constexpr int kBlock = static_cast<int>(CNetworkAssignResult::kTripBlock);
    // Rounded up, so a last partial block is still read: two full blocks and one record more make
    // three. An empty table makes no blocks.
    const int blocks = (count + kBlock - 1) / kBlock;
    result.originIdBlocks.assign(static_cast<std::size_t>(blocks), {});
    result.destIdBlocks.assign(static_cast<std::size_t>(blocks), {});
    // One counter per block, so the workers share none; they are added up after the loop.
    std::vector<int> skipped(static_cast<std::size_t>(blocks), 0);
    // One slot per worker. Slot 0 stays empty because worker 0 reads through the table already
    // open.
    std::vector<std::unique_ptr<CDbfFile>> handles(static_cast<std::size_t>(std::max(1, executor.Workers())));
    // It only cuts work short and hands over no data, so relaxed ordering is enough.
    std::atomic<bool> stopped {false};
    executor.For(blocks, [&](int block, int worker) {
        if (stopped.load(std::memory_order_relaxed))
            return;
        // The calling thread's handle is the table opened above.
        CDbfFile* own = &table;
        if (worker > 0) {
            // Opened at the worker's first block and kept for its later ones, so a worker opens
            // the table once however many blocks it reads.
            std::unique_ptr<CDbfFile>& handle = handles[static_cast<std::size_t>(worker)];
            if (!handle) {
                handle = std::make_unique<CDbfFile>();
                handle->SetQuiet(true);
                if (!handle->Open(path, true))
                    throw CFileException(path, 0, handle->GetErrorText());
            }
            own = handle.get();
        }
        CDbfFile& file = *own;
        // Three outcomes: an absent column reads as 0 and the record stays valid; a null cell
        // reads as 0 and marks the record missing; a value that is not finite also marks it
        // missing. `missing` is only ever set here, so one bad cell among the five is enough to
        // skip the record.
        auto number = [&](int record, int column, bool& missing) {
            const int field = fields[column];
            if (field < 0)
                return 0.0; // a column that is not there reads as 0
            if (file.IsNull(record, field)) {
                missing = true;
                return 0.0;
            }
            const double value = file.ReadDouble(record, field);
            if (!std::isfinite(value))
                missing = true;
            return value;
        };
        // Cut to the record count, because the last block may be partial; the block's ID lists get
        // just that many entries.
        const int last = std::min(count, (block + 1) * kBlock);
        std::vector<std::string>& origins = result.originIdBlocks[static_cast<std::size_t>(block)];
        std::vector<std::string>& destinations = result.destIdBlocks[static_cast<std::size_t>(block)];
        origins.resize(static_cast<std::size_t>(last - block * kBlock));
        destinations.resize(origins.size());
        for (int r = block * kBlock; r < last; ++r) {
            const auto k = static_cast<std::size_t>(r);
            bool missing = false;
            CTripPair& t = result.trips[k];
            t.ox = number(r, CTN_ORIGIN_X, missing);
            t.oy = number(r, CTN_ORIGIN_Y, missing);
            t.dx = number(r, CTN_DEST_X, missing);
            t.dy = number(r, CTN_DEST_Y, missing);
            t.trips = number(r, CTN_PRED_TRIPS, missing);
            // A skipped record loads nothing.
            if (missing) {
                t.trips = 0.0;
                ++skipped[static_cast<std::size_t>(block)];
            }
            result.valid[k] = missing ? 0 : 1;
            // An ID column that is not there reads as empty text.
            const auto at = static_cast<std::size_t>(r - block * kBlock);
            if (fields[CTN_ORIGIN_ID] >= 0)
                origins[at] = TrimWhitespace(file.ReadText(r, fields[CTN_ORIGIN_ID]));
            if (fields[CTN_DEST_ID] >= 0)
                destinations[at] = TrimWhitespace(file.ReadText(r, fields[CTN_DEST_ID]));
        }
        // Only the calling thread asks the run whether to stop.
        if (worker == 0 && progress.IsStopped())
            stopped.store(true, std::memory_order_relaxed);
    });
    // A stop leaves tripsRead false and sets no error, so the caller ends the run without calling
    // it failed.
    if (stopped.load() || progress.IsStopped())
        return false;
    for (int n : skipped)
        result.skipped += n;
    result.records = count;
    result.tripsRead = true;
    return true;
}

// The progress over the routes and the loads; false once a stop was asked
// for.
class CAssignProgress {
public:
    CAssignProgress(CProgress& progress, long long total) : m_percent(progress), m_total(total) { }
    bool Advance(long long counter)
    {
        // The total must not be 0; the caller passes at least 1. With 200 routes and 1000 records
        // the total is 1200, so a counter of 200 gives 16 percent.
        const int percent = static_cast<int>(static_cast<double>(counter) * (100.0 / static_cast<double>(m_total)));
        // The window is updated, and the stop asked for, only when the whole percent changes,
        // which keeps calls made for many records cheap. The start value of -1 makes the first
        // call pass even at 0 percent.
        if (percent != m_last) {
            m_last = percent;
            m_percent.To(percent);
            if (m_percent.IsStopped())
                return false;
        }
        return true;
    }

private:
    CPercentProgress m_percent;
    long long m_total;
    int m_last = -1;
};
} // namespace

// Runs the steps in a fixed order and returns early as soon as nothing further is wanted: check
// the settings, read the transit IDs, read the trips, obtain the network, rank the pairs, find
// routes, load the links, take the one-way flags. It writes no files. What it leaves in the result
// (transitWanted, tripsRead, routesWanted, the network pointer) tells WriteAssignment which
// outputs have data.
CNetworkAssignResult NetworkAssign(
    const CRoutineInputs& inputs, const CNetworkAssignSettings& s, CExecutor& executor, CProgress& progress)
{
    CNetworkAssignResult result;
    const CWanted wanted(s);
    const CRunContext& context = inputs.context;
    if (s.networkChoice == NetworkSource::MeasurementPage && (wanted.routes || wanted.loads || s.checkOneWay)) {
        // The measurement page's network can be used only while distances are measured along a
        // network (type 2) and its nodes are a CNetworkPointSet.
        if (context.distanceType != 2 || !NetworkSetOf(context.network))
            result.refusal = kNotNetworkError;
    } else if ((wanted.routes || wanted.loads || wanted.points) && TrimWhitespace(s.odFile).empty()) {
        result.refusal = kEmptyODFileError;
    }
    if (!result.refusal.empty()) {
        // Copied to the error as well, since AssignmentView judges failure by the error alone.
        result.error = result.refusal;
        return result;
    }
    // 3. The transit network needs no street network.
    if (s.createTransit && s.outputs[CTN_OUT_TRANSIT].code != OUTPUT_NONE) {
        // A mismatch ends the whole run, not just the transit layer: WriteAssignment recognises
        // this end line and writes nothing.
        if (!ReadTransitIds(s, inputs.data.GetCount(), result)) {
            result.error = kTransitMismatchError;
            result.endLine = std::string("    Error! ") + kTransitMismatchError;
            return result;
        }
        result.transitWanted = true;
    }
    // 4. Nothing more asked for.
    const bool anything = wanted.routes || wanted.points || wanted.loads || s.outputs[CTN_OUT_LOAD].code != OUTPUT_NONE
        || s.outputs[CTN_OUT_CONSTRUCTED].code != OUTPUT_NONE || s.checkOneWay;
    if (!anything)
        return result;
    // 5. Reading.
    if (wanted.routes || wanted.loads || wanted.points) {
        if (!ReadTrips(s, result, executor, progress))
            return result;
    }
    // 7.
    const bool routeLayer = wanted.routes && MakesFileOutput(s.outputs[CTN_OUT_ROUTES].code);
    // A run that wants only the points ends here without building a network. The result's network
    // stays null, and WriteAssignment stops after the points.
    if (!(routeLayer || (s.outputs[CTN_OUT_LOAD].code != OUTPUT_NONE && !wanted.volName.empty())
            || s.outputs[CTN_OUT_CONSTRUCTED].code != OUTPUT_NONE || s.checkOneWay))
        return result;

    // 8. The network.
    const CNetworkPointSet* set = nullptr;
    if (s.networkChoice == NetworkSource::Alternative) {
        CWaitWindow wait("Building network... Please wait...");
        // The result owns a network built for this run, while `set` and the result's network
        // pointer only borrow it. A network of the measurement page is borrowed too, and
        // ownNetwork then stays empty.
        result.ownNetwork = BuildStreetNetwork(s.network, context.dataUnit, s.wantNodeIds);
        set = result.ownNetwork.get();
    } else {
        set = NetworkSetOf(context.network);
    }
    if (!set || !set->GetNetwork())
        throw CSpatialException(kNotNetworkError);
    result.network = set;
    CNetwork& network = *set->GetNetwork();
    const int links = set->GetEdgeCount();
    result.linkCount = links;
    const std::vector<CTripPair>& trips = result.trips;

    // 9. Ranking: most trips first, equal trips in file order.
    const long long records = static_cast<long long>(trips.size());
    // Record numbers of the valid trips, so a skipped record can never take one of the N places.
    std::vector<int> rank;
    long long top = 0;
    if (wanted.routes || wanted.loads) {
        std::unique_ptr<CWaitWindow> wait;
        if (records > kWaitThreshold)
            wait = std::make_unique<CWaitWindow>("Sorting trips... Please wait...");
        for (std::size_t r = 0; r < trips.size(); ++r)
            if (result.valid[r])
                rank.push_back(static_cast<int>(r));
        // Held between 0 and the valid records: asking for 500 routes with 120 valid records gives
        // 120, and a negative number gives 0.
        top = std::min<long long>(std::max(0, s.linkNum), static_cast<long long>(rank.size()));
        // Only the first N are wanted: ordered by trips and then record,
        // they are the first N of the stable order by trips.
        auto before = [&trips](int a, int b) {
            const double ta = trips[static_cast<std::size_t>(a)].trips, tb = trips[static_cast<std::size_t>(b)].trips;
            return ta > tb || (ta == tb && a < b);
        };
        // The whole list is sorted only when all of it is wanted; otherwise just the first `top`
        // places are put in order and the rest stay unordered. Nothing after this may read the
        // rank past `top`.
        const auto end = rank.begin() + static_cast<std::ptrdiff_t>(top);
        if (end == rank.end())
            std::sort(rank.begin(), end, before);
        else
            std::partial_sort(rank.begin(), end, rank.end(), before);
    }
    // Counts the pairs taken by rank, before those with equal ends are dropped and before it is
    // known which have a path.
    result.rankedRoutes = static_cast<int>(top);

    // 10. Progress over the routes and the loads.
    CAssignProgress advance(progress, std::max<long long>(1, (wanted.routes ? top : 0) + (wanted.loads ? records : 0)));
    long long counter = 0;

    // 11. Routes: the ranked pairs whose ends differ. With the loads, their
    // paths come from the trees the loads search.
    std::vector<int> ranked;
    // Pairs with equal ends are dropped after the cut to N and are not replaced: if 3 of the first
    // 10 start and end at the same place, 7 routes are searched.
    if (routeLayer) {
        for (long long k = 0; k < top; ++k) {
            const int r = rank[static_cast<std::size_t>(k)];
            const CTripPair& t = trips[static_cast<std::size_t>(r)];
            if (t.ox != t.dx || t.oy != t.dy)
                ranked.push_back(r);
        }
    }
    std::vector<CPairPath> paths;
    // Entry k of the paths belongs to ranked[k], so the two lists must keep the same order and
    // length. The node and link lists are moved out, so this must run once only, after the paths
    // are filled; a pair without a path is left out.
    auto keepRoutes = [&] {
        for (std::size_t k = 0; k < paths.size(); ++k)
            if (paths[k].found)
                result.found.push_back(CAssignedRoute {
                    ranked[k], paths[k].distance, std::move(paths[k].nodes), std::move(paths[k].links)});
        result.routesWanted = true;
    };
    // Used only when no loads are wanted; a separate search would otherwise repeat work that the
    // loading does anyway.
    if (routeLayer && !wanted.loads) {
        std::vector<CTripPair> ends;
        for (int r : ranked)
            ends.push_back(trips[static_cast<std::size_t>(r)]);
        FindPathsOnNetwork(network, ends, paths, executor);
        keepRoutes();
    }
    if (routeLayer) {
        // The routes count as done in one step, so the loads go on from `top` in the same
        // percentage.
        counter = top;
        if (!advance.Advance(counter))
            return result;
    }

    // 12. Loads.
    if (wanted.loads) {
        CLoadOptions options;
        const long long before = counter;
        // The loading counts its own records from 0; `before` shifts them behind the routes. False
        // from here asks the loading to stop.
        options.progress = [&advance, before](long long done) { return advance.Advance(before + done); };
        if (routeLayer) {
            options.routed = ranked;
            options.paths = &paths;
        }
        // On false the routes are not kept either: their paths are filled by this same call and
        // may be incomplete.
        if (!LoadTripsOnNetwork(network, links, trips, result.volumes, executor, options))
            return result;
        if (routeLayer)
            keepRoutes();
    }

    // 13. The one-way flags: 1 where no link runs the opposite way between
    // the same two node ids; 0 where one does, or the links keep no ids
    // (every link runs both ways).
    if (s.checkOneWay && s.outputs[CTN_OUT_ONEWAY].code != OUTPUT_NONE && !TrimWhitespace(wanted.oneWayName).empty()) {
        // Starts at 0 for every link, and only links that have an entry in the link table take its
        // mark.
        result.oneWay.assign(static_cast<std::size_t>(links), 0);
        const auto& table = set->GetLinkTable();
        for (std::size_t j = 0; j < table.size() && j < result.oneWay.size(); ++j)
            result.oneWay[j] = table[j].mark;
    }
    return result;
}

namespace {
// The run owner hears of a layer that failed; the report tells it.
void LayerFailure(CNetworkAssignResult& result, const std::string& error, std::string* line = nullptr)
{
    result.error = error;
    // With a line of its own the message is printed apart from the other failures. The transit
    // layer needs that, because the report can end before it reaches the failure lines.
    if (line)
        *line = error;
    else
        result.failureLines.push_back(error);
    ReportLayerFailure(error);
}

// Writes one of the run's layers; an error on the way fails the layer
// (LayerFailure) with the file's name and the reason.
template <class Write>
void WriteLayerOrFail(
    CNetworkAssignResult& result, const std::string& fileName, Write write, std::string* line = nullptr)
{
    // The error is caught as text so that one failed layer does not keep the later ones from being
    // written.
    std::string error;
    try {
        write();
    } catch (const std::exception& e) {
        error = fileName + ": " + e.what();
    }
    if (!error.empty())
        LayerFailure(result, error, line);
}

// A copy that failed: the network's own files, or the copy itself.
void CopyFailure(CNetworkAssignResult& result, const std::string& why, bool networkFault)
{
    result.error = why;
    // Once set it stays set: a later copy that fails for another reason must not clear the fault
    // of the network's files.
    result.networkFileError = result.networkFileError || networkFault;
    result.failureLines.push_back(ErrorBannerText());
    // The report gets the general message for a fault in the network's files; the exact reason is
    // still kept in the error.
    result.failureLines.push_back(networkFault ? std::string(kNetworkFileError) : why);
}

// Joins each stop to the one before it in file order, provided both have the same line ID. IDs A,
// A, B, B give two lines, 1-2 and 3-4; without IDs four stops give three lines. Stops of one line
// must therefore stand together in the file. Fewer than two points give no line.
void WriteTransitNetwork(const CRoutineInputs& inputs, const CNetworkAssignSettings& s, CNetworkAssignResult& result)
{
    const CPointSet& primary = inputs.data;
    const int n = primary.GetCount();
    const bool withIds = !result.transitIds.empty();
    WriteLayerOrFail(
        result, s.outputs[CTN_OUT_TRANSIT].fileName,
        [&] {
            if (std::unique_ptr<CFileOutput> layer
                = CreateLayerOutput(inputs.context, s.outputs[CTN_OUT_TRANSIT], "TNET")) {
                for (int i = 1; i < n; ++i) {
                    if (withIds
                        && result.transitIds[static_cast<std::size_t>(i - 1)]
                            != result.transitIds[static_cast<std::size_t>(i)])
                        continue;
                    const CDataPoint* a = primary.GetPoint(i - 1);
                    const CDataPoint* b = primary.GetPoint(i);
                    const double xs[2] = {a->x, b->x};
                    const double ys[2] = {a->y, b->y};
                    CAttributedShape line("TNET", xs, ys, 2);
                    if (line.Write(*layer, "", "", 0.0, 0.0, false))
                        ++result.transitLines;
                }
                // Closed inside the guarded function, so an error thrown on closing also counts as
                // a failure of the layer.
                layer->Close();
            }
        },
        &result.transitFailure);
}

// Covers the trips WriteRoutes cannot draw: valid records whose origin and destination share both
// coordinates and ID. It goes through all records, not just the ranked ones, and needs no network.
// Two zones at the same place with different IDs give no point.
void WriteRoutePoints(const CRoutineInputs& inputs, const CNetworkAssignSettings& s, CNetworkAssignResult& result)
{
    const COutputSelection& selection = s.outputs[CTN_OUT_POINTS];
    WriteLayerOrFail(result, selection.fileName, [&] {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(inputs.context, selection, "ROUTEPoints")) {
            for (std::size_t r = 0; r < result.trips.size(); ++r) {
                const CTripPair& t = result.trips[r];
                if (!result.valid[r] || t.ox != t.dx || t.oy != t.dy || result.OriginId(r) != result.DestId(r))
                    continue;
                CPointShape point("ROUTEPoints", t.ox, t.oy);
                if (point.WriteWithRecord(*layer, result.OriginId(r), result.DestId(r), t.trips, 0.0))
                    ++result.routePoints;
            }
            layer->Close();
        }
    });
}

// Builds each line from the trip's origin, the first network node, then for each link its interior
// vertices and its end node, and last the trip's destination. Without shape data a link is one
// straight piece between its nodes. The kept routes all have a path, which is why the first node
// can be read without a test.
void WriteRoutes(const CRoutineInputs& inputs, const CNetworkAssignSettings& s, CNetworkAssignResult& result)
{
    const CNetworkPointSet& set = *result.network;
    const COutputSelection& selection = s.outputs[CTN_OUT_ROUTES];
    const CNetwork& network = *set.GetNetwork();
    const bool shapes = s.network.inputType == NetworkInput::Shapefile;
    const std::vector<double>& shapePoints = set.GetShapePoints();
    WriteLayerOrFail(result, selection.fileName, [&] {
        std::unique_ptr<CFileOutput> layer = CreateLayerOutput(inputs.context, selection, "ROUTE");
        if (!layer)
            return;
        std::vector<double> xs, ys;
        for (const CAssignedRoute& route : result.found) {
            const CTripPair& t = result.trips[static_cast<std::size_t>(route.record)];
            xs.assign(1, t.ox);
            ys.assign(1, t.oy);
            double x = 0, y = 0;
            network.GetNodeLocation(route.nodes.front(), x, y);
            xs.push_back(x);
            ys.push_back(y);
            for (std::size_t j = 0; j + 1 < route.nodes.size(); ++j) {
                const int link = j < route.links.size() ? route.links[j] : -1;
                const int shape = shapes ? set.GetEdgeShape(link) : -1;
                if (shape >= 0) {
                    // Interior vertices, in stored order when the link was
                    // digitised from the route's last vertex, else reversed.
                    const int n = set.GetShapePointCount(shape);
                    const std::size_t start = set.GetShapeStart(shape);
                    // The points are stored as x, y pairs and the start counts points, hence the
                    // doubling: a shape starting at point 10 begins at number 20.
                    const double* p = shapePoints.data() + 2 * start;
                    // The line's last vertex is the node the link is left from. The comparison is
                    // exact, so a node's coordinates must stay bit for bit those of the shape's
                    // end vertex; rounding either of them would make forward links come out
                    // reversed.
                    const bool stored = p[0] == xs.back() && p[1] == ys.back();
                    if (stored) {
                        // The end vertices are left out because the nodes supply them. A shape A,
                        // P, Q, B walked from A adds P, Q; walked from B it adds Q, P. A shape of
                        // two points adds nothing.
                        for (int v = 1; v <= n - 2; ++v) {
                            xs.push_back(p[2 * v]);
                            ys.push_back(p[2 * v + 1]);
                        }
                    } else {
                        for (int v = n - 2; v >= 1; --v) {
                            xs.push_back(p[2 * v]);
                            ys.push_back(p[2 * v + 1]);
                        }
                    }
                }
                network.GetNodeLocation(route.nodes[j + 1], x, y);
                xs.push_back(x);
                ys.push_back(y);
            }
            xs.push_back(t.dx);
            ys.push_back(t.dy);
            CAttributedShape line("ROUTE", xs.data(), ys.data(), static_cast<int>(xs.size()));
            const auto k = static_cast<std::size_t>(route.record);
            if (line.Write(*layer, result.OriginId(k), result.DestId(k), t.trips, route.distance, true))
                ++result.routes;
        }
        layer->Close();
    });
}

// Makes the layer in two passes over the same blocks of links. The first counts the lines of each
// block, the second fills them in; both must use the same test for a known link, or the places
// would not fit.
void WriteLoadLayer(
    const CRoutineInputs& inputs, const CNetworkAssignSettings& s, CNetworkAssignResult& result, CExecutor& executor)
{
    const CNetworkPointSet& set = *result.network;
    const COutputSelection& selection = s.outputs[CTN_OUT_CONSTRUCTED];
    const CNetwork& network = *set.GetNetwork();
    WriteLayerOrFail(result, selection.fileName, [&] {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(inputs.context, selection, "LOAD")) {
            // The smaller of the two counts, so a link without a volume is never looked up.
            const int links = std::min(set.GetEdgeCount(), static_cast<int>(result.volumes.size()));
            // The lines of the links whose two nodes are known, in link
            // order: counted and then filled by blocks of links on the run's
            // workers, which format the lines' records too.
            constexpr int kLinkBlock = 16384;
            const int blocks = (links + kLinkBlock - 1) / kLinkBlock;
            auto known = [&set](int i) { return set.GetEdgeFrom(i) >= 0 && set.GetEdgeTo(i) >= 0; };
            std::vector<std::size_t> firstLine(static_cast<std::size_t>(blocks) + 1, 0);
            executor.For(blocks, [&](int block) {
                std::size_t n = 0;
                for (int i = block * kLinkBlock, end = std::min(links, i + kLinkBlock); i < end; ++i)
                    n += known(i) ? 1 : 0;
                firstLine[static_cast<std::size_t>(block) + 1] = n;
            });
            for (std::size_t b = 1; b < firstLine.size(); ++b)
                firstLine[b] += firstLine[b - 1];
            // Four numbers per line, x and y of the from node and then of the to node. Each block
            // writes only the stretch its starting place gives it, so the workers need no lock and
            // the lines keep the order of the links.
            std::vector<double> ends(4 * firstLine.back()), volumes(firstLine.back());
            executor.For(blocks, [&](int block) {
                std::size_t line = firstLine[static_cast<std::size_t>(block)];
                for (int i = block * kLinkBlock, end = std::min(links, i + kLinkBlock); i < end; ++i) {
                    if (!known(i))
                        continue;
                    double* at = &ends[4 * line];
                    network.GetNodeLocation(set.GetEdgeFrom(i), at[0], at[1]);
                    network.GetNodeLocation(set.GetEdgeTo(i), at[2], at[3]);
                    volumes[line++] = result.volumes[static_cast<std::size_t>(i)];
                }
            });
            // With no line to write the layer is closed without being opened, and it still counts
            // as written.
            if (!volumes.empty()) {
                layer->Open(3, true, false, false);
                layer->WriteTripLines("LOAD", static_cast<int>(volumes.size()), ends.data(), volumes.data(), &executor);
            }
            layer->Close();
            result.loadWritten = true;
        }
    });
}

// Only two pairings write anything: a shapefile network to a shapefile, and segment files to a dbf
// table. Any other pairing returns without touching the result, so it is not reported as a
// failure.
void WriteOneWay(const CNetworkAssignSettings& s, const CWanted& wanted, CNetworkAssignResult& result)
{
    const int code = s.outputs[CTN_OUT_ONEWAY].code;
    const int links = result.linkCount;
    std::string why;
    bool networkFault = false;
    bool written = false;
    if (s.network.inputType == NetworkInput::Shapefile && code == kShapefileCode) {
        CWaitWindow wait("Saving network... Please wait...");
        written = WriteNetworkCopy(
            wanted.oneWayName, NetworkFileName(s.network), links, nullptr, &result.oneWay, 0, why, networkFault);
    } else if (s.network.inputType == NetworkInput::SegmentFiles && code == OUTPUT_DBF
        && !TrimWhitespace(wanted.oneWayName).empty()) {
        CWaitWindow wait("Saving network... Please wait...");
        written
            = WriteOneWayTable(wanted.oneWayName, NetworkFileName(s.network), links, result.oneWay, why, networkFault);
    } else {
        return;
    }
    result.oneWayWritten = written;
    if (!written)
        CopyFailure(result, why, networkFault);
}

// The layers and copies, in the order the computation made their data.
void WriteAssignment(
    const CRoutineInputs& inputs, const CNetworkAssignSettings& s, CNetworkAssignResult& result, CExecutor& executor)
{
    // A refusal or a transit mismatch means the run produced nothing that may be written.
    if (!result.refusal.empty() || result.endLine == std::string("    Error! ") + kTransitMismatchError)
        return;
    // Comes before the test of the end line on purpose of order: the transit layer needs only the
    // primary points, so it is written even when the trip table could not be opened.
    if (result.transitWanted)
        WriteTransitNetwork(inputs, s, result);
    if (!result.endLine.empty())
        return;
    const CWanted wanted(s);
    // The points need the trips but no network, so they come before the network test; after it a
    // run for points alone would write nothing.
    if (wanted.points && result.tripsRead)
        WriteRoutePoints(inputs, s, result);
    if (!result.network)
        return;
    if (result.routesWanted)
        WriteRoutes(inputs, s, result);
    if (wanted.loads) {
        CWaitWindow wait("Saving output network... Please wait...");
        if (s.network.inputType == NetworkInput::Shapefile) {
            // The copy uses mode 1, which writes the volumes to the Trips field; the one-way copy
            // made by WriteOneWay uses mode 0.
            if (s.outputs[CTN_OUT_LOAD].code == kShapefileCode && !wanted.volName.empty()) {
                std::string why;
                bool networkFault = false;
                result.volWritten = WriteNetworkCopy(wanted.volName, NetworkFileName(s.network), result.linkCount,
                    &result.volumes, nullptr, 1, why, networkFault);
                if (!result.volWritten)
                    CopyFailure(result, why, networkFault);
            }
        } else {
            WriteLoadLayer(inputs, s, result, executor);
        }
    }
    if (s.checkOneWay && s.outputs[CTN_OUT_ONEWAY].code != OUTPUT_NONE && !TrimWhitespace(wanted.oneWayName).empty())
        WriteOneWay(s, wanted, result);
    // The routine's own network is not needed any more.
    result.network = nullptr;
    // Released only after the borrowed pointer is cleared, since that pointer may refer to this
    // very network. A network of the measurement page is not owned here and lives on.
    result.ownNetwork.reset();
}

// Prints as far as the run got. A refusal gives its message alone, without the heading; a transit
// mismatch or another end line closes the report after the start time. Only a run that passes all
// of these gets the skipped records, the failure lines and the end time, so a failed layer does
// not suppress the end time.
void ReportAssignment(
    CReportWriter& report, const CRoutineInputs& inputs, const CNetworkAssignSettings& s, const CNetworkAssignResult& r)
{
    if (!r.refusal.empty()) {
        report.Blank();
        report.Line("    Error! %s", r.refusal.c_str());
        return;
    }
    report.Line(" Network assignment:");
    report.Rule(57, '-', " ");
    report.Blank();
    report.Line(" Origin-destination file: %s", TrimWhitespace(s.odFile).c_str());
    report.WithStyle(TimeLineStyle(29, "   ")).StartTimeAt(inputs.startTime);
    report.Blank();
    if (r.endLine == std::string("    Error! ") + kTransitMismatchError) {
        report.Blank();
        report.Line("%s", r.endLine.c_str());
        return;
    }
    // Stands before the end line because the transit layer is also tried when the trip table
    // fails, and both messages are then due.
    if (!r.transitFailure.empty())
        report.Line("%s", r.transitFailure.c_str());
    if (!r.endLine.empty()) {
        report.Line("%s", r.endLine.c_str());
        return;
    }
    if (r.skipped > 0)
        report.Line(" Records skipped (a value missing or not a number): %d", r.skipped);
    for (const std::string& line : r.failureLines)
        report.Line("%s", line.c_str());
    report.WithStyle(TimeLineStyle(26, "   ")).EndTime();
}

CRoutineView AssignmentView(
    const CRoutineInputs& inputs, const CNetworkAssignSettings& settings, const CNetworkAssignResult& result)
{
    CRoutineView view = ReportView<&ReportAssignment>(inputs, settings, result);
    // Failures met while writing the layers set the same error, so they mark the view as failed
    // too if it is made after the outputs.
    view.failed = !result.error.empty();
    return view;
}
} // namespace

// Ties the three stages together. The outputs read what NetworkAssign left in the result, and the
// report's failure lines are filled in by the outputs, so the stages depend on that order.
const CRoutineDefinition<CNetworkAssignSettings, CNetworkAssignResult> kNetworkAssignRoutine {
    .shortName = "Network assignment",
    .longName = "Network assignment",
    .statistic = &NetworkAssign,
    .view = &AssignmentView,
    .outputs = OutputsOf<&WriteAssignment>,
    .outputsNoted = true};

namespace {
// Opens a file of the network's links (its shapefile or its table) for a
// copy: a file that cannot be opened or holds fewer records than the network
// has links is the network file's error, named with the reason.
template <class File>
bool OpenNetworkSource(File& file, const std::string& path, int linkCount, std::string& why, bool& networkFileError)
{
    // Cleared first, so that the caller sees only this attempt's outcome and not a value left from
    // an earlier one.
    networkFileError = false;
    if (!file.Open(path, true)) {
        networkFileError = true;
        why = path + ": " + (file.GetErrorText().empty() ? "cannot be opened" : file.GetErrorText());
        return false;
    }
    // Link j is paired with record j, so each link needs a record. More records than links are
    // accepted: with 100 links, 98 records are refused, while 105 pass and the last five get the
    // value 0.
    if (file.GetRecordCount() < linkCount) {
        networkFileError = true;
        why = path + ": fewer records than the network has links";
        return false;
    }
    return true;
}
} // namespace

// Writes a copy of the network's shapefile under a name given without its ending. The attribute
// table is rewritten record by record so that it can take the volumes (mode 1, field Trips) or the
// flags (otherwise, field Oneway); the shapes and their index are copied as they are. The record
// order must not change, because the copied shapes are matched to the table by position.
bool WriteNetworkCopy(const std::string& outputName, const std::string& shapefile, int linkCount,
    const std::vector<double>* volumes, const std::vector<int>* oneWay, int mode, std::string& why,
    bool& networkFileError)
{
    CShapeFile network;
    if (!OpenNetworkSource(network, shapefile, linkCount, why, networkFileError))
        return false;
    const int records = network.GetRecordCount();
    const char* target = mode == 1 ? "Trips" : "Oneway";
    // Holds the .dbf, .shp and .shx until all of them are complete. Every failure before the
    // commit abandons it, so a new table is not left beside old shapes.
    CFileReplacement group;
    CDbfFile out;
    if (!CreateTableAside(out, outputName + ".dbf", why, &group)) {
        why = outputName + ".dbf: " + why;
        group.Abandon();
        return false;
    }
    const int fields = network.GetAttributeCount();
    // Remembers each field's kind, so that the record loop can choose between text and number
    // without asking the file again.
    std::vector<int> kinds(static_cast<std::size_t>(fields));
    int targetField = -1, targetKind = -1;
    for (int f = 0; f < fields; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        const int kind = network.GetAttributeInfo(f, name, width, decimals);
        kinds[static_cast<std::size_t>(f)] = kind;
        name = TrimWhitespace(name);
        AddCopiedField(out, name, kind);
        if (strcasecmp(name.c_str(), target) == 0) {
            targetField = f;
            targetKind = kind;
        }
    }
    const bool added = targetField < 0;
    // An added field comes last, so its index is the number of source fields; the record loop
    // relies on that.
    if (added)
        AddCopiedField(out, target, mode == 1 ? CDbfFile::FIELD_DECIMAL : CDbfFile::FIELD_INTEGER);
    // A decimal field already called Trips is filled with the volumes at its own place, so copying
    // an earlier output again does not add a second one.
    const bool replaceTrips = mode == 1 && targetKind == CDbfFile::FIELD_DECIMAL;
    // Gives 0 when there are no volumes, for records past the last link and for links past the end
    // of the volumes, so the record loop can ask for any record.
    auto volume = [&](int j) {
        // Records past the links get no volume.
        return volumes && j < linkCount && static_cast<std::size_t>(j) < volumes->size()
            ? (*volumes)[static_cast<std::size_t>(j)]
            : 0.0;
    };
    auto flag = [&](int j) {
        return oneWay && j < linkCount && static_cast<std::size_t>(j) < oneWay->size()
            ? (*oneWay)[static_cast<std::size_t>(j)]
            : 0;
    };
    for (int r = 0; r < records; ++r) {
        for (int f = 0; f < fields; ++f) {
            const int kind = kinds[static_cast<std::size_t>(f)];
            if (f == targetField && replaceTrips)
                out.WriteDouble(r, f, volume(r));
            else if (kind == CDbfFile::FIELD_TEXT)
                out.WriteText(r, f, TrimWhitespace(network.ReadAttributeText(r, f)));
            else
                out.WriteDouble(r, f, network.ReadAttributeDouble(r, f));
        }
        if (added) {
            if (mode == 1)
                out.WriteDouble(r, fields, volume(r));
            else
                out.WriteInt(r, fields, flag(r));
        }
        if (fields == 0 && !added)
            out.AppendRecord();
    }
    // Closed before the same shapefile is opened again as plain bytes for copying.
    network.Close();
    const std::string base = WithoutExtension(shapefile, ".shp");
    // The index file is found from the shapefile's name without its ending, so "roads.shp" leads
    // to "roads.shx". If the first copy fails, the second is not tried and the reason stays that
    // of the first.
    if (!CopyIntoGroup(group, shapefile, outputName + ".shp", why, networkFileError)
        || !CopyIntoGroup(group, base + ".shx", outputName + ".shx", why, networkFileError)) {
        out.Abandon();
        group.Abandon();
        return false;
    }
    // The table has to be finished before the commit, as its last bytes may be written only now.
    if (!FinishTableAside(out, true, why)) {
        why = outputName + ".dbf: " + why;
        group.Abandon();
        return false;
    }
    try {
        // The one step that puts the new files in place of the old. A failure here is noted as an
        // output not written, not as a fault of the network's files, and networkFileError stays
        // false.
        group.Commit();
    } catch (const std::exception& e) {
        NoteWriteFailure();
        why = e.what();
        return false;
    }
    return true;
}

// The counterpart of WriteNetworkCopy for a network read from a table: the table is rewritten with
// its fields in the same order. There is just one output file, so it needs no group to keep
// several in step.
bool WriteOneWayTable(const std::string& outputName, const std::string& table, int linkCount,
    const std::vector<int>& oneWay, std::string& why, bool& networkFileError)
{
    CDbfFile source;
    source.SetQuiet(true);
    if (!OpenNetworkSource(source, table, linkCount, why, networkFileError))
        return false;
    const int records = source.GetRecordCount();
    CDbfFile out;
    if (!CreateTableAside(out, outputName + ".dbf", why)) {
        why = outputName + ".dbf: " + why;
        return false;
    }
    const int fields = source.GetFieldCount();
    std::vector<int> kinds(static_cast<std::size_t>(fields));
    bool hasTarget = false;
    for (int f = 0; f < fields; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        const int kind = source.GetFieldInfo(f, name, width, decimals);
        kinds[static_cast<std::size_t>(f)] = kind;
        name = TrimWhitespace(name);
        AddCopiedField(out, name, kind);
        if (strcasecmp(name.c_str(), "Oneway") == 0)
            hasTarget = true;
    }
    // The added column comes after the copied ones, at index `fields`, which is where the record
    // loop writes the flags.
    if (!hasTarget)
        AddCopiedField(out, "Oneway", CDbfFile::FIELD_INTEGER);
    for (int r = 0; r < records; ++r) {
        for (int f = 0; f < fields; ++f) {
            // Text is trimmed and all other kinds pass through a double, integers included; the
            // field created by AddCopiedField settles how the number is stored.
            if (kinds[static_cast<std::size_t>(f)] == CDbfFile::FIELD_TEXT)
                out.WriteText(r, f, TrimWhitespace(source.ReadText(r, f)));
            else
                out.WriteDouble(r, f, source.ReadDouble(r, f));
        }
        // Records past the last link, or past the end of the flags, get 0, the same value as a
        // link that has one running the opposite way.
        if (!hasTarget)
            out.WriteInt(r, fields,
                r < linkCount && static_cast<std::size_t>(r) < oneWay.size() ? oneWay[static_cast<std::size_t>(r)] : 0);
    }
    // The table counts as written only once this succeeds; on failure the reason is given with the
    // file's name in front.
    if (!FinishTableAside(out, true, why)) {
        why = outputName + ".dbf: " + why;
        return false;
    }
    return true;
}

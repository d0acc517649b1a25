#include "routines/traveldemand/CalcNetworkAssign.h"

#include <algorithm>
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
#include "routines/traveldemand/NetworkLoads.h"

namespace {
constexpr int kShapefileCode = 2;
constexpr long kWaitThreshold = 1000000;

bool IsNone(const std::string& name)
{
    return strcasecmp(TrimWhitespace(name).c_str(), "<None>") == 0;
}

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// The name with its last four characters removed when they are the tail.
std::string WithoutExtension(const std::string& name, const char* tail)
{
    return name.size() >= 4 && EndsWithNoCase(name, tail) ? name.substr(0, name.size() - 4) : name;
}

// Copies a file into the group's temporary for the target; false with the
// reason when the source cannot be read or the copy written.
bool CopyIntoGroup(CFileReplacement& group, const std::string& source, const std::string& target, std::string& why)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        why = source + ": cannot be opened for reading";
        return false;
    }
    std::string temporary;
    try {
        temporary = group.Add(target);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.flush();
    if (!out || in.bad()) {
        why = target + ": cannot be written";
        return false;
    }
    return true;
}

// The field kinds of a copied table: text 32, integer 12, decimal 15.6.
void AddCopiedField(CDbfFile& table, const std::string& name, int kind)
{
    if (kind == CDbfFile::FIELD_DECIMAL)
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    else if (kind == CDbfFile::FIELD_INTEGER)
        table.AddField(name, CDbfFile::FIELD_INTEGER, 12, 0);
    else
        table.AddField(name, CDbfFile::FIELD_TEXT, 32, 0);
}

const CNetworkPointSet* NetworkSetOf(CNetworkDistanceSource* source)
{
    auto* network = dynamic_cast<CNetwork*>(source);
    return network ? dynamic_cast<const CNetworkPointSet*>(&network->GetNodeSet()) : nullptr;
}

// The table of a segment network's From X variable.
std::string FromXTable(const CNetworkDescription& d)
{
    int file = -1, column = -1;
    d.segmentFiles.GetVariable(VAR_X, file, column);
    const CDataFileInfo* info = file >= 0 ? d.segmentFiles.GetFile(file) : nullptr;
    return info ? info->m_fileName : std::string();
}

// The network's file: its shapefile, or the table of its From X variable.
std::string NetworkFileName(const CNetworkDescription& d)
{
    return d.inputType == 0 ? TrimWhitespace(d.shapefile) : FromXTable(d);
}
} // namespace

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

CCalcNetworkAssign::CCalcNetworkAssign(const CNetworkAssignSettings& settings, const CRunContext& context)
    : m_settings(settings)
{
    SetRunContext(context);
}

CCalcNetworkAssign::~CCalcNetworkAssign() = default;

void CCalcNetworkAssign::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Network assignment";
    longName = "Network assignment";
}

void CCalcNetworkAssign::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    m_error.clear();
    const CNetworkAssignSettings& s = m_settings;
    const int inputType = s.network.inputType;
    m_routesWanted = s.outputs[CTN_OUT_ROUTES].code != OUTPUT_NONE;
    m_pointsWanted = s.outputs[CTN_OUT_POINTS].code != OUTPUT_NONE;
    m_loadsWanted = (s.outputs[CTN_OUT_LOAD].code != OUTPUT_NONE && inputType == 0) ||
                    (s.outputs[CTN_OUT_CONSTRUCTED].code != OUTPUT_NONE && inputType == 1);
    m_volName = VolFileName(s.outputs[CTN_OUT_LOAD].fileName);
    m_oneWayName = OneWayFileName(s.outputs[CTN_OUT_ONEWAY].fileName, s.outputs[CTN_OUT_ONEWAY].code);

    const CRunContext& context = GetRunContext();
    if (s.networkChoice == 0 && (m_routesWanted || m_loadsWanted || s.checkOneWay)) {
        if (context.distanceType != 2 || !NetworkSetOf(context.network))
            m_error = kNotNetworkError;
    } else if ((m_routesWanted || m_loadsWanted || m_pointsWanted) && TrimWhitespace(s.odFile).empty()) {
        m_error = kEmptyODFileError;
    }
}

bool CCalcNetworkAssign::Advance(long long counter)
{
    const int percent = static_cast<int>(static_cast<double>(counter) * (100.0 / static_cast<double>(m_progressTotal)));
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        SetProgress(percent);
        if (IsStopRequested())
            return false;
    }
    return true;
}

void CCalcNetworkAssign::Finish()
{
    SetProgress(0);
    RecordEndTime();
    if (const std::optional<std::time_t> end = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, TimeLineStyle(26, "   ")).Label("End time"), *end);
    Flush();
}

void CCalcNetworkAssign::Calculate()
{
    m_result = CNetworkAssignResult();
    m_lastPercent = -1;
    ClearOutput();
    if (!m_error.empty()) {
        m_result.error = m_error;
        AddLine("");
        AddLine("    Error! " + m_error);
        Flush();
        return;
    }
    AddLine(" Network assignment:");
    CReportWriter(*this).Rule(57, '-', " ");
    AddLine("");
    AddLine(" Origin-destination file: " + TrimWhitespace(m_settings.odFile));
    AddTimeLineAt(CReportWriter(*this, TimeLineStyle(29, "   ")).Label("Start time"), GetStartTime().value_or(std::time(nullptr)));
    AddLine("");
    Flush();
    try {
        if (Assign())
            Finish();
        else if (m_result.stopped)
            m_trips.clear();
    } catch (const std::exception& e) {
        m_result.error = e.what();
        HandleException(&e, false);
    }
}

bool CCalcNetworkAssign::WriteTransitNetwork()
{
    const CNetworkAssignSettings& s = m_settings;
    const CPointSet* primary = GetData();
    const int n = primary ? primary->GetCount() : 0;
    std::vector<std::string> ids;
    // A column with no primary file to read it from counts as "<None>".
    const bool withIds = !TrimWhitespace(s.primaryFile).empty() && !IsNone(s.transitColumn) &&
                         !TrimWhitespace(s.transitColumn).empty();
    if (withIds) {
        CDbfFile table;
        table.SetQuiet(true);
        const bool opened = table.Open(TrimWhitespace(s.primaryFile), true);
        const int field = opened ? table.FindField(TrimWhitespace(s.transitColumn)) : -1;
        if (!opened || table.GetRecordCount() != n || field < 0) {
            m_result.error = kTransitMismatchError;
            AddLine("");
            AddLine(std::string("    Error! ") + kTransitMismatchError);
            Flush();
            return false;
        }
        ids.resize(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r)
            ids[static_cast<std::size_t>(r)] = table.ReadText(r, field);
    }
    std::string error;
    try {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(GetRunContext(), s.outputs[CTN_OUT_TRANSIT], "TNET")) {
            for (int i = 1; i < n; ++i) {
                if (withIds && ids[static_cast<std::size_t>(i - 1)] != ids[static_cast<std::size_t>(i)])
                    continue;
                const CDataPoint* a = primary->GetPoint(i - 1);
                const CDataPoint* b = primary->GetPoint(i);
                const double xs[2] = {a->x, b->x};
                const double ys[2] = {a->y, b->y};
                CAttributedShape line("TNET", xs, ys, 2);
                if (line.Write(*layer, "", "", 0.0, 0.0, false))
                    ++m_result.transitLines;
            }
            layer->Close();
        }
    } catch (const std::exception& e) {
        error = s.outputs[CTN_OUT_TRANSIT].fileName + ": " + e.what();
    }
    if (!error.empty())
        LayerFailure(error);
    return true;
}

void CCalcNetworkAssign::LayerFailure(const std::string& error)
{
    m_result.error = error;
    AddLine(error);
    Flush();
    ReportLayerFailure(error);
}

bool CCalcNetworkAssign::ReadTrips()
{
    const CNetworkAssignSettings& s = m_settings;
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(TrimWhitespace(s.odFile), true)) {
        m_result.error = kCannotOpenODError;
        AddLine(std::string("    Error! ") + kCannotOpenODError);
        Flush();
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
    auto number = [&](int record, int column, bool& missing) {
        const int field = fields[column];
        if (field < 0)
            return 0.0; // a column that is not there reads as 0
        if (table.IsNull(record, field)) {
            missing = true;
            return 0.0;
        }
        const double value = table.ReadDouble(record, field);
        if (!std::isfinite(value))
            missing = true;
        return value;
    };
    m_trips.assign(static_cast<std::size_t>(count), TripRecord());
    m_originIds.assign(static_cast<std::size_t>(count), std::string());
    m_destIds.assign(static_cast<std::size_t>(count), std::string());
    for (int r = 0; r < count; ++r) {
        const auto k = static_cast<std::size_t>(r);
        bool missing = false;
        TripRecord& t = m_trips[k];
        t.ox = number(r, CTN_ORIGIN_X, missing);
        t.oy = number(r, CTN_ORIGIN_Y, missing);
        t.dx = number(r, CTN_DEST_X, missing);
        t.dy = number(r, CTN_DEST_Y, missing);
        t.trips = number(r, CTN_PRED_TRIPS, missing);
        t.valid = !missing;
        if (missing)
            ++m_result.skipped;
        // An ID column that is not there reads as empty text.
        if (fields[CTN_ORIGIN_ID] >= 0)
            m_originIds[k] = TrimWhitespace(table.ReadText(r, fields[CTN_ORIGIN_ID]));
        if (fields[CTN_DEST_ID] >= 0)
            m_destIds[k] = TrimWhitespace(table.ReadText(r, fields[CTN_DEST_ID]));
        if (IsStopRequested()) {
            m_result.stopped = true;
            return false;
        }
    }
    m_result.records = count;
    if (m_result.skipped > 0) {
        AddLine(Format(" Records skipped (a value missing or not a number): %d", m_result.skipped));
        Flush();
    }
    return true;
}

void CCalcNetworkAssign::WriteRoutePoints()
{
    const COutputSelection& selection = m_settings.outputs[CTN_OUT_POINTS];
    std::string error;
    try {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(GetRunContext(), selection, "ROUTEPoints")) {
            for (std::size_t r = 0; r < m_trips.size(); ++r) {
                const TripRecord& t = m_trips[r];
                if (!t.valid || t.ox != t.dx || t.oy != t.dy || m_originIds[r] != m_destIds[r])
                    continue;
                CPointShape point("ROUTEPoints", t.ox, t.oy);
                if (point.WriteWithRecord(*layer, m_originIds[r], m_destIds[r], t.trips, 0.0))
                    ++m_result.routePoints;
            }
            layer->Close();
        }
    } catch (const std::exception& e) {
        error = selection.fileName + ": " + e.what();
    }
    if (!error.empty())
        LayerFailure(error);
}

void CCalcNetworkAssign::WriteRoutes(const CNetworkPointSet& set, const std::vector<Route>& routes)
{
    const COutputSelection& selection = m_settings.outputs[CTN_OUT_ROUTES];
    const CNetwork& network = *set.GetNetwork();
    const bool shapes = m_settings.network.inputType == 0;
    const std::vector<double>& shapePoints = set.GetShapePoints();
    std::string error;
    try {
        std::unique_ptr<CFileOutput> layer = CreateLayerOutput(GetRunContext(), selection, "ROUTE");
        if (!layer)
            return;
        std::vector<double> xs, ys;
        for (const Route& route : routes) {
            const TripRecord& t = m_trips[static_cast<std::size_t>(route.record)];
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
                    const double* p = shapePoints.data() + 2 * start;
                    const bool stored = p[0] == xs.back() && p[1] == ys.back();
                    if (stored) {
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
            if (line.Write(*layer, m_originIds[k], m_destIds[k], t.trips, route.distance, true))
                ++m_result.routes;
        }
        layer->Close();
    } catch (const std::exception& e) {
        error = selection.fileName + ": " + e.what();
    }
    if (!error.empty())
        LayerFailure(error);
}

void CCalcNetworkAssign::WriteLoadLayer(const CNetworkPointSet& set)
{
    const COutputSelection& selection = m_settings.outputs[CTN_OUT_CONSTRUCTED];
    const CNetwork& network = *set.GetNetwork();
    std::string error;
    try {
        if (std::unique_ptr<CFileOutput> layer = CreateLayerOutput(GetRunContext(), selection, "LOAD")) {
            const int links = std::min(set.GetEdgeCount(), static_cast<int>(m_result.volumes.size()));
            for (int i = 0; i < links; ++i) {
                const int a = set.GetEdgeFrom(i), b = set.GetEdgeTo(i);
                if (a < 0 || b < 0)
                    continue;
                double xs[2], ys[2];
                network.GetNodeLocation(a, xs[0], ys[0]);
                network.GetNodeLocation(b, xs[1], ys[1]);
                CAttributedShape line("LOAD", xs, ys, 2);
                line.Write(*layer, "", "", m_result.volumes[static_cast<std::size_t>(i)], 0.0, false);
            }
            layer->Close();
            m_result.loadWritten = true;
        }
    } catch (const std::exception& e) {
        error = selection.fileName + ": " + e.what();
    }
    if (!error.empty())
        LayerFailure(error);
}

void CCalcNetworkAssign::NetworkFileError(const std::string& why)
{
    m_result.networkFileError = true;
    m_result.error = why;
    AddLine(ErrorBannerText());
    AddLine(kNetworkFileError);
    Flush();
}

void CCalcNetworkAssign::WriteOneWay(const CNetworkPointSet& set)
{
    const CNetworkAssignSettings& s = m_settings;
    const int code = s.outputs[CTN_OUT_ONEWAY].code;
    const int links = set.GetEdgeCount();
    // 1: no link runs the opposite way between the same two node ids; 0:
    // one does, or the links keep no ids (every link runs both ways).
    m_result.oneWay.assign(static_cast<std::size_t>(links), 0);
    const auto& table = set.GetLinkTable();
    for (std::size_t j = 0; j < table.size() && j < m_result.oneWay.size(); ++j)
        m_result.oneWay[j] = table[j].mark;
    std::string why;
    bool networkFault = false;
    bool written = false;
    if (s.network.inputType == 0 && code == kShapefileCode) {
        CWaitWindow wait("Saving network... Please wait...");
        written = WriteNetworkCopy(m_oneWayName, NetworkFileName(s.network), links, nullptr, &m_result.oneWay, 0, why,
                                   networkFault);
    } else if (s.network.inputType == 1 && code == OUTPUT_DBF && !TrimWhitespace(m_oneWayName).empty()) {
        CWaitWindow wait("Saving network... Please wait...");
        written = WriteOneWayTable(m_oneWayName, NetworkFileName(s.network), links, m_result.oneWay, why, networkFault);
    } else {
        return;
    }
    m_result.oneWayWritten = written;
    if (written)
        return;
    if (networkFault) {
        NetworkFileError(why);
    } else {
        m_result.error = why;
        AddLine(ErrorBannerText());
        AddLine(why);
        Flush();
    }
}

bool CCalcNetworkAssign::Assign()
{
    const CNetworkAssignSettings& s = m_settings;
    // 3. The transit network needs no street network.
    if (s.createTransit && s.outputs[CTN_OUT_TRANSIT].code != OUTPUT_NONE && !WriteTransitNetwork())
        return false;
    // 4. Nothing more asked for.
    const bool anything = m_routesWanted || m_pointsWanted || m_loadsWanted ||
                          s.outputs[CTN_OUT_LOAD].code != OUTPUT_NONE ||
                          s.outputs[CTN_OUT_CONSTRUCTED].code != OUTPUT_NONE || s.checkOneWay;
    if (!anything)
        return true;
    // 5. Reading.
    if (m_routesWanted || m_loadsWanted || m_pointsWanted) {
        if (!ReadTrips())
            return false;
    }
    // 6. Route points.
    if (m_pointsWanted)
        WriteRoutePoints();
    // 7.
    const bool routeLayer = m_routesWanted && MakesFileOutput(s.outputs[CTN_OUT_ROUTES].code);
    if (!(routeLayer || (s.outputs[CTN_OUT_LOAD].code != OUTPUT_NONE && !m_volName.empty()) ||
          s.outputs[CTN_OUT_CONSTRUCTED].code != OUTPUT_NONE || s.checkOneWay))
        return true;

    // 8. The network.
    SetProgress(0);
    std::unique_ptr<CNetworkPointSet> own;
    const CNetworkPointSet* set = nullptr;
    if (s.networkChoice == 1) {
        CWaitWindow wait("Building network... Please wait...");
        own = BuildStreetNetwork(s.network, GetRunContext().dataUnit, s.wantNodeIds);
        set = own.get();
    } else {
        set = NetworkSetOf(GetRunContext().network);
    }
    if (!set || !set->GetNetwork())
        throw CSpatialException(kNotNetworkError);
    CNetwork& network = *set->GetNetwork();
    const int links = set->GetEdgeCount();
    m_result.linkCount = links;

    // 9. Ranking: most trips first, equal trips in file order.
    const long long records = static_cast<long long>(m_trips.size());
    std::vector<int> rank;
    long long top = 0;
    if (m_routesWanted || m_loadsWanted) {
        std::unique_ptr<CWaitWindow> wait;
        if (records > kWaitThreshold)
            wait = std::make_unique<CWaitWindow>("Sorting trips... Please wait...");
        for (std::size_t r = 0; r < m_trips.size(); ++r)
            if (m_trips[r].valid)
                rank.push_back(static_cast<int>(r));
        std::stable_sort(rank.begin(), rank.end(), [this](int a, int b) {
            return m_trips[static_cast<std::size_t>(a)].trips > m_trips[static_cast<std::size_t>(b)].trips;
        });
        top = std::min<long long>(std::max(0, s.linkNum), static_cast<long long>(rank.size()));
    }
    m_result.rankedRoutes = static_cast<int>(top);

    // 10. Progress over the routes and the loads.
    m_progressTotal = std::max<long long>(1, (m_routesWanted ? top : 0) + (m_loadsWanted ? records : 0));
    long long counter = 0;

    // 11. Routes.
    if (routeLayer) {
        // The pairs whose ends differ, searched on all cores.
        std::vector<int> records;
        std::vector<CTripPair> ends;
        for (long long k = 0; k < top; ++k) {
            const int r = rank[static_cast<std::size_t>(k)];
            const TripRecord& t = m_trips[static_cast<std::size_t>(r)];
            if (t.ox != t.dx || t.oy != t.dy) {
                records.push_back(r);
                ends.push_back(CTripPair{t.ox, t.oy, t.dx, t.dy, t.trips});
            }
        }
        std::vector<CPairPath> paths;
        FindPathsOnNetwork(network, ends, paths, m_loadThreads);
        std::vector<Route> routes;
        for (std::size_t k = 0; k < paths.size(); ++k)
            if (paths[k].found)
                routes.push_back(Route{records[k], paths[k].distance, std::move(paths[k].nodes), std::move(paths[k].links)});
        counter = top;
        if (!Advance(counter)) {
            m_result.stopped = true;
            return false;
        }
        WriteRoutes(*set, routes);
    }

    // 12. Loads.
    if (m_loadsWanted) {
        std::vector<CTripPair> pairs(m_trips.size());
        for (std::size_t r = 0; r < m_trips.size(); ++r) {
            const TripRecord& t = m_trips[r];
            pairs[r] = CTripPair{t.ox, t.oy, t.dx, t.dy, t.valid ? t.trips : 0.0};
        }
        CLoadOptions options;
        options.threads = m_loadThreads;
        const long long before = counter;
        options.progress = [this, before](long long done) { return Advance(before + done); };
        if (!LoadTripsOnNetwork(network, links, pairs, m_result.volumes, options)) {
            m_result.stopped = true;
            return false;
        }
    }

    // 13. Writing the volumes and the one-way result.
    SetProgress(0);
    if (m_loadsWanted) {
        CWaitWindow wait("Saving output network... Please wait...");
        if (s.network.inputType == 0) {
            if (s.outputs[CTN_OUT_LOAD].code == kShapefileCode && !m_volName.empty()) {
                std::string why;
                bool networkFault = false;
                m_result.volWritten = WriteNetworkCopy(m_volName, NetworkFileName(s.network), links, &m_result.volumes,
                                                       nullptr, 1, why, networkFault);
                if (!m_result.volWritten) {
                    if (networkFault) {
                        NetworkFileError(why);
                    } else {
                        m_result.error = why;
                        AddLine(ErrorBannerText());
                        AddLine(why);
                        Flush();
                    }
                }
            }
        } else {
            WriteLoadLayer(*set);
        }
    }
    if (s.checkOneWay && s.outputs[CTN_OUT_ONEWAY].code != OUTPUT_NONE && !TrimWhitespace(m_oneWayName).empty())
        WriteOneWay(*set);
    return true;
}

namespace {
// Opens a file of the network's links (its shapefile or its table) for a
// copy: a file that cannot be opened or holds fewer records than the network
// has links is the network file's error, named with the reason.
template <class File>
bool OpenNetworkSource(File& file, const std::string& path, int linkCount, std::string& why, bool& networkFileError)
{
    networkFileError = false;
    if (!file.Open(path, true)) {
        networkFileError = true;
        why = path + ": " + (file.GetErrorText().empty() ? "cannot be opened" : file.GetErrorText());
        return false;
    }
    if (file.GetRecordCount() < linkCount) {
        networkFileError = true;
        why = path + ": fewer records than the network has links";
        return false;
    }
    return true;
}
} // namespace

bool CCalcNetworkAssign::WriteNetworkCopy(const std::string& outputName, const std::string& shapefile, int linkCount,
                                          const std::vector<double>* volumes, const std::vector<int>* oneWay, int mode,
                                          std::string& why, bool& networkFileError)
{
    CShapeFile network;
    if (!OpenNetworkSource(network, shapefile, linkCount, why, networkFileError))
        return false;
    const int records = network.GetRecordCount();
    const char* target = mode == 1 ? "Trips" : "Oneway";
    CFileReplacement group;
    CDbfFile out;
    CFileException error;
    if (!out.Create(outputName + ".dbf", &error, &group)) {
        why = outputName + ".dbf: " + error.what();
        group.Abandon();
        return false;
    }
    const int fields = network.GetAttributeCount();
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
    if (added)
        AddCopiedField(out, target, mode == 1 ? CDbfFile::FIELD_DECIMAL : CDbfFile::FIELD_INTEGER);
    const bool replaceTrips = mode == 1 && targetKind == CDbfFile::FIELD_DECIMAL;
    auto volume = [&](int j) {
        // Records past the links get no volume.
        return volumes && j < linkCount && static_cast<std::size_t>(j) < volumes->size() ? (*volumes)[static_cast<std::size_t>(j)]
                                                                                         : 0.0;
    };
    auto flag = [&](int j) {
        return oneWay && j < linkCount && static_cast<std::size_t>(j) < oneWay->size() ? (*oneWay)[static_cast<std::size_t>(j)] : 0;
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
    network.Close();
    const std::string base = WithoutExtension(shapefile, ".shp");
    if (!CopyIntoGroup(group, shapefile, outputName + ".shp", why) ||
        !CopyIntoGroup(group, base + ".shx", outputName + ".shx", why)) {
        networkFileError = true;
        out.Abandon();
        group.Abandon();
        return false;
    }
    out.Close();
    try {
        group.Commit();
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    return true;
}

bool CCalcNetworkAssign::WriteOneWayTable(const std::string& outputName, const std::string& table, int linkCount,
                                          const std::vector<int>& oneWay, std::string& why, bool& networkFileError)
{
    CDbfFile source;
    source.SetQuiet(true);
    if (!OpenNetworkSource(source, table, linkCount, why, networkFileError))
        return false;
    const int records = source.GetRecordCount();
    CDbfFile out;
    CFileException error;
    if (!out.Create(outputName + ".dbf", &error)) {
        why = outputName + ".dbf: " + error.what();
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
    if (!hasTarget)
        AddCopiedField(out, "Oneway", CDbfFile::FIELD_INTEGER);
    for (int r = 0; r < records; ++r) {
        for (int f = 0; f < fields; ++f) {
            if (kinds[static_cast<std::size_t>(f)] == CDbfFile::FIELD_TEXT)
                out.WriteText(r, f, TrimWhitespace(source.ReadText(r, f)));
            else
                out.WriteDouble(r, f, source.ReadDouble(r, f));
        }
        if (!hasTarget)
            out.WriteInt(r, fields, r < linkCount && static_cast<std::size_t>(r) < oneWay.size() ? oneWay[static_cast<std::size_t>(r)] : 0);
    }
    out.Close();
    return true;
}

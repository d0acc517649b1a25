#include "routines/traveldemand/CalcModeSplit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <thread>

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
#include "routines/common/RoutineOf.h"
#include "routines/traveldemand/GravityZones.h"

namespace {
// Paths with fewer nodes than this give a network-bound mode no share.
constexpr int kMinimumPathNodes = 4;
const char* const kTableOpenError = "File open in another application. Close it or rename output.";
} // namespace

void NetworkModeLimits(const CNetworkDescription& network, int dataUnit, double externalImpedance, int externalUnit,
                       double minimumImpedance, double& F, double& U)
{
    const double M = DistanceUnitFactor(DATA_MILES, externalUnit); // miles in one setup unit
    const double E = DistanceUnitFactor(dataUnit, OUT_MILES);       // data units in a mile
    const double setup = DistanceUnitFactor(dataUnit, externalUnit);
    switch (network.measurement) {
    case NETWORK_DISTANCE: {
        const double unit = DistanceUnitFactor(dataUnit, network.distanceUnit);
        F = externalImpedance * setup / unit;
        U = minimumImpedance * unit;
        break;
    }
    case NETWORK_TRAVEL_TIME: {
        // At 25 miles per hour: hours, minutes or seconds.
        static const double perMile[3] = {0.04, 2.4, 144.0};
        static const double milesPer[3] = {25.0, 25.0 / 60.0, 25.0 / 3600.0};
        const int t = network.timeUnit >= 0 && network.timeUnit < 3 ? network.timeUnit : 0;
        F = M * externalImpedance * perMile[t];
        U = E * minimumImpedance * milesPer[t];
        break;
    }
    case NETWORK_SPEED:
        // Link costs under speeds are hours: so are F and the threshold.
        F = M * externalImpedance * 0.04;
        U = E * minimumImpedance * 25.0;
        break;
    case NETWORK_TRAVEL_COST: {
        const double unit = DistanceUnitFactor(dataUnit, network.costUnit);
        F = setup * externalImpedance * network.costPerUnit / unit;
        U = network.costPerUnit != 0.0 ? unit * minimumImpedance / network.costPerUnit : 0.0;
        break;
    }
    default:
        F = externalImpedance * setup;
        U = minimumImpedance;
        break;
    }
}

CCalcModeSplit::CCalcModeSplit(const CModeSplitSettings& settings, const CRunContext& context)
    : CCalcZonePairRoutine(true), m_settings(settings)
{
    SetRunContext(context);
}

CCalcModeSplit::~CCalcModeSplit() = default;

void CCalcModeSplit::GetName(std::string& shortName, std::string& longName)
{
    shortName = "ModeSplit";
    longName = "Mode split";
}

void CCalcModeSplit::Cleanup()
{
    for (Mode& mode : m_modes) {
        mode.function.reset();
        {
            std::lock_guard<std::mutex> guard(mode.searchGuard);
            mode.searches.clear();
        }
        mode.skims.reset();
        mode.nodes.reset();
    }
    CCalcThreadRow::Cleanup();
}

bool CCalcModeSplit::IsExternalRow(int i) const
{
    return i == OriginCount() - 1 && IsExternalZone(m_originIds[static_cast<std::size_t>(i)]);
}

std::string CCalcModeSplit::ReadIds(const std::string& file, const std::string& column, int count, bool origin,
                                    std::vector<std::string>& ids) const
{
    const std::string side = origin ? "Predicted origin file error." : "Predicted destination file error.";
    const std::string mismatch = origin ? "Number mismatch or no selected field." : "Number mismatch or no selected field..";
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

std::string CCalcModeSplit::ReadTrips()
{
    const CModeSplitSettings& s = m_settings;
    const std::string name = TrimWhitespace(s.tripFile);
    // A named file that is not there is said so (its column list was empty
    // because the page could not read it).
    std::error_code missing;
    if (!name.empty() && !std::filesystem::exists(name, missing))
        return "Predicted origin-destination trip file " + name + " does not exist.";
    if (name.empty() || TrimWhitespace(s.tripsName).empty())
        return "Predicted origin-destination trip file is empty .";
    CDbfFile table;
    table.SetQuiet(true);
    if (!table.Open(name, true))
        return "Predicted origin-destination trip file cannot be opened: " + name +
               (table.GetErrorText().empty() ? std::string() : " (" + table.GetErrorText() + ")");
    const long long pairs = static_cast<long long>(OriginCount()) * DestinationCount();
    if (table.GetRecordCount() != pairs)
        return "Predicted origin-destination file is mismatched with the origin, destination file.";
    const int field = table.FindField(TrimWhitespace(s.tripsName));
    if (field < 0)
        return "Predicted trips column " + TrimWhitespace(s.tripsName) + " is not in " + name + ".";
    // Read once, here: the rows then share nothing but the array.
    m_predicted.assign(static_cast<std::size_t>(pairs), 0.0);
    m_skippedTrips = 0;
    for (long long p = 0; p < pairs; ++p) {
        const int r = static_cast<int>(p);
        const double v = table.IsNull(r, field) ? NAN : table.ReadDouble(r, field);
        if (std::isfinite(v)) {
            m_predicted[static_cast<std::size_t>(p)] = v;
        } else {
            ++m_skippedTrips;
        }
    }
    table.Close();
    return std::string();
}

bool CCalcModeSplit::SetUp()
{
    const CModeSplitSettings& s = m_settings;
    const CPointSet* primary = GetData();
    const CPointSet* secondary = GetSecondData();
    if (!primary) {
        m_error = "Predicted origin file error.";
        return false;
    }
    const int dataUnit = primary->GetDataUnit();
    // The modes: their units, functions and limits.
    for (int k = 0; k < kModeCount; ++k) {
        const CModeSettings& ms = s.modes[k];
        Mode& mode = m_modes[k];
        mode.used = ms.used;
        mode.network = ms.used && ms.networkUsed == ImpedanceSource::Network;
        mode.name = ms.name;
        if (!mode.used)
            continue;
        try {
            mode.F = s.externalImpedance * primary->GetUnitFactor(s.externalImpedanceUnit);
            mode.G = 0.25 * primary->GetUnitFactor(ms.distanceUnit);
            mode.U = ms.minimumImpedance;
            if (mode.network)
                NetworkModeLimits(ms.network, dataUnit, s.externalImpedance, s.externalImpedanceUnit, ms.minimumImpedance,
                                  mode.F, mode.U);
        } catch (const std::exception& e) {
            m_error = e.what();
            return false;
        }
        std::string error;
        mode.function = MakeDecayFunction(CDecayChoice {ms.useFormula != DecayForm::Formula, ms.calibrationFile,
                                              ms.useFormula == DecayForm::Formula ? ms.distribution : 0, ms.params[0],
                                              ms.params[1], ms.params[2], mode.network ? 0 : ms.distanceUnit},
            primary, mode.functionName, error);
        if (ms.useFormula == DecayForm::Formula && (ms.distribution < 0 || ms.distribution > 4)) {
            mode.functionName = "Unknown";
            error = "Unknown function specification!";
            mode.function.reset();
        }
        if (!error.empty() || !mode.function) {
            mode.function.reset();
            m_error = error.empty() ? "Unknown function specification!" : error;
            return false;
        }
        // Network distances are in the network's measure already.
        if (mode.network)
            mode.function->SetDistanceScale(1.0);
    }
    // The zone sets.
    const int o = s.predictOriginFile, d = s.predictDestFile;
    if (o == 1 && d == 1) {
        m_error = "One of the O-D should be the primary file.";
        return false;
    }
    if ((o != 0 && o != 1) || (d != 0 && d != 1)) {
        m_error = "File selection error.";
        return false;
    }
    m_originSet = o == 0 ? primary : secondary;
    m_destSet = d == 0 ? primary : secondary;
    if (!m_originSet) {
        m_error = "Predicted origin file error.";
        return false;
    }
    if (!m_destSet) {
        m_error = "Predicted destination file error.";
        return false;
    }
    const int m = m_originSet->GetCount(), n = m_destSet->GetCount();
    m_error = ReadIds(s.originTable, s.originIdName, m, true, m_originIds);
    if (!m_error.empty())
        return false;
    m_error = ReadIds(s.destTable, s.destIdName, n, false, m_destIds);
    if (!m_error.empty())
        return false;
    m_error = ReadTrips();
    if (!m_error.empty())
        return false;
    AppendZoneCoordinates(*m_originSet, m_ox, m_oy);
    AppendZoneCoordinates(*m_destSet, m_dx, m_dy);
    for (Mode& mode : m_modes)
        if (mode.used)
            mode.trips.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(n), 0.0);
    m_links = static_cast<long long>(std::trunc(s.linkNum));
    // The external zone's drawing position over the other origins.
    const int drawn = m > 1 && IsExternalRow(m - 1) ? m - 1 : m;
    ExternalZonePosition(s.externalPosition, m_ox, m_oy, drawn, s.externalX, s.externalY, m_externalX, m_externalY);
    m_matrix = GetDistanceMatrix(*m_originSet, *m_destSet);
    return true;
}

void CCalcModeSplit::StartReadyPass()
{
    try {
        for (Mode& mode : m_modes)
            if (mode.function && !mode.function->Initialize())
                throw CSpatialException(mode.function->GetError());
        const CPointSet* primary = GetData();
        for (int k = 0; k < kModeCount; ++k) {
            Mode& mode = m_modes[k];
            if (!mode.network)
                continue;
            CWaitWindow wait("Building network... Please wait...");
            mode.nodes = BuildStreetNetwork(m_settings.modes[k].network, primary->GetDataUnit(), false);
            mode.skims = std::make_unique<CNetworkSkims>(*mode.nodes->GetNetwork(), m_dx, m_dy);
        }
    } catch (...) {
        // The rows waiting for the networks give up.
        m_failed = true;
        throw;
    }
    m_networksReady = true;
}

void CCalcModeSplit::AddRow(CDistanceRow& row)
{
    if (!m_ready)
        return;
    // Until the networks are built (or the routine stops or failed).
    while (!m_networksReady.load()) {
        if (m_failed.load() || IsStopRequested())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int i = row.GetIndex(), n = row.GetCount();
    if (i < 0 || i >= OriginCount() || n != DestinationCount())
        return;
    CountUnjoined(row);
    SplitRow(i, row.GetValues());
}

void CCalcModeSplit::ModeValues(Mode& mode, int i, const double* d, double* out, std::vector<double>& work,
                                std::vector<int>& counts)
{
    const int n = DestinationCount();
    const bool external = IsExternalRow(i);
    work.assign(d, d + n);
    if (mode.network) {
        if (external) {
            std::fill(work.begin(), work.end(), mode.F);
            counts.assign(static_cast<std::size_t>(n), kMinimumPathNodes);
        } else {
            counts.resize(static_cast<std::size_t>(n));
            std::unique_ptr<CPathSearch> search;
            {
                std::lock_guard<std::mutex> guard(mode.searchGuard);
                if (!mode.searches.empty()) {
                    search = std::move(mode.searches.back());
                    mode.searches.pop_back();
                }
            }
            if (!search)
                search = std::make_unique<CPathSearch>(mode.nodes->GetNetwork()->GetTree());
            mode.skims->DistanceAndPathNodeCountRow(*search, m_ox[static_cast<std::size_t>(i)],
                                                    m_oy[static_cast<std::size_t>(i)], work.data(), counts.data());
            std::lock_guard<std::mutex> guard(mode.searchGuard);
            mode.searches.push_back(std::move(search));
        }
        mode.function->Evaluate(static_cast<unsigned>(n), work.data(), out);
        for (int j = 0; j < n; ++j)
            if (d[j] < mode.U || counts[static_cast<std::size_t>(j)] < kMinimumPathNodes)
                out[j] = 0.0;
        return;
    }
    // The mode's own copy of the distances: another mode's lengths never
    // reach it.
    for (double& v : work)
        if (external)
            v = mode.F;
        else if (v == 0.0)
            v = mode.G;
    mode.function->Evaluate(static_cast<unsigned>(n), work.data(), out);
}

void CCalcModeSplit::SplitRow(int i, const double* d)
{
    const int n = DestinationCount();
    const std::size_t base = static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
    std::vector<double> work, values;
    std::vector<int> counts;
    double* rows[kModeCount] = {};
    for (int k = 0; k < kModeCount; ++k) {
        Mode& mode = m_modes[k];
        if (!mode.function)
            continue;
        rows[k] = &mode.trips[base];
        ModeValues(mode, i, d, rows[k], work, counts);
    }
    for (int j = 0; j < n; ++j) {
        const double P = m_predicted[base + static_cast<std::size_t>(j)];
        double S = 0.0;
        for (double* r : rows)
            if (r)
                S += r[j];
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
                r[j] = r[j] / S * P;
                T += r[j];
            }
        if (T != 0.0)
            for (double* r : rows)
                if (r)
                    r[j] *= P / T;
    }
}

void CCalcModeSplit::ComputeStatistic()
{
    if (!m_ready || m_failed.load())
        return;
    SetProgress(0);
    if (!WriteTables())
        return;
    WriteLayers();
    m_done = true;
}

bool CCalcModeSplit::WriteTables()
{
    const COutputSelection& out = m_settings.resultOutput;
    if (out.code == 0 || TrimWhitespace(out.fileName).empty())
        return true;
    const int m = OriginCount(), n = DestinationCount();
    for (int k = 0; k < kModeCount; ++k) {
        const Mode& mode = m_modes[k];
        if (!mode.used)
            continue;
        const std::string path = PrefixFileName(out.fileName, "TMode" + std::to_string(k + 1));
        CDbfFile table;
        CFileException error;
        bool ok = table.Create(path, &error) && table.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0) &&
                  table.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
        for (const char* name : {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "PREDTRIPS"})
            ok = ok && table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
        // Every pair in pair order, from the mode's array.
        for (int i = 0; ok && i < m; ++i)
            for (int j = 0; ok && j < n; ++j) {
                const int r = i * n + j;
                const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                ok = table.WriteText(r, 0, m_originIds[a]) && table.WriteText(r, 1, m_destIds[b]) &&
                     table.WriteDouble(r, 2, m_ox[a]) && table.WriteDouble(r, 3, m_oy[a]) &&
                     table.WriteDouble(r, 4, m_dx[b]) && table.WriteDouble(r, 5, m_dy[b]) &&
                     table.WriteDouble(r, 6, mode.trips[static_cast<std::size_t>(r)]);
            }
        if (!ok) {
            const std::string reason = table.GetErrorText();
            table.Abandon();
            m_error = std::string(kTableOpenError) + " " + path + (reason.empty() ? std::string() : ": " + reason);
            return false;
        }
        table.Close();
    }
    return true;
}

void CCalcModeSplit::WriteLayers()
{
    const int m = OriginCount(), n = DestinationCount();
    std::string layerError;
    for (int k = 0; k < kModeCount; ++k) {
        Mode& mode = m_modes[k];
        if (!mode.used)
            continue;
        const std::string number = std::to_string(k + 1);
        // The intra-zonal trips, in pair order.
        if (m_settings.pointsOutput.code != 0) {
            try {
                const std::string prefix = "TripMode" + number + "Points";
                if (std::unique_ptr<CFileOutput> points = CreateLayerOutput(GetRunContext(), m_settings.pointsOutput, prefix)) {
                    for (int i = 0; i < m; ++i)
                        for (int j = 0; j < n; ++j) {
                            const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                            if (m_ox[a] != m_dx[b] || m_oy[a] != m_dy[b] || m_originIds[a] != m_destIds[b])
                                continue;
                            CPointShape point(prefix, m_ox[a], m_oy[a]);
                            if (point.WriteWithRecord(*points, m_originIds[a], m_destIds[b],
                                                      mode.trips[a * static_cast<std::size_t>(n) + b], 0.0))
                                ++mode.pointsWritten;
                        }
                    points->Close();
                }
            } catch (const std::exception& e) {
                layerError = e.what();
            }
        }
        // Most trips first; equal trips in pair order.
        mode.sorted.resize(mode.trips.size());
        std::iota(mode.sorted.begin(), mode.sorted.end(), 0);
        std::stable_sort(mode.sorted.begin(), mode.sorted.end(), [&mode](int a, int b) {
            return mode.trips[static_cast<std::size_t>(a)] > mode.trips[static_cast<std::size_t>(b)];
        });
        if (m_settings.linksOutput.code == 0)
            continue;
        try {
            const std::string prefix = "TripMode" + number;
            if (std::unique_ptr<CFileOutput> links = CreateLayerOutput(GetRunContext(), m_settings.linksOutput, prefix)) {
                // The layer is made even when it gets no line.
                links->Open(3, true, false, false);
                // A negative number draws no line, as 0 does.
                const long long count = std::clamp<long long>(m_links, 0, static_cast<long long>(mode.sorted.size()));
                for (long long r = 0; r < count; ++r) {
                    const int p = mode.sorted[static_cast<std::size_t>(r)];
                    const std::size_t i = static_cast<std::size_t>(p / n), j = static_cast<std::size_t>(p % n);
                    const bool external = IsExternalZone(m_originIds[i]);
                    const double xs[2] = {external ? m_externalX : m_ox[i], m_dx[j]};
                    const double ys[2] = {external ? m_externalY : m_oy[i], m_dy[j]};
                    CAttributedShape line(prefix, xs, ys, 2);
                    if (line.Write(*links, m_originIds[i], m_destIds[j], mode.trips[static_cast<std::size_t>(p)], 0.0, false))
                        ++mode.linesWritten;
                }
                links->Close();
            }
        } catch (const std::exception& e) {
            layerError = e.what();
        }
    }
    if (!layerError.empty())
        ReportLayerFailure(layerError);
}

int CCalcModeSplit::RowCount()
{
    return m_ready ? OriginCount() * DestinationCount() : 0;
}

int CCalcModeSplit::HeaderLines(std::vector<std::string>& lines)
{
    const std::size_t before = lines.size();
    lines.push_back("Mode split:");
    lines.push_back(RuleText(26));
    lines.push_back("");
    return static_cast<int>(lines.size() - before);
}

int CCalcModeSplit::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    const std::size_t before = lines.size();
    lines.push_back("");
    lines.push_back(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    std::string heading1 = "    Origin    Dest      ", heading2 = "    ID        ID   ";
    for (int k = 0; k < kModeCount; ++k)
        if (m_modes[k].used) {
            heading1 += "Mode" + std::to_string(k + 1) + "        ";
            heading2 += Format(" %8s     ", m_modes[k].name.c_str());
        }
    lines.push_back(heading1);
    lines.push_back(heading2);
    return static_cast<int>(lines.size() - before);
}

void CCalcModeSplit::FormatRow(std::string& text, int row)
{
    const int n = DestinationCount();
    const std::size_t i = static_cast<std::size_t>(row / n), j = static_cast<std::size_t>(row % n);
    text = Format("  %6s    %6s", m_originIds[i].c_str(), m_destIds[j].c_str());
    for (const Mode& mode : m_modes)
        if (mode.used)
            text += Format("      %.5f", mode.trips[static_cast<std::size_t>(row)]);
}

void CCalcModeSplit::InputLines(std::vector<std::string>& lines) const
{
    lines.push_back("");
    lines.push_back("    Predicted origin file:   " + m_settings.originTable);
    lines.push_back("    Predicted destination file:   " + m_settings.destTable);
    lines.push_back("    Predicted origin-destination trip file:   " + TrimWhitespace(m_settings.tripFile));
    if (m_skippedTrips > 0)
        lines.push_back(Format("    Trip records without a number (taken as 0): %d", m_skippedTrips));
}

std::vector<CRoutineRow> ModeSplitRows()
{
    return {SwitchRow(35, RoutineOf<CCalcModeSplit, CModeSplitSettings>("CCalcModeSplit"), &CModeSplitSettings::split)};
}

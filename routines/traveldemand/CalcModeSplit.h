#pragma once
// "Mode split" (ModeSplit): the predicted trips of every origin-destination
// pair divided over up to five travel modes. Each mode's impedance function
// is evaluated on the straight-line distance between the zones (its default
// impedance) or on the distance along the mode's own street network; a
// mode's share of a pair is its value over the sum of every mode's value.
// Writes one table per mode (TMode1..5, every pair in pair order), the
// pairs with the most trips of each mode as lines (TripMode1..5), the
// intra-zonal trips as points (TripMode1Points..5) and lists every pair in a
// row window.
//
// Rows of straight-line distances arrive from the run's row workers while
// the routine's own step builds the networks; a row waits until they are
// built. Each row writes only its own pairs of the per-mode arrays; the
// tables and layers are written from those arrays once every row is in.
//
// No Qt here.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "routines/traveldemand/ModeSplitSettings.h"
#include "routines/traveldemand/ZonePairRoutine.h"

class CDecayFunction;
class CNetworkPointSet;
class CNetworkSkims;
class CPathSearch;
class CPointSet;

// The external-zone impedance and the threshold of a mode bound to a network
// measured as the description says, for the setup page's impedance in its
// unit and the mode's minimum impedance: F in the network's measure and U
// (compared with straight-line distances) in data units. fac(u) is the data
// units in one unit u for the data unit.
void NetworkModeLimits(const CNetworkDescription& network, int dataUnit, double externalImpedance, int externalUnit,
                       double minimumImpedance, double& F, double& U);

class CCalcModeSplit : public CCalcZonePairRoutine {
public:
    CCalcModeSplit(const CModeSplitSettings& settings, const CRunContext& context);
    ~CCalcModeSplit() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;
    void AddRow(CDistanceRow& row) override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;

    int OriginCount() const { return static_cast<int>(m_originIds.size()); }
    int DestinationCount() const { return static_cast<int>(m_destIds.size()); }
    // Mode k's trips in pair order (i x n + j), once every row is in.
    const std::vector<double>& Trips(int k) const { return m_modes[static_cast<std::size_t>(k)].trips; }
    // Mode k's pairs, most trips first (after the final step).
    const std::vector<int>& SortedPairs(int k) const { return m_modes[static_cast<std::size_t>(k)].sorted; }
    double ExternalImpedance(int k) const { return m_modes[static_cast<std::size_t>(k)].F; }
    double IntraZonalLength(int k) const { return m_modes[static_cast<std::size_t>(k)].G; }
    double Threshold(int k) const { return m_modes[static_cast<std::size_t>(k)].U; }
    const std::string& FunctionName(int k) const { return m_modes[static_cast<std::size_t>(k)].functionName; }
    int LinesWritten(int k) const { return m_modes[static_cast<std::size_t>(k)].linesWritten; }
    int PointsWritten(int k) const { return m_modes[static_cast<std::size_t>(k)].pointsWritten; }
    double ExternalX() const { return m_externalX; }
    double ExternalY() const { return m_externalY; }
    int SkippedTrips() const { return m_skippedTrips; }

protected:
    // The networks are built (the rows wait for them).
    void StartReadyPass() override;
    // Nothing is shown once the networks could not be built.
    bool ShowsWindow() const override { return !m_failed.load(); }
    // The predicted tables read.
    void InputLines(std::vector<std::string>& lines) const override;
    bool RowsReady() const override { return m_done; }

private:
    struct Mode {
        bool used = false;
        bool network = false;
        std::string name;
        std::unique_ptr<CDecayFunction> function;
        std::string functionName;
        double F = 0.0, G = 0.0, U = 0.0;
        std::unique_ptr<CNetworkPointSet> nodes;
        std::unique_ptr<CNetworkSkims> skims;
        // Path searches of the row workers, lent one per row.
        std::mutex searchGuard;
        std::vector<std::unique_ptr<CPathSearch>> searches;
        std::vector<double> trips;
        std::vector<int> sorted;
        int linesWritten = 0, pointsWritten = 0;
    };

    bool SetUp() override;
    std::string ReadIds(const std::string& file, const std::string& column, int count, bool origin,
                        std::vector<std::string>& ids) const;
    std::string ReadTrips();
    void SplitRow(int i, const double* d);
    void ModeValues(Mode& mode, int i, const double* d, double* out, std::vector<double>& work, std::vector<int>& counts);
    bool WriteTables();
    void WriteLayers();
    bool IsExternalRow(int i) const;

    const CModeSplitSettings m_settings;
    std::atomic<bool> m_networksReady {false};
    std::atomic<bool> m_failed {false};
    Mode m_modes[kModeCount];
    const CPointSet* m_originSet = nullptr;
    const CPointSet* m_destSet = nullptr;
    std::vector<std::string> m_originIds, m_destIds;
    std::vector<double> m_ox, m_oy, m_dx, m_dy;
    std::vector<double> m_predicted; // n x m, pair order
    int m_skippedTrips = 0;
    long long m_links = 0;
    double m_externalX = 0.0, m_externalY = 0.0;
    bool m_done = false;
};

// The routine's row (35, on "Mode split") with its class.
std::vector<CRoutineRow> ModeSplitRows();

#pragma once
// Nearest-neighbour hierarchical clustering: groups of incidents closer to
// each other than a threshold distance. Each point's neighbours within the
// threshold are found on a grid of the points where the measure is straight
// (every order, and the simulation runs), otherwise they come from the rows
// of the points' distance matrix (row workers); the
// clustering of each order runs on the routine's thread, one step per
// WM_CALC_NEXT_ORDER, so the thread keeps serving its page between orders.
// The centres of an order's clusters form the next order's points, as long
// as an order finds at least five clusters. Each cluster is reported with
// its centre, standard deviational ellipse, points and density, written to
// the "NNH" table and to the ellipse ("NNH<order>") and convex-hull
// ("CNNH<order>") layers. Simulation runs on random points report the
// distribution of the number, size, area and density of first-order
// clusters.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "platform/LargePages.h"
#include "routines/hotspots/HotSpotResults.h"
#include "routines/hotspots/HotSpotSettings.h"

class CDbfFile;
class CDistanceMatrix;
class CNnhGrid;
class CFileOutput;
class CPointCollector;
class CReportLines;

// One point pair within the threshold, recorded from its larger index. Made
// without values (arrays of pairs are sized and then filled).
struct CNnhPair {
    CNnhPair() {}
    CNnhPair(unsigned i_, unsigned j_, double distance_) : i(i_), j(j_), distance(distance_) {}
    unsigned i;
    unsigned j;
    double distance;
};
// Pairs are many and made anew for each pass.
using CNnhPairs = LargeArray<CNnhPair>;

// The pairs j < i of the points at most `threshold` apart, with their
// distances, found on a grid of cells a little wider than the threshold: the
// pairs the rows of the points' matrix give (a straight measure at every
// point, whose pairwise values the rows hold bit for bit), in any order.
// False, with no pairs, when a grid does not apply (another measure, no
// positive finite threshold, or too many cells for the points).
bool NnhPairsOnGrid(const CPointSet& points, double threshold, CNnhPairs& pairs);
// The same pairs by measuring every pair with the points' own function.
CNnhPairs NnhPairsByMeasure(const CPointSet& points, double threshold);
// Each point's number of others within the threshold, counted on the grid
// of NnhPairsOnGrid (by blocks of cells on the workers for many points);
// empty when a grid does not apply.
std::vector<int> NnhNeighbourCountsOnGrid(const CPointSet& points, double threshold);

// The standard deviational ellipse and the mean centre of a cluster's
// members: the values CStdDevEllipse (an axis below 0.00001 mile counting as
// 0.1 mile) and CPointSet::GetMean (by weight) give for a set of the members'
// records, bit for bit, computed in the same order without making the set.
struct CNnhClusterShape {
    double angle = 0.0; // radians
    double axis1 = 0.0; // data units (metres for spherical sets)
    double axis2 = 0.0;
    double area = 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
};
CNnhClusterShape NnhClusterShape(const CPointSet& points, const std::vector<int>& members);

// One cluster of the real run.
struct CNnhCluster {
    int order = 0;
    int number = 0;
    double meanX = 0.0;
    double meanY = 0.0;
    double rotation = 0.0; // degrees
    double xAxis = 0.0; // output units
    double yAxis = 0.0;
    double area = 0.0; // square output units
    int points = 0;
    // points / area, 0 when the area is not above 0.
    double Density() const { return area > 0.0 ? points / area : 0.0; }
};

class CCalcClusterNNH : public CCalcThreadRow {
public:
    CCalcClusterNNH(const CNnhSettings& settings, const CRunContext& context);
    ~CCalcClusterNNH() override;

    // --- CCalcThread ---
    void Cleanup() override;
    bool RequestStop() override;
    void GetName(std::string& shortName, std::string& longName) override;
    int WriteDbf(CDbfFile& table) override;
    void OnInit() override;
    void OnSimulationData() override;

    // --- row routine ---
    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;
    int FormatSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
                              std::span<const char* const> labels) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    // Holds the row workers until the pass's threshold is known (or the
    // pass is refused, or a stop is requested).
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    // Pairs j < i from row i: only the values before the row's index.
    bool ReadsEarlierColumnsOnly(const CRowIterator&) const override { return true; }

    // --- what the variants replace ---
    // The report's title.
    virtual std::string ReportTitle() const;
    // The prefix of the layer names.
    virtual std::string LayerPrefix() const;
    // The distance within which the candidate joins the seed's cluster.
    virtual double PairThreshold(int seed, int candidate);
    // The distance within which a pair with this point is recorded.
    virtual double PointThreshold(int point);
    // The last order has ended.
    virtual void OnOrdersFinished();
    // The prefix of the result table's name.
    virtual std::string TablePrefix() const;
    // The seed order: points with a higher score seed first (the lower
    // index among equals); here the neighbour count.
    virtual double SeedScore(const CPointSet& points, int point, int count) const;
    // The smallest neighbour count of a seed in the current pass: the
    // first-order minimum in order 1, 3 above.
    virtual int PassMinimum() const;
    // Whether a seed's group is a cluster; here when it has at least the
    // minimum of members.
    virtual bool AcceptGroup(const CPointSet& points, const std::vector<int>& members, int minimum) const;
    // A cluster of the real run has been recorded (the last of GetClusters).
    virtual void OnClusterAdded(const CPointSet& points, const std::vector<int>& members);

    // The threshold of a pass over n points in the study area A (square data
    // units): the fixed distance (unless risk-adjusted) or 0.5 sqrt(A / n),
    // less z x 0.26136 / sqrt(n^2 / A); 0 for no points.
    double ThresholdDistance(double area, int n) const;

    // --- state, for the report and tests ---
    int GetOrder() const { return m_nOrder; }
    double GetThreshold() const { return m_dThreshold; }
    double GetFirstOrderThreshold() const { return m_dFirstThreshold; }
    double GetStudyAreaOfPass() const { return m_dArea; }
    double GetZValue() const { return m_dZ; }
    double GetMultiplier() const { return m_dMultiplier; }
    unsigned GetFirstOrderMinimum() const { return m_nFirstMinimum; }
    const std::vector<CNnhCluster>& GetClusters() const { return m_clusters; }
    // Whether the rows of the pass are being waited for (the threshold is
    // published), and whether the routine refused its data.
    bool IsThresholdReady() const;
    bool IsRefused() const;
    // The chain of orders of the real run or of the current simulation run has ended.
    bool IsChainEnded() const { return m_bChainEnded.load(); }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;
    // The clustering step of the current pass.
    void OnNextOrder();
    // Whether the recorded pairs hold every member a seed can take (the pair
    // threshold never exceeds the recording threshold); otherwise members are
    // found by measuring every point.
    virtual bool PairsHoldMembers() const { return true; }
    // Whether a simulation run may take its pairs from a grid of the points
    // (NnhPairsOnGrid) instead of the rows of a new matrix: one threshold for
    // every point, and pairs consumed as they are.
    virtual bool SimulationPairsOnGrid() const { return true; }
    // Whether the real run's first order may take its pairs from a grid of
    // the points (NnhPairsOnGrid) instead of the rows of their matrix: as
    // the simulation runs.
    virtual bool FirstOrderPairsOnGrid() const { return SimulationPairsOnGrid(); }
    // Whether the orders above the first (the centres of the order before, one
    // threshold for all) may find their neighbours on a grid of the centres
    // instead of the rows of a matrix of their own: as the simulation runs.
    virtual bool LaterOrderPairsOnGrid() const { return SimulationPairsOnGrid(); }
    // The points of the current pass.
    const CPointSet& PassSet() const;
    // The header's rows from the level of grouping on: the pairs are of
    // `what` ("points", "zones"), grouped by chance at level p.
    void AddClusterRows(CReportLines& report, const CPointSet* data, const char* what, double p) const;
    // The routine refuses its data (its messages said why): row workers stop
    // waiting and nothing is clustered.
    void RefuseData() { Publish(true); }

    CNnhSettings m_nnh;

private:
    void Publish(bool refused);
    // Records the cluster and its centre (the centres of the order's clusters
    // in turn, x and y, in m_centreXY).
    void AddCluster(const CPointSet& points, const std::vector<int>& members);
    void OpenLayers();
    void CloseLayers();
    void EndChain();

    int m_nOrder = 1;
    int m_nNextCluster = 1;
    unsigned m_nFirstMinimum = 10;
    double m_dP = 0.5;
    double m_dZ = 0.0;
    double m_dMultiplier = 1.0;
    double m_dUnitFactor = 1.0;
    double m_dArea = 0.0;
    double m_dThreshold = 0.0;
    double m_dFirstThreshold = 0.0;
    int m_nOrderClusters = 0;
    std::atomic<bool> m_bChainEnded{false};

    mutable std::mutex m_thresholdMutex;
    std::condition_variable m_thresholdChanged;
    bool m_bThresholdReady = false;
    bool m_bRefused = false;
    // Ready and not refused, read by the row workers without the lock.
    std::atomic<bool> m_bRowsWanted{false};

    // The grid of the current pass's points, built anew for each pass in
    // arrays kept from pass to pass (as are the counts and seeds below):
    // fresh memory is dear to touch.
    CNnhGrid& Grid();

    std::mutex m_pairMutex;
    CNnhPairs m_pairs;
    // The current pass has no rows: its neighbours were found by the routine
    // (on a grid, or by measuring every pair for another threshold).
    bool m_bPairsOnGrid = false;
    // The current pass's neighbours are those of m_pointGrid (else the pairs).
    bool m_bGridPass = false;
    double m_dGridThreshold = 0.0;
    bool m_bReductionPending = false;
    std::unique_ptr<CNnhGrid> m_pointGrid;
    std::vector<int> m_count;
    std::vector<int> m_seeds;
    std::vector<int> m_members;
    std::vector<double> m_centreXY;

    std::vector<CNnhCluster> m_clusters;
    std::unique_ptr<CDbfFile> m_table;
    int m_nNextRecord = 0;
    std::unique_ptr<CFileOutput> m_ellipseWriter;
    std::unique_ptr<CFileOutput> m_hullWriter;
    std::unique_ptr<CNnhResult> m_simulationResult;
    // The centres of the last order done (the points of the next pass), and
    // the source of the pass in progress (declared after the centres it
    // measures, so it goes first).
    std::unique_ptr<CPointSet> m_centres;
    std::shared_ptr<CRowIterator> m_passSource;
};

#pragma once
// "Compare observed and predicted origin-destination Trips" (CompareTrips):
// reads the observed and the predicted trip table, measures every trip
// record (straight line, great circle for longitude and latitude, or the
// external zone's assumed length), sorts the trips into distance bins and
// compares the two distributions: proportions, averages, medians,
// coincidence ratio and a Kolmogorov-Smirnov test; on request the largest
// observed links against the predicted trips of the same zone pairs. Writes
// the bin table and draws the two distributions on the page's "Graph".
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/traveldemand/CompareTrips.h"
#include "routines/traveldemand/CompareTripsSettings.h"

class CDbfFile;
class CGraphData;

// What the last comparison came to (tests read it).
struct CCompareTripsResult {
    bool compared = false; // the report body was written
    std::string error;     // the line that ended the routine (empty: none)
    int observedRecords = 0, predictedRecords = 0;
    // Records skipped on reading (a missing number).
    int observedSkipped = 0, predictedSkipped = 0;
    double observedTotal = 0.0, predictedTotal = 0.0;
    double observedIntra = 0.0, predictedIntra = 0.0;
    double longest = 0.0;
    CTripLengthComparison lengths;
    bool linksCompared = false;
    bool linksReread = false; // the link comparison read the tables again
    std::vector<CLinkComparison> links;
    double pseudoChiSquare = 0.0;
    bool tableWritten = false;
};

class CCalcCompareODTrip : public CCalcThread {
public:
    // Link records are kept during the length passes only for predicted
    // tables below this many records; larger ones are read again.
    static constexpr int kLinkMemoryLimit = 1000000;

    CCalcCompareODTrip(const CCompareTripsSettings& settings, const CRunContext& context);
    ~CCalcCompareODTrip() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void ShowGraph(int button) override;

    // Another limit (tests of the second reading).
    void SetLinkMemoryLimit(int records) { m_linkMemoryLimit = records; }

    const CCompareTripsResult& Result() const { return m_result; }
    // A refusal that ended the run: the run writes nothing.
    bool RoutineFailed() const override { return !m_result.error.empty(); }
    // The graph of the two distributions (none before the comparison).
    std::unique_ptr<CGraphData> MakeGraph() const;
    // The lengths' unit name and factors as Init worked them out.
    const std::string& UnitName() const { return m_unitName; }

protected:
    void OnInit() override;

private:
    struct TableSide;
    bool OpenSide(TableSide& side);
    bool ReadSide(TableSide& side, long long& read, long long total, bool keepLinks);
    bool ReadLinks(TableSide& side, std::vector<CTripLink>& links);
    double Length(const std::string& origin, double ox, double oy, double dx, double dy) const;
    void End(const std::string& line);
    void PrintBody();
    void WriteBinTable();

    const CCompareTripsSettings m_settings;
    std::string m_observedName, m_predictedName;
    std::string m_unitName;
    double m_unitFactor = 1.0;   // U(u_d)
    double m_metreFactor = 1.0;  // M(u_d)
    double m_widthFactor = 1.0;  // U(width unit) / U(u_d)
    double m_externalLength = 0.0;
    bool m_spherical = false;
    CTripLengths m_observed, m_predicted;
    std::vector<CTripLink> m_observedLinks, m_predictedLinks;
    CCompareTripsResult m_result;
    int m_linkMemoryLimit = kLinkMemoryLimit;
};

// The routine's class and its row (36, on "Compare observed & predicted").
std::vector<CRoutineClass> CompareTripsClasses();
std::vector<CRoutineRow> CompareTripsRows();

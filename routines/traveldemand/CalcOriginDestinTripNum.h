#pragma once
// "Calculate origin-destination trips" (ODT): counts the observed crime trips
// between zones. Each trip of the trip data (origin X, Y and destination X,
// Y) goes to its nearest origin zone and its nearest destination zone (the
// points of the primary or the secondary data set, as the page chooses); the
// routine writes the observed trip table ("OBSERVED" before the chosen name:
// every zone pair with its count, origin-major), the busiest pairs as the
// line layer "ODT", the intra-zonal counts as the point layer "ODTPoints",
// and a report of the busiest pairs. After the first computation the row
// slider's Go pages along the ranked pairs without computing again.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/traveldemand/ODTrips.h"
#include "routines/traveldemand/ODTripsSettings.h"

class CFileOutput;

// What the last computation came to (tests read it).
struct CODTripsResult {
    bool computed = false; // the pairs were counted and ranked
    std::string error;     // the message that ended the request (empty: none)
    int trips = 0;         // n
    int origins = 0;       // nO
    int destinations = 0;  // nD
    int zoneCase = 0;
    std::string tablePath; // the observed trip table written (empty: none)
    int linesWritten = 0;  // "ODT" features
    int pointsWritten = 0; // "ODTPoints" features
};

class CCalcOriginDestinTripNum : public CCalcThread {
public:
    // At most this many pairs in the report and in each re-display.
    static constexpr int kShownRows = 45;
    static constexpr int kSliderRows = 1000;

    CCalcOriginDestinTripNum(const CODTripsSettings& settings, const CRunContext& context);
    ~CCalcOriginDestinTripNum() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override { return parent.CreateMatrixPage(); }
    // Computes on the first request and re-displays the ranked list from the
    // row slider's first row on later ones; nothing for another page.
    virtual void ShowRows(int unused, CResultPageLink* page);

    // The ranked pairs (zone indexes) with the zones' IDs.
    const std::vector<ODRankedPair>& Ranked() const { return m_ranked; }
    const std::string& OriginId(int zone) const { return m_originIds[static_cast<std::size_t>(zone)]; }
    const std::string& DestinationId(int zone) const { return m_destIds[static_cast<std::size_t>(zone)]; }
    const CODTripsResult& Result() const { return m_result; }
    // A refusal that ended the run: the run writes nothing.
    bool RoutineFailed() const override { return !m_result.error.empty(); }
    // The count table of the last computation (kept for tests).
    const CODTripTable& Table() const { return m_table; }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;

private:
    std::unique_ptr<CPointSet> BuildTripSet();
    void Compute(CPointSet& tripSet);
    void Redisplay(const CPointSet& tripSet, int firstRow);
    // The banner, the message and the lines to the page (blank: a blank
    // line before the banner).
    void ReportFailure(const std::string& message, bool blank = false);
    // Shows the message box and ends the report with the same line.
    void ReportFieldFailure(const std::string& message);
    bool WriteTable(CDbfFile& table, const CODZones& origins, const CODZones& dests, int progressBase);
    bool Stopping(int percent);

    CODTripsSettings m_settings;
    std::vector<ODRankedPair> m_ranked;
    std::vector<std::string> m_originIds;
    std::vector<std::string> m_destIds;
    CODTripTable m_table;
    CODTripsResult m_result;
};

// The routine's class and its row (21, on "Calculate observed
// origin-destination trips").
std::vector<CRoutineClass> ODTripsClasses();
std::vector<CRoutineRow> ODTripsRows();

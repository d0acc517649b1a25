#pragma once
// "Balance origins with destinations": trip generation predicts the trips
// produced and attracted by the zones with two models, whose totals differ.
// The routine reads one value per zone from an origin table and from a
// destination table, holds one side and scales every value of the other by
// the held side's total over its own, writes a copy of the scaled side's
// table with the balanced value ("AdjOrigin" or "AdjDest"), and lists the
// balanced values 45 to a window.
#include <string>
#include <vector>

#include "routines/common/RowWindowRoutine.h"
#include "routines/traveldemand/TripGenPredictionSettings.h"

// What a balancing gives (tests read it).
struct CBalanceODResult {
    std::string originFile;
    std::string destFile;
    int method = 0;
    // The values as balanced (the held side unchanged).
    std::vector<double> origins;
    std::vector<double> destinations;
    double originsBefore = 0.0, originsAfter = 0.0;
    double destinationsBefore = 0.0, destinationsAfter = 0.0;
    // The table written (empty: none).
    std::string tablePath;
    // The scaled side's values.
    const std::vector<double>& Balanced() const { return method == 0 ? origins : destinations; }
};

// The balancing without the thread. False with the failure's lines (the
// error banner first).
bool BalanceOriginsDestinations(const CBalanceODSettings& settings, CBalanceODResult& result,
                                std::vector<std::string>& failure);

// The report from the blank line after the start time to the last value of
// the window from the first row (1-based, brought into range).
std::vector<std::string> BalanceODWindow(const CBalanceODResult& result, int firstRow, int windowRows);

class CCalcBalanceOD : public CCalcRowWindowRoutine {
public:
    explicit CCalcBalanceOD(const CBalanceODSettings& settings);

    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

    const CBalanceODResult& GetResult() const { return m_result; }
    std::vector<std::string> WindowLines(int firstRow) const override;

protected:
    CWindowHead WindowHead() const override;

private:

    CBalanceODSettings m_settings;
    CBalanceODResult m_result;
};

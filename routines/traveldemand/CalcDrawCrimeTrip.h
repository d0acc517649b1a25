#pragma once
// "Draw crime trips" (DCT): every origin-destination pair of the
// Journey-to-Crime page's trip data becomes one two-point line from the
// offender's origin to the crime location in the layer "DRAW", labelled with
// the IDs of both ends (read from their ID files by position; empty when an
// ID file or column is not chosen: "<None>", or left empty by the dialog). It computes nothing else; its report holds the
// header, the number of pairs and the start and end times.
//
// No Qt here.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/common/CrimeTripSettings.h"

// What the last drawing came to (tests read it).
struct CDrawCrimeTripResult {
    std::string error;   // the message that ended the routine (empty: none)
    int pairs = 0;       // pairs read
    int idCount = 0;     // IDs read (0 when none were asked for)
    int linesWritten = 0;
    bool layerWritten = false;
};

class CCalcDrawCrimeTrip : public CCalcThread {
public:
    CCalcDrawCrimeTrip(const CCrimeTripSettings& settings, const CRunContext& context);
    ~CCalcDrawCrimeTrip() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

    // The IDs of the pairs: from one dBase table when both ID files are the
    // same file (names compared ignoring case), otherwise the origin IDs
    // from their file and the destination IDs from theirs when it has as
    // many records; a column or file named "<None>" is not read. count: the
    // origin file's records, 0 when a table cannot be opened or the
    // destination file holds another number of records.
    static void ReadTripIds(const std::string& originFile, const std::string& destFile, const std::string& originColumn,
                            const std::string& destColumn, std::vector<std::string>& originIds,
                            std::vector<std::string>& destIds, int& count);

    const CDrawCrimeTripResult& Result() const { return m_result; }
    // An error that ended the run (a layer that could not be written too).
    bool RoutineFailed() const override { return !m_result.error.empty(); }

private:
    void Fail(const std::string& message);

    const CCrimeTripSettings m_settings;
    CDrawCrimeTripResult m_result;
};

// The routine's class (its row, 29, is on the Journey-to-Crime page).
std::vector<CRoutineClass> DrawCrimeTripClasses();

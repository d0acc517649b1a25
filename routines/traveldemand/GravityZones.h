#pragma once
// The zones of the gravity model as its calibration and its application
// read them: the origin and destination point sets of the run, each zone's
// trip total and identifier from record i of its zone table, the external
// origin, and the checks of the identifiers and totals, each failure with
// its text.
//
// No Qt here.
#include <string>
#include <vector>

#include "routines/traveldemand/ODModelSettings.h"

class CPointSet;

struct CGravityZones {
    const CPointSet* originSet = nullptr;
    const CPointSet* destSet = nullptr;
    std::vector<double> O, D;
    std::vector<std::string> originIds, destIds;
    // The last origin zone is the external zone ("External", any case).
    bool externalOrigin = false;
    double sumO = 0.0, sumD = 0.0;
    int OriginCount() const { return static_cast<int>(O.size()); }
    int DestinationCount() const { return static_cast<int>(D.size()); }
};

// The zone sets, the two zone tables and (unless check is false) the checks,
// in order; the first failure's text, or empty. Refused whatever check says:
// exponents and impedance lengths that are not finite numbers; zones skipped
// on reading (their tables' records would fall on other zones); fewer than
// two origin zones; a trip total that is not a finite number or is negative
// (the table, field and record named); zone IDs that are all blank. With the
// checks, also trip totals that are all 0 on a side.
std::string LoadGravityZones(const CODModelSettings& settings, const CPointSet* primary, const CPointSet* secondary,
                             CGravityZones& zones, bool check = true);
// The checks of the identifiers and totals on sorted copies: duplicate
// origins, then per destination in sorted order "External", a duplicate, a
// destination that is no origin; then totals that differ by more than 1.
std::string CheckGravityZones(const std::vector<std::string>& originIds, const std::vector<std::string>& destIds,
                              double sumO, double sumD);
// Why a table's value cannot be a count of trips or a coefficient: "'<table>':
// <field> of record <n> is <value>, not a finite number." (nan, inf) or
// "..., a negative number."; empty when it can (record from 0).
std::string NonNegativeValueProblem(double value, const std::string& table, const std::string& field, int record);
// Zones skipped on reading leave the records of their table out of step
// with them (record i is no longer zone i): "'<table>': 2 origin zone(s)
// could not be read (records 3, 7; ...); ..." for a zone set that skipped
// any; empty otherwise.
std::string SkippedZonesProblem(const CPointSet& zones, const std::string& table, const char* side);
// "External" ignoring case.
bool IsExternalZone(const std::string& id);
// The zones' coordinates in record order (appended).
void AppendZoneCoordinates(const CPointSet& zones, std::vector<double>& x, std::vector<double>& y);
// Where the external zone is drawn: over the first `drawn` origins, their
// mean centre, lower-left or upper-right corner; or at (givenX, givenY).
// (0, 0) when no origin is drawn.
void ExternalZonePosition(ExternalZonePlace position, const std::vector<double>& ox, const std::vector<double>& oy,
    int drawn, double givenX, double givenY, double& x, double& y);

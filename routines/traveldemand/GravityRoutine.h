#pragma once
// What the gravity model's calibration (CalcCaliOD.h) and application
// (CalcApplyOD.h) share: the impedance function made from the settings and
// initialised before any row arrives, the zones with their totals raised to
// their exponents and the external and intra-zonal lengths in the data unit
// (CGravityModel), and the label style of their pages.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/ODModelSettings.h"

class CDecayFunction;
class CPointSet;

// The report's label rows: "    Predicted origin file.......: zones.dbf".
inline constexpr CReportStyle kGravityFileStyle {28, false, " "};

// The impedance function and the zones of the gravity model as its
// calibration and its application read them.
struct CGravityModel {
    std::unique_ptr<CDecayFunction> function;
    std::string functionName;
    CGravityZones zones;
    // The external and intra-zonal lengths in the data unit.
    double externalLength = 0.0, intraLength = 0.0;
    std::vector<double> Oa, Db; // the totals raised to their exponents

    CGravityModel();
    CGravityModel(CGravityModel&&) noexcept;
    CGravityModel& operator=(CGravityModel&&) noexcept;
    ~CGravityModel();
};

// The impedance function of the settings, scaled to their distance unit;
// false with the reason (and the function's name "Unknown") when there is
// none.
bool MakeGravityImpedance(
    const CODModelSettings& settings, const CPointSet* primary, CGravityModel& model, std::string& error);
// Once the zones are read: the two lengths in the data unit, the function's
// own reading (a calibrated curve's file) and the totals raised to their
// exponents; false with the reason.
bool PrepareGravityImpedance(
    const CODModelSettings& settings, const CPointSet* primary, CGravityModel& model, std::string& error);

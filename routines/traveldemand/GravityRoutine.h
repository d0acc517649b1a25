#pragma once
// What the gravity model's calibration (CCalcCaliOD) and application
// (CCalcApplyOD) share: the settings, the impedance function made from them
// and initialised before any row arrives, the zones with their totals raised
// to their exponents and the external and intra-zonal lengths in the data
// unit; the set-up, the rows and the window are the zone-pair routine's
// (ZonePairRoutine.h).
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/ODModelSettings.h"
#include "routines/traveldemand/ZonePairRoutine.h"

class CDecayFunction;
class CPointSet;

class CCalcGravityRoutine : public CCalcZonePairRoutine {
public:
    ~CCalcGravityRoutine() override;

    void Cleanup() override;

    const std::string& GetFunctionName() const { return m_functionName; }

protected:
    CCalcGravityRoutine(const CODModelSettings& settings, const CRunContext& context, bool clearsProgress);

    // The impedance function of the settings (false, with m_error and
    // m_functionName, when there is none).
    bool MakeImpedance(const CPointSet* primary);
    // Once the zones are read: the two lengths in the data unit, the
    // function's own reading (a calibrated curve's file) and the totals
    // raised to their exponents.
    bool PrepareImpedance(const CPointSet* primary);

    // The report's label rows: "    Predicted origin file.......: zones.dbf".
    static constexpr CReportStyle kFileStyle {28, false, " "};

    const CODModelSettings m_settings;
    std::unique_ptr<CDecayFunction> m_function;
    std::string m_functionName;
    CGravityZones m_zones;
    double m_externalLength = 0.0, m_intraLength = 0.0;
    std::vector<double> m_A, m_B;
    std::vector<double> m_Oa, m_Db; // the totals raised to their exponents
};

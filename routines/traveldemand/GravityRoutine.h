#pragma once
// What the gravity model's calibration (CCalcCaliOD) and application
// (CCalcApplyOD) share: the settings, the impedance function made from them
// and initialised before any row arrives, the zones with their totals raised
// to their exponents, the external and intra-zonal lengths in the data unit,
// and the distance matrix whose rows the run's workers deliver.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/ReportWriter.h"
#include "routines/traveldemand/GravityZones.h"
#include "routines/traveldemand/ODModelSettings.h"

class CDecayFunction;
class CDistanceMatrix;
class CPointSet;

class CCalcGravityRoutine : public CCalcThreadRow {
public:
    ~CCalcGravityRoutine() override;

    void Cleanup() override;
    std::shared_ptr<CRowIterator> GetRowSource() override;

    const std::string& GetError() const { return m_error; }
    const std::string& GetFunctionName() const { return m_functionName; }

protected:
    CCalcGravityRoutine(const CODModelSettings& settings, const CRunContext& context);

    // The routine's own set-up (false, with m_error, when it cannot run):
    // called while the routine is initialised; without it no rows are asked for.
    virtual bool SetUp() = 0;
    void OnInit() override;

    // The impedance function of the settings (false, with m_error and
    // m_functionName, when there is none).
    bool MakeImpedance(const CPointSet* primary);
    // Once the zones are read: the two lengths in the data unit, the
    // function's own reading (a calibrated curve's file) and the totals
    // raised to their exponents.
    bool PrepareImpedance(const CPointSet* primary);

    // The report's label rows: "    Predicted origin file.......: zones.dbf"
    // and "    Start time................: ".
    static constexpr CReportStyle kFileStyle {28, false, " "};
    static constexpr CReportStyle kTimeStyle {26, false, " "};

    const CODModelSettings m_settings;
    std::unique_ptr<CDecayFunction> m_function;
    std::string m_functionName;
    std::string m_error;
    CGravityZones m_zones;
    double m_externalLength = 0.0, m_intraLength = 0.0;
    std::vector<double> m_A, m_B;
    std::vector<double> m_Oa, m_Db; // the totals raised to their exponents
    std::shared_ptr<CDistanceMatrix> m_matrix;
    bool m_ready = false;
};

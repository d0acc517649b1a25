#include "routines/traveldemand/GravityRoutine.h"

#include <cmath>

#include "data/PointSet.h"
#include "routines/common/DecayFunction.h"

CCalcGravityRoutine::CCalcGravityRoutine(const CODModelSettings& settings, const CRunContext& context,
                                         bool clearsProgress)
    : CCalcZonePairRoutine(clearsProgress), m_settings(settings)
{
    SetRunContext(context);
}

CCalcGravityRoutine::~CCalcGravityRoutine() = default;

void CCalcGravityRoutine::Cleanup()
{
    m_function.reset();
    CCalcThreadRow::Cleanup();
}

bool CCalcGravityRoutine::MakeImpedance(const CPointSet* primary)
{
    const CODModelSettings& s = m_settings;
    // The impedance function, scaled to the chosen distance unit.
    m_function = MakeDecayFunction(CDecayChoice {s.useFormula != 1, s.calibrationFile, s.useFormula == 1 ? s.distribution : 0,
                                                 s.params[0], s.params[1], s.params[2], s.distanceUnit},
                                   primary, m_functionName, m_error);
    if (s.useFormula == 1 && (s.distribution < 0 || s.distribution > 4)) {
        m_functionName = "Unknown";
        m_error = "Unknown function specification!";
        m_function.reset();
    }
    return m_function != nullptr;
}

bool CCalcGravityRoutine::PrepareImpedance(const CPointSet* primary)
{
    const CODModelSettings& s = m_settings;
    // The two lengths in the data unit.
    const CPointSet* units = primary ? primary : m_zones.originSet;
    m_externalLength = s.externalImpedance * units->GetUnitFactor(s.externalImpedanceUnit);
    m_intraLength = s.intraZonalImpedance * units->GetUnitFactor(s.intraZonalImpedanceUnit);
    // Read before any row asks for it (a calibrated curve's file).
    if (!m_function->Initialize()) {
        m_error = m_function->GetError();
        return false;
    }
    for (double o : m_zones.O)
        m_Oa.push_back(std::pow(o, s.originExponent));
    for (double d : m_zones.D)
        m_Db.push_back(std::pow(d, s.destExponent));
    return true;
}

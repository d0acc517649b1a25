#include "routines/traveldemand/GravityRoutine.h"

#include <cmath>

#include "data/PointSet.h"
#include "routines/common/ClampChoice.h"
#include "routines/common/DecayFunction.h"

CGravityModel::CGravityModel() = default;
CGravityModel::CGravityModel(CGravityModel&&) noexcept = default;
CGravityModel& CGravityModel::operator=(CGravityModel&&) noexcept = default;
CGravityModel::~CGravityModel() = default;

bool MakeGravityImpedance(const CODModelSettings& s, const CPointSet* primary, CGravityModel& model, std::string& error)
{
    // A constraint or a form the model does not know is refused, not run as
    // none of them.
    error = UnknownChoice(s.constraint, "The constraint");
    if (error.empty())
        error = UnknownChoice(s.useFormula, "The impedance function's form");
    if (!error.empty())
        return false;
    // The impedance function, scaled to the chosen distance unit.
    model.function = MakeDecayFunction(
        CDecayChoice {s.useFormula != DecayForm::Formula, s.calibrationFile,
            s.useFormula == DecayForm::Formula ? s.distribution : DecayFunctionType::NegativeExponential, s.params[0],
            s.params[1], s.params[2], s.distanceUnit},
        primary, model.functionName, error);
    if (s.useFormula == DecayForm::Formula && !IsDecayFunction(s.distribution)) {
        model.functionName = "Unknown";
        error = "Unknown function specification!";
        model.function.reset();
    }
    return model.function != nullptr;
}

bool PrepareGravityImpedance(
    const CODModelSettings& s, const CPointSet* primary, CGravityModel& model, std::string& error)
{
    // The two lengths in the data unit.
    const CPointSet* units = primary ? primary : model.zones.originSet;
    model.externalLength = s.externalImpedance * units->GetUnitFactor(static_cast<int>(s.externalImpedanceUnit));
    model.intraLength = s.intraZonalImpedance * units->GetUnitFactor(static_cast<int>(s.intraZonalImpedanceUnit));
    // Read before any row asks for it (a calibrated curve's file).
    if (!model.function->Initialize()) {
        error = model.function->GetError();
        return false;
    }
    for (double o : model.zones.O)
        model.Oa.push_back(std::pow(o, s.originExponent));
    for (double d : model.zones.D)
        model.Db.push_back(std::pow(d, s.destExponent));
    return true;
}

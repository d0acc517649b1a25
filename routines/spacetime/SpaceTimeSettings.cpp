#include "routines/spacetime/SpaceTimeSettings.h"

#include <string>

#include "routines/spacetime/CalcCorrelatedWalk.h"
#include "routines/spacetime/CalcKnoxMantel.h"
#include "routines/spacetime/CalcSpatialTemporalAverage.h"

namespace {
// The switch's class, only while the routines are available.
CRoutineRow AvailableRow(int number, const char* name, bool CSpaceTimeSettings::*on)
{
    return CRoutineRow{number, name, [on, name = std::string(name)](const CRoutineSettings& settings, const CRunContext&) {
                           const auto* record = dynamic_cast<const CSpaceTimeSettings*>(&settings);
                           return record && record->available && record->*on ? name : std::string();
                       }};
}

template <class Routine>
CRoutineClass Make(const char* name)
{
    return RoutineClass<CSpaceTimeSettings>(name, [](const CSpaceTimeSettings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<Routine>(s, c));
    });
}
} // namespace

std::vector<CRoutineRow> SpaceTimeRows()
{
    return {AvailableRow(54, "CCalcKnoxIndex", &CSpaceTimeSettings::knoxIndex),
            AvailableRow(55, "CCalcMantelIndex", &CSpaceTimeSettings::mantelIndex),
            AvailableRow(56, "CCalcSpatialTemporalAverage", &CSpaceTimeSettings::spatialTemporalAverage),
            AvailableRow(57, "CCalcCorrelatedWalkCgram", &CSpaceTimeSettings::correlatedWalkCorrelogram),
            AvailableRow(58, "CCalcCorrelatedWalk", &CSpaceTimeSettings::correlatedWalk),
            AvailableRow(59, "CCalcCorrelatedWalkPred", &CSpaceTimeSettings::correlatedWalkPrediction)};
}

std::vector<CRoutineClass> SpaceTimeClasses()
{
    return {Make<CCalcKnoxIndex>("CCalcKnoxIndex"),
            Make<CCalcMantelIndex>("CCalcMantelIndex"),
            Make<CCalcSpatialTemporalAverage>("CCalcSpatialTemporalAverage"),
            Make<CCalcCorrelatedWalkCgram>("CCalcCorrelatedWalkCgram"),
            Make<CCalcCorrelatedWalk>("CCalcCorrelatedWalk"),
            Make<CCalcCorrelatedWalkPred>("CCalcCorrelatedWalkPred")};
}

#pragma once
// Two centres of the primary points besides the mean centre: the centre of
// minimum distance (the point with the smallest weighted sum of distances,
// found by iterated reweighting from the mean centre; layer "Mcmd") and the
// median centre (the medians of X and Y; layer "MdnCntr").
#include <optional>

#include "app/calc/CalcResult.h"
#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "app/calc/Routine.h"
#include "routines/description/Centrography.h"
#include "routines/description/SpatialDistributionRoutines.h"

// The centre of minimum distance: its sample size and, with points, the
// iteration's result (CMcmdResult, Centrography.h; not defined when the
// weights sum to 0).
struct CMcmdRoutineResult {
    int sampleSize = 0;
    std::optional<CMcmdResult> centre;
};

CMcmdRoutineResult Mcmd(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

// The routine class "CCalcMcmd" (app/calc/Routine.h).
extern const CRoutineDefinition<CCentrographySettings, CMcmdRoutineResult> kMcmdRoutine;
using CMcmdRoutine = CRoutineAdapter<CCentrographySettings, CMcmdRoutineResult>;

// The medians of one median-centre computation.
class CMedianCenterResult : public CCalcResult {
public:
    CMedianCenterResult(double medianX, double medianY) : m_medianX(medianX), m_medianY(medianY) { }
    // The median of X whatever the type.
    double GetValue(int) const override { return m_medianX; }
    double GetMedianX() const { return m_medianX; }
    double GetMedianY() const { return m_medianY; }

private:
    double m_medianX;
    double m_medianY;
};

class CCalcMedianCenter : public CCalcThread {
public:
    explicit CCalcMedianCenter(const CCentrographySettings& settings) : m_output(settings.output) { }
    const COutputSelection& GetOutput() const { return m_output; }

    void GetName(std::string& shortName, std::string& longName) override;
    // No simulation runs.
    void OnInit() override { }
    void PrintHeader() override;
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    void PrintResult(const CCalcResult* result) override;

private:
    COutputSelection m_output;
};

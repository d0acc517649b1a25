#pragma once
// The convex hull of the primary points: its vertices in order as a report
// and the polygon as the layer "CHull".
#include <memory>

#include "app/calc/CalcResult.h"
#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CPointSet;

// The hull of one computation; owns its point set.
class CConvexHullResult : public CCalcResult {
public:
    explicit CConvexHullResult(std::unique_ptr<CPointSet> hull);
    ~CConvexHullResult() override;
    // The hull's vertex count whatever the type; 0 without a hull.
    double GetValue(int) const override;
    const CPointSet* GetHull() const { return m_hull.get(); }

private:
    std::unique_ptr<CPointSet> m_hull;
};

class CCalcConvexHull : public CCalcThread {
public:
    explicit CCalcConvexHull(const CCentrographySettings& settings) : m_output(settings.output) { }
    const COutputSelection& GetOutput() const { return m_output; }

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override {}
    void PrintHeader() override;
    std::unique_ptr<CCalcResult> Compute(bool& error) override;
    void PrintResult(const CCalcResult* result) override;

private:
    COutputSelection m_output;
};

#pragma once
// The value a routine's Compute hands to the simulation driver: the routine's
// main statistic (value type 0) and, by codes the routine defines, further
// statistics of the same run. The driver owns every result it receives.
class CCalcResult {
public:
    CCalcResult() = default;
    virtual ~CCalcResult() = default;
    CCalcResult(const CCalcResult&) = delete;
    CCalcResult& operator=(const CCalcResult&) = delete;

    virtual double GetValue(int valueType) const = 0;
};

#pragma once
// Mean direction and circular variance of a set of directions, unweighted and
// weighted by distance, and the mean distance. Directions data are used as
// they are; coordinate data are turned into bearings and distances from an
// origin (the Reference File page's: 0 the lower-left corner of the data, 1
// the upper-right corner, 2 a given point), and then the mean direction is
// placed on the map ("DM") and a mean location is triangulated from the
// bearings seen from the lower-left and the upper-right corners ("TM",
// weighted "TMWT").
#include <memory>

#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CBearingIterator;
class CPointSet;

class CCalcDMean : public CCalcThread {
public:
    // The origin of the bearings is the run's ("originopt", "originX",
    // "originY" of the Reference File page).
    CCalcDMean(const CCentrographySettings& settings, const CRunContext& context);
    ~CCalcDMean() override;

    const COutputSelection& GetOutput() const { return m_output; }
    void GetOrigin(int& option, double& x, double& y) const
    {
        option = m_nOriginOption;
        x = m_dOriginX;
        y = m_dOriginY;
    }

    // Coordinate data are converted here; the converted set replaces the
    // primary set for this routine.
    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

    // The set in use after Init (converted or the primary set), and the
    // primary set as given.
    const CPointSet* GetConvertedSet() const { return m_pConverted.get(); }

private:
    COutputSelection m_output;
    int m_nOriginOption = 0;
    double m_dOriginX = 0.0;
    double m_dOriginY = 0.0;
    CPointSet* m_pOriginal = nullptr;
    std::unique_ptr<CBearingIterator> m_pBearings;
    std::unique_ptr<CPointSet> m_pConverted;
};

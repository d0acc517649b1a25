#pragma once
// The shared row sources of the global autocorrelation and local statistics
// routines: rows of distance weights between the points of one set, with the
// sums those routines need of each row.
//
// SapdIterator weighs a pair at distance d by 1 / d; SapdAdjIterator by
// a / (a + d) with a scale distance a of one mile in the set's distance unit.
// A weight that is not finite (coincident points under 1 / d) counts as 0.
//
// One shared source of each kind serves every routine of a computation
// (GetInstance); the run controller that queued it frees it when the
// computation ends, and the next computation gets a new one. A simulation run
// that installs a new data set asks for a new shared source (Recreate).
#include <memory>
#include <vector>

#include "data/distance/DistanceRow.h"
#include "data/distance/RowSource.h"

class CPointSet;

inline constexpr const char* kSapdCaption = "Processing data...";

// A row of weights (value j: the weight of the pair i, j; value i: 0) with the
// row point's intensity deviation and three groups of sums over the other
// points: those before the row point, those after it, and all of them.
class CSapdRow : public CDistanceRow {
public:
    struct Sums {
        double w = 0.0;         // sum of w
        double w2 = 0.0;        // sum of w squared
        double wz = 0.0;        // sum of w (z_j - mean z)
        double wd2 = 0.0;       // sum of w (d_i - (z_j - mean z)) squared
    };

    CSapdRow(const CRowIterator* source, int index, int n) : CDistanceRow(source, index, n) {}

    // z_i - mean z.
    double deviation = 0.0;
    Sums before;
    Sums after;
    Sums all;
};

class SapdIterator : public CRowIterator {
public:
    // A source over the set (which outlives it). Use GetInstance or Recreate.
    explicit SapdIterator(const CPointSet& set);
    ~SapdIterator() override;

    // The shared source, made on first use under the process-wide lock
    // "SapdIterator" for a set with an intensity variable (none otherwise).
    // While it lives it is given to every caller, whatever set it passes.
    static std::shared_ptr<SapdIterator> GetInstance(const CPointSet& set);
    // A new shared source for the set (the one before stays with whoever
    // holds it).
    static std::shared_ptr<SapdIterator> Recreate(const CPointSet& set);

    int RowCount() const override;
    // A CSapdRow for point i; none when i is not a point of the set.
    std::unique_ptr<CDistanceRow> MakeRow(int index) override;
    // 1 / d.
    virtual double Weight(double distance) const;

    const CPointSet& GetSet() const { return *m_set; }

protected:
    // adjusted: weights a / (a + d) with a = scale (SapdAdjIterator);
    // otherwise 1 / d.
    SapdIterator(const CPointSet& set, bool adjusted, double scale);

    bool IsAdjusted() const { return m_adjusted; }
    double GetScale() const { return m_scale; }

private:
    const CPointSet* m_set;
    bool m_adjusted;
    double m_scale;
    double m_meanIntensity;
    std::vector<double> m_xs, m_ys, m_zs;
    std::unique_ptr<CDistanceTargets> m_targets;
};

class SapdAdjIterator : public SapdIterator {
public:
    explicit SapdAdjIterator(const CPointSet& set);
    ~SapdAdjIterator() override;

    // As SapdIterator's, under the lock "SapdAdjIterator", with a shared
    // source of their own.
    static std::shared_ptr<SapdAdjIterator> GetInstance(const CPointSet& set);
    static std::shared_ptr<SapdAdjIterator> Recreate(const CPointSet& set);

    // a / (a + d).
    double Weight(double distance) const override;
    // One mile in the set's distance unit: 1609.344 for degrees (distances
    // in metres) and metres, 5280 for feet, 1 for miles, 1.609344 for
    // kilometres and 1.609344 / 1.852 for nautical miles; 0 for a code that
    // is no data unit.
    static double ScaleForUnit(int dataUnit);
    double GetScaleDistance() const { return GetScale(); }
};

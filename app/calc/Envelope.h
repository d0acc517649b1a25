#pragma once
// The Monte Carlo envelope of a local statistic: at each location, the
// statistic's values in runs 1..R of the routine's null model and four order
// statistics of them (P0.5, P2.5, P97.5 and P99.5, at the positions among the
// sorted values that the routine names).
//
// The null model is the routine's, as a function of the location and the run
// (from 1): the value the statistic takes at that location in that run of
// the simulated data. The routine draws the runs from its stream once, before
// any location's envelope is made (the local statistics of zones permute the
// intensities of every zone once a run, CZoneRuns), so that each location's
// envelope reads the same draws whatever thread makes it and in whatever
// order the locations come.
//
// A plain routine's envelope over whole simulated data sets is the routine
// adapter's (Routine.h: nullModel, EnvelopeRuns).
#include <span>

// Positions (0-based) of the four envelope values P0.5, P2.5, P97.5 and P99.5
// among m values sorted ascending.
struct CEnvelopeIndexes {
    int p005 = 0;
    int p025 = 0;
    int p975 = 0;
    int p995 = 0;
};

// The four envelope values of the simulated values (reordered in place); zeros
// when there are none.
struct CEnvelope {
    double p005 = 0.0, p025 = 0.0, p975 = 0.0, p995 = 0.0;
};
CEnvelope EnvelopeOf(std::span<double> values, const CEnvelopeIndexes& at);

// The envelope of the locations of one local statistic with R runs.
class CLocalEnvelope {
public:
    CLocalEnvelope(int runs, const CEnvelopeIndexes& positions)
        : m_runs(runs > 0 ? runs : 0), m_positions(positions) { }
    int Runs() const { return m_runs; }

    // The envelope at one location: the null model's value there in run r is
    // simulated(r), for r = 1..R in run order, gathered into the first R
    // places of `values` (the caller's buffer, at least R long); zeros
    // without runs.
    template <class Simulated> CEnvelope At(Simulated&& simulated, std::span<double> values) const
    {
        const std::span<double> runs = values.first(static_cast<std::size_t>(m_runs));
        for (int r = 1; r <= m_runs; ++r)
            runs[static_cast<std::size_t>(r - 1)] = simulated(r);
        return EnvelopeOf(runs, m_positions);
    }

private:
    int m_runs;
    CEnvelopeIndexes m_positions;
};

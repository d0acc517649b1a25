#pragma once
// What the routine benchmarks share: the clustered points of the peers'
// scripts (tools/bench/autocorrelation_bench.py draws the same ones), a
// routine that joins its thread when it goes, and the peak memory.
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/calc/CalcThread.h"
#include "bench/BenchSupport.h"
#include "data/PointSet.h"
#include "platform/Exceptions.h"
#include "tests/support/RoutineRun.h" // Threaded (FakeRun.h), RoutineInputsOf, HeadlessRun

namespace bench {

inline double Unit(std::uint64_t bits)
{
    return static_cast<double>(bits) / 18446744073709551616.0;
}

// 12 clusters in a 100,000 ft square, offsets within 4,000 ft of their centre.
class ClusteredSource : public CPointSource {
public:
    explicit ClusteredSource(int n) : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS), m_n(n)
    {
        m_hasXY = 1;
        m_hasIntensity = 1;
        for (int c = 0; c < 12; ++c) {
            const double a = Unit(SplitMix(m_state));
            const double b = Unit(SplitMix(m_state));
            m_cx[c] = a * 100000.0;
            m_cy[c] = b * 100000.0;
        }
    }
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_next >= m_n)
            throw CArchiveException(CArchiveException::endOfFile);
        const int i = m_next++;
        const double a = Unit(SplitMix(m_state));
        const double b = Unit(SplitMix(m_state));
        const double c = Unit(SplitMix(m_state));
        x = m_cx[i % 12] + (a - 0.5) * 8000.0;
        y = m_cy[i % 12] + (b - 0.5) * 8000.0;
        intensity = 1.0 + (i % 12) % 4 + c * 5.0;
        weight = 1.0;
        time = 0.0;
    }
    long GetRecordCount() override { return m_n; }

private:
    int m_n;
    int m_next = 0;
    std::uint64_t m_state = 2026;
    double m_cx[12] = {}, m_cy[12] = {};
};

inline std::unique_ptr<CPointSet> Clustered(int n)
{
    ClusteredSource source(n);
    return std::make_unique<CPointSet>(source);
}

inline bool HasLineStarting(const CCalcThread& routine, const char* start)
{
    for (const std::string& line : routine.GetOutputLines())
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

inline double PeakMegabytes()
{
    return static_cast<double>(PeakMemoryKb()) / 1024.0;
}
} // namespace bench

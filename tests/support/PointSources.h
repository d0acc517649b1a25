#pragma once
// Record sources for point-set tests: a table in memory, a generated stream
// (no storage, for large counts) and failures injected at a chosen record.
#include <functional>
#include <new>
#include <vector>

#include "data/PointSet.h"
#include "data/PointSource.h"
#include "data/SpatialException.h"
#include "platform/Exceptions.h"

struct TestRecord {
    double x;
    double y;
    double weight;
    double intensity;
    double time;
};

// Hands out records one by one; optionally fails at record failAt with the
// exception that fail() throws, and announces a chosen record count.
class TestSource : public CPointSource {
public:
    using Generator = std::function<TestRecord(long)>;

    TestSource(long count, Generator generate, int coordinateCode = 0, int distanceType = 0, int dataUnit = 0,
               int timeUnit = 0)
        : CPointSource(coordinateCode, distanceType, dataUnit, timeUnit), m_count(count), m_announced(count),
          m_generate(std::move(generate))
    {
        m_hasXY = 1;
    }

    TestSource(const std::vector<TestRecord>& records, int coordinateCode = 0, int distanceType = 0, int dataUnit = 0,
               int timeUnit = 0)
        : TestSource(static_cast<long>(records.size()), [records](long i) { return records[static_cast<std::size_t>(i)]; },
                     coordinateCode, distanceType, dataUnit, timeUnit)
    {
    }

    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_position == m_failAt && m_fail)
            m_fail();
        if (m_position >= m_count)
            throw CArchiveException(CArchiveException::endOfFile);
        const TestRecord r = m_generate(m_position++);
        x = r.x;
        y = r.y;
        intensity = r.intensity;
        weight = r.weight;
        time = r.time;
    }

    long GetRecordCount() override
    {
        if (m_countThrows)
            throw CArchiveException(CArchiveException::endOfFile);
        return m_announced;
    }

    void FailAt(long index, std::function<void()> fail)
    {
        m_failAt = index;
        m_fail = std::move(fail);
    }
    void Announce(long count) { m_announced = count; }
    void CountThrows() { m_countThrows = true; }

private:
    long m_count;
    long m_announced;
    Generator m_generate;
    long m_position = 0;
    long m_failAt = -1;
    std::function<void()> m_fail;
    bool m_countThrows = false;
};

// x = i mod 1000, y = i div 1000, weight 1 + i mod 3, intensity 1 + i mod 5, time i mod 24.
inline TestRecord GridRecord(long i)
{
    return {static_cast<double>(i % 1000), static_cast<double>(i / 1000), 1.0 + static_cast<double>(i % 3),
            1.0 + static_cast<double>(i % 5), static_cast<double>(i % 24)};
}

// A data set of no points (for routines that read their own tables, and
// views that are functions of the settings and the result).
inline CPointSet& NoPoints()
{
    static TestSource source(std::vector<TestRecord> {});
    static CPointSet set(source);
    return set;
}

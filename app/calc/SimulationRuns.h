#pragma once
// The Monte Carlo runs of a routine: the simulated data set of each run,
// drawn uniformly over the real set's box scaled to the study area (see
// SimulationData.h) and dumped to a table when asked, with what the runs had
// to tell the reader; the rows of the runs' table; the runs' progress.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/calc/Simulation.h"

class CPointSet;
class CRandomStream;

// The rows of the simulation table: the minimum, the 0.5, 1, 2.5, 5 and 10
// percentiles, the 90, 95, 97.5, 99 and 99.5 percentiles and the maximum.
inline constexpr std::array<const char*, 12> kSimulationLabels
    = {" min", " 0.5", " 1.0", " 2.5", " 5.0", "10.0", "90.0", "95.0", "97.5", "99.0", "99.5", " max"};
// The rows of the simulation table of the runs' values (any order): the
// values at the ranks of kSimulationPercentiles (FromEachEnd) among them:
// sorted[0], [m/200], [m/100], [m/40], [m/20], [m/10], [m-m/10-1],
// [m-m/20-1], [m-m/40-1], [m-m/100-1], [m-m/200-1], [m-1]; none without
// values.
std::optional<std::array<double, 12>> SimulationTableValues(std::span<const double> values);

// Where the runs' data sets are dumped: the Options page's folder (empty: no
// dump) and the routine's short name (the files' names).
struct CSimulationDump {
    std::string folder;
    std::string shortName;
};

// The null model of the routines on random points: run `run`'s (from 1)
// data set, the real set's size drawn from the stream uniformly in the real
// set's bounds scaled to the study area (0: none given) and over its time
// range, measured as the real set is; with a dump folder it is written to
// "sim_data_<short name>_<run>.dbf" there and the run uses the values the
// file holds. A box without area is a note of the record and the first dump
// that failed its dumpError ("<path>: <reason>"), each said once; a folder
// that is not there is not written to. The draw and the dump are
// DrawUniformRunSet's (SimulationData.h), the note FlatSimulationBoxNote.
std::unique_ptr<CPointSet> UniformRunSet(const CPointSet& real, int run, double studyArea, const CSimulationDump& dump,
    CRandomStream& random, CSimulationRecord& record);
// What the runs of the record had to tell the reader, as report lines: its
// notes, then its dump failure.
std::vector<std::string> SimulationNotes(const CSimulationRecord& record);

// The title line of simulation run `run` (from 1) of `runs`: "Running
// simulation #12 of 9999...".
std::string SimulationRunText(int run, int runs);
// The bar's position at the start of run `run` (from 1) of `runs`: the share
// of the runs done, 0..100.
int SimulationRunPercent(int run, int runs);

// Which runs of a simulation are worth showing: thousands of short runs
// would flood the window with updates. The first and the last run are
// shown, and any other whose bar position differs from the last shown one
// or that comes at least a tenth of a second after it.
class CSimulationRunMeter {
public:
    bool Due(int run, int runs);

private:
    int m_lastPercent = -1;
    std::chrono::steady_clock::time_point m_lastShown {};
};

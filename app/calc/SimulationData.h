#pragma once
// The simulated data sets of Monte Carlo runs: the box they are drawn in and
// their dumps to dBase tables.
#include <memory>
#include <string>

class CPointSet;
class CRandomStream;
struct CRunContext;
struct CSimulationRecord;

// Where simulated points are drawn: the real set's bounds scaled about their
// centre so that the box has the study area (each side grows by
// sqrt(A / box area): four times the area doubles both sides), and the real
// set's time range.
struct CSimulationBox {
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    double minTime = 0.0, maxTime = 0.0;
    // The real set's bounds had no area (one point, or points on one line).
    // With a study area the flat side(s) are opened about the centre until
    // the box has that area; without one the box stays flat, and the
    // simulated points lie on the real points' spot or line.
    bool flat = false;
};

// studyArea: in the square of the set's data unit (square metres for
// longitude/latitude data, measured at the set's mean latitude weighted by
// weight); 0 or less leaves the bounds unchanged. The box is always finite.
CSimulationBox MakeSimulationBox(const CPointSet& real, double studyArea);

// folder/sim_data_<short name>_<run number>.dbf ("/" between folder and file
// unless the folder already ends in a separator; no folder: the current one).
std::string SimulatedDataPath(const std::string& folder, const std::string& shortName, int runNumber);

// Writes the set to the dBase table at the path (numeric fields "X", "Y" and
// "T", 15 wide with 6 decimals; one record per point with its x, y and time),
// then reads the table back and returns a set of the same kind whose points
// hold the values the file holds (so a run computes on exactly what was
// dumped), with the other fields of each point kept. None when the table
// could not be made, written or read back; `error` then says why.
std::unique_ptr<CPointSet> DumpSimulatedData(const CPointSet& set, const std::string& path, std::string* error = nullptr);

// A run's set dumped as the Options page asks (the context's dump folder):
// written to SimulatedDataPath(folder, shortName, run) and read back
// (DumpSimulatedData). None when it could not be written: the run's record
// keeps the first such failure ("<path>: <reason>", the reason "the folder
// does not exist" for a folder that is not there), and the run notes a
// write failure (its files then go in place none).
std::unique_ptr<CPointSet> DumpRunSet(
    const CRunContext& context, const std::string& shortName, const CPointSet& set, int run, CSimulationRecord& record);

// The null model of complete spatial randomness in the simulation box: run
// `run`'s set (from 1), the real set's size of points drawn from the stream
// uniformly in MakeSimulationBox(real, studyArea) and over the real set's
// time range, measured as the real set is (through the same network for
// network distances) and with its study area. With the dump asked for in
// the context it is dumped (DumpRunSet) and the run computes on the values
// the file holds; a dump that failed leaves the set drawn.
std::unique_ptr<CPointSet> DrawUniformRunSet(const CPointSet& real, double studyArea, const CRunContext& context,
    const std::string& shortName, int run, CRandomStream& stream, CSimulationRecord& record);

// What the runs tell the reader of a box without area (MakeSimulationBox's
// flat box), said once before their results: with a study area (above 0)
// the box was opened to it, without one the points lie on the real ones'
// spot or line.
std::string FlatSimulationBoxNote(double studyArea);

#pragma once
// The data set of permutation runs: the real set's locations, each holding
// one of the real intensities, shuffled anew for every run (weights 1). The
// global autocorrelation statistics and their correlograms test themselves
// against these sets; a run's set may be dumped to a dBase table.
#include <memory>
#include <string>
#include <vector>

class CPermutationRandom;
class CPointSet;

class CPermutationDataSet {
public:
    // The real set's points (x, y, intensity, weight 1) with its kind and units.
    explicit CPermutationDataSet(const CPointSet& real);
    ~CPermutationDataSet();

    CPointSet& Points() { return *m_set; }
    const CPointSet& Points() const { return *m_set; }

    // Shuffles the values, puts them on the points' intensities in point
    // order and returns them so.
    std::vector<double> Permute(std::vector<double> values, CPermutationRandom& random);

    // Writes the points' X, Y, T and I (15 wide, 6 decimals) to the dBase
    // table at the path; false with the reason (naming the file).
    bool Dump(const std::string& path, std::string& error) const;

private:
    std::unique_ptr<CPointSet> m_set;
};

// The intensities of the set's points, in point order.
std::vector<double> PointIntensities(const CPointSet& set);

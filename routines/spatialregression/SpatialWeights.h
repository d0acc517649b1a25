#pragma once
// The spatial weights of a block of records and what the spatial regressions
// derive from them: distance-decay weights from the distances between the
// records, the row sums s_i, the two condition numbers of the report and the
// scaled eigenvalues mu_k of the spatial autocorrelation step.
#include <vector>

// The decay of the weights, with every distance in the data unit.
struct CWeightDecay {
    int decay = 0;             // 0 negative exponential, 1 restricted, 2 contiguity
    double alpha = -1.0;       // per alpha unit (not positive)
    double alphaFactor = 1.0;  // data units in one alpha unit
    double searchDistance = 0; // in data units (decays 1 and 2)
    double zeroDistance = 0;   // in data units: the distance of two records at one place
};

// Turns the n x n distances (row by row) into weights in place: W(i, i) = 0;
// for i != j a distance of exactly 0 becomes the zero distance, then
// decay 0: SafeExp(alpha d / alphaFactor); decay 1: the same up to the search
// distance, 0 beyond; decay 2: 1 up to the search distance, 0 beyond. The
// upper triangle is taken for both (i, j) and (j, i), so that W is symmetric
// also when the distances are not (one-way streets).
void DistancesToWeights(std::vector<double>& w, int n, const CWeightDecay& decay);

// s_i = sum_j W(i, j).
std::vector<double> RowSums(const std::vector<double>& w, int n);

// What the weights give the chain and the report.
struct CWeightSpectrum {
    // Eigenvalues of D^-1/2 W D^-1/2 (rows and columns of s_i = 0 are 0),
    // which are those of W D^-1 ("CD-1"), ascending.
    std::vector<double> mu;
    // Condition numbers (|largest / smallest|, signed values) of W with the
    // rows and columns of s_i = 0 set to 0, and of CD-1.
    double conditionDistance = 0.0;
    double conditionCD = 0.0;
};

// Uses one n x n work copy of W.
CWeightSpectrum WeightSpectrum(const std::vector<double>& w, const std::vector<double>& s, int n);

// The bytes a block of n records holds in n x n arrays (the weights and the
// one work copy of the eigenvalues).
double BlockMatrixBytes(int n);

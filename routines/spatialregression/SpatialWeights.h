#pragma once
// The spatial weights of a block of records and what the spatial regressions
// derive from them: distance-decay weights from the distances between the
// records, the row sums s_i, the two condition numbers of the report and the
// scaled eigenvalues mu_k of the spatial autocorrelation step.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class CExecutor;

// The decay of the weights, with every distance in the data unit.
struct CWeightDecay {
    int decay = 0; // SR_DECAY_NEGATIVE_EXPONENTIAL .. SR_DECAY_CONTIGUITY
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
void DistancesToWeights(std::vector<double>& w, int n, const CWeightDecay& decay, CExecutor& executor);

// Row i of the distances (count values; those from count on count as
// distance 0) as row i of the weights above the diagonal: W(i, j) for j > i,
// by the rules of DistancesToWeights, and W(i, i) = 0, written to wi (row i
// of W, which may be the distances themselves). The values before i are left
// alone.
void DistanceRowToWeights(const double* d, int count, int i, int n, const CWeightDecay& decay, double* wi);

// Fills the rows below the diagonal of the n x n weights with the mirror of
// those above it, on the executor's workers; when sums is given, also
// s_i = sum_j W(i, j), summed in the order of j as RowSums sums.
void MirrorWeights(double* w, int n, CExecutor& executor, double* sums = nullptr);

// s_i = sum_j W(i, j), rows shared among the executor's workers.
std::vector<double> RowSums(const std::vector<double>& w, int n, CExecutor& executor);
std::vector<double> RowSums(const double* w, int n, CExecutor& executor);

// The weights of a block made from its distance rows as the row workers hand
// them in: each row becomes its weights where it lands, on the worker that
// made it, and the matrix is never filled beforehand. A row of a source whose
// rows are symmetric bit for bit (value j of row i is value i of row j) gives
// its whole row and its sum at once (on enough workers, see Reset), each weight being then the one its
// mirror above the diagonal gives; any other row gives its part above the
// diagonal, and Finish mirrors the rows and sums them. Either way the weights
// and row sums are those of DistancesToWeights and RowSums over the
// distances, bit for bit.
class CBlockWeights {
public:
    // An n x n matrix for rows of the decay, arriving from rowWorkers row
    // workers (0: as many as the program's worker count). Whole rows cost
    // twice the weights above the diagonal, so they are taken only from a
    // pass of at least kWholeRowWorkers workers; on fewer, rows give their
    // part above the diagonal and the mirror and the sums run on all cores.
    // The storage of an earlier block is kept when it is large enough; its
    // values are not cleared.
    void Reset(int n, const CWeightDecay& decay, int rowWorkers = 0);
    static constexpr int kWholeRowWorkers = 4;
    // Row `index` of the distances (count values, the rest counting as
    // distance 0); an index outside the block is ignored. symmetric: the
    // source's rows are symmetric bit for bit (a whole row is then taken
    // whole). Rows of different indexes may arrive on different threads at
    // once.
    void AddRow(int index, const double* values, int count, bool symmetric);
    // After the last row (on one thread, with every AddRow returned): a row
    // that never arrived counts as a row of distance 0, as in a matrix that
    // was filled with zeros; rows not complete are mirrored and every row
    // summed again (on the executor's workers). Returns the row sums.
    std::vector<double> Finish(CExecutor& executor);
    // The n x n weights, row by row (after Finish).
    const double* Data() const { return m_w.get(); }
    int Size() const { return m_n; }
    // Lets go of the storage.
    void Release();

private:
    enum : int { ROW_MISSING = 0, ROW_UPPER, ROW_FULL };
    int m_n = 0;
    CWeightDecay m_decay;
    bool m_stream = false;
    bool m_wholeRows = false;
    std::size_t m_capacity = 0;
    std::unique_ptr<double[]> m_w;
    std::unique_ptr<std::atomic<int>[]> m_arrived;
    std::vector<double> m_sums;
};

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
CWeightSpectrum WeightSpectrum(const double* w, const std::vector<double>& s, int n);

// The bytes a block of n records holds in n x n arrays (the weights and the
// one work copy of the eigenvalues).
double BlockMatrixBytes(int n);

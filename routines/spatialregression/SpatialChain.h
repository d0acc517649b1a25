#pragma once
// The Markov chain Monte Carlo run of one block of the spatial Poisson-Gamma
// regression: y_i ~ Poisson(E_i lambda_i), lambda_i ~ Gamma(taupsi,
// taupsi / m_i), ln m_i = x_i . beta + phi_i, with the spatial effects phi of
// the CAR form (precision tauphi (D - rho W)) or the SAR form (precision
// tauphi B'B, B = D - rho W), D = diag(s). Priors: beta flat, taupsi and
// tauphi Gamma(0.01, 0.01), rho uniform on (0, 1).
//
// Every parameter is drawn by a slice step (rho by shrinkage on (0, 1)),
// the rates and tauphi by Gibbs draws. A sweep of the effects is O(n^2) in
// both forms: the CAR path takes each record's neighbour mean from its row
// of W; the precision path (SAR, and CAR when asked) keeps B phi up to date
// and takes row i of Q = B'B from W, s and rho, never forming Q.
//
// What the models of the variants differ in (the rates, the coefficient and
// dispersion densities, the data term of an effect, the log-likelihood) are
// virtual; so are the tuning length and the phases' hooks.
#include <functional>
#include <vector>

#include "data/statistics/Random.h"
#include "routines/regression/McmcSampler.h"

// The records and the weights of one block.
struct CSpatialBlock {
    int n = 0;
    // ncoef columns of n values (column 0 all 1.0 with the intercept).
    std::vector<std::vector<double>> columns;
    std::vector<double> y;
    std::vector<double> exposure; // E_i, 1.0 without exposure
    const double* w = nullptr;  // n x n weights, row by row, symmetric
    std::vector<double> s;                  // row sums
    std::vector<double> mu;                 // eigenvalues of D^-1/2 W D^-1/2
};

struct CSpatialChainSettings {
    enum Form : int { CAR = 1, SAR = 2 };
    int form = CAR;
    // The CAR form through the precision path (as the SAR form runs).
    bool precisionForm = false;
    int iterations = 1000;
    int burnIn = 100;
    double taupsi = 1.0;
    double tauphi = 1.0;
    double rho = 0.5;
};

// Slots of the chains: 0 taupsi, 1 tauphi, 2 rho, 3 the mean effect, 4.. beta.
enum : int { SLOT_TAUPSI = 0, SLOT_TAUPHI, SLOT_RHO, SLOT_MEANPHI, SLOT_BETA };

// The kept draws of a block.
struct CSpatialDraws {
    std::vector<std::vector<double>> chains; // ncoef + 4 slots of K values
    std::vector<double> phiSums;             // per block record
    double logLikelihoodSum = 0.0;
    double lastLogLikelihood = 0.0;
    int kept = 0;
};

class CSpatialChain {
public:
    static constexpr double kTuningWidth = 0.1;
    static constexpr int kTuningStepLimit = 60;

    // gamma: the routine's Gamma stream (continues across blocks); uniform:
    // the slice stream, restarted by Run for every block.
    CSpatialChain(CRandomGenerator& gamma, CSliceUniformStream& uniform);
    virtual ~CSpatialChain() = default;

    // Runs the block from the settings' starting values and beta (left at
    // its last draw). progress(t) after each main iteration; false stops the
    // chain (the result is then false and the draws incomplete).
    bool Run(const CSpatialBlock& block, const CSpatialChainSettings& settings, std::vector<double>& beta,
             CSpatialDraws& draws, const std::function<bool(int)>& progress);

    // The log-likelihood of the block at the given parameters (the
    // Poisson-Gamma model: the mean E_i exp(x_i beta + phi_i), taupsi the
    // shape; a variant's own likelihood where it has one).
    virtual double LogLikelihoodAt(const std::vector<double>& beta, double taupsi, const std::vector<double>& phi);

    // --- state, for tests ---
    void Prepare(const CSpatialBlock& block, const CSpatialChainSettings& settings, const std::vector<double>& beta);
    void SetState(const std::vector<double>& phi, const std::vector<double>& lambda, double taupsi, double tauphi,
                  double rho);
    const std::vector<double>& Phi() const { return m_phi; }
    const std::vector<double>& Beta() const { return m_beta; }
    double Rho() const { return m_rho; }
    double Taupsi() const { return m_taupsi; }
    double Tauphi() const { return m_tauphi; }
    // The log conditional densities of beta_k and of the dispersion at x
    // (the other parameters as they are).
    double LogCondCoefficient(int k, double x);
    double LogCondDispersion(double x);
    // The log conditional density of phi_i at x (both paths; the other
    // effects as they are).
    double LogCondPhi(int i, double x);
    // The log conditional density of rho at x.
    double LogCondRho(double x);
    // phi'Q(rho)phi of the form (SAR: |B phi|^2; CAR: phi'(D - rho W)phi).
    double QuadraticForm(double rho) const;
    // B phi as kept by the precision path.
    const std::vector<double>& BPhi() const { return m_bphi; }
    // Row i of Q phi (Q = B'B for SAR, B for the precision CAR) from the kept B phi.
    double QPhiRow(int i) const;
    double QDiagonal(int i) const;

    // The sweeps of the tuning phase in every block (a variant's or a
    // caller's own length).
    virtual int TuningIterations() const { return 49; }

protected:
    // --- model-specific (the Poisson-Gamma model here); the hooks a variant
    // replaces ---
    // The model's own state for the block, after the engine's (Prepare).
    virtual void PrepareModel() {}
    // After SetState (tests): the model takes the new state.
    virtual void StateChanged() {}
    // The draw that opens every iteration: lambda_i ~ Gamma(y_i + taupsi,
    // taupsi SafeExp(-eta_i - phi_i) + E_i); a variant's record effects.
    virtual void DrawLatent(bool tuning, int t);
    // The coefficient sweep: before the slice step of beta_k, its density
    // at x, and the kept draw (beta_k and eta follow it).
    virtual void PrepareCoefficient(int k);
    virtual double CoefficientDensity(int k, double x);
    // What the slice step compares with its level: a value on the same side
    // of level as CoefficientDensity(k, x) (CMcmcModel::LogCondDensityAgainst);
    // the Poisson-Gamma model's from the series of its sum
    // (CExponentialSeries, the moments summed by PrepareCoefficient).
    virtual double CoefficientDensityAgainst(int k, double x, double level);
    virtual void SetCoefficient(int k, double x);
    // The dispersion step: a slice step of taupsi by default
    // (SliceDispersionStep), a Gibbs draw where the model has one.
    virtual void DispersionStep(bool tuning, int t);
    virtual void PrepareDispersion();
    virtual double DispersionDensity(double x) const;
    virtual void KeepDispersion(double x) { m_taupsi = x; }
    // When tuning ends (after the engine's widths).
    virtual void EndModelTuning() {}
    // What tauphi's Gibbs draw adds to the Gamma deviate (0: the draw alone).
    virtual double TauphiShift() const { return 0.0; }
public:
    // Whether the kept draws' log-likelihoods are summed (for the DIC).
    virtual bool LogLikelihoodInChain() const { return true; }
protected:
    // The data part of phi_i's log density at x.
    virtual double PhiDataTerm(int i, double x) const;
    virtual double LogLikelihoodTerm(double y, double mean, double taupsi) const;

    void CoefficientSweep(bool tuning, int t);
    void SliceDispersionStep(bool tuning, int t);
    void ComputeEta();
    void TrackMove(double move, double& mean, int& count);
    double SliceDraw(const std::function<double(double)>& g, double x0, double width);

    const CSpatialBlock* m_block = nullptr;
    CSpatialChainSettings m_settings;
    CRandomGenerator& m_gamma;
    CSliceUniformStream& m_uniform;
    int m_n = 0;
    int m_k = 0;
    std::vector<double> m_beta;
    std::vector<double> m_eta;
    std::vector<double> m_phi;
    std::vector<double> m_lambda;
    std::vector<double> m_work;
    std::vector<double> m_columnSums;
    // Per column the series of its coefficient's sum, and the coefficient
    // whose moments hold for the current state (-1: none).
    std::vector<CExponentialSeries> m_series;
    int m_seriesColumn = -1;
    double m_taupsi = 1.0;
    double m_tauphi = 1.0;
    double m_rho = 0.5;
    // Slice widths and their tuning statistics (running mean of |move|).
    double m_width = kTuningWidth;
    int m_stepLimit = kTuningStepLimit;
    std::vector<double> m_betaWidth, m_betaMove;
    std::vector<int> m_betaCount;
    double m_taupsiWidth = 0, m_taupsiMove = 0;
    int m_taupsiCount = 0;
    std::vector<double> m_phiWidth, m_phiMove;
    std::vector<int> m_phiCount;
    // Dispersion sums (eta, ln lambda, lambda exp(-eta - phi), phi).
    double m_sumEta = 0, m_sumLogLambda = 0, m_sumRate = 0, m_sumPhi = 0;

private:
    bool UsesPrecision() const { return m_settings.form == CSpatialChainSettings::SAR || m_settings.precisionForm; }
    double NeighbourMean(int i) const;
    void PhiSweep(bool tuning, int t);
    void DrawTauphi();
    void RhoStep();
    void RefreshBPhi();
    void MoveBPhi(int i, double delta);
    void EndTuning();

    // Sum of squares of each column of W (the SAR diagonal of Q).
    std::vector<double> m_columnSquares;
    std::vector<double> m_bphi;
    std::vector<double> m_wphi;
    bool m_symmetric = false; // W equal to its transpose, value for value
};

#pragma once
// Data access over a regression data set (Ols), sample statistics computed in
// passes over its blocks, ordinary least squares, and the least-squares
// fitter that gives the likelihood models their start values.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "mle/Matrix.h"
#include "mle/RegFile.h"
#include "mle/SMatrix.h"
#include "mle/Vector.h"

namespace MLE {

class Ols {
public:
    // Opens the data set with the buffer rows set on this thread.
    explicit Ols(const std::string& baseName, const std::string& weightName = "");
    virtual ~Ols();
    Ols(const Ols&) = delete;
    Ols& operator=(const Ols&) = delete;

    virtual void ReadBuff(size_t rows) = 0;

    void SetWeight(const std::string& name);
    void SetMissCheck();
    void ReadVarsOnes(Matrix& M, const std::string& names, size_t rows);
    void ReadVars(Matrix& M, const std::string& names, size_t rows);
    void ReadVector(Vector& v, const std::string& name, size_t rows);
    // A block's design and response: X a column of ones and the k - 1
    // regressors (the ones alone when k is 1), y the dependent variable.
    void ReadDesign(
        Matrix& X, size_t k, const std::string& regressors, Vector& y, const std::string& dependent, size_t rows);
    void ReadWeights(size_t rows);
    static void ShowStep(const std::string& text);
    static void ShowBlock(int number);

    RegFile& GetRegFile() { return *Reg; }
    const RegFile& GetRegFile() const { return *Reg; }
    bool IsWeighted() const { return !WeightName.empty(); }
    bool GetMissCheck() const { return MissCheck; }

protected:
    // Reads the next block (and its missing flags); returns its rows.
    size_t NextBlock(int& blockNumber);
    double Weight(size_t j) const { return WeightName.empty() ? 1.0 : Weights->at(j); }

    std::unique_ptr<RegFile> Reg;
    bool MissCheck = false;
    bool CurrMiss = false;
    std::string WeightName;
    std::unique_ptr<Vector> Weights;
};

class SampleStat : public Ols {
public:
    explicit SampleStat(const std::string& baseName, const std::string& weightName = "");
    // One pass over every observation.
    void Calculate(const std::string& text);
    int GetMissing() const { return MissCount; }
    int GetObsUsed() const { return ObsUsed; }
    double GetSumWeights() const { return SumWeights; }
    // The sum of weights when weighted, else the observations used.
    double N() const { return IsWeighted() ? SumWeights : static_cast<double>(ObsUsed); }

    virtual void Accumulate(size_t j) = 0;
    // Accumulates rows first..last of the block at once, as Accumulate does
    // one after another, where the statistic can (no missing checks); false:
    // it cannot, and nothing was done.
    virtual bool AccumulateRows(size_t, size_t) { return false; }
    virtual void CalcStat() = 0;
    virtual void ObsHook(size_t) {}
    virtual void BlockHook(size_t) {}
    virtual void FinishHook() {}

protected:
    int MissCount = 0;
    int ObsUsed = 0;
    double SumWeights = 0.0;
    bool Counting = true;
};

class VarListStat : public SampleStat {
public:
    VarListStat(const std::string& baseName, const std::string& names, const std::string& weightName = "");
    void ReadBuff(size_t rows) override;
    Vector GetValues() const { return Result; }
    double GetValue(const std::string& name) const;
    const std::string& GetNames() const { return Names; }
    virtual std::string Title() const = 0;

protected:
    std::string Names;
    size_t K;
    Matrix Block;
    Vector Result;
};

class Mean : public VarListStat {
public:
    using VarListStat::VarListStat;
    void Accumulate(size_t j) override;
    void CalcStat() override;
    std::string Title() const override { return "Sample Means of Variables"; }
};

class Freqs : public VarListStat {
public:
    Freqs(const std::string& baseName, const std::string& names, int categories, const std::string& weightName = "");
    void Accumulate(size_t j) override;
    void CalcStat() override;
    Vector GetCounts() const { return Counts; }
    std::string Title() const override { return "Frequencies of QR Categories"; }

private:
    int Categories;
    Vector Counts;
};

class Variance : public VarListStat {
public:
    Variance(const std::string& baseName, const std::string& names, const std::string& weightName = "");
    void Accumulate(size_t j) override;
    void CalcStat() override;
    std::string Title() const override { return "Sample Variances of Variables"; }

private:
    int Pass = 1;
    Vector S1, S2;
};

class Maximum : public VarListStat {
public:
    using VarListStat::VarListStat;
    void Accumulate(size_t j) override;
    void CalcStat() override;
    std::string Title() const override { return "Sample Maximums of Variables"; }

private:
    bool First = true;
};

class Minimum : public VarListStat {
public:
    using VarListStat::VarListStat;
    void Accumulate(size_t j) override;
    void CalcStat() override;
    std::string Title() const override { return "Sample Minimums of Variables"; }

private:
    bool First = true;
};

class Summary : public SampleStat {
public:
    Summary(const std::string& baseName, const std::string& names, const std::string& weightName = "");
    void ReadBuff(size_t rows) override;
    void Accumulate(size_t j) override;
    void CalcStat() override;
    double GetMean(const std::string& name) const { return Results.at(1, Pos(name)); }
    double GetVariance(const std::string& name) const { return Results.at(2, Pos(name)); }
    double GetMaximum(const std::string& name) const { return Results.at(3, Pos(name)); }
    double GetMinimum(const std::string& name) const { return Results.at(4, Pos(name)); }
    Matrix GetResults() const { return Results; }
    const std::string& GetNames() const { return Names; }

private:
    size_t Pos(const std::string& name) const;
    std::string Names;
    size_t K;
    Matrix Block;
    Matrix Results;
    Vector S1, S2;
    int Pass = 1;
    bool First = true;
};

class OlsStat : public SampleStat {
public:
    OlsStat(const std::string& baseName, const std::string& dependent, const std::string& independents,
            const std::string& weightName = "");
    void ReadBuff(size_t rows) override;
    void Accumulate(size_t j) override;
    bool AccumulateRows(size_t first, size_t last) override;
    void CalcStat() override { CalcOlsStats(); }
    void CalcOlsStats();
    // The same statistics from the sums of another regression on the same
    // data set whose variables (its dependent and independents) include
    // this one's: each sum of products is the one this regression's own
    // pass would make, term for term in the same order (neither is
    // weighted or has missing checks), so the numbers are the same;
    // otherwise this regression makes its own pass.
    void CalcOlsStatsFrom(const OlsStat& wider);

    Vector GetCoeffs() const { return b; }
    Vector GetXy() const { return Xy; }
    SMatrix GetCovariance() const { return Factor; }
    double GetCoeff(const std::string& name) const;
    double GetConstant() const { return b.at(1); }
    double GetSigma() const { return Sigma; }
    double GetSigma2() const { return Sigma2; }
    double GetRSquared() const { return RSquared; }
    double GetAdjRSquared() const { return AdjRSquared; }
    const std::string& GetIndependents() const { return Independents; }

private:
    // The statistics from XX, Xy, SumY, SumY2 and the observations.
    void SolveSums();
    // The sum of products of two of the variables (0 the constant, 1..K-1
    // the independents, K the dependent), as the pass made it.
    double SumOfProducts(size_t a, size_t b) const;

    std::string Dependent;
    std::string Independents;
    size_t K;
    Vector b;
    Vector Xy;
    Vector yBlock;
    Matrix XBlock;
    SMatrix XX;
    SMatrix Factor;
    double SumY = 0.0, SumY2 = 0.0;
    double Sigma2 = 0.0, Sigma = 0.0, RSquared = 0.0, AdjRSquared = 0.0;
};

class OlsFit : public Ols {
public:
    explicit OlsFit(const std::string& baseName, const std::string& weightName = "");
    void ReadBuff(size_t rows) override;
    void SetRecode(const Vector& from, const Vector& to);
    void SetTransform(double (*f)(double)) { Transform = f; }
    void SetSkipZero(bool skip) { SkipZero = skip; }
    Vector Estimate(const std::string& dependent, const std::string& independents);
    double GetSigma() const { return Sigma; }
    double GetSigma2() const { return Sigma2; }

private:
    Vector RecodeFrom{1};
    Vector RecodeTo{1};
    bool Recode = false;
    double (*Transform)(double) = nullptr;
    bool SkipZero = false;
    double Sigma = 0.0, Sigma2 = 0.0;
};

// Writes an output data set of the listed input variables followed by values
// that a derived kind computes per observation.
class CopyStat : public VarListStat {
public:
    CopyStat(const std::string& baseName, const std::string& inputNames, const std::string& newNames,
             const Vector& values, const std::string& outBaseName, const std::string& weightName = "");
    void ObsHook(size_t j) override;
    void BlockHook(size_t rows) override;
    void FinishHook() override;
    std::string Title() const override { return "Derived Variables"; }

protected:
    std::unique_ptr<RegFile> Out;
    Vector Derived;
    Vector Values;
};

// Counts observations and sums the weight variable.
class ScaleStat : public SampleStat {
public:
    using SampleStat::SampleStat;
    void ReadBuff(size_t) override {}
    void Accumulate(size_t) override {}
    void CalcStat() override {}
};

// Writes a data set holding the new variable weight * (observations / sum of weights).
void ScaleWeights(const std::string& inBaseName, const std::string& outBaseName, const std::string& weightName,
                  const std::string& newName);

std::ostream& operator<<(std::ostream& os, const VarListStat& s);
std::ostream& operator<<(std::ostream& os, const Summary& s);
std::ostream& operator<<(std::ostream& os, const OlsStat& s);

} // namespace MLE

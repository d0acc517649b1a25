/*
 * Computes sample statistics and least-squares fits over a data set read block by block. NextBlock
 * loads a block into the buffer of Reg, from which the Read functions copy named columns;
 * SampleStat::Calculate drives a whole pass, feeds the observations to the derived class, and
 * rewinds so that another pass can follow. Observations are counted in the first pass alone, so
 * N() has its final value once that pass returns. The regressions boil the data down to X'X, X'y
 * and sums of y, then solve those through a Cholesky factor. Reports print what the objects hold,
 * so the statistic must be calculated before it is streamed.
 */
#include "mle/Stats.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <sstream>

#include "mle/Text.h"

#include "mle/DataLoop.h"
#include "mle/DesignCheck.h"

namespace MLE {

namespace {
// Commas and white space both separate names, so two lists can be joined with a comma and split
// here as one.
std::vector<std::string> NameList(const std::string& names)
{
    return DString(names).Tokens(", \t\v\f\n");
}
} // namespace

// ---- Ols ------------------------------------------------------------------

Ols::Ols(const std::string& baseName, const std::string& weightName)
    : Reg(std::make_unique<RegFile>(baseName, GetBufferRows()))
{
    // The data set can ask for missing checks through its own flag; otherwise they stay off until
    // SetMissCheck is called.
    if (Reg->GetMissCheckFlag())
        SetMissCheck();
    // An empty name leaves the object unweighted: Weight() then returns 1 and does not touch
    // Weights, which is still null.
    if (!weightName.empty())
        SetWeight(weightName);
}

Ols::~Ols()
{
    Weights.reset();
    Reg.reset();
}

void Ols::SetWeight(const std::string& name)
{
    // The name and the vector must be set together, because IsWeighted() and Weight() test the
    // name and then use the vector. The vector has room for a full buffer of rows.
    WeightName = name;
    Weights = std::make_unique<Vector>(Reg->GetBufferRows());
}

void Ols::SetMissCheck()
{
    Reg->SizeMissBuffer();
    Reg->OpenMissFile();
    // Raised last, so that an exception while the missing file is opened leaves the checks off.
    MissCheck = true;
}

void Ols::ReadVarsOnes(Matrix& M, const std::string& names, size_t rows)
{
    M.ReadBuffOnes(Reg->GetBuffer(), DString(names).VarPos(Reg->GetNames(), false), rows);
}

void Ols::ReadVars(Matrix& M, const std::string& names, size_t rows)
{
    M.ReadBuffNoOnes(Reg->GetBuffer(), DString(names).VarPos(Reg->GetNames(), false), rows);
}

void Ols::ReadVector(Vector& v, const std::string& name, size_t rows)
{
    v.ReadBuff(Reg->GetBuffer(), DString(name).VarPos(Reg->GetNames(), false), rows);
}

void Ols::ReadDesign(
    Matrix& X, size_t k, const std::string& regressors, Vector& y, const std::string& dependent, size_t rows)
{
    if (k > 1)
        ReadVarsOnes(X, regressors, rows);
    else
        for (size_t j = 1; j <= rows; ++j)
            X.at(j, 1) = 1.0;
    ReadVector(y, dependent, rows);
}

void Ols::ReadWeights(size_t rows)
{
    ReadVector(*Weights, WeightName, rows);
}

void Ols::ShowStep(const std::string& text)
{
    Put(std::cout, "\n" + text + "\n");
}

void Ols::ShowBlock(int number)
{
    Put(std::cout, " " + std::to_string(number) + " ");
}

// The missing flags are read in step with the data, so that IsMissing(j) speaks of row j of the
// block now in the buffer. Callers must therefore advance through this function and not through
// ReadBlock alone.
size_t Ols::NextBlock(int& blockNumber)
{
    const size_t floats = Reg->ReadBlock();
    ShowBlock(++blockNumber);
    const size_t vars = static_cast<size_t>(Reg->GetVars());
    // ReadBlock counts single values, so 1200 values of 4 variables make 300 rows. A data set
    // without variables gives 0 rows and no division by zero.
    const size_t rows = vars ? floats / vars : 0;
    if (MissCheck && Reg->ReadMissBlock() != rows)
        throw ModelError("Ols: MissObs not allocated");
    return rows;
}

// ---- SampleStat -----------------------------------------------------------

SampleStat::SampleStat(const std::string& baseName, const std::string& weightName) : Ols(baseName, weightName) {}

// One pass: load a block, let the derived class copy its columns with ReadBuff, accumulate, then
// run the hooks. A two-pass statistic calls this twice and changes its own state in between.
void SampleStat::Calculate(const std::string& text)
{
    ShowStep(text);
    int block = 0;
    while (!Reg->DataAtEnd()) {
        const size_t rows = NextBlock(block);
        ReadBuff(rows);
        if (IsWeighted())
            ReadWeights(rows);
        // With no missing checks the derived class may take the block whole. If AccumulateRows
        // returns false it must have changed nothing, since the loop below then feeds the same
        // rows one by one. After a true return ObsHook runs when the entire block is already
        // summed, so a class that needs its state as of row j must not override AccumulateRows.
        if (!MissCheck && !CurrMiss && AccumulateRows(1, rows)) {
            for (size_t j = 1; j <= rows; ++j) {
                if (Counting) {
                    ++ObsUsed;
                    SumWeights += Weight(j);
                }
                ObsHook(j);
            }
            BlockHook(rows);
            continue;
        }
        for (size_t j = 1; j <= rows; ++j) {
            // A missing row skips Accumulate but still reaches ObsHook, with CurrMiss set, so a
            // class that writes output keeps one row for each row read.
            if (MissCheck)
                CurrMiss = Reg->IsMissing(j);
            if (!CurrMiss) {
                Accumulate(j);
                if (Counting) {
                    ++ObsUsed;
                    SumWeights += Weight(j);
                }
            } else if (Counting) {
                ++MissCount;
            }
            ObsHook(j);
        }
        BlockHook(rows);
    }
    FinishHook();
    Put(std::cout, "\n");
    std::cout.flush();
    // The loop above runs until the data end, so without the rewind a second pass would find
    // nothing to read.
    Reg->RewindData();
    Reg->RewindMiss();
    // Later passes leave the counts alone: with 100 observations, ObsUsed is still 100 after the
    // second pass of Variance, and N() stays valid as a divisor.
    Counting = false;
}

// ---- VarListStat and its kinds --------------------------------------------

VarListStat::VarListStat(const std::string& baseName, const std::string& names, const std::string& weightName)
    : SampleStat(baseName, weightName), Names(names), K(CountList(names)),
      Block(Reg->GetBufferRows(), std::max<size_t>(K, 1)), Result(std::max<size_t>(K, 1))
{
}

void VarListStat::ReadBuff(size_t rows)
{
    ReadVars(Block, Names, rows);
}

// VarPos counts names from 1, as Result does, so the position serves directly as the index.
double VarListStat::GetValue(const std::string& name) const
{
    return Result.at(DString(name).VarPos(Names));
}

// Result holds weighted sums during the pass and becomes the mean when CalcStat divides it in
// place. Values 2 and 4 with weights 1 and 3 sum to 14, N() is 4, and the mean is 3.5.
void Mean::Accumulate(size_t j)
{
    const double w = Weight(j);
    for (size_t i = 1; i <= K; ++i)
        Result.at(i) += w * Block.at(j, i);
}

void Mean::CalcStat()
{
    Calculate("Calculating Mean");
    Result /= N();
}

// Counts keeps one element even when categories is zero or negative; the loop in Accumulate then
// matches nothing.
Freqs::Freqs(const std::string& baseName, const std::string& names, int categories, const std::string& weightName)
    : VarListStat(baseName, names, weightName), Categories(categories), Counts(categories > 0 ? categories : 1)
{
}

void Freqs::Accumulate(size_t j)
{
    // Looks at the first listed variable and compares exactly, category c going to element c + 1.
    // A value outside 0..Categories-1 is added nowhere but still counts in N(), so the shares can
    // sum to less than 1: with 3 categories, the values 0, 2, 2, 5 give 0.25, 0 and 0.5.
    const double x = Block.at(j, 1);
    for (int c = 0; c < Categories; ++c)
        if (x == static_cast<double>(c))
            Counts.at(static_cast<size_t>(c) + 1) += Weight(j);
}

void Freqs::CalcStat()
{
    Calculate("Calculating Freqs");
    Counts /= N();
}

Variance::Variance(const std::string& baseName, const std::string& names, const std::string& weightName)
    : VarListStat(baseName, names, weightName), S1(Result.GetDim()), S2(Result.GetDim())
{
}

// The first pass sums x into Result. In the second, Result already holds the mean, and the
// deviations from it go into S1 and S2.
void Variance::Accumulate(size_t j)
{
    const double w = Weight(j);
    for (size_t i = 1; i <= K; ++i) {
        const double x = Block.at(j, i);
        if (Pass == 1) {
            Result.at(i) += w * x;
        } else {
            const double d = x - Result.at(i);
            S1.at(i) += w * d;
            S2.at(i) += w * d * d;
        }
    }
}

void Variance::CalcStat()
{
    Calculate("Calculating Variance -- First Pass");
    const double n = N();
    // The sums must become means before Pass changes, because the second pass subtracts Result
    // from each value.
    Result /= n;
    Pass = 2;
    Calculate("Calculating Variance -- Second Pass");
    // S1 would be zero in exact arithmetic; subtracting S1 * S1 / n takes out the error left by a
    // rounded mean. For 1, 2, 6 the mean is 3, the deviations -2, -1, 3 give S1 = 0 and S2 = 14,
    // and the variance is 14 / 2 = 7.
    for (size_t i = 1; i <= K; ++i)
        Result.at(i) = (S2.at(i) - S1.at(i) * S1.at(i) / n) / (n - 1.0);
}

void Maximum::Accumulate(size_t j)
{
    // The first observation accumulated seeds the result, so data that are all negative still give
    // their true maximum and not some starting value.
    for (size_t i = 1; i <= K; ++i)
        if (First || Block.at(j, i) > Result.at(i))
            Result.at(i) = Block.at(j, i);
    // Cleared after the loop over variables; clearing it inside would seed the first variable
    // alone.
    First = false;
}

void Maximum::CalcStat()
{
    Calculate("Calculating Maximum");
}

void Minimum::Accumulate(size_t j)
{
    // Seeded like Maximum: a start of zero would win over data that are all positive.
    for (size_t i = 1; i <= K; ++i)
        if (First || Block.at(j, i) < Result.at(i))
            Result.at(i) = Block.at(j, i);
    First = false;
}

void Minimum::CalcStat()
{
    Calculate("Calculating Minimum");
}

// ---- Summary --------------------------------------------------------------

Summary::Summary(const std::string& baseName, const std::string& names, const std::string& weightName)
    : SampleStat(baseName, weightName), Names(names), K(std::max<size_t>(CountList(names), 1)),
      Block(Reg->GetBufferRows(), K), Results(4, K), S1(K), S2(K)
{
}

size_t Summary::Pos(const std::string& name) const
{
    return DString(name).VarPos(Names);
}

void Summary::ReadBuff(size_t rows)
{
    ReadVars(Block, Names, rows);
}

// Rows of Results are 1 mean, 2 variance, 3 maximum, 4 minimum, with a column per variable. Row 1
// holds a weighted sum until CalcStat divides it; rows 3 and 4 ignore the weights and are final
// after the first pass.
void Summary::Accumulate(size_t j)
{
    const double w = Weight(j);
    for (size_t i = 1; i <= K; ++i) {
        const double x = Block.at(j, i);
        if (Pass == 1) {
            Results.at(1, i) += w * x;
            if (First || x > Results.at(3, i))
                Results.at(3, i) = x;
            if (First || x < Results.at(4, i))
                Results.at(4, i) = x;
        } else {
            const double d = x - Results.at(1, i);
            S1.at(i) += w * d;
            S2.at(i) += w * d * d;
        }
    }
    First = false;
}

void Summary::CalcStat()
{
    Calculate("Calculating Summary Statistics -- First Pass");
    const double n = N();
    // Row 1 must hold means before the second pass, where Accumulate measures deviations from it.
    for (size_t i = 1; i <= K; ++i)
        Results.at(1, i) /= n;
    Pass = 2;
    Calculate("Calculating Variance -- Second Pass");
    // Same corrected formula as in Variance::CalcStat, with the sum of weights as n when weighted.
    for (size_t i = 1; i <= K; ++i)
        Results.at(2, i) = (S2.at(i) - S1.at(i) * S1.at(i) / n) / (n - 1.0);
}

// ---- OlsStat --------------------------------------------------------------

OlsStat::OlsStat(const std::string& baseName, const std::string& dependent, const std::string& independents,
                 const std::string& weightName)
    : SampleStat(baseName, weightName), Dependent(dependent), Independents(independents),
      K(CountList(independents) + 1), b(K), Xy(K), yBlock(Reg->GetBufferRows()), XBlock(Reg->GetBufferRows(), K),
      XX(K), Factor(K)
{
}

void OlsStat::ReadBuff(size_t rows)
{
    ReadDesign(XBlock, K, Independents, yBlock, Dependent, rows);
}

void OlsStat::Accumulate(size_t j)
{
    const double w = Weight(j);
    const double y = yBlock.at(j);
    // XBlock lies row by row with K columns, so row j starts at (j - 1) * K.
    const double* x = XBlock.Data() + (j - 1) * K;
    double* xx = XX.Data();
    for (size_t t = 0; t < K; ++t) {
        const double wxt = w * x[t];
        // Start of row t, counted from 0, in the packed lower triangle: row 2 starts at 2 * 3 / 2
        // = 3 and fills elements 3 to 5. Symmetry makes u <= t enough.
        double* row = xx + t * (t + 1) / 2;
        for (size_t u = 0; u <= t; ++u)
            row[u] += wxt * x[u];
        Xy.Data()[t] += wxt * y;
    }
    SumY += w * y;
    SumY2 += w * y * y;
}

// Four observations at a time: each sum takes their terms in their order,
// the terms as Accumulate makes them, one load and store of a sum for four.
bool OlsStat::AccumulateRows(size_t first, size_t last)
{
    double* xx = XX.Data();
    double* xy = Xy.Data();
    size_t j = first;
    // Rows 1 to 10 go as 1-4 and 5-8, leaving 9 and 10 to the loop at the end. An empty block
    // (last = 0) enters neither loop.
    for (; j + 3 <= last; j += 4) {
        double w[4], y[4];
        const double* x[4];
        for (size_t k = 0; k < 4; ++k) {
            w[k] = Weight(j + k);
            y[k] = yBlock.at(j + k);
            x[k] = XBlock.Data() + (j + k - 1) * K;
        }
        for (size_t t = 0; t < K; ++t) {
            const double a0 = w[0] * x[0][t], a1 = w[1] * x[1][t], a2 = w[2] * x[2][t], a3 = w[3] * x[3][t];
            double* row = xx + t * (t + 1) / 2;
            for (size_t u = 0; u <= t; ++u) {
                // The four additions stay separate and in row order. Floating-point addition is
                // not associative, so adding the terms to each other first could change the last
                // bits and break the agreement with Accumulate.
                double sum = row[u];
                sum += a0 * x[0][u];
                sum += a1 * x[1][u];
                sum += a2 * x[2][u];
                sum += a3 * x[3][u];
                row[u] = sum;
            }
            double s = xy[t];
            s += a0 * y[0];
            s += a1 * y[1];
            s += a2 * y[2];
            s += a3 * y[3];
            xy[t] = s;
        }
        for (size_t k = 0; k < 4; ++k) {
            SumY += w[k] * y[k];
            SumY2 += w[k] * y[k] * y[k];
        }
    }
    for (; j <= last; ++j)
        Accumulate(j);
    // Tells Calculate that the rows are done; it must not pass them to Accumulate again.
    return true;
}

void OlsStat::CalcOlsStats()
{
    Calculate("Calculating OLS Statistics");
    SolveSums();
}

// Looks the pair up with the larger index first, as the lower triangle stores it. With K = 3, (1,
// 2) becomes (2, 1) and reads element 2 * 3 / 2 + 1 = 4, while (0, 3) becomes (3, 0) and gives
// SumY. The parameter b hides the coefficient vector of that name.
double OlsStat::SumOfProducts(size_t a, size_t b) const
{
    if (a < b)
        std::swap(a, b);
    if (a < K)
        return XX.Data()[a * (a + 1) / 2 + b];
    if (b < K)
        return b == 0 ? SumY : Xy.Data()[b];
    // Both indices are K here: the dependent variable with itself.
    return SumY2;
}

void OlsStat::CalcOlsStatsFrom(const OlsStat& wider)
{
    // Where each of this regression's variables lies among the wider one's.
    const std::vector<std::string> theirs = NameList(wider.Independents + "," + wider.Dependent);
    std::vector<size_t> at; // 0 the constant
    at.push_back(0);
    bool found = true;
    // Builds the map from this regression's variables to the wider one's. If the wider one has
    // independents a, b, c and dependent y, and this one has c, a and y, then at becomes 0, 3, 1,
    // 4. After one name fails to match, found stays false and the map is not used.
    for (const std::string& name : NameList(Independents + "," + Dependent)) {
        const auto it = std::find(theirs.begin(), theirs.end(), name);
        found = found && it != theirs.end();
        at.push_back(found ? static_cast<size_t>(it - theirs.begin()) + 1 : 0);
    }
    // Sums can be taken over only from a finished pass (Counting false) on the same data set.
    // Weights rule it out because Accumulate forms (w * x[t]) * x[u], which may round differently
    // when the two variables trade places; unweighted, the product is the same either way. The
    // size test catches a name list that does not agree with K.
    if (!found || at.size() != K + 1 || IsWeighted() || MissCheck || wider.IsWeighted() || wider.MissCheck
        || wider.Counting || Reg->GetBaseName() != wider.Reg->GetBaseName()) {
        CalcOlsStats();
        return;
    }
    double* xx = XX.Data();
    for (size_t t = 0; t < K; ++t) {
        for (size_t u = 0; u <= t; ++u)
            xx[t * (t + 1) / 2 + u] = wider.SumOfProducts(at[t], at[u]);
        Xy.Data()[t] = wider.SumOfProducts(at[t], at[K]);
    }
    SumY = wider.SumOfProducts(at[K], 0);
    SumY2 = wider.SumOfProducts(at[K], at[K]);
    // N() depends on these counts, so they must be copied before SolveSums runs.
    ObsUsed = wider.ObsUsed;
    SumWeights = wider.SumWeights;
    MissCount = wider.MissCount;
    // Marks the sums as complete, so this object can itself serve as the wider regression for
    // another.
    Counting = false;
    SolveSums();
}

// Solves X'X b = X'y with X'X = L L': LSolve does the forward step and LTSolve the backward one.
// The inverse of L then yields the matrix in Factor, which Sigma2 scales into the covariance of
// the coefficients.
void OlsStat::SolveSums()
{
    const double n = N();
    SMatrix L(K);
    if (!XX.CholDecompPD(L))
        throw ModelError("CalcOlsStats: X'X matrix was almost singular.");
    b = L.LTSolve(L.LSolve(Xy));
    SMatrix Linv(K);
    L.InvertFac(Linv);
    Linv.SqareL(Factor);
    const double bXy = b * Xy;
    const double dk = static_cast<double>(K);
    // At the solution the residual sum of squares equals y'y - b'X'y, so no second pass over the
    // data is needed. For y = 1, 2, 6 on a constant alone, b = 3, bXy = 27 and SumY2 = 41, giving
    // 14 / 2 = 7.
    Sigma2 = (SumY2 - bXy) / (n - dk);
    // In a nearly exact fit the difference can round to just below zero, where sqrt would return
    // NaN.
    Sigma = Sigma2 > 0.0 ? std::sqrt(Sigma2) : 0.0;
    Factor *= Sigma2;
    // Both parts are taken about the mean of y by subtracting SumY * SumY / n. A constant y leaves
    // nothing in the denominator, so the ratio has no meaning there.
    RSquared = (bXy - SumY * SumY / n) / (SumY2 - SumY * SumY / n);
    AdjRSquared = 1.0 - (n - 1.0) / (n - dk) * (1.0 - RSquared);
}

double OlsStat::GetCoeff(const std::string& name) const
{
    // Element 1 is the constant, so the second name listed has its coefficient at 3.
    return b.at(DString(name).VarPos(Independents) + 1);
}

// ---- OlsFit ---------------------------------------------------------------

OlsFit::OlsFit(const std::string& baseName, const std::string& weightName) : Ols(baseName, weightName) {}

void OlsFit::ReadBuff(size_t rows)
{
    // Ols declares ReadBuff pure virtual, so it must exist here, but Estimate loads its blocks
    // through ReadDesign.
    if (rows > 0)
        throw ModelError("ReadBuff: This member is not defined for OLS");
}

void OlsFit::SetRecode(const Vector& from, const Vector& to)
{
    // Element i of from is replaced by element i of to. Estimate runs over the length of from and
    // indexes both, so the lengths must match.
    if (from.GetDim() != to.GetDim())
        throw ModelError("SetRecode: recode Vector dimensions not equal");
    RecodeFrom = from;
    RecodeTo = to;
    Recode = true;
}

// Makes one pass with sums local to the call and rewinds at the end, so the same object can fit
// several equations in turn. Sigma and Sigma2 belong to the latest fit.
Vector OlsFit::Estimate(const std::string& dependent, const std::string& independents)
{
    ShowStep("Calculating OLS Parameters");
    const size_t k = CountList(independents) + 1;
    const size_t bufRows = Reg->GetBufferRows();
    Matrix X(bufRows, k);
    Vector y(bufRows);
    SMatrix XX(k);
    Vector Xy(k);
    double sumW = 0.0, yy = 0.0;
    int block = 0;
    while (!Reg->DataAtEnd()) {
        const size_t rows = NextBlock(block);
        ReadDesign(X, k, independents, y, dependent, rows);
        if (IsWeighted())
            ReadWeights(rows);
        for (size_t j = 1; j <= rows; ++j) {
            if (MissCheck && Reg->IsMissing(j))
                continue;
            // The order matters: recoding sees the raw value, Transform sees the recoded one, and
            // the zero test sees the final one.
            double yj = y.at(j);
            if (Recode)
                for (size_t i = 1; i <= RecodeFrom.GetDim(); ++i)
                    if (yj == RecodeFrom.at(i))
                        yj = RecodeTo.at(i);
            if (Transform)
                yj = Transform(yj);
            // A value that becomes zero through recoding or Transform is dropped too. Dropped rows
            // add nothing to sumW, so they do not count towards the degrees of freedom.
            if (SkipZero && yj == 0.0)
                continue;
            const double w = Weight(j);
            const double* x = X.Data() + (j - 1) * k;
            for (size_t t = 0; t < k; ++t) {
                double* row = XX.Data() + t * (t + 1) / 2;
                for (size_t u = 0; u <= t; ++u)
                    row[u] += w * x[t] * x[u];
                Xy.Data()[t] += w * x[t] * yj;
            }
            sumW += w;
            yy += w * yj * yj;
        }
    }
    Put(std::cout, "\n");
    std::cout.flush();
    Reg->RewindData();
    Reg->RewindMiss();
    // The design is checked before anything is estimated: a singular X'X
    // (a constant or a combination of other columns) is refused by name.
    {
        // FindCollinearColumns is given the full square matrix, so the packed triangle is mirrored
        // into both halves.
        std::vector<double> full(k * k);
        for (size_t t = 0; t < k; ++t)
            for (size_t u = 0; u <= t; ++u)
                full[t * k + u] = full[u * k + t] = XX.Data()[t * (t + 1) / 2 + u];
        const std::vector<size_t> found = FindCollinearColumns(full, k);
        if (!found.empty()) {
            const std::vector<std::string> names = NameList(independents);
            std::vector<std::string> named;
            // Column 0 is the constant, so column j carries names[j - 1]. The constant is left out
            // here and added after the regressors.
            for (size_t j : found)
                if (j > 0)
                    named.push_back(j - 1 < names.size() ? names[j - 1] : "column " + std::to_string(j));
            if (found.front() == 0)
                named.push_back("the intercept");
            throw CollinearityError(CollinearityMessage(named));
        }
    }
    SMatrix L(k);
    // The factorization can still reject a matrix that passed the column check, and then there is
    // no factor to solve with.
    if (!XX.CholDecompPD(L))
        throw ModelError("Ols: The matrix X'X matrix was almost singular.");
    Vector b = L.LTSolve(L.LSolve(Xy));
    // Same residual identity as in SolveSums. Unweighted, sumW is the number of rows used.
    Sigma2 = (yy - b * Xy) / (sumW - static_cast<double>(k));
    Sigma = Sigma2 > 0.0 ? std::sqrt(Sigma2) : 0.0;
    return b;
}

// ---- CopyStat and ScaleWeights --------------------------------------------

CopyStat::CopyStat(const std::string& baseName, const std::string& inputNames, const std::string& newNames,
                   const Vector& values, const std::string& outBaseName, const std::string& weightName)
    : VarListStat(baseName, inputNames, weightName),
      Out(std::make_unique<RegFile>(outBaseName, "wb", inputNames + "," + newNames, Reg->GetObs())),
      Derived(std::max<size_t>(CountList(newNames), 1)), Values(values)
{
    // Input and output buffers hold the same number of rows, so row j of an input block can be
    // written as row j of the output block.
    Out->SetBuffer(Reg->GetBufferRows(), static_cast<size_t>(Out->GetVars()));
    SetBufferRows(static_cast<int>(Reg->GetBufferRows()));
}

// Columns 1..K repeat the inputs and the rest come from Derived: with K = 3, column 5 takes
// Derived.at(2). Derived holds a single observation, so a derived class must fill it row by row
// and leave AccumulateRows returning false.
void CopyStat::ObsHook(size_t j)
{
    FltMatrix& out = Out->GetBuffer();
    for (size_t i = 1; i <= K; ++i)
        out.val(j, i) = static_cast<float>(Block.at(j, i));
    const size_t total = static_cast<size_t>(Out->GetVars());
    for (size_t i = K + 1; i <= total; ++i)
        out.val(j, i) = static_cast<float>(Derived.at(i - K));
}

void CopyStat::BlockHook(size_t rows)
{
    // Writes the rows just filled before the next block reuses the buffer; the final block may be
    // shorter than the buffer.
    Out->WriteToFile(rows);
}

void CopyStat::FinishHook()
{
    Out->Save(Out->GetBaseName() + ".rhd");
}

void ScaleWeights(const std::string& inBaseName, const std::string& outBaseName, const std::string& weightName,
                  const std::string& newName)
{
    double factor;
    {
        // The scope closes this reader before the same data set is opened again below. The factor
        // needs the complete sum of weights, hence a pass of its own ahead of the one that writes.
        ScaleStat stat(inBaseName, weightName);
        stat.Calculate("Finding the scale factor");
        // Scaled weights sum to the number of observations: 1, 3, 4 give 3 / 8 = 0.375 and become
        // 0.375, 1.125, 1.5, which sum to 3.
        factor = static_cast<double>(stat.GetObsUsed()) / stat.GetSumWeights();
    }
    RegFile input(inBaseName, GetBufferRows());
    RegFile output(outBaseName, "wb", "", 0);
    DataLoop loop(output);
    RegVar scaled(loop, newName, true, false);
    loop.SetInFile(input);
    RegVar weight(loop, weightName, false, false);
    Put(std::cout, "\nbeginning scaling -- please wait");
    while (loop.Next())
        scaled = static_cast<double>(weight) * factor;
    Put(std::cout, " -- scaling finished\n");
}

// ---- reports --------------------------------------------------------------

namespace {
const std::string EqualRule(79, '=');

// Pads to 17 characters; a longer name is printed whole and pushes its row to the right.
void Name(std::ostream& os, const std::string& name)
{
    os << name;
    for (size_t i = name.size(); i < 17; ++i)
        os << ' ';
}

void Num(std::ostream& os, double x)
{
    // The width applies to the next item alone, so it is set again for each number; the precision
    // stays in force on the stream.
    os << std::setw(14) << std::setprecision(6) << x;
}

void ObsLine(std::ostream& os, const SampleStat& s)
{
    if (s.GetMissCheck())
        os << "Missing Obs: " << s.GetMissing() << " Valid Obs: " << s.GetObsUsed();
    else
        os << " ** No Missing Check **  Obs used: " << s.GetObsUsed();
    os << "\n";
}
} // namespace

std::ostream& operator<<(std::ostream& out, const VarListStat& s)
{
    // Composed in a separate stream, so the widths and precision set here do not alter the
    // caller's.
    std::ostringstream os;
    os << EqualRule << "\n" << std::string(25, ' ') << "Sample Statistic Results" << "\n\n"
       << "VARIABLE               " << s.Title() << "\n\n";
    const std::vector<std::string> names = NameList(s.GetNames());
    const Vector values = s.GetValues();
    // Both limits are needed: Result has at least one element even when the name list is empty.
    for (size_t i = 0; i < names.size() && i < values.GetDim(); ++i) {
        Name(os, names[i]);
        Num(os, values.at(i + 1));
        os << "   " << "\n";
    }
    os << "\n";
    ObsLine(os, s);
    if (s.IsWeighted())
        os << "Weighted Sample Size: " << s.GetSumWeights() << "\n";
    os << EqualRule << "\n";
    Put(out, os.str());
    return out;
}

std::ostream& operator<<(std::ostream& out, const Summary& s)
{
    std::ostringstream os;
    os << EqualRule << "\n" << std::string(25, ' ') << "Sample Statistic Results" << "\n\n"
       << "VARIABLE                   " << "MEAN          VARIANCE" << "\n\n";
    const std::vector<std::string> names = NameList(s.GetNames());
    const Matrix r = s.GetResults();
    for (size_t i = 0; i < names.size() && i < r.GetCols(); ++i) {
        Name(os, names[i]);
        Num(os, r.at(1, i + 1));
        os << "    ";
        Num(os, r.at(2, i + 1));
        os << "    " << "\n";
    }
    os << "\n" << std::string(79, '-') << "\n" << "VARIABLE                " << "MAXIMUM           MINIMUM" << "\n\n";
    for (size_t i = 0; i < names.size() && i < r.GetCols(); ++i) {
        Name(os, names[i]);
        Num(os, r.at(3, i + 1));
        os << "    ";
        Num(os, r.at(4, i + 1));
        os << "    " << "\n";
    }
    os << "\n";
    ObsLine(os, s);
    os << EqualRule << "\n";
    Put(out, os.str());
    return out;
}

std::ostream& operator<<(std::ostream& out, const OlsStat& s)
{
    std::ostringstream os;
    os << EqualRule << "\n" << std::string(25, ' ') << "OLS Regression Results" << "\n\n"
       << "VARIABLE            " << "COEFFICIENT      STANDARD ERR" << "       T-STATISTIC" << "\n\n";
    std::vector<std::string> names = NameList(s.GetIndependents());
    // Puts the constant first, so that names[i - 1] goes with b.at(i).
    names.insert(names.begin(), "CONSTANT");
    const Vector b = s.GetCoeffs();
    const SMatrix cov = s.GetCovariance();
    for (size_t i = 1; i <= b.GetDim() && i <= names.size(); ++i) {
        // The diagonal of the covariance holds the coefficient variances. A coefficient of 3 with
        // variance 0.25 has a standard error of 0.5 and a t-statistic of 6.
        const double se = std::sqrt(cov.at(i, i));
        Name(os, names[i - 1]);
        Num(os, b.at(i));
        os << "    ";
        Num(os, se);
        os << "    ";
        Num(os, b.at(i) / se);
        os << "    " << "\n";
    }
    os << "\n"
       << "R Squared = " << s.GetRSquared() << "     Adjusted R Squared = " << s.GetAdjRSquared() << "\n"
       << "Sigma = " << s.GetSigma() << "\n";
    ObsLine(os, s);
    os << EqualRule << "\n";
    Put(out, os.str());
    return out;
}

} // namespace MLE

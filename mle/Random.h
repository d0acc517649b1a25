#pragma once
// Seeded uniform deviates (the minimal standard multiplicative congruential
// generator behind a shuffle table) and the deviates built on them. The spare
// normal deviate and the remembered values of some deviates are kept per
// thread, shared by every generator on that thread.
#include <cstdint>
#include <memory>
#include <string>

#include "mle/RegFile.h"
#include "mle/SMatrix.h"
#include "mle/Vector.h"

namespace MLE {

class Random {
public:
    // seed 0 takes the fixed-seed setting ZENTRAFEL_SEED when it holds a whole
    // number, else a value from the clock; the state is never 0.
    Random(int seed, int tableSize);

    double Uniform();
    bool Bernoulli(double p);
    double Normal(double mean, double sd);
    double NormalRatio();
    void MVNormal(const SMatrix& VC, SMatrix& L, Vector& X);
    double Gamma(int a);
    double GammaReal(double a);
    double GammaFishman(double a);
    double GammaRate(double rate, double shape);
    double Weibull(double Scale, double Shape);
    double WeibullFrom(double Scale, double Shape, double t0);
    double WeibullHet(double Scale, double Shape, double Theta);
    double WeibullHetFrom(double Scale, double Shape, double Theta, double t0);
    double Logistic();
    double Burr(double Theta);
    int PoissonMult(double mean);
    float PoissonDev(double mean);

    std::int32_t State() const { return state; }
    // The next raw value of the congruential generator.
    std::int32_t Raw();

private:
    double NonZeroUniform();
    Vector table;
    std::int32_t state;
    double M = 2147483647.0;
    double last = 0.0;
};

// Writes a simulated data set as a regression data file, one observation at a time.
class SimData {
public:
    SimData(int seed, const std::string& baseName, const std::string& varNames, long NObs, size_t BufferRows,
            int tableSize);
    virtual ~SimData() = default;
    virtual void Generate(Vector& obs) = 0;
    virtual bool Stop() { return false; }
    virtual void Close();
    void Simulate(const std::string& asciiName, long maxObs, int width, int precision);

protected:
    Random Gen;
    RegFile File;
    Vector Obs;
};

} // namespace MLE

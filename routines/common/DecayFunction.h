#pragma once
// Distance-decay functions: the likelihood of a distance between an
// offender's possible base and an incident. Five formulas with up to three
// parameters, and an empirical curve read from a calibration file that the
// calibration worker writes. After Initialize the functions are read-only,
// so row workers may evaluate one function at once.
//
// No Qt here.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/UnitNames.h"

class CDecayFunction {
public:
    virtual ~CDecayFunction() = default;
    // Prepares the function; nonzero when it can be used. Formulas: 1.
    virtual int Initialize() { return 1; }
    // The sum of f over the distances.
    virtual double SumLikelihood(unsigned count, const double* distances) const = 0;
    // out[i] = f(distances[i]).
    virtual void Evaluate(unsigned count, const double* distances, double* out) const = 0;
    virtual std::string GetName() const = 0;
    // Empty when the parameters are usable, else the reason.
    virtual std::string GetError() const = 0;
    // Formulas divide every distance by the scale before evaluating (the
    // data units in one unit of the parameters).
    virtual void SetDistanceScale(double scale) { m_distanceScale = scale; }
    double GetDistanceScale() const { return m_distanceScale; }

protected:
    double m_distanceScale = 1.0;
};

// A * exp(-B x); the exponent is kept as |B|.
class CDecayNegExponential : public CDecayFunction {
public:
    CDecayNegExponential(double a, double b);
    double SumLikelihood(unsigned count, const double* distances) const override;
    void Evaluate(unsigned count, const double* distances, double* out) const override;
    std::string GetName() const override { return "Distance decay (negative exponential)"; }
    std::string GetError() const override { return std::string(); }
    double GetExponent() const { return m_b; }
    double Value(double x) const;

private:
    double m_a, m_b;
};

// C / (sqrt(6.2831854) S) exp(-0.5 ((x - M) / S)^2).
class CDecayNormal : public CDecayFunction {
public:
    CDecayNormal(double mean, double deviation, double coefficient);
    double SumLikelihood(unsigned count, const double* distances) const override;
    void Evaluate(unsigned count, const double* distances, double* out) const override;
    std::string GetName() const override { return "Normal distribution"; }
    std::string GetError() const override;
    double Value(double x) const;

private:
    double m_mean, m_deviation, m_coefficient;
};

// C / (sqrt(6.2831854) S) exp(-(ln(x^2) - M)^2 / (2 S^2)) / x^2; 0 at x = 0
// (its limit).
class CDecayLognormal : public CDecayFunction {
public:
    CDecayLognormal(double mean, double deviation, double coefficient);
    double SumLikelihood(unsigned count, const double* distances) const override;
    void Evaluate(unsigned count, const double* distances, double* out) const override;
    std::string GetName() const override { return "Lognormal distribution"; }
    std::string GetError() const override;
    double Value(double x) const;

private:
    double m_mean, m_deviation, m_coefficient;
};

// max(0, A + B x).
class CDecayLinear : public CDecayFunction {
public:
    CDecayLinear(double intercept, double slope);
    double SumLikelihood(unsigned count, const double* distances) const override;
    void Evaluate(unsigned count, const double* distances, double* out) const override;
    std::string GetName() const override { return "Linear distribution"; }
    std::string GetError() const override;
    double Value(double x) const;

private:
    double m_intercept, m_slope;
};

// L x / P below the peak distance P; L exp(B P) exp(-B x) from it on; the
// exponent is kept as |B|.
class CDecayTruncNegExponential : public CDecayFunction {
public:
    CDecayTruncNegExponential(double peakLikelihood, double peakDistance, double exponent);
    double SumLikelihood(unsigned count, const double* distances) const override;
    void Evaluate(unsigned count, const double* distances, double* out) const override;
    std::string GetName() const override { return "Truncated negative exponential"; }
    std::string GetError() const override;
    double Value(double x, double peakFactor) const;
    double PeakFactor() const;

private:
    double m_peak, m_peakDistance, m_exponent;
};

// The empirical curve of a calibration file. Its bins are held in metres;
// distances handed to it are in the data units of the set they were measured
// on, and the divisor (that set's data units in one metre) turns them into
// metres before the lookup. The distance scale is not used.
class CDecayCalibrated : public CDecayFunction {
public:
    CDecayCalibrated(std::string fileName, double divisor);
    // Reads the file. 0 with the reason (GetError) when the name is empty,
    // the file cannot be read or holds no bins.
    int Initialize() override;
    double SumLikelihood(unsigned count, const double* distances) const override;
    void Evaluate(unsigned count, const double* distances, double* out) const override;
    std::string GetName() const override { return "Calibrated distribution"; }
    std::string GetError() const override { return m_error; }

    // The density at x metres: the first density at or below the first bin,
    // the last at or above the last, linear between bins.
    double Lookup(double x) const;
    // The bin of x among bins lo..hi (binary search; see the .cpp).
    int FindBin(double x, int lo, int hi) const;

    int GetBinCount() const { return m_binCount; }
    const std::vector<double>& GetBinDistances() const { return m_distances; }
    const std::vector<double>& GetDensities() const { return m_densities; }
    int GetSampleSize() const { return m_sampleSize; }
    int GetOutputUnit() const { return m_outputUnit; }
    double GetDivisor() const { return m_divisor; }

private:
    int m_binCount = 0;
    std::vector<double> m_densities;
    std::vector<double> m_distances;
    std::string m_error;
    std::string m_fileName;
    double m_divisor;
    int m_sampleSize = 0;
    int m_outputUnit = 0;
};

// The five decay functions as every page lists them (index 0..4): the
// name, the labels of parameters 1..4 without their colons (an empty label
// hides its field) and the parameters each kind of page starts from.
inline constexpr int kDecayFunctionCount = 5;
// The five by their index (what parameter files keep; a file may hold
// another index, which names no function).
enum class DecayFunctionType : int {
    NegativeExponential = 0,
    Normal = 1,
    Lognormal = 2,
    Linear = 3,
    TruncatedNegativeExponential = 4,
};
// Its values, first to last.
constexpr std::pair<DecayFunctionType, DecayFunctionType> ChoicesOf(DecayFunctionType)
{
    return {DecayFunctionType::NegativeExponential, DecayFunctionType::TruncatedNegativeExponential};
}
// Whether the index names one of the five.
bool IsDecayFunction(DecayFunctionType type);
struct CDecayFunctionRow {
    const char* name;
    const char* labels[4];
    // The journey-to-crime pages' first parameters, and the trip
    // distribution's.
    double crimeDefaults[4];
    double tripDefaults[4];
    // The journey-to-crime pages show the first label without its colon.
    bool crimeFirstLabelBare;
};
// The row of function index 0..4 (the index clamped to that range).
const CDecayFunctionRow& DecayFunctionRow(int function);
// The label of parameter 1..4 of function index 0..4 followed by a colon
// (an empty label stays empty); empty outside.
const char* DecayParameterLabelWithColon(int function, int parameter);

// The names the settings pages list, by index: "Negative exponential",
// "Normal distribution", "Lognormal distribution", "Linear distribution",
// "Truncated negative exponential", then a null pointer.
const char* const* GetDecayFunctionNames();
// The labels of parameter fields 1..4 of a function index 0..4 as the
// journey-to-crime pages show them (an empty label hides its field); empty
// outside.
const char* GetDecayParameterLabel(int function, int parameter);
// The parameters 1..4 the journey-to-crime pages show when function index
// 0..4 is chosen (the index clamped to that range).
const double* DecayFunctionDefaults(int function);
// The formula with parameters p1..p3 (none for an index outside the five).
std::unique_ptr<CDecayFunction> MakeDecayFunction(DecayFunctionType type, double p1, double p2, double p3);

// The decay function a journey-to-crime page chose: a formula with its
// parameters in a distance unit, or a calibrated curve's file.
struct CDecayChoice {
    bool calibrated = false;
    std::string calibrationFile;
    DecayFunctionType function = DecayFunctionType::NegativeExponential;
    double p1 = 0.0, p2 = 0.0, p3 = 0.0;
    MeasureUnit unit = MeasureUnit::Miles;
};
// The chosen function scaled to the set's data unit (a curve's file is read
// by its Initialize); none, with the name "Unknown" or the function's and
// the reason, when it cannot be made.
std::unique_ptr<CDecayFunction> MakeDecayFunction(const CDecayChoice& choice, const class CPointSet* set, std::string& name,
                                                  std::string& error);

// Reads a calibration file (dBase when the upper-cased name ends in ".DBF",
// else text of two space-separated columns). Bin distances come back as the
// file holds them times its distance factor. The number of bins, or -1 with
// the reason in error.
int ReadCalibrationFile(const std::string& fileName, std::vector<double>& distances, std::vector<double>& densities,
                        int& sampleSize, std::string& error, double& distanceFactor, int& outputUnit);

// Writes a calibration file: output type 1 text, 128 dBase, any other type
// nothing; an empty name writes nothing. Bin distances and the largest
// distance are in the data units of the calibration data; they are written
// in the output unit (divided by outputFactor, the data units in one output
// unit), and the file's distance factor is outputFactor / metreFactor (the
// metres in one output unit; metreFactor is the data units in one metre), so
// that a reader gets them back in metres. The file is written aside and
// takes the name only once complete; false when it cannot be written, with
// the file and the reason in error (when given).
bool WriteCalibrationFile(const std::string& fileName, int outputType, const double* binDistances,
    const double* densities, int binCount, int sampleSize, double largestDistance, double outputFactor,
    double metreFactor, int outputUnit, std::string* error = nullptr);

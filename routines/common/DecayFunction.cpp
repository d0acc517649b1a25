/*
 * Computes how likelihood falls with distance, from five formulas or from a curve read out of a
 * calibration file, and reads and writes such files. A builder turns the user's choice into a
 * function object, sets the scale that converts the point set's distances to the chosen unit, and
 * returns nothing but a name and a reason if the parameters are refused. The object then sums or
 * fills in likelihoods for whole arrays of distances. A calibrated curve works in metres instead
 * and has to load its bins through Initialize before lookups can follow the curve. Reader and
 * writer share one layout of header rows followed by bins, so they must change together.
 */
#include "routines/common/DecayFunction.h"

#include "routines/common/ClampChoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data/IntegerField.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"

namespace {

// sqrt(2 pi) with 2 pi rounded to eight digits, as the formulas have it.
const double kRootTwoPi = std::sqrt(6.2831854);

// Rows are found by function number, so their order matters, and the switch that builds the
// functions needs a case for a new one. Unused parameters have empty labels and zero defaults. The
// closing flag is set only where the first label is shown without its colon.
const CDecayFunctionRow kFunctions[kDecayFunctionCount] = {
    {"Negative exponential", {"Coefficient", "Exponent", "", ""}, {1.89, -0.06, 0.0, 0.0}, {0.05, -0.2, 0.0, 0.0}, false},
    {"Normal distribution",
     {"Mean distance", "Standard deviation", "Coefficient", ""},
     {4.2, 4.6, 29.5, 0.0},
     {4.2, 4.6, 0.3, 0.0},
     false},
    {"Lognormal distribution",
     {"Mean distance", "Standard deviation", "Coefficient", ""},
     {4.2, 4.6, 8.6, 0.0},
     {6.0, 4.7, 0.33, 0.0},
     false},
    {"Linear distribution", {"Intercept", "Slope", "", ""}, {1.9, -0.06, 0.0, 0.0}, {0.03, -0.002, 0.0, 0.0}, false},
    {"Truncated negative exponential",
     {"Peak likelihood", "Peak distance", "Exponent", ""},
     {13.8, 0.4, -0.2, 1.0},
     {0.2, 0.4, -0.7, 0.0},
     true},
};

// Each distance is divided by scale before the curve sees it, so the parameters are in the chosen
// unit while d stays in the point set's. A count of 0 gives 0.
template <class F>
double SumOf(unsigned count, const double* d, double scale, F f)
{
    double sum = 0.0;
    for (unsigned i = 0; i < count; ++i)
        sum += f(d[i] / scale);
    return sum;
}

// Each input is read before its output is written, so the same array can serve as d and out.
template <class F>
void EvaluateOf(unsigned count, const double* d, double* out, double scale, F f)
{
    for (unsigned i = 0; i < count; ++i)
        out[i] = f(d[i] / scale);
}

// The answer for parameters that define no curve: callers still get a filled array, not whatever
// it held before.
void Zeros(unsigned count, double* out)
{
    std::fill(out, out + count, 0.0);
}

} // namespace

// --- negative exponential -------------------------------------------------------

CDecayNegExponential::CDecayNegExponential(double a, double b) : m_a(a), m_b(std::fabs(b)) {}

// The constructor drops the exponent's sign, so -0.06 and 0.06 give the same falling curve: with a
// coefficient of 1.89, a distance of 10 gives 1.89 x exp(-0.6), about 1.04.
double CDecayNegExponential::Value(double x) const
{
    return m_a * std::exp(-m_b * x);
}

double CDecayNegExponential::SumLikelihood(unsigned count, const double* d) const
{
    return SumOf(count, d, m_distanceScale, [this](double x) { return Value(x); });
}

void CDecayNegExponential::Evaluate(unsigned count, const double* d, double* out) const
{
    EvaluateOf(count, d, out, m_distanceScale, [this](double x) { return Value(x); });
}

// --- normal ---------------------------------------------------------------------

CDecayNormal::CDecayNormal(double mean, double deviation, double coefficient)
    : m_mean(mean), m_deviation(deviation), m_coefficient(coefficient)
{
}

// The builder asks for this text and refuses the function when it is not empty.
std::string CDecayNormal::GetError() const
{
    return m_deviation == 0.0 ? "Standard deviation is 0.0!" : std::string();
}

// At the mean the exponential is 1, so a coefficient of 29.5 and a deviation of 4.6 peak at 29.5 /
// (2.5066 x 4.6), about 2.56; one deviation away it is about 1.55. The deviation must not be 0,
// which the callers below check.
double CDecayNormal::Value(double x) const
{
    const double z = (x - m_mean) / m_deviation;
    return m_coefficient / (kRootTwoPi * m_deviation) * std::exp(-0.5 * z * z);
}

double CDecayNormal::SumLikelihood(unsigned count, const double* d) const
{
    // Repeats the test of GetError, so an object made without the builder also gives 0 and does
    // not divide by zero.
    if (m_deviation == 0.0)
        return 0.0;
    return SumOf(count, d, m_distanceScale, [this](double x) { return Value(x); });
}

void CDecayNormal::Evaluate(unsigned count, const double* d, double* out) const
{
    if (m_deviation == 0.0)
        return Zeros(count, out);
    EvaluateOf(count, d, out, m_distanceScale, [this](double x) { return Value(x); });
}

// --- lognormal ------------------------------------------------------------------

CDecayLognormal::CDecayLognormal(double mean, double deviation, double coefficient)
    : m_mean(mean), m_deviation(deviation), m_coefficient(coefficient)
{
}

std::string CDecayLognormal::GetError() const
{
    return m_deviation == 0.0 ? "Standard deviation is 0.0!" : std::string();
}

// The logarithm and the divisor both use the square of the distance, so mean and deviation
// describe ln(x^2), not ln(x). With mean 4.2, deviation 4.6 and coefficient 8.6, x = 1 gives l =
// -4.2 and a value of about 0.49.
double CDecayLognormal::Value(double x) const
{
    // The square is what is tested for 0, so a distance so small that its square underflows also
    // avoids the logarithm of 0 and the division by it.
    const double x2 = x * x;
    // At 0 the curve tends to 0 (the exponential falls faster than 1 / x^2 grows).
    if (x2 == 0.0)
        return 0.0;
    const double l = std::log(x2) - m_mean;
    return m_coefficient / (kRootTwoPi * m_deviation) * std::exp(-(l * l) / (2.0 * m_deviation * m_deviation)) / x2;
}

double CDecayLognormal::SumLikelihood(unsigned count, const double* d) const
{
    if (m_deviation == 0.0)
        return 0.0;
    return SumOf(count, d, m_distanceScale, [this](double x) { return Value(x); });
}

void CDecayLognormal::Evaluate(unsigned count, const double* d, double* out) const
{
    // Value divides by the deviation without testing it, so this check has to come first.
    if (m_deviation == 0.0)
        return Zeros(count, out);
    EvaluateOf(count, d, out, m_distanceScale, [this](double x) { return Value(x); });
}

// --- linear ---------------------------------------------------------------------

CDecayLinear::CDecayLinear(double intercept, double slope) : m_intercept(intercept), m_slope(slope) {}

// A decay may be flat but not rising: a slope of 0 is accepted and gives the intercept at every
// distance.
std::string CDecayLinear::GetError() const
{
    return m_slope > 0.0 ? "Slope is positive!" : std::string();
}

// The line stops at 0 instead of going negative: with intercept 1.9 and slope -0.06 it reaches 0
// near 31.7, and a distance of 40 gives 0, not -0.5.
double CDecayLinear::Value(double x) const
{
    return std::max(0.0, m_intercept + m_slope * x);
}

double CDecayLinear::SumLikelihood(unsigned count, const double* d) const
{
    // A rising line contributes nothing, matching the refusal in GetError.
    if (m_slope > 0.0)
        return 0.0;
    return SumOf(count, d, m_distanceScale, [this](double x) { return Value(x); });
}

void CDecayLinear::Evaluate(unsigned count, const double* d, double* out) const
{
    if (m_slope > 0.0)
        return Zeros(count, out);
    EvaluateOf(count, d, out, m_distanceScale, [this](double x) { return Value(x); });
}

// --- truncated negative exponential ----------------------------------------------

CDecayTruncNegExponential::CDecayTruncNegExponential(double peakLikelihood, double peakDistance, double exponent)
    : m_peak(peakLikelihood), m_peakDistance(peakDistance), m_exponent(std::fabs(exponent))
{
}

// The peak distance divides the rising part of the curve, so it cannot be 0.
std::string CDecayTruncNegExponential::GetError() const
{
    return m_peakDistance == 0.0 ? "Peak distance is 0.0!" : std::string();
}

// This factor makes the two parts meet: at the peak distance P, L exp(B P) x exp(-B P) is L again.
// Both branches compute the same product; the first adds the logarithms before taking the
// exponential.
double CDecayTruncNegExponential::PeakFactor() const
{
    // L exp(B P), once per call; a peak likelihood that is not positive has
    // no logarithm.
    if (m_peak > 0.0)
        return std::exp(std::log(m_peak) + m_exponent * m_peakDistance);
    return m_peak * std::exp(m_exponent * m_peakDistance);
}

// With peak 13.8 at 0.4 and exponent 0.2, a distance of 0.2 lies on the straight rise and gives
// 6.9, 0.4 gives 13.8, and 5.4 gives 13.8 x exp(-1), about 5.08. The factor must come from
// PeakFactor of the same object.
double CDecayTruncNegExponential::Value(double x, double peakFactor) const
{
    if (x < m_peakDistance)
        return m_peak * x / m_peakDistance;
    return peakFactor * std::exp(-m_exponent * x);
}

double CDecayTruncNegExponential::SumLikelihood(unsigned count, const double* d) const
{
    if (m_peakDistance == 0.0)
        return 0.0;
    // Worked out once here, so the loop takes one exponential per distance and not two.
    const double factor = PeakFactor();
    return SumOf(count, d, m_distanceScale, [this, factor](double x) { return Value(x, factor); });
}

void CDecayTruncNegExponential::Evaluate(unsigned count, const double* d, double* out) const
{
    if (m_peakDistance == 0.0)
        return Zeros(count, out);
    const double factor = PeakFactor();
    EvaluateOf(count, d, out, m_distanceScale, [this, factor](double x) { return Value(x, factor); });
}

// --- the calibrated curve ----------------------------------------------------------

CDecayCalibrated::CDecayCalibrated(std::string fileName, double divisor)
    : m_fileName(std::move(fileName)), m_divisor(divisor)
{
}

// Returns 1 when the curve is ready, else 0 with the reason in m_error. The bin count is cleared
// first and set last, so after any failure lookups give 0 even if an earlier load had worked.
int CDecayCalibrated::Initialize()
{
    m_binCount = 0;
    m_distances.clear();
    m_densities.clear();
    if (m_fileName.empty()) {
        m_error = "Empty calibration input file!";
        return 0;
    }
    m_error.clear();
    // Only receives the file's factor: the reader has already multiplied the distances by it, and
    // applying it again would scale them twice.
    double factor = 1.0;
    const int bins = ReadCalibrationFile(m_fileName, m_distances, m_densities, m_sampleSize, m_error, factor, m_outputUnit);
    if (!m_error.empty() || bins < 0) {
        m_distances.clear();
        m_densities.clear();
        return 0;
    }
    if (bins == 0) {
        // A curve without bins has no value anywhere.
        m_error = "Calibration file " + m_fileName + " holds no bins!";
        return 0;
    }
    // The divisor turns the data set's distances into metres in every lookup, so zero, negative,
    // infinite and undefined values are refused here once.
    if (!(m_divisor > 0.0) || !std::isfinite(m_divisor)) {
        m_error = "Calibrated distribution: no unit conversion for the data set!";
        return 0;
    }
    // The bins stay in metres: every lookup turns its distance into metres.
    m_binCount = bins;
    return 1;
}

// Bisection over distances that must be ascending, with lo and hi both valid bins. For bins at 0,
// 100, 200 and 300 and x = 250, lo moves from 0 to 1 to 2, and bin 2 is returned, the one at or
// below x. Outside the range it returns the nearest end.
int CDecayCalibrated::FindBin(double x, int lo, int hi) const
{
    const double* d = m_distances.data();
    while (lo < hi - 1) {
        if (x >= d[hi])
            return hi;
        if (x <= d[lo])
            return lo;
        const int mid = (lo + hi) / 2;
        if (x > d[mid])
            lo = mid;
        else
            hi = mid;
    }
    return x >= d[hi] ? hi : lo;
}

// Between bins the density is interpolated in a straight line: 250 between 200 (0.2) and 300 (0.1)
// gives 0.15. Below the first bin and beyond the last the end density is held, with no
// extrapolation.
double CDecayCalibrated::Lookup(double x) const
{
    const int n = m_binCount;
    if (n <= 0)
        return 0.0;
    const double* d = m_distances.data();
    const double* p = m_densities.data();
    const int i = FindBin(x, 0, n - 1);
    auto between = [&](int a, int b) {
        // Two bins at the same distance have no slope between them, so their mean is taken instead
        // of dividing by zero.
        if (d[a] == d[b])
            return (p[a] + p[b]) / 2.0;
        return p[a] + (p[b] - p[a]) * (x - d[a]) / (d[b] - d[a]);
    };
    if (x == d[i])
        return p[i];
    if (d[i] > x)
        return i == 0 ? p[0] : between(i - 1, i);
    return i == n - 1 ? p[n - 1] : between(i, i + 1);
}

double CDecayCalibrated::SumLikelihood(unsigned count, const double* d) const
{
    double sum = 0.0;
    // Uses the divisor to metres and not the distance scale of the other curves, so the unit
    // chosen for the parameters has no effect on a calibrated curve.
    for (unsigned i = 0; i < count; ++i)
        sum += Lookup(d[i] / m_divisor);
    return sum;
}

void CDecayCalibrated::Evaluate(unsigned count, const double* d, double* out) const
{
    for (unsigned i = 0; i < count; ++i)
        out[i] = Lookup(d[i] / m_divisor);
}

// --- names and builders -----------------------------------------------------------

const CDecayFunctionRow& DecayFunctionRow(int function)
{
    // A number out of range gives the nearest row, so the reference is valid for any input: -1
    // gives the negative exponential.
    return kFunctions[std::clamp(function, 0, kDecayFunctionCount - 1)];
}

// Parameters count from 1. The strings are built once and kept for the life of the program, so the
// returned pointers stay valid. An unused slot stays empty without a lone colon, and numbers out
// of range give an empty text.
const char* DecayParameterLabelWithColon(int function, int parameter)
{
    static const auto labels = [] {
        std::array<std::array<std::string, 4>, kDecayFunctionCount> withColon;
        for (int f = 0; f < kDecayFunctionCount; ++f)
            for (int p = 0; p < 4; ++p) {
                const std::string label = kFunctions[f].labels[p];
                withColon[f][p] = label.empty() ? label : label + ":";
            }
        return withColon;
    }();
    if (function < 0 || function >= kDecayFunctionCount || parameter < 1 || parameter > 4)
        return "";
    return labels[function][parameter - 1].c_str();
}

const char* const* GetDecayFunctionNames()
{
    static const auto names = [] {
        // One entry more than there are functions; the last stays null, so a caller can walk the
        // list without knowing its length.
        std::array<const char*, kDecayFunctionCount + 1> list{};
        for (int f = 0; f < kDecayFunctionCount; ++f)
            list[f] = kFunctions[f].name;
        return list;
    }();
    return names.data();
}

// Differs from the version with colons in one case: parameter 1 of the truncated negative
// exponential is "Peak likelihood" here, while its parameter 2 is still "Peak distance:".
const char* GetDecayParameterLabel(int function, int parameter)
{
    if (function >= 0 && function < kDecayFunctionCount && parameter == 1 && kFunctions[function].crimeFirstLabelBare)
        return kFunctions[function].labels[0];
    return DecayParameterLabelWithColon(function, parameter);
}

// Points into the static table, so the caller must not free it; a function number out of range
// gets the defaults of the nearest row.
const double* DecayFunctionDefaults(int function)
{
    return DecayFunctionRow(function).crimeDefaults;
}

bool IsDecayFunction(DecayFunctionType type)
{
    return IsChoiceWithin(type);
}

// The two-parameter curves ignore p3. A type that matches no case, such as a bad number cast to
// the enum, gives null, which the other builder reports as an unknown function.
std::unique_ptr<CDecayFunction> MakeDecayFunction(DecayFunctionType type, double p1, double p2, double p3)
{
    using T = DecayFunctionType;
    switch (type) {
    case T::NegativeExponential:
        return std::make_unique<CDecayNegExponential>(p1, p2);
    case T::Normal:
        return std::make_unique<CDecayNormal>(p1, p2, p3);
    case T::Lognormal:
        return std::make_unique<CDecayLognormal>(p1, p2, p3);
    case T::Linear:
        return std::make_unique<CDecayLinear>(p1, p2);
    case T::TruncatedNegativeExponential:
        return std::make_unique<CDecayTruncNegExponential>(p1, p2, p3);
    }
    return nullptr;
}

std::unique_ptr<CDecayFunction> MakeDecayFunction(const CDecayChoice& choice, const CPointSet* set, std::string& name,
                                                  std::string& error)
{
    // Without a point set both factors stay 1, so distances are taken to be in the parameters'
    // unit already, or in metres for a calibrated curve.
    double scale = 1.0, metres = 1.0;
    try {
        if (set) {
            scale = set->GetUnitFactor(static_cast<int>(choice.unit));
            metres = set->GetUnitFactor(OUT_METRES);
        }
    } catch (const std::exception& e) {
        name = "Unknown";
        error = e.what();
        return nullptr;
    }
    std::unique_ptr<CDecayFunction> f;
    if (choice.calibrated)
        f = std::make_unique<CDecayCalibrated>(choice.calibrationFile, metres);
    else
        f = MakeDecayFunction(choice.function, choice.p1, choice.p2, choice.p3);
    if (!f) {
        name = "Unknown";
        error = "Unknown function specification!";
        return nullptr;
    }
    // One chosen unit measured in the set's own units: dividing a distance by it gives the
    // distance in the unit of the parameters.
    f->SetDistanceScale(scale);
    name = f->GetName();
    // A refused function is dropped, but its name has been set by then, so the caller can say
    // which curve the reason belongs to. On success error is empty.
    error = f->GetError();
    if (!error.empty())
        return nullptr;
    return f;
}

// --- the calibration file -----------------------------------------------------------

namespace {

bool IsDbaseName(const std::string& name)
{
    // A shorter name would make size() - 4 wrap around and substr throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The ending is compared in upper case, so ".dbf" and ".Dbf" count as well; any other name is
    // read as text.
    return tail == ".DBF";
}

// A failure of the file's own content: an archive exception carrying the text.
class CCalibrationFileError : public CArchiveException {
public:
    // A type of its own lets the reader of the file tell a broken layout from a failure to read,
    // and word the message differently.
    explicit CCalibrationFileError(const char* text) : CArchiveException(CArchiveException::generic, text) {}
};

[[noreturn]] void Corrupt(const char* text)
{
    throw CCalibrationFileError(text);
}

const char* const kCorrupted = "Invalid or corrupted input file";

struct Record {
    double x;
    double y;
};

// Every record of the file's first two columns, up to the first that cannot be read.
std::vector<Record> ReadRecords(const std::string& fileName)
{
    CDataFileInfo info;
    if (IsDbaseName(fileName)) {
        info.DescribeDbf(fileName);
        info.m_fileType = FILE_TYPE_DBF;
    } else {
        info.DescribeText(fileName, " ", 2, 0);
    }
    CInputFileSet files;
    files.AddFile(&info);
    // The first two columns are taken as X and Y whatever they mean, so one reader serves header
    // rows and bins alike.
    files.SetVariable(VAR_X, 0, 0, "<None>");
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    CMultiFileSource source(files, 1, 0, 0, 1);
    std::vector<Record> records;
    for (;;) {
        double x = 0, y = 0, intensity = 0, weight = 0, time = 0;
        // The loop has no other way out: the source ends its records by throwing. A read error
        // ends it the same way, and the record counts checked by the caller then have to expose
        // the missing rows.
        try {
            source.Next(x, y, intensity, weight, time);
        } catch (const std::exception&) {
            break;
        }
        records.push_back(Record{x, y});
    }
    // A value that is not finite is no missing value here: every row counts.
    if (source.GetSkippedRecordCount() > 0) {
        const std::vector<long> lines = source.GetSkippedRecordLines();
        const long line = lines.empty() ? 0 : lines.front();
        static const char* const kHeaderFields[] = {"version and header size", "output unit and distance factor",
                                                    "bin count and largest distance", "sample size"};
        const std::string field = line >= 1 && line <= 4 ? std::string(kHeaderFields[line - 1])
                                                         : std::string("distance and density");
        throw CArchiveException(CArchiveException::generic,
                                "the " + field + " (line " + std::to_string(line) + ") is not a finite number");
    }
    return records;
}

// to_chars ignores the locale, so the file has a decimal point on every system; 1.5 becomes
// "1.500000".
std::string FixedText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

// Returns the number of bins, or -1 with the reason in error. Distances come back in metres: a row
// of 0.5 under a factor of 1000 is returned as 500. Densities are returned as stored.
int ReadCalibrationFile(const std::string& fileName, std::vector<double>& distances, std::vector<double>& densities,
                        int& sampleSize, std::string& error, double& distanceFactor, int& outputUnit)
{
    distances.clear();
    densities.clear();
    // A file that is not there is not corrupted: the user hears which it is.
    std::error_code missing;
    if (!fileName.empty() && !std::filesystem::exists(fileName, missing)) {
        error = Format("The input file %s does not exist.", fileName.c_str());
        return -1;
    }
    try {
        const std::vector<Record> records = ReadRecords(fileName);
        const long n = static_cast<long>(records.size());
        // Four rows are needed even for version 1, so the fixed indexes 0 to 3 below always exist.
        if (n < 4)
            Corrupt(kCorrupted);
        const double version = std::trunc(records[0].x);
        const double header = std::trunc(records[0].y);
        if (!(version >= 1.0))
            Corrupt(kCorrupted);
        if (version > 2.0)
            Corrupt("Input file was created with a newer version of this program");
        // The header rows hold the records read below (three, or four from
        // version 2 on) and no more than the file.
        const long least = version >= 2.0 ? 4 : 3;
        if (!(header >= static_cast<double>(least)) || header > static_cast<double>(n))
            Corrupt(kCorrupted);
        // The cast is safe after the range check above. Bins start after the declared header, so
        // extra header rows are passed over unread.
        const long headerRows = static_cast<long>(header);
        outputUnit = ReadIntegerField(records[1].x, fileName, "output unit", 0, INT_MAX);
        distanceFactor = records[1].y;
        const double bins = std::trunc(records[2].x);
        // Version 1 has no sample size row, so the size is 0 there.
        sampleSize = version >= 2.0 ? ReadIntegerField(records[3].x, fileName, "sample size", 0, INT_MAX) : 0;
        // The stated bin count must match the rows left: a file of 7 rows with a header of 4 has
        // to say 3. This catches files that were cut short or have rows added.
        if (!(bins >= 0.0) || bins != static_cast<double>(n - headerRows))
            Corrupt(kCorrupted);
        const long count = n - headerRows;
        distances.resize(static_cast<std::size_t>(count));
        densities.resize(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) {
            const Record& r = records[static_cast<std::size_t>(headerRows + i)];
            distances[static_cast<std::size_t>(i)] = r.x * distanceFactor;
            densities[static_cast<std::size_t>(i)] = r.y;
        }
        // This handler has to stand before the general one, which would otherwise take these
        // exceptions and lose the added wording.
        return static_cast<int>(count);
    } catch (const CCalibrationFileError& e) {
        const std::string message = std::string("An unknown error occurred while accessing ") + e.what() + ".";
        error = Format("Invalid or corrupted input file: %s. Error: %s!", fileName.c_str(), message.c_str());
    } catch (const std::exception& e) {
        error = Format("Invalid or corrupted input file: %s. Error: %s!", fileName.c_str(), e.what());
    }
    // No partial curve leaves this function, but the sample size, factor and unit may already have
    // been overwritten when a later check fails, so callers must go by the result.
    distances.clear();
    densities.clear();
    return -1;
}

// Distances come in the point set's units and are stored in output units. outputUnit is only
// recorded; the two factors do the conversion. A file name or type that is refused at the start
// leaves *error untouched.
bool WriteCalibrationFile(const std::string& fileName, int outputType, const double* binDistances,
    const double* densities, int binCount, int sampleSize, double largestDistance, double outputFactor,
    double metreFactor, int outputUnit, std::string* error)
{
    namespace fs = std::filesystem;
    if (fileName.empty() || (outputType != 1 && outputType != 128))
        return false;
    if (binCount < 0)
        binCount = 0;
    // Metres in one output unit, the factor the reader multiplies by: with a set in metres and
    // output in miles it is 1609.344, so 3218.688 is stored as 2.000000 and read back as 3218.688.
    const double metresPerUnit = outputFactor / metreFactor;
    auto fail = [error](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    if (outputType == 1) {
        std::string text;
        // Version 2 with four header rows. The second number must equal the header rows written
        // here, since the reader finds the first bin by it.
        text += "2 4\r\n";
        text += FixedText(static_cast<double>(outputUnit)) + " " + FixedText(metresPerUnit) + "\r\n";
        text += std::to_string(binCount) + " " + FixedText(largestDistance / outputFactor) + "\r\n";
        text += std::to_string(sampleSize) + " 0\r\n";
        for (int i = 0; i < binCount; ++i)
            text += FixedText(binDistances[i] / outputFactor) + " " + FixedText(densities[i]) + "\r\n";
        try {
            ReplaceFileContent(fileName, text);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        return true;
    }
    // dBase: the table is named as its writer names it (".dbf"); it is made
    // beside its name and put in place when closed.
    fs::path target(fileName);
    target.replace_extension(".dbf");
    try {
        CDbfFile table;
        table.SetMode(CDbfFile::MODE_DBF);
        if (!table.Create(target.string()))
            return fail(table.GetErrorText());
        // Six decimals, as in the text form, so both kinds of file hold the same precision.
        bool ok = table.AddField("Col1", CDbfFile::FIELD_DECIMAL, 15, 6)
            && table.AddField("Col2", CDbfFile::FIELD_DECIMAL, 15, 6);
        int record = 0;
        auto put = [&](double a, double b) {
            // After the first failed write ok stays false and no more are tried; the failure is
            // dealt with once, after the loop.
            ok = ok && table.WriteField(record, 0, a) && table.WriteField(record, 1, b);
            ++record;
        };
        // The same four header rows in the same order as the text form; a change to one form has
        // to be made in the other and in the reader.
        put(2, 4);
        put(outputUnit, metresPerUnit);
        put(binCount, largestDistance / outputFactor);
        put(sampleSize, 0);
        for (int i = 0; i < binCount; ++i)
            put(binDistances[i] / outputFactor, densities[i]);
        if (!ok) {
            // Closing would put the incomplete table in place under its name, so a failed one is
            // abandoned instead.
            table.Abandon();
            return fail(target.string() + ": the records could not be written");
        }
        table.Close();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return true;
}

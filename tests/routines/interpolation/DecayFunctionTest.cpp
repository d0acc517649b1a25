// The distance-decay formulas, the calibrated curve and its file. Normal and
// lognormal values from tools/verify/kernel_reference.py (scipy.stats; the
// formulas' constant sqrt(6.2831854) differs from sqrt(2 pi) in the eighth
// digit).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/DataPoint.h"
#include "data/formats/DbfFile.h"
#include "routines/common/DecayFunction.h"
#include "tests/support/TestFolder.h"

namespace {
// Reads the bytes untouched: binary mode keeps "\r\n" as two characters on every platform, which
// the exact comparison of the written curve needs. A file that cannot be opened gives an empty
// string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the text byte for byte, so the line ends are those in the literal. The stream closes when
// the function returns, so a reader opened afterwards finds the whole text.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Builds the complete error expected from ReadCalibrationFile, so tests can compare for equality.
// The reason is carried inside a second sentence, and the closing ".!" belongs to the message.
std::string CorruptText(const std::string& file, const std::string& carried)
{
    return "Invalid or corrupted input file: " + file + ". Error: An unknown error occurred while accessing " +
           carried + ".!";
}

// Takes one density through both entry points: Evaluate must store the same value that
// SumLikelihood returns for a single distance. The start value of -1 lies below every density
// tested here, so an output left unwritten shows up.
double One(const CDecayFunction& f, double x)
{
    double out = -1.0;
    f.Evaluate(1, &x, &out);
    EXPECT_DOUBLE_EQ(f.SumLikelihood(1, &x), out);
    return out;
}
} // namespace

TEST(DecayFunctions, NormalAndLognormalMatchScipy)
{
    // Expected densities by distance. For the normal with mean 2, deviation 1.5 and coefficient 3,
    // x = 0.5 gives 3 / (1.5 * 2.5066) * exp(-0.5) = 0.48394.
    struct Case {
        double x, normal, lognormal;
    } cases[] = {{0.5, 0.48394144903828673, 0.021449133390387613},
                 {1.0, 0.6388960110447045, 0.32379398916472962},
                 {2.5, 0.75476645538598652, 0.11673443333160133},
                 {7.0, 0.0030845579925822108, 7.0823141480771498e-05}};
    CDecayNormal normal(2.0, 1.5, 3.0);
    // Mean and deviation apply to the logarithm of the distance. At x = 1 the logarithm is 0, so
    // the density is 2 / (0.8 * 2.5066) * exp(-1.125) = 0.32379.
    CDecayLognormal lognormal(1.2, 0.8, 2.0);
    for (const Case& c : cases) {
        // The tolerance is relative, so the small tail values at x = 7 are checked to as many
        // digits as the large ones. It is wide enough for the slightly different constant in the
        // formulas.
        EXPECT_NEAR(One(normal, c.x), c.normal, c.normal * 1e-7);
        EXPECT_NEAR(One(lognormal, c.x), c.lognormal, c.lognormal * 1e-7);
    }
    // The distance scale divides every distance first.
    normal.SetDistanceScale(10.0);
    // 25 divided by the scale of 10 is 2.5, so the expected value is the one from the 2.5 row.
    EXPECT_NEAR(One(normal, 25.0), 0.75476645538598652, 0.76 * 1e-7);
    // The lognormal at 0 takes its limit, 0.
    EXPECT_EQ(One(lognormal, 0.0), 0.0);
    // The distance 0 must add exactly nothing to the sum, without a logarithm of 0 spoiling it.
    // What remains is the sum of the rows for 1.0 and 2.5.
    const double d[3] = {0.0, 1.0, 2.5};
    EXPECT_NEAR(lognormal.SumLikelihood(3, d), 0.32379398916472962 + 0.11673443333160133, 1e-7);
}

TEST(DecayFunctions, PageDefaultsAndEdges)
{
    // The exponent is given with a minus sign but held as 0.06, so either sign yields decay: at
    // distance 10 the factor is exp(-0.6).
    CDecayNegExponential negative(1.89, -0.06);
    EXPECT_EQ(negative.GetExponent(), 0.06);
    EXPECT_DOUBLE_EQ(One(negative, 0.0), 1.89);
    EXPECT_DOUBLE_EQ(One(negative, 10.0), 1.89 * std::exp(-0.6));
    EXPECT_EQ(negative.GetError(), "");

    CDecayLinear linear(1.9, -0.06);
    EXPECT_DOUBLE_EQ(One(linear, 10.0), 1.9 - 0.6);
    for (double x : {1.9 / 0.06, 40.0, 1000.0})
        EXPECT_EQ(One(linear, x), 0.0);

    // Peak 13.8 at distance 0.4, then decay with exponent 0.2. Below the peak the curve rises in a
    // straight line, so 0.2 gives half of 13.8; beyond it the decay counts from the peak, so 2.4
    // gives exp(-0.2 * 2.0). Both parts must meet at 0.4.
    CDecayTruncNegExponential truncated(13.8, 0.4, 0.2);
    EXPECT_DOUBLE_EQ(One(truncated, 0.2), 6.9);
    EXPECT_NEAR(One(truncated, 0.4), 13.8, 1e-12);
    EXPECT_NEAR(One(truncated, 0.4 - 1e-12), 13.8, 1e-9);
    EXPECT_NEAR(One(truncated, 2.4), 13.8 * std::exp(-0.4), 1e-12);
}

TEST(DecayFunctions, ParameterErrorsAndTheirGuards)
{
    struct Case {
        std::unique_ptr<CDecayFunction> f;
        const char* name;
        const char* error;
    };
    // One bad parameter per function: a zero deviation, a rising line, or a peak at distance 0,
    // each of which would divide by zero or grow with distance.
    Case cases[] = {{std::make_unique<CDecayNormal>(1, 0, 1), "Normal distribution", "Standard deviation is 0.0!"},
                    {std::make_unique<CDecayLognormal>(1, 0, 1), "Lognormal distribution", "Standard deviation is 0.0!"},
                    {std::make_unique<CDecayLinear>(1, 0.5), "Linear distribution", "Slope is positive!"},
                    {std::make_unique<CDecayTruncNegExponential>(1, 0, 1), "Truncated negative exponential",
                     "Peak distance is 0.0!"}};
    const double d[2] = {0.5, 2.0};
    for (Case& c : cases) {
        EXPECT_EQ(c.f->GetName(), c.name);
        // The error is already available before Initialize is called, so a caller can check the
        // parameters first.
        EXPECT_EQ(c.f->GetError(), c.error);
        // Initialize still reports success for bad parameters. The protection is in the results:
        // the sum and every density come out as 0, so a caller that only looks at this return
        // value must also ask GetError.
        EXPECT_EQ(c.f->Initialize(), 1);
        EXPECT_EQ(c.f->SumLikelihood(2, d), 0.0);
        // Starting at -1 proves that Evaluate writes the zeros itself and does not leave the array
        // alone.
        double out[2] = {-1, -1};
        c.f->Evaluate(2, d, out);
        EXPECT_EQ(out[0], 0.0);
        EXPECT_EQ(out[1], 0.0);
    }
    // The object's own name is longer than its entry in the name list, which is just "Negative
    // exponential". The two texts are not interchangeable.
    EXPECT_EQ(CDecayNegExponential(1, 1).GetName(), "Distance decay (negative exponential)");
}

TEST(DecayFunctions, PageOrderNamesLabelsAndBuilders)
{
    // The position in this list is also the numeric value of DecayFunctionType, so reordering
    // either one alone would build the wrong function for a name. A null pointer ends the list.
    const char* const* names = GetDecayFunctionNames();
    const char* expected[] = {"Negative exponential", "Normal distribution", "Lognormal distribution",
                              "Linear distribution", "Truncated negative exponential"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(names[i], expected[i]);
        std::unique_ptr<CDecayFunction> f = MakeDecayFunction(static_cast<DecayFunctionType>(i), 1, 1, 1);
        ASSERT_NE(f, nullptr);
        // Parameters are numbered from 1, and no function has a label for a fourth one. An absent
        // label is an empty string, not a null pointer.
        EXPECT_EQ(GetDecayParameterLabel(i, 4), std::string());
    }
    EXPECT_EQ(names[5], nullptr);
    // An index outside the list builds nothing. This differs from DecayFunctionRow, which moves
    // such an index to the nearest row.
    EXPECT_EQ(MakeDecayFunction(static_cast<DecayFunctionType>(5), 1, 1, 1), nullptr);
    EXPECT_EQ(MakeDecayFunction(static_cast<DecayFunctionType>(-1), 1, 1, 1), nullptr);
    EXPECT_STREQ(GetDecayParameterLabel(4, 1), "Peak likelihood");
    EXPECT_STREQ(GetDecayParameterLabel(0, 3), "");
    // Labels come back as they are spelled, this one with a colon and "Peak likelihood" without.
    // DecayParameterLabelWithColon gives the uniform form.
    EXPECT_STREQ(GetDecayParameterLabel(1, 2), "Standard deviation:");
    EXPECT_EQ(MakeDecayFunction(DecayFunctionType::TruncatedNegativeExponential, 13.8, 0.4, 0.2)->GetName(),
        "Truncated negative exponential");
}

// --- the calibration file ----------------------------------------------------------

TEST(CalibrationFile, MetreDataInMilesReadBackInMetres)
{
    TestFolder folder;
    const std::string file = folder / "curve.txt";
    // The factor is the number of data units in one output unit, 1609.344 metres to the mile.
    // Writing therefore divides by it and reading multiplies.
    const double metresPerMile = DistanceUnitFactor(DATA_METRES, OUT_MILES);
    const double bins[3] = {804.672, 1609.344, 3218.688};
    const double densities[3] = {0.5, 0.3, 0.2};
    // Type 1 is the text format. The bins become 804.672 / 1609.344 = 0.5, then 1 and 2 miles, and
    // 4023.36 becomes the 2.5 beside the bin count.
    ASSERT_TRUE(WriteCalibrationFile(file, 1, bins, densities, 3, 42, 4023.36, metresPerMile,
                                     DistanceUnitFactor(DATA_METRES, OUT_METRES), OUT_MILES));
    // The rows hold version and header row count, output unit and metres per unit, bin count,
    // sample size, then one distance and density per bin.
    EXPECT_EQ(ReadText(file), "2 4\r\n0.000000 1609.344000\r\n3 2.500000\r\n42 0\r\n0.500000 0.500000\r\n"
                              "1.000000 0.300000\r\n2.000000 0.200000\r\n");
    // The temporary file must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    std::vector<double> distances, read;
    int sample = 0, unit = -1;
    double factor = 0;
    std::string error;
    // The return value is the number of bins. The assertion stops the test on failure, since the
    // checks below index the vectors.
    ASSERT_EQ(ReadCalibrationFile(file, distances, read, sample, error, factor, unit), 3) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(sample, 42);
    EXPECT_EQ(unit, OUT_MILES);
    EXPECT_DOUBLE_EQ(factor, 1609.344);
    // Distances come back in metres whatever unit the file uses: 0.5 miles times the file's factor
    // is 804.672.
    EXPECT_DOUBLE_EQ(distances[0], 0.5 * 1609.344);
    EXPECT_DOUBLE_EQ(distances[2], 2.0 * 1609.344);
    EXPECT_DOUBLE_EQ(read[1], 0.3);
}

TEST(CalibrationFile, FootDataComeBackInMetresAndOneCurveServesEveryUnit)
{
    TestFolder folder;
    for (const char* name : {"feet.txt", "feet.dbf"}) {
        SCOPED_TRACE(name);
        const std::string file = folder / name;
        // Bins of 1000, 2000 and 4000 feet, written in kilometres.
        const double bins[3] = {1000.0, 2000.0, 4000.0};
        const double densities[3] = {0.6, 0.3, 0.1};
        // Type 128 selects the dBase table and 1 the text file. The two factors, feet per
        // kilometre and feet per metre, together give the metres per file unit that the reader
        // needs.
        ASSERT_TRUE(WriteCalibrationFile(file, std::string(name).ends_with(".dbf") ? 128 : 1, bins, densities, 3, 10,
                                         5000.0, DistanceUnitFactor(DATA_FEET, OUT_KILOMETRES),
                                         DistanceUnitFactor(DATA_FEET, OUT_METRES), OUT_KILOMETRES));
        // The second argument is the number of data units in a metre. The curve holds its bins in
        // metres and converts the caller's distances with it.
        CDecayCalibrated metres(file, DistanceUnitFactor(DATA_METRES, OUT_METRES));
        ASSERT_EQ(metres.Initialize(), 1) << metres.GetError();
        const double feetPerMetre = DistanceUnitFactor(DATA_FEET, OUT_METRES);
        ASSERT_EQ(metres.GetBinCount(), 3);
        // The dBase table keeps 6 decimals of kilometres.
        EXPECT_NEAR(metres.GetBinDistances()[0], 1000.0 / feetPerMetre, 1e-3);
        // 4000 feet are 1219.2 metres. Six decimals of a kilometre are steps of one millimetre, so
        // rounding moves a bin by half a millimetre at most.
        EXPECT_NEAR(metres.GetBinDistances()[2], 4000.0 / feetPerMetre, 1e-3);
        CDecayCalibrated feet(file, feetPerMetre);
        CDecayCalibrated miles(file, DistanceUnitFactor(DATA_MILES, OUT_METRES));
        ASSERT_EQ(feet.Initialize(), 1);
        ASSERT_EQ(miles.Initialize(), 1);
        // The bins lie at 304.8, 609.6 and 1219.2 metres, so these distances fall before the first
        // bin, between the first two, twice between the last two, and beyond the last. The same
        // ground distance must give one density in all three units.
        for (double ground : {100.0, 450.0, 914.4, 1000.0, 2000.0}) {
            const double m = ground, f = ground * feetPerMetre, mi = ground * DistanceUnitFactor(DATA_MILES, OUT_METRES);
            double a = 0, b = 0, c = 0;
            metres.Evaluate(1, &m, &a);
            feet.Evaluate(1, &f, &b);
            miles.Evaluate(1, &mi, &c);
            EXPECT_NEAR(a, b, 1e-12);
            EXPECT_NEAR(a, c, 1e-12);
            EXPECT_NEAR(feet.SumLikelihood(1, &f), a, 1e-12);
            EXPECT_NEAR(miles.SumLikelihood(1, &mi), a, 1e-12);
        }
    }
    // The table's fields.
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "feet.dbf", true));
    EXPECT_EQ(table.GetFieldCount(), 2);
    // Four header rows and three bins share one two-column table, which makes seven records.
    EXPECT_EQ(table.GetRecordCount(), 7);
    std::string field;
    int width = 0, decimals = 0;
    EXPECT_EQ(table.GetFieldInfo(0, field, width, decimals), 2);
    EXPECT_EQ(field, "COL1");
    EXPECT_EQ(width, 15);
    EXPECT_EQ(decimals, 6);
}

TEST(CalibrationFile, LookupEdgesAndInterpolation)
{
    TestFolder folder;
    const std::string file = folder / "v1.txt";
    // Version 1: three header rows, no sample size; factor 1 (metres).
    WriteText(file, "1 3\n4 1\n4 0\n100 0.4\n200 0.2\n200 0.1\n400 0.05\n");
    CDecayCalibrated curve(file, 1.0);
    ASSERT_EQ(curve.Initialize(), 1) << curve.GetError();
    // A version 1 file has no row for the sample size, so it reads as 0.
    EXPECT_EQ(curve.GetSampleSize(), 0);
    EXPECT_EQ(curve.Lookup(0.0), 0.4);
    EXPECT_EQ(curve.Lookup(50.0), 0.4);
    EXPECT_EQ(curve.Lookup(100.0), 0.4);
    EXPECT_DOUBLE_EQ(curve.Lookup(150.0), 0.3);
    // Beyond 200 the interpolation starts from the second of the two bins there, 0.1, and halfway
    // to 400 gives 0.075. Below and at 200 the first one, 0.2, counts.
    EXPECT_DOUBLE_EQ(curve.Lookup(300.0), 0.1 + (0.05 - 0.1) * 0.5);
    EXPECT_EQ(curve.Lookup(400.0), 0.05);
    EXPECT_EQ(curve.Lookup(1e9), 0.05);
    // Two bins at one distance: the search stops at the first of them.
    EXPECT_EQ(curve.FindBin(200.0, 0, 3), 1);
    EXPECT_EQ(curve.Lookup(200.0), 0.2);
}

TEST(CalibrationFile, IntegerFieldsThatAreNotFiniteOrOutOfRangeRefuseTheFile)
{
    TestFolder folder;
    // Two kinds of bad number: "1e999" and "nan" are not finite, while 3e10 and -5e9 are finite
    // but do not fit the accepted range. Converting such a double to int is undefined in C++, so
    // the check has to come before the conversion.
    struct Case {
        const char* name;
        const char* text;
        const char* reason; // the end of the error
    } cases[] = {
        {"unit-inf.txt", "2 4\n1e999 1\n1 0\n3 0\n5 0.1\n",
         "the output unit and distance factor (line 2) is not a finite number!"},
        {"sample-inf.txt", "2 4\n0 1\n1 0\n1e999 0\n5 0.1\n", "the sample size (line 4) is not a finite number!"},
        {"bin-nan.txt", "2 4\n0 1\n1 0\n3 0\nnan 0.1\n", "the distance and density (line 5) is not a finite number!"},
        {"sample-huge.txt", "2 4\n0 1\n1 0\n3e10 0\n5 0.1\n", "the sample size 30000000000 is out of range (0 to 2147483647)!"},
        {"unit-negative-huge.txt", "2 4\n-5e9 1\n1 0\n3 0\n5 0.1\n", "the output unit -5000000000 is out of range (0 to 2147483647)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder / c.name;
        WriteText(file, c.text);
        std::vector<double> distances, densities;
        int sample = 0, unit = 0;
        double factor = 0;
        std::string error;
        EXPECT_EQ(ReadCalibrationFile(file, distances, densities, sample, error, factor, unit), -1);
        EXPECT_EQ(error.rfind("Invalid or corrupted input file: " + file + ". Error: ", 0), 0u) << error;
        EXPECT_EQ(error.substr(error.size() - std::string(c.reason).size()), c.reason) << error;
        // A refused file must hand back no bins, even when its header rows were read without
        // trouble.
        EXPECT_TRUE(distances.empty());
    }
}

TEST(CalibrationFile, ReaderFailuresNameTheFileAndTheReason)
{
    TestFolder folder;
    // Each text breaks one rule. In headersmall.txt 1 header row and 4 bins add up to the 5 rows
    // present, and in negative.txt 6 and -1 stay within the 6 rows, so comparing the sum with the
    // row count is not enough: both numbers need limits of their own.
    struct Case {
        const char* name;
        const char* text;
        const char* carried; // none: not a content failure
    } cases[] = {
        {"three.txt", "2 4\n4 1\n1 0\n", "Invalid or corrupted input file"},
        {"newer.txt", "3 4\n4 1\n1 0\n5 0\n1 0.5\n", "Input file was created with a newer version of this program"},
        {"version0.txt", "0 4\n4 1\n1 0\n5 0\n1 0.5\n", "Invalid or corrupted input file"},
        {"bins.txt", "2 4\n4 1\n3 0\n5 0\n1 0.5\n", "Invalid or corrupted input file"},
        {"headerbig.txt", "2 40\n4 1\n1 0\n5 0\n1 0.5\n", "Invalid or corrupted input file"},
        {"headersmall.txt", "2 1\n4 1\n4 0\n5 0\n1 0.5\n", "Invalid or corrupted input file"},
        {"negative.txt", "2 6\n4 1\n-1 0\n5 0\n1 0.5\n2 0.1\n", "Invalid or corrupted input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder / c.name;
        WriteText(file, c.text);
        std::vector<double> distances, densities;
        int sample = 0, unit = 0;
        double factor = 0;
        std::string error;
        EXPECT_EQ(ReadCalibrationFile(file, distances, densities, sample, error, factor, unit), -1);
        EXPECT_EQ(error, CorruptText(file, c.carried));
        EXPECT_TRUE(distances.empty());
        // The curve passes the reader's error on unchanged, and its Initialize returns 0 where the
        // reader returns -1.
        CDecayCalibrated curve(file, 1.0);
        EXPECT_EQ(curve.Initialize(), 0);
        EXPECT_EQ(curve.GetError(), error);
    }
    // A missing file is said to be missing, not corrupted.
    CDecayCalibrated missing(folder / "none.dbf", 1.0);
    EXPECT_EQ(missing.Initialize(), 0);
    EXPECT_EQ(missing.GetError(), "The input file " + (folder / "none.dbf") + " does not exist.");
    // No name.
    CDecayCalibrated empty("", 1.0);
    EXPECT_EQ(empty.Initialize(), 0);
    EXPECT_EQ(empty.GetError(), "Empty calibration input file!");
    // No bins: the file reads, the curve refuses it with a reason.
    const std::string none = folder / "nobins.txt";
    WriteText(none, "2 4\n4 1\n0 0\n5 0\n");
    CDecayCalibrated noBins(none, 1.0);
    EXPECT_EQ(noBins.Initialize(), 0);
    EXPECT_EQ(noBins.GetError(), "Calibration file " + none + " holds no bins!");
    EXPECT_EQ(noBins.GetName(), "Calibrated distribution");
}

TEST(CalibrationFile, OtherTypesAndEmptyNamesWriteNothing)
{
    TestFolder folder;
    const double bins[1] = {1.0}, densities[1] = {1.0};
    EXPECT_FALSE(WriteCalibrationFile("", 1, bins, densities, 1, 1, 1.0, 1.0, 1.0, 4));
    // 2 is neither the text type nor the dBase type, so the call fails before any file is created.
    EXPECT_FALSE(WriteCalibrationFile(folder / "x.txt", 2, bins, densities, 1, 1, 1.0, 1.0, 1.0, 4));
    EXPECT_FALSE(std::filesystem::exists(folder / "x.txt"));
    // An existing file is replaced only by a complete one.
    WriteText(folder / "keep.txt", "old");
    // The target folder does not exist, so the write fails. The file of the same name one level up
    // must keep its text.
    EXPECT_FALSE(WriteCalibrationFile(folder / "nofolder/keep.txt", 1, bins, densities, 1, 1, 1.0, 1.0, 1.0, 4));
    EXPECT_EQ(ReadText(folder / "keep.txt"), "old");
}

TEST(DecayFunctions, OneRowPerFunctionWithLabelsWithAndWithoutColons)
{
    // Comparing addresses shows that an index outside the table is moved to the first or last row,
    // so the returned reference is valid for any of them.
    EXPECT_EQ(&DecayFunctionRow(-1), &DecayFunctionRow(0));
    EXPECT_EQ(&DecayFunctionRow(kDecayFunctionCount), &DecayFunctionRow(kDecayFunctionCount - 1));
    for (int f = 0; f < kDecayFunctionCount; ++f) {
        SCOPED_TRACE(f);
        EXPECT_STREQ(GetDecayFunctionNames()[f], DecayFunctionRow(f).name);
        EXPECT_EQ(DecayFunctionDefaults(f), DecayFunctionRow(f).crimeDefaults);
        // Parameters count from 1 while the label array counts from 0. An empty label stays empty,
        // since a lone colon would show on the page.
        for (int p = 1; p <= 4; ++p) {
            const std::string bare = DecayFunctionRow(f).labels[p - 1];
            EXPECT_EQ(DecayParameterLabelWithColon(f, p), bare.empty() ? bare : bare + ":");
        }
    }
    EXPECT_STREQ(DecayParameterLabelWithColon(4, 1), "Peak likelihood:");
    EXPECT_STREQ(DecayParameterLabelWithColon(0, 3), "");
    // The label functions do not clamp as DecayFunctionRow does: a function or parameter number
    // out of range gives an empty text.
    EXPECT_STREQ(DecayParameterLabelWithColon(5, 1), "");
    EXPECT_STREQ(DecayParameterLabelWithColon(0, 0), "");
    EXPECT_STREQ(GetDecayParameterLabel(5, 1), "");
}

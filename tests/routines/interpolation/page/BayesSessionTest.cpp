// The example session of Bayesian journey to crime: examples/bayes.script
// run by the program offscreen. The diagnostics over the example city's
// solved cases (no filter, F1, F1*F2) and the likely origin of the example
// series by the sixteen methods, with layers and accumulator tables. Values
// from tools/verify/bayes_jtc_reference.py --examples (numpy).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include <fstream>
#include "tests/support/TestFolder.h"

#include "tests/support/ProgramRun.h"

namespace {
// The expected figures of one diagnostics run. The folder names the run's output directory under
// bayes/. The two vectors are indexed by estimate, and the loop below picks from them in the order
// of the report's columns, not in index order.
struct Diagnostics {
    const char* folder;
    // These are compared as printed with three decimals, so 7.3333 is looked for as 7.333, padded
    // to twelve characters.
    double highest0, lowest0, closestCmd;
    std::vector<double> means, distanceMeans;
};

// The expected result of one likely-origin run. The peak is a cell number counted from 1, as the
// report prints it. The value is that cell's likelihood, and the sum is taken over all cells of
// the layer.
struct Origin {
    int method, peak;
    double value, sum;
};
} // namespace

TEST(BayesSession, DiagnosticsAndTheSixteenLikelyOrigins)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    // Makes the example's relative paths absolute: inputs point back to the source tree, outputs
    // go to the test's own folder. A text without either prefix comes back unchanged.
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/demo", folder.Path());
    };
    std::string script = ReadText(root + "/examples/bayes.script");
    // The output directories are made before the program starts, one for each run whose report is
    // read below.
    for (const char* name : {"diag_none", "diag_f1", "diag_f1f2"})
        std::filesystem::create_directories(folder / (std::string("bayes/") + name));
    // Each parameter file moved into the test's folder.
    std::vector<std::string> params = {"bayes_diag_none", "bayes_diag_f1", "bayes_diag_f1f2"};
    // The number is padded to two digits, giving bayes_origin_00 to bayes_origin_15. The same form
    // is used for the directories here and for the report and layer names read later.
    for (int m = 0; m < 16; ++m) {
        params.push_back(Format("bayes_origin_%02d", m));
        std::filesystem::create_directories(folder / Format("bayes/origin_%02d", m));
    }
    // The script must name the rewritten copy and not the file in the source tree. The extension
    // is part of the text replaced, so bayes_diag_f1 cannot match inside bayes_diag_f1f2.
    for (const std::string& p : params) {
        std::ofstream out(folder / (p + ".param"), std::ios::binary);
        out << moved(ReadText(root + "/examples/" + p + ".param"));
        script = ReplaceAll(script, "examples/" + p + ".param", folder / (p + ".param"));
    }
    // Done after the loop, for output paths that stand in the script itself. Those inside the
    // parameter files were already moved when the copies were written.
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 600);
    // A failed run stops the test here with the program's error text, instead of a long list of
    // reports that were not written.
    ASSERT_EQ(run.status, 0) << run.errors;

    // The first six means and the first seven distance means are the same in all three runs:
    // turning a filter on adds estimates but leaves those without a filter as they were.
    const std::vector<Diagnostics> diagnostics = {
        {"diag_none", 4, 7.3333, 4,
         {0.0011092226532409954, 0.00028552752068242685, 0.00032026734541047063, 0.0010260444106034864,
          0.00069737508696171124, 0.0010808745224813823},
         {0.26610094505705917, 3.01045908574689, 2.1206633787987674, 0.32757209868977488, 0.25319298805892082,
          0.29483654893495348, 0.2601858962261378}},
        {"diag_f1", 2, 0.5, 2,
         {0.0011092226532409954, 0.00028552752068242685, 0.00032026734541047063, 0.0010260444106034864,
          0.00069737508696171124, 0.0010808745224813823, 0.0012010899561612485, 0.00033348679270569262,
          0.00036794887094355555, 0.001115115753536256, 0.0011418741585331167},
         {0.26610094505705917, 3.01045908574689, 2.1206633787987674, 0.32757209868977488, 0.25319298805892082,
          0.29483654893495348, 0.2601858962261378, 0.22528625331334959, 2.6641025008467758, 1.956455638790795,
          0.39865536463742685, 0.58323858410651364}},
        {"diag_f1f2", 3, 4, 3,
         {0.0011092226532409954, 0.00028552752068242685, 0.00032026734541047063, 0.0010260444106034864,
          0.00069737508696171124, 0.0010808745224813823, 0.0011911356580200285, 0.0003528020950997828,
          0.00039085096565133487, 0.0010952123437083295, 0.0011025302844255749},
         {0.26610094505705917, 3.01045908574689, 2.1206633787987674, 0.32757209868977488, 0.25319298805892082,
          0.29483654893495348, 0.2601858962261378, 0.36908212599127765, 2.4734719498405604, 1.9758953695680841,
          0.52115346114036165, 0.72174463343866679}},
    };
    for (const Diagnostics& d : diagnostics) {
        SCOPED_TRACE(d.folder);
        // Line ends are reduced to LF so that the expected lines, which end in a bare newline, are
        // found whichever form the report uses.
        const std::string text =
            ReplaceAll(ReadText(folder / (std::string("bayes/") + d.folder + "/Bayesian Jtc.txt")), "\r\n", "\n");
        EXPECT_NE(text.find("    Reference points..........: 3600\n"), std::string::npos) << text;
        EXPECT_NE(text.find("    Number of offenders in calibration file:..........: 14\n"), std::string::npos);
        EXPECT_NE(text.find(Format(" Jtc produces the highest probability..............................:% 12.3f\n", d.highest0)),
                  std::string::npos);
        EXPECT_NE(text.find(Format(" Jtc produces the lowest percentile................................:% 12.3f\n", d.lowest0)),
                  std::string::npos);
        EXPECT_NE(text.find(Format(" Cmd produces the closest distance.................................:% 12.3f\n", d.closestCmd)),
                  std::string::npos);
        const std::vector<double>& m = d.means;
        const std::vector<double>& dm = d.distanceMeans;
        // The columns take index 5 before index 3. The text has no newline at its end, so only the
        // start of the line up to the fifth number is compared.
        const std::string mean = Format(" Mean                      %12.6f    %12.6f       %12.6f     %12.6f    %12.6f", m[0], m[1],
                                        m[2], m[5], m[3]);
        EXPECT_NE(text.find(mean), std::string::npos) << mean;
        const std::string distance = Format(" Mean distance                %12.6f        %12.6f         %12.6f           %12.6f  "
                                            "                        %12.6f            %12.6f",
                                            dm[0], dm[1], dm[2], dm[5], dm[3], dm[6]);
        EXPECT_NE(text.find(distance), std::string::npos) << distance;
    }

    // Some sums differ from 1 in the last digit through floating-point rounding. The tolerance
    // used below is far wider than that.
    const std::vector<Origin> origins = {
        {0, 1773, 0.00099203407235368504, 1.0000000000000002}, {1, 1159, 0.00047986341683191981, 1},
        {2, 1772, 0.00053759656943160451, 1},                  {3, 1773, 0.0012078768310228929, 1},
        {4, 1401, 0.00042904379934250434, 1},                  {5, 1773, 0.0010181237802892147, 0.99999999999999989},
        {6, 1773, 0.0012224249367480437, 1},                   {7, 1280, 0.00060346043149000768, 1},
        {8, 1773, 0.0014283421408453373, 1},                   {9, 1773, 0.0012563196927555681, 1.0000000000000002},
        {10, 1713, 0.0015684497627196168, 1},                  {11, 1469, 0.00075434221258533385, 1},
        {12, 1713, 0.0017551495183004615, 0.99999999999999978}, {13, 1713, 0.0015937035157318616, 1},
        {14, 1841, 0.000440813004482189, 1},                   {15, 1478, 0.00061983164733375306, 1},
    };
    for (const Origin& o : origins) {
        SCOPED_TRACE(o.method);
        const std::string text =
            ReplaceAll(ReadText(folder / Format("bayes/origin_%02d/Bayesian Jtc.txt", o.method)), "\r\n", "\n");
        EXPECT_NE(text.find(Format("    Peak likelihood location..: %d\n", o.peak)), std::string::npos) << text;
        // Printed with six decimals: for method 0 the value 0.00099203 is looked for as 0.000992.
        EXPECT_NE(text.find(Format("    Peak likelihood...........: %.6f\n", o.value)), std::string::npos);
        // Method 2 takes its weights from the parameter file.
        EXPECT_EQ(text.find("    The weight for the Journey to crime estimate......: 0.250000\n"
                            "    The weight for the Origin-destination estimate......: 0.750000\n") != std::string::npos,
                  o.method == 2);
        // The layer of cells: one feature per cell, in cell order.
        CDbfFile layer;
        ASSERT_TRUE(layer.Open(folder / Format("bayes/BJtcorigin_%02d.dbf", o.method), true));
        // Fatal on purpose: the loop below reads exactly 3600 records, one for each reference
        // point.
        ASSERT_EQ(layer.GetRecordCount(), 3600);
        double sum = 0.0;
        const int z = layer.FindField("Z");
        for (int r = 0; r < 3600; ++r)
            sum += layer.ReadDouble(r, z);
        // Each cell may be off by half a unit in the sixth decimal, and the errors may add up:
        // 3600 times 0.0000005 allows 0.0018 in the sum.
        EXPECT_NEAR(sum, o.sum, 3600 * 5e-7);
        // Records count from 0 and cells from 1, so peak 1773 is read from record 1772.
        EXPECT_NEAR(layer.ReadDouble(o.peak - 1, z), o.value, 5e-7);
    }
    // The accumulator of the origins whose trips ended where the series struck.
    const std::vector<double> accumulator = {6, 0, 3, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1,
                                             1, 5, 0, 0, 4, 5, 1, 6, 4, 0, 0, 4, 6, 6, 2, 4, 0, 4, 1, 10};
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "bayes/AccBJtcacc_03.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 40);
    // Zones are numbered from 1, so record 0 must begin with Z01 and record 39 with Z40. Only
    // three characters are compared, which leaves out whatever follows in the field.
    for (int r = 0; r < 40; ++r) {
        EXPECT_EQ(table.ReadText(r, 0).substr(0, 3), Format("Z%02d", r + 1));
        EXPECT_DOUBLE_EQ(table.ReadDouble(r, 3), accumulator[static_cast<std::size_t>(r)]) << r;
    }
}

// The calibration dialogs of the Journey-to-Crime page: the kernel
// parameters (defaults, keys, the resets on opening, enabling), the pair
// selection (unit rule, slot orders), the likelihood graph (ticks, labels,
// refusals, painting) and the progress dialog run through "Calibrate!" on
// the example origin-destination pairs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QImage>
#include <QKeyEvent>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/setup/PrimaryFilePage.h"
#include "app/setup/SaveOutputDlg.h"
#include "app/shell/MainDlg.h"
#include "data/DataPoint.h"
#include "data/formats/DataFileInfo.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/common/DecayFunction.h"
#include "routines/interpolation/page/JourneyToCrimeDlg.h"
#include "routines/common/page/JtcCalibrationDlg.h"
#include "routines/common/page/JtcGraphDlg.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/PairSelectDataDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/TestFolder.h"
#include "tests/support/UiTestHelpers.h"

namespace {
using Page = CJourneyToCrimeDlg;

// Tests the calibration dialogs one by one and then as a chain: chosen pairs go through a worker
// into a curve file, which the graph reads back. DoModal blocks until its dialog closes, so
// whatever acts on an open dialog is queued with a zero timer beforehand and runs inside the
// dialog's own event loop. Such a lambda has to close the dialog at its end, or DoModal would not
// return. The locals it captures by reference stay alive because the test function is still
// waiting in that call.
class JtcCalibrationTest : public MainDialogPageTest {};

// sendEvent delivers at once, so the key has been handled when this returns and the event can live
// on the stack.
void PressEscape(CDialog& dialog)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.GetWidget(), &escape);
}

// The example pairs (origin X, origin Y, destination X, destination Y in feet).
std::string ExamplePairs()
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../../../../examples/od_pairs.txt";
}

// Binds variables 0 to 3 to the columns of the same number in one comma-separated file, and sets
// projected coordinates in feet to match the data. The file is inserted first, since the bindings
// refer to it by its index 0.
void SelectPairs(CPairSelectDataDlg& dialog, const std::string& file)
{
    CDataFileInfo info;
    info.DescribeText(file, ",", 4, 0);
    dialog.GetSelector().InsertFile(info);
    for (int v = 0; v < 4; ++v)
        dialog.GetSelector().SetVariable(v, 0, v);
    dialog.Fields().coordinateIndex = 1;
    dialog.Fields().unitIndex = DATA_FEET;
}

// A curve of n bins over 0..range miles written in metres.
void WriteCurve(const std::string& file, int n, double rangeMiles, bool flat = false)
{
    // Metres in one mile. It scales the distances and is also written to the file, so the reader
    // can turn metres back into miles.
    const double mile = DistanceUnitFactor(DATA_METRES, OUT_MILES);
    std::vector<double> d, p;
    for (int i = 0; i < n; ++i) {
        // With 11 bins over 30 miles the step is 3 miles and the last bin lies exactly on 30. The
        // test on n avoids dividing by zero for a single bin.
        d.push_back(n > 1 ? i * rangeMiles * mile / (n - 1) : 0.0);
        // Falls from 10 in the first bin to 10/11, about 0.909091, in the eleventh. The flat
        // variant has no height to scale, which the graph must refuse.
        p.push_back(flat ? 1.0 : 10.0 / (1.0 + i));
    }
    // n must be at least 1, as back() needs an element. A failed ASSERT leaves only this helper,
    // not the test that called it.
    ASSERT_TRUE(WriteCalibrationFile(file, 1, d.data(), p.data(), n, 42, d.back(), mile, 1.0, OUT_MILES));
}
} // namespace

// One dialog object is opened three times, so its Params() carry over from one opening to the
// next, apart from what opening itself resets.
TEST_F(JtcCalibrationTest, KernelParametersDefaultsResetsOnOpeningAndEnabling)
{
    CDecayKernelDlg dialog(DecayKernelForm());
    // A reference to the dialog's live parameters, read here before any opening has changed them.
    const CKernelParams& p = dialog.Params();
    EXPECT_EQ(static_cast<int>(p.kernel.kernel), 0);
    EXPECT_EQ(static_cast<int>(p.kernel.bandwidth), 1);
    EXPECT_EQ(static_cast<int>(p.calculation), 1);
    EXPECT_EQ(p.kernel.interval, 0.25);
    EXPECT_EQ(static_cast<int>(p.kernel.intervalUnit), 0);
    EXPECT_EQ(p.kernel.minSample, 100.0);
    EXPECT_EQ(static_cast<int>(p.kernel.outUnit), 0);
    EXPECT_EQ(static_cast<int>(p.binsBy), 0);
    EXPECT_EQ(p.binCount, 100);
    EXPECT_EQ(p.binDistance, 0.25);
    EXPECT_EQ(static_cast<int>(p.binDistanceUnit), 0);
    EXPECT_EQ(dialog.GetMode(), 1);

    // Opening resets the bandwidth choice and the output units, also when
    // the dialog is then left with Escape; other values stay as they were.
    dialog.Params().calculation = DensityCalculation::Probabilities;
    // Differs from the default of 100, so finding 40 in the box shows that opening leaves this
    // value alone.
    dialog.Params().binCount = 40;
    dialog.SetMode(2);
    // The two combos act independently: the bandwidth chooses between the minimum sample and the
    // interval with its unit, binsBy between the number of bins and the bin distance with its
    // unit. The four rows are all the combinations.
    struct Rule {
        int bandwidth, binsBy;
        bool minSample, interval, bins, distance;
    } rules[] = {{0, 0, true, false, true, false}, {1, 0, false, true, true, false}, {0, 1, true, false, false, true},
                 {1, 1, false, true, false, true}};
    // Set at the end of the lambda, so checks that did not run cannot pass unnoticed.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        // Bandwidth stood at 1 and the calculation at Probabilities, index 2. Both must have gone
        // to 0 through opening alone.
        EXPECT_EQ(dialog.ComboGetCurSel(IDC_KP_BANDWIDTH), 0);
        EXPECT_EQ(dialog.ComboGetCurSel(IDC_KP_CALCULATE), 0);
        EXPECT_EQ(dialog.GetDlgItemText(IDC_KP_NUM_BINS), "40");
        EXPECT_EQ(dialog.ComboGetCount(IDC_KP_OUT_UNIT), 5);
        EXPECT_EQ(dialog.ComboGetLBText(IDC_KP_OUT_UNIT, 2), "Foot");
        EXPECT_TRUE(dialog.SaveWindowImage(std::string(ZENTRAFEL_BUILD_DIR) + "/jtc-kernel-params.png"));
        // Typed but not confirmed. After Escape the parameters must still hold 40 and not 7.
        dialog.SetDlgItemText(IDC_KP_NUM_BINS, "7");
        checked = true;
        PressEscape(dialog);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_TRUE(checked);
    // Escape copies nothing back from the controls, so a 0 here means that opening wrote the reset
    // into the parameters themselves.
    EXPECT_EQ(static_cast<int>(dialog.Params().kernel.bandwidth), 0);
    EXPECT_EQ(static_cast<int>(dialog.Params().calculation), 0);
    EXPECT_EQ(dialog.Params().binCount, 40) << "Escape keeps what was typed out";
    EXPECT_EQ(dialog.GetMode(), 2);

    // The enabling rules, each run when its combo changes.
    checked = false;
    QTimer::singleShot(0, [&] {
        for (const Rule& r : rules) {
            dialog.ComboSetCurSel(IDC_KP_BANDWIDTH, r.bandwidth);
            // The rule is applied by the notification handler, so each combo is followed by its
            // own notification before the controls are checked.
            dialog.NotifyCommand(IDC_KP_BANDWIDTH, CBN_SELCHANGE);
            dialog.ComboSetCurSel(IDC_KP_BINS_BY, r.binsBy);
            dialog.NotifyCommand(IDC_KP_BINS_BY, CBN_SELCHANGE);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_KP_MIN_SAMPLE), r.minSample);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_KP_INTERVAL), r.interval);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_KP_INTERVAL_UNIT), r.interval);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_KP_NUM_BINS), r.bins);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_KP_BIN_DISTANCE), r.distance);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_KP_BIN_DISTANCE_UNIT), r.distance);
        }
        checked = true;
        PressEscape(dialog);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_TRUE(checked);

    // OK takes what was typed.
    QTimer::singleShot(0, [&] {
        // Opening has put the bandwidth back to 0, so the minimum sample typed below belongs to an
        // enabled box.
        dialog.SetDlgItemText(IDC_KP_NUM_BINS, "12");
        dialog.SetDlgItemText(IDC_KP_MIN_SAMPLE, "30");
        dialog.ComboSetCurSel(IDC_KP_CALCULATE, 2);
        dialog.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.Params().binCount, 12);
    EXPECT_EQ(dialog.Params().kernel.minSample, 30.0);
    EXPECT_EQ(static_cast<int>(dialog.Params().calculation), 2);
    EXPECT_EQ(KernelCalculationName(dialog.Params().calculation), std::string("Probabilities"));
}

// Covers the unit rule first, then the order in which three dialogs hand their variables to a file
// set, and at the end what OK, Escape and removing a file do to the stored choices.
TEST_F(JtcCalibrationTest, SelectDataUnitRuleAndSlotOrders)
{
    CJtcSelectDataDlg dialog;
    // Projected coordinates do not allow degrees, so unit 0 becomes 1 (feet), while unit 3 is
    // kept. Spherical ones allow nothing but degrees, so unit 2 becomes 0.
    struct Case {
        int coordinate, unitBefore, unitAfter;
        bool degrees, feet;
    } cases[] = {{0, 0, 0, true, false}, {1, 0, 1, false, true}, {1, 3, 3, false, true}, {0, 2, 0, true, false}};
    for (const Case& c : cases) {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(dialog.IsItemEnabled(IDC_PF_DIRECTIONS));
            EXPECT_TRUE(dialog.SaveWindowImage(std::string(ZENTRAFEL_BUILD_DIR) + "/jtc-select-data.png"));
            EXPECT_EQ(dialog.GetDlgItemText(1783), "<Blank>");
            EXPECT_EQ(dialog.ComboGetCount(1122), 6);
            // Adds the unit index to the first button's ID, which works only while the IDs of the
            // unit buttons stay consecutive and in index order.
            dialog.CheckRadioButton(IDC_PF_UNIT_DEGREES, IDC_PF_UNIT_NAUTICAL, IDC_PF_UNIT_DEGREES + c.unitBefore);
            dialog.CheckRadioButton(IDC_PF_SPHERICAL, IDC_PF_DIRECTIONS, IDC_PF_SPHERICAL + (c.coordinate == 1 ? 1 : 0));
            // Sent after both radio groups are set, because the handler corrects the unit that is
            // chosen at that moment.
            dialog.NotifyCommand(c.coordinate == 1 ? IDC_PF_PROJECTED : IDC_PF_SPHERICAL, BN_CLICKED);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_PF_UNIT_DEGREES), c.degrees);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_PF_UNIT_FEET), c.feet);
            EXPECT_EQ(dialog.IsItemEnabled(IDC_PF_UNIT_NAUTICAL), c.feet);
            checked = true;
            dialog.GetItem<QPushButton>(IDOK)->click();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_TRUE(checked);
        EXPECT_EQ(dialog.Fields().coordinateIndex, c.coordinate);
        EXPECT_EQ(dialog.Fields().unitIndex, c.unitAfter);
    }

    // Six columns of one file: variable k on column k.
    const std::string file = folder / "six.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "1,2,3,4,5,6\r\n";
    }
    CDataFileInfo info;
    info.DescribeText(file, ",", 6, 0);
    // Binds as many variables as the dialog reports, variable k to column k, so a column number
    // read back names the variable it came from.
    auto bind = [&](CPairSelectDataDlg& d) {
        d.GetSelector().InsertFile(info);
        for (int v = 0; v < d.VariableCount(); ++v)
            d.GetSelector().SetVariable(v, 0, v);
    };
    auto columns = [](const CInputFileSet& set) {
        std::vector<int> out;
        for (int slot = 0; slot < 5; ++slot) {
            // Starts from -1 for each slot, so a slot without a variable shows up as -1 in the
            // list.
            int f = -1, c = -1;
            set.GetVariable(slot, f, c);
            out.push_back(c);
        }
        return out;
    };
    CJtcSelectDataDlg jtc;
    bind(jtc);
    // Set on variable 2, the destination X, and expected below as the rule of slot 2, because this
    // dialog keeps its variables in order.
    jtc.SetMissingValueText(2, "0");
    EXPECT_TRUE(jtc.AllVariablesChosen());
    EXPECT_EQ(columns(jtc.BuildFileSet()), (std::vector<int>{0, 1, 2, 3, -1}));
    int f = -1, c = -1;
    std::string rule;
    jtc.BuildFileSet().GetVariable(2, f, c, rule);
    EXPECT_EQ(rule, "0");
    CBayJtcSelectDataDlg bay;
    // Its output units start at "Miles" at every opening.
    bay.m_nOutputUnit = 3;
    // The unit was put to 3 before opening and must show as index 0. The 2 chosen in the lambda is
    // then what OK stores.
    int units = 0;
    QTimer::singleShot(0, [&] {
        units = bay.ComboGetCount(IDC_SD_OUTPUT_UNIT);
        EXPECT_EQ(bay.ComboGetCurSel(IDC_SD_OUTPUT_UNIT), 0);
        EXPECT_EQ(bay.ComboGetLBText(IDC_SD_OUTPUT_UNIT, 4), "Meters");
        bay.ComboSetCurSel(IDC_SD_OUTPUT_UNIT, 2);
        bay.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(bay.DoModal(), IDOK);
    EXPECT_EQ(units, 5);
    EXPECT_EQ(bay.m_nOutputUnit, 2);
    bind(bay);
    // Variables 2 and 3 fill the first two slots and 0 and 1 the next, the reverse of the
    // origin-destination dialog below.
    EXPECT_EQ(columns(*bay.BuildDataSource()), (std::vector<int>{2, 3, 0, 1, -1})) << "incidents as points, origins carried";
    CODSelectDataDlg od;
    bind(od);
    EXPECT_EQ(columns(*od.BuildDataSource()), (std::vector<int>{0, 1, 2, 3, -1})) << "origins as points";
    // Unbinding a single variable is enough for the choice to count as incomplete.
    jtc.GetSelector().SetVariable(3, -1, -1);
    EXPECT_FALSE(jtc.AllVariablesChosen());

    // A missing-value rule chosen with OK is shown at the next opening;
    // removing a file resets the rules.
    QTimer::singleShot(0, [&] {
        // This box holds the rule of variable 2, as the check after OK shows.
        jtc.SetDlgItemText(1121, "0,-1");
        jtc.GetItem<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(jtc.DoModal(), IDOK);
    EXPECT_EQ(jtc.GetMissingValueText(2), "0,-1");
    std::string shown;
    QTimer::singleShot(0, [&] {
        shown = jtc.GetDlgItemText(1121);
        // The only file stands at row 1 of the list, not at row 0, and Remove works on the
        // selected row.
        jtc.ListSetCurSel(IDC_PF_FILE_LIST, 1);
        jtc.NotifyCommand(IDC_PF_FILE_LIST, LBN_SELCHANGE);
        EXPECT_TRUE(jtc.IsItemEnabled(IDC_PF_REMOVE));
        jtc.NotifyCommand(IDC_PF_REMOVE, BN_CLICKED);
        EXPECT_EQ(jtc.GetDlgItemText(1121), "<Blank>");
        // Leaves with Escape after the removal, yet the checks below expect no file and a blank
        // rule: removing takes effect at once and Escape does not undo it.
        PressEscape(jtc);
    });
    jtc.DoModal();
    EXPECT_EQ(shown, "0,-1");
    EXPECT_EQ(jtc.GetMissingValueText(2), "<Blank>");
    EXPECT_EQ(jtc.GetSelector().GetFileCount(), 0);

    // The ID names are recorded on OK only.
    QTimer::singleShot(0, [&] { PressEscape(od); });
    od.DoModal();
    EXPECT_EQ(od.m_strOriginIdColumn, "");
    QTimer::singleShot(0, [&] { od.GetItem<QPushButton>(IDOK)->click(); });
    EXPECT_EQ(od.DoModal(), IDOK);
    // Variable 4 lies on column index 4, and the name counts from one, hence "Column 5".
    EXPECT_EQ(od.m_strOriginIdColumn, "Column 5");
    EXPECT_EQ(od.m_strDestIdColumn, "Column 6");
    EXPECT_EQ(od.m_strOriginIdFile, file);
}

// Writes curves of known range, loads each one and compares the tick spacing, decimals and labels
// derived from it. Afterwards it checks the three ways a load is refused.
TEST_F(JtcCalibrationTest, GraphTicksLabelsAndRefusals)
{
    struct Case {
        double range;
        double tick;
        int decimals;
        const char* label;
    } cases[] = {{2.5, 0.3, 1, "Distance (one tick-mark equals 0.3 miles)"},
                 {123.0, 13.0, 0, "Distance (one tick-mark equals 13 miles)"},
                 {30.0, 5.0, 0, "Distance (one tick-mark equals 5 miles)"},
                 {10.0, 1.0, 0, "Distance (one tick-mark equals 1 miles)"},
                 {0.045, 0.005, 3, "Distance (one tick-mark equals 0.005 miles)"}};
    for (const Case& c : cases) {
        // Each round overwrites the same file, so after the loop it holds the curve of the last
        // row. The checks in feet further down depend on that row being 0.045 miles.
        const std::string file = folder / "curve.txt";
        WriteCurve(file, 11, c.range);
        CJtcGraphDlg graph;
        ASSERT_TRUE(graph.Load(file, OUT_MILES, "Likelihood")) << c.range;
        EXPECT_NEAR(graph.GetTick(), c.tick, 1e-12) << c.range;
        EXPECT_EQ(graph.GetDecimals(), c.decimals) << c.range;
        // One more than the whole ticks that fit, for the tick at zero: 2.5 / 0.3 gives 8, so 9
        // ticks. The graph's own tick is used because 0.045 / 0.005 lies so close to 9 that a
        // difference in the last bit could change the truncated result.
        EXPECT_EQ(graph.GetTickCount(), static_cast<int>(c.range / graph.GetTick()) + 1) << c.range;
        EXPECT_EQ(graph.GetHorizontalLabel(), c.label);
    }
    CJtcGraphDlg graph;
    ASSERT_TRUE(graph.Load(folder / "curve.txt", OUT_FEET, "Likelihood"));
    // The vertical label is built with one letter per line.
    EXPECT_EQ(graph.GetVerticalLabel(), "L\ni\nk\ne\nl\ni\nh\no\no\nd");
    EXPECT_EQ(graph.GetTitle(), "Journey-to-Crime Likelihood by Distance");
    const std::string info = graph.GetInfoText();
    // The first line takes 17 characters with its line break and "Max X:  " another 8, so the
    // number starts at 25. stod stops at the line break behind it.
    EXPECT_EQ(info.substr(0, 25), "Min X:  0.000000\nMax X:  ") << info;
    // 0.045 miles times 5280 feet is 237.6. The tolerance allows for the way through metres and
    // the file.
    EXPECT_NEAR(std::stod(info.substr(25)), 237.6, 1e-3) << info;
    // The smallest value is 10/11 and the largest 10, as WriteCurve made them; 42 is the sample
    // size it passed.
    EXPECT_NE(info.find("\nMin Y:  0.909091\nMax Y:  10.000000\nSample size: 42"), std::string::npos) << info;

    WriteCurve(folder / "one.txt", 1, 1.0);
    WriteCurve(folder / "flat.txt", 5, 1.0, true);
    CJtcGraphDlg refused;
    // Each refusal adds one message, so the order of these three calls fixes the indexes used
    // below.
    EXPECT_FALSE(refused.Load(folder / "one.txt", OUT_MILES, "Likelihood"));
    EXPECT_FALSE(refused.Load(folder / "flat.txt", OUT_MILES, "Likelihood"));
    EXPECT_FALSE(refused.Load(folder / "missing.txt", OUT_MILES, "Likelihood"));
    const auto requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "Not enough data to make a graph.");
    EXPECT_EQ(requests[1].text, "All data points are the same, unable to graph.");
    // The wording belongs to the file reader, so only its presence is checked, and that it is not
    // the graph's own message.
    EXPECT_FALSE(requests[2].text.empty());
    EXPECT_NE(requests[2].text, "Not enough data to make a graph.") << "the reader's reason";
}

// Follows the page from an empty choice to a finished curve. The controls unlock in a chain: the
// pairs free the output button, and a named output frees the kernel parameters and Calibrate. Then
// two nested modal dialogs are worked from queued lambdas, and the written file is read back.
TEST_F(JtcCalibrationTest, CalibrateThroughThePageWithTheExamplePairsAndViewTheGraph)
{
    CMainDlg dlg;
    Page* page = OpenPage<Page>(dlg);
    ASSERT_NE(page, nullptr);
    // Nothing chosen: only the data button.
    page->UpdateCalibrationControls();
    EXPECT_TRUE(page->IsItemEnabled(IDC_JTC_SELECT_CALIBRATION_DATA));
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_CALIBRATION_OUTPUT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_CALIBRATE));
    SelectPairs(page->GetCalibrationData(), ExamplePairs());
    // The dialogs behind the buttons were filled directly, so the page has to be told to look at
    // them again.
    page->UpdateCalibrationControls();
    EXPECT_TRUE(page->IsItemEnabled(IDC_JTC_CALIBRATION_OUTPUT));
    EXPECT_FALSE(page->IsItemEnabled(IDC_JTC_KERNEL_PARAMS));
    const std::string curve = folder / "curve.dbf";
    page->GetCalibrationOutput().SetFormats(129, 128);
    page->GetCalibrationOutput().SetFileName(curve);
    page->UpdateCalibrationControls();
    EXPECT_TRUE(page->IsItemEnabled(IDC_JTC_KERNEL_PARAMS));
    ASSERT_TRUE(page->IsItemEnabled(IDC_JTC_CALIBRATE));
    // A reference into the dialog, so the values set below are the ones the calibration uses,
    // without opening the dialog.
    CKernelParams& kernel = page->GetKernelParams().Params();
    kernel.kernel.bandwidth = Bandwidth::Adaptive;
    kernel.calculation = DensityCalculation::Absolute;
    kernel.binCount = 60;
    kernel.kernel.minSample = 30;

    const std::string shot = std::string(ZENTRAFEL_BUILD_DIR) + "/jtc-calibration-graph.png";
    // Deletes the picture of an earlier run, so the pixels counted later must come from this one.
    // A missing file is no error for remove.
    std::filesystem::remove(shot);
    bool finished = false, graphShown = false;
    std::string status, cancelCaption;
    int redPixels = 0;
    // Queued before the Calibrate command below, which does not return until the progress dialog
    // is closed.
    QTimer::singleShot(0, [&] {
        // The progress dialog is the active modal window.
        auto* calibration = dynamic_cast<CJtcCalibrationDlg*>(WndFromWidget(QApplication::activeModalWidget()));
        ASSERT_NE(calibration, nullptr);
        // Keeps handling events while it waits, so the dialog can still receive what its worker
        // reports.
        finished = PumpUntil([&] { return calibration->IsFinished(); }, 60000);
        Pump(20);
        status = calibration->GetDlgItemText(IDC_JC_STATUS);
        EXPECT_TRUE(calibration->SaveWindowImage(std::string(ZENTRAFEL_BUILD_DIR) + "/jtc-calibration-dialog.png"));
        cancelCaption = calibration->GetDlgItemText(IDCANCEL);
        EXPECT_EQ(calibration->GetProgress(), 100);
        EXPECT_TRUE(calibration->IsItemEnabled(IDC_JC_VIEW_GRAPH));
        // Viewing the graph opens a second modal dialog on top, so its lambda has to be queued
        // before that command is sent.
        QTimer::singleShot(0, [&] {
            auto* graph = dynamic_cast<CJtcGraphDlg*>(WndFromWidget(QApplication::activeModalWidget()));
            ASSERT_NE(graph, nullptr);
            graph->GetWidget()->resize(640, 480);
            // Lets the resized window be laid out and painted before its picture is taken.
            Pump(60);
            graphShown = graph->GetWidget()->windowTitle() == "Journey-to-Crime Likelihood by Distance";
            // The vertical label carries the name of the chosen calculation, so it starts with the
            // letters of "Absolute".
            EXPECT_EQ(graph->GetDlgItemText(IDC_JG_VLABEL).substr(0, 3), "A\nb");
            ASSERT_TRUE(graph->SaveWindowImage(shot));
            QImage image(QString::fromStdString(shot));
            // Skips a margin on every side, 20 pixels at the top and right, 40 at the left and 75
            // at the bottom, so that only the inner part is counted.
            for (int y = 20; y < image.height() - 75; ++y)
                for (int x = 40; x < image.width() - 20; ++x) {
                    const QRgb c = image.pixel(x, y);
                    // Adds 1 for a clearly red pixel and 0 for any other. Thresholds instead of
                    // one exact colour also catch slightly blended pixels.
                    redPixels += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
                }
            EXPECT_FALSE(graph->GetPixelX().empty());
            graph->GetItem<QPushButton>(IDOK)->click();
        });
        // Returns only after the inner lambda has closed the graph. The next line then closes the
        // progress dialog, which lets the Calibrate command return.
        calibration->NotifyCommand(IDC_JC_VIEW_GRAPH, BN_CLICKED);
        calibration->GetItem<QPushButton>(IDCANCEL)->click();
    });
    page->NotifyCommand(IDC_JTC_CALIBRATE, BN_CLICKED);
    EXPECT_TRUE(finished);
    EXPECT_EQ(status, "Done!");
    EXPECT_EQ(cancelCaption, "Close");
    EXPECT_TRUE(graphShown);
    EXPECT_GT(redPixels, 100);

    // Absolute densities: the 60 bins sum to the 150 pairs.
    std::vector<double> d, p;
    int sample = 0, unit = 0;
    double factor = 0;
    std::string error;
    // The return value is the number of bins read and must match the binCount of 60 set above.
    ASSERT_EQ(ReadCalibrationFile(curve, d, p, sample, error, factor, unit), 60) << error;
    EXPECT_EQ(sample, 150);
    double sum = 0;
    for (double v : p)
        sum += v;
    EXPECT_NEAR(sum, 150.0, 1e-6);
    dlg.Cleanup();
}

// The blocks share one set of inputs and change it step by step, so their order matters: the first
// needs an output without a name, and later ones rely on the name and kernel settings made in
// between.
TEST_F(JtcCalibrationTest, FailuresShowTheirReasonAndCancelWritesNothing)
{
    CJtcSelectDataDlg data;
    CDecayKernelDlg kernel(DecayKernelForm());
    CSaveOutputDlg output;
    SelectPairs(data, ExamplePairs());
    output.SetFormats(129, 1);
    // No output file name.
    {
        // The progress dialog works on pointers to these three objects, which are declared outside
        // the block and so outlive it.
        CJtcCalibrationDlg dialog(&data, &kernel, &output);
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(PumpUntil([&] { return dialog.IsFinished(); }, 30000));
            dialog.GetItem<QPushButton>(IDCANCEL)->click();
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.GetError(), "Unable to create output file!");
    }
    // Without the inputs.
    {
        // A null input is an accepted case: the run ends with a message in the status line and no
        // graph to view.
        CJtcCalibrationDlg dialog(nullptr, &kernel, &output);
        std::string status;
        bool viewGraph = true;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(PumpUntil([&] { return dialog.IsFinished(); }, 30000));
            // Read while the dialog is still open and compared after it has closed.
            status = dialog.GetDlgItemText(IDC_JC_STATUS);
            viewGraph = dialog.IsItemEnabled(IDC_JC_VIEW_GRAPH);
            PressEscape(dialog);
        });
        dialog.DoModal();
        EXPECT_EQ(status, "Insufficient data! Please try again.");
        EXPECT_FALSE(viewGraph);
    }
    // A bin distance larger than every pair's distance: no bins, no file.
    const std::string curve = folder / "curve.txt";
    output.SetFileName(curve);
    kernel.Params().binsBy = BinsBy::Distance;
    // Bins are now laid out by distance, and no pair is 1000 miles apart, so not one bin fits.
    kernel.Params().binDistance = 1000.0; // miles
    {
        CJtcCalibrationDlg dialog(&data, &kernel, &output);
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(PumpUntil([&] { return dialog.IsFinished(); }, 30000));
            PressEscape(dialog);
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.GetError(), "No bins: the distance between bins is larger than the largest distance.");
        // The refusal must come before the output is created, so not even an empty file may be
        // left.
        EXPECT_FALSE(std::filesystem::exists(curve));
    }
    // Cancel during the kernel step (many adaptive bins): the worker stops
    // between bins, writes nothing and never calls back.
    kernel.Params().binsBy = BinsBy::Count;
    // So many bins keep the kernel step busy long enough for Cancel to arrive in the middle of it.
    kernel.Params().binCount = 20000;
    kernel.Params().kernel.bandwidth = Bandwidth::Adaptive;
    {
        CJtcCalibrationDlg dialog(&data, &kernel, &output);
        bool inKernelStep = false;
        QTimer::singleShot(0, [&] {
            // Waits for the text of the kernel step, so that Cancel falls into that step and not
            // before it.
            inKernelStep = PumpUntil([&] {
                return dialog.GetDlgItemText(IDC_JC_STATUS) == "Performing kernel density interpolation, please wait...";
            });
            dialog.GetItem<QPushButton>(IDCANCEL)->click();
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(inKernelStep);
        // The worker must already be gone when DoModal returns, because the dialog is destroyed at
        // the end of this block.
        EXPECT_FALSE(dialog.HasWorker());
        // Goes on handling events for a while, so that a late report from the worker would arrive
        // and show up in IsFinished().
        Pump(1500);
        EXPECT_FALSE(dialog.IsFinished()) << "no callback after Cancel";
    }
    // The cancelled run had the same output name, so this also proves that it left no partial
    // curve.
    EXPECT_FALSE(std::filesystem::exists(curve));
}

// Both dialogs take the same three inputs, and the impedance one differs in its graph title and
// window title.
TEST_F(JtcCalibrationTest, TheImpedanceTwinTitlesItsGraph)
{
    CJtcSelectDataDlg data;
    CDecayKernelDlg kernel(DecayKernelForm());
    CSaveOutputDlg output;
    CImpedanceCalibrationDlg impedance(&data, &kernel, &output);
    EXPECT_EQ(impedance.GraphTitle(), "Trip distribution impedance function");
    CJtcCalibrationDlg jtc(&data, &kernel, &output);
    EXPECT_EQ(jtc.GraphTitle(), "");
    // No pairs are selected in this test, and the run must still reach its finished state. The
    // window title is read inside the lambda, while the dialog is open.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(impedance.GetWidget()->windowTitle(), "Impedance calibration function");
        EXPECT_TRUE(PumpUntil([&] { return impedance.IsFinished(); }, 30000));
        PressEscape(impedance);
    });
    impedance.DoModal();
}

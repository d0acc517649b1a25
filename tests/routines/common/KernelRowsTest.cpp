// The kernel block's rows as their owners save them: one list of rows, each
// owner's keys spelled with its own prefix (the risk-adjusted clustering's
// in lower case, the dual estimate's interval and unit ending in "One"), the
// controls given in the list's order, and each row reading and setting its
// member of the block the record holds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "routines/common/DecayCalibration.h"
#include "routines/common/KernelParams.h"

namespace {
struct Holder {
    CKernelSettings kernel;
};

std::vector<std::string> KeysOf(const CFieldTable<Holder>& rows)
{
    std::vector<std::string> keys;
    for (const CSettingsField<Holder>& row : rows)
        keys.push_back(row.key);
    return keys;
}

struct SpellingCase {
    const char* owner;
    CKernelKeys keys;
    std::vector<std::string> expected; // in KernelRow order
};
} // namespace

TEST(KernelRows, EachOwnerSpellsTheBlocksKeysItsWay)
{
    const SpellingCase cases[] = {
        {"single estimate", {"KernelSingle", false, ""},
            {"KernelSingleInterval", "KernelSingleMinSample", "KernelSingleBandwidth", "KernelSingleMethod",
                "KernelSingleOutUnit", "KernelSingleUnit"}},
        {"dual estimate", {"KernelRatio", false, "One"},
            {"KernelRatioIntervalOne", "KernelRatioMinSample", "KernelRatioBandwidth", "KernelRatioMethod",
                "KernelRatioOutUnit", "KernelRatioUnitOne"}},
        {"risk-adjusted clustering", {"", true, ""},
            {"interval", "minsample", "bandwidth", "method", "outunit", "unit"}},
        {"decay calibration", {"Kernel", false, ""},
            {"KernelInterval", "KernelMinSample", "KernelBandwidth", "KernelMethod", "KernelOutUnit", "KernelUnit"}},
    };
    for (const SpellingCase& c : cases)
        EXPECT_EQ(KeysOf(KernelRows(&Holder::kernel, c.keys, CKernelControls {}).rows), c.expected) << c.owner;
}

TEST(KernelRows, ControlsInTheListsOrderAndEachRowItsMember)
{
    const CKernelRows<Holder> rows
        = KernelRows(&Holder::kernel, CKernelKeys {"K", false, ""}, CKernelControls {11, 12, 13, 14, 15, 16});
    const struct {
        KernelRow row;
        int control;
        FieldControl how;
        FieldValue value;
    } cases[] = {
        {KernelRow::Interval, 11, FieldControl::Edit, FieldValue(2.5)},
        {KernelRow::MinSample, 12, FieldControl::Edit, FieldValue(37.0)},
        {KernelRow::Bandwidth, 13, FieldControl::Combo, FieldValue(1)},
        {KernelRow::Method, 14, FieldControl::Combo, FieldValue(2)},
        {KernelRow::OutUnit, 15, FieldControl::Combo, FieldValue(3)},
        {KernelRow::Unit, 16, FieldControl::Combo, FieldValue(4)},
    };
    Holder holder;
    for (const auto& c : cases) {
        const CSettingsField<Holder> row = rows[c.row];
        EXPECT_EQ(row.control, c.control) << row.key;
        EXPECT_EQ(row.how, c.how) << row.key;
        row.set(holder, c.value);
        EXPECT_EQ(row.get(holder), c.value) << row.key;
    }
    EXPECT_EQ(holder.kernel.interval, 2.5);
    EXPECT_EQ(holder.kernel.minSample, 37.0);
    EXPECT_EQ(holder.kernel.bandwidth, Bandwidth::Fixed);
    EXPECT_EQ(holder.kernel.kernel, KernelType::Quartic);
    EXPECT_EQ(static_cast<int>(holder.kernel.outUnit), 3);
    EXPECT_EQ(static_cast<int>(holder.kernel.intervalUnit), 4);
    // Without a control a row is saved only.
    EXPECT_EQ(KernelRows(&Holder::kernel, CKernelKeys {"K", false, ""}, CKernelControls {})[KernelRow::Unit].how,
        FieldControl::None);
}

// The decay calibration's kernel dialog: the block's rows among its own keys,
// in the order its parameter files keep.
TEST(KernelRows, TheDecayCalibrationsDialogKeepsItsKeysAndOrder)
{
    std::vector<std::pair<std::string, int>> rows;
    for (const CSettingsField<CKernelParams>& row : CKernelParams::Fields())
        rows.emplace_back(row.key, row.control);
    EXPECT_EQ(rows,
        (std::vector<std::pair<std::string, int>> {{"IntervalDistance", IDC_KP_BIN_DISTANCE},
            {"KernelInterval", IDC_KP_INTERVAL}, {"KernelMinSample", IDC_KP_MIN_SAMPLE},
            {"IntervalChoice", IDC_KP_BINS_BY}, {"IntervalDistUnit", IDC_KP_BIN_DISTANCE_UNIT},
            {"KernelBandwidth", IDC_KP_BANDWIDTH}, {"KernelCalculate", IDC_KP_CALCULATE},
            {"KernelMethod", IDC_KP_METHOD}, {"KernelNumInterval", IDC_KP_NUM_BINS}, {"KernelOutUnit", IDC_KP_OUT_UNIT},
            {"KernelUnit", IDC_KP_INTERVAL_UNIT}}));
}

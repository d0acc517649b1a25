/*
 * Supplies the starting values of the five travel modes and the field tables that tie each setting
 * to its key and its control. MakeModeFields builds one mode's table from the mode's number,
 * ModeFields keeps the five results, and PageFields joins them into what each calibration page
 * holds. These tables and the setup page's are built on first use and then shared by reference.
 * The constructor gives each mode its name and first distribution through ApplyModeDistribution,
 * which the pages can use again when the distribution changes. Modes, pages and distributions
 * count from 0 in the code, while modes and parameters count from 1 in the keys.
 */
#include "routines/traveldemand/ModeSplitSettings.h"

#include <algorithm>

#include "routines/traveldemand/ODModelSettings.h"

namespace {
using S = CModeSplitSettings;

// One row per mode, with values in the member order of CModeControls, so a member added or moved
// there must be matched in every row. A number may recur between rows, such as 1584 in the fourth
// and fifth, but not between two modes that share a page.
const CModeControls kControls[kModeCount] = {
    {1585, 1515, 1517, 1520, 1518, 1519, 1522, 1521, {1523, 1525, 1527}, {1524, 1526, 1528}, 1752, 1532, 1705, 1706, 1707, 1733, 1731},
    {1586, 1516, 1539, 1540, 1541, 1542, 1543, 1544, {1547, 1545, 1559}, {1548, 1546, 1557}, 1753, 1555, 1708, 1709, 1710, 1734, 1732},
    {1587, 1583, 1561, 1562, 1563, 1564, 1565, 1566, {1569, 1567, 1580}, {1570, 1568, 1579}, 1754, 1577, 1711, 1712, 1713, 1735, 1736},
    {1588, 1584, 1540, 1543, 1541, 1542, 1544, 1545, {1546, 1548, 1550}, {1547, 1549, 1551}, 1755, 1553, 1714, 1715, 1716, 1734, 1737},
    {1589, 1584, 1560, 1563, 1561, 1562, 1564, 1565, {1566, 1568, 1570}, {1567, 1569, 1571}, 1756, 1573, 1717, 1718, 1719, 1738, 1739},
};

// The order Walk to Train is also that of the rows of kControls and of the second index of
// kDefaults, so the three must change together.
const char* const kNames[kModeCount] = {"Walk", "Bicycle", "Drive", "Bus", "Train"};

// [distribution][mode][parameter]
const double kDefaults[5][kModeCount][3] = {
    {{0.0366, -4.95, 0}, {0.0033, -0.8, 0}, {0.05, -0.10656, 0}, {0.005, -0.267, 0}, {0.002, -0.445, 0}},
    {{0.5, 0.0404, 0.00405}, {2.0, 1.0, 0.00505}, {6.0, 3.0, 0.4585}, {4.0, 2.0, 0.02035}, {6.0, 3.0, 0.0051}},
    {{0.5, 0.25, 0.0735}, {2.0, 1.0, 0.024}, {6.0, 2.0, 12.31}, {4.0, 2.0, 0.1675}, {6.0, 3.0, 0.075}},
    {{0.0366, -0.0665, 0}, {0.00211, -0.0005, 0}, {0.05, -0.002857, 0}, {0.005, -0.000666, 0}, {0.002, -0.000445, 0}},
    {{0.0366, 0.5, -4.95}, {0.00284, 1.0, -0.8}, {0.05, 2.0, -0.11676}, {0.005, 2.0, -0.334}, {0.002, 3.0, -1.03}},
};

// A member of mode k.
template <class T>
CSettingsField<S> ModeField(const std::string& key, int control, int k, T CModeSettings::*member)
{
    // k and member are captured by value because the field outlives this call. The generic lambda
    // returns a reference, so the same accessor can read a const record and write a mutable one.
    return AccessorField<T, S>(key, control, [k, member](auto& s) -> auto& { return s.modes[k].*member; });
}

// Element p of one of the mode's arrays.
template <class T>
CSettingsField<S> ModeArrayField(const std::string& key, int control, int k, T (CModeSettings::*array)[3], int p)
{
    CSettingsField<S> field;
    field.key = key;
    field.control = control;
    // Control 0 marks a value that is kept under its key but shown in no control.
    field.how = control ? FieldControl::Edit : FieldControl::None;
    field.get = [k, array, p](const S& s) { return FieldValue((s.modes[k].*array)[p]); };
    // The value must hold exactly a T, the type get puts in, because std::get does not convert.
    field.set = [k, array, p](S& s, const FieldValue& v) { (s.modes[k].*array)[p] = std::get<T>(v); };
    return field;
}

CFieldTable<S> MakeModeFields(int k)
{
    const CModeControls& c = kControls[k];
    const std::string prefix = ModeKeyPrefix(k);
    // The keys join the page's prefix, the name and the mode's number. For k = 2 they include
    // "CM34mode3", "CM34JtcParam13" (parameter 1 of mode 3) and "CM34JtcParam1Label3".
    const std::string n = std::to_string(k + 1);
    CFieldTable<S> t;
    t.push_back(ModeField(prefix + "mode" + n, c.check, k, &CModeSettings::used));
    t.push_back(ModeField(prefix + "modename" + n, c.name, k, &CModeSettings::name));
    // The field is bound to the first radio of the pair, in line with Calibrated being 0 and
    // Formula 1.
    t.push_back(std::move(ModeField(prefix + "usejtcfunc" + n, c.calibrated, k, &CModeSettings::useFormula)).Radio());
    // The distribution's combo is exchanged by the page (a file may hold an
    // index the list does not have).
    t.push_back(ModeField(prefix + "JtcProbFunction" + n, 0, k, &CModeSettings::distribution));
    for (int p = 0; p < 3; ++p)
        t.push_back(ModeArrayField(prefix + "JtcParam" + std::to_string(p + 1) + n, c.param[p], k, &CModeSettings::params, p));
    for (int p = 0; p < 3; ++p)
        t.push_back(ModeArrayField(prefix + "JtcParam" + std::to_string(p + 1) + "Label" + n, c.paramLabel[p], k,
                                   &CModeSettings::labels, p));
    t.push_back(ModeField(prefix + "CalibrationInputFile" + n, c.file, k, &CModeSettings::calibrationFile));
    // Mode 5 alone on its page keeps its unit under the page's first number.
    t.push_back(std::move(ModeField(prefix + std::string("distanceunit") + (k == 4 ? "1" : n), c.unit, k,
                                    &CModeSettings::distanceUnit)).Combo());
    // Bound in the same way to the first radio, with DefaultDistance being 0 and Network 1.
    t.push_back(std::move(ModeField(prefix + "networkused" + n, c.defaultImpedance, k, &CModeSettings::networkUsed)).Radio());
    t.push_back(ModeField(prefix + "minimped" + n, c.minimum, k, &CModeSettings::minimumImpedance));
    return t;
}
} // namespace

const CModeControls& ModeControls(int mode)
{
    // An index out of range yields the nearest mode: -1 gives the first row and 7 the last.
    return kControls[std::clamp(mode, 0, kModeCount - 1)];
}

int ModePage(int mode)
{
    // Any int gives a page from 0 to 2, which is what lets ModeKeyPrefix index its array without a
    // check.
    return mode < 2 ? 0 : (mode < 4 ? 1 : 2);
}

const char* ModeKeyPrefix(int mode)
{
    static const char* const prefixes[3] = {"CM12", "CM34", "CM5"};
    return prefixes[ModePage(mode)];
}

const char* DefaultModeName(int mode)
{
    return kNames[std::clamp(mode, 0, kModeCount - 1)];
}

const char* const* ModeParameterLabels(int distribution)
{
    // The labels of the distributions' parameters are the trip distribution's.
    const CDistributionDefaults* distributionDefaults = DistributionDefaults(distribution);
    // The result is null when the distribution has no defaults, so callers must test it before
    // reading a label.
    return distributionDefaults ? distributionDefaults->labels : nullptr;
}

const double* ModeDefaultParameters(int mode, int distribution)
{
    // Unlike the clamping functions, this returns null for an index out of range. kDefaults has
    // five distributions, so kDecayFunctionCount must not grow past 5 without a new block there.
    if (distribution < 0 || distribution >= kDecayFunctionCount || mode < 0 || mode >= kModeCount)
        return nullptr;
    // The table is indexed by distribution first, the reverse of the arguments: mode 2 with
    // distribution 1 gives 6.0, 3.0 and 0.4585.
    return kDefaults[distribution][mode];
}

void ApplyModeDistribution(CModeSettings& mode, int k, int distribution)
{
    // Only the distribution is clamped; k must already be 0 to 4. With k = 3, distribution 9
    // becomes 4 and sets 0.005, 2.0 and -0.334.
    const int d = std::clamp(distribution, 0, kDecayFunctionCount - 1);
    mode.distribution = static_cast<DecayFunctionType>(d);
    // Overwrites all three parameters and labels, so values entered earlier are lost. Call it for
    // a change of distribution, not to refresh a mode.
    for (int p = 0; p < 3; ++p) {
        mode.labels[p] = DistributionDefaults(d)->labels[p];
        mode.params[p] = kDefaults[d][k][p];
    }
}

CModeSplitSettings::CModeSplitSettings()
{
    // Replaces the zero parameters of the member initialisers: the first mode starts with 0.0366,
    // -4.95 and 0. Members not set here keep their initial values.
    for (int k = 0; k < kModeCount; ++k) {
        modes[k].name = kNames[k];
        ApplyModeDistribution(modes[k], k, 0);
    }
}

const CFieldTable<S>& CModeSplitSettings::SetupFields()
{
    // The key texts identify the stored values and do not follow one pattern ("CMpredodfilename"
    // and "CMlinknum" lack the S), so keep them exactly as they are. CMSfilenum has control 0, as
    // it belongs to no control.
    static const CFieldTable<S> table {
        Field("CMSpredictoriginfile", IDC_CMS_ORIGIN_FILE, &S::predictOriginFile).Combo(),
        Field("CMSpredictdestinfile", IDC_CMS_DEST_FILE, &S::predictDestFile).Combo(),
        Field("CMSfilenum", 0, &S::fileNum),
        Field("CMSpredictoriginid", IDC_CMS_ORIGIN_ID, &S::originId).EntriesFromData(),
        Field("CMSpredictdestinid", IDC_CMS_DEST_ID, &S::destId).EntriesFromData(),
        Field("CMpredodfilename", IDC_CMS_TRIP_FILE, &S::tripFile),
        Field("CMSpredicttripnum", IDC_CMS_TRIPS, &S::tripsColumn).EntriesFromData(),
        Field("CMSexterzoneimped", IDC_CMS_EXTERNAL, &S::externalImpedance),
        Field("CMSexterzoneimpedunit", IDC_CMS_EXTERNAL_UNIT, &S::externalImpedanceUnit).Combo(),
        Field("CMSsplitmodel", IDC_CMS_SPLIT, &S::split),
        Field("CMSmeancenter", IDC_CMS_MEAN_CENTER, &S::externalPosition).Radio(),
        Field("CMSexterx", IDC_CMS_EXTERNAL_X, &S::externalX),
        Field("CMSextery", IDC_CMS_EXTERNAL_Y, &S::externalY),
        Field("CMlinknum", IDC_CMS_LINK_NUM, &S::linkNum),
    };
    return table;
}

const CFieldTable<S>& CModeSplitSettings::ModeFields(int mode)
{
    // The first call builds all five tables, whichever mode is asked for.
    static const CFieldTable<S> tables[kModeCount] = {MakeModeFields(0), MakeModeFields(1), MakeModeFields(2),
                                                      MakeModeFields(3), MakeModeFields(4)};
    return tables[std::clamp(mode, 0, kModeCount - 1)];
}

const CFieldTable<S>& CModeSplitSettings::PageFields(int page)
{
    // The pages hold joined copies of the mode tables. Their grouping must agree with ModePage,
    // which chooses the key prefix.
    static const CFieldTable<S> tables[3] = {JoinFields<S>({ModeFields(0), ModeFields(1)}),
                                             JoinFields<S>({ModeFields(2), ModeFields(3)}), ModeFields(4)};
    return tables[std::clamp(page, 0, 2)];
}

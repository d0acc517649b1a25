/*
 * Describes how the settings record of the two origin-destination pages maps to stored keys and
 * page controls. Each table is a function-local static, built on its first call and then shared by
 * reference, so callers must not expect a fresh copy. The setup page's table is the join of two
 * parts, because its column choices can be read only after the zone files are known. The default
 * labels and parameters of the decay functions are gathered here too.
 */
#include "routines/traveldemand/ODModelSettings.h"

#include <array>

#include "routines/common/DecayFunction.h"
#include "routines/common/FieldRows.h"

namespace {
using S = CODModelSettings;
} // namespace

// The rows read before the zone tables are known: the impedance function
// and the files chosen.
const CFieldTable<S>& CODModelSettings::SetupFieldsBeforeRefresh()
{
    // The order of the push_back calls is the order in which the keys are read and written, so a
    // new key's place matters.
    static const CFieldTable<S> table = [] {
        CFieldTable<S> t;
        // Keys count from 1 while the array counts from 0: k = 2 gives the key SETODJtcParam3,
        // control 1855 and params[2].
        for (std::size_t k = 0; k < 4; ++k)
            t.push_back(ElementField("SETODJtcParam" + std::to_string(k + 1), IDC_SOD_PARAM1 + static_cast<int>(k), &S::params, k));
        t.push_back(Field("SETODusejtcfunc", IDC_SOD_CALIBRATED, &S::useFormula).Radio());
        // The distribution's list is exchanged by its handlers (a file may
        // hold an index the list does not have).
        t.push_back(Field("SETODJtcProbFunction", 0, &S::distribution));
        t.push_back(Field("SETODCalibrationInputFile", IDC_SOD_CALIBRATION_FILE, &S::calibrationFile));
        for (std::size_t k = 0; k < 4; ++k)
            t.push_back(ElementField("SETODJtcParam" + std::to_string(k + 1) + "Label", IDC_SOD_LABEL1 + static_cast<int>(k),
                                     &S::labels, k));
        t.push_back(Field("SETODpredictoriginfile", IDC_SOD_ORIGIN_FILE, &S::predictOriginFile).Combo());
        t.push_back(Field("SETODpredictdestinfile", IDC_SOD_DEST_FILE, &S::predictDestFile).Combo());
        // Like the distribution above, this key passes 0 where the others name a control.
        t.push_back(Field("SETODfilenum", 0, &S::fileNum));
        return t;
    }();
    return table;
}

// The rows read once both zone tables are known: the columns chosen in
// them and what follows.
const CFieldTable<S>& CODModelSettings::SetupFieldsAfterRefresh()
{
    // The four column choices are indices into the lists of the zone files, so these rows depend
    // on the files read by the earlier table.
    static const CFieldTable<S> table {
        Field("SETODoriginid", IDC_SOD_ORIGIN_ID, &S::originId).EntriesFromData(),
        Field("SETODdestinid", IDC_SOD_DEST_ID, &S::destId).EntriesFromData(),
        Field("SETODoriginvar", IDC_SOD_ORIGIN_VAR, &S::originVar).EntriesFromData(),
        Field("SETODdestinvar", IDC_SOD_DEST_VAR, &S::destVar).EntriesFromData(),
        Field("SETODoriginexp", IDC_SOD_ORIGIN_EXP, &S::originExponent),
        Field("SETODdestexp", IDC_SOD_DEST_EXP, &S::destExponent),
        Field("SETODminitripnum", IDC_SOD_MINIMUM, &S::minimumTrips),
        Field("SETODexterzoneimped", IDC_SOD_EXTERNAL, &S::externalImpedance),
        Field("SETODintrazoneimped", IDC_SOD_INTRA, &S::intraZonalImpedance),
        Field("SETODexterzoneimpedunit", IDC_SOD_EXTERNAL_UNIT, &S::externalImpedanceUnit).Combo(),
        Field("SETODintrazoneimpedunit", IDC_SOD_INTRA_UNIT, &S::intraZonalImpedanceUnit).Combo(),
        Field("SETODconstraintype", IDC_SOD_CONSTRAINT, &S::constraint).Radio(),
        Field("SETODdistanceunit", IDC_SOD_DISTANCE_UNIT, &S::distanceUnit).Combo(),
    };
    return table;
}

const CFieldTable<S>& CODModelSettings::SetupFields()
{
    // The parts are joined in reading order; a key added to either part appears here without
    // further change.
    static const CFieldTable<S> table = JoinFields<S>({SetupFieldsBeforeRefresh(), SetupFieldsAfterRefresh()});
    return table;
}

const CFieldTable<S>& CODModelSettings::ModelFields()
{
    static const CFieldTable<S> table {
        Field("AODcaliod", IDC_AOD_CALIBRATE, &S::calibrate),
        Field("AODapplyod", IDC_AOD_APPLY, &S::apply),
        Field("AODmeancenter", IDC_AOD_MEAN_CENTER, &S::externalPosition).Radio(),
        Field("AODlinknum", IDC_AOD_LINK_NUM, &S::linkNum),
        Field("AODexterx", IDC_AOD_EXTERNAL_X, &S::externalX),
        Field("AODextery", IDC_AOD_EXTERNAL_Y, &S::externalY),
        Field("AODimpedfilename", IDC_AOD_COEFF_FILE, &S::coefficientsFile),
    };
    return table;
}

// Returns a pointer into a table that lives until the program ends, so the caller must not free
// it. An index outside the decay functions gives null, which the caller has to test for.
const CDistributionDefaults* DistributionDefaults(int index)
{
    // The decay functions' labels with their colons and the trip
    // distribution's parameters.
    static const auto table = [] {
        std::array<CDistributionDefaults, kDecayFunctionCount> rows{};
        for (int f = 0; f < kDecayFunctionCount; ++f)
            for (int p = 0; p < 4; ++p) {
                // The label lookup numbers parameters from 1, the defaults array from 0.
                rows[f].labels[p] = DecayParameterLabelWithColon(f, p + 1);
                rows[f].params[p] = DecayFunctionRow(f).tripDefaults[p];
            }
        return rows;
    }();
    return index >= 0 && index < kDecayFunctionCount ? &table[index] : nullptr;
}

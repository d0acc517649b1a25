#include "routines/traveldemand/ODModelSettings.h"

namespace {
using S = CODModelSettings;

// A member of one of the two arrays.
template <class T, std::size_t N>
CSettingsField<S> ArrayField(const std::string& key, T (S::*array)[N], std::size_t k)
{
    CSettingsField<S> field;
    field.key = key;
    field.get = [array, k](const S& s) { return FieldValue((s.*array)[k]); };
    field.set = [array, k](S& s, const FieldValue& v) { (s.*array)[k] = std::get<T>(v); };
    return field;
}
} // namespace

const CFieldTable<S>& CODModelSettings::SetupFields()
{
    static const CFieldTable<S> table = [] {
        CFieldTable<S> t;
        for (std::size_t k = 0; k < 4; ++k)
            t.push_back(ArrayField("SETODJtcParam" + std::to_string(k + 1), &S::params, k));
        t.push_back(Field("SETODusejtcfunc", 0, &S::useFormula));
        t.push_back(Field("SETODJtcProbFunction", 0, &S::distribution));
        t.push_back(Field("SETODCalibrationInputFile", 0, &S::calibrationFile));
        for (std::size_t k = 0; k < 4; ++k)
            t.push_back(ArrayField("SETODJtcParam" + std::to_string(k + 1) + "Label", &S::labels, k));
        t.push_back(Field("SETODpredictoriginfile", 0, &S::predictOriginFile));
        t.push_back(Field("SETODpredictdestinfile", 0, &S::predictDestFile));
        t.push_back(Field("SETODfilenum", 0, &S::fileNum));
        t.push_back(Field("SETODoriginid", 0, &S::originId));
        t.push_back(Field("SETODdestinid", 0, &S::destId));
        t.push_back(Field("SETODoriginvar", 0, &S::originVar));
        t.push_back(Field("SETODdestinvar", 0, &S::destVar));
        t.push_back(Field("SETODoriginexp", 0, &S::originExponent));
        t.push_back(Field("SETODdestexp", 0, &S::destExponent));
        t.push_back(Field("SETODminitripnum", 0, &S::minimumTrips));
        t.push_back(Field("SETODexterzoneimped", 0, &S::externalImpedance));
        t.push_back(Field("SETODintrazoneimped", 0, &S::intraZonalImpedance));
        t.push_back(Field("SETODexterzoneimpedunit", 0, &S::externalImpedanceUnit));
        t.push_back(Field("SETODintrazoneimpedunit", 0, &S::intraZonalImpedanceUnit));
        t.push_back(Field("SETODconstraintype", 0, &S::constraint));
        t.push_back(Field("SETODdistanceunit", 0, &S::distanceUnit));
        return t;
    }();
    return table;
}

const CFieldTable<S>& CODModelSettings::SetupFieldsBeforeRefresh()
{
    static const CFieldTable<S> table = CFieldTable<S>(SetupFields().begin(), SetupFields().begin() + 14);
    return table;
}

const CFieldTable<S>& CODModelSettings::SetupFieldsAfterRefresh()
{
    static const CFieldTable<S> table = CFieldTable<S>(SetupFields().begin() + 14, SetupFields().end());
    return table;
}

const CFieldTable<S>& CODModelSettings::ModelFields()
{
    static const CFieldTable<S> table {
        Field("AODcaliod", 0, &S::calibrate),
        Field("AODapplyod", 0, &S::apply),
        Field("AODmeancenter", 0, &S::externalPosition),
        Field("AODlinknum", 0, &S::linkNum),
        Field("AODexterx", 0, &S::externalX),
        Field("AODextery", 0, &S::externalY),
        Field("AODimpedfilename", 0, &S::coefficientsFile),
    };
    return table;
}

const CDistributionDefaults* DistributionDefaults(int index)
{
    static const CDistributionDefaults table[5] = {
        {{"Coefficient:", "Exponent:", "", ""}, {0.05, -0.2, 0.0, 0.0}},
        {{"Mean distance:", "Standard deviation:", "Coefficient:", ""}, {4.2, 4.6, 0.3, 0.0}},
        {{"Mean distance:", "Standard deviation:", "Coefficient:", ""}, {6.0, 4.7, 0.33, 0.0}},
        {{"Intercept:", "Slope:", "", ""}, {0.03, -0.002, 0.0, 0.0}},
        {{"Peak likelihood:", "Peak distance:", "Exponent:", ""}, {0.2, 0.4, -0.7, 0.0}},
    };
    return index >= 0 && index < 5 ? &table[index] : nullptr;
}

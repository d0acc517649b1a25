/*
 * Builds, once on first use, the single table that ties each option to its parameter-file key, its
 * control and its member. The three radio choices come first, then one missing-value text per
 * variable slot.
 */
#include "app/setup/PrimaryFileSettings.h"

#include "app/setup/PrimaryFilePage.h"

namespace {
// The missing-value keys of the slots 0 X, 1 Y, 2 Weight, 3 Intensity, 4
// Direction, 5 Distance, 6 Time.
const char* const kFilterKeys[VAR_COUNT]
    = {"filterx", "filtery", "filterw", "filteri", "filterd", "filterr", "filtert"};
} // namespace

const CFieldTable<CPrimaryFileSettings>& CPrimaryFileSettings::Fields()
{
    using S = CPrimaryFileSettings;
    static const CFieldTable<S> table = [] {
        CFieldTable<S> t {
            Field("coordtype", IDC_PF_SPHERICAL, &S::m_nCoordinateIndex).Radio(3),
            Field("dataunit", IDC_PF_UNIT_DEGREES, &S::m_nDataUnit).Radio(6),
            Field("timeunit", IDC_PF_HOURS, &S::m_nTimeUnit).Radio(5),
        };
        // Rows follow kVariableRowOrder, not slot numbers: the third entry is slot 3, "filteri",
        // and slot 2, "filterw", comes after it. Reordering changes the parameter-file order.
        for (int slot : kVariableRowOrder) {
            const auto at = static_cast<std::size_t>(slot);
            CSettingsField<S> filter;
            filter.key = kFilterKeys[at];
            filter.control = GetVariableSlotControls()[at].missingBox;
            filter.how = FieldControl::ComboText;
            // The index is captured by value because these functions outlive the loop.
            filter.get = [at](const S& s) { return FieldValue(s.m_strFilter[at]); };
            filter.set = [at](S& s, const FieldValue& v) { s.m_strFilter[at] = std::get<std::string>(v); };
            t.push_back(std::move(filter));
        }
        return t;
    }();
    return table;
}

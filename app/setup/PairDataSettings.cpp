/*
 * Holds the coordinate and unit rows once and derives an owner's table from them by prefixing the
 * keys, returned by value and built anew on each call.
 */
#include "app/setup/PairDataSettings.h"

#include "app/setup/PrimaryFilePage.h"

const CFieldTable<CPairDataSettings>& CPairDataSettings::Fields()
{
    using S = CPairDataSettings;
    static const CFieldTable<S> table {Field("CoordType", IDC_PF_SPHERICAL, &S::coordinateIndex).Radio(3),
        Field("UnitType", IDC_PF_UNIT_DEGREES, &S::unitIndex).Radio(6)};
    return table;
}

CFieldTable<CPairDataSettings> CPairDataSettings::Fields(const std::string& prefix)
{
    return PrefixedFields(Fields(), prefix);
}

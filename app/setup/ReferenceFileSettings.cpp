#include "app/setup/ReferenceFileSettings.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/setup/ReferenceFilePage.h"

namespace {
using RS = CReferenceFileSettings;

// A count: kept unsigned, read and written as an int of at least 0 (one
// below is read as 0, and the load's summary says so); its control is
// exchanged by the page (as unsigned), not by the row.
CSettingsField<RS> CountField(std::string key, int control, unsigned RS::*member)
{
    CSettingsField<RS> field;
    field.key = std::move(key);
    field.control = control;
    field.get = [member](const RS& r) { return FieldValue(static_cast<int>(r.*member)); };
    field.set
        = [member](RS& r, const FieldValue& v) { r.*member = static_cast<unsigned>(std::max(0, std::get<int>(v))); };
    return std::move(field).Count();
}
} // namespace

const CFieldTable<RS>& CReferenceFileSettings::Fields()
{
    static const CFieldTable<RS> table {
        Field("inputsource", IDC_REF_EXTERNAL, &RS::m_nInputSource).Radio(),
        Field("lowerleftX", IDC_REF_LOWER_LEFT_X, &RS::m_dLowerLeftX),
        Field("lowerleftY", IDC_REF_LOWER_LEFT_Y, &RS::m_dLowerLeftY),
        Field("upperrightX", IDC_REF_UPPER_RIGHT_X, &RS::m_dUpperRightX),
        Field("upperrightY", IDC_REF_UPPER_RIGHT_Y, &RS::m_dUpperRightY),
        Field("cellspec", IDC_REF_BY_SPACING, &RS::m_nCellSpec).Radio(),
        Field("cellspacing", IDC_REF_SPACING, &RS::m_dCellSpacing),
        CountField("columns", IDC_REF_COLUMNS, &RS::m_nColumns),
        Field("fileisgrid", IDC_REF_TRUE_GRID, &RS::m_bFileIsGrid),
        CountField("filepoints", IDC_REF_FILE_POINTS, &RS::m_nFilePoints),
        CountField("filecols", IDC_REF_FILE_COLUMNS, &RS::m_nFileColumns),
        CountField("filerows", IDC_REF_FILE_ROWS, &RS::m_nFileRows),
        Field("originX", IDC_REF_ORIGIN_X, &RS::m_dOriginX),
        Field("originY", IDC_REF_ORIGIN_Y, &RS::m_dOriginY),
        Field("originopt", IDC_REF_ORIGIN_LOWER_LEFT, &RS::m_nOriginOption).Radio(),
    };
    return table;
}

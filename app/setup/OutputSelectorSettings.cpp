/*
 * Lists the output selector's saved settings as pairs of key and member, with control id 0
 * throughout because no row is tied to a control.
 */
#include "app/setup/OutputSelectorSettings.h"

const CFieldTable<COutputSelectorSettings>& COutputSelectorSettings::Fields()
{
    using S = COutputSelectorSettings;
    // The row order is the order of the keys in saved files, and a renamed key would no longer
    // find the values of files already written.
    static const CFieldTable<S> table {
        Field(kFileTypeKey, 0, &S::m_nFileType),
        Field("selection", 0, &S::m_nSelection),
        Field("mifdatumnum", 0, &S::m_nDatum),
        Field("mifprojectionnum", 0, &S::m_nProjectionNumber),
        Field("filename", 0, &S::m_strFileName),
        Field("mifprojectionname", 0, &S::m_strProjectionName),
        Field("mifcommonproj", 0, &S::m_nProjectionMode),
        Field("mifheadernamesel", 0, &S::m_nCommonSelection),
        Field("mifunits", 0, &S::m_strUnits),
        Field("miforiginlon", 0, &S::m_strOriginLon),
        Field("miforiginlat", 0, &S::m_strOriginLat),
        Field("mifscalefactor", 0, &S::m_strScaleFactor),
        Field("miffalseeasting", 0, &S::m_strFalseEasting),
        Field("miffalsenorthing", 0, &S::m_strFalseNorthing),
    };
    return table;
}

/*
 * Ties the dump options to their keys and controls, and derives the default dump folder.
 */
#include "app/setup/OptionsSettings.h"

#include "app/setup/OptionsPage.h"
#include "platform/System.h"

const CFieldTable<COptionsSettings>& COptionsSettings::Fields()
{
    using S = COptionsSettings;
    static const CFieldTable<S> table {
        Field("DumpSimData", IDC_DUMP_SIM_DATA, &S::m_bDumpSimData),
        Field("DumpPath", IDC_DUMP_PATH, &S::m_strDumpPath),
    };
    return table;
}

std::string COptionsSettings::DefaultDumpPath()
{
    std::string home = GetHomeFolder();
    // A home that is missing or the root directory gives way to the temporary folder.
    if (home.empty() || home == "/")
        home = GetTemporaryFolder();
    // Dropping one slash before adding one makes "/tmp" and "/tmp/" both come out as "/tmp/".
    if (!home.empty() && home.back() == '/')
        home.pop_back();
    return home + "/";
}

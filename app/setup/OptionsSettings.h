#pragma once
// The Options page's record (app/setup/OptionsPage.h).
#include <string>

#include "app/calc/SettingsFields.h"

// The options the page saves in parameter files: where and whether the
// simulation runs dump their data.
struct COptionsSettings {
    bool m_bDumpSimData = false;
    // The folder of the dumps: the user's home folder by default (it exists;
    // the dumps do not make folders).
    std::string m_strDumpPath = DefaultDumpPath();
    static std::string DefaultDumpPath();

    // Every option, in the order of the parameter files.
    static const CFieldTable<COptionsSettings>& Fields();
};

#pragma once
// What the "Project directory" page keeps: the folder of a travel-demand
// project, with its key and control in the field table.
#include <string>

#include "app/calc/SettingsFields.h"

// The page's template and controls.
enum : int {
    IDD_PROJECT_DIRECTORY = 211,
    IDC_PD_DIRECTORY = 1789,
    IDC_PD_BROWSE = 1790,
    IDC_PD_RUN = 1791,
};

struct CProjectDirSettings {
    std::string directory;

    static const CFieldTable<CProjectDirSettings>& Fields()
    {
        using S = CProjectDirSettings;
        static const CFieldTable<S> table {Field("CTDprojectdirname", IDC_PD_DIRECTORY, &S::directory)};
        return table;
    }
};

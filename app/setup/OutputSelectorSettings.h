#pragma once
// What an output selector (the "Save output" dialog, app/setup/SaveOutputDlg.h)
// keeps in its owner page's section, each key after the owner's prefix: the
// chosen format code and its list position, the file name and the MapInfo
// projection (a common one's CoordSys clause, or the defined parameters).
#include <string>

#include "app/calc/SettingsFields.h"

struct COutputSelectorSettings {
    int m_nSelection = 0;
    int m_nFileType = 0;
    std::string m_strFileName;
    int m_nProjectionMode = 1; // 0 common projection, 1 defined parameters
    std::string m_strProjectionName = "CoordSys Earth Projection";
    int m_nProjectionNumber = 1;
    int m_nDatum = 33;
    std::string m_strUnits;
    std::string m_strOriginLon;
    std::string m_strOriginLat;
    std::string m_strScaleFactor;
    std::string m_strFalseEasting;
    std::string m_strFalseNorthing;
    int m_nCommonSelection = -1;
    // The clause of a common projection, ended by a line break (none in the
    // parameter file: it is kept as one line under kCoordSysKey, written
    // after the table's keys and read only when the file has it).
    std::string m_strCoordSys;

    // The keys in the order they are written, the clause apart.
    static const CFieldTable<COutputSelectorSettings>& Fields();
    static constexpr const char* kCoordSysKey = "mifcoordsys";
    static constexpr const char* kFileTypeKey = "filetype";
};

#pragma once
// What the dialog's own pages (data setup, Options) ask of the main dialog,
// so that they know it through this interface alone: the measurement
// settings it owns, the codes its data sets are read with, its cached
// reference grid, the tab colours and the work the Options page's buttons
// start (parameter files, conversions).
#include <string>

#include "app/shell/CoordinateSettings.h"
#include "app/shell/PageOwner.h"
#include "data/UnitNames.h"
#include "platform/ui/Geometry.h"

// The measurement settings the main dialog owns and the data-setup pages show
// and change (user-interface thread).
struct CMeasurementSettings {
    int m_nCoordinateIndex = 0; // 0 spherical, 1 projected, 2 directions
    int m_nDistanceType = 0; // 0 direct, 1 indirect (Manhattan), 2 network
    int m_nDataUnit = 0; // 0 degrees .. 5 nautical miles
    double m_dNetworkLength = 0.0;
    double m_dStudyArea = 0.0;
    // The area's unit is the square of this one.
    MeasureUnit m_nAreaUnit = MeasureUnit::Miles;
    MeasureUnit m_nLengthUnit = MeasureUnit::Miles;
};

// Indexes of the main dialog's data-set cache.
enum : int { DATASET_PRIMARY = 0, DATASET_SECONDARY = 1, DATASET_REFERENCE = 2 };

// The point-set coordinate code of a coordinate-system index: 0 -> 1,
// 1 -> 0, 2 -> 2, any other -> 3.
int CoordinateTypeOfIndex(int index);

class CDataSetupHost : public CPageOwner, public CCoordinateSettings {
public:
    virtual CMeasurementSettings& GetMeasurementSettings() = 0;
    // The codes the data sets are read with (see CMainDlg).
    virtual int GetCoordinateType() const = 0;
    virtual int GetDistanceType() const = 0;
    virtual int GetDataUnit() const = 0;
    virtual int GetTimeUnit() const = 0;
    // Forgets a cached data set (2: the reference grid).
    virtual void FreeDataSet(int index) = 0;
    // A group the Options page offers a colour for: the caption colour of
    // the group's tabs.
    virtual void SetGroupColor(int group, COLORREF colour) = 0;
    virtual bool LoadParameters(const std::string& file) = 0;
    virtual bool SaveParameters(const std::string& file) = 0;
    virtual bool ExportPrimaryToKml(const std::string& file) = 0;
    virtual bool ConvertExcelToDbf(const std::string& workbook, const std::string& table) = 0;
};

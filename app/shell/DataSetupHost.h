#pragma once
// What the dialog's own pages (data setup, Options) ask of the main dialog,
// so that they know it through this interface alone: the measurement
// settings it owns, the codes its data sets are read with, its cached
// reference grid, the tab colours and the work the Options page's buttons
// start (parameter files, conversions).
#include <string>

#include "app/setup/MeasurementSettings.h"
#include "app/shell/CoordinateSettings.h"
#include "app/shell/PageOwner.h"
#include "data/UnitNames.h"
#include "platform/ui/Geometry.h"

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

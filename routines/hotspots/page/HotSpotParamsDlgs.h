#pragma once
// The parameter dialogs of the point-based hot-spot pages: Risk parameters
// (page I, the risk-adjusted clustering) and STAC Parameters (page II). Each
// is shown modally from its page and saves and loads its values with the
// page, in the page's section, under its key prefix.
#include <string>

#include "app/shell/AppDialog.h"
#include "routines/common/page/KernelParamsDlg.h"
#include "routines/hotspots/HotSpotSettings.h"

class CChildDlg;

enum : unsigned {
    IDD_RISK_PARAMS = 175,
    // The Risk parameters' and STAC Parameters dialogs' controls stand
    // beside their records (HotSpotSettings.h).
};

// The measurement units of the unit lists, codes 0..4, then none.
extern const char* const kMeasureUnitList[];

// The Risk parameters dialog: the kernel dialog with the file to
// interpolate and the sensitivity, over its record's table
// (CRiskParams::Fields); a missing key keeps its value.
using CRiskParamsDlg = CKernelParamsDlg<CRiskParams>;
// Its form (caption "Risk parameters").
const CKernelParamsForm<CRiskParams>& RiskParamsForm();

class CStacParamsDlg : public CAppDialog {
public:
    static const char* const kCaption;
    explicit CStacParamsDlg(CWnd* parent = nullptr);

    // Whether the coordinates are spherical (the conversion is offered only then).
    void SetSpherical(bool spherical) { m_bSpherical = spherical; }
    // Keys in the order ConvertData, ScanRadius, BoundarySource,
    // EllipseStdDev, MinPointPerCluster, ScanType, SearchRadiusUnit,
    // SimulationRuns; a missing key keeps its value.
    bool LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file);
    bool SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const;

    CStacParams m_params;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    bool m_bSpherical = false;
};

// Exchanges of the hot-spot pages and dialogs: unsigned edits refuse text
// that is no non-negative integer with "Please enter a positive integer.",
// integer edits with "Please enter an integer.", number edits with "Please
// enter a number.".
void DDX_HotSpotUnsigned(CDataExchange* dx, int id, unsigned& value);
// A count (runs, points, clusters): as an unsigned edit, and a number above
// the count's largest is refused with "Please enter an integer between 0 and
// <largest>.".
void DDX_HotSpotCount(CDataExchange* dx, int id, int& value, int largest);
void DDX_HotSpotInt(CDataExchange* dx, int id, int& value);
void DDX_HotSpotNumber(CDataExchange* dx, int id, double& value);

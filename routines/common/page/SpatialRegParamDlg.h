#pragma once
// The modal dialog "Spatial regression parameter": the starting values of the
// spatial regressions' Markov chain Monte Carlo parameters and the distance
// decay of their spatial weights. Its owner page copies the values after each
// run of the dialog; they live as long as the program and are never stored.
#include "app/shell/AppDialog.h"
#include "routines/common/SpatialRegParams.h"

enum : unsigned {
    IDD_SPATIAL_REG_PARAM = 11134,
    IDC_SRP_BETA = 11180,
    IDC_SRP_TAUPSI = 11181,
    IDC_SRP_RHO = 11182,
    IDC_SRP_TAUPHI = 11183,
    IDC_SRP_ALPHA = 11184,
    IDC_SRP_ALPHA_UNIT = 11185,
    IDC_SRP_DECAY = 11186,
    IDC_SRP_SEARCH = 11187,
    IDC_SRP_SEARCH_UNIT = 11188,
    IDC_SRP_ZERO = 11189,
    IDC_SRP_ZERO_UNIT = 11190,
};

class CSpatialRegParamDlg : public CAppDialog {
public:
    static const char* const kCaption;

    // The defaults (Alpha -2 until the owner sets it from its unit).
    explicit CSpatialRegParamDlg(CWnd* parent);

    // Alpha := the default of the Alpha unit; the zero-distance value := the
    // default of its unit. An index outside the units changes nothing.
    void SetDefaultAlpha();
    void SetDefaultZeroDistance();

    // The values as the dialog last read them (the coordinate type is the
    // owner's and stays 0 here).
    const SpatialRegParams& GetParams() const { return m_params; }
    SpatialRegParams& Params() { return m_params; }

    void DoDataExchange(CDataExchange* dx) override;

protected:
    bool OnInitDialog() override;

private:
    void OnDecayChanged();
    void OnAlphaUnitChanged();
    void OnZeroDistanceUnitChanged();
    void OnSearchDistanceUnitChanged();

    SpatialRegParams m_params;
};

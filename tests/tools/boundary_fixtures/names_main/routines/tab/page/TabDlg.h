#pragma once
// A page that asks the main dialog itself.
#include "app/shell/ChildDlg.h"

class CTabDlg : public CChildDlg {
public:
    bool Spherical() const { return static_cast<const CMainDlg*>(GetOwner())->GetCoordinateType() == 1; }
};

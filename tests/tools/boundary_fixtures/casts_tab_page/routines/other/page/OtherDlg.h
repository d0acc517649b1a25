#pragma once
// Pages of another folder: one derived from the page base, one from it.
#include "app/shell/ChildDlg.h"

class COtherDlg : public CChildDlg {
};

class CMoreDlg : public COtherDlg {
public:
    void FillRecord() const;
};

#pragma once
// A data-setup page of app/.
#include "app/shell/ChildDlg.h"

class CFilePage : public CChildDlg {
public:
    const char* GetFileName() const;
};

// A page that casts a data-setup page it found by index.
#include "app/shell/ChildDlg.h"

std::string CTabDlg::PrimaryTable() const
{
    auto* page = dynamic_cast<CFilePage*>(FindPage(0));
    return page ? page->GetFileName() : std::string();
}

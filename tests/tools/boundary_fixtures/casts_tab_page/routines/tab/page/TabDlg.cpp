// A page that casts another page of its tab instead of asking for a link.
#include "app/shell/ChildDlg.h"

void CTabDlg::Fill() const
{
    for (CChildDlg* page : GetOwner()->GetSettingsPages())
        if (const auto* more = dynamic_cast<const CMoreDlg*>(page))
            more->FillRecord();
}

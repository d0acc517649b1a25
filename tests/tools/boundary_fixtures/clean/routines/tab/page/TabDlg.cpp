// A page that asks its owner for what it needs.
#include "app/shell/ChildDlg.h"
#include "app/shell/TabRegistry.h"

std::string CTabDlg::PrimaryTable() const
{
    // The main dialog's data-setup pages are reached through the owner.
    return GetOwner() ? GetOwner()->GetInputVariableSource(INPUT_PRIMARY, VAR_X).file : std::string();
}

CPageRegistration CTabDlg::Registration()
{
    CPageRegistration page;
    page.create = [](CPageOwner* owner) { return std::make_unique<CTabDlg>(owner); };
    return page;
}

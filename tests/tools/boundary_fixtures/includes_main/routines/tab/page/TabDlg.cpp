// A page that includes the main dialog's header.
#include "app/shell/ChildDlg.h"
#include "app/shell/MainDlg.h"

std::string CTabDlg::PrimaryTable() const
{
    return GetOwner() ? GetOwner()->GetInputVariableSource(INPUT_PRIMARY, VAR_X).file : std::string();
}

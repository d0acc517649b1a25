#include "routines/traveldemand/page/TablePageHelpers.h"

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "data/StringUtil.h"
#include "platform/ui/CommonDialogs.h"

const char* const kDbaseTableFilter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";

std::string InputXTablePath(const CChildDlg& page, int fileSet)
{
    auto* main = dynamic_cast<CMainDlg*>(page.GetOwner());
    auto* input = main ? dynamic_cast<CPrimaryFilePage*>(main->GetPage(fileSet)) : nullptr;
    if (!input)
        return std::string();
    std::string path, column;
    input->GetSelector().GetVariableNames(VAR_X, path, column);
    return path;
}

std::string BrowseTable(CChildDlg& page, const std::string& initial)
{
    return ChooseFileToOpen(page.GetSafeHwnd(), kDbaseTableFilter, initial);
}

int FirstNamed(const std::vector<std::string>& fields, const std::string& name)
{
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (EqualsIgnoringCase(fields[k], name))
            return static_cast<int>(k);
    return 0;
}

#include "routines/traveldemand/page/TablePageHelpers.h"

#include <cctype>

#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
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
    FileDialogRequest request;
    request.filter = kDbaseTableFilter;
    request.hideReadOnly = true;
    request.initialName = initial;
    std::string path;
    if (!GetCommonDialogs().OpenFile(page.GetSafeHwnd(), request, path))
        return std::string();
    return path;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int FirstNamed(const std::vector<std::string>& fields, const std::string& name)
{
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (EqualsIgnoringCase(fields[k], name))
            return static_cast<int>(k);
    return 0;
}

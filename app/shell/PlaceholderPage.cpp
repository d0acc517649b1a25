/*
 * Builds a page that shows its title above a fixed note and reports success for loading and saving
 * without using the file. The constructor makes sure a template exists, and OnInitDialog then
 * writes the title into it.
 */
#include "app/shell/PlaceholderPage.h"

void RegisterPlaceholderTemplate(unsigned templateId)
{
    // A template already registered under the id is kept.
    if (FindDialogTemplate(templateId))
        return;
    RegisterStandInTemplate(templateId, CDialogTemplate{"", true, [](CTemplateBuilder& b) {
        b.BeginColumn();
        b.Label("", IDC_PLACEHOLDER_TEXT);
        b.Label(kPlaceholderNote, IDC_PLACEHOLDER_NOTE);
        b.Stretch();
        b.End();
    }});
}

CPlaceholderPage::CPlaceholderPage(unsigned templateId, const std::string& title, CPageOwner* owner) : CChildDlg(templateId, title, owner)
{
    RegisterPlaceholderTemplate(templateId);
}

bool CPlaceholderPage::LoadParameters(const std::string&)
{
    return true;
}

bool CPlaceholderPage::SaveParameters(const std::string&)
{
    return true;
}

bool CPlaceholderPage::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    SetDlgItemText(IDC_PLACEHOLDER_TEXT, GetTitle());
    return true;
}

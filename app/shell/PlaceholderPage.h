#pragma once
// A settings page whose own settings are not part of this program yet: it
// holds its place in the tab tree with its title and template, says its
// title and, under it, that its routines are not available yet, loads and
// saves nothing (successfully) and answers DDE as the page base does.
#include "app/shell/ChildDlg.h"

// The text of a placeholder page.
constexpr int IDC_PLACEHOLDER_TEXT = 1000;
constexpr int IDC_PLACEHOLDER_NOTE = 1001;
inline constexpr const char* kPlaceholderNote = "This page's routines are not available yet.";

class CPlaceholderPage : public CChildDlg {
public:
    CPlaceholderPage(unsigned templateId, const std::string& title, CPageOwner* owner);

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}

protected:
    bool OnInitDialog() override;
};

// Registers the placeholder template for the id unless one is registered.
void RegisterPlaceholderTemplate(unsigned templateId);

#pragma once
// What a settings page asks of the dialog that owns it (the main dialog):
// whether the data-setup pages have assigned a variable, showing a page, and
// the other pages it works with.
#include <string>
#include <vector>

class CChildDlg;

class CPageOwner {
public:
    virtual ~CPageOwner() = default;
    // True when the variable slot (0 X, 1 Y, 2 weight, 3 intensity,
    // 4 direction, 5 distance, 6 time) of the input file set (0 the Primary
    // File page's, 1 the Secondary File page's) has both a file and a column.
    virtual bool IsInputVariableAssigned(int fileSet, int slot) = 0;
    // Restores and brings the main window forward and selects the page with
    // this title.
    virtual void ShowPageByTitle(const std::string& title) = 0;
    // Every settings page the owner holds, in tab-tree order (the pages of
    // an inner group where the group stands); none in the base.
    virtual std::vector<CChildDlg*> GetSettingsPages() const { return {}; }

    // The first page that implements the link (an interface two pages share
    // to reach each other without naming each other's class); none when no
    // page does.
    template <class Link> Link* FindPageLink() const
    {
        for (CChildDlg* page : GetSettingsPages())
            if (Link* link = dynamic_cast<Link*>(page))
                return link;
        return nullptr;
    }
};

#pragma once
// The "available -> chosen" lists of a page: the names a table offers in one
// list box, the names chosen (in their order) in another, an add and a remove
// button between them. The page maps the lists' and buttons' notifications to
// the picker and shows the lists again after a change; the chosen names are
// the page's record's list (a NameList field), which the picker edits.
#include <string>
#include <utility>
#include <vector>

class CDialog;
class CTemplateBuilder;

// The pickers' controls as the pages lay them out: the add and remove
// buttons ("Add to", "Remove") centred in a column between the lists; a
// list under its caption, in a column; a whole picker, its caption over the
// available list, the buttons and the chosen list, in a column.
void LayoutPickerButtons(CTemplateBuilder& b, int add, int remove);
void LayoutCaptionedList(CTemplateBuilder& b, const char* caption, int list);
void LayoutListPicker(CTemplateBuilder& b, const char* caption, int availableList, int add, int remove, int chosenList);

class CListPicker {
public:
    // The two list boxes of page.
    CListPicker(CDialog& page, int availableList, int chosenList);

    // Names equal but for case are one name (a name is added once).
    void IgnoreCase(bool ignore) { m_ignoreCase = ignore; }

    // The available list's selected name becomes the picked one (kept when
    // nothing is selected or the page has no window).
    void TakeSelection();
    const std::string& Picked() const { return m_picked; }
    void SetPicked(std::string name) { m_picked = std::move(name); }

    // Adds the picked name at the end unless it is empty or chosen already
    // (a whole name: one that only begins a chosen name is another name).
    void Add(std::vector<std::string>& chosen) const;
    // Removes the chosen list's selected name (nothing when none is).
    void Remove(std::vector<std::string>& chosen) const;

private:
    CDialog& m_page;
    int m_availableList;
    int m_chosenList;
    std::string m_picked;
    bool m_ignoreCase = false;
};

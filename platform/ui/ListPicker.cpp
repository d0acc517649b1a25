/*
 * Edits a caller's vector of names from the selections of two list boxes, and lays out those boxes
 * with their buttons. TakeSelection stores a name that a later Add appends, while Remove works
 * straight from the chosen list's selection. Neither touches the list boxes, so the caller must
 * refill them from the vector afterwards.
 */
#include "platform/ui/ListPicker.h"

#include <algorithm>

#include <QListWidget>
#include <QSizePolicy>

#include "platform/StringTrim.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"

CListPicker::CListPicker(CDialog& page, int availableList, int chosenList)
    : m_page(page), m_availableList(availableList), m_chosenList(chosenList)
{
}

void CListPicker::TakeSelection()
{
    const int selection = m_page.IsWindow() ? m_page.ListGetCurSel(m_availableList) : -1;
    if (selection >= 0)
        m_picked = m_page.ListGetText(m_availableList, selection);
}

void CListPicker::Add(std::vector<std::string>& chosen) const
{
    // With m_ignoreCase set, a picked "ABC" counts as held when "abc" is chosen, and the spelling
    // already there stays.
    const bool held = std::any_of(chosen.begin(), chosen.end(),
                                  [this](const std::string& name) { return m_ignoreCase ? EqualIgnoringCase(name, m_picked) : name == m_picked; });
    if (!m_picked.empty() && !held)
        chosen.push_back(m_picked);
}

void CListPicker::Remove(std::vector<std::string>& chosen) const
{
    // The selected row serves as the index into chosen, so the list box must show the names in the
    // vector's order, unsorted and unfiltered. The range check covers a box with more rows than
    // the vector.
    const int selection = m_page.IsWindow() ? m_page.ListGetCurSel(m_chosenList) : -1;
    if (selection >= 0 && selection < static_cast<int>(chosen.size()))
        chosen.erase(chosen.begin() + selection);
}

namespace {
// A picker's list asks for the height of a few rows and takes whatever more
// the page has (pages with two pickers then fit a 768-pixel screen).
constexpr int kPickerListHeight = 120;

void PickerList(CTemplateBuilder& b, int id)
{
    QListWidget* list = b.List(id);
    list->setMinimumHeight(kPickerListHeight);
    // Ignored discards the list's own height hint, leaving the minimum above as the limit on
    // shrinking.
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
}
} // namespace

void LayoutPickerButtons(CTemplateBuilder& b, int add, int remove)
{
    b.BeginColumn();
    b.Stretch();
    b.Button(add, "Add to");
    b.Button(remove, "Remove");
    b.Stretch();
    b.End();
}

void LayoutCaptionedList(CTemplateBuilder& b, const char* caption, int list)
{
    b.BeginColumn();
    b.Label(caption);
    PickerList(b, list);
    b.End();
}

void LayoutListPicker(CTemplateBuilder& b, const char* caption, int availableList, int add, int remove, int chosenList)
{
    b.BeginColumn();
    b.Label(caption);
    b.BeginRow();
    PickerList(b, availableList);
    LayoutPickerButtons(b, add, remove);
    PickerList(b, chosenList);
    b.End();
    b.End();
}

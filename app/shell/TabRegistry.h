#pragma once
// The tabs' registrations. Each tab is registered once: its caption, place
// among the tabs and caption colour, its settings pages (caption, template,
// how to make the page; a page not built yet registers its caption alone and
// shows a placeholder) with their places in the tab and the routine rows
// each page starts, each row with the routine classes it can start; the
// pages may come from the page folders of several computations. The build
// collects every tab's registration function (see cmake/Zentrafel.cmake,
// zentrafel_tab) into RegisterAllTabs, which the program and the user
// interface tests call before the main dialog is made; the main dialog
// builds its tab tree from the registrations and names no tab.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "platform/ui/Geometry.h"

class CChildDlg;
class CPageOwner;

struct CPageRegistration {
    // The page title: tab caption, parameter-file section and scripting topic.
    std::string caption;
    // The page's template; a later registration of the same template hides
    // the page (tests) and takes its place.
    unsigned templateId = 0;
    // Makes the page; none: a placeholder that says its routines are not
    // available yet.
    std::function<std::unique_ptr<CChildDlg>(CPageOwner* owner)> create;
    // The routines the page starts: their classes and the conditions on the
    // record the page fills at Compute (CChildDlg::MakeRunSettings).
    std::vector<CRoutineRow> rows;

    // --- its place (read from the registration that names a tab) ---
    // Among the pages and inner groups of its tab, ascending; the pages of
    // several registrations of one tab stand together by it.
    int order = 0;
    // The inner group of the tab that holds the page; empty: the tab itself.
    std::string innerGroup;
    // Parameter files load the page only when their last primary file is a
    // dBase table (file-type code 1); saving always writes it.
    bool loadsOnlyWithDbase = false;
    // Above 0: parameter files read the page once more after the pages of
    // the inner groups, in ascending order of this number.
    int readAgainAfterInnerGroups = 0;
};

// The registration of a page not built yet: its caption and template only.
CPageRegistration PlaceholderPageRegistration(unsigned templateId, const char* caption);
// The page with its place among the pages of its tab (of the inner group,
// when one is named).
CPageRegistration Placed(CPageRegistration page, int order, const char* innerGroup = "");

// A group of pages inside a tab: a tab of its own, with the tab's caption
// colour.
struct CInnerGroupRegistration {
    std::string caption;
    // Among the pages and inner groups of the tab, as CPageRegistration::order.
    int order = 0;
};

// The colour of a tab's captions (its top tab's, its pages' and its inner
// groups'). The program's settings keep a colour the user chose under the
// tab's caption; the Options page shows a button that changes it.
struct CTabColour {
    // While the settings hold none.
    COLORREF defaultColour = 0;
    // The Options page's button: its control id and its text.
    unsigned buttonId = 0;
    std::string buttonText;
};

struct CTabRegistration {
    // The caption on the main dialog's top tab control; empty: the
    // registration places no page (it only replaces pages).
    // One registration names a tab (a second one is refused).
    std::string name;
    // The tab's place among the tabs (ascending; the data-setup tab comes
    // first, Options last).
    int order = 0;
    // None: the tab's captions take the default colour and the Options page
    // offers no button for it.
    std::optional<CTabColour> colour;
    std::vector<CInnerGroupRegistration> innerGroups;
    // The pages of the inner groups by template id, in the order parameter
    // files load and save them (after every page of the tab tree).
    std::vector<unsigned> innerLoadOrder;
    std::vector<CPageRegistration> pages;
};

// Registers a tab; its pages hide earlier ones of the same template id until
// it is unregistered. Returns an id for
// UnregisterTab. Throws std::logic_error, registering nothing, when another
// registration names the tab already.
int RegisterTab(CTabRegistration tab);
void UnregisterTab(int id);

// What is registered now for a template id; none when nothing.
const CPageRegistration* FindPageRegistration(unsigned templateId);

// The tab tree as the registrations lay it out: the tabs in their order, each
// with its pages and inner groups in their order. A template placed by more
// than one registration stands where the first placed it.
struct CTabLayout {
    struct InnerGroup {
        std::string caption;
        std::vector<unsigned> pages;
    };
    // A page (template id) or an inner group (index into innerGroups).
    struct Item {
        unsigned templateId = 0;
        int innerGroup = -1;
    };
    std::string name;
    std::optional<CTabColour> colour;
    std::vector<Item> items;
    std::vector<InnerGroup> innerGroups;
    std::vector<unsigned> innerLoadOrder;
};
std::vector<CTabLayout> GetTabLayouts();
// The place of a template as GetTabLayouts laid it out (its first placing
// registration); none when no tab places it.
const CPageRegistration* FindPagePlace(unsigned templateId);

// Every tab of the program (generated by the build from the tab list).
void RegisterAllTabs();

// A tab registered for the life of a scope (tests).
class CTabRegistrationScope {
public:
    explicit CTabRegistrationScope(CTabRegistration tab) : m_id(RegisterTab(std::move(tab))) { }
    ~CTabRegistrationScope() { UnregisterTab(m_id); }
    CTabRegistrationScope(const CTabRegistrationScope&) = delete;
    CTabRegistrationScope& operator=(const CTabRegistrationScope&) = delete;

private:
    int m_id;
};

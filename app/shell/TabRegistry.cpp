/*
 * Holds the registered tabs in one process-wide list guarded by a mutex. Two lookups find the
 * registration of a page template, and GetTabLayouts works out a fresh arrangement of tabs, inner
 * groups and pages on each call. A tab with an empty name is left out of the layouts and of
 * FindPagePlace, yet FindPageRegistration still sees it, so it can describe a page without placing
 * it.
 */
#include "app/shell/TabRegistry.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {
struct Registered {
    int id;
    CTabRegistration tab;
};

// Guards the list and the id counter. It is not recursive, so code holding it must not call
// another function here that locks it.
std::mutex g_mutex;
int g_nextId = 1;

// Latest registration last; std::list keeps the records where they are, so
// the pointers handed out stay valid until their tab is unregistered.
std::list<Registered>& Tabs()
{
    static std::list<Registered> tabs;
    return tabs;
}

// One entry of a tab being laid out: its place, then the order of
// registration for equal places.
struct Slot {
    int order;
    int sequence;
    CTabLayout::Item item;
};

// Sequence numbers are unique within a layout, so the result is fully determined: (order 10,
// sequence 4), (5, 6), (10, 2) sort to (5, 6), (10, 2), (10, 4).
bool BySlot(const Slot& a, const Slot& b)
{
    return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
}
} // namespace

CPageRegistration PlaceholderPageRegistration(unsigned templateId, const char* caption)
{
    CPageRegistration page;
    page.caption = caption;
    page.templateId = templateId;
    return page;
}

// Works on its own copy of the page. An empty innerGroup puts the page directly on the tab; null
// is not allowed.
CPageRegistration Placed(CPageRegistration page, int order, const char* innerGroup)
{
    page.order = order;
    page.innerGroup = innerGroup;
    return page;
}

int RegisterTab(CTabRegistration tab)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Unnamed tabs skip this check, so several may coexist. The throw comes before an id is taken,
    // which leaves the registry unchanged.
    if (!tab.name.empty())
        for (const Registered& registered : Tabs())
            if (registered.tab.name == tab.name)
                throw std::logic_error(
                    "The tab '" + tab.name + "' is registered twice: one registration lists its pages.");
    const int id = g_nextId++;
    Tabs().push_back(Registered {id, std::move(tab)});
    return id;
}

void UnregisterTab(int id)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Tabs().remove_if([id](const Registered& r) { return r.id == id; });
}

const CPageRegistration* FindPageRegistration(unsigned templateId)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Searched newest first, so a later registration of a template hides an earlier one until it
    // is unregistered.
    for (auto it = Tabs().rbegin(); it != Tabs().rend(); ++it)
        for (const CPageRegistration& page : it->tab.pages)
            if (page.templateId == templateId)
                return &page;
    return nullptr;
}

const CPageRegistration* FindPagePlace(unsigned templateId)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Searched oldest first, unlike FindPageRegistration, to match GetTabLayouts, where the first
    // named tab to list a template gets it.
    for (const Registered& registered : Tabs()) {
        if (registered.tab.name.empty())
            continue;
        for (const CPageRegistration& page : registered.tab.pages)
            if (page.templateId == templateId)
                return &page;
    }
    return nullptr;
}

std::vector<CTabLayout> GetTabLayouts()
{
    struct Building {
        int order;
        int sequence;
        CTabLayout layout;
        std::vector<Slot> entries;
        // Each inner group's pages, by the group's index.
        std::vector<std::vector<Slot>> innerEntries;
    };
    std::vector<Building> tabs;
    // Template ids that already have a place in some tab; a page is laid out once across all tabs.
    std::set<unsigned> placed;
    int sequence = 0;
    std::lock_guard<std::mutex> guard(g_mutex);
    for (const Registered& registered : Tabs()) {
        const CTabRegistration& tab = registered.tab;
        if (tab.name.empty())
            continue;
        auto found
            = std::find_if(tabs.begin(), tabs.end(), [&](const Building& b) { return b.layout.name == tab.name; });
        if (found == tabs.end()) {
            tabs.push_back(Building {tab.order, sequence++, CTabLayout {}, {}, {}});
            tabs.back().layout.name = tab.name;
            tabs.back().layout.colour = tab.colour;
            found = tabs.end() - 1;
        }
        Building& building = *found;
        // Finds a group by caption or creates it. A new group is added to innerGroups and
        // innerEntries together, so one index serves both, and takes one slot among the tab's
        // entries. The order passed for an existing group is ignored.
        auto innerIndex = [&](const std::string& caption, int order) {
            auto& groups = building.layout.innerGroups;
            for (std::size_t i = 0; i < groups.size(); ++i)
                if (groups[i].caption == caption)
                    return static_cast<int>(i);
            groups.push_back(CTabLayout::InnerGroup {caption, {}});
            building.innerEntries.emplace_back();
            const int index = static_cast<int>(groups.size()) - 1;
            building.entries.push_back(Slot {order, sequence++, CTabLayout::Item {0, index}});
            return index;
        };
        // Declared groups are created first so that their own order counts. A group declared at 20
        // stays at 20 even if its page has order 5, which then sorts only inside the group; an
        // undeclared group takes the order of the first page that names it.
        for (const CInnerGroupRegistration& group : tab.innerGroups)
            innerIndex(group.caption, group.order);
        for (const CPageRegistration& page : tab.pages) {
            // Skipped before the group lookup, so a repeated page cannot create an empty group.
            if (!placed.insert(page.templateId).second)
                continue;
            // The group index -1 marks a page; ListRoutineRows tells the two kinds of item apart
            // by it.
            const Slot slot {page.order, sequence++, CTabLayout::Item {page.templateId, -1}};
            if (page.innerGroup.empty())
                building.entries.push_back(slot);
            else
                building.innerEntries[static_cast<std::size_t>(innerIndex(page.innerGroup, page.order))].push_back(
                    slot);
        }
        building.layout.innerLoadOrder.insert(
            building.layout.innerLoadOrder.end(), tab.innerLoadOrder.begin(), tab.innerLoadOrder.end());
    }
    std::stable_sort(tabs.begin(), tabs.end(), [](const Building& a, const Building& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    std::vector<CTabLayout> layouts;
    for (Building& building : tabs) {
        std::sort(building.entries.begin(), building.entries.end(), BySlot);
        for (const Slot& slot : building.entries)
            building.layout.items.push_back(slot.item);
        // Only the pages inside each group are sorted. The groups keep their positions in the
        // vector, because the items refer to them by index.
        for (std::size_t i = 0; i < building.innerEntries.size(); ++i) {
            std::sort(building.innerEntries[i].begin(), building.innerEntries[i].end(), BySlot);
            for (const Slot& slot : building.innerEntries[i])
                building.layout.innerGroups[i].pages.push_back(slot.item.templateId);
        }
        layouts.push_back(std::move(building.layout));
    }
    return layouts;
}

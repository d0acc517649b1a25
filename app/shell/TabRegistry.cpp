#include "app/shell/TabRegistry.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace {
struct Registered {
    int id;
    CTabRegistration tab;
};

std::mutex g_mutex;
int g_nextId = 1;

// Latest registration last; std::list keeps the records where they are, so
// the pointers handed out stay valid until their tab is unregistered.
std::list<Registered>& Tabs()
{
    static std::list<Registered> tabs;
    return tabs;
}
} // namespace

CPageRegistration PlaceholderPageRegistration(unsigned templateId, const char* caption)
{
    CPageRegistration page;
    page.caption = caption;
    page.templateId = templateId;
    return page;
}

int RegisterTab(CTabRegistration tab)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    const int id = g_nextId++;
    Tabs().push_back(Registered{id, std::move(tab)});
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
    for (auto it = Tabs().rbegin(); it != Tabs().rend(); ++it)
        for (const CPageRegistration& page : it->tab.pages)
            if (page.templateId == templateId)
                return &page;
    return nullptr;
}

const CRoutineClass* FindRoutineClass(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    for (auto it = Tabs().rbegin(); it != Tabs().rend(); ++it)
        for (const CRoutineClass& routine : it->tab.classes)
            if (routine.name == name)
                return &routine;
    return nullptr;
}

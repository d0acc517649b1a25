#include "app/shell/RoutineTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "app/calc/CalcThread.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/MainDlg.h"

namespace {
std::mutex g_mutex;

// Classes registered on their own, each as a tab of one class.
std::map<std::string, int>& SingleClasses()
{
    static std::map<std::string, int> classes;
    return classes;
}

struct ExtraRoutine {
    int id;
    std::function<std::string(CMainDlg&)> choose;
};
std::vector<ExtraRoutine>& Extras()
{
    static std::vector<ExtraRoutine> extras;
    return extras;
}
int g_nextExtraId = 1;
} // namespace

void RegisterRoutineClass(const std::string& name, RoutineFactory create)
{
    UnregisterRoutineClass(name);
    CTabRegistration tab;
    tab.classes.push_back(CRoutineClass{name, std::move(create)});
    const int id = RegisterTab(std::move(tab));
    std::lock_guard<std::mutex> guard(g_mutex);
    SingleClasses()[name] = id;
}

void RegisterRoutineClass(const std::string& name, std::function<std::unique_ptr<CCalcThread>()> create)
{
    RegisterRoutineClass(name, RoutineFactory([create = std::move(create)](const CRoutineSettings*, const CRunContext&) {
                             return create ? create() : nullptr;
                         }));
}

void UnregisterRoutineClass(const std::string& name)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = SingleClasses().find(name);
        if (it == SingleClasses().end())
            return;
        id = it->second;
        SingleClasses().erase(it);
    }
    UnregisterTab(id);
}

int AddExtraRoutine(std::function<std::string(CMainDlg&)> choose)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    const int id = g_nextExtraId++;
    Extras().push_back(ExtraRoutine{id, std::move(choose)});
    return id;
}

void RemoveExtraRoutine(int id)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto& extras = Extras();
    extras.erase(std::remove_if(extras.begin(), extras.end(), [id](const ExtraRoutine& e) { return e.id == id; }), extras.end());
}

std::vector<CRoutineRow> GetRoutineRows(const CMainDlg& dialog)
{
    std::vector<CRoutineRow> rows;
    for (const CMainDlg::RegisteredPage& page : dialog.GetRegisteredPages())
        rows.insert(rows.end(), page.registration.rows.begin(), page.registration.rows.end());
    std::stable_sort(rows.begin(), rows.end(), [](const CRoutineRow& a, const CRoutineRow& b) { return a.number < b.number; });
    return rows;
}

std::vector<CRoutineListing> ListRoutineRows()
{
    std::vector<CRoutineListing> listing;
    std::vector<unsigned> templates;
    for (const CTabLayout& tab : GetTabLayouts()) {
        for (const CTabLayout::Item& item : tab.items) {
            if (item.innerGroup < 0)
                templates.push_back(item.templateId);
            else
                for (unsigned id : tab.innerGroups[static_cast<std::size_t>(item.innerGroup)].pages)
                    templates.push_back(id);
        }
    }
    for (unsigned id : templates)
        if (const CPageRegistration* page = FindPageRegistration(id))
            for (const CRoutineRow& row : page->rows)
                listing.push_back(CRoutineListing{page->caption, row.number, row.className,
                                                  FindRoutineClass(row.className) != nullptr});
    std::stable_sort(listing.begin(), listing.end(),
                     [](const CRoutineListing& a, const CRoutineListing& b) { return a.number < b.number; });
    return listing;
}

std::optional<CRunPlan> PlanRun(CMainDlg& dialog)
{
    CRunPlan plan;
    plan.context = dialog.MakeRunContext();
    struct Chosen {
        int number;
        std::string className;
        std::shared_ptr<const CRoutineSettings> settings;
    };
    std::vector<Chosen> chosen;
    for (const CMainDlg::RegisteredPage& registered : dialog.GetRegisteredPages()) {
        const CPageRegistration* registration = &registered.registration;
        CChildDlg* page = registered.page;
        if (registration->rows.empty() || !page)
            continue;
        // The page's controls hold what the user sees: they are taken first.
        if (page->IsWindow() && !page->UpdateData(true))
            return std::nullopt;
        std::shared_ptr<const CRoutineSettings> settings = page->MakeRunSettings(plan.context);
        if (!settings)
            continue;
        for (const CRoutineRow& row : registration->rows) {
            std::string name = row.choose ? row.choose(*settings, plan.context) : std::string();
            if (!name.empty())
                chosen.push_back(Chosen{row.number, std::move(name), settings});
        }
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) { return a.number < b.number; });
    std::vector<std::function<std::string(CMainDlg&)>> extras;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        for (const ExtraRoutine& extra : Extras())
            extras.push_back(extra.choose);
    }
    for (const auto& extra : extras) {
        std::string name = extra ? extra(dialog) : std::string();
        if (!name.empty())
            chosen.push_back(Chosen{0, std::move(name), nullptr});
    }
    for (Chosen& c : chosen) {
        const CRoutineClass* routine = FindRoutineClass(c.className);
        if (!routine)
            throw std::logic_error("The routine " + c.className + " is not registered");
        plan.routines.push_back(CRoutineLaunch{*routine, std::move(c.settings)});
    }
    return plan;
}

/*
 * Turns the rows of registered pages into the list of routines a run starts. PlanRun takes each
 * page's controls, asks the page for a settings record and lets each row pick a class from it,
 * then sorts the picks by row number. Extra routines sit in one process-wide list guarded by a
 * mutex and follow the sorted rows. ListRoutineRows works from the tab layouts instead and needs
 * no dialog.
 */
#include "app/shell/RoutineTable.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/calc/CalcThread.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/MainDlg.h"

namespace {
std::mutex g_mutex;

struct ExtraRoutine {
    int id;
    CRoutineClass routineClass;
};
// Built at first use, so a static initialiser elsewhere may already add a routine. Hold g_mutex
// while using the reference.
std::vector<ExtraRoutine>& Extras()
{
    static std::vector<ExtraRoutine> extras;
    return extras;
}
int g_nextExtraId = 1;
} // namespace

int AddExtraRoutine(CRoutineClass routineClass)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Ids count up and are not reused, so removing one a second time does nothing.
    const int id = g_nextExtraId++;
    Extras().push_back(ExtraRoutine {id, std::move(routineClass)});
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
    // Tab name and template id in layout order; an inner group is replaced by its pages where it
    // stands.
    std::vector<std::pair<std::string, unsigned>> templates;
    for (const CTabLayout& tab : GetTabLayouts()) {
        for (const CTabLayout::Item& item : tab.items) {
            if (item.innerGroup < 0)
                templates.emplace_back(tab.name, item.templateId);
            else
                for (unsigned id : tab.innerGroups[static_cast<std::size_t>(item.innerGroup)].pages)
                    templates.emplace_back(tab.name, id);
        }
    }
    for (const auto& [tab, id] : templates)
        if (const CPageRegistration* page = FindPageRegistration(id))
            for (const CRoutineRow& row : page->rows) {
                CRoutineListing entry {tab, page->caption, row.number, {}};
                for (const CRoutineClass& routineClass : row.classes)
                    entry.classNames.push_back(routineClass.name);
                listing.push_back(std::move(entry));
            }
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
        CRoutineLaunch launch;
    };
    std::vector<Chosen> chosen;
    for (const CMainDlg::RegisteredPage& registered : dialog.GetRegisteredPages()) {
        const CPageRegistration* registration = &registered.registration;
        CChildDlg* page = registered.page;
        // A page without rows starts nothing, so its controls are not checked here and cannot stop
        // the run.
        if (registration->rows.empty() || !page)
            continue;
        // The page's controls hold what the user sees: they are taken first.
        if (page->IsWindow() && !page->UpdateData(true))
            return std::nullopt;
        std::shared_ptr<const CRoutineSettings> settings = page->MakeRunSettings(plan.context);
        // Without a record only this page's rows drop out; the run goes on with the other pages.
        if (!settings)
            continue;
        // The rows a page starts share one record, which the shared pointer keeps alive while a
        // launch still holds it.
        for (const CRoutineRow& row : registration->rows)
            if (const CRoutineClass* routineClass = row.Chosen(*settings, plan.context))
                chosen.push_back(Chosen {row.number, CRoutineLaunch {*routineClass, settings}});
    }
    // Stable, so equal numbers keep page order: picks numbered 7, 3, 7 become 3, 7, 7 with the
    // first 7 still ahead.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) { return a.number < b.number; });
    for (Chosen& c : chosen)
        plan.routines.push_back(std::move(c.launch));
    // Locked only after the page calls, so page code may itself add or remove an extra routine
    // without a deadlock. Extras get no settings record.
    std::lock_guard<std::mutex> guard(g_mutex);
    for (const ExtraRoutine& extra : Extras())
        plan.routines.push_back(CRoutineLaunch {extra.routineClass, nullptr});
    return plan;
}

#pragma once
// What a computation runs with. At Compute, on the user-interface thread,
// the main dialog fills one run context and each settings page that has
// routines to run fills a settings record of its own; the routine table's
// conditions are evaluated on those records there and then. The run
// controller receives the routines to start with their records and the
// context, and from then on no routine, row worker or run-controller code
// reads a page or the main dialog: an edit made while a run goes on changes
// nothing of that run.
//
// No Qt here: a routine test builds its routine from a record and a context
// alone.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/BearingOrigin.h"
#include "data/distance/NetworkChoices.h"

class CCalcThread;
class CMissingOutputFolders;
class CNetworkDistanceSource;
class CPointSet;

// The settings every routine of a run shares.
struct CRunContext {
    // True for the context of a run the main dialog started; a routine made
    // without one (a tool, a test) writes its layers as asked, without the
    // coordinate checks of a run.
    bool ofRun = false;
    // The point-set coordinate code (0 projected, 1 spherical, 2 directions)
    // and the coordinate-system index of the data-setup pages.
    int coordinateType = 0;
    int coordinateIndex = 1;
    // 0 direct, 1 indirect (Manhattan), 2 network.
    int distanceType = 0;
    // 0 degrees .. 5 nautical miles; the time unit of the primary file.
    int dataUnit = 0;
    int timeUnit = 0;
    // The study area in the square of the data unit and the street-network
    // length in the data unit (0: none given), and the study area as the user
    // gave it with its unit (0 miles, 1 nautical miles, 2 feet, 3 kilometres,
    // 4 metres).
    double studyArea = 0.0;
    double networkLength = 0.0;
    // What the street network's weights measure.
    NetworkWeight networkWeightKind = NetworkWeight::Distance;
    // The street network the run measures network distances through (the
    // network distance type only; built at Compute and kept by the main
    // dialog until the run has ended). Point sets a routine makes for the
    // run measure through it (CPointSet::GetNetwork of the run's sets is the
    // same network).
    CNetworkDistanceSource* network = nullptr;
    double studyAreaSetting = 0.0;
    int studyAreaUnit = 0;
    // The bearings' origin of the Reference File page (with its point).
    BearingOrigin originOption = BearingOrigin::LowerLeft;
    double originX = 0.0;
    double originY = 0.0;
    // The Options page's dump of simulated data sets.
    bool dumpSimulatedData = false;
    std::string dumpFolder;
    // Set once a routine of the run said why a KML layer of data that are
    // not longitude and latitude was not written (shared by the run's
    // copies; none: said every time).
    std::shared_ptr<std::atomic<bool>> projectedKmlNoticeGiven;
    // The output folders the run's routines found missing, told once when
    // the last routine has computed (shared by the run's copies; none: each
    // writer tells the user itself).
    std::shared_ptr<CMissingOutputFolders> missingFolders;
};

// The base of a page's settings record: each tab derives the plain record its
// routines copy (switches, numbers, output selections).
struct CRoutineSettings {
    virtual ~CRoutineSettings() = default;
    // True when the routines of the record estimate on the reference grid:
    // Compute then builds the grid for the run (CRunOwner::GetReferenceGrid).
    virtual bool UsesReferenceGrid() const { return false; }
};

// Makes a routine from its page's record (none for routines that need none)
// and the run context; the routine copies what it needs.
using RoutineFactory = std::function<std::unique_ptr<CCalcThread>(const CRoutineSettings* settings, const CRunContext& context)>;

// The run-time class record of a routine: its name and how to make one. The
// name labels the routine (scripting, messages, logs, tests); nothing finds a
// routine by it: a row holds the classes it starts.
struct CRoutineClass {
    std::string name;
    RoutineFactory create;
};

// Which of a row's classes its condition starts: an index into the row's
// classes; none: the row is not ticked.
using RoutineChoice = std::optional<std::size_t>;

// A routine row: its place in the start order (the order decides the order in
// which routines start and draw their seeds), the routine classes it can start
// and the condition on its page's record, which returns which of them to
// start.
struct CRoutineRow {
    int number = 0;
    std::vector<CRoutineClass> classes;
    std::function<RoutineChoice(const CRoutineSettings& settings, const CRunContext& context)> choose;

    // The class the condition starts on the record; none when the row is not
    // ticked. A choice beyond the row's classes is a fault of the program: it
    // throws std::logic_error naming the row.
    const CRoutineClass* Chosen(const CRoutineSettings& settings, const CRunContext& context) const
    {
        const RoutineChoice choice = choose ? choose(settings, context) : RoutineChoice();
        if (!choice)
            return nullptr;
        if (*choice >= classes.size())
            throw std::logic_error(
                "Routine row " + std::to_string(number) + " has no routine class " + std::to_string(*choice));
        return &classes[*choice];
    }
    // The name of that class (its label); empty when the row is not ticked.
    std::string ChosenName(const CRoutineSettings& settings, const CRunContext& context) const
    {
        const CRoutineClass* chosen = Chosen(settings, context);
        return chosen ? chosen->name : std::string();
    }
};

// A row of one class whose condition is a test of its page's record (none
// when the record is of another type).
template <class Settings, class Condition>
CRoutineRow ConditionRow(int number, CRoutineClass routineClass, Condition when)
{
    return CRoutineRow {
        number, {std::move(routineClass)}, [when](const CRoutineSettings& settings, const CRunContext&) {
            const auto* record = dynamic_cast<const Settings*>(&settings);
            return record && when(*record) ? RoutineChoice(0) : RoutineChoice();
        }};
}

// A row whose condition is one switch of the record: the row's class when it
// is on.
template <class Settings> CRoutineRow SwitchRow(int number, CRoutineClass routineClass, bool Settings::*on)
{
    return ConditionRow<Settings>(number, std::move(routineClass), [on](const Settings& record) { return record.*on; });
}

// A row that chooses between classes: each class with the choice that starts
// it (the choices of an enumeration 0, 1, 2 ..., each once), and the
// condition, which returns the choice or none. A list that misses a choice or
// names one twice throws std::logic_error as the row is made.
template <class Settings, class Choice>
CRoutineRow ChoiceRow(
    int number, std::vector<std::pair<Choice, CRoutineClass>> choices, std::optional<Choice> (*choose)(const Settings&))
{
    std::vector<CRoutineClass> classes(choices.size());
    std::vector<bool> given(choices.size(), false);
    for (auto& [choice, routineClass] : choices) {
        const auto index = static_cast<std::size_t>(choice);
        if (index >= classes.size() || given[index])
            throw std::logic_error("Routine row " + std::to_string(number) + " lists its choices out of order");
        given[index] = true;
        classes[index] = std::move(routineClass);
    }
    return CRoutineRow {number, std::move(classes), [choose](const CRoutineSettings& settings, const CRunContext&) {
                            const auto* record = dynamic_cast<const Settings*>(&settings);
                            const std::optional<Choice> choice = record ? choose(*record) : std::nullopt;
                            return choice ? RoutineChoice(static_cast<std::size_t>(*choice)) : RoutineChoice();
                        }};
}

// Every class of the rows, in row order.
inline std::vector<CRoutineClass> RowClasses(const std::vector<CRoutineRow>& rows)
{
    std::vector<CRoutineClass> classes;
    for (const CRoutineRow& row : rows)
        classes.insert(classes.end(), row.classes.begin(), row.classes.end());
    return classes;
}

// A routine class made from its page's record: the factory receives the
// record as its own type (none when the record is of another type).
template <class Settings>
CRoutineClass RoutineClass(const char* name,
                           std::function<std::unique_ptr<CCalcThread>(const Settings&, const CRunContext&)> make)
{
    return CRoutineClass{name, [make = std::move(make)](const CRoutineSettings* settings, const CRunContext& context)
                                   -> std::unique_ptr<CCalcThread> {
                             const auto* record = dynamic_cast<const Settings*>(settings);
                             if (!record)
                                 return nullptr;
                             return make(*record, context);
                         }};
}

// One routine of a run: its class and its page's record (shared by the
// routines of one page).
struct CRoutineLaunch {
    CRoutineClass routineClass;
    std::shared_ptr<const CRoutineSettings> settings;
};

// What Compute hands the run controller.
struct CRunPlan {
    CRunContext context;
    std::vector<CRoutineLaunch> routines;
    // The reference grid of the run, when a routine uses it (built at Compute).
    std::shared_ptr<const CPointSet> referenceGrid;

    bool UsesReferenceGrid() const
    {
        for (const CRoutineLaunch& launch : routines)
            if (launch.settings && launch.settings->UsesReferenceGrid())
                return true;
        return false;
    }
};

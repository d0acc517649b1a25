#include "routines/description/DistanceAnalysisRoutines.h"

#include "routines/description/CalcAssignPrim.h"
#include "routines/description/CalcDisMatrix.h"
#include "routines/description/CalcNna.h"
#include "routines/description/CalcRipleyK.h"

namespace {
using S1 = CDistanceAnalysis1Settings;

CAssignmentOptions AssignmentOptions(const S1& s)
{
    CAssignmentOptions options;
    options.assignedName = s.assignedName;
    options.weightedName = s.weightedName;
    options.weightingMethod = s.weightingMethod;
    options.secondaryColumn = s.secondaryColumn;
    options.weightFileName = s.weightFileName;
    options.weightColumn = s.weightColumn;
    options.zoneFileName = s.zoneFileName;
    options.output = s.assignOutput;
    options.secondaryFileName = s.secondaryFileName;
    return options;
}

// The assignment row starts its class when assignment is ticked and its
// method is chosen (0 nearest secondary point, 1 point in polygon).
CRoutineRow AssignmentRow(int number, const char* className, int method)
{
    return CRoutineRow{number, className, [className, method](const CRoutineSettings& settings, const CRunContext&) {
                           const auto* s = dynamic_cast<const S1*>(&settings);
                           return s && s->assign && s->assignMethod == method ? std::string(className) : std::string();
                       }};
}
} // namespace

std::vector<CRoutineRow> DistanceAnalysis1Rows()
{
    std::vector<CRoutineRow> rows;
    rows.push_back(SwitchRow<S1>(13, "CCalcNna", &S1::nna));
    rows.push_back(SwitchRow<S1>(18, "CCalcRipleyK", &S1::ripley));
    rows.push_back(AssignmentRow(19, "CCalcAssignPrim", 0));
    rows.push_back(AssignmentRow(20, "CCalcPointinPolygon", 1));
    return rows;
}

std::vector<CRoutineClass> DistanceAnalysis1Classes()
{
    std::vector<CRoutineClass> classes;
    classes.push_back(RoutineClass<S1>("CCalcNna", [](const S1& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
        auto routine = std::make_unique<CCalcNna>();
        routine->SetOptions(s.maxPoints, s.nnaBorder, s.nnaOutput);
        return routine;
    }));
    classes.push_back(RoutineClass<S1>("CCalcRipleyK", [](const S1& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
        auto routine = std::make_unique<CCalcRipleyK>();
        CCalcRipleyK::Options options;
        options.useWeight = s.ripleyUseWeight;
        options.useIntensity = s.ripleyUseIntensity;
        options.runs = s.ripleyRuns;
        options.border = s.ripleyBorder;
        options.outputUnit = s.ripleyUnit;
        options.intermediate = s.ripleyIntermediate;
        options.output = s.ripleyOutput;
        routine->SetOptions(options);
        return routine;
    }));
    classes.push_back(RoutineClass<S1>("CCalcAssignPrim", [](const S1& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
        auto routine = std::make_unique<CCalcAssignPrim>();
        routine->SetOptions(AssignmentOptions(s));
        return routine;
    }));
    classes.push_back(RoutineClass<S1>("CCalcPointinPolygon", [](const S1& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
        auto routine = std::make_unique<CCalcPointinPolygon>();
        routine->SetOptions(AssignmentOptions(s));
        return routine;
    }));
    return classes;
}

const char* const kDistanceMatrixClasses[CDistanceAnalysis2Settings::ROUTINE_COUNT] = {
    "CCalcDisMatrix", "CCalcInterMatrix", "CCalcPrimGridMatrix", "CCalcSecondGridMatrix"};

std::vector<CRoutineRow> DistanceAnalysis2Rows()
{
    std::vector<CRoutineRow> rows;
    for (int i = 0; i < CDistanceAnalysis2Settings::ROUTINE_COUNT; ++i)
        rows.push_back(CRoutineRow{14 + i, kDistanceMatrixClasses[i], [i](const CRoutineSettings& settings, const CRunContext&) {
                                       const auto* r = dynamic_cast<const CDistanceAnalysis2Settings*>(&settings);
                                       return r && r->on[i] ? std::string(kDistanceMatrixClasses[i]) : std::string();
                                   }});
    return rows;
}

namespace {
template <class Routine>
CRoutineClass MatrixClass(int i)
{
    return RoutineClass<CDistanceAnalysis2Settings>(
        kDistanceMatrixClasses[i],
        [i](const CDistanceAnalysis2Settings& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            auto routine = std::make_unique<Routine>();
            routine->SetUnit(s.unit[i]);
            return routine;
        });
}
} // namespace

std::vector<CRoutineClass> DistanceAnalysis2Classes()
{
    using S = CDistanceAnalysis2Settings;
    return {MatrixClass<CCalcDisMatrix>(S::MATRIX), MatrixClass<CCalcInterMatrix>(S::INTER_MATRIX),
            MatrixClass<CCalcPrimGridMatrix>(S::PRIM_GRID), MatrixClass<CCalcSecondGridMatrix>(S::SECOND_GRID)};
}

/*
 * Connects the settings of two pages of distance routines to their controls, their parameter keys
 * and the routines they start. Each settings class has a Fields table that binds keys and controls
 * to members, and a Clamp that forces choices into range. The Rows functions pair each routine
 * with its settings and the condition for running it. They work with pointers to members, so the
 * tables and rows are built without a settings object.
 */
#include "routines/description/DistanceAnalysisRoutines.h"

#include <algorithm>

#include "routines/common/CalcDisMatrix.h"
#include "app/calc/Routine.h"
#include "routines/description/CalcAssignPrim.h"
#include "routines/description/CalcNna.h"
#include "routines/description/CalcRipleyK.h"
#include "routines/description/RoutineClasses.h"

namespace {
using S1 = CDistanceAnalysis1Settings;
using S2 = CDistanceAnalysis2Settings;

// Brings a choice into 0 to last by way of int, so a stored -1 becomes the first choice and a
// number above last becomes last. This relies on the enumerators being numbered from 0 without
// gaps, with last being the highest.
template <class Enum> void ClampChoice(Enum& value, Enum last)
{
    value = static_cast<Enum>(std::clamp(static_cast<int>(value), 0, static_cast<int>(last)));
}

// The assignment row starts its class when assignment is ticked and its
// method is chosen.
CRoutineRow AssignmentRow(int number, CRoutineClass routineClass, AssignmentMethod method)
{
    // The method is captured by value because the condition is called after this function has
    // returned. Both assignment rows read the same settings, and as the method holds one value, at
    // most one of them has its condition met.
    return ConditionRow<S1>(
        number, std::move(routineClass), [method](const S1& s) { return s.assignOn && s.assign.method == method; });
}

// Gives the four matrix records an index, so that Clamp can loop over them. The order is that of
// the rows in DistanceAnalysis2Rows; a higher ROUTINE_COUNT needs another entry here, or the last
// pointer would be null.
CDistanceMatrixSettings S2::*const kMatrices[S2::ROUTINE_COUNT]
    = {&S2::matrix, &S2::interMatrix, &S2::primGrid, &S2::secondGrid};
} // namespace

const CFieldTable<CDistanceAnalysis1Settings>& CDistanceAnalysis1Settings::Fields()
{
    using N = CNnaSettings;
    using R = CRipleyKSettings;
    using A = CAssignmentSettings;
    // The order in which parameter files hold the keys. The two column
    // choices are exchanged with their combos by the page: a list not filled
    // yet keeps the stored choice.
    static const CFieldTable<S1> table {
        Field("calcnna", IDC_DA1_CALC_NNA, &S1::nnaOn),
        Field("calcripleyk", IDC_DA1_CALC_RIPLEY, &S1::ripleyOn),
        Field("calcassignprim", IDC_DA1_CALC_ASSIGN, &S1::assignOn),
        Field("ripleykinterresult", IDC_DA1_RIPLEY_INTERMEDIATE, &S1::ripley, &R::intermediate),
        Field("weightfilename", IDC_DA1_WEIGHT_FILE, &S1::assign, &A::weightFileName),
        Field("ripleykuseintensity", IDC_DA1_RIPLEY_INTENSITY, &S1::ripley, &R::useIntensity),
        Field("ripleykuseweight", IDC_DA1_RIPLEY_WEIGHT, &S1::ripley, &R::useWeight),
        Field("maxpoints", IDC_DA1_MAX_POINTS, &S1::nna, &N::maxPoints),
        Field("assignedvarname", IDC_DA1_ASSIGNED_NAME, &S1::assign, &A::assignedName),
        Field("weightedvarname", IDC_DA1_WEIGHTED_NAME, &S1::assign, &A::weightedName),
        Field("nnabordercorrection", IDC_DA1_NNA_BORDER_NONE, &S1::nna, &N::border).Radio(),
        Field("ripleybordercorrection", IDC_DA1_RIPLEY_BORDER_NONE, &S1::ripley, &R::border).Radio(),
        Field("ripleyksimulations", IDC_DA1_RIPLEY_RUNS, &S1::ripley, &R::runs).Range(0, 9999),
        Field("ripleykunit", IDC_DA1_RIPLEY_UNIT, &S1::ripley, &R::unit),
        Field("nearestneighbor", IDC_DA1_METHOD_NEAREST, &S1::assign, &A::method).Radio(),
        Field("weightingmethod", IDC_DA1_WEIGHTING_NONE, &S1::assign, &A::weighting).Radio(),
        Field("secondfileweighting", 0, &S1::assign, &A::secondaryColumnIndex),
        Field("weightcolumn", 0, &S1::assign, &A::weightColumnIndex),
        Field("zonefilename", IDC_DA1_ZONE_FILE, &S1::assign, &A::zoneFileName),
    };
    return table;
}

void CDistanceAnalysis1Settings::Clamp()
{
    // Each limit names the last enumerator the page offers, so a choice added after it is cut back
    // until the limit here is changed too.
    ClampChoice(nna.border, BorderCorrection::Circular);
    ClampChoice(ripley.border, BorderCorrection::Circular);
    // The same limits as the Range of the field "ripleyksimulations"; change both together.
    ripley.runs = std::clamp(ripley.runs, 0, 9999);
    ClampChoice(ripley.unit, MeasureUnit::Metres);
    ClampChoice(assign.method, AssignmentMethod::PointInPolygon);
    ClampChoice(assign.weighting, AssignmentWeighting::OtherFile);
}

std::vector<CRoutineRow> DistanceAnalysis1Rows()
{
    // The numbers 13 and 18 to 20 leave out 14 to 17, which the rows of the second page use, so a
    // new row must not reuse one of those. The last two rows share one settings record and differ
    // in the method they wait for.
    return {SwitchRow<S1>(13, RoutineOf("CCalcNna", kNnaRoutine, &S1::nna), &S1::nnaOn),
        SwitchRow<S1>(18, RoutineOf("CCalcRipleyK", kRipleyKRoutine, &S1::ripley), &S1::ripleyOn),
        AssignmentRow(
            19, RoutineOf("CCalcAssignPrim", kNearestAssignmentRoutine, &S1::assign), AssignmentMethod::NearestPoint),
        AssignmentRow(20, RoutineOf("CCalcPointinPolygon", kPointInPolygonRoutine, &S1::assign),
            AssignmentMethod::PointInPolygon)};
}

CDistanceMatrixSettings& CDistanceAnalysis2Settings::Matrix(int index)
{
    // The index is used unchecked and must lie between 0 and ROUTINE_COUNT - 1.
    return this->*kMatrices[index];
}

const CDistanceMatrixSettings& CDistanceAnalysis2Settings::Matrix(int index) const
{
    return this->*kMatrices[index];
}

const CFieldTable<CDistanceAnalysis2Settings>& CDistanceAnalysis2Settings::Fields()
{
    using M = CDistanceMatrixSettings;
    // The four records have the same type, so a key bound to the wrong record would still compile;
    // key, control and record have to be matched by eye. The table is a local static, built once
    // on the first call and shared afterwards.
    static const CFieldTable<S2> table {
        Field("calcdismatrix", IDC_DA2_CALC_MATRIX, &S2::matrix, &M::on),
        Field("calcintermatrix", IDC_DA2_CALC_INTER, &S2::interMatrix, &M::on),
        Field("calcprimgrid", IDC_DA2_CALC_PRIM_GRID, &S2::primGrid, &M::on),
        Field("calcsecondgrid", IDC_DA2_CALC_SECOND_GRID, &S2::secondGrid, &M::on),
        Field("intermatrixunit", IDC_DA2_UNIT_INTER, &S2::interMatrix, &M::unit),
        Field("matrixunit", IDC_DA2_UNIT_MATRIX, &S2::matrix, &M::unit),
        Field("pgmatrixunit", IDC_DA2_UNIT_PRIM_GRID, &S2::primGrid, &M::unit),
        Field("sgmatrixunit", IDC_DA2_UNIT_SECOND_GRID, &S2::secondGrid, &M::unit),
    };
    return table;
}

void CDistanceAnalysis2Settings::Clamp()
{
    // Only the units need limiting, as the other field of each record in the table is its on
    // switch.
    for (int i = 0; i < ROUTINE_COUNT; ++i)
        ClampChoice(Matrix(i).unit, MeasureUnit::Metres);
}

std::vector<CRoutineRow> DistanceAnalysis2Rows()
{
    // The switch is part of each matrix record, so the record is passed twice: once as the
    // settings of the routine and once for the row to find its switch.
    return {SubRecordSwitchRow(14, RoutineOf("CCalcDisMatrix", kDistanceMatrixRoutine, &S2::matrix), &S2::matrix),
        SubRecordSwitchRow(15, RoutineOf("CCalcInterMatrix", kInterMatrixRoutine, &S2::interMatrix), &S2::interMatrix),
        SubRecordSwitchRow(16, RoutineOf("CCalcPrimGridMatrix", kPrimaryGridMatrixRoutine, &S2::primGrid), &S2::primGrid),
        SubRecordSwitchRow(
            17, RoutineOf("CCalcSecondGridMatrix", kSecondaryGridMatrixRoutine, &S2::secondGrid), &S2::secondGrid)};
}

#pragma once
// The rows of Regression I as this folder's tests see them: the spatial
// regressions' classes (their folder builds on this one) stand in by name,
// making nothing.
#include <string>
#include <utility>
#include <vector>

#include "routines/regression/Regression2Settings.h"
#include "routines/regression/RegressionSettings.h"
#include "tests/support/ModelRowChoice.h"

inline std::vector<CRoutineRow> RegressionRowsOfThisFolder()
{
    using M = RegressionModel;
    CRegressionModelClasses spatial;
    for (M model : {M::SpatialPoisson, M::SpatialPoissonLognormal, M::SpatialNormal, M::SpatialLogit})
        spatial.emplace_back(model, CRoutineClass {"spatial", nullptr});
    return RegressionRows(std::move(spatial));
}

// Every class of the regression pages' rows (Regression I and II) by name;
// none when no row holds one of the name.
inline const CRoutineClass* RegressionRowClass(const std::string& name)
{
    static const std::vector<CRoutineClass> classes = [] {
        std::vector<CRoutineRow> rows = RegressionRowsOfThisFolder();
        for (CRoutineRow& row : Regression2Rows())
            rows.push_back(std::move(row));
        return RowClasses(rows);
    }();
    for (const CRoutineClass& routineClass : classes)
        if (routineClass.name == name)
            return &routineClass;
    return nullptr;
}

// The name of the class row 23 starts with "Calibrate model" and the page's
// choices given as their numbers; empty: none.
inline std::string RegressionRowChoice(int method, int type, int dispersion, int spatialTerm)
{
    static const std::vector<CRoutineRow> rows = RegressionRowsOfThisFolder();
    return ModelRowChoice<CRegressionSettings>(rows.at(0), method, type, dispersion, spatialTerm);
}

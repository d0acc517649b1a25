#pragma once
// What the two regression pages (Regression I and the trip-generation
// "Calibrate model") hold alike: the variables taken from a data table's
// fields, the model (type of dependent variable, dispersion, estimation
// method, spatial term, test procedure), the Markov chain Monte Carlo run
// settings, three output tables and the spatial parameters. Each page's
// record derives from it and lists the keys of its own parameter files
// (routines/regression/RegressionSettings.h,
// routines/tripgeneration/TripGenerationSettings.h); the field-list page
// base of routines/common/page works on this part.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/SettingsFields.h"
#include "routines/common/SpatialRegParams.h"

// The entries of "Type of dependent variable" (the trip-generation page
// lists the first two).
enum class DependentType : int { Poisson = 0, Normal = 1, Probit = 2, Logit = 3 };
// Its values, first to last.
constexpr std::pair<DependentType, DependentType> ChoicesOf(DependentType)
{
    return {DependentType::Poisson, DependentType::Logit};
}
// The entries of the dispersion lists, by the index parameter files keep.
// The fourth entry is a normal error on the scale of the linear predictor:
// the lists of a skewed or binomial dependent variable call it "Lognormal"
// (the Poisson-lognormal model), the normal list "Normal" (the normal
// model). The fifth is the binomial lists' empty entry, "Lognormal" in the
// normal list (which the pages never leave chosen: a normal dependent
// variable takes the fourth) and, for a skewed variable, the COM-Poisson
// model of the spatial regressions.
enum class Dispersion : int {
    Gamma = 0,
    Poisson = 1,
    PoissonLinear = 2,
    NormalError = 3,
    Last = 4,
};
// Its values, first to last.
constexpr std::pair<Dispersion, Dispersion> ChoicesOf(Dispersion)
{
    return {Dispersion::Gamma, Dispersion::Last};
}
enum class EstimationMethod : int { Mle = 0, Mcmc = 1 };
// Its values, first to last.
constexpr std::pair<EstimationMethod, EstimationMethod> ChoicesOf(EstimationMethod)
{
    return {EstimationMethod::Mle, EstimationMethod::Mcmc};
}
enum class SpatialTerm : int { None = 0, Car = 1, Sar = 2 };
// Its values, first to last.
constexpr std::pair<SpatialTerm, SpatialTerm> ChoicesOf(SpatialTerm)
{
    return {SpatialTerm::None, SpatialTerm::Sar};
}
enum class TestProcedure : int { Fixed = 0, Backward = 1 };
// Its values, first to last.
constexpr std::pair<TestProcedure, TestProcedure> ChoicesOf(TestProcedure)
{
    return {TestProcedure::Fixed, TestProcedure::Backward};
}

struct CRegressionModelSettings {
    bool calibrateModel = false;
    bool diagnostics = false;
    // The table the variables come from.
    std::string dataFileName;
    // The name last picked for the dependent variable (what parameter files
    // keep) and the chosen one (empty: none chosen, also after "Remove").
    std::string dependentName;
    std::string dependentVariable;
    // In the order they were added.
    std::vector<std::string> independentVariables;
    DependentType dependentType = DependentType::Poisson;
    Dispersion dispersion = Dispersion::Gamma;
    EstimationMethod estimationMethod = EstimationMethod::Mle;
    SpatialTerm spatialModel = SpatialTerm::None;
    TestProcedure testProcedure = TestProcedure::Fixed;
    std::string pToRemove = "0.01";
    bool intercept = true;
    bool expandedOutput = false;
    bool exposure = false;
    // The exposure and ID variables: their entries in the field list and the
    // names those give.
    int exposureIndex = -1;
    std::string exposureVariable;
    int iterations = 25000;
    int burnIn = 5000;
    int blockSize = 400;
    int blockThreshold = 6000;
    int samplesDrawn = 25;
    bool outputPhi = false;
    int idIndex = -1;
    std::string idVariable;
    COutputSelection resultOutput;
    COutputSelection coefficientOutput;
    COutputSelection phiOutput;
    SpatialRegParams spatialParams;
    // The X and Y columns of the Primary File page and their missing-value
    // rules: a record of the table is used only when its X and Y pass them.
    std::string xColumn;
    std::string yColumn;
    std::string xMissingRule = "<None>";
    std::string yMissingRule = "<None>";

    bool HasDependentVariable() const { return !dependentVariable.empty(); }
    int GetIndependentCount() const { return static_cast<int>(independentVariables.size()); }
    bool IsMcmc() const { return estimationMethod == EstimationMethod::Mcmc; }
};

// A row of a record's field table for a member the record has from its
// model part (or of its own).
template <class Record, class Base, class T>
CSettingsField<Record> FieldOf(std::string key, int control, T Base::*member)
{
    static_assert(std::is_base_of_v<Base, Record>, "the member is the record's");
    return Field(std::move(key), control, static_cast<T Record::*>(member));
}

// The rows of a table whose keys are (or are not) among the given ones, in
// the table's order: a page that must read some keys before others.
template <class Record>
CFieldTable<Record> FieldsWithKeys(
    const CFieldTable<Record>& table, std::initializer_list<const char*> keys, bool among = true)
{
    CFieldTable<Record> rows;
    for (const CSettingsField<Record>& f : table) {
        bool found = false;
        for (const char* key : keys)
            found = found || f.key == key;
        if (found == among)
            rows.push_back(f);
    }
    return rows;
}

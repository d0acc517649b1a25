/*
 * Builds the model part that regression pages share and holds the small rules that go with it. A
 * page registers its template once, with its own first row placed above the common controls. When
 * a dialog is up, its combos are filled from the model settings, using enum values as list
 * positions. The remaining functions pick a dispersion list, a block sampling threshold and an
 * entry's name, and keep no state between calls.
 */
#include "routines/common/page/RegressionFieldListPage.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListPicker.h"

namespace {
// No nullptr ends this list, unlike the ones below, so it has to be filled with an explicit count.
// A page that passes 2 offers just the first two types.
const char* const kDependentTypes[]
    = {"Skewed (Poisson)", "Normal (OLS)", "Binomial Probit", "Binomial Logit (logistic)"};
const char* const kMethods[] = {"Maximum likelihood (MLE)", "Markov Chain Monte Carlo (MCMC)", nullptr};
const char* const kSpatialModels[] = {"None", "CAR", "SAR", nullptr};
const char* const kTestProcedures[] = {"Fixed", "Backward elimination", nullptr};
const char* const kPToRemove[] = {"0.1", "0.05", "0.01", "0.001", nullptr};
// The block sampling thresholds that a change of the spatial term sets.
constexpr int kThresholdCar = 6000;
constexpr int kThresholdOther = 2100;

// The dispersion lists by dependent type, without and with the empty entry
// that ends the binomial and normal lists of Regression I.
const std::vector<std::string> kDispersionSkewed = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal"};
// "Normal" sits before "Lognormal", so an index does not carry over between types: 3 is
// "Lognormal" in the skewed list but "Normal" here, where "Lognormal" is 4.
const std::vector<std::string> kDispersionNormal
    = {"Gamma", "Poisson", "Poisson with linear correction", "Normal", "Lognormal"};
const std::vector<std::string> kDispersionNormalEmpty
    = {"Gamma", "Poisson", "Poisson with linear correction", "Normal", "Lognormal", ""};
const std::vector<std::string> kDispersionBinomialEmpty
    = {"Gamma", "Poisson", "Poisson with linear correction", "Lognormal", ""};
} // namespace

namespace {
void BuildModelControls(CTemplateBuilder& b, const CRegressionPageControls& ids, const CRegressionPageStyle& style)
{
    b.BeginRow();
    LayoutListPicker(b, "Dependent variable:", ids.depLeft, ids.depAdd, ids.depRemove, ids.depRight);
    LayoutListPicker(b, "Independent variables:", ids.indLeft, ids.indAdd, ids.indRemove, ids.indRight);
    b.End();
    b.Grid(6,
        {ctl::Label("Type of dependent variable:"), ctl::Combo(ids.depType), ctl::Label("Type of dispersion estimate:"),
            ctl::Combo(ids.dispersion), ctl::Label("Type of estimation method:"), ctl::Combo(ids.method),
            ctl::Label("Spatial autocorrelation estimate:"), ctl::Combo(ids.spatial),
            ctl::Label("Type of test procedure:"), ctl::Combo(ids.test), ctl::Label("P-to-remove:"),
            ctl::Combo(ids.pToRemove, true)});
    b.BeginGroup(-1, "MCMC");
    b.Row({ctl::Check(ids.intercept, "Calculate intercept"), ctl::Check(ids.expanded, "Expanded output"),
        ctl::Check(ids.exposure, style.exposureCaption), ctl::Combo(ids.exposureVar)});
    // Twelve cells make two rows of three label-and-control pairs; the skip stands in for a label
    // so that the button lands in the last column.
    b.Grid(6,
        {ctl::Label("Number of iterations:"), ctl::Edit(ids.iterations), ctl::Label("Average block Size:"),
            ctl::Edit(ids.blockSize), ctl::Label("Burn in:"), ctl::Edit(ids.burnIn),
            ctl::Label("Block sampling threshold:"), ctl::Edit(ids.threshold), ctl::Label("Number of samples drawn:"),
            ctl::Edit(ids.samples), ctl::Skip(), ctl::Button(ids.advanced, "Advanced options")});
    b.Row({ctl::Check(ids.outputPhi, style.phiCaption), ctl::Label("ID:"), ctl::Combo(ids.idVar),
        ctl::Button(ids.savePhi, "Save phi")});
    b.End();
    b.BeginRow();
    if (style.coefficientsFirst) {
        b.Button(ids.saveCoeff, "Save estimated coefficients");
        b.Button(ids.saveOutput, "Save output");
    } else {
        b.Button(ids.saveOutput, "Save output ");
        b.Button(ids.saveCoeff, "Save estimated coefficients");
    }
    b.Stretch();
    b.End();
}
} // namespace

namespace regression_page {
// The builder runs from the stored lambda, which copies the ids and the function pointer but
// refers to the style. The style must therefore outlive the registration, and firstRow must not be
// null.
void RegisterRegressionPageTemplate(unsigned templateId, const CRegressionPageControls& ids,
    const CRegressionPageStyle& style, void (*firstRow)(CTemplateBuilder& b))
{
    RegisterDialogTemplate(templateId, {"", true, [ids, &style, firstRow](CTemplateBuilder& b) {
                                            b.BeginColumn();
                                            firstRow(b);
                                            BuildModelControls(b, ids, style);
                                            b.Stretch();
                                            b.End();
                                        }});
}

void FillRegressionModelCombos(
    CDialog& page, const CRegressionPageControls& ids, int dependentTypes, const CRegressionModelSettings& model)
{
    // Everything waits for the page's rules.
    for (int id : page.GetControlIds())
        page.EnableItem(id, false);
    // The cast enum value is the selected position, so the order of the strings has to follow the
    // enum. The count must not exceed the four entries of the array.
    page.FillComboN(ids.depType, kDependentTypes, dependentTypes, static_cast<int>(model.dependentType));
    page.FillCombo(ids.method, kMethods, static_cast<int>(model.estimationMethod));
    page.FillCombo(ids.spatial, kSpatialModels, static_cast<int>(model.spatialModel));
    page.FillCombo(ids.test, kTestProcedures, static_cast<int>(model.testProcedure));
    // Starts at position 2, "0.01", whatever the model settings hold.
    page.FillCombo(ids.pToRemove, kPToRemove, 2);
}

// Returns a reference to a list that lives as long as the program. The empty entry affects normal
// and binomial types only; binomial without it shares the skewed list.
const std::vector<std::string>& RegressionDispersionList(DependentType type, bool emptyEntry)
{
    switch (type) {
    case DependentType::Normal:
        return emptyEntry ? kDispersionNormalEmpty : kDispersionNormal;
    case DependentType::Probit:
    case DependentType::Logit:
        return emptyEntry ? kDispersionBinomialEmpty : kDispersionSkewed;
    default:
        return kDispersionSkewed;
    }
}

// CAR gives 6000; no spatial term and SAR both give 2100.
int BlockThresholdFor(SpatialTerm spatial)
{
    return spatial == SpatialTerm::Car ? kThresholdCar : kThresholdOther;
}

// A strict ordering fit for sorting: "abc" and "ABC" are equivalent, and "ab" comes before "ABC"
// as its prefix.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Without the cast, a negative char would be undefined behaviour in tolower.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// With two fields, index 1 takes the second name, while -1 or 2 counts as no entry: the name is
// then kept or cleared as keepWithoutEntry says.
void TakeEntryName(const std::vector<std::string>& fields, int index, bool keepWithoutEntry, std::string& name)
{
    if (index >= 0 && index < static_cast<int>(fields.size()))
        name = fields[static_cast<std::size_t>(index)];
    else if (!keepWithoutEntry)
        name.clear();
}
} // namespace regression_page

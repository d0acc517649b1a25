/*
 * Builds the page that sets up K-means and STAC, and turns it into the settings of a run. Clicks
 * are taken into m_fields, the seeds' choice is checked against the declared secondary file, and
 * the enabling rules then read the result. That check also runs after a load and whenever the data
 * changes, so record and box agree on a shown page. The STAC values live in their own dialog and
 * are saved between the selectors; MakeRunSettings brings m_fields, those values and the
 * selectors' choices together.
 */
#include "routines/hotspots/page/HotSpot2Dlg.h"

#include <algorithm>
#include <cstdlib>

#include "routines/hotspots/page/HotSpotFieldExchange.h"
#include "routines/hotspots/page/NnhControls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogTemplate.h"

namespace {
// Rows follow the page's selector enum, because Selection and GetSelector find a selector by
// position. The arrays below set the file order and may differ from it.
const CSelectorSpec kSelectors[CHotSpot2Dlg::SELECTOR_COUNT] = {
    {CHotSpot2Settings::kKMeanOutputPrefix, "K-Mean clustering", 128, IDC_SAVE_KMEAN},
    {CHotSpot2Settings::kKMeanEllipsePrefix, "K-Mean Ellipses", 30, IDC_SAVE_KMEAN_ELLIPSES},
    {CHotSpot2Settings::kKMeanHullPrefix, "K-Mean Convex Hull", 30, IDC_SAVE_KMEAN_HULL},
    {CHotSpot2Settings::kStacOutputPrefix, "STAC", 158, IDC_SAVE_STAC},
    {CHotSpot2Settings::kStacHullPrefix, "STAC Convex Hull", 30, IDC_SAVE_STAC_HULL},
};
// Selectors are loaded and saved in this order, the STAC parameters between.
const int kSelectorsBeforeStac[] = {CHotSpot2Dlg::KMEAN_ELLIPSE, CHotSpot2Dlg::KMEAN_OUT, CHotSpot2Dlg::KMEAN_HULL,
                                    CHotSpot2Dlg::STAC_OUT};
// Kept apart from the first four so that LoadFirst and SaveFirst can put the STAC parameters in
// between.
const int kSelectorsAfterStac[] = {CHotSpot2Dlg::STAC_HULL};

void RegisterHotSpot2Template()
{
    RegisterPageTemplate(IDD_HOTSPOT2, [](CTemplateBuilder& b) {
        b.BeginGroup(-1, "K-Means");
        b.Check(IDC_CALC_KMEAN, "K-Means Clustering (KMeans)");
        b.Grid(2,
            {ctl::Label("Clusters:"), ctl::Edit(IDC_KMEAN_CLUSTERS), ctl::Label("Separation:"),
                ctl::Combo(IDC_KMEAN_SEPARATION, true)});
        b.Check(IDC_KMEAN_USE_SEC, "Use secondary file for initial seeds");
        LayoutClusterOutputs(b, {IDC_KMEAN_CLUSTER_MULT, IDC_SAVE_KMEAN, IDC_SAVE_KMEAN_ELLIPSES, IDC_SAVE_KMEAN_HULL},
                             "Save convex hull to...");
        b.End();
        b.BeginGroup(-1, "STAC");
        b.Row({ctl::Check(IDC_CALC_STAC, "Spatial and Temporal Analysis of Crime (STAC)"),
            ctl::Button(IDC_STAC_PARAMETERS, "STAC Parameters")});
        b.Row({ctl::Label("Output unit:"), ctl::Combo(IDC_STAC_OUTPUT_UNIT)});
        b.Row({ctl::Button(IDC_SAVE_STAC, "Save ellipses to..."),
            ctl::Button(IDC_SAVE_STAC_HULL, "Save convex hull to...")});
        b.End();
    });
}
} // namespace

const char* const CHotSpot2Dlg::kCaption = "'Hot Spot' Analysis II";

// K-means and STAC need X and Y; each one's options wait for its tick,
// the seeds from a secondary file for its X and Y, the clusters' number and
// separation for no seeds.
CRecordPage<CHotSpot2Settings>::Rules CHotSpot2Dlg::EnablingRules()
{
    using S = CHotSpot2Settings;
    const auto kmean = Ticked(&S::calcKMean);
    const auto stac = Ticked(&S::calcStac);
    const auto xy = [](const CPageData& d) { return d.primaryXY; };
    Rules rules {
        TickNeeds<S>(IDC_CALC_KMEAN, xy),
        TickNeeds<S>(IDC_CALC_STAC, xy),
        EnableWhen<S>(IDC_KMEAN_USE_SEC, [](const S& s, const CPageData& d) { return s.calcKMean && d.secondaryXY; }),
    };
    for (int id : {IDC_SAVE_KMEAN, IDC_SAVE_KMEAN_ELLIPSES, IDC_SAVE_KMEAN_HULL})
        rules.push_back(EnableWhen<S>(id, kmean));
    // Seeds from the secondary file close both controls. With K-means ticked and the seeds' box
    // clear they are open; ticking the box greys them, and DropSeedsWithoutSecondary opens them
    // again when it clears the tick and the rules are applied.
    for (int id : {IDC_KMEAN_CLUSTERS, IDC_KMEAN_SEPARATION})
        rules.push_back(EnableWhen<S>(id, [](const S& s, const CPageData&) { return s.calcKMean && !s.kMeanUseSec; }));
    for (int id : {IDC_STAC_PARAMETERS, IDC_STAC_OUTPUT_UNIT, IDC_SAVE_STAC, IDC_SAVE_STAC_HULL})
        rules.push_back(EnableWhen<S>(id, stac));
    return rules;
}

CHotSpot2Dlg::CHotSpot2Dlg(CPageOwner* owner)
    : CRecordPage(IDD_HOTSPOT2, kCaption, owner, EnablingRules()), m_selectors(this, kSelectors)
{
    m_saveNeedsValidControls = true;
    RegisterHotSpot2Template();
    m_stacDlg = std::make_unique<CStacParamsDlg>(this);
    // The order of the three steps matters. TakeRow puts the click into the record, the seeds'
    // check reads that record and may change it, and the rules must see the final state. Ticking
    // K-means again after the secondary file has gone clears an old seeds' tick first, so the
    // number of clusters and the separation open at once.
    for (unsigned id : {IDC_CALC_KMEAN, IDC_KMEAN_USE_SEC, IDC_CALC_STAC})
        MapCommand(id, BN_CLICKED, [this, id] {
            TakeRow(static_cast<int>(id));
            DropSeedsWithoutSecondary();
            ApplyEnabling();
        });
    MapCommand(IDC_STAC_PARAMETERS, BN_CLICKED, [this] { OnStacParameters(); });
}

CHotSpot2Dlg::~CHotSpot2Dlg() = default;

// strtod reads as far as the text looks like a number and gives 0 when it finds none. So "2.5"
// gives 2.5 and "3 x" gives 3.0, while an empty text, "abc" and "-1" all end at 4.0.
double CHotSpot2Dlg::SeparationOf(const std::string& text)
{
    const double value = std::strtod(text.c_str(), nullptr);
    return value > 0.0 ? value : 4.0;
}

bool CHotSpot2Dlg::OnInitDialog()
{
    CChildDlg::OnInitDialog();
    // The range is set before the position, and the position is clamped to it: a stored 0 shows as
    // 1 and a stored 7 as 3. The clamp changes the slider, not the record.
    SliderSetRange(IDC_KMEAN_CLUSTER_MULT, 1, 3);
    SliderSetPos(IDC_KMEAN_CLUSTER_MULT, std::clamp(m_fields.kMeanClusterMult, 1, 3));
    ComboResetContent(IDC_KMEAN_SEPARATION);
    // Offers "1.0" to "10.0". The record keeps the separation as text, and SeparationOf makes the
    // number from it.
    for (int k = 1; k <= 10; ++k)
        ComboAddString(IDC_KMEAN_SEPARATION, std::to_string(k) + ".0");
    FillCombo(IDC_STAC_OUTPUT_UNIT, kMeasureUnitList, static_cast<int>(m_fields.stacOutputUnit));
    UpdateData(false);
    ApplyEnabling();
    return true;
}

void CHotSpot2Dlg::DoDataExchange(CDataExchange* dx)
{
    CChildDlg::DoDataExchange(dx);
    ExchangeHotSpotFields(dx, CHotSpot2Settings::Fields(), m_fields);
    // Derived on saving alone, after the walk has taken the new text into kMeanSeparation. Before
    // the walk it would work from the previous text.
    if (dx->m_bSaveAndValidate)
        m_fields.kMeanClusterSep = SeparationOf(m_fields.kMeanSeparation);
}

bool CHotSpot2Dlg::LoadFirst(const std::string& file)
{
    // Any failed step ends the chain, leaves the later parts unread and returns false. SaveFirst
    // goes through the same three steps in the same order.
    return m_selectors.Load(file, kSelectorsBeforeStac)
        && m_stacDlg->LoadParameters(this, CHotSpot2Settings::kStacParamsPrefix, file)
        && m_selectors.Load(file, kSelectorsAfterStac);
}

bool CHotSpot2Dlg::SaveFirst(const std::string& file)
{
    return m_selectors.Save(file, kSelectorsBeforeStac)
        && m_stacDlg->SaveParameters(this, CHotSpot2Settings::kStacParamsPrefix, file)
        && m_selectors.Save(file, kSelectorsAfterStac);
}

void CHotSpot2Dlg::AfterLoad()
{
    // Without a window there is no slider to move; OnInitDialog places it later from the loaded
    // record.
    if (!IsWindow())
        return;
    SliderSetPos(IDC_KMEAN_CLUSTER_MULT, std::clamp(m_fields.kMeanClusterMult, 1, 3));
    DropSeedsWithoutSecondary();
}

void CHotSpot2Dlg::OnDataDeclared()
{
    DropSeedsWithoutSecondary();
}

void CHotSpot2Dlg::DropSeedsWithoutSecondary()
{
    // Record and box are cleared together: if the box kept its tick, the next exchange would bring
    // the choice back into the record. While K-means is off the choice is left alone, and the
    // click handler checks it when K-means is ticked again.
    if (IsWindow() && m_fields.calcKMean && m_fields.kMeanUseSec && !GetPageData().secondaryXY) {
        m_fields.kMeanUseSec = false;
        CheckDlgButton(IDC_KMEAN_USE_SEC, 0);
    }
}

void CHotSpot2Dlg::OnStacParameters()
{
    // A page without an owner counts as not spherical, which leaves the conversion box greyed. The
    // flag has to be set before DoModal, since the dialog reads it while opening.
    m_stacDlg->SetSpherical(GetOwner() && GetOwner()->HasSphericalCoordinates());
    m_stacDlg->DoModal();
}

std::shared_ptr<const CRoutineSettings> CHotSpot2Dlg::MakeRunSettings(const CRunContext& context)
{
    // A copy for the run, so later changes on the page leave it as it is. The STAC values and the
    // output choices aren't part of m_fields and are added below.
    auto s = std::make_shared<CHotSpot2Settings>(m_fields);
    s->stac = m_stacDlg->m_params;
    s->kmeanOut = m_selectors.Selection(KMEAN_OUT, context);
    s->kmeanEllipse = m_selectors.Selection(KMEAN_ELLIPSE, context);
    s->kmeanHull = m_selectors.Selection(KMEAN_HULL, context);
    s->stacOut = m_selectors.Selection(STAC_OUT, context);
    s->stacHull = m_selectors.Selection(STAC_HULL, context);
    return s;
}

CPageRegistration CHotSpot2Dlg::Registration()
{
    CPageRegistration page;
    page.caption = kCaption;
    page.templateId = IDD_HOTSPOT2;
    page.create = [](CPageOwner* owner) { return std::make_unique<CHotSpot2Dlg>(owner); };
    page.rows = HotSpot2Rows();
    return page;
}

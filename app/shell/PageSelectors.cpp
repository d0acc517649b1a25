/*
 * Builds one output selector per spec, in the same order, so one index reaches a selector, its key
 * prefix and its format mask. A button press arrives at Open, while a run reads the choice through
 * Selection. The specs are only viewed, so the table must outlive this object.
 */
#include "app/shell/PageSelectors.h"

#include "app/shell/MainDlg.h"

CPageSelectors::CPageSelectors(CChildDlg* page, std::span<const CSelectorSpec> specs) : m_page(page), m_specs(specs)
{
    for (const CSelectorSpec& spec : specs)
        m_selectors.push_back(MakeOutputSelector(page, spec.mask, spec.caption ? spec.caption : ""));
    // The handler keeps this pointer, so the object must stay in place while the page can send
    // commands.
    for (int i = 0; i < static_cast<int>(specs.size()); ++i)
        page->MapCommand(specs[static_cast<std::size_t>(i)].button, BN_CLICKED, [this, i] { Open(i); });
}

bool CPageSelectors::Load(const std::string& file, std::span<const int> order)
{
    // A failure leaves the selectors earlier in the order loaded; nothing is rolled back.
    for (int i : order)
        if (!m_selectors[static_cast<std::size_t>(i)]->LoadParameters(m_page, Spec(i).prefix, file))
            return false;
    return true;
}

bool CPageSelectors::Save(const std::string& file, std::span<const int> order) const
{
    for (int i : order)
        if (!m_selectors[static_cast<std::size_t>(i)]->SaveParameters(m_page, Spec(i).prefix, file))
            return false;
    return true;
}

void CPageSelectors::Open(int index)
{
    CSaveOutputDlg& selector = *m_selectors[static_cast<std::size_t>(index)];
    // An owner that is not a CMainDlg gives a null cast, which turns KML off.
    if (Spec(index).mask != OUTPUT_DBF) {
        auto* main = dynamic_cast<CMainDlg*>(m_page->GetOwner());
        selector.EnableKml(main && main->GetCoordinateType() == 1);
    }
    selector.DoModal();
}

COutputSelection CPageSelectors::Selection(int index, const CRunContext& context) const
{
    return m_selectors[static_cast<std::size_t>(index)]->GetRunSelection(context);
}

/*
 * Keeps caption colours by tab index, apart from the tabs themselves: a setter stores the colour,
 * recolours the tabs that exist and repaints, so a colour may be set before its tab is there.
 */
#include "app/shell/ColorTabCtrl.h"

void CColorTabCtrl::SetTabColor(int index, COLORREF colour)
{
    if (index < 0)
        return;
    if (static_cast<std::size_t>(index) >= m_colors.size())
        m_colors.resize(static_cast<std::size_t>(index) + 1);
    m_colors[static_cast<std::size_t>(index)] = colour;
    ApplyColors();
}

void CColorTabCtrl::SetDefaultColor(COLORREF colour)
{
    m_defaultColor = colour;
    ApplyColors();
}

COLORREF CColorTabCtrl::GetTabColor(int index) const
{
    // A stored black (0) still counts as set.
    if (index >= 0 && static_cast<std::size_t>(index) < m_colors.size() && m_colors[static_cast<std::size_t>(index)])
        return *m_colors[static_cast<std::size_t>(index)];
    return m_defaultColor;
}

void CColorTabCtrl::ApplyColors()
{
    for (int i = 0; i < GetItemCount(); ++i)
        ApplyTextColor(i, GetTabColor(i));
    Invalidate();
}

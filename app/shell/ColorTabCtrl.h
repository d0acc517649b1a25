#pragma once
// A tab control whose captions are drawn in colours of their own: one colour
// per tab, the default colour for tabs without one.
#include <optional>
#include <vector>

#include "platform/ui/TabCtrl.h"

class CColorTabCtrl : public CTabCtrl {
public:
    CColorTabCtrl() = default;

    void SetTabColor(int index, COLORREF colour);
    void SetDefaultColor(COLORREF colour);
    COLORREF GetDefaultColor() const { return m_defaultColor; }
    // The colour the tab's caption is drawn in.
    COLORREF GetTabColor(int index) const;

    // Applies the colours to the control (after it was attached).
    void ApplyColors();

protected:
    void OnItemsChanged() override { ApplyColors(); }

private:
    COLORREF m_defaultColor = RGB(0, 0, 0);
    std::vector<std::optional<COLORREF>> m_colors;
};

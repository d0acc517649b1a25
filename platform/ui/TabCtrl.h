#pragma once
// Tab controls: a row of tabs above (or, with vertical tabs, beside) an area
// in which the owner places its pages as child windows of the control.
// Captions are kept as given: "&" is shown as it is, not as a mnemonic.
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Geometry.h"

class QTabBar;

// The widget of a tab control (made by the dialog templates or directly).
class CTabControlWidget : public QWidget {
public:
    explicit CTabControlWidget(QWidget* parent = nullptr);

    QTabBar* TabBar() const { return m_bar; }
    // Called when the user selects another tab (not when the program does).
    void SetSelChangeHandler(std::function<void()> handler) { m_onSelChange = std::move(handler); }

    int InsertTab(int index, const std::string& caption);
    bool RemoveTab(int index);
    void RemoveAll();
    int Count() const;
    std::string Caption(int index) const;
    bool SetCaption(int index, const std::string& caption);
    int Current() const;
    // Selects without notifying.
    bool SetCurrent(int index);
    void SetTextColor(int index, const QColor& colour);
    QColor TextColor(int index) const;
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }
    // Height of one row of tabs (for vertical tabs: the width of a column).
    int RowHeight() const;
    int RowCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Places the row of tabs again (after a font change).
    void PlaceBar();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTabBar* m_bar;
    std::vector<std::string> m_captions;
    std::function<void()> m_onSelChange;
    bool m_vertical = false;
    bool m_programmatic = false;
};

// The class-library view of a tab control. It does not own the control.
class CTabCtrl {
public:
    CTabCtrl() = default;
    virtual ~CTabCtrl() = default;
    CTabCtrl(const CTabCtrl&) = delete;
    CTabCtrl& operator=(const CTabCtrl&) = delete;

    // Takes over the control (false when the widget is no tab control).
    bool Attach(QWidget* control);
    CTabControlWidget* GetControl() const { return m_control.data(); }
    QWidget* GetWidget() const { return m_control.data(); }
    bool IsWindow() const { return !m_control.isNull(); }

    int InsertItem(int index, const std::string& caption);
    bool DeleteItem(int index);
    bool DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    // Selects the tab without a selection-change notification; returns the
    // previous selection (-1 when the index is bad).
    int SetCurSel(int index);
    // The caption, cut to maxChars characters.
    std::string GetItemText(int index, int maxChars = 40) const;
    bool SetItemText(int index, const std::string& caption);
    int GetRowCount() const;
    // Height of a row of tabs (18 when it cannot be measured).
    int GetRowHeight() const;
    bool IsVertical() const;
    CRect GetClientRect() const;
    void MoveWindow(int x, int y, int width, int height);
    void Invalidate();
    void SetFont(const QFont& font);

protected:
    // Applies a caption colour to the tab (used by coloured tab controls).
    void ApplyTextColor(int index, COLORREF colour);
    virtual void OnItemsChanged() {}

private:
    QPointer<CTabControlWidget> m_control;
};

// Cuts text to at most maxChars characters (UTF-8 sequences are kept whole).
std::string CutCaption(const std::string& text, int maxChars);

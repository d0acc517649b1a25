#pragma once
// The output selectors of a settings page, made from the page's table: each
// with its key prefix, caption, offered formats and the button that opens it
// (pressing it opens the selector). They load and save in an order the page
// gives, and a selector that offers layers offers KML only while the data are
// spherical, both when it opens and in the selection a run takes.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"

class CChildDlg;
struct CRunContext;

struct CSelectorSpec {
    const char* prefix;
    const char* caption; // none: the selector's own
    int mask;
    unsigned button;
};

class CPageSelectors {
public:
    // One selector per spec, owned by the page's window.
    CPageSelectors(CChildDlg* page, std::span<const CSelectorSpec> specs);

    CSaveOutputDlg* operator[](int index) const { return m_selectors[static_cast<std::size_t>(index)].get(); }
    const CSelectorSpec& Spec(int index) const { return m_specs[static_cast<std::size_t>(index)]; }

    // The selectors of the order under their prefixes; false at the first
    // that fails.
    bool Load(const std::string& file, std::span<const int> order);
    bool Save(const std::string& file, std::span<const int> order) const;
    // Shows selector i (its button was pressed).
    void Open(int index);
    // Selector i's choice for a run on data of the context's coordinate system.
    COutputSelection Selection(int index, const CRunContext& context) const;

private:
    CChildDlg* m_page;
    std::span<const CSelectorSpec> m_specs;
    std::vector<std::unique_ptr<CSaveOutputDlg>> m_selectors;
};

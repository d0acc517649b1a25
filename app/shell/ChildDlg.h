#pragma once
// The base of every settings page: a property page with its own settings and
// a title that is at once its tab caption, its section in parameter files and
// its topic for DDE clients. A page loads and saves its settings, answers DDE
// pokes, requests and commands, enables its controls from what the data-setup
// pages declare (recomputed each time it is shown), and scrolls when its
// window is smaller than its controls.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "app/scripting/DdePokeItem.h"
#include "app/shell/PageOwner.h"
#include "platform/ui/Dialog.h"

// Parameter values are read into a buffer of this many characters.
constexpr int kParamBufferSize = 1024;

// A key of the page's section as its loads read it: the value's type (the
// value the key was read as), its control, and for a choice the values it
// takes (or that its entries come from the data).
struct CKeyRead {
    FieldValue value;
    int control = 0;
    FieldControl how = FieldControl::None;
    std::vector<int> choices;
    bool entriesFromData = false;
};

class CChildDlg : public CPropertyPage {
public:
    CChildDlg(unsigned templateId, const std::string& title, CPageOwner* owner);
    ~CChildDlg() override;

    const std::string& GetTitle() const { return m_title; }
    CPageOwner* GetOwner() const { return m_pOwner; }
    bool IsClosing() const { return m_bClosing; }

    using CDialog::Create;
    // --- operations pages override, in this order ---
    // Creates the page window from its template as a child of the parent.
    virtual bool Create(QWidget* parent);
    // Help text on the page's DDE items (none by default).
    virtual void GetDdeItemHelp(std::string& text);
    // A poke from a DDE client (on the DDE thread): ApplyDdeItem runs on the
    // user-interface thread while the caller waits; a result other than 0
    // posts WM_PAGE_DDE_UPDATE with it to the page. The caller must hold no
    // named lock.
    virtual int DdePoke(const CDdePokeItem& item);
    // Why the last poke was not taken, when the page said (else empty); read
    // on the user-interface thread.
    const std::string& GetDdeRefusal() const { return m_ddeRefusal; }
    virtual bool DdeRequest(const std::string& item, std::string& text);
    // "SELECT" posts WM_PAGE_DDE_UPDATE with 0 (the page is shown); any
    // other command fails.
    virtual bool DdeExecute(const std::string& command);
    virtual bool LoadParameters(const std::string& file);
    virtual bool SaveParameters(const std::string& file);
    // Why the last LoadParameters failed, when the page can tell (empty otherwise).
    virtual std::string GetLoadError() const { return std::string(); }
    virtual void OnHidePage();
    virtual void OnHidePageAlt();
    // Called each time the page is shown, with what the data-setup pages
    // declare.
    virtual void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection, bool secondaryX, bool secondaryY) = 0;
    // After a parameter file was loaded: unticks what the file ticked but
    // the data-setup pages give no variable for, and says what (one line,
    // "Moran's I, Geary's C: no intensity variable", or empty for nothing).
    std::string DropTicksAfterLoad();
    // After a parameter file was loaded (and its dropped ticks said): the
    // page takes what the data-setup pages declare now, as when it is shown,
    // so that its record holds everything its routines read (an entry whose
    // meaning follows the declared files, a list of a declared table's
    // fields) whether or not the page is ever shown before Compute.
    void DeclareDataAfterLoad();
    // A value a load read outside its field's range and cut to it: said in
    // the load's summary (with the dropped ticks).
    void NoteValueCut(const std::string& line) const;
    // The keys of the page's section its loads have read through its field
    // tables (app/shell/FieldExchange.h), each once, with what it takes.
    void NoteKeyRead(const std::string& key, CKeyRead read) const;
    const std::map<std::string, CKeyRead>& GetKeysRead() const { return m_keysRead; }
    // True when a routine of the page needs the node ids of the Measurement
    // Parameters page's street network (a single-directional network is
    // then built with them). None by default.
    virtual bool NeedsNetworkNodeIds() const { return false; }
    // Interprets a poke; 0 rejects it.
    virtual int ApplyDdeItem(const CDdePokeItem& item);
    // The reason a poke is not taken, for the client (ApplyDdeItem).
    void SetDdeRefusal(const std::string& reason) { m_ddeRefusal = reason; }
    virtual void RefreshAfterDde(int result);
    virtual void SetClosing(bool closing);
    // At Compute, on the user-interface thread after the page's data
    // exchange: the record of the settings the page's routines run with
    // (they copy it; the page is not read again during the run). None: the
    // page starts no routine.
    virtual std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context);

    // Takes the dialog data, hides the page, then OnHidePageAlt (alternate)
    // or OnHidePage.
    void HidePage(bool alternate = false);

    // --- parameter files: section = the page's title ---
    std::string ReadParam(const std::string& file, const std::string& key, const std::string& defaultValue) const;
    int ReadIntParam(const std::string& file, const std::string& key, int defaultValue) const;
    double ReadDoubleParam(const std::string& file, const std::string& key, double defaultValue) const;
    bool ReadBoolParam(const std::string& file, const std::string& key, bool defaultValue) const;
    bool WriteParam(const std::string& file, const std::string& key, const std::string& text) const;
    bool WriteIntParam(const std::string& file, const std::string& key, int value) const;
    bool WriteDoubleParam(const std::string& file, const std::string& key, double value) const;
    bool WriteBoolParam(const std::string& file, const std::string& key, bool value) const;

    // --- layout ---
    // The rectangle of the page's controls at their smallest readable size,
    // worked out when asked (the pages' layouts are not asked for their
    // sizes when the window is made: most pages are never shown).
    CRect GetContentRect() const;
    int GetScrollPosH() const;
    int GetScrollPosV() const;
    bool IsHorizontalBarShown() const;
    bool IsVerticalBarShown() const;
    // Paints the page's own background (nullopt: the default).
    void SetBackgroundBrush(std::optional<COLORREF> colour);

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnSize(int type, int cx, int cy) override;
    // Asks the owner for the data flags (see the members).
    void RecomputeDataFlags();
    // With the data flags just computed: the ticks a page drops for want of
    // a variable (see DropTicksAfterLoad). None by default.
    virtual std::string DropTicksWithoutData() { return std::string(); }

    // Members, in order.
    CPageOwner* m_pOwner;
    // The lines of NoteValueCut since the last summary.
    mutable std::vector<std::string> m_valueCuts;
    // NoteKeyRead's keys.
    mutable std::map<std::string, CKeyRead> m_keysRead;
    std::string m_title;
    bool m_bClosing = false;
    // Data flags: whether the primary and secondary input assign each variable.
    // The direction flags always; the others only when the primary input
    // assigns no direction (otherwise they stay false).
    bool m_bPrimaryX = false;
    bool m_bPrimaryY = false;
    bool m_bPrimaryIntensity = false;
    bool m_bPrimaryWeight = false;
    bool m_bPrimaryDirection = false;
    bool m_bPrimaryTime = false;
    bool m_bSecondaryX = false;
    bool m_bSecondaryY = false;
    bool m_bSecondaryIntensity = false;
    bool m_bSecondaryWeight = false;
    bool m_bSecondaryDirection = false;
    bool m_bSecondaryTime = false;
    std::optional<COLORREF> m_backgroundBrush;
    int m_nHScrollPos = 0;
    int m_nVScrollPos = 0;

private:
    bool m_hiding = false;
    std::string m_ddeRefusal;
};

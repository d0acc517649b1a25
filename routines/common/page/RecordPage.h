#pragma once
// A settings page that owns its record (the base of the declarative pages
// of every tab): the record's field table (app/calc/SettingsFields.h) binds
// each control to its option, and the page's load, save and data exchange
// walk it; the page's enabling rules are
// a table too (control -> condition on the record and on what the data-setup
// pages declare), run each time the page is shown, after a load and after a
// control the rules read has changed. A page gives its template, its rules
// and whatever it does beyond them:
//
//     CMyDlg::CMyDlg(CPageOwner* owner)
//         : CRecordPage(IDD_MY_PAGE, kCaption, owner, {
//               TickNeeds<S>(IDC_MY_CALC, [](const CPageData& d) { return d.primaryXY; }),
//               EnableWhen<S>(IDC_MY_UNIT, [](const S& s, const CPageData&) { return s.calc; }),
//           })
//     {
//         ReapplyOn(IDC_MY_CALC);
//     }
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"

// What the data-setup pages declare, as enabling rules read it.
struct CPageData {
    // The primary (secondary) input assigns X and Y.
    bool primaryXY = false;
    bool secondaryXY = false;
    bool primaryIntensity = false;
    bool primaryWeight = false;
    // The primary input assigns a direction (its points are bearings).
    bool primaryDirection = false;
    // The primary input assigns a time, the secondary input a weight and an
    // intensity (asked each time the page is shown).
    bool primaryTime = false;
    bool secondaryWeight = false;
    bool secondaryIntensity = false;
    // The Reference File page defines a grid (asked when the page is built,
    // and each time it is shown when the page says so).
    bool referenceGrid = false;
    // Another page holds the run lock this page's box shares with it (the
    // two "Calibrate model" boxes: at most one is ticked).
    bool runLocked = false;
};

// A block a page keeps ahead of its record's keys (an output selector, a
// data file's or a kernel's dialog) with the prefix of its keys: loaded and
// saved through the block's own LoadParameters and SaveParameters.
class CPageBlock {
public:
    template <class Block>
    CPageBlock(Block& block, const char* prefix)
        : m_prefix(prefix), m_load([&block](const CChildDlg* page, const std::string& key, const std::string& file) {
              return block.LoadParameters(page, key, file);
          }),
          m_save([&block](const CChildDlg* page, const std::string& key, const std::string& file) {
              return block.SaveParameters(page, key, file);
          })
    {
    }

    bool Load(const CChildDlg* page, const std::string& file) const { return m_load(page, m_prefix, file); }
    bool Save(const CChildDlg* page, const std::string& file) const { return m_save(page, m_prefix, file); }

private:
    using Exchange = std::function<bool(const CChildDlg*, const std::string&, const std::string&)>;
    std::string m_prefix;
    Exchange m_load;
    Exchange m_save;
};

// One enabling rule: the control is enabled while the condition holds (and
// the data it needs are declared).
template <class Record>
struct CEnableRule {
    int control = 0;
    std::function<bool(const Record&, const CPageData&)> when;
    // For a check box of the record's table: the data it needs; its tick is
    // dropped when they are not declared.
    std::function<bool(const CPageData&)> needs;

    bool Enabled(const Record& record, const CPageData& data) const
    {
        return (!needs || needs(data)) && (!when || when(record, data));
    }
};

// The conditions rules share: the record's option (a tick) holds; the
// primary input assigns X and Y.
template <class Record> auto Ticked(bool Record::*option)
{
    return [option](const Record& record, const CPageData&) { return record.*option; };
}
template <class Record> bool PrimaryXY(const Record&, const CPageData& data)
{
    return data.primaryXY;
}

template <class Record>
CEnableRule<Record> EnableWhen(int control, std::function<bool(const Record&, const CPageData&)> when)
{
    return CEnableRule<Record> {control, std::move(when), {}};
}

// A check box that needs data: disabled and unticked without them (and
// disabled too while the condition, if any, fails).
template <class Record>
CEnableRule<Record> TickNeeds(int control, std::function<bool(const CPageData&)> needs,
    std::function<bool(const Record&, const CPageData&)> when = {})
{
    return CEnableRule<Record> {control, std::move(when), std::move(needs)};
}

template <class Record> class CRecordPage : public CChildDlg {
public:
    using Rules = std::vector<CEnableRule<Record>>;

    // The table: the rows the page shows, loads and saves (the record's
    // whole table; a record several pages share gives each its part).
    CRecordPage(unsigned templateId, const std::string& title, CPageOwner* owner, Rules rules)
        : CRecordPage(templateId, title, owner, std::move(rules), Record::Fields())
    {
    }
    CRecordPage(
        unsigned templateId, const std::string& title, CPageOwner* owner, Rules rules, const CFieldTable<Record>& table)
        : CChildDlg(templateId, title, owner), m_rules(std::move(rules)), m_table(table)
    {
        if (owner)
            m_data.referenceGrid = owner->IsReferenceGridDefined();
    }

    // The settings the page shows (tests set them as the user would and then
    // call UpdateData(false)).
    Record& Fields() { return m_fields; }
    const Record& Fields() const { return m_fields; }
    const CPageData& GetPageData() const { return m_data; }

    void DoDataExchange(CDataExchange* dx) override
    {
        CChildDlg::DoDataExchange(dx);
        ExchangeFields(dx, m_table, m_fields);
    }

    // What the page keeps ahead of the record's keys (LoadFirst, SaveFirst),
    // then the record's keys in its table's order.
    bool LoadParameters(const std::string& file) override
    {
        if (!LoadFirst(file))
            return false;
        LoadFields(*this, file, m_table, m_fields);
        AfterLoad();
        if (IsWindow()) {
            UpdateData(false);
            ApplyEnabling();
        }
        return true;
    }

    bool SaveParameters(const std::string& file) override
    {
        if (m_saveTakesControls && IsWindow() && !UpdateData(true) && m_saveNeedsValidControls)
            return false;
        return SaveFirst(file) && SaveFields(*this, file, m_table, m_fields);
    }

    // The data declared: ticks that lose their data are dropped, the
    // controls shown as the record holds them and the rules run.
    void EnableControls(bool primaryX, bool primaryY, bool primaryIntensity, bool primaryWeight, bool primaryDirection,
                        bool secondaryX, bool secondaryY) override
    {
        m_data.primaryXY = primaryX && primaryY;
        m_data.secondaryXY = secondaryX && secondaryY;
        m_data.primaryIntensity = primaryIntensity;
        m_data.primaryWeight = primaryWeight;
        m_data.primaryDirection = primaryDirection;
        m_data.primaryTime = m_bPrimaryTime;
        m_data.secondaryWeight = m_bSecondaryWeight;
        m_data.secondaryIntensity = m_bSecondaryIntensity;
        if (m_askGridWhenShown && GetOwner())
            m_data.referenceGrid = GetOwner()->IsReferenceGridDefined();
        m_dataDeclared = true;
        if (m_takeControlsFirst && IsWindow())
            UpdateData(true);
        DropTicksWithoutTheirData();
        OnDataDeclared();
        if (IsWindow())
            UpdateData(false);
        ApplyEnabling();
    }

    // Enables each control of the rules as its condition says.
    void ApplyEnabling()
    {
        if (!IsWindow())
            return;
        for (const CEnableRule<Record>& rule : m_rules)
            EnableItem(rule.control, rule.Enabled(m_fields, m_data));
        OnRulesApplied();
    }

    // At Compute: a copy of the record (none when the record is no routine's:
    // the page starts no routine).
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override
    {
        if constexpr (std::is_base_of_v<CRoutineSettings, Record>)
            return std::make_shared<Record>(m_fields);
        else
            return CChildDlg::MakeRunSettings(context);
    }

protected:
    // The control's command takes the controls' values and runs the rules.
    void ReapplyOn(int control, unsigned code = BN_CLICKED)
    {
        MapCommand(static_cast<unsigned>(control), code, [this] {
            UpdateData(true);
            ApplyEnabling();
        });
    }

    // Takes only the value of the rows of the control (a check box, a radio
    // group by its first button, a list): a value typed elsewhere is neither
    // taken nor refused until the page takes all of them.
    void TakeRow(int control)
    {
        if (!IsWindow())
            return;
        CDataExchange dx(this, true);
        for (const CSettingsField<Record>& f : m_table) {
            if (f.control != control || f.how == FieldControl::None || f.how == FieldControl::Edit)
                continue;
            FieldValue value = f.get(m_fields);
            field_exchange_detail::Exchange(&dx, f.control, f.how, f.range, value, f.choices);
            f.set(m_fields, value);
        }
    }
    // The control's command takes its row's value (row: the first button of
    // its radio group; the control itself by default) and runs the rules.
    void ReapplyTaking(int control, int row = 0, unsigned code = BN_CLICKED)
    {
        MapCommand(static_cast<unsigned>(control), code, [this, taken = row ? row : control] {
            TakeRow(taken);
            ApplyEnabling();
        });
    }
    // Unticks each check box whose data are not declared.
    void DropTicksWithoutTheirData()
    {
        for (const CEnableRule<Record>& rule : m_rules)
            if (rule.needs && !rule.needs(m_data))
                DropTick(rule.control);
    }
    // Whether the data-setup pages' declarations have reached the page (it
    // was shown at least once).
    bool IsDataDeclared() const { return m_dataDeclared; }

    // The blocks kept ahead of the record's keys, in the parameter files'
    // order: the default LoadFirst and SaveFirst load and save them, each
    // under its prefix, and stop at the first that fails.
    virtual std::vector<CPageBlock> Blocks() { return {}; }
    virtual bool LoadFirst(const std::string& file)
    {
        for (const CPageBlock& block : Blocks())
            if (!block.Load(this, file))
                return false;
        return true;
    }
    virtual bool SaveFirst(const std::string& file)
    {
        for (const CPageBlock& block : Blocks())
            if (!block.Save(this, file))
                return false;
        return true;
    }
    // After the keys were read (before the controls show them).
    virtual void AfterLoad() {}
    // In EnableControls, after the ticks without data were dropped and
    // before the controls show the record.
    virtual void OnDataDeclared() { }
    // After the rules ran on a shown page: controls that follow something
    // other than the record (a dialog's choices).
    virtual void OnRulesApplied() { }

    Record m_fields;
    CPageData m_data;
    // EnableControls takes the controls' values before it drops ticks (else
    // the record stands as it is).
    bool m_takeControlsFirst = false;
    // A save is refused while a control holds a value the page does not
    // take (else the record as it stands is saved).
    bool m_saveNeedsValidControls = false;
    // A save takes the controls' values first (else it writes the record as
    // the page's handlers keep it).
    bool m_saveTakesControls = true;
    // The page asks whether a grid is defined each time it is shown (else
    // only when it is built).
    bool m_askGridWhenShown = false;

private:
    // Unticks the check box's option.
    void DropTick(int control)
    {
        for (const CSettingsField<Record>& f : m_table)
            if (f.control == control && std::holds_alternative<bool>(f.get(m_fields)))
                f.set(m_fields, FieldValue(false));
    }

    Rules m_rules;
    const CFieldTable<Record>& m_table;
    bool m_dataDeclared = false;
};

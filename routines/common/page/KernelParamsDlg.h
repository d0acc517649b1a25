#pragma once
// The kernel-parameter dialog pages open modally: the kernel, its bandwidth
// (adaptive by a minimum sample size, or a fixed interval) and the unit of
// the densities, with what each owner adds (the file to interpolate and the
// sensitivity of the risk-adjusted clustering, the output units and the
// distance bins of a decay-curve calibration). Its owner page saves and
// loads the values in its own section under a key prefix of its own.
//
// What differs between the owners is their form: the template, the rows, the
// record's field table (keys in the order they are written), the lists, the
// choices that enable controls and what every opening resets.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/SettingsFields.h"
#include "app/shell/AppDialog.h"
#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "routines/common/FieldRows.h"
#include "platform/ui/DataExchange.h"

// One row of the dialog's grid: a label and a control, or two controls side
// by side (an interval and its unit).
struct CKernelParamsRow {
    const char* label = "";
    int control = 0;
    bool edit = false; // an edit box; otherwise a combo box
    int second = 0;    // 0: none
    bool secondEdit = false;
};

// A combo whose first item enables some controls and whose other items
// enable others (adaptive or fixed bandwidth, bins by count or by distance).
struct CKernelParamsChoice {
    int combo = 0;
    std::vector<int> onFirst;
    std::vector<int> onOther;
};

// Registers the dialog's template: the rows in a grid, then OK and Cancel.
void RegisterKernelParamsTemplate(unsigned templateId, const std::string& caption, const std::vector<CKernelParamsRow>& rows);
// "Primary", "Secondary" and a null pointer: the file combo's list.
const char* const* KernelParamsFileNames();

template <class Record>
struct CKernelParamsForm {
    unsigned templateId = 0;
    std::string caption;
    std::vector<CKernelParamsRow> rows;
    // Every value with its key (after the owner's prefix) and control, in
    // the order the keys are written.
    CFieldTable<Record> fields;
    // The combos' lists, each ending with a null pointer.
    std::vector<std::pair<int, const char* const*>> lists;
    // The file combo (0: none): "Primary", and "Secondary" only when the
    // secondary file has X and Y.
    int fileCombo = 0;
    std::vector<CKernelParamsChoice> choices;
    // A choice first takes every control's value (otherwise its own only).
    bool exchangeOnChoice = false;
    // What every opening does to the record before the controls show it,
    // given whether the secondary file has X and Y.
    std::function<void(Record&, bool secondaryXY)> open;
    // How the edits exchange their values (none: as pages do).
    std::function<void(CDataExchange*, int control, FieldValue&)> exchangeEdit;
};

template <class Record>
class CKernelParamsDlg : public CAppDialog {
public:
    explicit CKernelParamsDlg(CKernelParamsForm<Record> form, CWnd* parent = nullptr)
        : CAppDialog(form.templateId, parent), m_form(std::move(form))
    {
        RegisterKernelParamsTemplate(m_form.templateId, m_form.caption, m_form.rows);
        for (const CKernelParamsChoice& choice : m_form.choices)
            MapCommand(static_cast<unsigned>(choice.combo), CBN_SELCHANGE, [this, combo = choice.combo] { OnChoice(combo); });
    }
    ~CKernelParamsDlg() override { DestroyWindow(); }

    // Whether the secondary file has X and Y columns (it may then be the
    // interpolated file).
    void SetSecondaryXY(bool secondaryXY) { m_secondaryXY = secondaryXY; }
    // A mode the owner keeps with the dialog; the dialog's choices do not
    // depend on it.
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

    // Every key of the form, each with the prefix; a missing key keeps its value.
    bool LoadParameters(const CChildDlg* page, const std::string& prefix, const std::string& file)
    {
        if (!page)
            return false;
        LoadFields(*page, file, PrefixedFields(m_form.fields, prefix), m_params);
        return true;
    }
    bool SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
    {
        return page && SaveFields(*page, file, PrefixedFields(m_form.fields, prefix), m_params);
    }

    Record& Params() { return m_params; }
    const Record& Params() const { return m_params; }

    Record m_params;

protected:
    bool OnInitDialog() override
    {
        CAppDialog::OnInitDialog();
        if (m_form.open)
            m_form.open(m_params, m_secondaryXY);
        if (m_form.fileCombo)
            FillComboN(m_form.fileCombo, KernelParamsFileNames(), m_secondaryXY ? 2 : 1, 0);
        for (const auto& [combo, names] : m_form.lists)
            FillCombo(combo, names, 0);
        UpdateData(false);
        ApplyChoices();
        return true;
    }

    // In the order of the rows (the order of the controls on the dialog).
    void DoDataExchange(CDataExchange* dx) override
    {
        CAppDialog::DoDataExchange(dx);
        for (const CKernelParamsRow& row : m_form.rows)
            for (int control : {row.control, row.second})
                if (const CSettingsField<Record>* field = FieldOf(control))
                    Exchange(dx, *field);
    }

private:
    const CSettingsField<Record>* FieldOf(int control) const
    {
        if (control == 0)
            return nullptr;
        for (const CSettingsField<Record>& f : m_form.fields)
            if (f.control == control && f.how != FieldControl::None)
                return &f;
        return nullptr;
    }

    void Exchange(CDataExchange* dx, const CSettingsField<Record>& field)
    {
        FieldValue value = field.get(m_params);
        if (field.how == FieldControl::Edit && m_form.exchangeEdit)
            m_form.exchangeEdit(dx, field.control, value);
        else
            field_exchange_detail::Exchange(dx, field.control, field.how, field.range, value, field.choices);
        field.set(m_params, value);
    }

    void OnChoice(int combo)
    {
        if (m_form.exchangeOnChoice)
            UpdateData(true);
        else if (const CSettingsField<Record>* field = FieldOf(combo))
            field->set(m_params, FieldValue(std::max(0, ComboGetCurSel(combo))));
        ApplyChoices();
    }

    void ApplyChoices()
    {
        if (!IsWindow())
            return;
        for (const CKernelParamsChoice& choice : m_form.choices) {
            const CSettingsField<Record>* field = FieldOf(choice.combo);
            const bool first = field && std::get<int>(field->get(m_params)) == 0;
            for (int id : choice.onFirst)
                EnableItem(id, first);
            for (int id : choice.onOther)
                EnableItem(id, !first);
        }
    }

    const CKernelParamsForm<Record> m_form;
    bool m_secondaryXY = false;
    int m_mode = 1;
};

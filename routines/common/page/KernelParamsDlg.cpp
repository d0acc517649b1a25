/*
 * Builds a dialog template from a list of rows, so that dialogs with different kernel parameters
 * share one layout routine, and supplies the names for the file combo.
 */
#include "routines/common/page/KernelParamsDlg.h"

#include "platform/ui/DialogTemplate.h"

void RegisterKernelParamsTemplate(unsigned templateId, const std::string& caption, const std::vector<CKernelParamsRow>& rows)
{
    // A template is registered once; later calls change nothing.
    if (FindDialogTemplate(templateId))
        return;
    // The rows are copied into the lambda, because the template may be built after the caller's
    // list is gone.
    RegisterDialogTemplate(templateId, {caption, false, [rows](CTemplateBuilder& b) {
        auto control = [&b](int id, bool edit) {
            if (edit)
                b.Edit(id);
            else
                b.Combo(id);
        };
        b.BeginColumn();
        b.BeginGrid(2);
        for (const CKernelParamsRow& row : rows) {
            b.Label(row.label);
            // Two controls share a nested row: the grid has two columns, and a third item would
            // push the next label out of place.
            if (row.second) {
                b.BeginRow();
                control(row.control, row.edit);
                control(row.second, row.secondEdit);
                b.End();
            } else {
                control(row.control, row.edit);
            }
        }
        b.End();
        b.OkCancelRow();
        b.End();
    }});
}

const char* const* KernelParamsFileNames()
{
    static const char* const names[] = {"Primary", "Secondary", nullptr};
    return names;
}

#pragma once
// What the travel-demand pages that name dBase tables share: the table of
// an input's X variable, the open-file dialog of tables, the field a list
// preselects by name, the lists of the zone-model pages (units, impedance
// distributions), their zone-file lists, their output selectors and their
// registration.
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/shell/FieldExchange.h"
#include "app/shell/TabRegistry.h"
#include "platform/ui/DataExchange.h"
#include "routines/common/InputFile.h"
#include "routines/traveldemand/ProjectFolders.h"

class CChildDlg;
class CSaveOutputDlg;

// "Miles", "Nautical miles", "Feet", "Kilometers", "Meters".
extern const std::vector<std::string> kDistanceUnitNames;
// The impedance functions' formulas, in their settings' order.
extern const std::vector<std::string> kImpedanceDistributions;
// The filter of a calibrated impedance curve's file (dBase, text, data).
extern const char* const kCalibrationFileFilter;

// The "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||" filter of the pages'
// "Browse" buttons.
extern const char* const kDbaseTableFilter;

// The file that holds variable X of the primary (0) or secondary (1) input,
// empty when the page has no main dialog or the input names none.
std::string InputXTablePath(const CChildDlg& page, int fileSet);
// The open-file dialog of tables (read-only box hidden): the chosen path,
// empty when cancelled.
std::string BrowseTable(CChildDlg& page, const std::string& initial);

// The position of the field called `name` (as a whole, in any case), 0 when
// there is none.
int FirstNamed(const std::vector<std::string>& fields, const std::string& name);
// The field at `index`, empty when there is none.
std::string FieldAt(const std::vector<std::string>& fields, int index);

// The zone-file lists of a page for the count of input files: 2, primary
// and secondary; 1, the primary alone, chosen on both sides; another count
// changes nothing.
void SetZoneFileCount(int fileNum, std::vector<std::string>& entries, InputFile& originFile, InputFile& destFile);
// The table of the input file chosen on one side (none for an index that
// names neither file) as `table`; when it is another than before, its field
// names are read into `fields` (true).
bool RefreshZoneTable(const CChildDlg& page, InputFile file, std::string& table, std::vector<std::string>& fields);

// The output selectors of a page, with their parameter-file key prefixes.
bool LoadSelectors(const CChildDlg& page, std::span<const std::unique_ptr<CSaveOutputDlg>> selectors,
                   std::span<const char* const> prefixes, const std::string& file);
bool SaveSelectors(const CChildDlg& page, std::span<const std::unique_ptr<CSaveOutputDlg>> selectors,
                   std::span<const char* const> prefixes, const std::string& file);
// Opens an output selector in the stage's project folder; a layer's allows
// KML when the coordinates are spherical.
void OpenZoneOutputSelector(const CChildDlg& page, CSaveOutputDlg& selector, bool layer, ProjectStage stage);

// The registration of a page with its caption and template and the rows of
// the routines it starts.
template <class Page>
CPageRegistration PageRegistrationOf(unsigned templateId, std::vector<CRoutineRow> rows = {})
{
    CPageRegistration page;
    page.caption = Page::kCaption;
    page.templateId = templateId;
    page.create = [](CPageOwner* owner) { return std::make_unique<Page>(owner); };
    page.rows = std::move(rows);
    return page;
}

// Exchanges the record with the page's controls; the column lists among
// them that have no entries (no table yet) keep their stored positions.
template <class Record>
void ExchangeKeepingColumns(CDataExchange* dx, const CFieldTable<Record>& table, Record& record,
                            std::initializer_list<int*> columns)
{
    std::vector<int> kept;
    for (const int* column : columns)
        kept.push_back(*column);
    ExchangeFields(dx, table, record);
    if (!dx->m_bSaveAndValidate)
        return;
    std::size_t k = 0;
    for (int* column : columns) {
        if (*column < 0)
            *column = kept[k];
        ++k;
    }
}

#pragma once
// What the travel-demand pages that name dBase tables share: the table of
// an input's X variable, the open-file dialog of tables and the field a
// list preselects by name.
#include <initializer_list>
#include <string>
#include <vector>

#include "app/shell/FieldExchange.h"
#include "platform/ui/DataExchange.h"

class CChildDlg;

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

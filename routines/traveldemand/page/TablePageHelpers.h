#pragma once
// What the travel-demand pages that name dBase tables share: the table of
// an input's X variable, the open-file dialog of tables and the field a
// list preselects by name.
#include <string>
#include <vector>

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

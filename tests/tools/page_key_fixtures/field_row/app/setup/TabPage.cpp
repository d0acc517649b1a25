// A data-setup page whose record's table stands in the page file.
const CFieldTable<CTabSettings>& CTabSettings::Fields()
{
    static const CFieldTable<CTabSettings> table {Field("Count", IDC_TAB_COUNT, &CTabSettings::count)};
    return table;
}

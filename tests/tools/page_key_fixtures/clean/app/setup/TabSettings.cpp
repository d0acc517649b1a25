// A record's settings file: its keys stand here.
const CFieldTable<CTabSettings>& CTabSettings::Fields()
{
    static const CFieldTable<CTabSettings> table {Field("Count", IDC_TAB_COUNT, &CTabSettings::count)};
    return table;
}
const char* const CTabSettings::kOutputPrefix = "tabout_";

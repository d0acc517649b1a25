// A page that reaches every key through its record (saved under "tabout_",
// as the record says).
const CSelectorSpec kSelectors[] = {
    {CTabSettings::kOutputPrefix, "Tab output", 128, IDC_TAB_SAVE},
};

bool CTabDlg::LoadFirst(const std::string& file)
{
    m_unit = ReadParam(file, KeyOfMember(S::Fields(), &S::unit), "Miles"); // a default, not a key
    CProfileSection section(file, GetTitle());
    if (!m_pSelector->LoadParameters(section, ""))
        return false;
    if (section.ReadInt(CFileVariableSelector::FileCountKey(""), 0) > 2)
        MessageBox("Please enter a number.", "Tab");
    return m_output->LoadParameters(this, CTabSettings::kOutputPrefix, file);
}

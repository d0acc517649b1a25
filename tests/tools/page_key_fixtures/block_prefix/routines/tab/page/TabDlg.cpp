// A page that saves its output selector under a prefix written here.
bool CTabDlg::SaveFirst(const std::string& file)
{
    return m_output->SaveParameters(this, "TabOutput", file);
}

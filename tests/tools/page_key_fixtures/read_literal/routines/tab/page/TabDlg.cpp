// A page that reads an option by a key of its own.
bool CTabDlg::LoadFirst(const std::string& file)
{
    m_count = ReadIntParam(file, "Count", m_count);
    return true;
}

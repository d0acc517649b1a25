// A data-setup dialog that writes its value under its owner's prefix and a key of its own.
bool CFileDlg::SaveParameters(const CChildDlg* page, const std::string& prefix, const std::string& file) const
{
    return page->WriteParam(file, prefix + "name", m_name);
}

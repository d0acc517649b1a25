#pragma once
// A buffered file of lines. In text mode every line written ends with CR LF
// (other tools and stored files rely on it) and lines read lose their CR LF or LF.
#include <cstdio>
#include <string>

class CTextFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        modeCreate = 0x1000, // create or truncate
        modeNoTruncate = 0x2000, // with modeCreate: keep an existing file's content, write at its end
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    CTextFile() = default;
    ~CTextFile();
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // Opens the file; false (and the reason in GetLastError) when it cannot.
    bool Open(const std::string& fileName, unsigned flags);
    // Closes without a word; what could not be written is lost (see Finish).
    void Close();
    // Writes what is buffered and closes. Throws CFileException when that
    // fails or when an earlier write failed; the file is closed either way.
    void Finish();
    bool IsOpen() const { return m_file != nullptr; }

    // Writes the text; in text mode each '\n' becomes CR LF. Throws CFileException on failure.
    void WriteString(const std::string& text);
    // Reads one line without its line end; false at the end of the file.
    bool ReadString(std::string& line);
    void Flush();

    const std::string& GetFilePath() const { return m_path; }
    // The name failures are reported with (the file that a temporary one
    // will replace); the file's own name when none is set.
    void SetReportedName(const std::string& name) { m_reportedName = name; }
    bool HasFailed() const { return m_failed; }
    int GetLastError() const { return m_lastError; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_reportedName;
    bool m_failed = false;
    bool m_text = true;
    int m_lastError = 0;
};

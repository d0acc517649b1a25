#include "routines/regression/RegressionWorkFiles.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "data/SyncFactories.h"
#include "mle/RegFile.h"
#include "platform/System.h"

namespace {

// Rows per write of the conversion, as the program's routines pass it.
constexpr int RowsPerWrite = 500;

std::string MakeFolder()
{
    std::string pattern = (std::filesystem::path(GetTemporaryFolder()) / "zentrafel-regression-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw MLE::RegFileError("cannot make the folder of the regression work files");
    return std::string(buffer.data());
}

// "%.9g" in the "C" locale: every float value survives the text.
void AppendNumber(std::vector<char>& out, double x)
{
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 9);
    out.insert(out.end(), text, res.ptr);
}

} // namespace

CRegressionWorkFiles::CRegressionWorkFiles(const std::vector<std::string>& independentNames,
                                           const std::string& dependentName, bool diagnostics, CMutex* lock)
    : m_independents(independentNames.size())
{
    for (const std::string& name : independentNames)
        m_names += name + ",";
    m_names += dependentName;
    if (!lock) {
        m_ownLock = CreateGlobalMutex("Regression");
        lock = m_ownLock.get();
    }
    m_lock = lock;
    m_lock->Lock();
    m_locked = true;
    try {
        m_folder = MakeFolder();
        m_textFile = (std::filesystem::path(m_folder) / (diagnostics ? "tempdata2" : "tempdata")).string();
        m_baseName = (std::filesystem::path(m_folder) / (diagnostics ? "olsreg2" : "olsreg")).string();
        m_text = std::fopen(m_textFile.c_str(), "wb");
        if (!m_text)
            throw MLE::RegFileError("cannot open the regression work text file");
    } catch (...) {
        DeleteFiles();
        m_lock->Unlock();
        m_locked = false;
        throw;
    }
}

CRegressionWorkFiles::~CRegressionWorkFiles()
{
    DeleteFiles();
    if (m_locked)
        m_lock->Unlock();
}

void CRegressionWorkFiles::AddRecord(const double* independents, double dependent)
{
    if (!m_text)
        throw MLE::RegFileError("the regression work text file is closed");
    for (size_t i = 0; i < m_independents; ++i) {
        AppendNumber(m_pending, independents[i]);
        m_pending.push_back(' ');
    }
    AppendNumber(m_pending, dependent);
    m_pending.push_back('\n');
    ++m_records;
    if (m_pending.size() >= (1u << 20))
        Flush();
}

void CRegressionWorkFiles::AddRecord(const std::vector<double>& independents, double dependent)
{
    if (independents.size() != m_independents)
        throw MLE::RegFileError("a regression work record has the wrong number of values");
    AddRecord(independents.data(), dependent);
}

void CRegressionWorkFiles::Flush()
{
    if (!m_pending.empty() && std::fwrite(m_pending.data(), 1, m_pending.size(), m_text) != m_pending.size())
        throw MLE::RegFileError("cannot write the regression work text file");
    m_pending.clear();
}

const std::string& CRegressionWorkFiles::Convert(int bufferRows)
{
    if (m_converted)
        return m_baseName;
    if (!m_text)
        throw MLE::RegFileError("the regression work text file is closed");
    Flush();
    std::FILE* text = m_text;
    m_text = nullptr;
    if (std::fclose(text) != 0)
        throw MLE::RegFileError("cannot write the regression work text file");
    MLE::ASCIItoRegFile(m_textFile, m_baseName, m_names, -1, RowsPerWrite);
    std::remove(m_textFile.c_str());
    if (bufferRows > 0)
        MLE::SetBufferRows(bufferRows);
    m_converted = true;
    return m_baseName;
}

void CRegressionWorkFiles::DeleteFiles()
{
    if (m_text) {
        std::fclose(m_text);
        m_text = nullptr;
    }
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    m_folder.clear();
}

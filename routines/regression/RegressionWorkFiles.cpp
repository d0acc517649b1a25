#include "routines/regression/RegressionWorkFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "data/SyncFactories.h"
#include "mle/RegFile.h"
#include "platform/Executor.h"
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

// Records formatted and written at a time.
constexpr size_t FlushRecords = 65536;

// "%.9g" in the "C" locale: every float value survives the text.
void AppendNumber(std::string& out, double x)
{
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 9);
    out.append(text, res.ptr);
}

// The lines of records [first, last): the values separated by blanks.
std::string FormatRecords(const double* values, size_t width, size_t first, size_t last)
{
    std::string out;
    out.reserve((last - first) * width * 14);
    for (size_t r = first; r < last; ++r) {
        const double* v = values + r * width;
        for (size_t i = 0; i + 1 < width; ++i) {
            AppendNumber(out, v[i]);
            out.push_back(' ');
        }
        AppendNumber(out, v[width - 1]);
        out.push_back('\n');
    }
    return out;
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
    m_pending.insert(m_pending.end(), independents, independents + m_independents);
    m_pending.push_back(dependent);
    ++m_records;
    if (m_pending.size() >= FlushRecords * (m_independents + 1))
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
    const size_t width = m_independents + 1;
    const size_t records = m_pending.size() / width;
    if (records == 0)
        return;
    // Slices of records formatted on worker threads, written in their order.
    const size_t slices =
        std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(GetProcessorCount()), (records + 4095) / 4096));
    std::vector<std::string> texts(slices);
    const double* values = m_pending.data();
    CExecutor executor(static_cast<int>(slices));
    executor.For(static_cast<int>(slices), [&](int slice) {
        const auto t = static_cast<size_t>(slice);
        texts[t] = FormatRecords(values, width, records * t / slices, records * (t + 1) / slices);
    });
    m_pending.clear();
    for (const std::string& text : texts)
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_text) != text.size())
            throw MLE::RegFileError("cannot write the regression work text file");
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

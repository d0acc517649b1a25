/*
 * Buffers regression records, converts them to floats on worker threads and writes them to a data
 * set in a temporary folder. The constructor takes the lock and opens the data set, AddRecord
 * fills the buffer, and Convert writes the rest and closes the set. Records can't be added after
 * that. The destructor removes the folder before it releases the lock.
 */
#include "routines/regression/RegressionWorkFiles.h"

#include <algorithm>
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

// mkdtemp writes the generated name over the X's, so it needs a writable buffer ending in a zero
// byte, which the vector provides.
std::string MakeFolder()
{
    std::string pattern = (std::filesystem::path(GetTemporaryFolder()) / "zentrafel-regression-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw MLE::RegFileError("cannot make the folder of the regression work files");
    return std::string(buffer.data());
}

// Records converted and written at a time.
constexpr size_t FlushRecords = 65536;

} // namespace

CRegressionWorkFiles::CRegressionWorkFiles(const std::vector<std::string>& independentNames,
    const std::string& dependentName, CExecutor& executor, bool diagnostics, CMutex* lock)
    : m_executor(executor), m_independents(independentNames.size())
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
        m_data = std::make_unique<MLE::RegFileWriter>(m_baseName);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder and
        // the lock are given back here.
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

// With 3 independents a record takes 4 values, so the buffer is written out once it holds 262144
// values.
void CRegressionWorkFiles::AddRecord(const double* independents, double dependent)
{
    if (!m_data)
        throw MLE::RegFileError("the regression work data set is closed");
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
    const size_t count = m_pending.size();
    if (count == 0)
        return;
    // Slices of values converted on worker threads, written in their order.
    const size_t slices = std::max<size_t>(
        1, std::min<size_t>(static_cast<size_t>(std::max(1, m_executor.Workers())), (count + 32767) / 32768));
    std::vector<float> floats(count);
    const double* values = m_pending.data();
    m_executor.For(static_cast<int>(slices), [&](int slice) {
        const auto t = static_cast<size_t>(slice);
        for (size_t i = count * t / slices; i < count * (t + 1) / slices; ++i)
            floats[i] = MLE::WorkTextFloat(values[i]);
    });
    m_pending.clear();
    m_data->Write(floats.data(), floats.size());
}

const std::string& CRegressionWorkFiles::Convert(int bufferRows)
{
    if (m_converted)
        return m_baseName;
    if (!m_data)
        throw MLE::RegFileError("the regression work data set is closed");
    Flush();
    // Taking the writer out of the member closes the set to further records, even if Finish
    // throws.
    std::unique_ptr<MLE::RegFileWriter> data = std::move(m_data);
    data->Finish(m_names);
    if (bufferRows > 0)
        MLE::SetBufferRows(bufferRows);
    m_converted = true;
    return m_baseName;
}

void CRegressionWorkFiles::DeleteFiles()
{
    // The writer goes first, so that it is gone before its folder is removed. Removal reports
    // through an error code and does not throw, as the destructor also calls this.
    m_data.reset();
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    m_folder.clear();
}

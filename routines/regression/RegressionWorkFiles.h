#pragma once
// The work files through which a maximum-likelihood routine hands its data to
// the numerical library: the records are written record by record into the
// regression data set ("olsreg" or "olsreg2" for the regression diagnostics)
// as the floats that their "%.9g" work text ("tempdata" or "tempdata2")
// converts to, without the text itself, and every work file is deleted when
// the object ends, whichever way the estimation ends. The files live in a
// folder of their own among the program's temporary files, never in the
// current folder. The "Regression" lock is held from the first record until
// the files are deleted.
#include <memory>
#include <string>
#include <vector>

#include "mle/RegFile.h"
#include "platform/SyncObjects.h"

class CExecutor;

class CRegressionWorkFiles {
public:
    // lock: the routine's "Regression" lock; without one the object makes its own.
    // executor: the workers that convert the records (it must outlive the object).
    CRegressionWorkFiles(const std::vector<std::string>& independentNames, const std::string& dependentName,
        CExecutor& executor, bool diagnostics = false, CMutex* lock = nullptr);
    ~CRegressionWorkFiles();
    CRegressionWorkFiles(const CRegressionWorkFiles&) = delete;
    CRegressionWorkFiles& operator=(const CRegressionWorkFiles&) = delete;

    // One record: the independent variables in the order of the names, then the dependent.
    void AddRecord(const double* independents, double dependent);
    void AddRecord(const std::vector<double>& independents, double dependent);

    // Completes the data set and, when bufferRows > 0, sets the library's
    // buffer rows on this thread. Returns the data set's base name.
    const std::string& Convert(int bufferRows);

    // Convert, then hand the base name to the caller's model or statistic.
    template <class F>
    auto Run(int bufferRows, F&& estimate)
    {
        return estimate(Convert(bufferRows));
    }

    // "X1,X2,...,Y": the independent names, then the dependent name.
    const std::string& NameList() const { return m_names; }
    const std::string& Folder() const { return m_folder; }
    // The name of the records' work text, which is never made: the data
    // set holds what its conversion would.
    const std::string& TextFileName() const { return m_textFile; }
    const std::string& BaseName() const { return m_baseName; }
    long Records() const { return m_records; }

    // Deletes every work file and the folder now (the destructor does so too).
    void DeleteFiles();

private:
    // Converts the records held so far (on the executor's workers) and writes them in order.
    void Flush();

    CExecutor& m_executor;
    std::unique_ptr<CMutex> m_ownLock;
    CMutex* m_lock = nullptr;
    bool m_locked = false;
    std::string m_names;
    size_t m_independents = 0;
    std::string m_folder;
    std::string m_textFile;
    std::string m_baseName;
    std::unique_ptr<MLE::RegFileWriter> m_data;
    // Records not yet written: (independents..., dependent) each.
    std::vector<double> m_pending;
    long m_records = 0;
    bool m_converted = false;
};

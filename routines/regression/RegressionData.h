#pragma once
// The data of a Markov chain Monte Carlo regression, read from a dBase table:
// the dependent and independent values of the valid records (X and Y pass the
// Primary File page's missing-value rules; no dependent or independent value
// is missing: a blank field, a number that is not finite, or one the value
// rule refuses), the exposure, and, for the RegOut
// table, a cache of every field of every record in 32-byte slots. The cache
// and its loader are shared with the discrete-choice routines. Also the
// writers of the RegOut and RegCoeff tables.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"

class CDbfFile;
class CMutex;

// One cached field value: a text (at most 31 characters and a terminating
// zero), an integer or a number.
struct CTableSlot {
    static constexpr size_t kBytes = 32;
    std::array<unsigned char, kBytes> bytes{};

    static CTableSlot FromText(const std::string& text);
    static CTableSlot FromInteger(long long value);
    static CTableSlot FromNumber(double value);
    std::string Text() const;
    long long Integer() const;
    double Number() const;
};

class CRegressionTableCache {
public:
    enum : int { KIND_TEXT = 0, KIND_INTEGER = 1, KIND_DECIMAL = 2 };
    struct Field {
        std::string name;
        int kind = KIND_TEXT;
    };

    // Every field of every record listed in records (file record indexes):
    // texts trimmed of blanks and cut to 31 characters; numeric fields
    // without decimals as integers, with decimals as numbers.
    void Load(CDbfFile& table, const std::vector<int>& records);
    void Clear();
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    int RecordCount() const { return m_records; }
    const Field& GetField(int f) const { return m_fields[static_cast<size_t>(f)]; }
    const CTableSlot& Slot(int field, int record) const
    {
        return m_slots[static_cast<size_t>(field) * static_cast<size_t>(m_records) + static_cast<size_t>(record)];
    }

private:
    std::vector<Field> m_fields;
    std::vector<CTableSlot> m_slots;
    int m_records = 0;
};

// True when every character is a digit or one of "+-.Ee" (an empty text passes).
bool IsNumberText(const std::string& text);

struct CRegressionDataRequest {
    std::string path;
    std::string dependent;
    std::vector<std::string> independents;
    bool exposure = false;
    std::string exposureName;
    std::string xColumn, yColumn;
    std::string xMissingRule = "<None>", yMissingRule = "<None>";
    // The missing-value rule of the dependent and independent values (empty:
    // every number is accepted): a record with a refused value is left out
    // and counted with those holding a blank or non-finite value.
    std::string valueMissingRule;
    // Cache every field for RegOut.
    bool cache = false;
    // The regressions of counts take the dependent as a whole number (cut
    // toward zero) and refuse a negative one while reading; the diagnostics
    // take it as read and judge it in their report.
    bool wholeDependent = true;
    // A negative whole dependent is refused (the logit takes it as read).
    bool refuseNegative = true;
    // With refuseNegative, a negative dependent taken as read is refused too
    // (the count models fitted by maximum likelihood).
    bool refuseNegativeAsRead = false;
    // An exposure value of 0 or below is refused.
    bool checkExposure = true;
};

// The message of a non-numerical dependent or independent value.
extern const char* const kNonNumericValues;

struct CRegressionData {
    // Records of the file (deleted records left out).
    int fileRecords = 0;
    // Deleted records of the file, and records left out for their X or Y.
    int deleted = 0;
    int excluded = 0;
    // Records left out for a missing dependent or independent value: a
    // blank field, a number that is not finite, or one the value rule
    // refuses.
    int missing = 0;
    // Per valid record: the dependent as a whole number, the exposure factor
    // (1.0 without exposure), the raw exposure, its row in the cache.
    std::vector<double> y;
    std::vector<double> exposure;
    std::vector<double> rawExposure;
    std::vector<int> row;
    // k_v columns of the independents' values of the valid records.
    std::vector<std::vector<double>> x;
    CRegressionTableCache cache;

    int ValidCount() const { return static_cast<int>(y.size()); }
};

// x_i . b of record i: b's first value for the intercept (when there is
// one), then each independent's value times its coefficient, in order.
double RecordPredictor(const CRegressionData& data, const std::vector<double>& b, bool intercept, size_t i);

// Removes the valid records that hold a non-finite value (a missing value)
// from the read data, keeping the others in order; returns how many.
int DropNonFiniteRecords(CRegressionData& data);

// The reading's lines on the records it left out, each only when there are
// some: " Records skipped (X or Y missing):  n" (the location and value
// rules), " Records skipped (value missing):   n" (a blank or non-finite
// dependent or independent value), " Deleted records left out:          n".
std::vector<std::string> SkippedRecordLines(const CRegressionData& data);
// The second of them alone (none for 0).
std::vector<std::string> MissingValueLines(int missing);

// Reads the table under the lock (taken and released here, also after a
// failure). Returns the failure message, empty when all is well.
std::string ReadRegressionData(const CRegressionDataRequest& request, CRegressionData& data, CMutex* lock);

// The texts of a result table that cannot be written (under the error
// banner), shared by the regressions' and the discrete choice's tables.
extern const char* const kRegressionFileOpen;
// A table that could not be created: the banner, the "file open" advice and
// the file with the system's reason.
void ResultTableCreateFailure(CDbfFile& table, const std::string& path, std::vector<std::string>& failure);
// Closes a result table written aside (it then replaces the old file), or
// abandons it when a write failed; false, with the banner and the reason in
// `failure`, when it could not be written.
bool FinishResultTable(CDbfFile& table, bool ok, const std::string& path, std::vector<std::string>& failure);

// RegOut: the cached fields in their order (text 32, integer 12, decimal
// 15.6), then "PREDICTED" and "RESIDUAL" (decimal 15.6; rows of records that
// were not valid keep 0). RegCoeff: "Intercept" (with the
// intercept), one field per independent, "Phi" when phi is given, "Flag".
// Both return false with the failure lines in failure.
// The two added fields may be named otherwise, and the table may hold the
// valid records alone (the trip-generation and spatial tables).
bool WriteRegOutTable(const std::string& path, const CRegressionData& data, const std::vector<double>& predicted,
                      const std::vector<double>& residuals, std::vector<std::string>& failure,
                      const char* predictedName = "PREDICTED", const char* residualName = "RESIDUAL",
                      bool validOnly = false);
bool WriteRegCoeffTable(const std::string& path, bool intercept, const std::vector<std::string>& independents,
                        const std::vector<double>& coefficients, const double* phi, int flag,
                        std::vector<std::string>& failure);

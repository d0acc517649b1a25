#pragma once
// The declaration of a data set (a list of input files and seven variables,
// each bound to one column of one file with a missing-value rule) and the
// record source that reads it.
#include <memory>
#include <string>
#include <vector>

#include "data/formats/DataFileInfo.h"
#include "data/PointSource.h"

class CTableSource;

// Variable slots of an input file set.
enum : int {
    VAR_X = 0,
    VAR_Y = 1,
    VAR_WEIGHT = 2,
    VAR_INTENSITY = 3,
    VAR_DIRECTION = 4,
    VAR_DISTANCE = 5,
    VAR_TIME = 6,
    VAR_COUNT = 7,
};

class CInputFileSet {
public:
    CInputFileSet();
    virtual ~CInputFileSet() = default;
    CInputFileSet(const CInputFileSet& other);
    CInputFileSet& operator=(const CInputFileSet& other);

    virtual int GetFileCount() const { return static_cast<int>(m_files.size()); }
    // Appends a copy of the description; 0 for none, for a file already in
    // the set (names compared with their case, as the file system does) and
    // for a database table already in the set.
    virtual int AddFile(const CDataFileInfo* info);
    // Copies file index into target; 0 for a bad index or no target.
    virtual int GetFileCopy(int index, CDataFileInfo* target) const;
    // Copies the description into file index; 0 for a bad index or none.
    virtual int ReplaceFile(int index, const CDataFileInfo* info);
    // Deletes the file and closes the gap (slot bindings are not adjusted); 0 for a bad index.
    virtual int RemoveFile(int index);
    // Binds a slot to (file, column) with a rule text; a negative file or
    // column unbinds it. 0 for a slot outside 0..6, a file beyond the list
    // or a column beyond that file's columns.
    virtual int SetVariable(int slot, int file, int column, const std::string& ruleText);
    virtual int GetVariable(int slot, int& file, int& column) const;
    virtual int GetVariable(int slot, int& file, int& column, std::string& ruleText) const;

    void RemoveAllFiles() { m_files.clear(); }
    // The bound variables whose column holds no valid value in any row (its
    // rule rejects every field, or none is a finite number), each as
    // "<variable> (<file>, <column name>)", in slot order; for saying why a
    // data set came out empty. Reads each such column once.
    std::vector<std::string> ColumnsWithoutValidValue() const;
    // The description of file index (none for a bad index).
    const CDataFileInfo* GetFile(int index) const;

private:
    std::vector<std::unique_ptr<CDataFileInfo>> m_files;
    int m_file[VAR_COUNT];
    int m_column[VAR_COUNT];
    std::string m_rule[VAR_COUNT];
};

// A record source that reads a declaration: one table reader per distinct
// file (at most four), each skipping its own rejected rows; the data end
// (CArchiveException, end of file) when any reader runs out. A record that
// cannot be read ends the data with the reader's CArchiveException (generic).
class CMultiFileSource : public CPointSource {
public:
    static constexpr int kMaxReaders = 4;

    // Opens the readers and binds the variables. Throws CArchiveException
    // (generic) when X (or Y for data that are not directions) is not bound,
    // when a file has no reader or when more than four files are needed
    // (the user is told), after closing what it opened.
    CMultiFileSource(const CInputFileSet& files, int coordinateCode, int distanceType, int dataUnit, int timeUnit);
    ~CMultiFileSource() override;

    void Next(double& x, double& y, double& intensity, double& weight, double& time) override;
    long GetRecordCount() override { return GetCount(); }
    // The rows the readers' rules rejected, summed over the readers; the
    // line numbers are the first few, reader by reader.
    long GetSkippedRecordCount() const override;
    std::vector<long> GetSkippedRecordLines() const override;
    // Records whose coordinates, weight, intensity or time are not finite
    // numbers are missing values: skipped, counted and given a reason.
    std::vector<std::string> GetSkipReasons() const override;
    // A single text file is read at once on several threads.
    bool ReadRemainingPoints(DistanceFunc func, CPointList& points, CPointSummary* summary) override;
    // The smallest positive record count of the readers, or -1; asked of the
    // readers on the first call (a text file's lines are counted then).
    long GetCount() const;

    int GetReaderCount() const { return static_cast<int>(m_readers.size()); }
    CTableSource* GetReader(int index) const;
    // Buffer positions of X, Y, intensity, weight and time (-1 = unbound).
    int GetXPosition() const { return m_xPosition; }
    int GetYPosition() const { return m_yPosition; }

private:
    void BindVariables(const CInputFileSet& files);
    int Bind(const CInputFileSet& files, int file, int column, const std::string& ruleText);

    struct Reader {
        std::unique_ptr<CTableSource> source;
        std::string fileName;
        std::string tableName; // database tables: two tables of one database are two readers
        int fileType = 0;
        int first = 0;
        int columnCount = 0;
        std::string separator;
    };
    std::vector<Reader> m_readers;
    std::vector<double> m_values;
    int m_xPosition = -1;
    int m_yPosition = -1;
    int m_intensityPosition = -1;
    int m_weightPosition = -1;
    int m_timePosition = -1;
    mutable long m_recordCount = -2; // -2: not asked yet
    int m_columnTotal = 0;
    long m_nonFiniteSkipped = 0;
    std::vector<long> m_nonFiniteLines; // the first few
    unsigned m_nonFiniteReasons = 0;    // NonFiniteReason bits
};

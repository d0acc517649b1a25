#pragma once
// What the local statistics of zones (the local Moran and the local Getis-Ord
// of the hot-spot zones page) share around their own sums: the zones read
// from the data set, the identifiers shown beside them, the permuted runs
// drawn once before the first row, the pass that must have seen every row,
// the run counter, the dumps of the permuted zones, the dBase table of zones
// and the report's header. Each statistic adds its rows' sums, its envelopes
// and its columns.
#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/OutputSelection.h"
#include "data/statistics/Permutation.h"

// The zone identifiers of one local statistic as the page read them: one
// text per record of the first primary file, the column's name, and the file
// they were read from.
struct CZoneIdTable {
    std::vector<std::string> ids;
    std::string field;
    std::string file;
    // Whether the page read a table at all (a primary file of another kind
    // gives none).
    bool built = false;
};

// The identifiers a routine shows for n zones: the table's when the zones
// come from the one file the table was read from and the set has as many
// zones as the table has records; otherwise empty texts, and `why` says why
// (empty when there simply is no table).
// primaryFile (when given): the file the zones come from.
std::vector<std::string> ResolveZoneIds(const CZoneIdTable& table, int zoneCount, int primaryFileCount, std::string& why,
                                        const std::string& primaryFile = std::string());

// Rounds to 6 decimals, halves away from zero.
double Round6(double value);

// The name of the identifier field of the tables: the column's name cut to
// what a dBase field holds, "ID" when there is none.
std::string ZoneIdFieldName(const std::string& column);

// The dBase table of permuted zones of one run: "Observation" (integer 11),
// the identifier column (text 32), "X", "Y" and "Intensity" (15.6), written
// aside and put in place once complete. False with the file and the reason
// in `error`.
bool WriteZoneDump(const std::string& path, const std::string& idField, const std::vector<std::string>& ids,
                   std::span<const double> xs, std::span<const double> ys, std::span<const double> intensities,
                   std::string& error);

// Something a pass needs, made once by whichever thread needs it first (the
// routine's thread or a row worker); the others wait for it. Made again
// after Reset (a new pass).
class CMadeOnce {
public:
    template <class Make>
    void Ensure(Make&& make)
    {
        if (m_made.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_made.load(std::memory_order_relaxed))
            return;
        make(); // an exception leaves it unmade
        m_made.store(true, std::memory_order_release);
    }
    bool Made() const { return m_made.load(std::memory_order_acquire); }
    void Reset() { m_made.store(false); }

private:
    std::mutex m_lock;
    std::atomic<bool> m_made{false};
};

class CCalcLocalZoneStatistic : public CCalcThreadRow {
public:
    // What tells the statistics apart in the scaffolding.
    struct CKind {
        // The report's title and the name in the "Skipping" message.
        const char* title;
        const char* skipName;
        // The message box when the runs could not be drawn.
        const char* drawFailure;
        // The table's stem ("LMoran").
        const char* tableStem;
        // The header's layout: blank lines after the title's rule and after
        // the run line, and the first run counter the run line shows.
        bool spaced;
        int firstRunShown;
    };

    // Draws the runs (unless a row worker has), then the pass's main step.
    void Calculate() override;
    int RowCount() override { return m_n; }
    int HeaderLines(std::vector<std::string>& lines) override;
    void FormatFileRow(std::string& text, int row) override { FormatRow(text, row); }

    // --- results (the routine's thread, after the pass) ---
    int GetZoneCount() const { return m_n; }
    // The run counter: 0 until the runs are done, then R.
    int GetRunCounter() const;
    bool IsComplete() const { return m_bComplete.load(); }
    const std::vector<std::string>& GetIds() const { return m_ids; }
    const std::string& GetIdNote() const { return m_idNote; }
    const std::string& GetTablePath() const { return m_tablePath; }

protected:
    CCalcLocalZoneStatistic(const CKind& kind, const CRunContext& context);

    // Reads the zones of the data set (locations and intensities) and resets
    // the run state for R runs; the identifiers from the table.
    void InitZones(int runs, const CZoneIdTable& ids, int primaryFileCount, const std::string& primaryFile);
    // Draws the permuted intensities of the runs from the seeded generator
    // (and makes whatever else the rows' sums of the runs need); called once
    // a pass by EnsureRunsDrawn, DiscardRuns after a failed draw.
    virtual void DrawRuns(CPermutationRandom& random) = 0;
    virtual void DiscardRuns() = 0;
    // The intensities of run r (1..R) for the dump.
    virtual std::vector<double> RunIntensities(int run) const = 0;
    // Writes the statistic's table (WriteZoneTable) after the runs.
    virtual void WriteTable() = 0;

    // The runs drawn from the routine's seed, once: the routine's thread
    // draws them as the pass starts, and a row worker that needs them
    // earlier draws them itself or waits for the drawing to end. The same
    // draws from the same generator whoever draws them.
    void EnsureRunsDrawn();
    // The runs are drawn (a look that does not wait).
    bool RunsDrawn() const { return m_runsDrawn.Made(); }
    // Whether the pass saw every row and the runs were drawn; otherwise
    // nothing is computed (a failed draw is reported).
    bool RowsComplete();
    // The zone's row has come.
    void RowSeen(int i) { m_rowSeen[static_cast<std::size_t>(i)] = 1; }
    // After the statistic and its envelopes: the dumps of the runs, the run
    // counter at R, the table, and the statistic complete.
    void FinishRuns();
    // The table of zones: "Observation", the identifier, "X", "Y",
    // "Intensity" and the statistic's fields with the zone's values; a
    // failure is reported.
    void WriteZoneTable(const COutputSelection& out, const std::vector<const char*>& fields,
                        const std::function<std::vector<double>(int zone)>& values);
    // The zone's identifier without trailing blanks.
    std::string TrimmedId(int i) const;

    CKind m_kind;
    int m_n = 0;
    int m_runs = 0; // R
    std::vector<double> m_xs, m_ys, m_real;
    bool m_bNoIntensity = false;
    std::atomic<bool> m_bComplete{false};
    std::string m_idField;

private:
    void DumpRuns();

    std::vector<unsigned char> m_rowSeen;
    CPermutationRandom m_random;
    std::string m_drawError;
    std::vector<std::string> m_ids;
    std::string m_idNote;
    std::string m_tablePath;
    std::string m_dumpNote;
    // Guards the run counter.
    mutable std::mutex m_runLock;
    int m_nRun = 0;
    // The drawing of the runs.
    CMadeOnce m_runsDrawn;
};

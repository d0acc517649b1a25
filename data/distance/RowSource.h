#pragma once
// Row sources: a matrix over the points of a data set, produced one row at a
// time (row i = point i's values against every point of the other set), and
// the row object handed to the routines that consume them.
//
// CRowIterator is the base of every row source (distance matrices, the
// shared inverse-distance sources of the autocorrelation routines). A source
// is what it computes (its row count and how it makes a row) and how it is
// computed: its consumers (row receivers, the routines), passes of row
// workers over blocks of its rows, and the progress it shows on the results
// window's shared bar. Every source stays one object that the run controller
// queues and that routines share.
//
// A pass: the run controller (a CRowJobHost) opens a pass for some receivers
// with the number of blocks it cuts the rows into, then starts one worker per
// block. Each worker calls Begin, ComputeRows over its block and End. The
// receivers are told once that the pass starts (ResetRowsDone, before any
// row), get every row of the pass once (AddRow, concurrently from several
// workers), and are told once that it has ended (NotifyRowsDone), after the
// last block of the pass has ended, whatever order the blocks end in and
// however many of them are empty. Passes are independent: a receiver that
// asks for a new pass (Restart) gets one of its own, and the other consumers
// of the source are not disturbed.
//
// Sources are always held by std::shared_ptr: a source is shared by the
// routines that consume it and by the run controller that computes it, and it
// lives until the last of them lets it go (shared_from_this gives a source's
// own handle to whoever queues it).
#include <atomic>
#include <exception>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "platform/SyncObjects.h"

class CRowIterator;

// The text of a required operation called on a base that has none.
inline constexpr const char* kPureCallText = "Pure virtual function call";

// One row of a row source: n values (owned, or attached from outside and then
// neither owned nor written), an ascending copy made on first request, and
// optionally n time differences. A row belongs to the thread that made it and
// to the consumers it is handed to one after another; it is not shared
// between threads at once.
class CDistanceRow {
public:
    // A row of n values, all 0.
    CDistanceRow(const CRowIterator* source, int index, int n);
    // A row of n values left unset, for a source that writes every one of
    // them at once (GetWritableValues).
    struct Unset {};
    CDistanceRow(const CRowIterator* source, int index, int n, Unset);
    virtual ~CDistanceRow();
    CDistanceRow(const CDistanceRow&) = delete;
    CDistanceRow& operator=(const CDistanceRow&) = delete;

    const CRowIterator* GetSource() const { return m_source; }
    int GetIndex() const { return m_index; }
    int GetCount() const { return m_count; }

    const double* GetValues() const { return m_data; }
    double GetValue(int j) const { return m_data[j]; }
    // Write access to the values. A row whose values are attached from outside
    // first takes a private copy, so the outside array is never written. Drops
    // the sorted copy, which the writes may make stale.
    double* GetWritableValues();
    // Frees the row's own values and uses the given array (n values) without
    // owning it; the array must outlive the row.
    void AttachValues(const double* values);
    bool IsAttached() const { return m_attached; }

    // The values in ascending order (made on the first call and kept).
    const double* GetSorted();
    // The number of values not greater than x.
    int CountBelow(double x);

    // Time differences: none until made; MakeTimeDifferences allocates n owned
    // values (0) and returns them for filling.
    bool HasTimeDifferences() const { return m_hasTime; }
    // The time differences, or none when the row has none.
    const double* GetTimeDifferences() const { return m_hasTime ? m_timeDifferences.data() : nullptr; }
    double* MakeTimeDifferences();

    // Pairs of the row measured along a straight line because the street
    // network joins them by no path (0 for rows not measured on a network).
    int GetUnjoinedCount() const { return m_unjoined; }
    void SetUnjoinedCount(int count) { m_unjoined = count; }

private:
    // Values made without a value given stay unset (the Unset rows).
    template <class T>
    struct UnsetAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UnsetAllocator<U>;
        };
        UnsetAllocator() = default;
        template <class U>
        UnsetAllocator(const UnsetAllocator<U>&) noexcept
        {
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    const CRowIterator* m_source;
    int m_index;
    int m_count;
    std::vector<double, UnsetAllocator<double>> m_own;
    const double* m_data;
    std::vector<double> m_sorted;
    bool m_sortedMade = false;
    bool m_attached = false;
    bool m_hasTime = false;
    std::vector<double> m_timeDifferences;
    int m_unjoined = 0;
};


// Rows [from, to) of one block of a pass.
struct CRowBlock {
    int from = 0;
    int to = 0;
    bool operator==(const CRowBlock&) const = default;
};

// The processor count a pass is cut for: 0 or less (unknown) counts as 1,
// more than 64 as 64.
int ClampProcessorCount(long long reported);
// One block per processor (processors clamped as above): blocks of
// ceil(rows / processors) rows in order, the last ones shorter or empty, so
// there are always `processors` blocks.
std::vector<CRowBlock> SplitRows(int rowCount, int processors);

// What a row source hands its rows to: a routine (or whatever consumes rows).
// The source calls it on worker threads: ResetRowsDone and NotifyRowsDone
// once per pass, AddRow concurrently for different rows of one pass (each
// receiver makes its own AddRow safe), ReportRowError when a row could not be
// made or this receiver's AddRow failed.
class CRowReceiver {
public:
    virtual ~CRowReceiver() = default;
    // A pass of the source's rows starts (before its first row).
    virtual void ResetRowsDone(CRowIterator* source) = 0;
    // One row; the row is freed when every receiver of the pass has had it.
    virtual void AddRow(CDistanceRow& row) = 0;
    // Every block of the pass has ended (once per pass, after all its rows).
    virtual void NotifyRowsDone(CRowIterator* source) = 0;
    virtual void ReportRowError(const std::string& text) = 0;
    // The receiver reads only the values before a row's own index (values
    // j < i of row i) of this source's rows. When every receiver of a pass
    // does, the source may make only those (CRowIterator::MakeRowBefore).
    // None by default.
    virtual bool ReadsEarlierColumnsOnly(const CRowIterator&) const { return false; }
};

// The shared progress bar a source shows its rows on (the results window's).
// The bar serves one owner at a time; none of the operations waits for
// another thread.
class CRowProgressBar {
public:
    virtual ~CRowProgressBar() = default;
    // Takes the bar if it is free; true on success.
    virtual bool ClaimProgress(const void* owner) = 0;
    // Caption and position, when the bar is free (it is then taken) or held
    // by this owner.
    virtual void UpdateProgress(const void* owner, const std::string& text, int percent) = 0;
    // Frees the bar if this owner holds it.
    virtual void ReleaseProgress(const void* owner) = 0;
};

// What a source asks of the run controller that computes it.
class CRowJobHost {
public:
    virtual ~CRowJobHost() = default;
    // Keeps the source (the host then holds it until its computation ends).
    // Sources queued before the host serves its queue get their first pass
    // then, for every consumer they have by that time.
    virtual void QueueRowJob(std::shared_ptr<CRowIterator> source) = 0;
    // Starts a pass of the source for the receivers now: opens it
    // (CRowIterator::OpenPass) and starts one worker per block. The pass
    // always ends, also when workers cannot be started (their blocks end at
    // once and the receivers are told why); false in that case.
    virtual bool StartRowJobs(const std::shared_ptr<CRowIterator>& source, std::vector<CRowReceiver*> receivers) = 0;
    // False once the computation is ending: no pass can be started any more.
    virtual bool IsRunning() const = 0;
};

// One pass of a source's rows: its receivers and blocks. Workers hold it
// while they compute their blocks. When the blocks' rows are known, each
// block hands out its rows one at a time, so a worker whose own block is
// done takes rows of blocks still waiting (their worker not yet scheduled,
// or slowed by other work on a shared machine); every row is still made
// once.
class CRowPass {
public:
    CRowPass(std::vector<CRowReceiver*> receivers, int blocks, int rowCount, std::shared_ptr<CRowProgressBar> bar);
    CRowPass(std::vector<CRowReceiver*> receivers, const std::vector<CRowBlock>& blocks, int rowCount,
             std::shared_ptr<CRowProgressBar> bar);
    CRowPass(const CRowPass&) = delete;
    CRowPass& operator=(const CRowPass&) = delete;

    const std::vector<CRowReceiver*>& GetReceivers() const { return m_receivers; }
    int GetBlockCount() const { return m_blocks; }
    int GetRowCount() const { return m_rowCount; }
    int GetRowsDone() const { return m_rowsDone.load(); }
    // Blocks that have ended.
    int GetEndedBlocks() const { return m_ended.load(); }
    // Every block has ended and every receiver has been told so.
    bool HasEnded() const { return m_finished.load(); }
    // No further rows are made (a row could not be made, or every receiver failed).
    bool IsCancelled() const { return m_cancelled.load(); }
    // The receiver's AddRow raised an exception; it gets no further rows of the pass.
    bool HasFailed(int receiver) const { return m_failed[static_cast<std::size_t>(receiver)].load(); }
    // The blocks' rows are known (workers share them out).
    bool HasBlockRows() const { return m_cursors != nullptr; }
    // Block k as the pass was opened with it (empty when the blocks' rows
    // are not known or k is not a block).
    CRowBlock GetBlock(int k) const;
    // Every receiver reads only the values before a row's index: the pass's
    // rows are made by MakeRowBefore (settled when the pass is opened).
    bool MakesEarlierColumnsOnly() const { return m_earlierOnly; }

private:
    friend class CRowIterator;

    // The next row a block hands out, and the row after its last.
    struct alignas(64) Cursor {
        std::atomic<int> next{0};
        int from = 0;
        int to = 0;
    };
    // The next unclaimed row of the block, or -1 when it has none left.
    int ClaimRow(int block);

    const std::vector<CRowReceiver*> m_receivers;
    std::unique_ptr<std::atomic<bool>[]> m_failed;
    std::atomic<int> m_alive; // receivers that have not failed
    const int m_blocks;
    const int m_rowCount;
    std::shared_ptr<CRowProgressBar> m_bar;
    std::atomic<int> m_begun{0};
    std::atomic<int> m_ended{0};
    std::atomic<int> m_rowsDone{0};
    std::atomic<int> m_lastPercent{-1};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    bool m_earlierOnly = false; // set before any worker begins
    std::unique_ptr<Cursor[]> m_cursors; // one per block, when their rows are known
};

class CRowIterator : public std::enable_shared_from_this<CRowIterator> {
public:
    explicit CRowIterator(std::string caption);
    virtual ~CRowIterator();
    CRowIterator(const CRowIterator&) = delete;
    CRowIterator& operator=(const CRowIterator&) = delete;

    // --- consumers and passes ---
    // Registers the receiver (once: a receiver added again is not added
    // twice). On the first call with a host the source queues itself there
    // (QueueRowJob), and the host's first pass of queued sources computes it
    // for every consumer. A source that is not held by a shared pointer
    // cannot be queued (CSpatialException).
    virtual void AddConsumer(CRowJobHost* host, CRowReceiver* receiver);
    // A new pass for this receiver alone (registering it first): the host
    // starts its workers now. Without a running host, CSpatialException
    // "Main thread is not running".
    virtual void Restart(CRowJobHost* host, CRowReceiver* receiver);
    // A pass for every consumer, through the host; false when the host could
    // not start every worker.
    virtual bool StartWorkers(CRowJobHost* host);
    // Forgets the receiver (a routine going away); passes already open keep
    // their receivers.
    void RemoveConsumer(CRowReceiver* receiver);
    std::vector<CRowReceiver*> GetConsumers() const;
    int GetConsumerCount() const;
    bool IsQueued() const;
    // A pass has been opened at least once.
    bool HasStarted() const;

    // Opens a pass of `blocks` blocks for the receivers: each receiver is
    // told that rows start (ResetRowsDone) before this returns, so before any
    // worker begins. A pass of no blocks ends at once (the receivers are told
    // so). The bar, if any, shows the pass's progress.
    std::shared_ptr<CRowPass> OpenPass(std::vector<CRowReceiver*> receivers, int blocks,
                                       std::shared_ptr<CRowProgressBar> bar);
    // The same with the blocks' rows known: workers then share them out
    // (ComputeBlock).
    std::shared_ptr<CRowPass> OpenPass(std::vector<CRowReceiver*> receivers, const std::vector<CRowBlock>& blocks,
                                       std::shared_ptr<CRowProgressBar> bar);
    // A worker begins its block of the pass.
    virtual void Begin(CRowPass& pass);
    // Rows from..to-1 of the pass, while the pass is not cancelled and the
    // stop flag (if any) is clear.
    virtual void ComputeRows(CRowPass& pass, int from, int to, const std::atomic<bool>* stop);
    // Block `block` of a pass opened with its blocks' rows: the block's rows,
    // then rows of the other blocks that no worker has taken yet, while the
    // pass is not cancelled and the stop flag (if any) is clear. Without the
    // blocks' rows, nothing.
    virtual void ComputeBlock(CRowPass& pass, int block, const std::atomic<bool>* stop);
    // One row: made, handed to every receiver of the pass that has not
    // failed, freed; then the progress.
    virtual void ComputeRow(CRowPass& pass, int index);
    // A worker has ended its block; the last block of the pass to end tells
    // every receiver that the rows are done.
    virtual void End(CRowPass& pass);
    // A block that will never be computed (its worker could not be started)
    // counts as ended.
    void AbandonBlock(CRowPass& pass);
    // Every receiver of the pass gets the text (ReportRowError).
    void ReportRowError(CRowPass& pass, const std::string& text);
    // Takes the shared bar for this source if it does not hold it yet.
    virtual void EnsureProgress(CRowPass& pass);
    // Counts a row of the pass and shows the new percentage when it changed.
    virtual void RowProgress(CRowPass& pass);

    // --- what the source computes ---
    // The number of rows. Required of every source: the base raises a
    // CSpatialException.
    virtual int RowCount() const;
    // Row `index`, or none when the index is not below the row count. Several
    // threads make rows of one source at once, so a source makes rows from
    // state it only reads. Required of every source: the base raises a
    // CSpatialException.
    virtual std::unique_ptr<CDistanceRow> MakeRow(int index);
    // Row `index` for receivers that read only its values before the index:
    // a source may make just those (a row of `index` values). The base makes
    // the whole row (MakeRow).
    virtual std::unique_ptr<CDistanceRow> MakeRowBefore(int index);
    // Value j of row i is value i of row j, bit for bit, for every pair of
    // rows. Not known in the base (false).
    virtual bool IsSymmetric() const;

    // The status text shown with the progress of the source's rows.
    const std::string& GetCaption() const { return m_caption; }
    // Workers that have begun a block and not ended it yet.
    int GetActiveWorkers() const;

private:
    std::shared_ptr<CRowPass> Open(std::shared_ptr<CRowPass> pass, const std::string& failure);
    // The first cancel of a pass reports the text to its receivers.
    void Cancel(CRowPass& pass, const std::string& text);
    void EndBlock(CRowPass& pass);
    void FinishPass(CRowPass& pass);

    std::string m_caption;
    std::unique_ptr<CMutex> m_lock; // "CRowIteratorMutex-%d-%d": consumers, counters, flags
    std::vector<CRowReceiver*> m_consumers;
    int m_activeWorkers = 0;
    int m_openPasses = 0;
    bool m_queued = false;
    bool m_started = false;
    std::atomic<bool> m_holdsProgress{false};
};

// The text reported for an exception caught around a row (and for any that
// ends a routine or a Compute): "Irrecoverable error: %s" (the text cut to
// 1023 characters) for a fault of the program, "Irrecoverable error!" for
// no std::exception, and the text alone for a refusal of the user's settings
// or data (IsInputRefusal).
std::string RowErrorText(const std::exception* exception);

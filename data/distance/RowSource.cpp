/*
 * Holds computed rows of values, cuts row ranges into blocks and drives the worker threads that
 * make rows and hand them to receivers. A source queues itself at a host; opening a pass tells the
 * receivers, then workers call Begin, a compute method and End, and the last block to end finishes
 * the pass. Claim cursors and end counters in the pass are atomic, while the source's consumer
 * list, flags and open-pass count sit behind its mutex. That mutex is released before hosts and
 * receivers are called, so they may call back into the source. Exceptions from making or consuming
 * a row become error texts for the receivers and do not escape the worker.
 */
#include "data/distance/RowSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "data/SpatialException.h"
#include "data/statistics/Statistics.h"
#include "data/StringUtil.h"
#include "platform/System.h"

// The initialisers rely on the declaration order m_count, m_own, m_data: the storage is sized from
// the clamped count, and the pointer is taken from the finished storage. A negative n gives an
// empty row.
CDistanceRow::CDistanceRow(const CRowIterator* source, int index, int n)
    : m_source(source), m_index(index), m_count(n < 0 ? 0 : n), m_own(static_cast<std::size_t>(m_count), 0.0),
      m_data(m_own.data())
{
}

// Without a fill value the vector uses the allocator's argument-free construct, which leaves each
// double indeterminate. Every value must be written before any is read, sorted or counted.
CDistanceRow::CDistanceRow(const CRowIterator* source, int index, int n, Unset)
    : m_source(source), m_index(index), m_count(n < 0 ? 0 : n), m_own(static_cast<std::size_t>(m_count)),
      m_data(m_own.data())
{
}

CDistanceRow::~CDistanceRow() = default;

double* CDistanceRow::GetWritableValues()
{
    // The copy must be taken while m_data still points at the outside array; AttachValues left
    // m_own empty, so redirecting first would lose the values.
    if (m_attached) {
        m_own.assign(m_data, m_data + m_count);
        m_attached = false;
    }
    m_data = m_own.data();
    // Only this call drops the sorted copy. After a GetSorted, ask for the pointer again before
    // writing more, or the old order stays in use.
    m_sorted.clear();
    m_sortedMade = false;
    return m_own.data();
}

void CDistanceRow::AttachValues(const double* values)
{
    // Swapping with a temporary really gives the memory back, where clear() would keep the
    // capacity. The new array must therefore not lie inside the row's own storage.
    decltype(m_own)().swap(m_own);
    m_data = values;
    m_attached = true;
    m_sorted.clear();
    m_sortedMade = false;
}

const double* CDistanceRow::GetSorted()
{
    if (!m_sortedMade) {
        m_sorted.assign(m_data, m_data + m_count);
        SortDoubles(m_sorted.data(), m_count);
        m_sortedMade = true;
    }
    return m_sorted.data();
}

int CDistanceRow::CountBelow(double x)
{
    const double* sorted = GetSorted();
    const int n = m_count;
    // The binary search below keeps sorted[lo] <= x as its invariant, which
    // holds at the start only when the smallest value is not greater than x;
    // otherwise no value is.
    if (n == 0 || !(sorted[0] <= x))
        return 0;
    // On the other side, hi is either n or the position of a value greater than x, so hi ends as
    // the count. For {1, 2, 2, 5} and x = 2: lo, hi go 0, 4 to 2, 4 to 2, 3, and the result is 3.
    int lo = 0, hi = n;
    while (lo + 1 < hi) {
        const int m = (lo + hi) / 2;
        if (sorted[m] <= x)
            lo = m;
        else
            hi = m;
    }
    return hi;
}

double* CDistanceRow::MakeTimeDifferences()
{
    // A repeated call sets all differences back to 0.
    m_timeDifferences.assign(static_cast<std::size_t>(m_count), 0.0);
    m_hasTime = true;
    return m_timeDifferences.data();
}

// ---------------------------------------------------------------------------
// Blocks

int ClampProcessorCount(long long reported)
{
    // The range is checked in the wide type, before the narrowing cast, so a huge reported count
    // cannot wrap to a wrong int.
    if (reported < 1)
        return 1;
    return static_cast<int>(std::min<long long>(reported, 64));
}

std::vector<CRowBlock> SplitRows(int rowCount, int processors)
{
    const int n = std::max(rowCount, 0);
    const int count = ClampProcessorCount(processors);
    // Rounded up, with the sum in 64 bits so that it cannot overflow. 10 rows for 4 processors
    // give chunk 3 and blocks [0,3) [3,6) [6,9) [9,10); 5 rows give chunk 2 and end with [4,5) and
    // the empty [5,5).
    const int chunk = static_cast<int>((static_cast<long long>(n) + count - 1) / count);
    std::vector<CRowBlock> blocks(static_cast<std::size_t>(count));
    int from = 0;
    for (CRowBlock& block : blocks) {
        block.from = from;
        block.to = std::min(from + chunk, n);
        from = block.to;
    }
    return blocks;
}

// ---------------------------------------------------------------------------
// CRowPass

CRowPass::CRowPass(std::vector<CRowReceiver*> receivers, int blocks, int rowCount, std::shared_ptr<CRowProgressBar> bar)
    : m_receivers(std::move(receivers)), m_failed(std::make_unique<std::atomic<bool>[]>(m_receivers.size())),
      m_alive(static_cast<int>(m_receivers.size())), m_blocks(blocks < 0 ? 0 : blocks),
      m_rowCount(rowCount < 0 ? 0 : rowCount), m_bar(std::move(bar))
{
}

CRowPass::CRowPass(std::vector<CRowReceiver*> receivers, const std::vector<CRowBlock>& blocks, int rowCount,
                   std::shared_ptr<CRowProgressBar> bar)
    : CRowPass(std::move(receivers), static_cast<int>(blocks.size()), rowCount, std::move(bar))
{
    // The delegated constructor has already set m_blocks and the clamped m_rowCount, which the
    // loop uses. Each cursor is aligned to 64 bytes, so claims on different blocks do not compete
    // for one cache line.
    m_cursors = std::make_unique<Cursor[]>(blocks.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        m_cursors[k].next.store(blocks[k].from);
        m_cursors[k].from = blocks[k].from;
        // Clipping the end keeps rows past the row count from being handed out; when the count
        // could not be obtained it is 0 and no block hands out a row.
        m_cursors[k].to = std::min(blocks[k].to, m_rowCount);
    }
}

CRowBlock CRowPass::GetBlock(int k) const
{
    if (!m_cursors || k < 0 || k >= m_blocks)
        return CRowBlock{};
    // Reads from, not next, so the answer stays the same while workers claim rows.
    const Cursor& cursor = m_cursors[static_cast<std::size_t>(k)];
    return CRowBlock{cursor.from, cursor.to};
}

int CRowPass::ClaimRow(int block)
{
    Cursor& cursor = m_cursors[static_cast<std::size_t>(block)];
    // Spares an exhausted block further increments when other workers look in on it. It decides
    // nothing: the fetch_add below does.
    if (cursor.next.load(std::memory_order_relaxed) >= cursor.to)
        return -1;
    // With to = 3 and next = 2, two workers may both pass the check above; one gets row 2, the
    // other gets 3 and returns -1.
    const int row = cursor.next.fetch_add(1);
    return row < cursor.to ? row : -1;
}

// ---------------------------------------------------------------------------
// CRowIterator

std::string RowErrorText(const std::exception* exception)
{
    if (!exception)
        return "Irrecoverable error!";
    char buffer[1024];
    if (const auto* spatial = dynamic_cast<const CSpatialException*>(exception))
        spatial->GetErrorMessage(buffer, sizeof buffer);
    else
        std::snprintf(buffer, sizeof buffer, "%s", exception->what());
    // The user's own settings or data refused: the reason alone.
    if (IsInputRefusal(*exception))
        return buffer;
    return Format("Irrecoverable error: %s", buffer);
}

// Process id and object address together keep the mutex names of live sources apart.
CRowIterator::CRowIterator(std::string caption)
    : m_caption(std::move(caption)),
      m_lock(std::make_unique<CMutex>(Format("CRowIteratorMutex-%d-%llu", GetCurrentProcessId(),
                                             static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)))))
{
}

CRowIterator::~CRowIterator() = default;

int CRowIterator::RowCount() const
{
    // When a pass is opened, CountRows catches this, and the receivers get the text in a cancelled
    // pass.
    throw CSpatialException(kPureCallText);
}

std::unique_ptr<CDistanceRow> CRowIterator::MakeRow(int)
{
    throw CSpatialException(kPureCallText);
}

std::unique_ptr<CDistanceRow> CRowIterator::MakeRowBefore(int index)
{
    return MakeRow(index);
}

bool CRowIterator::IsSymmetric() const
{
    return false;
}

// --- consumers -----------------------------------------------------------------

void CRowIterator::AddConsumer(CRowJobHost* host, CRowReceiver* receiver)
{
    bool queue = false;
    {
        CSingleLock lock(m_lock.get(), true);
        if (receiver && std::find(m_consumers.begin(), m_consumers.end(), receiver) == m_consumers.end())
            m_consumers.push_back(receiver);
        // Tested and set under the lock, so of several threads adding consumers at once only one
        // queues the source. Without a host the receiver is only registered, and a later call with
        // a host can still queue it.
        if (host && !m_queued) {
            m_queued = true;
            queue = true;
        }
    }
    if (!queue)
        return;
    // The host is called without this source's lock held: it takes its own.
    std::shared_ptr<CRowIterator> self = weak_from_this().lock();
    // The flag is taken back so that a later call can try again; the receiver stays registered.
    if (!self) {
        CSingleLock lock(m_lock.get(), true);
        m_queued = false;
        throw CSpatialException("A row source that is not shared cannot be queued");
    }
    host->QueueRowJob(std::move(self));
}

void CRowIterator::Restart(CRowJobHost* host, CRowReceiver* receiver)
{
    // Checked before registering, so a refused restart leaves the consumer list as it was.
    if (!host || !host->IsRunning())
        throw CSpatialException("Main thread is not running");
    // This also queues the source at the host if that has not happened yet.
    AddConsumer(host, receiver);
    std::shared_ptr<CRowIterator> self = weak_from_this().lock();
    if (!self)
        throw CSpatialException("A row source that is not shared cannot be restarted");
    std::vector<CRowReceiver*> receivers;
    if (receiver)
        receivers.push_back(receiver);
    host->StartRowJobs(self, std::move(receivers));
}

bool CRowIterator::StartWorkers(CRowJobHost* host)
{
    if (!host)
        return false;
    std::shared_ptr<CRowIterator> self = weak_from_this().lock();
    if (!self)
        throw CSpatialException("A row source that is not shared cannot be started");
    // The consumers are copied here; one added later is not part of this pass.
    return host->StartRowJobs(self, GetConsumers());
}

void CRowIterator::RemoveConsumer(CRowReceiver* receiver)
{
    CSingleLock lock(m_lock.get(), true);
    // Open passes hold plain pointers to their receivers, so a removed receiver must still outlive
    // the passes it is in.
    m_consumers.erase(std::remove(m_consumers.begin(), m_consumers.end(), receiver), m_consumers.end());
}

std::vector<CRowReceiver*> CRowIterator::GetConsumers() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_consumers;
}

int CRowIterator::GetConsumerCount() const
{
    CSingleLock lock(m_lock.get(), true);
    return static_cast<int>(m_consumers.size());
}

bool CRowIterator::IsQueued() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_queued;
}

bool CRowIterator::HasStarted() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_started;
}

int CRowIterator::GetActiveWorkers() const
{
    CSingleLock lock(m_lock.get(), true);
    // Counts workers over all open passes of the source, not those of one pass.
    return m_activeWorkers;
}

// --- passes --------------------------------------------------------------------

namespace {
// The source's row count; a source that cannot tell has none, and why is kept.
int CountRows(const CRowIterator& source, std::string& failure)
{
    try {
        return source.RowCount();
    } catch (const std::exception& e) {
        failure = RowErrorText(&e);
    } catch (...) {
        failure = RowErrorText(nullptr);
    }
    return 0;
}

// A receiver named twice gets its rows once.
std::vector<CRowReceiver*> Unique(const std::vector<CRowReceiver*>& receivers)
{
    // Keeps the first-seen order and drops null pointers, which is why the pass code calls its
    // receivers without a null check.
    std::vector<CRowReceiver*> unique;
    for (CRowReceiver* receiver : receivers)
        if (receiver && std::find(unique.begin(), unique.end(), receiver) == unique.end())
            unique.push_back(receiver);
    return unique;
}
} // namespace

std::shared_ptr<CRowPass> CRowIterator::OpenPass(std::vector<CRowReceiver*> receivers, int blocks,
                                                 std::shared_ptr<CRowProgressBar> bar)
{
    std::string failure;
    // A failed count does not stop the pass from being opened: the receivers still get their
    // start, the error and the end.
    const int rows = CountRows(*this, failure);
    return Open(std::make_shared<CRowPass>(Unique(receivers), blocks, rows, std::move(bar)), failure);
}

std::shared_ptr<CRowPass> CRowIterator::OpenPass(std::vector<CRowReceiver*> receivers,
                                                 const std::vector<CRowBlock>& blocks,
                                                 std::shared_ptr<CRowProgressBar> bar)
{
    std::string failure;
    const int rows = CountRows(*this, failure);
    return Open(std::make_shared<CRowPass>(Unique(receivers), blocks, rows, std::move(bar)), failure);
}

std::shared_ptr<CRowPass> CRowIterator::Open(std::shared_ptr<CRowPass> pass, const std::string& failure)
{
    {
        CSingleLock lock(m_lock.get(), true);
        m_started = true;
        // Counted before any receiver is called, so another pass ending meanwhile does not give up
        // the progress bar.
        ++m_openPasses;
    }
    for (std::size_t k = 0; k < pass->m_receivers.size(); ++k) {
        try {
            pass->m_receivers[k]->ResetRowsDone(this);
        } catch (const std::exception& e) {
            ReportRowError(*pass, RowErrorText(&e));
        } catch (...) {
            ReportRowError(*pass, RowErrorText(nullptr));
        }
    }
    // Settled before any worker begins (workers are started after this).
    pass->m_earlierOnly = !pass->m_receivers.empty();
    // One receiver that needs whole rows decides for the whole pass, since all share the same row
    // object. An exception counts as needing whole rows, the choice that leaves no value out.
    for (CRowReceiver* receiver : pass->m_receivers) {
        try {
            if (!receiver->ReadsEarlierColumnsOnly(*this))
                pass->m_earlierOnly = false;
        } catch (...) {
            pass->m_earlierOnly = false;
        }
    }
    // Comes after ResetRowsDone, so a receiver that clears its state there does not wipe out the
    // error, and before any worker can look at the cancel flag.
    if (!failure.empty())
        Cancel(*pass, failure);
    // Nothing will begin or end in a pass without blocks: it ends here.
    if (pass->m_blocks == 0)
        FinishPass(*pass);
    return pass;
}

void CRowIterator::Begin(CRowPass& pass)
{
    {
        CSingleLock lock(m_lock.get(), true);
        ++m_activeWorkers;
    }
    // The first worker of the pass puts the bar up at 0 percent, before a row is done.
    if (pass.m_begun.fetch_add(1) == 0) {
        CSingleLock lock(m_lock.get(), true);
        EnsureProgress(pass);
    }
}

void CRowIterator::ComputeRows(CRowPass& pass, int from, int to, const std::atomic<bool>* stop)
{
    for (int index = from; index < to; ++index) {
        // Relaxed reads are enough: seeing a flag late costs at most some extra work, and a row
        // already under way is completed.
        if (pass.m_cancelled.load(std::memory_order_relaxed))
            break;
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        ComputeRow(pass, index);
    }
}

void CRowIterator::ComputeBlock(CRowPass& pass, int block, const std::atomic<bool>* stop)
{
    if (!pass.m_cursors || block < 0 || block >= pass.m_blocks)
        return;
    // Its own block first, then whatever the other blocks still hold.
    const int blocks = pass.m_blocks;
    for (int k = 0; k < blocks; ++k) {
        // Block 2 of 4 visits 2, 3, 0, 1. Since every row goes through ClaimRow, helping another
        // block never makes a row twice.
        const int b = (block + k) % blocks;
        for (;;) {
            if (pass.m_cancelled.load(std::memory_order_relaxed))
                return;
            if (stop && stop->load(std::memory_order_relaxed))
                return;
            const int row = pass.ClaimRow(b);
            if (row < 0)
                break;
            ComputeRow(pass, row);
        }
    }
}

void CRowIterator::ComputeRow(CRowPass& pass, int index)
{
    if (!pass.m_cancelled.load(std::memory_order_relaxed)) {
        std::unique_ptr<CDistanceRow> row;
        bool made = false;
        try {
            row = pass.m_earlierOnly ? MakeRowBefore(index) : MakeRow(index);
            made = true;
        } catch (const std::exception& e) {
            // A row that cannot be made ends the pass for everyone, as each receiver would miss
            // it; a failing AddRow below drops only its own receiver.
            Cancel(pass, RowErrorText(&e));
        } catch (...) {
            Cancel(pass, RowErrorText(nullptr));
        }
        if (made && row) {
            const std::size_t count = pass.m_receivers.size();
            // The receivers get the same row object in turn, so values changed by one are what the
            // next one reads.
            for (std::size_t k = 0; k < count; ++k) {
                if (pass.m_failed[k].load(std::memory_order_relaxed))
                    continue;
                std::string failure;
                try {
                    pass.m_receivers[k]->AddRow(*row);
                } catch (const std::exception& e) {
                    failure = RowErrorText(&e);
                } catch (...) {
                    failure = RowErrorText(nullptr);
                }
                // A receiver that fails is told once and gets no further rows.
                if (!failure.empty() && !pass.m_failed[k].exchange(true)) {
                    // Several workers can fail in the same receiver at once; only the one whose
                    // exchange set the flag gets here, so m_alive falls once per receiver.
                    pass.m_alive.fetch_sub(1);
                    try {
                        pass.m_receivers[k]->ReportRowError(failure);
                    } catch (...) {
                    }
                }
            }
            row.reset();
            // No receiver is left to take rows: the rest of the pass is skipped.
            if (pass.m_alive.load() <= 0)
                pass.m_cancelled.store(true);
        }
    }
    // Reached for empty, failed and skipped rows too, so they count as done.
    RowProgress(pass);
}

void CRowIterator::End(CRowPass& pass)
{
    {
        // The worker is taken off the count before the block ends, so receivers told by the last
        // block no longer see it as active.
        CSingleLock lock(m_lock.get(), true);
        if (m_activeWorkers > 0)
            --m_activeWorkers;
    }
    EndBlock(pass);
}

void CRowIterator::AbandonBlock(CRowPass& pass)
{
    // Begin was not called for this block, so the active worker count stays untouched.
    EndBlock(pass);
}

// Each block must be ended exactly once, through End or AbandonBlock. With 4 blocks the last
// fetch_add returns 3, and 3 + 1 == 4 finishes the pass; a block left out would keep the receivers
// waiting.
void CRowIterator::EndBlock(CRowPass& pass)
{
    // Exactly one caller brings the count to the number of blocks: the pass
    // has ended when every block has, not when no worker happens to be busy.
    if (pass.m_ended.fetch_add(1) + 1 == pass.m_blocks)
        FinishPass(pass);
}

void CRowIterator::FinishPass(CRowPass& pass)
{
    bool release = false;
    {
        CSingleLock lock(m_lock.get(), true);
        if (m_openPasses > 0)
            --m_openPasses;
        // While another pass of this source is open, the bar stays with the source.
        release = m_openPasses == 0;
    }
    if (release && m_holdsProgress.exchange(false) && pass.m_bar)
        pass.m_bar->ReleaseProgress(this);
    // Failed receivers and those of a cancelled pass are told as well, and each call is guarded so
    // that one exception does not keep the rest from hearing.
    for (CRowReceiver* receiver : pass.m_receivers) {
        try {
            receiver->NotifyRowsDone(this);
        } catch (const std::exception& e) {
            try {
                receiver->ReportRowError(RowErrorText(&e));
            } catch (...) {
            }
        } catch (...) {
            try {
                receiver->ReportRowError(RowErrorText(nullptr));
            } catch (...) {
            }
        }
    }
    // Set last, so HasEnded is still false inside NotifyRowsDone.
    pass.m_finished.store(true);
}

void CRowIterator::Cancel(CRowPass& pass, const std::string& text)
{
    // Workers may fail at the same time; the exchange lets only the first text through.
    if (!pass.m_cancelled.exchange(true))
        ReportRowError(pass, text);
}

void CRowIterator::ReportRowError(CRowPass& pass, const std::string& text)
{
    // Exceptions are swallowed because this runs inside catch handlers on worker threads, and the
    // remaining receivers must still get the text.
    for (CRowReceiver* receiver : pass.m_receivers) {
        try {
            receiver->ReportRowError(text);
        } catch (...) {
        }
    }
}

// --- progress ----------------------------------------------------------------

void CRowIterator::EnsureProgress(CRowPass& pass)
{
    // Begin and RowProgress call this with m_lock held; it takes no lock itself.
    if (m_holdsProgress.load() || !pass.m_bar)
        return;
    // If another owner has the bar nothing is shown, and RowProgress tries again at its next new
    // percentage.
    if (pass.m_bar->ClaimProgress(this)) {
        m_holdsProgress.store(true);
        pass.m_bar->UpdateProgress(this, m_caption, std::max(0, pass.m_lastPercent.load()));
    }
}

void CRowIterator::RowProgress(CRowPass& pass)
{
    const int done = pass.m_rowsDone.fetch_add(1) + 1;
    const int total = pass.m_rowCount;
    // The product is formed in 64 bits, as done * 100 would overflow an int beyond about 21
    // million rows. With 200 rows, the first gives 0, the second and third 1.
    const int percent =
        total > 0 ? static_cast<int>(std::min<long long>(100, static_cast<long long>(done) * 100 / total)) : 100;
    // Most rows of a large pass leave here without taking the lock. The start value -1 lets 0
    // percent through.
    if (percent <= pass.m_lastPercent.load(std::memory_order_relaxed))
        return;
    // Shown in order: a slower worker never moves the bar back.
    CSingleLock lock(m_lock.get(), true);
    // Tested again because another worker may have moved the percentage on while this one waited
    // for the lock.
    if (percent <= pass.m_lastPercent.load())
        return;
    // Stored before EnsureProgress, which shows this value if it takes the bar just now.
    pass.m_lastPercent.store(percent);
    EnsureProgress(pass);
    if (m_holdsProgress.load() && pass.m_bar)
        pass.m_bar->UpdateProgress(this, m_caption, percent);
}

// Row sources computed in passes by row workers: blocks, the end of a pass,
// consumers, failures and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>

#include "app/calc/CalcCoreMatrix.h"
#include "app/calc/RowJobs.h"
#include "platform/HostServices.h"
#include "tests/app/calc/TestRowRoutine.h"
#include "tests/support/FakeRun.h"

namespace {
// A bar that records who showed what.
class RecordingBar : public CRowProgressBar {
public:
    // Succeeds when the bar is free or already held by this owner. A repeated claim by the holder
    // also raises the count, so a test that expects one claim proves it was asked for once.
    bool ClaimProgress(const void* owner) override
    {
        std::lock_guard<std::mutex> g(mutex);
        if (holder && holder != owner)
            return false;
        holder = owner;
        ++claims;
        return true;
    }
    // Takes hold of a free bar without raising the claim count, so claims counts calls to
    // ClaimProgress alone. A caller that is not the holder leaves caption and positions untouched.
    void UpdateProgress(const void* owner, const std::string& text, int percent) override
    {
        std::lock_guard<std::mutex> g(mutex);
        if (holder && holder != owner)
            return;
        holder = owner;
        caption = text;
        positions.push_back(percent);
    }
    // A release by anyone but the holder changes nothing and is not counted, so releases tells how
    // often a hold was really given up.
    void ReleaseProgress(const void* owner) override
    {
        std::lock_guard<std::mutex> g(mutex);
        if (holder == owner) {
            holder = nullptr;
            ++releases;
        }
    }
    // Guards the fields below, since row workers call in from their own threads. The methods lock
    // it themselves, so a test that holds it to read the fields must not call them meanwhile.
    std::mutex mutex;
    const void* holder = nullptr;
    int claims = 0;
    int releases = 0;
    std::string caption;
    // Percentages in the order they arrived. That order is kept so a test can check that progress
    // never ran backwards.
    std::vector<int> positions;
};

// The iterator constructor converts each pointer to its base type. The vector owns nothing, so the
// receivers must outlive the pass that is opened with it.
std::vector<CRowReceiver*> Receivers(std::initializer_list<RecordingReceiver*> list)
{
    return std::vector<CRowReceiver*>(list.begin(), list.end());
}
} // namespace

// --- blocks ---------------------------------------------------------------------

TEST(RowBlocks, OneBlockPerProcessor)
{
    using B = CRowBlock;
    struct Case {
        int rows;
        int processors;
        std::vector<CRowBlock> blocks;
    };
    // The block size is rows divided by processors, rounded up: 10 rows for 3 give 4, so the
    // blocks are 0-4, 4-8 and a shorter 8-10. The end is exclusive. Blocks beyond the last row are
    // empty but still present, because the pass counts them too.
    const std::vector<Case> cases = {
        {5, 2, {B{0, 3}, B{3, 5}}},
        {3, 8, {B{0, 1}, B{1, 2}, B{2, 3}, B{3, 3}, B{3, 3}, B{3, 3}, B{3, 3}, B{3, 3}}},
        {100, 4, {B{0, 25}, B{25, 50}, B{50, 75}, B{75, 100}}},
        {10, 3, {B{0, 4}, B{4, 8}, B{8, 10}}},
        {0, 3, {B{0, 0}, B{0, 0}, B{0, 0}}},
        {7, 0, {B{0, 7}}}, // an unknown processor count is 1
        {-2, 1, {B{0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitRows(c.rows, c.processors), c.blocks) << c.rows << " rows, " << c.processors;
    // The number of blocks is held to the same limit of 64 as the processor count, so asking for
    // 100 gives 64 blocks.
    EXPECT_EQ(SplitRows(1000, 100).size(), 64u);
    EXPECT_EQ(ClampProcessorCount(0), 1);
    EXPECT_EQ(ClampProcessorCount(-3), 1);
    EXPECT_EQ(ClampProcessorCount(8), 8);
    EXPECT_EQ(ClampProcessorCount(65), 64);
    EXPECT_GE(DefaultProcessorCount(), 1);
}

// --- the end of a pass ---------------------------------------------------------------

TEST(RowPass, EndsOnceAfterTheLastBlockInAnyOrder)
{
    // 100 rows in 4 blocks; the blocks run and end in every order.
    const std::vector<CRowBlock> blocks = SplitRows(100, 4);
    // Must start sorted: next_permutation returns false once it wraps round to the sorted order,
    // so starting there visits all 4! = 24 orders.
    std::vector<int> order = {0, 1, 2, 3};
    int orders = 0;
    do {
        auto source = std::make_shared<CountingSource>(100);
        RecordingReceiver receiver;
        std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 4, nullptr);
        EXPECT_EQ(receiver.resets, 1);
        // All four blocks begin before any of them ends, as with workers that run side by side.
        // Each End below then takes one active worker away.
        for (int k = 0; k < 4; ++k)
            source->Begin(*pass);
        for (int step = 0; step < 4; ++step) {
            const CRowBlock& b = blocks[static_cast<std::size_t>(order[static_cast<std::size_t>(step)])];
            source->ComputeRows(*pass, b.from, b.to, nullptr);
            // Handing over the rows does not end the block. Even with the last row delivered, the
            // receiver hears nothing until End is called.
            EXPECT_EQ(receiver.Notified(), 0);
            source->End(*pass);
            EXPECT_EQ(receiver.Notified(), step == 3 ? 1 : 0);
        }
        EXPECT_TRUE(pass->HasEnded());
        // The number of rows the receiver held when it was notified. It shows that the
        // notification came after the rows, not merely that both happened.
        EXPECT_EQ(receiver.rowsAtNotify, 100);
        EXPECT_TRUE(receiver.EachRowOnce(100));
        EXPECT_EQ(source->GetActiveWorkers(), 0);
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
}

// Guards against taking "no worker is active" for the end of a pass. That state occurs here five
// times before a single row is computed, so the end has to depend on how many blocks have ended.
TEST(RowPass, EmptyBlocksEndingFirstDoNotEndThePass)
{
    // 3 rows in 8 blocks: the five empty ones begin and end before the others
    // have even begun (no worker is busy at that moment).
    auto source = std::make_shared<CountingSource>(3);
    RecordingReceiver receiver;
    const std::vector<CRowBlock> blocks = SplitRows(3, 8);
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 8, nullptr);
    // With 3 rows in 8 blocks, blocks 3 to 7 are all {3, 3}. Each one begins and ends on its own,
    // which brings the active count back to 0 every time.
    for (int k = 7; k >= 3; --k) {
        source->Begin(*pass);
        source->ComputeRows(*pass, blocks[k].from, blocks[k].to, nullptr);
        source->End(*pass);
        EXPECT_EQ(source->GetActiveWorkers(), 0);
        EXPECT_EQ(receiver.Notified(), 0);
    }
    for (int k = 0; k < 3; ++k) {
        source->Begin(*pass);
        source->ComputeRows(*pass, blocks[k].from, blocks[k].to, nullptr);
        source->End(*pass);
        EXPECT_EQ(receiver.Notified(), k == 2 ? 1 : 0);
    }
    EXPECT_TRUE(receiver.EachRowOnce(3));
}

TEST(RowPass, AWorkerDoneWithItsBlockTakesTheRowsOthersStillHold)
{
    auto source = std::make_shared<CountingSource>(100);
    RecordingReceiver receiver;
    // Opening the pass with the blocks themselves, instead of just their number, lets it know
    // which rows belong to which block. ComputeBlock relies on this to take over rows from other
    // blocks.
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), SplitRows(100, 4), nullptr);
    ASSERT_TRUE(pass->HasBlockRows());
    // The worker of block 2 runs alone: it computes every row, its own first.
    std::vector<int> order;
    // Called with the index of each row as it is made. Everything here runs on the test's own
    // thread, so the vector needs no lock.
    source->makeRow = [&](int index) { order.push_back(index); };
    source->Begin(*pass);
    // Block 2 holds rows 50 to 74. After those the worker goes on with block 3 from row 75 and
    // then wraps round to block 0, which is why order[25] is 75 and order[50] is 0.
    source->ComputeBlock(*pass, 2, nullptr);
    source->End(*pass);
    ASSERT_EQ(order.size(), 100u);
    EXPECT_EQ(order.front(), 50);
    EXPECT_EQ(order[25], 75);
    EXPECT_EQ(order[50], 0);
    EXPECT_TRUE(receiver.EachRowOnce(100));
    // All rows have been delivered, yet three blocks have not ended. The pass ends by blocks and
    // not by rows, so even a block with nothing left to compute must begin and end.
    EXPECT_EQ(receiver.Notified(), 0);
    // The others find nothing left; the pass ends with the last of them.
    for (int block : {3, 0, 1}) {
        source->Begin(*pass);
        source->ComputeBlock(*pass, block, nullptr);
        source->End(*pass);
    }
    EXPECT_EQ(source->made.load(), 100);
    EXPECT_EQ(receiver.Notified(), 1);
    EXPECT_EQ(receiver.rowsAtNotify, 100);
    // A pass that does not know its blocks' rows shares nothing out.
    std::shared_ptr<CRowPass> plain = source->OpenPass(Receivers({&receiver}), 2, nullptr);
    EXPECT_FALSE(plain->HasBlockRows());
    // Without known block rows ComputeBlock has nothing to hand out and makes no row, so the count
    // stays at the 100 of the first pass. Such a pass is computed through ComputeRows with
    // explicit bounds.
    source->ComputeBlock(*plain, 0, nullptr);
    EXPECT_EQ(source->made.load(), 100);
}

TEST(RowPass, APassWithoutBlocksEndsAtOnce)
{
    auto source = std::make_shared<CountingSource>(3);
    RecordingReceiver receiver;
    // With no block there will be no End call to finish the pass, so OpenPass itself resets the
    // receiver and then notifies it before returning.
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 0, nullptr);
    EXPECT_EQ(receiver.resets, 1);
    EXPECT_EQ(receiver.Notified(), 1);
    EXPECT_TRUE(pass->HasEnded());
}

TEST(RowPass, ASourceWithoutRowsEndsItsPassWithoutStartingWorkers)
{
    // A simulation run counted without rows restarts such a source for every
    // run: it costs no thread per processor.
    FakeRun run(8);
    auto source = std::make_shared<CountingSource>(0);
    RecordingReceiver receiver;
    source->AddConsumer(&run.rowJobs, &receiver);
    // Returns true although no worker was started: having nothing to compute counts as success.
    // The notification has already arrived when the call returns, so no waiting is needed.
    EXPECT_TRUE(run.rowJobs.StartQueuedJobs());
    EXPECT_EQ(receiver.resets, 1);
    EXPECT_EQ(receiver.Notified(), 1);
    EXPECT_EQ(receiver.totalRows, 0);
    EXPECT_EQ(run.WorkerCount(), 0);
    // Restart opens the new pass by itself, without another StartQueuedJobs, and this pass also
    // ends within the call.
    source->Restart(&run.rowJobs, &receiver);
    EXPECT_EQ(receiver.Notified(), 2);
    EXPECT_EQ(run.WorkerCount(), 0);
    // One row: the workers are started as usual.
    auto one = std::make_shared<CountingSource>(1);
    RecordingReceiver other;
    one->AddConsumer(&run.rowJobs, &other);
    EXPECT_TRUE(run.rowJobs.StartQueuedJobs());
    ASSERT_TRUE(WaitFor([&] { return other.Notified() == 1; }));
    ASSERT_TRUE(run.WaitWorkersEnded());
    // The workers have already ended here, so the count covers those that were started, not those
    // still running. One row still gets all 8 workers, seven of them with an empty block.
    EXPECT_EQ(run.WorkerCount(), 8);
    EXPECT_TRUE(other.EachRowOnce(1));
}

TEST(RowPass, RowsAreCutBeforeTheirIndexOnlyWhenEveryReceiverReadsNoMore)
{
    // A source whose cut rows hold their first `index` values.
    class CuttingSource : public CountingSource {
    public:
        using CountingSource::CountingSource;
        // Builds the whole row and copies its first values into a shorter one. Row 5 keeps 5
        // values and row 0 keeps none, so a cut row is one whose count equals its index.
        std::unique_ptr<CDistanceRow> MakeRowBefore(int index) override
        {
            auto whole = MakeRow(index);
            auto row = std::make_unique<CDistanceRow>(this, index, index);
            std::copy(whole->GetValues(), whole->GetValues() + index, row->GetWritableValues());
            return row;
        }
    };
    class EarlierReceiver : public RecordingReceiver {
    public:
        bool ReadsEarlierColumnsOnly(const CRowIterator&) const override { return true; }
    };
    for (const bool mixed : {false, true}) {
        FakeRun run(3);
        auto source = std::make_shared<CuttingSource>(12);
        EarlierReceiver a, b;
        RecordingReceiver whole;
        // Atomic because the callbacks run on several worker threads at once.
        std::atomic<int> cut{0}, full{0};
        for (RecordingReceiver* receiver : {static_cast<RecordingReceiver*>(&a), static_cast<RecordingReceiver*>(&b), &whole})
            receiver->addRow = [&](CDistanceRow& row) { ++(row.GetCount() == row.GetIndex() ? cut : full); };
        source->AddConsumer(&run.rowJobs, &a);
        source->AddConsumer(&run.rowJobs, &b);
        if (mixed)
            source->AddConsumer(&run.rowJobs, &whole);
        ASSERT_TRUE(run.rowJobs.StartQueuedJobs());
        ASSERT_TRUE(WaitFor([&] { return a.Notified() == 1 && b.Notified() == 1; }));
        // The wait above covers only a and b. The third receiver's rows, and the counters read
        // below, are final only once the workers have ended.
        ASSERT_TRUE(run.WaitWorkersEnded());
        EXPECT_TRUE(a.EachRowOnce(12));
        EXPECT_TRUE(b.EachRowOnce(12));
        // Twelve rows reach two receivers, which gives 24 cut deliveries. With the third receiver,
        // which needs whole rows, all three get them whole: 12 times 3 is 36, and none is cut.
        EXPECT_EQ(cut.load(), mixed ? 0 : 24) << mixed;
        EXPECT_EQ(full.load(), mixed ? 36 : 0) << mixed;
    }
}

TEST(RowPass, WorkersNotifyOnceUnderStress)
{
    struct Case {
        int rows;
        int processors;
        int repeats;
    };
    // The first case gives every worker 25 rows. The second leaves five of eight blocks empty, so
    // blocks that end at once race with those that have a row.
    const Case cases[] = {{100, 4, 150}, {3, 8, 300}};
    // The fixed seed makes the delays the same in every run. How the threads interleave still
    // varies, hence the many repeats.
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < c.repeats; ++repeat) {
            FakeRun run(c.processors);
            auto source = std::make_shared<CountingSource>(c.rows);
            // Rows of uneven cost, so blocks end in varying orders.
            std::vector<int> delays(static_cast<std::size_t>(c.rows));
            for (int& d : delays)
                d = static_cast<int>(random() % 3 == 0 ? random() % 40 : 0);
            // Captures the delays by value, so the workers read the function's own copy, which
            // nothing changes while they run.
            source->makeRow = [delays](int index) {
                if (const int d = delays[static_cast<std::size_t>(index)])
                    std::this_thread::sleep_for(std::chrono::microseconds(d));
            };
            RecordingReceiver a, b;
            source->AddConsumer(&run.rowJobs, &a);
            source->AddConsumer(&run.rowJobs, &b);
            ASSERT_TRUE(run.rowJobs.StartQueuedJobs());
            // Waits for at least one notification, not exactly one. A wrong second one would then
            // not make the wait time out, but show up in the exact checks made after the workers
            // have ended.
            ASSERT_TRUE(WaitFor([&] { return a.Notified() >= 1 && b.Notified() >= 1; }));
            ASSERT_TRUE(run.WaitWorkersEnded());
            EXPECT_EQ(run.WorkerCount(), c.processors);
            EXPECT_EQ(a.Notified(), 1);
            EXPECT_EQ(b.Notified(), 1);
            EXPECT_EQ(a.rowsAtNotify, c.rows);
            EXPECT_EQ(b.rowsAtNotify, c.rows);
            EXPECT_TRUE(a.EachRowOnce(c.rows));
            EXPECT_TRUE(b.EachRowOnce(c.rows));
            // Computed once for both.
            EXPECT_EQ(source->made.load(), c.rows);
            // Leaves at the first failing repeat, so one fault is not reported hundreds of times.
            if (HasFailure())
                return;
        }
    }
}

// --- consumers -----------------------------------------------------------------------

TEST(RowConsumers, ARegistrationTwiceCountsOnceAndQueuesOnce)
{
    FakeRun run(3);
    auto source = std::make_shared<CountingSource>(10);
    RecordingReceiver receiver;
    source->AddConsumer(&run.rowJobs, &receiver);
    source->AddConsumer(&run.rowJobs, &receiver);
    // The third request for the same source. Registering the receiver has already queued it, so
    // the queue must still hold one entry.
    run.rowJobs.QueueRowJob(source);
    EXPECT_EQ(source->GetConsumerCount(), 1);
    EXPECT_TRUE(source->IsQueued());
    EXPECT_EQ(run.rowJobs.GetQueued().size(), 1u);
    ASSERT_TRUE(run.rowJobs.StartQueuedJobs());
    ASSERT_TRUE(WaitFor([&] { return receiver.Notified() == 1; }));
    EXPECT_TRUE(receiver.EachRowOnce(10));
    EXPECT_EQ(receiver.totalRows, 10);
    // The queue is served once.
    ASSERT_TRUE(run.WaitWorkersEnded());
    // The queue is empty by now, so the call succeeds and starts nothing. The worker count stays
    // at the 3 of the first pass.
    EXPECT_TRUE(run.rowJobs.StartQueuedJobs());
    EXPECT_EQ(run.WorkerCount(), 3);
    // A receiver named twice in one pass also gets its rows once.
    RecordingReceiver twice;
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&twice, &twice}), 1, nullptr);
    source->Begin(*pass);
    source->ComputeRows(*pass, 0, 10, nullptr);
    source->End(*pass);
    EXPECT_EQ(twice.totalRows, 10);
    EXPECT_EQ(twice.Notified(), 1);
    EXPECT_EQ(twice.resets, 1);
}

TEST(RowConsumers, AFailingConsumerDoesNotStopTheOthers)
{
    auto source = std::make_shared<CountingSource>(20);
    RecordingReceiver failing, healthy;
    // Would accept rows 0 to 4, but the block from row 10 is computed first. The failure at row 10
    // shuts this receiver out for the rest of the pass, in the other block as well.
    failing.addRow = [](CDistanceRow& row) {
        if (row.GetIndex() >= 5)
            throw std::runtime_error("consumer broke");
    };
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&failing, &healthy}), 2, nullptr);
    source->Begin(*pass);
    source->Begin(*pass);
    source->ComputeRows(*pass, 10, 20, nullptr);
    source->ComputeRows(*pass, 0, 10, nullptr);
    source->End(*pass);
    source->End(*pass);
    // One message for the whole pass, although 15 of the 20 rows would have made the receiver
    // throw.
    EXPECT_EQ(failing.Errors(), (std::vector<std::string>{"Irrecoverable error: consumer broke"}));
    // The index is the receiver's position in the list given to OpenPass.
    EXPECT_TRUE(pass->HasFailed(0));
    EXPECT_FALSE(pass->HasFailed(1));
    EXPECT_TRUE(healthy.Errors().empty());
    EXPECT_TRUE(healthy.EachRowOnce(20));
    EXPECT_EQ(failing.totalRows, 0); // its first row (10) already failed
    // A failed receiver is still notified at the end of the pass, so whoever waits for it is not
    // left hanging.
    EXPECT_EQ(failing.Notified(), 1);
    EXPECT_EQ(healthy.Notified(), 1);
    EXPECT_EQ(source->made.load(), 20);
}

TEST(RowConsumers, WhenEveryConsumerHasFailedTheRestIsSkipped)
{
    auto source = std::make_shared<CountingSource>(50);
    RecordingReceiver a, b;
    // Throws an int, which carries no text, so the receiver gets the bare message "Irrecoverable
    // error!". The other receiver's exception has its text added after a colon.
    a.addRow = [](CDistanceRow& row) {
        if (row.GetIndex() == 3)
            throw 5;
    };
    b.addRow = [](CDistanceRow& row) {
        if (row.GetIndex() == 7)
            throw CSpatialException("bad row");
    };
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&a, &b}), 1, nullptr);
    source->Begin(*pass);
    source->ComputeRows(*pass, 0, 50, nullptr);
    source->End(*pass);
    EXPECT_EQ(a.Errors(), (std::vector<std::string>{"Irrecoverable error!"}));
    EXPECT_EQ(b.Errors(), (std::vector<std::string>{"Irrecoverable error: bad row"}));
    EXPECT_TRUE(pass->IsCancelled());
    // The first receiver drops out at row 3, but the second still needs rows. It fails at row 7,
    // and with nobody left the pass is cancelled after rows 0 to 7, which makes 8.
    EXPECT_EQ(source->made.load(), 8);
    EXPECT_EQ(a.Notified(), 1);
    EXPECT_EQ(b.Notified(), 1);
}

TEST(RowConsumers, ARowThatCannotBeMadeCancelsThePass)
{
    FakeRun run(4);
    auto source = std::make_shared<CountingSource>(400);
    // Row 150 fails while it is being made, before any receiver sees it. The failure therefore
    // belongs to no single receiver, and each of them gets the message once.
    source->failAt = 150;
    RecordingReceiver a, b;
    source->AddConsumer(&run.rowJobs, &a);
    source->AddConsumer(&run.rowJobs, &b);
    ASSERT_TRUE(run.rowJobs.StartQueuedJobs());
    ASSERT_TRUE(WaitFor([&] { return a.Notified() == 1 && b.Notified() == 1; }));
    ASSERT_TRUE(run.WaitWorkersEnded());
    EXPECT_EQ(a.Errors(), (std::vector<std::string>{"Irrecoverable error: row failed"}));
    EXPECT_EQ(b.Errors(), (std::vector<std::string>{"Irrecoverable error: row failed"}));
    EXPECT_EQ(a.Notified(), 1);
}

TEST(RowConsumers, RestartIsANewPassForTheRestartingConsumerAlone)
{
    FakeRun run(2);
    auto source = std::make_shared<CountingSource>(30);
    RecordingReceiver first, second;
    source->AddConsumer(&run.rowJobs, &first);
    source->AddConsumer(&run.rowJobs, &second);
    ASSERT_TRUE(run.rowJobs.StartQueuedJobs());
    ASSERT_TRUE(WaitFor([&] { return first.Notified() == 1 && second.Notified() == 1; }));

    // The source already knows both consumers, but only the one passed here takes part in the new
    // pass. The first must keep its rows and its single notification.
    source->Restart(&run.rowJobs, &second);
    ASSERT_TRUE(WaitFor([&] { return second.Notified() == 2; }));
    ASSERT_TRUE(run.WaitWorkersEnded());
    EXPECT_EQ(second.resets, 2);
    // Holds after two passes only because the reset at the start of the second one cleared the
    // rows of the first.
    EXPECT_TRUE(second.EachRowOnce(30));
    EXPECT_EQ(first.Notified(), 1);
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(first.totalRows, 30);
    EXPECT_EQ(source->GetConsumerCount(), 2);

    // A new consumer restarting is registered too.
    RecordingReceiver third;
    source->Restart(&run.rowJobs, &third);
    ASSERT_TRUE(WaitFor([&] { return third.Notified() == 1; }));
    EXPECT_EQ(source->GetConsumerCount(), 3);
    EXPECT_TRUE(third.EachRowOnce(30));

    // Once the computation is ending no pass can start.
    run.rowJobs.SetRunning(false);
    try {
        source->Restart(&run.rowJobs, &third);
        FAIL() << "no exception";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), "Main thread is not running");
    }
    // Without a job host there is nothing to start the pass on, so Restart throws. AddConsumer, by
    // contrast, accepts a null host and just registers the consumer.
    EXPECT_THROW(source->Restart(nullptr, &third), CSpatialException);
    ASSERT_TRUE(run.WaitWorkersEnded());
}

TEST(RowConsumers, ASourceNotHeldSharedCannotBeQueued)
{
    FakeRun run;
    // Lives on the stack on purpose. A queued source has to be held by a shared pointer, and there
    // is none here, so queuing throws and the source must not be left marked as queued.
    CountingSource source(3);
    RecordingReceiver receiver;
    EXPECT_THROW(source.AddConsumer(&run.rowJobs, &receiver), CSpatialException);
    EXPECT_FALSE(source.IsQueued());
    // Without a host the consumer is only registered.
    source.AddConsumer(nullptr, &receiver);
    EXPECT_EQ(source.GetConsumerCount(), 1);
    source.RemoveConsumer(&receiver);
    EXPECT_EQ(source.GetConsumerCount(), 0);
}

TEST(RowConsumers, WorkersThatCannotStartStillEndThePass)
{
    FakeRun run(4);
    run.refuseWorkers = true;
    auto source = std::make_shared<CountingSource>(40);
    RecordingReceiver receiver;
    source->AddConsumer(&run.rowJobs, &receiver);
    // The result reports the failure, but the pass is also brought to its end: by the time the
    // call returns the receiver has its one error and its one notification. Otherwise it would
    // wait for workers that do not exist.
    EXPECT_FALSE(run.rowJobs.StartQueuedJobs());
    EXPECT_EQ(receiver.Notified(), 1);
    EXPECT_EQ(receiver.Errors(), (std::vector<std::string>{"Irrecoverable error: Row workers could not be started"}));
    EXPECT_EQ(run.WorkerCount(), 0);
}

// --- progress ---------------------------------------------------------------------

TEST(RowProgress, APassShowsItsCaptionAndPercentAndReleasesTheBar)
{
    FakeRun run(4);
    auto bar = std::make_shared<RecordingBar>();
    run.rowJobs.SetProgressBar(bar);
    auto source = std::make_shared<CountingSource>(200);
    RecordingReceiver receiver;
    source->AddConsumer(&run.rowJobs, &receiver);
    ASSERT_TRUE(run.rowJobs.StartQueuedJobs());
    ASSERT_TRUE(WaitFor([&] { return receiver.Notified() == 1; }));
    ASSERT_TRUE(run.WaitWorkersEnded());
    std::lock_guard<std::mutex> g(bar->mutex);
    // Four workers share the pass, yet the bar is claimed and released once: the hold belongs to
    // the pass as a whole, not to each worker.
    EXPECT_EQ(bar->claims, 1);
    EXPECT_EQ(bar->releases, 1);
    EXPECT_EQ(bar->holder, nullptr);
    EXPECT_EQ(bar->caption, "Counting rows...");
    ASSERT_FALSE(bar->positions.empty());
    EXPECT_EQ(bar->positions.back(), 100);
    // The workers report from different threads, but the percentage must never fall, and the last
    // value shown is 100.
    EXPECT_TRUE(std::is_sorted(bar->positions.begin(), bar->positions.end()));
}

TEST(RowProgress, ABarHeldByAnotherOwnerIsLeftAlone)
{
    auto bar = std::make_shared<RecordingBar>();
    int other = 0;
    // The address of a local variable serves as a foreign owner. The bar only compares owner
    // pointers, so any distinct address will do.
    ASSERT_TRUE(bar->ClaimProgress(&other));
    auto source = std::make_shared<CountingSource>(10);
    RecordingReceiver receiver;
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 1, bar);
    source->Begin(*pass);
    source->ComputeRows(*pass, 0, 10, nullptr);
    source->End(*pass);
    EXPECT_EQ(bar->holder, &other);
    EXPECT_TRUE(bar->positions.empty());
    EXPECT_EQ(receiver.Notified(), 1);
}

// --- the worker -----------------------------------------------------------------------

TEST(CCalcCoreMatrix, ComputesItsBlockAndEnds)
{
    FakeRun run(1);
    auto source = std::make_shared<CountingSource>(12);
    RecordingReceiver receiver;
    // Two blocks are announced but only one worker is run, so the pass stays open and the worker's
    // own share can be checked by itself.
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 2, nullptr);
    CCalcCoreMatrix worker;
    worker.SetRange(source, pass, 4, 9);
    // Creates the thread without letting it run yet. Range and Init must be in place before
    // ResumeThread, because the worker uses them as soon as it runs.
    ASSERT_TRUE(worker.CreateThread(true));
    worker.Init(nullptr, nullptr, &run);
    EXPECT_EQ(worker.GetResultPage(), nullptr); // no page, even with a page factory
    EXPECT_EQ(worker.GetFirstRow(), 4);
    EXPECT_EQ(worker.GetLastRow(), 9);
    worker.ResumeThread();
    ASSERT_TRUE(run.WaitEnded(&worker));
    ASSERT_TRUE(worker.Join(5000));
    // The end of the range is exclusive: 4 to 9 means rows 4, 5, 6, 7 and 8.
    EXPECT_EQ(receiver.totalRows, 5);
    EXPECT_EQ(receiver.rows.begin()->first, 4);
    EXPECT_EQ(pass->GetEndedBlocks(), 1);
    EXPECT_EQ(receiver.Notified(), 0); // the other block has not ended
    // The block has already ended through the worker's run, so there is nothing to give up. Ending
    // it twice would make the pass count one block too many.
    EXPECT_FALSE(worker.GiveUpBlock());
}

TEST(CCalcCoreMatrix, AStoppedWorkerEndsItsBlockEarly)
{
    auto source = std::make_shared<CountingSource>(1000);
    RecordingReceiver receiver;
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 1, nullptr);
    CCalcCoreMatrix worker;
    worker.SetRange(source, pass, 0, 1000);
    std::atomic<bool> go{false};
    // Stops the worker from inside its own row, which makes the moment exact. Row 10 is still
    // finished and the stop takes effect before row 11, so 11 rows are made.
    source->makeRow = [&](int index) {
        if (index == 10) {
            worker.Stop();
            go = true;
        }
    };
    ASSERT_TRUE(worker.CreateThread(true));
    worker.Init(nullptr, nullptr, nullptr);
    worker.ResumeThread();
    ASSERT_TRUE(worker.Join(5000));
    EXPECT_TRUE(go.load());
    EXPECT_EQ(source->made.load(), 11);
    // Stopping early still ends the block, and as it is the only one the receiver is notified,
    // though it has just part of the rows.
    EXPECT_EQ(receiver.Notified(), 1);
}

// Destroying a worker whose thread was never resumed computes nothing and does not end its block.
// The pass stays open and the receiver hears nothing.
TEST(CCalcCoreMatrix, AWorkerThatNeverRanEndsWithoutItsBlock)
{
    auto source = std::make_shared<CountingSource>(10);
    RecordingReceiver receiver;
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&receiver}), 1, nullptr);
    {
        CCalcCoreMatrix worker;
        worker.SetRange(source, pass, 0, 10);
        ASSERT_TRUE(worker.CreateThread(true));
    }
    EXPECT_EQ(source->made.load(), 0);
    EXPECT_EQ(receiver.Notified(), 0);
}

// A source whose block fails outside its rows (the rows' own failures are
// the receivers' already).
class FailingBlockSource : public CountingSource {
public:
    using CountingSource::CountingSource;
    // Delivers the rows first and throws afterwards, so the exception comes from the block itself
    // and cannot be put down to one receiver. The worker has to catch it and tell them all.
    void ComputeRows(CRowPass& pass, int from, int to, const std::atomic<bool>* stop) override
    {
        CountingSource::ComputeRows(pass, from, to, stop);
        throw std::runtime_error("the block's memory is gone");
    }
};

TEST(CCalcCoreMatrix, AWorkersFailureGoesToTheReceiversNotToAMessageBox)
{
    RecordingHostServices host;
    // Puts the recording host in place for this scope, so a message box shown by the worker would
    // be counted instead of appearing.
    ScopedHostServices scoped(&host);
    auto source = std::make_shared<FailingBlockSource>(6);
    RecordingReceiver first, second;
    std::shared_ptr<CRowPass> pass = source->OpenPass(Receivers({&first, &second}), 1, nullptr);
    CCalcCoreMatrix worker;
    worker.SetRange(source, pass, 0, 6);
    ASSERT_TRUE(worker.CreateThread(true));
    worker.Init(nullptr, nullptr, nullptr);
    worker.ResumeThread();
    ASSERT_TRUE(worker.Join(5000));
    for (const RecordingReceiver* receiver : {&first, &second}) {
        ASSERT_EQ(receiver->Errors().size(), 1u);
        EXPECT_EQ(receiver->Errors()[0], "Irrecoverable error: the block's memory is gone");
    }
    EXPECT_EQ(host.Count("message"), 0);

    // A worker without a pass has nobody to tell but the error stream.
    CCalcCoreMatrix idle;
    testing::internal::CaptureStderr();
    idle.ReportError("Irrecoverable error: x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Irrecoverable error: x\n");
    EXPECT_EQ(host.Count("message"), 0);
}

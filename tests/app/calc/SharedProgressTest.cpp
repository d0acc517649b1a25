// The results window's shared progress bar: one owner at a time.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/calc/SharedProgress.h"

namespace {
// Records what the display was told, in order.
class RecordingProgress : public CSharedProgress {
public:
    // One entry for each time the base class repaints, kept in call order, so a test can compare
    // the whole history and notice a repaint too many as well as one missing.
    std::vector<std::pair<std::string, int>> shown;

protected:
    // Nothing is filtered here: a call refused by the base class shows up as a missing entry, not
    // as a changed one.
    void ShowProgress(const std::string& text, int percent) override { shown.emplace_back(text, percent); }
};
} // namespace

TEST(CSharedProgress, ASecondOwnerWaitsUntilTheFirstReleases)
{
    RecordingProgress bar;
    int first = 0, second = 0;
    bar.SetStatusLine("Processing data");
    EXPECT_TRUE(bar.ClaimProgress(&first));
    // Claiming is not reentrant. The present owner is turned away just like a stranger, so a
    // caller must remember that it already holds the bar.
    EXPECT_TRUE(bar.ClaimProgress(&first) == false) << "a taken bar cannot be claimed again";
    EXPECT_FALSE(bar.ClaimProgress(&second));

    bar.UpdateProgress(&first, "Moran -- Running simulation #1...", 20);
    // The owner's 20 and its text must survive both calls, since they come with the key of a
    // caller that does not hold the bar.
    bar.SetProgressPos(90, &second);
    bar.SetProgressText("Geary", &second);
    EXPECT_EQ(bar.GetPosition(), 20);
    EXPECT_EQ(bar.GetStatusText(), "Moran -- Running simulation #1...");

    bar.ReleaseProgress(&second); // not the owner: nothing happens
    EXPECT_EQ(bar.GetProgressOwner(), &first);
    bar.ReleaseProgress(&first);
    EXPECT_EQ(bar.GetProgressOwner(), nullptr);
    EXPECT_EQ(bar.GetStatusText(), "Finished");
    EXPECT_EQ(bar.GetPosition(), 0);

    // The next caller takes the free bar by using it.
    bar.SetProgressPos(35, &second);
    EXPECT_EQ(bar.GetProgressOwner(), &second);
    EXPECT_EQ(bar.GetPosition(), 35);
    bar.ReleaseProgress(&second);
    // By now the bar is free, so this second release must not add another "Finished" to the
    // history.
    bar.ReleaseProgress(&second);

    // The refused calls leave no entry. Taking the bar through SetProgressPos changes the position
    // alone, so the old text is shown again as {"Finished", 35}.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Processing data", 0}, {"Moran -- Running simulation #1...", 20}, {"Finished", 0}, {"Finished", 35}, {"Finished", 0}};
    EXPECT_EQ(bar.shown, expected);
}

TEST(CSharedProgress, OwnersOnManyThreadsNeverShareTheBar)
{
    RecordingProgress bar;
    constexpr int kThreads = 8;
    std::vector<int> owners(kThreads);
    std::vector<std::thread> threads;
    // Counts the threads between a successful claim and its release. It must never pass 1.
    std::atomic<int> inside{0};
    std::atomic<bool> shared{false};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (bar.ClaimProgress(&owners[t])) {
                    // fetch_add returns the value before the addition, so anything but 0 means
                    // another thread was inside at that moment.
                    if (inside.fetch_add(1) != 0)
                        shared = true;
                    bar.SetProgressPos(i % 100, &owners[t]);
                    // This has to come before the release. Otherwise the next owner could claim
                    // the bar, still find 1 here and report sharing that never happened.
                    inside.fetch_sub(1);
                    bar.ReleaseProgress(&owners[t]);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(shared);
    EXPECT_EQ(bar.GetProgressOwner(), nullptr);
}

TEST(CSharedProgress, AnOpenRunSaysFinishedOnlyWhenItClosesWithTheBarFull)
{
    RecordingProgress bar;
    int moran = 0, geary = 0;
    bar.SetStatusLine("Processing data");
    bar.OpenRun();
    bar.UpdateProgress(&moran, "Moran -- Running simulation #3...", 60);
    // One routine is done while another still works: not "Finished" yet.
    bar.ReleaseProgress(&moran);
    // Inside an open run a release puts the earlier status line back.
    EXPECT_EQ(bar.GetStatusText(), "Processing data");
    bar.UpdateProgress(&geary, "Geary", 40);
    // Geary still holds the bar here, so closing the run must also take it away from its owner.
    bar.CloseRun();
    EXPECT_EQ(bar.GetProgressOwner(), nullptr);
    EXPECT_EQ(bar.GetStatusText(), "Finished");
    EXPECT_EQ(bar.GetPosition(), 100);
    // A run that ends on a start error keeps its status line, with the bar full.
    bar.OpenRun();
    bar.SetStatusLine("Irrecoverable error: no memory");
    // With true the status line is left as it is, and only the position is filled up to 100.
    bar.CloseRun(true);
    EXPECT_EQ(bar.GetStatusText(), "Irrecoverable error: no memory");
    EXPECT_EQ(bar.GetPosition(), 100);
}

// The one message of a run about missing output folders: folders and
// routines in the run's start order, whatever order the routines' threads
// reached the folders in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/MissingFolders.h"

TEST(MissingOutputFolders, TheMessageKeepsTheStartOrder)
{
    const std::vector<std::string> started = {"Mean center and standard distance", "Standard deviational ellipse",
        "Convex hull", "Nearest neighbor analysis"};
    // What each routine could not write, in every order its threads may come in.
    std::vector<std::pair<std::string, std::string>> misses = {{"/gone/b", "Convex hull"},
        {"/gone/a", "Standard deviational ellipse"}, {"/gone/a", "Nearest neighbor analysis"},
        {"/gone/b", "Mean center and standard distance"}, {"/gone/a", "Convex hull"}};
    const std::string expected = "Output folders do not exist; nothing was written into them:\n"
                                 "/gone/b (Mean center and standard distance, Convex hull)\n"
                                 "/gone/a (Standard deviational ellipse, Convex hull, Nearest neighbor analysis)\n"
                                 "Make the folders or choose others, then compute again.";
    std::sort(misses.begin(), misses.end());
    int orders = 0;
    do {
        CMissingOutputFolders folders;
        for (const std::string& routine : started)
            folders.NoteStarted(routine);
        for (const auto& [folder, routine] : misses)
            folders.Add(folder, routine);
        EXPECT_EQ(folders.Message(), expected);
        ++orders;
    } while (std::next_permutation(misses.begin(), misses.end()));
    EXPECT_EQ(orders, 120);

    // A routine the run did not note goes after those it did.
    CMissingOutputFolders folders;
    folders.NoteStarted("Convex hull");
    folders.Add("/gone", "Unnoted");
    folders.Add("/gone", "Convex hull");
    EXPECT_EQ(folders.Message(), "An output folder does not exist; nothing was written into it:\n/gone (Convex hull, "
                                 "Unnoted)\nMake the folders or choose others, then compute again.");
}

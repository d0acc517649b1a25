// The manual's pages against the program: every routine of the routine rows
// has its page, pages have their parts, links resolve, and the keys the pages
// name are the ones the program saves. Then each check on a small manual with
// one fault, which it must name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/manual/ManualChecks.h"
#include "tests/support/TestFolder.h"

namespace {

// The test-data folder lies two levels below the repository's root, so "/../.." climbs back to it.
// kManual is built from kRoot at start-up and must stay below it, since constants of one source
// file are initialised in the order they are written.
const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../..";
const std::string kManual = kRoot + "/docs/manual";

// Puts each problem on its own indented line, for the text a failed expectation prints. An empty
// list gives an empty string.
std::string Lines(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& p : problems)
        text += "  " + p + "\n";
    return text;
}

// Reads the repository's real inputs from disk through the member initialisers, so each test that
// declares one gets its own fresh copy and no test depends on another having run.
struct Manual {
    std::vector<CManualPage> pages = ReadManual(kManual);
    std::vector<CRoutineRowEntry> rows = ReadRoutineRows(kRoot + "/tests/app/fixtures/routine_rows.txt");
    std::set<std::string> pending = ReadPendingRoutines(std::string(ZENTRAFEL_TEST_DATA) + "/pages_to_write.txt");
    CSectionKeys keys = ReadSavedKeys(kRoot + "/tests/app/fixtures/saved_examples");
};

} // namespace

// Guards the four tests below: a check that loops over no pages, rows or keys finds no problem, so
// a wrong path could let them pass without having compared anything.
TEST(ManualPages, TheInputsOfTheChecksAreThere)
{
    Manual manual;
    EXPECT_GT(manual.pages.size(), 10u);
    // A lower bound, so new rows can be added without touching this test.
    EXPECT_GE(manual.rows.size(), 59u);
    EXPECT_TRUE(manual.keys.count("Spatial Distribution"));
    // at() throws when the section is missing, which fails this test just as a missing key does.
    EXPECT_TRUE(manual.keys.at("Primary File").count("filename0"));
}

TEST(ManualPages, EveryRoutineHasItsPageAndEveryTabAndSettingsPageItsSection)
{
    Manual manual;
    const auto problems = CheckRoutinePages(manual.pages, manual.rows, manual.pending);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

TEST(ManualPages, EveryPageHasItsPartsAndIsInTheContents)
{
    Manual manual;
    const auto problems = CheckPageParts(manual.pages);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

TEST(ManualPages, EveryLinkReachesAPageAndAHeading)
{
    Manual manual;
    const auto problems = CheckLinks(manual.pages, kManual);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

TEST(ManualPages, KeysNamedAreTheProgramsAndEveryKeyIsNamed)
{
    Manual manual;
    const auto problems = CheckKeys(manual.pages, manual.rows, manual.pending, manual.keys);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

// --- the checks themselves, on small manuals ---

namespace {

// Two rows in the table's format: number, tab, page, classes, with bars between the fields and
// spaces between the classes. The second row has two classes, which lets one page serve both.
const char* kRows = "1 | Tab One | Page A | CCalcAlpha\n2 | Tab One | Page A | CCalcBeta CCalcGamma\n";

// Builds a routine page with the headings in their required order, one Field table holding BIN,
// and an example whose two block lines fit "lines: 1-2". An empty options text leaves the page
// without a Key table. Both pages show the same "Alpha:" block, which does no harm because
// CheckAll runs no example.
std::string RoutinePage(const std::string& classes, const std::string& reports, const std::string& options)
{
    return "<!-- routine: " + classes + " reports: " + reports + " -->\n# Alpha (Alpha)\n\nWhat it is.\n\n"
        + "## What it computes\n\n## Method\n\n## Options\n\n" + options + "\n## Outputs\n\n### Table\n\n"
        + "| Field | Meaning | Unit |\n|---|---|---|\n| `BIN` | the bin | |\n\n## Reading the result\n\n"
        + "## Refusals and warnings\n\n## Example\n\n<!-- example: examples/a.param report: " + reports
        + " lines: 1-2 -->\n```text\nAlpha:\n------\n```\n\n## References\n";
}

const char* kTabPage = "<!-- tab: Tab One -->\n# Tab One\n\n<!-- page: Page A -->\n## Page A\n\n"
                       "- [Alpha](../routines/alpha.md)\n- [Beta](../routines/beta.md)\n";
const char* kIndex = "# Manual\n\n- [Tab One](tabs/tab-one.md)\n  - [Alpha](routines/alpha.md)\n"
                     "  - [Beta](routines/beta.md)\n";
// Two names for the three keys of Page A: `calcalpha` stands for itself, and `alphaout_*` covers
// alphaout_filetype and alphaout_filename.
const char* kAlphaOptions = "| Key | On the page | What it changes |\n|---|---|---|\n| `calcalpha` | tick | runs it |\n"
                            "| `alphaout_*` | Save | the file |\n";

// A manual without faults, held in memory as path and text. Each case edits its own copy before
// CheckAll writes it out, so the starting state must satisfy all the checks.
struct SmallManual {
    std::map<std::string, std::string> files = {{"index.md", kIndex}, {"tabs/tab-one.md", kTabPage},
        {"routines/alpha.md", RoutinePage("CCalcAlpha", "Alpha", kAlphaOptions)},
        {"routines/beta.md", RoutinePage("CCalcBeta CCalcGamma", "Beta", "")}};
    CSectionKeys keys = {{"Page A", {"calcalpha", "alphaout_filetype", "alphaout_filename"}}};
    std::set<std::string> pending;
    std::string change; // a page the case replaces
};

// Writes the manual to a test folder and reads it back with the same readers the real manual goes
// through, then gathers the problems of four checks into one list. CheckFields is left out, as it
// needs the dBase files of an example's run.
std::vector<std::string> CheckAll(const SmallManual& small)
{
    TestFolder folder;
    for (const auto& [path, text] : small.files) {
        // An ofstream creates no folders, so tabs/ and routines/ must exist before their pages are
        // written.
        std::filesystem::create_directories(std::filesystem::path(folder / path).parent_path());
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // ReadManual opens the file.
        std::ofstream(folder / path) << text;
    }
    {
        std::ofstream(folder / "rows.txt") << kRows;
    }
    const auto pages = ReadManual(folder.Path());
    const auto rows = ReadRoutineRows(folder / "rows.txt");
    std::vector<std::string> problems = CheckPageParts(pages);
    // The three checks have all run before the loop starts; their problems follow those of
    // CheckPageParts in the order listed.
    for (const auto& more : {CheckRoutinePages(pages, rows, small.pending), CheckLinks(pages, folder.Path()),
             CheckKeys(pages, rows, small.pending, small.keys)})
        problems.insert(problems.end(), more.begin(), more.end());
    return problems;
}

struct FaultCase {
    // Becomes the last part of the test's name, so googletest needs it to be unique, not empty,
    // and made of letters, digits and underscores.
    const char* name;
    // Changes the manual in place, before anything is written to disk.
    std::function<void(SmallManual&)> make;
    const char* found; // a problem holds this text (empty: no problem)
};

} // namespace

class ManualChecksFind : public testing::TestWithParam<FaultCase> { };

TEST_P(ManualChecksFind, TheFault)
{
    SmallManual small;
    GetParam().make(small);
    const auto problems = CheckAll(small);
    const std::string found = GetParam().found;
    // Such a case asks for silence: the edit is allowed, and a single problem from any of the four
    // checks fails it.
    if (found.empty()) {
        EXPECT_TRUE(problems.empty()) << Lines(problems);
        return;
    }
    ASSERT_FALSE(problems.empty()) << "nothing found; expected: " << found;
    // One edit may cause several problems, so it is enough that one of them contains the text.
    // Dropping beta.md, for example, leaves both CCalcBeta and CCalcGamma without a page.
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
        [&found](const std::string& p) { return p.find(found) != std::string::npos; }))
        << "expected: " << found << "\nfound:\n"
        << Lines(problems);
}

// The "clean" case is the baseline: as it yields no problem, whatever another case finds comes
// from its own edit.
INSTANTIATE_TEST_SUITE_P(Cases, ManualChecksFind,
    testing::Values(FaultCase {"clean", [](SmallManual&) {}, ""},
        FaultCase {"routine_without_page",
            [](SmallManual& m) {
                m.files.erase("routines/beta.md");
                // The contents and the tab page are rewritten without their links to beta.md, so
                // that the missing page is the only fault and no dead links join it.
                m.files["index.md"] = "# Manual\n\n- [Tab One](tabs/tab-one.md)\n  - [Alpha](routines/alpha.md)\n";
                m.files["tabs/tab-one.md"] = "<!-- tab: Tab One -->\n# Tab One\n\n<!-- page: Page A -->\n## Page A\n";
            },
            "CCalcBeta: the routine has no page in the manual"},
        FaultCase {"pending_routine_with_page", [](SmallManual& m) { m.pending = {"CCalcGamma"}; },
            "CCalcGamma: has its page (routines/beta.md); take it off the list"},
        FaultCase {"unknown_routine",
            [](SmallManual& m) {
                // CCalcDelta stands in neither line of kRows; the other two classes keep their
                // page.
                m.files["routines/beta.md"] = RoutinePage("CCalcBeta CCalcGamma CCalcDelta", "Beta", "");
            },
            "names the routine CCalcDelta, which no routine row starts"},
        FaultCase {"routine_on_two_pages",
            [](SmallManual& m) {
                // CCalcBeta is now claimed by alpha.md as well as by beta.md, which still names
                // it.
                m.files["routines/alpha.md"] = RoutinePage("CCalcAlpha CCalcBeta", "Alpha", kAlphaOptions);
            },
            "CCalcBeta: has more than one page"},
        FaultCase {"missing_heading",
            [](SmallManual& m) {
                std::string& page = m.files["routines/beta.md"];
                // The heading has 21 characters and its line end makes 22, so the whole line goes
                // and nothing of the next one.
                page.erase(page.find("## Reading the result"), 22);
            },
            "routines/beta.md: a routine page's level-2 headings are"},
        FaultCase {"no_example",
            [](SmallManual& m) {
                std::string& page = m.files["routines/beta.md"];
                // Takes out the marker together with its block, up to the next heading; removing
                // the marker alone would leave a stray block behind.
                page.erase(page.find("<!-- example"), page.find("## References") - page.find("<!-- example"));
            },
            "routines/beta.md: a routine page shows an example's report"},
        FaultCase {"example_without_block",
            [](SmallManual& m) {
                std::string& page = m.files["routines/beta.md"];
                // The blank line parts the marker from its block, which must start on the very
                // next line.
                page.insert(page.find("```text"), "\n");
            },
            "the example marker is not followed by its block"},
        FaultCase {"raw_html_tag",
            [](SmallManual& m) { m.files["tabs/tab-one.md"] += "A rule \"<Blank>\" and `<code>` and \\<file\\>.\n"; },
            "tabs/tab-one.md:9: a tag of raw HTML"},
        FaultCase {"page_not_in_contents", [](SmallManual& m) { m.files["extra.md"] = "# Extra\n"; },
            "extra.md: not in the contents"},
        FaultCase {"link_to_no_page", [](SmallManual& m) { m.files["tabs/tab-one.md"] += "See [units](units.md).\n"; },
            "tabs/tab-one.md:9: the link units.md reaches no page"},
        FaultCase {"link_to_no_heading",
            [](SmallManual& m) {
                // The heading "Method" has the anchor "method", so "the-method" finds the page but
                // no heading on it.
                m.files["tabs/tab-one.md"] += "See [the method](../routines/alpha.md#the-method).\n";
            },
            "reaches no heading of routines/alpha.md"},
        FaultCase {"link_to_heading",
            [](SmallManual& m) {
                // Covers both forms of a good anchor: one on another page, and "#page-a" alone,
                // which means the heading "Page A" of the page holding the link.
                m.files["tabs/tab-one.md"] += "See [the method](../routines/alpha.md#method) and [it](#page-a).\n";
            },
            ""},
        FaultCase {"tab_without_page",
            [](SmallManual& m) {
                std::string& page = m.files["tabs/tab-one.md"];
                // Removes the first line, the tab marker, and leaves the rest of the page as it
                // was.
                page.erase(0, page.find('\n') + 1);
            },
            "the tab \"Tab One\" has no tab page"},
        FaultCase {"key_not_the_programs",
            [](SmallManual& m) {
                // The second row puts these classes on Page A, so `calcbeta` is looked up among
                // that section's three keys and is not there.
                m.files["routines/beta.md"] = RoutinePage("CCalcBeta CCalcGamma", "Beta",
                    "| Key | On the page | What |\n|---|---|---|\n| `calcbeta` | tick | runs it |\n");
            },
            "the key `calcbeta` is none of the program's keys of Page A"},
        FaultCase {"key_not_named", [](SmallManual& m) { m.keys["Page A"].insert("alphasimulations"); },
            "Page A: the key `alphasimulations` is named in no Key table"},
        FaultCase {"key_not_named_while_tab_pending",
            [](SmallManual& m) {
                // The same unnamed key as in the case before, but with the routines of beta.md
                // pending. Their page may be the one to name it, so nothing is reported until the
                // tab has all its pages.
                m.keys["Page A"].insert("alphasimulations");
                m.files.erase("routines/beta.md");
                m.files["index.md"] = "# Manual\n\n- [Tab One](tabs/tab-one.md)\n  - [Alpha](routines/alpha.md)\n";
                m.files["tabs/tab-one.md"] = "<!-- tab: Tab One -->\n# Tab One\n\n<!-- page: Page A -->\n## Page A\n";
                m.pending = {"CCalcBeta", "CCalcGamma"};
            },
            ""},
        FaultCase {"key_table_without_section",
            [](SmallManual& m) { m.files["tabs/tab-one.md"] += "\n| Key | What |\n|---|---|\n| `calcalpha` | x |\n"; },
            "a Key table outside a routine page needs a keys marker"},
        FaultCase {"key_table_with_section",
            [](SmallManual& m) {
                // The keys marker tells which section the table belongs to, as no routine page
                // does so here; `filename<n>` then covers both keys.
                m.keys["Page B"] = {"filename0", "filename1"};
                m.files["tabs/tab-one.md"] += "\n<!-- page: Page B -->\n## Page B\n\n<!-- keys: Page B -->\n"
                                              "| Key | What |\n|---|---|\n| `filename<n>` | x |\n";
            },
            ""},
        FaultCase {"settings_page_without_section", [](SmallManual& m) { m.keys["Page C"] = {"x"}; },
            "the settings page \"Page C\" has no section on a tab page"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ManualChecks, KeyPatternsCoverTheirKeysOnly)
{
    EXPECT_TRUE(NameCoversKey("filename<n>", "filename12"));
    // <n> needs at least one digit.
    EXPECT_FALSE(NameCoversKey("filename<n>", "filename"));
    EXPECT_FALSE(NameCoversKey("filename<n>", "filenamex"));
    EXPECT_TRUE(NameCoversKey("nnaout_*", "nnaout_filetype"));
    EXPECT_FALSE(NameCoversKey("nnaout_*", "nnaoutfiletype"));
    // The whole key must match, not just its start.
    EXPECT_FALSE(NameCoversKey("calcnna", "calcnna2"));
    EXPECT_TRUE(NameCoversKey("var<n>file", "var12file"));
    // The text after the number counts too.
    EXPECT_FALSE(NameCoversKey("var<n>file", "var12col"));
    EXPECT_FALSE(NameCoversKey("a.b", "axb")) << "a name's other characters stand for themselves";
}

// Tests both directions on a page whose only field is BIN: a field of the file that the page
// leaves out, and a field of the page that no file has.
TEST(ManualChecks, FieldsNamedAreTheFilesFieldsAndTheFilesFieldsAreNamed)
{
    const CManualPage page = ParseManualPage("routines/alpha.md", RoutinePage("CCalcAlpha", "Alpha", ""));
    EXPECT_TRUE(CheckFields(page, {{"out/a.dbf", {"BIN"}}}).empty());
    const auto extra = CheckFields(page, {{"out/a.dbf", {"BIN", "DISTANCE"}}});
    // Stops the test here on a wrong count, since extra[0] on an empty list would be undefined.
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0], "routines/alpha.md: the field `DISTANCE` of out/a.dbf is in no Field table of the page");
    const auto missing = CheckFields(page, {{"out/a.dbf", {}}});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(
        missing[0].find("the field `BIN` of its Field tables is in no file its examples wrote"), std::string::npos);
}

// One page holds the format's awkward spots: a heading and a link inside a block, a link inside a
// code span, a repeated heading, and both kinds of example marker.
TEST(ManualChecks, PagesAreReadAsTheFormatSays)
{
    const CManualPage page = ParseManualPage("routines/x.md",
        "<!-- routine: CCalcA CCalcB reports: A, Point in Polygon -->\n# Title (A)\n\nFirst line\nsecond line.\n\n"
        "## What it computes\n\n```text\n## not a heading [no](link.md)\n```\n\nSee [units](../units.md#data-units) "
        "and `[code](x.md)`.\n\n## What it computes\n\n"
        "<!-- example: examples/d.script report: Point in Polygon in: output/x lines: 1-3, 7 -->\n```text\na\nb\nc\n"
        "...\ng\n```\n<!-- outputs: examples/e.param report: A -->\n");
    EXPECT_TRUE(page.faults.empty()) << Lines(page.faults);
    EXPECT_EQ(page.title, "Title (A)");
    EXPECT_EQ(page.summary, "First line second line.");
    EXPECT_EQ(page.routines, (std::vector<std::string> {"CCalcA", "CCalcB"}));
    // Reports are split at commas, so a name may hold spaces; classes are split at spaces.
    EXPECT_EQ(page.reports, (std::vector<std::string> {"A", "Point in Polygon"}));
    // The title counts as a heading, the "##" line inside the block does not.
    ASSERT_EQ(page.headings.size(), 3u);
    // A repeated heading gets "-1" after its anchor, so that each can be linked to.
    EXPECT_EQ(page.headings[2].anchor, "what-it-computes-1");
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].target, "../units.md#data-units");
    ASSERT_EQ(page.examples.size(), 2u);
    const CManualExample& e = page.examples[0];
    EXPECT_TRUE(e.excerpt);
    EXPECT_EQ(e.source, "examples/d.script");
    EXPECT_EQ(e.report, "Point in Polygon");
    EXPECT_EQ(e.in, "output/x");
    // A single line number becomes a range of one line: "1-3, 7" gives {1, 3} and {7, 7}.
    EXPECT_EQ(e.lines, (std::vector<std::pair<int, int>> {{1, 3}, {7, 7}}));
    EXPECT_EQ(e.block, (std::vector<std::string> {"a", "b", "c", "...", "g"}));
    EXPECT_EQ(e.blockFirst, 19);
    // An outputs marker shows no lines, yet it is listed among the examples, so its run still
    // supplies files for the Field tables.
    EXPECT_FALSE(page.examples[1].excerpt);
    EXPECT_EQ(page.examples[1].report, "A");
    // Letters become lower case, spaces become hyphens, and the apostrophe and brackets drop out.
    EXPECT_EQ(HeadingAnchor("Ripley's K statistic (RipleyK)"), "ripleys-k-statistic-ripleyk");
    EXPECT_EQ(ResolveManualPath("routines/a.md", "../tabs/b.md"), "tabs/b.md");
    // Climbing above the manual's folder gives an empty path.
    EXPECT_EQ(ResolveManualPath("index.md", "../x.md"), "");
    // Only the clock time is masked and the spacing stays, so two runs at different times compare
    // equal.
    EXPECT_EQ(MaskReportLine("    Start time ....:  04:51:32 AM, 12/16/2026"), "    Start time ....:  <time>");
}

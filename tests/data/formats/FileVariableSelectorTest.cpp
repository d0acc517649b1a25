/*
 * Checks a selector that keeps a list of data files and, for each variable, a file index and a
 * column index, with -1 for none. Files enter through InsertFile or through a host that plays the
 * file dialog, and the selector shows them in list models whose entry 0 is <None>, so entries are
 * one above the indices. A user's choice is played by setting a model's selection and then calling
 * the matching handler. The last selector tests save this state to an in-memory parameter section
 * and load it back, including loads that must fail and change nothing.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "data/formats/DataFileInfo.h"
#include "data/formats/FileVariableSelector.h"
#include "tests/support/TableTestUtil.h"

namespace {
// Describes a comma-separated file without header rows. Only the name and the column count vary,
// and the columns are called Column 1, Column 2 and so on, which the tests below rely on.
CDataFileInfo Text(const std::string& name, int columns)
{
    CDataFileInfo info;
    info.DescribeText(name, ",", columns, 0);
    return info;
}

// Stands in for the File Characteristics dialog: answers with queued
// descriptions (none = Cancel) and remembers what it was shown.
class FakeHost : public CFileVariableHost {
public:
    // Answers are given in the order they were queued. The description is copied before the answer
    // is chosen, so a cancelled dialog is remembered too, and an empty queue acts like Cancel.
    std::unique_ptr<CDataFileInfo> EditFileDescription(const CDataFileInfo& description) override
    {
        shown.push_back(description);
        if (answers.empty())
            return nullptr;
        std::unique_ptr<CDataFileInfo> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    void OnSelectorDataChanged() override { ++changes; }
    // Queues a copy, so the caller's description can change or go out of scope.
    void Queue(const CDataFileInfo& info) { answers.push_back(std::make_unique<CDataFileInfo>(info)); }
    void QueueCancel() { answers.push_back(nullptr); }

    // A null entry stands for Cancel at that place in the queue.
    std::deque<std::unique_ptr<CDataFileInfo>> answers;
    std::vector<CDataFileInfo> shown;
    int changes = 0;
};

// Wires a selector for three variables to a fake host, a file list and one pair of combos per
// variable, so the tests can check both the indices it holds and the entries it shows.
class SelectorTest : public ::testing::Test {
protected:
    SelectorTest()
    {
        std::vector<CListControl*> files, columns;
        // The selector takes pointers to the fixture's own models, so what it writes to them can
        // be read here directly.
        for (int v = 0; v < 3; ++v) {
            files.push_back(&fileCombos[v]);
            columns.push_back(&columnCombos[v]);
        }
        selector = std::make_unique<CFileVariableSelector>(&host, 3, &list, files, columns);
    }

    // Returns file and column for the three variables in order; a variable without a file reads as
    // (-1, -1).
    std::vector<std::pair<int, int>> Bindings() const
    {
        std::vector<std::pair<int, int>> out;
        for (int v = 0; v < 3; ++v) {
            int f, c;
            selector->GetVariable(v, f, c);
            out.emplace_back(f, c);
        }
        return out;
    }

    // Picks entries in a variable's combos as the user would.
    void Pick(int variable, int fileEntry, int columnEntry)
    {
        // The file comes first because OnFileChanged rebuilds the column entries; a column picked
        // before that would refer to the old file's list. Entry numbers count <None>, so file
        // entry 2 with column entry 3 binds (1, 2).
        fileCombos[variable].SetCurSel(fileEntry);
        selector->OnFileChanged(variable);
        columnCombos[variable].SetCurSel(columnEntry);
        selector->OnColumnChanged(variable);
    }

    FakeHost host;
    CListModel list;
    CListModel fileCombos[3];
    CListModel columnCombos[3];
    // Declared last so that it is destroyed first, while the host and the models it points to
    // still exist.
    std::unique_ptr<CFileVariableSelector> selector;
};

using Bound = std::vector<std::pair<int, int>>;
using Items = std::vector<std::string>;

// Each variable's file and column.
Bound BindingsOf(const CFileVariableSelector& selector)
{
    Bound bound;
    for (int v = 0; v < selector.GetVariableCount(); ++v) {
        int f, col;
        selector.GetVariable(v, f, col);
        bound.emplace_back(f, col);
    }
    return bound;
}

// Loads the keys into a selector that lists old.txt (of the columns given),
// adopted by every variable, the first variable on its second column.
bool LoadOverOldFile(CFileVariableSelector& s, int columns, const std::map<std::string, std::string>& keys)
{
    // The first file is adopted by every variable without a column; SetVariable then gives
    // variable 0 the column index 1. The bindings before the load are therefore (0, 1), (0, -1),
    // (0, -1).
    s.InsertFile(Text("old.txt", columns));
    s.SetVariable(0, 0, 1);
    CMemoryParameterSection section;
    for (const auto& [key, value] : keys)
        section.Write(key, value);
    // The keys are written and read without a prefix, so the tests can name them plainly, as in
    // filecount or var0file.
    return s.LoadParameters(section, "");
}
} // namespace

TEST_F(SelectorTest, TheFirstFileIsAdoptedByEveryVariable)
{
    host.Queue(Text("a.txt", 2));
    EXPECT_EQ(selector->AddFile(), 1);
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].m_fileType, FILE_TYPE_NONE); // the dialog starts empty
    EXPECT_EQ(list.GetItems(), (Items{"<None>", "a.txt"}));
    EXPECT_EQ(list.GetCurSel(), 1);
    // Adoption sets the file but leaves the column open, which is why the column combos list two
    // columns and still show <None>.
    EXPECT_EQ(Bindings(), (Bound{{0, -1}, {0, -1}, {0, -1}}));
    EXPECT_EQ(fileCombos[1].GetItems(), (Items{"<None>", "a.txt"}));
    EXPECT_EQ(fileCombos[1].GetCurSel(), 1);
    EXPECT_EQ(columnCombos[2].GetItems(), (Items{"<None>", "Column 1", "Column 2"}));
    EXPECT_EQ(columnCombos[2].GetCurSel(), 0);
    EXPECT_GT(host.changes, 0);

    // A second file is not adopted; the list selects the last file.
    Pick(1, 0, 0);
    // Variable 1 has just been set to <None>, so it would be free to adopt b.txt; it must stay at
    // (-1, -1) because only the first file is handed out.
    host.Queue(Text("b.txt", 3));
    EXPECT_EQ(selector->AddFile(), 1);
    EXPECT_EQ(list.GetItems(), (Items{"<None>", "a.txt", "b.txt"}));
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(Bindings(), (Bound{{0, -1}, {-1, -1}, {0, -1}}));

    host.QueueCancel();
    // Cancel returns 0 and leaves the two files in place.
    EXPECT_EQ(selector->AddFile(), 0);
    EXPECT_EQ(selector->GetFileCount(), 2);
}

TEST_F(SelectorTest, PickingFilesAndColumns)
{
    selector->InsertFile(Text("a.txt", 2));
    selector->InsertFile(Text("b.txt", 3));
    // Entry 2 is b.txt, index 1, and entry 3 is its third column, index 2.
    Pick(0, 2, 3);
    Pick(1, 1, 2);
    // Variable 2 was never picked, so it still has the file it adopted from the first InsertFile
    // and no column.
    EXPECT_EQ(Bindings(), (Bound{{1, 2}, {0, 1}, {0, -1}}));
    std::string file, column;
    selector->GetVariableNames(0, file, column);
    EXPECT_EQ(file, "b.txt");
    EXPECT_EQ(column, "Column 3");
    selector->GetVariableNames(2, file, column);
    EXPECT_EQ(file, "a.txt");
    EXPECT_EQ(column, "");
    // Another file keeps the column position, clipped to its columns.
    fileCombos[0].SetCurSel(1);
    selector->OnFileChanged(0);
    // b.txt had column index 2, and a.txt ends at index 1, so the binding is clipped to 1, which
    // the combo shows as entry 2.
    EXPECT_EQ(Bindings()[0], std::make_pair(0, 1));
    EXPECT_EQ(columnCombos[0].GetCurSel(), 2);
    // "<None>" as the file clears the column.
    fileCombos[0].SetCurSel(0);
    selector->OnFileChanged(0);
    EXPECT_EQ(Bindings()[0], std::make_pair(-1, -1));
    EXPECT_EQ(columnCombos[0].GetItems(), (Items{"<None>"}));
    selector->GetVariableNames(0, file, column);
    EXPECT_EQ(file, "");
}

TEST_F(SelectorTest, EditingAFileUnsetsItsColumns)
{
    selector->InsertFile(Text("a.txt", 2));
    selector->InsertFile(Text("b.txt", 3));
    Pick(0, 1, 2);
    Pick(1, 2, 1);
    Pick(2, 1, 1);
    // List entry 1 is file index 0, because <None> takes entry 0.
    list.SetCurSel(1);
    host.Queue(Text("a2.txt", 4));
    EXPECT_EQ(selector->EditFile(), 1);
    EXPECT_EQ(host.shown.back().m_fileName, "a.txt"); // the dialog shows the file being edited
    EXPECT_EQ(selector->GetFile(0)->m_fileName, "a2.txt");
    // Variables 0 and 2 lose their columns although a2.txt has four, since the old positions may
    // mean something else in the edited file. Variable 1 is bound to b.txt and keeps its column.
    EXPECT_EQ(Bindings(), (Bound{{0, -1}, {1, 0}, {0, -1}}));

    struct Case {
        int selection;
        bool cancel;
    };
    // Nothing is edited when the selection is <None> (0), past the two files (3) or absent (-1),
    // nor when the dialog is cancelled on a valid entry.
    for (Case c : {Case{0, false}, Case{3, false}, Case{-1, false}, Case{1, true}}) {
        list.SetCurSel(c.selection);
        if (c.cancel)
            host.QueueCancel();
        EXPECT_EQ(selector->EditFile(), 0) << c.selection;
    }
    EXPECT_EQ(selector->GetFile(0)->m_fileName, "a2.txt");
}

TEST_F(SelectorTest, RemovingAFileMovesTheLaterOnesDown)
{
    selector->InsertFile(Text("a.txt", 2));
    selector->InsertFile(Text("b.txt", 2));
    selector->InsertFile(Text("c.txt", 2));
    Pick(0, 1, 1);
    Pick(1, 2, 2);
    Pick(2, 3, 1);
    // Entry 2 is b.txt, file index 1, the file variable 1 uses.
    list.SetCurSel(2);
    EXPECT_EQ(selector->RemoveFile(), 1);
    EXPECT_EQ(list.GetItems(), (Items{"<None>", "a.txt", "c.txt"}));
    // Variable 1 loses both indices with its file. Variable 2 moves from file index 2 to 1 and
    // keeps its column, so it still means c.txt, as its names confirm below.
    EXPECT_EQ(Bindings(), (Bound{{0, 0}, {-1, -1}, {1, 0}}));
    std::string file, column;
    selector->GetVariableNames(2, file, column);
    EXPECT_EQ(file, "c.txt");

    list.SetCurSel(0);
    EXPECT_EQ(selector->RemoveFile(), 0);
    list.SetCurSel(-1);
    EXPECT_EQ(selector->RemoveFile(), 0);
    EXPECT_EQ(selector->GetFileCount(), 2);

    selector->RemoveAllFiles(true);
    EXPECT_EQ(selector->GetFileCount(), 0);
    EXPECT_EQ(list.GetItems(), (Items{"<None>"}));
    // With the files gone, <None> is the entry left, and it is selected.
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(Bindings(), (Bound{{-1, -1}, {-1, -1}, {-1, -1}}));
}

TEST_F(SelectorTest, FindColumn)
{
    CDataFileInfo crimes;
    // Described with no columns, because the names are set by hand on the next line.
    crimes.DescribeText("Crimes.txt", ",", 0, 0);
    crimes.m_columnNames = {"X", "Y", "Weight"};
    selector->InsertFile(Text("a.txt", 2));
    selector->InsertFile(crimes);
    selector->InsertFile(crimes); // a second file of the same name
    struct Case {
        const char* file;
        const char* column;
        int result, wantFile, wantColumn;
    };
    // Names match regardless of case, and the first of two files with the same name wins, hence
    // file 1 and not 2. The result is 0 only when the file is listed and lacks the column asked
    // for; an unlisted file or an empty name gives 1 with both indices at -1.
    const Case cases[] = {
        {"crimes.TXT", "weight", 1, 1, 2}, {"a.txt", "column 2", 1, 0, 1}, {"a.txt", "Z", 0, -1, -1},
        {"other.txt", "X", 1, -1, -1},     {"", "X", 1, -1, -1},           {"a.txt", "", 1, -1, -1},
    };
    for (const Case& c : cases) {
        // Starting from 7, an index no row expects, shows that FindColumn sets both outputs in
        // every row, also when it finds nothing.
        int file = 7, column = 7;
        EXPECT_EQ(selector->FindColumn(c.file, c.column, file, column), c.result) << c.file << "|" << c.column;
        EXPECT_EQ(file, c.wantFile) << c.file << "|" << c.column;
        EXPECT_EQ(column, c.wantColumn) << c.file << "|" << c.column;
    }
}

TEST_F(SelectorTest, SetVariableKeepsIndicesInsideTheFiles)
{
    selector->InsertFile(Text("a.txt", 2));
    selector->SetVariable(0, 0, 1);
    // File 5 is not in the list, so variable 1 loses file and column, although column 0 would be
    // valid.
    selector->SetVariable(1, 5, 0);
    // The file exists but has no column 9, so variable 2 keeps the file and loses only the column.
    selector->SetVariable(2, 0, 9);
    EXPECT_EQ(Bindings(), (Bound{{0, 1}, {-1, -1}, {0, -1}}));
    int file, column;
    // There is no variable 7; asking for it reports no file.
    selector->GetVariable(7, file, column);
    EXPECT_EQ(file, -1);
}

TEST_F(SelectorTest, ParametersRoundTrip)
{
    TempDir dir;
    // The files are really on disk because loading checks that a text file exists.
    const std::string aName = dir.Write("a.txt", "1\t2\t3\n"), bName = dir.Write("b.csv", "1,2\n");
    CDataFileInfo a = Text(aName, 3);
    // A tab and two header rows differ from what Text sets, so the load below must restore them
    // from the section.
    a.m_separator = "\t";
    a.m_headerRows = 2;
    selector->InsertFile(a);
    selector->InsertFile(Text(bName, 2));
    Pick(0, 1, 3);
    Pick(1, 2, 1);
    Pick(2, 0, 0);
    CMemoryParameterSection section;
    ASSERT_TRUE(selector->SaveParameters(section, "sec"));
    // One count, six keys for each file and two for each variable make 19 keys. The given prefix
    // goes in front of them, files and variables are numbered from 0, and a variable without a
    // file is saved as -1, not left out.
    const std::map<std::string, std::string> expected = {
        {"secfilecount", "2"},
        {"secfilename0", aName}, {"secfiletype0", "0"}, {"secfilecols0", "3"}, {"secfilehdrs0", "2"}, {"secfilesep0", "\t"}, {"secfiletab0", ""},
        {"secfilename1", bName}, {"secfiletype1", "0"}, {"secfilecols1", "2"}, {"secfilehdrs1", "0"}, {"secfilesep1", ","}, {"secfiletab1", ""},
        {"secvar0file", "0"}, {"secvar0col", "2"}, {"secvar1file", "1"}, {"secvar1col", "0"}, {"secvar2file", "-1"}, {"secvar2col", "-1"},
    };
    // Comparing the whole map also catches a key that should not be there.
    EXPECT_EQ(section.GetValues(), expected);

    FakeHost otherHost;
    // A selector works without any list or combo models, which the load tests below use as well.
    CFileVariableSelector other(&otherHost, 3, nullptr, {}, {});
    // This file must be gone after the load: a saved list replaces the current one and is not
    // appended to it.
    other.InsertFile(Text("old.txt", 1));
    ASSERT_TRUE(other.LoadParameters(section, "sec"));
    EXPECT_EQ(other.GetFileCount(), 2);
    EXPECT_TRUE(*other.GetFile(0) == *selector->GetFile(0));
    EXPECT_TRUE(*other.GetFile(1) == *selector->GetFile(1));
    EXPECT_EQ(other.GetLastFileType(), 0);
    for (int v = 0; v < 3; ++v) {
        int f1, c1, f2, c2;
        selector->GetVariable(v, f1, c1);
        other.GetVariable(v, f2, c2);
        EXPECT_EQ(std::make_pair(f1, c1), std::make_pair(f2, c2)) << v;
    }
}

TEST_F(SelectorTest, SavingStopsAtTheFirstFailedWrite)
{
    selector->InsertFile(Text("a.txt", 3));
    // One file and three variables make 13 keys, so each of these limits stops the save before its
    // end.
    for (int allowed : {0, 1, 5, 8}) {
        CMemoryParameterSection section;
        section.FailWritesAfter(allowed);
        EXPECT_FALSE(selector->SaveParameters(section, "")) << allowed;
        // The section holds just the writes that were allowed, so the save did not carry on past
        // the failed one.
        EXPECT_EQ(section.GetValues().size(), static_cast<std::size_t>(allowed)) << allowed;
    }
}

TEST_F(SelectorTest, AFailedLoadChangesNothingAndSaysWhy)
{
    TempDir dir;
    const std::string a = dir.Write("a.txt", "1,2\n"), c = dir.Write("c.txt", "1,2\n");
    const std::string missing = dir.Path("gone.txt");
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;
        bool result;
        std::vector<std::string> files;
        int lastType;
        Bound bound;
        const char* reason; // in GetLoadError
    };
    // Failing rows expect this binding together with the file old.txt and the last type 1.
    const Bound unchanged = {{0, 1}, {0, -1}, {0, -1}}; // old.txt adopted by every variable, column 2 for the first
    // A shapefile whose index ends inside an entry, and a "table" that is none:
    // the readers' own reasons reach the message.
    const std::string fixtures = std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/";
    std::filesystem::copy_file(fixtures + "incidents.shp", dir.Path("cut.shp"));
    std::filesystem::copy_file(fixtures + "incidents.dbf", dir.Path("cut.dbf"));
    std::filesystem::copy_file(fixtures + "incidents.shx", dir.Path("cut.shx"));
    // An .shx is a 100-byte header followed by 8-byte entries, so cutting three bytes leaves five
    // of the last entry.
    std::filesystem::resize_file(dir.Path("cut.shx"), std::filesystem::file_size(dir.Path("cut.shx")) - 3);
    const std::string notTable = dir.Write("words.dbf", "these are words, not a table");
    // A database that lists no table (as a Jet database of system tables
    // alone does): the message says so.
    std::filesystem::create_directory(dir.Path("empty"));
    // For file type 6 the name can be a connection string, with the folder of the tables after
    // DATABASE=.
    const std::string noTables = "Paradox 4.x;DATABASE=" + dir.Path("empty");
    // A failing row must keep files, bindings and last type. In the passing rows, a count of 0, a
    // missing one or one that is no number keeps old.txt and changes only the variables the keys
    // name. A valid count brings a new list, and variables the keys do not name end at (-1, -1).
    // The last type stays 1 until a load replaces the files; then it is 7 for the workbook and 0
    // for text.
    const Case cases[] = {
        {"a database that holds no table", {{"filecount", "1"}, {"filename0", noTables}, {"filetype0", "6"}}, false, {"old.txt"}, 1,
         unchanged, "(filename0) cannot be described: it holds no table."},
        {"a database that holds no table, a table named", {{"filecount", "1"}, {"filename0", dir.Path("empty")}, {"filetype0", "6"}, {"filetab0", "t"}},
         false, {"old.txt"}, 1, unchanged, "(filename0) cannot be described: it holds no table."},
        {"a database table with no table chosen",
         {{"filecount", "1"}, {"filename0", "Paradox 4.x;DATABASE=" + fixtures + "paradox"}, {"filetype0", "6"}}, false, {"old.txt"}, 1, unchanged,
         "paradox' (filename0) cannot be described: no table is chosen."},
        {"file 1 is declared a workbook but is text",
         {{"filecount", "2"}, {"filename0", a}, {"filetype0", "0"}, {"filecols0", "2"}, {"filename1", c}, {"filetype1", "7"}, {"var0file", "0"}, {"var0col", "1"}},
         false, {"old.txt"}, 1, unchanged, "c.txt' (filename1) cannot be described"},
        {"a workbook, as the selector saves one",
         {{"filecount", "1"}, {"filename0", fixtures + "points.xls"}, {"filetype0", "7"}, {"filecols0", "3"}, {"var0file", "0"}, {"var0col", "0"},
          {"var1file", "0"}, {"var1col", "1"}},
         true, {fixtures + "points.xls"}, 7, {{0, 0}, {0, 1}, {-1, -1}}, ""},
        {"a type code nobody knows", {{"filecount", "1"}, {"filename0", a}, {"filetype0", "5"}}, false, {"old.txt"}, 1, unchanged, "filetype0=5"},
        {"a dBase table that does not exist", {{"filecount", "1"}, {"filename0", "/nonexistent/t.dbf"}, {"filetype0", "1"}}, false, {"old.txt"}, 1, unchanged,
         "'/nonexistent/t.dbf' (filename0) does not exist"},
        {"a text file that does not exist", {{"filecount", "1"}, {"filename0", missing}, {"filetype0", "0"}}, false, {"old.txt"}, 1, unchanged, "gone.txt"},
        {"an entry without a name", {{"filecount", "1"}, {"filetype0", "0"}}, false, {"old.txt"}, 1, unchanged, "filename0 names no data file"},
        {"a huge file count", {{"filecount", "2147483647"}}, false, {"old.txt"}, 1, unchanged, "at most 64 files"},
        {"a negative file count", {{"filecount", "-3"}}, false, {"old.txt"}, 1, unchanged, "filecount=-3"},
        {"a shapefile with a cut index", {{"filecount", "1"}, {"filename0", dir.Path("cut.shp")}, {"filetype0", "3"}}, false, {"old.txt"}, 1, unchanged,
         "cannot be described: " },
        {"a shapefile with a cut index names the reader's reason", {{"filecount", "1"}, {"filename0", dir.Path("cut.shp")}, {"filetype0", "3"}}, false,
         {"old.txt"}, 1, unchanged, "cut.shx is damaged: it ends inside an index entry"},
        {"a dBase name on a file that is no table", {{"filecount", "1"}, {"filename0", notTable}, {"filetype0", "1"}}, false, {"old.txt"}, 1, unchanged,
         "words.dbf' (filename0) cannot be described: "},
        {"no files keeps the current ones", {{"filecount", "0"}, {"var0file", "0"}, {"var0col", "1"}}, true, {"old.txt"}, 1, {{0, 1}, {0, -1}, {0, -1}}, ""},
        {"no file count keeps the files and the variables the keys do not name",
         {{"var1file", "-1"}, {"var2col", "0"}}, true, {"old.txt"}, 1, {{0, 1}, {-1, -1}, {0, 0}}, ""},
        {"a file count that is no number keeps the files", {{"filecount", "two"}, {"var0col", "0"}}, true, {"old.txt"}, 1,
         {{0, 0}, {0, -1}, {0, -1}}, ""},
        {"a new file list binds the variables its keys name, a malformed key none",
         {{"filecount", "1"}, {"filename0", c}, {"filecols0", "x"}, {"var1file", "0"}, {"var1col", "oops"}},
         true, {c}, 0, {{-1, -1}, {0, -1}, {-1, -1}}, ""},
        {"bindings beyond the files are dropped",
         {{"filecount", "1"}, {"filename0", c}, {"filecols0", "2"}, {"var0file", "3"}, {"var0col", "0"}, {"var1file", "0"}, {"var1col", "5"}},
         true, {c}, 0, {{-1, -1}, {0, -1}, {-1, -1}}, ""},
        {"a file type that is no number", {{"filecount", "1"}, {"filename0", a}, {"filetype0", "text"}}, false, {"old.txt"}, 1,
         unchanged, "filetype0=text is no data-file type."},
    };
    for (const Case& k : cases) {
        // Each row gets its own selector, so nothing carries over from one load to the next.
        FakeHost h;
        CFileVariableSelector s(&h, 3, nullptr, {}, {});
        EXPECT_EQ(LoadOverOldFile(s, 2, k.keys), k.result) << k.name;
        // An empty reason is found in any text, so for the passing rows it is the next check that
        // counts: the error is empty exactly when the load succeeds.
        EXPECT_NE(s.GetLoadError().find(k.reason), std::string::npos) << k.name << ": " << s.GetLoadError();
        EXPECT_EQ(s.GetLoadError().empty(), k.result) << k.name;
        std::vector<std::string> files;
        for (int i = 0; i < s.GetFileCount(); ++i)
            files.push_back(s.GetFile(i)->m_fileName);
        EXPECT_EQ(files, k.files) << k.name;
        EXPECT_EQ(s.GetLastFileType(), k.lastType) << k.name;
        EXPECT_EQ(BindingsOf(s), k.bound) << k.name;
    }
}

// What a load reads but does not take as the section gives it is noted for
// the load's summary: a key that is no number (the value held is kept), an
// index outside its list (-1, none, is taken). Keys the section lacks, or
// that hold blanks only, keep the values held without a note.
TEST_F(SelectorTest, ALoadNotesTheValuesItDidNotTake)
{
    using Note = CFileVariableSelector::CLoadNote;
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;
        Bound bound;
        std::vector<Note> notes;
    };
    // In a note for a key that is no number, the value taken is the one already held: 1 for the
    // count, 0 for the file of variable 0. The text 2x reads as 2 and gives no note. With three
    // columns the valid range is -1 to 2, so 3 and -2 are both noted and taken as -1.
    const Case cases[] = {
        {"nothing to note", {{"var0file", "0"}, {"var0col", " "}}, {{0, 1}, {0, -1}, {0, -1}}, {}},
        {"a count that is no number", {{"filecount", "abc"}}, {{0, 1}, {0, -1}, {0, -1}},
            {Note {"filecount", "abc", true, 0, 0, 1}}},
        {"a file and a column that are no numbers", {{"var0file", "first"}, {"var0col", "2x"}, {"var1col", "?"}},
            {{0, 2}, {0, -1}, {0, -1}}, {Note {"var0file", "first", true, 0, 0, 0}, Note {"var1col", "?", true, 0, 0, -1}}},
        {"a file past the list", {{"var1file", "1"}}, {{0, 1}, {-1, -1}, {0, -1}}, {Note {"var1file", "1", false, -1, 0, -1}}},
        {"a column past the file's", {{"var2col", "3"}, {"var0col", "-2"}},
            {{0, -1}, {0, -1}, {0, -1}}, {Note {"var0col", "-2", false, -1, 2, -1}, Note {"var2col", "3", false, -1, 2, -1}}},
    };
    for (const Case& k : cases) {
        FakeHost h;
        CFileVariableSelector s(&h, 3, nullptr, {}, {});
        // old.txt has three columns here, not two as in the test above, which makes column index 2
        // valid.
        ASSERT_TRUE(LoadOverOldFile(s, 3, k.keys)) << k.name << ": " << s.GetLoadError();
        EXPECT_EQ(BindingsOf(s), k.bound) << k.name;
        // Stops the test when the counts differ, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(s.GetLoadNotes().size(), k.notes.size()) << k.name;
        for (std::size_t i = 0; i < k.notes.size(); ++i) {
            const Note& got = s.GetLoadNotes()[i];
            const Note& want = k.notes[i];
            EXPECT_EQ(got.key, want.key) << k.name;
            EXPECT_EQ(got.text, want.text) << k.name;
            EXPECT_EQ(got.noNumber, want.noNumber) << k.name;
            EXPECT_EQ(got.taken, want.taken) << k.name;
            // The range applies only to an index outside its list; for a key that is no number,
            // the zeros in the table are not compared.
            if (!want.noNumber) {
                EXPECT_EQ(std::make_pair(got.first, got.last), std::make_pair(want.first, want.last)) << k.name;
            }
        }
    }
}

TEST(CParameterSection, ReadsIntegersLikePercentD)
{
    CMemoryParameterSection section;
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks are skipped and text after the digits is ignored. Without a leading number
    // the default, 99, comes back, and a number too large for an int becomes 2147483647.
    const Case cases[] = {{"12", 12}, {" -3", -3}, {"7x", 7}, {"x7", 99}, {"", 99}, {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        // The same key is written again for each row, so each value replaces the one before.
        section.Write("k", c.text);
        EXPECT_EQ(section.ReadInt("k", 99), c.value) << c.text;
    }
    // A key that was never written gives the caller's default unchanged, for strings as well.
    EXPECT_EQ(section.ReadInt("missing", -1), -1);
    EXPECT_EQ(section.ReadString("missing", " "), " ");
}

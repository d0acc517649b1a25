// Every choice of every page's settings (a radio group, a combo box or list
// box with fixed entries, a named enum) read from a parameter file: a value
// outside the choice's list reads as the field's default, the load's summary
// names the key, the value read and the values allowed, and the page, shown
// and left, saves the default (no -1 of an unchecked radio group).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

#include "app/shell/ChildDlg.h"
#include "app/shell/MainDlg.h"
#include "app/shell/TabPages.h"
#include "platform/IniFile.h"
#include "tests/support/PageKeys.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {

class ChoiceFieldsTest : public MainDialogTest {
protected:
    static void Open(CMainDlg& dlg)
    {
        ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, static_cast<QWidget*>(nullptr)));
        dlg.GetWidget()->resize(1100, 720);
        dlg.GetWidget()->show();
        Pump(30);
    }
};

std::string Listed(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

TEST_F(ChoiceFieldsTest, AValueOutsideItsListReadsAsTheDefaultSaysSoAndSavesTheDefault)
{
    const std::string probe = folder / "probe.param";
    const std::string bad = folder / "bad.param";
    const std::string saved = folder / "saved.param";
    const std::string fresh = folder / "fresh.param";

    // The defaults: what a page that never loaded a file saves.
    std::map<std::string, std::string> defaults;
    {
        CMainDlg plain;
        Open(plain);
        ASSERT_TRUE(plain.SaveParameters(fresh));
        plain.Cleanup();
    }
    FlushProfileCache();

    CMainDlg dlg;
    Open(dlg);
    int checked = 0, radioGroups = 0;
    std::set<FieldControl> controlsSeen;
    std::set<std::string> titles;
    for (CChildDlg* page : dlg.GetSettingsPages()) {
        ASSERT_NE(page, nullptr);
        titles.insert(page->GetTitle());
        ShowAnyPage(dlg, page);
        const std::string title = page->GetTitle();
        const std::map<std::string, CKeyRead> keys = KeysOfPage(*page, probe);
        std::map<std::string, std::string> ticks;
        for (const auto& [key, read] : keys)
            if (std::holds_alternative<bool>(read.value))
                ticks[key] = "1";
        for (const auto& [key, read] : keys) {
            SCOPED_TRACE(title + ": " + key);
            const bool isIndex = std::holds_alternative<int>(read.value) && IsChoiceControl(read.how);
            if (read.choices.empty()) {
                // An index of a choice's control names its list, or that its
                // entries come from the data.
                EXPECT_TRUE(!isIndex || read.entriesFromData) << "a choice without its list of values";
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<int>(read.value)) << "a list of values for no index";
            const std::string fallback = ReadProfileString(title, key, "(none)", fresh);
            ASSERT_NE(fallback, "(none)") << "the key is saved";
            EXPECT_NE(std::find(read.choices.begin(), read.choices.end(), std::stoi(fallback)), read.choices.end())
                << "the default " << fallback << " is one of " << Listed(read.choices);
            controlsSeen.insert(read.how);
            // A radio group of the page (not of a dialog the page opens)
            // has a button for each value but none.
            auto* button = read.how == FieldControl::Radio ? page->GetItem<QAbstractButton>(read.control) : nullptr;
            if (button) {
                ++radioGroups;
                const auto buttons = button->group() ? button->group()->buttons().size() : 1;
                EXPECT_EQ(static_cast<std::size_t>(buttons),
                    static_cast<std::size_t>(std::count_if(
                        read.choices.begin(), read.choices.end(), [](int v) { return v >= 0; })));
            }
            // Beyond the last value, and below the first.
            for (const int value : {read.choices.back() + 5, read.choices.front() - 1}) {
                std::map<std::string, std::string> keysToWrite = ticks;
                keysToWrite[key] = std::to_string(value);
                WriteSection(bad, title, keysToWrite);
                page->LoadParameters(bad);
                const std::string summary = page->DropTicksAfterLoad();
                const std::string line = title + ": " + key + "=" + std::to_string(value) + " is none of "
                    + Listed(read.choices) + "; " + fallback + " was taken.";
                EXPECT_NE(summary.find(line), std::string::npos) << "wanted: " << line << "\nsummary:\n" << summary;
                // Shown and left (the controls take the value and give it
                // back), then saved: the default.
                ShowAnyPage(dlg, page);
                ASSERT_TRUE(page->SaveParameters(saved));
                FlushProfileCache(saved);
                EXPECT_EQ(ReadProfileString(title, key, "(none)", saved), fallback) << "read " << value;
                std::filesystem::remove(saved);
                ++checked;
            }
        }
    }
    // Every page, those of the inner groups too; the table reached the
    // choices of every kind of control.
    EXPECT_TRUE(titles.count("Setup origin-destination model"));
    EXPECT_GT(checked, 200);
    EXPECT_GT(radioGroups, 20);
    EXPECT_TRUE(controlsSeen.count(FieldControl::Radio));
    EXPECT_TRUE(controlsSeen.count(FieldControl::Combo));
    EXPECT_TRUE(controlsSeen.count(FieldControl::None)) << "an enum kept in files only";
    dlg.Cleanup();
}

} // namespace

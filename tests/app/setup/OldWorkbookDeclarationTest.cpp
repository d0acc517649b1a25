// An old binary ".xls" workbook declared through the File Characteristics
// dialog as an ".xlsx" one is: Browse offers it, its columns are counted and
// the description names its titles.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/setup/FileCharacteristicsDlg.h"
#include "data/formats/DataFileInfo.h"
#include "platform/HostServices.h"
#include "platform/ui/CommonDialogs.h"
#include "tests/support/DataSetupHelpers.h"

TEST(OldWorkbookDeclaration, BrowseOffersAndDescribesIt)
{
    // Both recorders live outside the loop, so the message count at the end covers the two files
    // together.
    RecordingHostServices host;
    ScopedHostServices hostScope(&host);
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    for (const char* file : {"points.xls", "points_biff5.xls"}) {
        SCOPED_TRACE(file);
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        dialog.ComboSetCurSel(IDC_FILE_TYPE, FileTypeEntryOfCode(FILE_TYPE_EXCEL));
        dialog.NotifyCommand(IDC_FILE_TYPE, CBN_SELCHANGE);
        // The answer has to be queued before the click, because Browse asks for its file while the
        // click is still being handled.
        dialogs.QueueFileAnswer(true, DataFixture(file));
        dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
        // An empty request list ends the test here, before back() is called on it.
        ASSERT_FALSE(dialogs.Requests().empty());
        const std::string filter = dialogs.Requests().back().file.filter;
        // The semicolon is part of the check: "*.xls" alone is also found inside "*.xlsx", so a
        // filter that offers only the newer format would pass without it.
        EXPECT_NE(filter.find("*.xls;"), std::string::npos) << filter;
        EXPECT_EQ(dialog.m_nColumns, 3);
        EXPECT_TRUE(dialog.IsItemEnabled(IDOK));
        dialog.GetItem<QPushButton>(IDOK)->click();
        auto info = dialog.CreateFileInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->m_fileType, FILE_TYPE_EXCEL);
        EXPECT_EQ(info->m_fileName, DataFixture(file));
        // The titles come from the workbook itself, since nothing here types them or a column
        // count.
        EXPECT_EQ(info->m_columnNames, (std::vector<std::string> {"X coord", "Y", "When"}));
    }
    EXPECT_EQ(host.Count("message"), 0);
}

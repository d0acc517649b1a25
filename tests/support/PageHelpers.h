#pragma once
// What the page tests look at and make: list and combo entries, a small
// dBase table of integer fields, and the keys of a parameter-file section.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/shell/MainDlg.h"
#include "data/formats/DbfFile.h"
#include "platform/ui/Dialog.h"

// A dBase table with the fields (integers, width 8) and one record 1, 2, 3...
inline void MakeIntegerTable(const std::string& path, const std::vector<std::string>& fields)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const std::string& name : fields)
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_INTEGER, 8, 0));
    for (int i = 0; i < static_cast<int>(fields.size()); ++i)
        table.WriteInt(0, i, i + 1);
    table.Close();
}

inline std::vector<std::string> ListItems(const CDialog& dlg, int id)
{
    std::vector<std::string> items;
    for (int i = 0; i < dlg.ListGetCount(id); ++i)
        items.push_back(dlg.ListGetText(id, i));
    return items;
}

inline std::vector<std::string> ComboItems(const CDialog& dlg, int id)
{
    std::vector<std::string> items;
    for (int i = 0; i < dlg.ComboGetCount(id); ++i)
        items.push_back(dlg.ComboGetLBText(id, i));
    return items;
}

// The keys and values of one section of a parameter file, in file order.
inline std::vector<std::pair<std::string, std::string>> IniSectionKeys(const std::string& text, const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> keys;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + name + "]";
            continue;
        }
        const auto equals = line.find('=');
        if (inside && equals != std::string::npos)
            keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return keys;
}

// Declares the dBase table as the primary (0) or secondary (1) input file,
// its first two fields holding X and Y.
inline void SetInputTable(CMainDlg& dlg, int fileSet, const std::string& path)
{
    auto* input = dynamic_cast<CPrimaryFilePage*>(dlg.GetPage(fileSet));
    ASSERT_NE(input, nullptr);
    CDataFileInfo info;
    info.DescribeDbf(path);
    input->GetSelector().RemoveAllFiles(false);
    input->GetSelector().InsertFile(info);
    input->GetSelector().SetVariable(0, 0, 0);
    input->GetSelector().SetVariable(1, 0, 1);
}

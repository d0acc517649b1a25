#pragma once
// What a settings page asks of the dialog that owns it (the main dialog):
// whether the data-setup pages have assigned a variable, and showing a page.
#include <string>

class CPageOwner {
public:
    virtual ~CPageOwner() = default;
    // True when the variable slot (0 X, 1 Y, 2 weight, 3 intensity,
    // 4 direction, 5 distance, 6 time) of the input file set (0 the Primary
    // File page's, 1 the Secondary File page's) has both a file and a column.
    virtual bool IsInputVariableAssigned(int fileSet, int slot) = 0;
    // Restores and brings the main window forward and selects the page with
    // this title.
    virtual void ShowPageByTitle(const std::string& title) = 0;
};

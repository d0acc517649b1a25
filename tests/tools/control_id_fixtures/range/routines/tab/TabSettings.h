#pragma once
// The page's template and controls: the label falls in the edits' run.
enum : int {
    IDD_TAB = 300,
    IDC_TAB_PARAM1 = 1900, // .. 1903
    IDC_TAB_LABEL = 1902,
};

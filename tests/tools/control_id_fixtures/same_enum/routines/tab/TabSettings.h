#pragma once
// The page's template and controls: the unit takes the tick's number.
enum : int {
    IDD_TAB = 300,
    IDC_TAB_CALC = 1900,
    IDC_TAB_RUNS = 1901,
    IDC_TAB_UNIT = 1900,
};

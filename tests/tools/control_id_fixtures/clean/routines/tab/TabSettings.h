#pragma once
// The page's template and its own controls. (IDC_TAB_CALC = 1910 in a
// comment gives no number.)
enum : int { IDD_TAB = 300, IDC_TAB_CALC = 1900, IDC_TAB_UNIT = 1901 };

// Another page's controls: the same numbers on another page.
enum : int {
    IDD_OTHER = 301,
    IDC_OTHER_CALC = 1900,
    IDC_OTHER_UNIT = 1901,
};

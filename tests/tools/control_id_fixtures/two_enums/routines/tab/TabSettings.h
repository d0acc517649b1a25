#pragma once
// The page's template and its own controls.
enum : int { IDD_TAB = 300, IDC_TAB_CALC = 1900 };

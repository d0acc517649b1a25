#pragma once
// A block of controls that several pages show.
enum : int {
    IDC_BLOCK_UNIT = 1910,
    IDC_BLOCK_PARAM1 = 1911, // .. 1914
    IDC_BLOCK_RUNS = 1915,
};

#pragma once
// A block of controls that several pages show.
enum : int {
    IDC_BLOCK_UNIT = 1900,
    IDC_BLOCK_RUNS = 1901,
};

#pragma once
// Large pages for large new arrays.
#include <cstddef>

// Asks the system to back the whole 2 MiB pages within [data, data + bytes)
// with large pages where it gives them: far fewer page faults while a large
// new array is filled. A hint only; nothing changes where it is not taken.
void AdviseLargePages(void* data, std::size_t bytes);

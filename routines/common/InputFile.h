#pragma once
#include <utility>

#include "routines/common/ClampChoice.h"

// Which of the two input files of the data-setup pages a routine reads: the
// primary or the secondary (the order of every "Primary"/"Secondary" list;
// a parameter file keeps the index).
enum class InputFile : int { Primary = 0, Secondary = 1 };
// Its values, first to last.
constexpr std::pair<InputFile, InputFile> ChoicesOf(InputFile)
{
    return {InputFile::Primary, InputFile::Secondary};
}
// Whether the index names one of the two (a parameter file may hold another).
inline bool IsInputFile(InputFile file)
{
    return IsChoiceWithin(file);
}

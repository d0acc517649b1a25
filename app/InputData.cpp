/*
 * Ignores its arguments: no variable counts as assigned, callers get null.
 */
#include "app/InputData.h"

#include "data/PointSet.h"

bool InputVariableAssigned(const CInputFileSet*, int)
{
    return false;
}

std::unique_ptr<CPointSet> BuildInputPointSet(const CInputFileSet*, int, int, int, int)
{
    return nullptr;
}

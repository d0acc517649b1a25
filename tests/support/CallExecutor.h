#pragma once
// The executor a test hands to one call of a computation (the test is the
// caller that has none of its own): CallExecutor(4) for four workers,
// CallExecutor() for the program's worker count. It lives until the end of
// the full expression that holds the call, so it must not be handed to an
// object that keeps it.
#include "platform/Executor.h"

// The executor of one call, made from a worker count (0: the program's).
struct CCallExecutor {
    CCallExecutor(int workers = 0) : executor(workers) { }
    CExecutor executor;
};

inline CExecutor& CallExecutor(CCallExecutor&& call = CCallExecutor())
{
    return call.executor;
}

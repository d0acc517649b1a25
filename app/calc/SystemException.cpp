/*
 * Turns a system exception code and a faulting address into one line of report text, with the name
 * looked up in a fixed table.
 */
#include "app/calc/SystemException.h"

#include <cstdint>

#include "data/StringUtil.h"

namespace {
struct CodeName {
    unsigned code;
    const char* name;
};

// A code added to the header's enum needs a row here too, or it is reported as "Unknown". The
// search is linear and the codes differ, so the order of the rows has no effect.
constexpr CodeName kNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
    {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
};
} // namespace

const char* SystemExceptionName(unsigned code)
{
    for (const CodeName& entry : kNames)
        if (entry.code == code)
            return entry.name;
    // The result is never null and points to a string literal, so it can go straight into a format
    // and must not be freed.
    return "Unknown";
}

// Code 0xC0000005 with address 0x10 gives "Exception: EXCEPTION_ACCESS_VIOLATION at 00000010". The
// address is widened to unsigned long long because the format expects that type whatever the size
// of a pointer.
std::string SystemExceptionText(unsigned code, const void* address)
{
    // At least eight hexadecimal digits; wider addresses in full.
    return Format("Exception: %s at %08llx", SystemExceptionName(code),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
}

#pragma once
// The text of a failure the processor or the operating system raised (a
// system exception record: its code and the faulting address),
// "Exception: %s at %08x" with the code's standard name, for the report's
// error lines (no window is opened). Nothing on this platform delivers such records to the program by
// itself (a crash handler must not open windows); the codes are kept for
// reports that name them.
#include <string>

enum : unsigned {
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005u,
    EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u,
    EXCEPTION_BREAKPOINT = 0x80000003u,
    EXCEPTION_SINGLE_STEP = 0x80000004u,
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091u,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092u,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093u,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    EXCEPTION_INT_OVERFLOW = 0xC0000095u,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006u,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du,
    EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025u,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FDu,
    EXCEPTION_INVALID_DISPOSITION = 0xC0000026u,
};

// "EXCEPTION_ACCESS_VIOLATION" and the like; "Unknown" for any other code.
const char* SystemExceptionName(unsigned code);
// "Exception: %s at %08x" (name, faulting address; wider addresses in full).
std::string SystemExceptionText(unsigned code, const void* address);

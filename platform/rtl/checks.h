// SYS_ASSERT(condition): an invariant the code relies on and its header
// states. Checked in the Debug builds the tests run in: a broken invariant
// prints the condition with its file and line and aborts, so the failing
// test stops at the fault rather than at a later, stranger symptom.
// Compiled out wherever NDEBUG is set (the RelWithDebInfo and Release
// builds): the condition is then not evaluated, so it must have no effect
// the program needs.
#pragma once

namespace rtl {

[[noreturn]] void AssertionFailed(const char *condition, const char *file, int line);

} // namespace rtl

#ifdef NDEBUG
// Still compiled, so that a check cannot rot, but never run.
#define SYS_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define SYS_ASSERT(condition)                                                                      \
  (static_cast<bool>(condition) ? static_cast<void>(0)                                             \
                                : ::rtl::AssertionFailed(#condition, __FILE__, __LINE__))
#endif

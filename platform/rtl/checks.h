// SYS_ASSERT(condition): an invariant the code relies on and its header
// states. Checked in the Debug builds the tests run in: a broken invariant
// prints the condition with its file and line and aborts, so the failing
// test stops at the fault rather than at a later, stranger symptom.
// Compiled out wherever NDEBUG is set (the RelWithDebInfo and Release
// builds): the condition is then not evaluated, so it must have no effect
// the program needs.
#pragma once

#include <exception>

namespace rtl {

[[noreturn]] void AssertionFailed(const char *condition, const char *file, int line);

// Runs a class's invariant check when the public operation it was made in
// returns, whichever return it takes. An operation that raises keeps only
// the guarantees its header states, so nothing is checked while unwinding.
template <class Check> class TInvariantCheck {
public:
  explicit TInvariantCheck(Check check) : check_(check), unwinding_(std::uncaught_exceptions()) {}
  ~TInvariantCheck() {
    if (std::uncaught_exceptions() == unwinding_)
      check_();
  }
  TInvariantCheck(const TInvariantCheck &) = delete;
  TInvariantCheck &operator=(const TInvariantCheck &) = delete;

private:
  Check check_;
  int unwinding_;
};

// Runs a check on every way out of a scope, also while an exception
// passes: for what a class promises however an operation ends.
template <class Check> class TExitCheck {
public:
  explicit TExitCheck(Check check) : check_(check) {}
  ~TExitCheck() { check_(); }
  TExitCheck(const TExitCheck &) = delete;
  TExitCheck &operator=(const TExitCheck &) = delete;

private:
  Check check_;
};

} // namespace rtl

#ifdef NDEBUG
// Still compiled, so that a check cannot rot, but never run.
#define SYS_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define SYS_ASSERT(condition)                                                                      \
  (static_cast<bool>(condition) ? static_cast<void>(0)                                             \
                                : ::rtl::AssertionFailed(#condition, __FILE__, __LINE__))
#endif

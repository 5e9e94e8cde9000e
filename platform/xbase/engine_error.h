// The one bridge from the engine's error regime (negative e4... codes, the
// pending error of Code4) to the system's exceptions. Every caller above the
// engine that turns a failed engine call into an rtl::Exception goes through
// here, so the text and the clearing of the pending code are the same
// everywhere.
#pragma once

#include "platform/xbase/code4.h"

namespace xbase {

// Raises rtl::Exception with the engine's pending text ("xBase error <rc>"
// when the engine recorded none) and clears the pending code.
[[noreturn]] void RaiseEngineError(Code4 &engine, int rc);

// Raises as above when rc is an error code (negative); results pass.
inline void CheckEngineResult(Code4 &engine, int rc) {
  if (rc < 0)
    RaiseEngineError(engine, rc);
}

// For a call that failed without a code of its own (an open or create that
// gave no table): the pending code, else fallback.
[[noreturn]] void RaisePendingEngineError(Code4 &engine, int fallback);

} // namespace xbase

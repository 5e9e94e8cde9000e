/*
 * Turns an engine failure into an rtl::Exception. The message is copied out before
 * ErrorCodeSet(0), so clearing the pending code cannot change the thrown text.
 */
#include "platform/xbase/engine_error.h"

#include "platform/rtl/exception.h"

#include <string>

namespace xbase {

void RaiseEngineError(Code4 &engine, int rc) {
  std::string text =
      engine.errorText.empty() ? "xBase error " + std::to_string(rc) : engine.errorText;
  engine.ErrorCodeSet(0);
  throw rtl::Exception(text);
}

void RaisePendingEngineError(Code4 &engine, int fallback) {
  RaiseEngineError(engine, engine.errorCode < 0 ? engine.errorCode : fallback);
}

} // namespace xbase

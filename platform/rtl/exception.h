// Exception base of the system. Every failure is an exception whose message
// is the user-facing GBK text; ECancelException stops a long operation when
// the user asks, and the top level shows nothing for it.
#pragma once

#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
public:
  Exception() = default;
  explicit Exception(std::string message) : Message(std::move(message)) {}
  ~Exception() override = default;

  const char *what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

// Raised when the user stops a long operation. Its default message is
// "cancel", which message boxes drop silently.
class ECancelException : public Exception {
public:
  ECancelException() : Exception("cancel") {}
  explicit ECancelException(std::string message) : Exception(std::move(message)) {}
};

} // namespace rtl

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

// A text that is not a valid number or date.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Index, count or duplicate errors of the list classes.
class EListError : public Exception {
public:
  using Exception::Exception;
};
class EStringListError : public EListError {
public:
  using EListError::EListError;
};

// Stream failures: short reads and writes, files that cannot be opened or
// created.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// A settings file that cannot be written.
class EIniFileException : public Exception {
public:
  using Exception::Exception;
};

} // namespace rtl

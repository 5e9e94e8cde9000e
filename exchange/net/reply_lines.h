// Small readers shared by the server client and the package pieces: lines
// of a reply or piece file and decimal numbers in their texts.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {
class TStream;
}

namespace exchange::net {

// One line: the bytes up to a line feed or NUL (consumed), carriage returns
// dropped. False at the end of the stream.
bool ReadReplyLine(rtl::TStream &stream, std::string &line);
// A whole decimal number (64-bit); false for anything else.
bool ParseInt64(const std::string &text, std::int64_t &value);
// The text without blanks and control characters at both ends.
std::string TrimBlanks(const std::string &text);

} // namespace exchange::net

/*
 * Splits reply streams into lines and cleans the texts found in them.
 */
#include "exchange/net/reply_lines.h"

#include <cerrno>
#include <cstdlib>

#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"

namespace exchange::net {

bool ReadReplyLine(rtl::TStream &stream, std::string &line) {
  line.clear();
  if (stream.Position() >= stream.Size())
    return false;
  char c;
  while (stream.Read(&c, 1) == 1) {
    if (c == '\n' || c == '\0')
      break;
    if (c != '\r')
      line += c;
  }
  return true;
}

bool ParseInt64(const std::string &text, std::int64_t &value) {
  return rtl::TryWholeInt64(text, value);
}

std::string TrimBlanks(const std::string &text) {
  std::size_t a = 0, b = text.size();
  // The cast matters: as signed chars, bytes from 0x80 up would compare below a blank, and GBK
  // text would be trimmed away.
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ')
    ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ')
    --b;
  return text.substr(a, b - a);
}

} // namespace exchange::net

#include "platform/rtl/text_case.h"

#include <cstring>

#include "platform/gbk/gbk.h"

namespace rtl {

namespace {
bool IsBlankByte(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

namespace text_detail {

std::size_t FindByteOnward(std::string_view text, char byte) {
  const std::size_t size = text.size();
  if (size < 16) {
    for (std::size_t i = 0; i < size; ++i)
      if (text[i] == byte)
        return i;
    return std::string_view::npos;
  }
  // The first sixteen held none.
  std::size_t at = 16;
  for (; at + 16 <= size && at < 64; at += 16)
    if (const unsigned equal = EqualBits16(text.data() + at, byte); equal != 0)
      return at + static_cast<std::size_t>(std::countr_zero(equal));
  if (at + 16 > size) {
    // The last sixteen, overlapping bytes already seen: shifted past them.
    const unsigned equal = EqualBits16(text.data() + size - 16, byte) >> (at + 16 - size);
    return equal == 0 ? std::string_view::npos
                      : at + static_cast<std::size_t>(std::countr_zero(equal));
  }
  const void *found = std::memchr(text.data() + at, byte, size - at);
  return found == nullptr
             ? std::string_view::npos
             : static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
}

} // namespace text_detail

int FindBytePlaces(std::string_view text, char byte, std::size_t *places, int most) {
  int found = 0;
  const std::size_t size = text.size();
  if (size < 16) {
    for (std::size_t i = 0; i < size && found < most; ++i)
      if (text[i] == byte)
        places[found++] = i;
    return found;
  }
  for (std::size_t at = 0; at < size && found < most; at += 16) {
    // The last sixteen overlap bytes already seen: shifted past them.
    const std::size_t from = at + 16 <= size ? at : size - 16;
    unsigned equal = text_detail::EqualBits16(text.data() + from, byte) >> (at - from);
    for (; equal != 0 && found < most; equal &= equal - 1)
      places[found++] = at + static_cast<std::size_t>(std::countr_zero(equal));
  }
  return found;
}

namespace text_detail {

void ScanFieldsOnward(std::string_view text, std::size_t at, char end, char separator, char mark,
                      TFieldsScan &scan) {
  const char *data = text.data();
  const std::size_t size = text.size();
  for (; at < size; at += 16) {
    unsigned bits[3] = {};
    const char wanted[3] = {end, separator, mark};
    if (at + 16 <= size) {
      for (int i = 0; i < 3; ++i)
        bits[i] = EqualBits16(data + at, wanted[i]);
    } else if (size >= 16) {
      // The last sixteen overlap bytes already seen: shifted past them.
      for (int i = 0; i < 3; ++i)
        bits[i] = EqualBits16(data + size - 16, wanted[i]) >> (at + 16 - size);
    } else {
      for (std::size_t b = 0; b < size; ++b)
        for (int i = 0; i < 3; ++i)
          bits[i] |= static_cast<unsigned>(data[b] == wanted[i]) << b;
    }
    if (TakeFieldBits(scan, at, bits[0], bits[1], bits[2]))
      return;
  }
}

} // namespace text_detail

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlankByte(s[b]))
    ++b;
  while (e > b && IsBlankByte(s[e - 1]))
    --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlankByte(s[b]))
    ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlankByte(s[e - 1]))
    --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  return gbk::UpperCase(s);
}
std::string LowerCase(std::string_view s) {
  return gbk::LowerCase(s);
}
int CompareText(std::string_view a, std::string_view b) {
  return gbk::CompareText(a, b);
}
bool SameText(std::string_view a, std::string_view b) {
  return gbk::SameText(a, b);
}

int CompareStr(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = gbk::CharLen(s, i);
    if (n == 1 && s[i] == quote)
      out += quote;
    out.append(s.substr(i, n));
    i += n;
  }
  out += quote;
  return out;
}

std::string AnsiExtractQuotedStr(std::string_view s, std::size_t &pos, char quote) {
  std::string out;
  if (pos >= s.size() || s[pos] != quote)
    return out;
  std::size_t i = pos + 1;
  while (i < s.size()) {
    std::size_t n = gbk::CharLen(s, i);
    if (n == 1 && s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      pos = i + 1;
      return out;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  pos = s.size();
  return out;
}

} // namespace rtl

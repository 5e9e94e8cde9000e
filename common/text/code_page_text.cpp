/*
 * Turns GBK bytes into UTF-8 through the codec and decodes UTF-16 from that result, so bad bytes
 * come out alike in both forms.
 */
#include "common/text/code_page_text.h"

#include "platform/gbk/codec.h"

namespace common {

std::u16string AnsiToWide(std::string_view text) {
  // The codec's UTF-8 is always well formed (bad bytes became U+FFFD), so
  // the decoding below needs no error paths.
  const std::string utf8 = gbk::ToUtf8(text);
  std::u16string wide;
  wide.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits: three-byte forms mask with 0x0F.
    char32_t code = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (code < 0x10000) {
      wide.push_back(static_cast<char16_t>(code));
    } else {
      // U+20000 leaves 0x10000 here, giving the pair 0xD840, 0xDC00.
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return wide;
}

// Counts UTF-16 units, so a character above U+FFFF counts twice.
int WideLength(std::string_view text) {
  return static_cast<int>(AnsiToWide(text).size());
}

std::string AnsiToUtf8Text(std::string_view text) {
  return gbk::ToUtf8(text);
}

} // namespace common

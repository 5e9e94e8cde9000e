#include "common/text/text_escapes.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"

namespace common {

namespace {
// A double-byte character as EscapeText sees it: a lead byte followed by a
// byte that can stand second. A stray lead byte stands alone, so a control
// byte after it is still escaped and the result stays on one line.
bool IsWholeDoubleByte(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && gbk::IsLeadByte(static_cast<unsigned char>(s[i])) &&
         gbk::IsTrailByte(static_cast<unsigned char>(s[i + 1]));
}

// The byte codes "\u" may stand for: those EscapeText writes, the control
// codes and the blank, and a stray lead byte. A stray lead byte is written as
// a code, since left bare it would pair with the backslash of the escape
// after it and the reader would take both as one character.
bool IsEscapedByteCode(int code) {
  return code <= 32 || gbk::IsLeadByte(static_cast<unsigned char>(code));
}
} // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsWholeDoubleByte(text, i)) {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      if (IsEscapedByteCode(c)) {
        out += "\\u" + TextToHex(std::string(1, static_cast<char>(c)));
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

std::string UnescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsWholeDoubleByte(text, i)) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char e = text[i + 1];
    switch (e) {
    case '\\':
      out += '\\';
      i += 2;
      continue;
    case 'n':
      out += '\n';
      i += 2;
      continue;
    case 'r':
      out += '\r';
      i += 2;
      continue;
    case 't':
      out += '\t';
      i += 2;
      continue;
    case 'u':
      if (i + 3 < text.size()) {
        const int hi = rtl::HexDigitOf(text[i + 2]);
        const int lo = rtl::HexDigitOf(text[i + 3]);
        // Single-byte codes and stray lead bytes come out of EscapeText; any
        // other high code is no character of the code page on its own and
        // stays as written.
        if (hi >= 0 && lo >= 0 && (hi < 8 || IsEscapedByteCode(hi * 16 + lo))) {
          out += static_cast<char>(hi * 16 + lo);
          i += 4;
          continue;
        }
      }
      out += "\\u";
      i += 2;
      continue;
    default:
      // Unknown escape: the backslash stays, then the character as it is.
      out += '\\';
      ++i;
      continue;
    }
  }
  return out;
}

std::string EscapeBackslashes(std::string_view text) {
  // Byte by byte, like the decoder: a double-byte character whose second
  // byte is "\" gets that byte doubled and comes back whole.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string DecodeSimpleEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    switch (text[i + 1]) {
    case '\\':
      out += '\\';
      ++i;
      break;
    case 'n':
      out += '\n';
      ++i;
      break;
    case 'r':
      out += '\r';
      ++i;
      break;
    default:
      // Not one of ours: keep it as written rather than lose the character.
      out += '\\';
    }
  }
  return out;
}

std::string MarkupEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  return out;
}

} // namespace common

#include "share/api/key_value_text.h"

#include <cstdio>

#include "platform/rtl/number_text.h"
#include "platform/text/gbk.h"

namespace shareapi {

namespace {

constexpr char kPairSep = ';';
constexpr char kNameSep = '=';
constexpr char kQuote = '"';
constexpr char kListSep = '\2';

// One name=value entry of a text, by byte positions.
struct TKeyEntry {
  std::size_t begin = 0;
  std::size_t nameEnd = 0;
  std::size_t valueBegin = 0; // == end when the entry has no "="
  std::size_t end = 0;
};

// The entry of the name, compared without regard to ASCII case. The three
// separator bytes never occur as the second byte of a GBK character, so the
// text can be scanned byte by byte.
bool FindKeyEntry(std::string_view text, std::string_view name, TKeyEntry &found) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == kPairSep) {
      ++pos;
      continue;
    }
    TKeyEntry entry;
    entry.begin = pos;
    std::size_t stop = text.find_first_of(";=", pos);
    if (stop == std::string_view::npos || text[stop] == kPairSep) {
      entry.nameEnd = entry.valueBegin = entry.end =
          stop == std::string_view::npos ? text.size() : stop;
    } else {
      entry.nameEnd = stop;
      entry.valueBegin = stop + 1;
      std::size_t scan = entry.valueBegin;
      if (scan < text.size() && text[scan] == kQuote) {
        // Skip a quoted value (doubled quotes inside) so that its ";" does
        // not end the entry.
        std::size_t q = scan + 1;
        for (;;) {
          q = text.find(kQuote, q);
          if (q == std::string_view::npos || q + 1 >= text.size() || text[q + 1] != kQuote)
            break;
          q += 2;
        }
        if (q != std::string_view::npos)
          scan = q + 1;
      }
      std::size_t end = text.find(kPairSep, scan);
      entry.end = end == std::string_view::npos ? text.size() : end;
    }
    if (gbk::SameText(text.substr(entry.begin, entry.nameEnd - entry.begin), name)) {
      found = entry;
      return true;
    }
    pos = entry.end;
  }
  return false;
}

std::string DecodeKeyValue(std::string_view raw) {
  if (raw.size() < 2 || raw[0] != kQuote)
    return std::string(raw);
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] != kQuote) {
      out += raw[i];
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == kQuote) {
      out += kQuote;
      ++i;
      continue;
    }
    return out; // the closing quote
  }
  return std::string(raw); // never closed: taken as written
}

std::string EncodeKeyValue(std::string_view value) {
  if (value.find_first_of(";=") == std::string_view::npos && (value.empty() || value[0] != kQuote))
    return std::string(value);
  std::string out(1, kQuote);
  for (char c : value) {
    out += c;
    if (c == kQuote)
      out += kQuote;
  }
  out += kQuote;
  return out;
}

// The one-line form of a text: tab, LF, CR and backslash as \t, \n, \r and
// \\, the other control characters and the blank as \u and two hex digits.
// Double-byte characters pass whole.
std::string EscapeKeyText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = gbk::CharLen(text, i);
    if (len == 2) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    auto c = static_cast<unsigned char>(text[i++]);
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
      if (c <= 0x20) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%02X", c);
        out += hex;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::string UnescapeKeyText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = gbk::CharLen(text, i);
    if (len == 2 || text[i] != '\\' || i + 1 >= text.size()) {
      out.append(text.substr(i, len));
      i += len;
      continue;
    }
    char next = text[i + 1];
    switch (next) {
    case '\\':
      out += '\\';
      i += 2;
      break;
    case 'n':
      out += '\n';
      i += 2;
      break;
    case 'r':
      out += '\r';
      i += 2;
      break;
    case 't':
      out += '\t';
      i += 2;
      break;
    case 'u':
      if (i + 3 < text.size() && HexDigitValue(text[i + 2]) >= 0 &&
          HexDigitValue(text[i + 3]) >= 0) {
        out += static_cast<char>(HexDigitValue(text[i + 2]) * 16 + HexDigitValue(text[i + 3]));
        i += 4;
        break;
      }
      [[fallthrough]];
    default:
      // An escape that means nothing keeps its backslash.
      out += '\\';
      ++i;
      break;
    }
  }
  return out;
}

} // namespace

void SetKeyValue(std::string &text, std::string_view name, std::string_view value) {
  std::string encoded = EncodeKeyValue(value);
  TKeyEntry entry;
  if (FindKeyEntry(text, name, entry)) {
    if (entry.valueBegin == entry.end && entry.nameEnd == entry.end)
      text.replace(entry.begin, entry.end - entry.begin, std::string(name) + kNameSep + encoded);
    else
      text.replace(entry.valueBegin, entry.end - entry.valueBegin, encoded);
    return;
  }
  if (!text.empty() && text.back() != kPairSep)
    text += kPairSep;
  text += name;
  text += kNameSep;
  text += encoded;
}

void SetKeyInt(std::string &text, std::string_view name, int value) {
  SetKeyValue(text, name, std::to_string(value));
}

void SetKeyByte(std::string &text, std::string_view name, std::uint8_t value) {
  SetKeyValue(text, name, std::to_string(value));
}

void SetKeyFloat(std::string &text, std::string_view name, double value) {
  SetKeyValue(text, name, rtl::FloatToStr(value));
}

void SetKeyBool(std::string &text, std::string_view name, bool value) {
  SetKeyValue(text, name, value ? "true" : "false");
}

void SetKeyStrings(std::string &text, std::string_view name, const rtl::TStringList &list) {
  SetKeyValue(text, name, EscapeKeyText(list.Text()));
}

void SetKeyList(std::string &text, std::string_view name, const rtl::TStringList &list) {
  SetKeyValue(text, name, JoinStrings(list, std::string_view(&kListSep, 1)));
}

void SetKeyRect(std::string &text, std::string_view name, const TRect &rect) {
  std::string nested;
  SetKeyInt(nested, "l", rect.Left);
  SetKeyInt(nested, "t", rect.Top);
  SetKeyInt(nested, "r", rect.Right);
  SetKeyInt(nested, "b", rect.Bottom);
  SetKeyValue(text, name, nested);
}

void SetKeyExpPair(std::string &text, std::string_view name, const TExp &exp) {
  std::string nested;
  SetKeyValue(nested, "zzexp", exp.zzexp);
  SetKeyValue(nested, "hzexp", EscapeKeyText(exp.hzexp));
  SetKeyValue(text, name, nested);
}

std::string GetKeyValue(std::string_view text, std::string_view name) {
  TKeyEntry entry;
  if (!FindKeyEntry(text, name, entry))
    return std::string();
  return DecodeKeyValue(text.substr(entry.valueBegin, entry.end - entry.valueBegin));
}

void GetKeyText(std::string_view text, std::string_view name, std::string &value) {
  value = GetKeyValue(text, name);
}

int GetKeyInt(std::string_view text, std::string_view name, int defaultValue) {
  int value;
  if (!rtl::TryStrToInt(GetKeyValue(text, name), value))
    return defaultValue;
  return value;
}

std::uint8_t GetKeyByte(std::string_view text, std::string_view name) {
  return static_cast<std::uint8_t>(GetKeyInt(text, name, 0) & 0xFF);
}

bool GetKeyBool(std::string_view text, std::string_view name, bool defaultValue) {
  std::string value = GetKeyValue(text, name);
  if (value.empty())
    return defaultValue;
  return value == "true";
}

void GetKeyStrings(std::string_view text, std::string_view name, rtl::TStringList &list) {
  list.SetText(UnescapeKeyText(GetKeyValue(text, name)));
}

void GetKeyList(std::string_view text, std::string_view name, rtl::TStringList &list) {
  // Every separator ends a piece; a last empty piece is not added.
  std::string value = GetKeyValue(text, name);
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find(kListSep, start);
    if (end == std::string::npos)
      end = value.size();
    list.Add(value.substr(start, end - start));
    start = end + 1;
  }
}

TRect GetKeyRect(std::string_view text, std::string_view name) {
  std::string nested = GetKeyValue(text, name);
  TRect rect;
  rect.Left = GetKeyInt(nested, "l", 0);
  rect.Top = GetKeyInt(nested, "t", 0);
  rect.Right = GetKeyInt(nested, "r", 0);
  rect.Bottom = GetKeyInt(nested, "b", 0);
  return rect;
}

TExp GetKeyExpPair(std::string_view text, std::string_view name) {
  std::string nested = GetKeyValue(text, name);
  TExp exp;
  exp.zzexp = GetKeyValue(nested, "zzexp");
  exp.hzexp = UnescapeKeyText(GetKeyValue(nested, "hzexp"));
  return exp;
}

std::string JoinStrings(const rtl::TStringList &list, std::string_view separator) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0)
      out += separator;
    out += list[i];
  }
  return out;
}

} // namespace shareapi

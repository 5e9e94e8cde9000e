/*
 * Writes typed values into a property text and takes them out again. The setters turn their value
 * into a string and end in SetPropValue, which escapes and stores it; the getters start from
 * GetPropValue, which removes the entry and unescapes it before the typed reading. Reading
 * therefore changes the text, and the caller must keep what it has read.
 */
#include "taskmodel/text/property_text.h"

#include "common/text/name_value_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_pieces.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace property_text {
constexpr std::string_view kPropLineSep = "\r\n";
constexpr std::string_view kPropPairSep = "=";
} // namespace property_text

using namespace property_text;

void SetPropValue(std::string &text, std::string_view name, std::string_view value,
                  std::string_view defaultValue) {
  // Returns before touching the text, so an entry already stored under the name stays as it is.
  // With the default left empty only an empty value is skipped; "0" and "false" are written.
  if (value == defaultValue)
    return;
  common::SetTextValue(text, name, common::EscapeText(value), kPropLineSep, kPropPairSep);
}

void SetPropInt(std::string &text, std::string_view name, std::int64_t value) {
  SetPropValue(text, name, std::to_string(value));
}

void SetPropFloat(std::string &text, std::string_view name, double value) {
  SetPropValue(text, name, rtl::FloatToStr(value));
}

void SetPropBool(std::string &text, std::string_view name, bool value) {
  SetPropValue(text, name, value ? "true" : "false");
}

void SetPropStrings(std::string &text, std::string_view name, const rtl::TStringList &lines) {
  SetPropValue(text, name, lines.Text());
}

void SetPropPoint(std::string &text, std::string_view name, const TPoint &point) {
  std::string nested;
  SetKeyInt(nested, "x", point.X);
  SetKeyInt(nested, "y", point.Y);
  // The nested text is escaped as one value, so its own entries do not mix with the outer ones.
  SetPropValue(text, name, nested);
}

void SetPropExpPair(std::string &text, std::string_view name, const TExp &exp) {
  SetPropValue(text, name, ExpPairKeyText(exp));
}

void SetPropIntList(std::string &text, std::string_view name, const std::vector<int> &values) {
  std::string list;
  // {3, 7} becomes "3,7,"; an empty vector gives an empty value, which SetPropValue does not
  // write.
  for (int v : values)
    list += std::to_string(v) + ",";
  SetPropValue(text, name, list);
}

std::string GetPropValue(std::string &text, std::string_view name, std::string_view defaultValue) {
  std::string value =
      common::UnescapeText(common::TakeTextValue(text, name, kPropLineSep, kPropPairSep));
  return value.empty() ? std::string(defaultValue) : value;
}

bool GetPropBool(std::string &text, std::string_view name, bool defaultValue) {
  std::string value = GetPropValue(text, name);
  return value.empty() ? defaultValue : value == "true";
}

int GetPropInt(std::string &text, std::string_view name) {
  int value = 0;
  return rtl::TryStrToInt(GetPropValue(text, name), value) ? value : 0;
}

std::uint8_t GetPropByte(std::string &text, std::string_view name) {
  // Keeps the low eight bits: 300 gives 44 and -1 gives 255.
  return static_cast<std::uint8_t>(GetPropInt(text, name) & 0xFF);
}

TExp GetPropExpPair(std::string &text, std::string_view name) {
  return ExpPairFromKeyText(GetPropValue(text, name));
}

void GetPropIntList(std::string &text, std::string_view name, std::vector<int> &values) {
  std::string list = GetPropValue(text, name);
  if (rtl::Trim(list).empty())
    return;
  // Closes the last item, because the loop takes only items that end in a comma: "3,x,7" becomes
  // "3,x,7," and adds 3, 0 and 7.
  if (list.back() != ',')
    list += ',';
  std::size_t from = 0;
  for (std::size_t comma = list.find(','); comma != std::string::npos;
       from = comma + 1, comma = list.find(',', from)) {
    int v = 0;
    values.push_back(rtl::TryStrToInt(rtl::Trim(list.substr(from, comma - from)), v) ? v : 0);
  }
}

} // namespace taskmodel

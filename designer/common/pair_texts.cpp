/*
 * Writes and reads typed values as named items of one parameter text. The typed setters turn their
 * value into a string and end in SetPairItem, while the typed getters start from GetPairItem, so
 * only these two touch the separators. Rectangles and formulas nest: a second parameter text is
 * built first and then stored as the value of a single item.
 */
#include "designer/common/pair_texts.h"

#include "common/text/name_value_text.h"
#include "common/text/text_escapes.h"
#include "platform/rtl/number_text.h"

namespace designer::common {

void SetPairItem(std::string &text, std::string_view name, std::string_view value) {
  if (name.empty())
    return;
  ::common::SetTextValueSeps(text, name, value, PairSeparators);
}

void SetPairItemInt(std::string &text, std::string_view name, long long value) {
  SetPairItem(text, name, std::to_string(value));
}

void SetPairItemBool(std::string &text, std::string_view name, bool value) {
  SetPairItem(text, name, value ? "true" : "false");
}

void SetPairItemRect(std::string &text, std::string_view name, int left, int top, int right,
                     int bottom) {
  std::string rect;
  SetPairItemInt(rect, "l", left);
  SetPairItemInt(rect, "t", top);
  SetPairItemInt(rect, "r", right);
  SetPairItemInt(rect, "b", bottom);
  SetPairItem(text, name, rect);
}

void SetPairItemExp(std::string &text, std::string_view name, std::string_view formula,
                    std::string_view code) {
  // Each part is escaped before it enters the inner text, so GetPairItemExp has to go the other
  // way: outer item, inner item, then unescape.
  std::string exp;
  SetPairItem(exp, "zzexp", ::common::EscapeText(formula));
  SetPairItem(exp, "hzexp", ::common::EscapeText(code));
  SetPairItem(text, name, exp);
}

void SetPairItemList(std::string &text, std::string_view name,
                     const std::vector<std::string> &lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i)
    joined += (i ? "\r\n" : "") + lines[i];
  SetPairItem(text, name, ::common::EscapeText(joined));
}

// A missing item and an item with an empty value both come back empty; callers cannot tell them
// apart.
std::string GetPairItem(std::string_view text, std::string_view name) {
  std::string value;
  if (!::common::GetTextValueSeps(text, name, value, PairSeparators))
    return {};
  return value;
}

int GetPairItemInt(std::string_view text, std::string_view name, int def) {
  return rtl::StrToIntDef(GetPairItem(text, name), def);
}

bool GetPairItemBool(std::string_view text, std::string_view name) {
  return GetPairItem(text, name) == "true";
}

void ReadPairItemBool(std::string_view text, std::string_view name, bool &flag) {
  const std::string value = GetPairItem(text, name);
  // Any other non-empty value, "True" or "1" for instance, clears the flag.
  if (!value.empty())
    flag = value == "true";
}

void GetPairItemRect(std::string_view text, std::string_view name, int &left, int &top, int &right,
                     int &bottom) {
  // Without the item the inner text is empty, so all four sides become 0.
  const std::string rect = GetPairItem(text, name);
  left = GetPairItemInt(rect, "l", 0);
  top = GetPairItemInt(rect, "t", 0);
  right = GetPairItemInt(rect, "r", 0);
  bottom = GetPairItemInt(rect, "b", 0);
}

void GetPairItemExp(std::string_view text, std::string_view name, std::string &formula,
                    std::string &code) {
  const std::string exp = GetPairItem(text, name);
  formula = ::common::UnescapeText(GetPairItem(exp, "zzexp"));
  code = ::common::UnescapeText(GetPairItem(exp, "hzexp"));
}

std::vector<std::string> GetPairItemList(std::string_view text, std::string_view name) {
  const std::string joined = ::common::UnescapeText(GetPairItem(text, name));
  std::vector<std::string> lines;
  // A stored list of one empty line also joins to nothing, so it reads back as no lines.
  if (joined.empty())
    return lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = joined.find("\r\n", start);
    // Empty lines between breaks are kept: "a\r\n\r\nb" gives "a", "" and "b".
    lines.push_back(joined.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      break;
    start = end + 2;
  }
  return lines;
}

} // namespace designer::common

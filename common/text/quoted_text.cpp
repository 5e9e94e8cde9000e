/*
 * Writes texts in quotes with inner quotes doubled and reads them back, whole or field by field.
 * Searches go through gbk::Find, so a byte inside a double-byte character is not taken for a quote
 * or separator. NextField keeps its progress in the caller's view, so the text under that view
 * must stay alive between calls.
 */
#include "common/text/quoted_text.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/quoted_str.h"

namespace common {

namespace {
std::string_view QuotedTailFrom(std::string_view s, std::size_t from) {
  return from < s.size() ? s.substr(from) : std::string_view();
}
} // namespace

std::string QuoteText(std::string_view text, char quote) {
  return rtl::AnsiQuotedStr(text, quote);
}

std::string QuoteIfContains(std::string_view text, char separator, char quote) {
  if (gbk::Find(text, quote) != std::string_view::npos ||
      gbk::Find(text, separator) != std::string_view::npos)
    return QuoteText(text, quote);
  return std::string(text);
}

std::string DequoteText(std::string_view text, char quote) {
  std::size_t pos = 0;
  return rtl::AnsiExtractQuotedStr(text, pos, quote);
}

bool IsQuotedStart(std::string_view text, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size())
    return false;
  // position is 1-based: 1 means text[0].
  const auto at = static_cast<std::size_t>(position - 1);
  return text[at] == '"' && gbk::Find(text, '"', at + 1) != std::string_view::npos;
}

std::string NextField(std::string_view &cursor, char separator, char quote) {
  if (cursor.empty())
    return std::string();
  if (cursor[0] == quote && gbk::Find(cursor, quote, 1) != std::string_view::npos) {
    // With ',' as separator, "a,b",c gives the field a,b and leaves pos at 5; skipping the comma
    // makes it 6, so c remains.
    std::size_t pos = 0;
    std::string field = rtl::AnsiExtractQuotedStr(cursor, pos, quote);
    // Skip the character after the closing quote: the separator.
    if (pos < cursor.size())
      pos += gbk::CharLen(cursor, pos);
    cursor = QuotedTailFrom(cursor, pos);
    return field;
  }
  const std::size_t p = gbk::Find(cursor, separator);
  if (p == std::string_view::npos) {
    std::string field(cursor);
    cursor = std::string_view();
    return field;
  }
  std::string field(cursor.substr(0, p));
  // For "a," the cursor is now empty, as it is after a last field, so a loop that runs until it is
  // empty does not see the trailing empty field.
  cursor = QuotedTailFrom(cursor, p + 1);
  return field;
}

} // namespace common

// Quoted texts over the system's GBK strings: quoting with doubled quotes,
// reading a quoted text back and reading fields that may be quoted. A
// quote is found character-safely, never on a second byte.
#pragma once

#include <string>
#include <string_view>

namespace common {

// quote + text with every quote doubled + quote, always.
std::string QuoteText(std::string_view text, char quote = '"');
std::string QuoteIfContains(std::string_view text, char separator, char quote = '"');
// The quoted string at the start of the text; empty when the text does not
// begin with the quote. Without a closing quote the rest of the text is
// taken.
std::string DequoteText(std::string_view text, char quote = '"');
// True when text[position] is a double quote and another one follows
// somewhere later in the text.
bool IsQuotedStart(std::string_view text, int position);
// Reads the next field from `cursor` (a view into the text that advances):
// a quoted string when the cursor stands on the quote and another follows
// (the character after the closing quote is skipped), else the text up to
// the next separator. At the end the cursor becomes empty.
std::string NextField(std::string_view &cursor, char separator, char quote = '"');
// The same over a buffer that is not terminated; the view bounds the search.
inline std::string NextFieldInBuffer(std::string_view &cursor, char separator) {
  return NextField(cursor, separator, '"');
}

} // namespace common

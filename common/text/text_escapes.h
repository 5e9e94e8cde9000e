// Escapes that keep a GBK text on one line for storage, and their reverse.
#pragma once

#include <string>
#include <string_view>

namespace common {

// TAB, LF, CR and "\" as "\t", "\n", "\r", "\\"; other codes 0-32 (the blank
// too) and a lead byte without its second byte as "\u" + two upper-case hex
// digits. Double-byte characters pass.
std::string EscapeText(std::string_view text);
// Reverses EscapeText; unknown escapes and a final "\" are kept as written.
std::string UnescapeText(std::string_view text);
// The simpler pair for single-line fields: "\", CR and LF only.
std::string EscapeBackslashes(std::string_view text);
std::string DecodeSimpleEscapes(std::string_view text);
// The text with & < > " ' as entities, for HTML and XML alike. None of these
// bytes can stand second in a double-byte character, so GBK and UTF-8 texts
// both pass whole.
std::string MarkupEscape(std::string_view text);

} // namespace common

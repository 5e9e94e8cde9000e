// Small text routines: tokens, stripped texts, identifier and field-type
// tests, upper-cased base names.
#pragma once

#include <string>
#include <string_view>

#include "common/text/text_routines.h"
#include "platform/rtl/number_text.h"

namespace taskmodel {

// The text before the first separator, removed with the separator from
// `text`; without the separator the whole text, and `text` becomes empty.
inline std::string TakeToken(std::string &text, std::string_view separator) {
  return common::CutFirstToken(text, separator);
}
// The part before / after the first separator; empty when it is absent.
inline std::string TextBeforeSep(std::string_view text, std::string_view separator) {
  return common::TextBeforeFirst(text, separator);
}
inline std::string TextAfterSep(std::string_view text, std::string_view separator) {
  return common::TextAfterFirst(text, separator);
}
inline int StrToIntOr(std::string_view text, int def) {
  return rtl::StrToIntDef(text, def);
}
// Keeps the bytes above 32, and blanks when asked.
std::string StripControlChars(std::string_view text, bool keepBlanks);
inline std::string RemoveBlanks(std::string_view text) {
  return StripControlChars(text, false);
}
// Without its first and last byte; empty for texts shorter than 3.
std::string StripOuterChars(std::string_view text);
// The first character is "_", an ASCII letter or a double-byte character.
bool IsIdentStart(std::string_view text);
// One of the stored field types C, D, E, I, L, M, N.
bool IsDataTypeLetter(char c);
// The file name of the path without its last four characters, upper-cased
// ("D:\T\abc.rpf" -> "ABC").
std::string BaseNameUpper(std::string_view path);

} // namespace taskmodel

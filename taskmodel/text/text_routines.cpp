/*
 * Filters, trims and tests short texts byte by byte, and derives upper-cased base names from
 * paths.
 */
#include "taskmodel/text/text_routines.h"

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "platform/gbk/gbk.h"

namespace taskmodel {

std::string StripControlChars(std::string_view text, bool keepBlanks) {
  if (keepBlanks)
    return common::RemoveControlChars(text);
  std::string out;
  out.reserve(text.size());
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
  // double-byte characters would be lost.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ')
      out += c;
  return out;
}

std::string StripOuterChars(std::string_view text) {
  return text.size() < 3 ? std::string() : std::string(text.substr(1, text.size() - 2));
}

bool IsIdentStart(std::string_view text) {
  if (text.empty())
    return false;
  const char c = gbk::AsciiUpper(text[0]);
  return c == '_' || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

bool IsDataTypeLetter(char c) {
  return std::string_view("CDEILMN").find(c) != std::string_view::npos && c != '\0';
}

std::string BaseNameUpper(std::string_view path) {
  const std::string name = common::ExtractFileName(path);
  // Cuts by count, not at the dot: "x.json" gives "X.". Names under four bytes give an empty text,
  // as the subtraction would wrap around.
  return gbk::UpperCase(name.substr(0, name.size() < 4 ? 0 : name.size() - 4));
}

} // namespace taskmodel

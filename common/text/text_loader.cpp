/*
 * Takes single tag lines apart by plain text search: whether a line carries a given tag, its name
 * and attributes, and the tag that closes it. Attributes are read in two steps: GetAttrText cuts
 * out their part of the line, then ReadAttr looks up one name in it.
 */
#include "common/text/text_loader.h"

#include "common/text/name_value_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"

namespace common {

bool TTextLoader::IsTag(std::string_view line, std::string_view tag) {
  // For an empty tag, size() - 1 below would wrap around.
  if (tag.empty())
    return false;
  const std::string_view head = tag.substr(0, tag.size() - 1);
  if (line.substr(0, head.size()) != head || line.size() <= head.size())
    return false;
  const char next = line[head.size()];
  return next == ' ' || next == '>';
}

std::string TTextLoader::GetAttrText(std::string_view line) {
  const std::size_t blank = gbk::Find(line, ' ');
  if (blank == std::string_view::npos || line.size() < blank + 2)
    return std::string();
  // In "<user id=1>" the blank is at 5 and the size is 11, so 4 characters from 6 give "id=1". The
  // size check above keeps this subtraction from wrapping when the blank ends the line.
  std::string attrs(line.substr(blank + 1, line.size() - blank - 2));
  return StripSuffix(attrs, "/");
}

std::string TTextLoader::ReadAttr(std::string_view attrText, std::string_view name,
                                  std::string_view def) {
  std::string value;
  if (!GetTextValueSeps(attrText, name, value, kAttrSeparators) || value.empty())
    return std::string(def);
  return value;
}

std::string TTextLoader::ClosingTagOf(std::string_view line) {
  const std::size_t blank = gbk::Find(line, ' ');
  if (blank == std::string_view::npos)
    return "</" + std::string(line.substr(line.empty() ? 0 : 1));
  // The blank at 5 in "<user id=1>" gives 4 characters from 1, "user"; a line without a blank
  // brings its own ">".
  return "</" + std::string(line.substr(1, blank - 1)) + ">";
}

std::string TXmlTextLoader::TagNameOf(std::string_view line) {
  const std::string closing = ClosingTagOf(line);
  // "<br/>" names the element "br", not "br/".
  return StripSuffix(StripSuffix(StripPrefix(closing, "</", false), ">"), "/");
}

bool TXmlTextLoader::IsEmptyElement(std::string_view line) {
  return line.size() > 3 && line.front() == '<' && EndsWith(line, "/>");
}

bool TXmlTextLoader::IsOpenTag(std::string_view line) {
  // "<br/>" passes as well, so where the two must differ, test IsEmptyElement too.
  return line.size() > 2 && line.front() == '<' && line.back() == '>' && line[1] != '/';
}

} // namespace common

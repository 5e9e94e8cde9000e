// Tag-line helpers for the system's tag-text formats: a line
// "<name attr=value ...>" opens a section, "</name>" closes it and the lines
// between are data. Attribute values holding blanks are double-quoted with
// inner quotes doubled. The readers of those formats derive from
// TTextLoader; it holds no state.
#pragma once

#include "platform/rtl/object.h"

#include <string>
#include <string_view>

namespace common {

class TTextLoader : public rtl::TObject {
public:
  // The separators of an attribute text: blank between attributes, "=".
  static constexpr std::string_view kAttrSeparators = " |=";

  // True when the line starts with the tag less its last character and the
  // next character is a blank or ">": "<user id=1>" is "<user>", while
  // "<username>" is not.
  static bool IsTag(std::string_view line, std::string_view tag);
  // The text after the first blank up to the last character (">"), without
  // a trailing "/"; empty when the line holds no blank.
  static std::string GetAttrText(std::string_view line);
  // The attribute's value, the default when it is missing or empty. Names
  // match ignoring ASCII case.
  static std::string ReadAttr(std::string_view attrText, std::string_view name,
                              std::string_view def);
  // "</name>" for an opening line "<name ...>".
  static std::string ClosingTagOf(std::string_view line);
};

class TXmlTextLoader : public TTextLoader {
public:
  static std::string TagNameOf(std::string_view line);
  // "<name .../>"
  static bool IsEmptyElement(std::string_view line);
  // "<name ...>" but not "</name>".
  static bool IsOpenTag(std::string_view line);
};

} // namespace common

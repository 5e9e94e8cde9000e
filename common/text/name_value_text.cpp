#include "common/text/name_value_text.h"

#include "common/text/numeral_text.h"
#include "common/text/text_helpers.h"
#include "platform/rtl/text_utils.h"
#include "platform/text/gbk.h"

namespace {

constexpr std::size_t kNoEntry = std::string_view::npos;

bool ValueIsQuoted(std::string_view text, std::size_t pos) {
  return pos < text.size() && IsQuotedStart(text, static_cast<int>(pos + 1));
}

// Walks the entries in order: `visit(namePos, nameEnd, valuePos)` for each,
// until it returns true or the text ends.
template <class TVisit>
void WalkTextEntries(std::string_view text, std::string_view lineSep, std::string_view pairSep,
                     TVisit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = SkipLineSeparators(text, pos, lineSep);
    if (pos >= text.size())
      break;
    const std::size_t sep = gbk::Find(text, pairSep, pos);
    if (sep == kNoEntry)
      break;
    const std::size_t value = sep + pairSep.size();
    if (visit(pos, sep, value))
      return;
    if (ValueIsQuoted(text, value)) {
      ReadEntryValue(text, value, lineSep, pos);
    } else {
      pos = gbk::Find(text, lineSep, value);
      if (pos == kNoEntry)
        break;
    }
  }
}

// Finds the entry of `name`; returns the start of its name and sets
// valuePos, or kNoEntry.
std::size_t FindTextEntry(std::string_view text, std::string_view name, std::string_view lineSep,
                          std::string_view pairSep, std::size_t &valuePos) {
  std::size_t found = kNoEntry;
  WalkTextEntries(text, lineSep, pairSep, [&](std::size_t pos, std::size_t sep, std::size_t value) {
    if (!gbk::SameText(text.substr(pos, sep - pos), name))
      return false;
    found = pos;
    valuePos = value;
    return true;
  });
  return found;
}

std::string WrittenEntryValue(std::string_view value, std::string_view lineSep,
                              std::string_view pairSep) {
  if (gbk::Find(value, lineSep) != kNoEntry || gbk::Find(value, pairSep) != kNoEntry ||
      (!value.empty() && value[0] == '"'))
    return QuoteText(value);
  return std::string(value);
}

constexpr std::string_view kParamLine = ";";
constexpr std::string_view kParamPair = "=";

} // namespace

std::string ReadEntryValue(std::string_view text, std::size_t pos, std::string_view lineSep,
                           std::size_t &end) {
  if (ValueIsQuoted(text, pos)) {
    end = pos;
    return rtl::AnsiExtractQuotedStr(text, end, '"');
  }
  end = gbk::Find(text, lineSep, pos);
  if (end == kNoEntry)
    end = text.size();
  return pos >= end ? std::string() : std::string(text.substr(pos, end - pos));
}

std::size_t SkipLineSeparators(std::string_view text, std::size_t pos, std::string_view lineSep) {
  if (lineSep.empty())
    return pos;
  while (pos < text.size() && text.substr(pos, lineSep.size()) == lineSep)
    pos += lineSep.size();
  return pos;
}

void SplitSeparators(std::string_view seps, std::string &lineSep, std::string &pairSep) {
  if (seps.empty()) {
    lineSep = "\r\n";
    pairSep = "=";
    return;
  }
  const std::size_t bar = gbk::Find(seps, '|');
  if (bar == kNoEntry) {
    // Not a valid separators text; take it all as the line separator.
    lineSep = std::string(seps);
    pairSep = "=";
    return;
  }
  lineSep = std::string(seps.substr(0, bar));
  pairSep = std::string(seps.substr(bar + 1));
}

TTextEntryIndex::TTextEntryIndex(std::string_view text, std::string_view lineSep,
                                 std::string_view pairSep)
    : text_(text), lineSep_(lineSep) {
  WalkTextEntries(text, lineSep, pairSep, [&](std::size_t pos, std::size_t sep, std::size_t value) {
    // The first entry of a name is the one the other readers find.
    valuePos_.emplace(text.substr(pos, sep - pos), value);
    return false;
  });
}

std::size_t TTextEntryIndex::TNameHash::operator()(std::string_view name) const {
  // Folding every ASCII letter (second bytes too) keeps names that compare
  // equal on one hash.
  std::size_t hash = 14695981039346656037ull;
  for (char c : name)
    hash = (hash ^ static_cast<unsigned char>(gbk::AsciiUpper(c))) * 1099511628211ull;
  return hash;
}

bool TTextEntryIndex::TNameEqual::operator()(std::string_view a, std::string_view b) const {
  return gbk::SameText(a, b);
}

bool TTextEntryIndex::Get(std::string_view name, std::string &value) const {
  auto it = valuePos_.find(name);
  if (it == valuePos_.end())
    return false;
  std::size_t end = 0;
  value = ReadEntryValue(text_, it->second, lineSep_, end);
  return true;
}

std::string TTextEntryIndex::Fetch(std::string_view name) const {
  std::string value;
  Get(name, value);
  return value;
}

bool GetTextValue(std::string_view text, std::string_view name, std::string &value,
                  std::string_view lineSep, std::string_view pairSep) {
  std::size_t valuePos = 0;
  if (FindTextEntry(text, name, lineSep, pairSep, valuePos) == kNoEntry)
    return false;
  std::size_t end = 0;
  value = ReadEntryValue(text, valuePos, lineSep, end);
  return true;
}

void SetTextValue(std::string &text, std::string_view name, std::string_view value,
                  std::string_view lineSep, std::string_view pairSep) {
  const std::string written = WrittenEntryValue(value, lineSep, pairSep);
  std::size_t valuePos = 0;
  if (FindTextEntry(text, name, lineSep, pairSep, valuePos) != kNoEntry) {
    std::size_t end = 0;
    ReadEntryValue(text, valuePos, lineSep, end);
    text.replace(valuePos, end - valuePos, written);
    return;
  }
  if (!text.empty() && !EndsWith(text, lineSep))
    text += lineSep;
  text += name;
  text += pairSep;
  text += written;
}

std::string TakeTextValue(std::string &text, std::string_view name, std::string_view lineSep,
                          std::string_view pairSep) {
  std::size_t valuePos = 0;
  const std::size_t start = FindTextEntry(text, name, lineSep, pairSep, valuePos);
  if (start == kNoEntry)
    return std::string();
  std::size_t end = 0;
  std::string value = ReadEntryValue(text, valuePos, lineSep, end);
  if (!lineSep.empty() && std::string_view(text).substr(end, lineSep.size()) == lineSep)
    end += lineSep.size();
  text.erase(start, end - start);
  return value;
}

bool GetTextValueSeps(std::string_view text, std::string_view name, std::string &value,
                      std::string_view seps) {
  std::string lineSep, pairSep;
  SplitSeparators(seps, lineSep, pairSep);
  return GetTextValue(text, name, value, lineSep, pairSep);
}

void SetTextValueSeps(std::string &text, std::string_view name, std::string_view value,
                      std::string_view seps) {
  std::string lineSep, pairSep;
  SplitSeparators(seps, lineSep, pairSep);
  SetTextValue(text, name, value, lineSep, pairSep);
}

void SetTextIntValue(std::string &text, std::string_view name, std::int64_t value,
                     std::string_view lineSep, std::string_view pairSep) {
  SetTextValue(text, name, std::to_string(value), lineSep, pairSep);
}

bool GetTextIntValue(std::string_view text, std::string_view name, int &value,
                     std::string_view lineSep, std::string_view pairSep) {
  std::string s;
  return GetTextValue(text, name, s, lineSep, pairSep) && TryParseIntText(s, value);
}

void SetTextFloatValue(std::string &text, std::string_view name, double value,
                       std::string_view lineSep, std::string_view pairSep) {
  SetTextValue(text, name, FloatToPlainText(18, value), lineSep, pairSep);
}

void SetTextBoolValue(std::string &text, std::string_view name, bool value,
                      std::string_view lineSep, std::string_view pairSep) {
  SetTextValue(text, name, value ? "true" : "false", lineSep, pairSep);
}

bool GetTextBoolValue(std::string_view text, std::string_view name, bool &value,
                      std::string_view lineSep, std::string_view pairSep) {
  std::string s;
  if (!GetTextValue(text, name, s, lineSep, pairSep))
    return false;
  value = s == "true";
  return true;
}

bool GetParamValue(std::string_view text, std::string_view name, std::string &value) {
  return GetTextValue(text, name, value, kParamLine, kParamPair);
}

void SetParamValue(std::string &text, std::string_view name, std::string_view value) {
  SetTextValue(text, name, value, kParamLine, kParamPair);
}

std::string FetchParamValue(std::string_view text, std::string_view name) {
  std::string value;
  GetParamValue(text, name, value);
  return value;
}

void SetParamIntValue(std::string &text, std::string_view name, std::int64_t value) {
  SetTextIntValue(text, name, value, kParamLine, kParamPair);
}

bool GetParamIntValue(std::string_view text, std::string_view name, int &value) {
  return GetTextIntValue(text, name, value, kParamLine, kParamPair);
}

void SetParamBoolValue(std::string &text, std::string_view name, bool value) {
  SetTextBoolValue(text, name, value, kParamLine, kParamPair);
}

bool GetParamBoolValue(std::string_view text, std::string_view name, bool &value) {
  return GetTextBoolValue(text, name, value, kParamLine, kParamPair);
}

/*
 * Turns the text of an import run into pieces the engine can use: records into values, mapping
 * lines into a source and its report names, month indexes into period codes, formula results into
 * plain text. A cursor walks a record once, left to right, and its counting methods run on a
 * probe, so they never move it. Values come back as views, so the record's text must outlive them.
 */
#include "import/import_text.h"

#include <limits>

#include "platform/gbk/gbk.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace import {

// Spaces before a value are dropped, those after an unquoted one stay. A value with doubled quotes
// is built in unquoted_, so its view holds only until the next such value is read; without `keep`
// the position moves the same way but that buffer is not filled.
std::string_view TValueCursor::Read(bool keep) {
  while (pos_ < text_.size() && text_[pos_] == ' ')
    ++pos_;
  if (pos_ >= text_.size())
    return {};
  std::string_view value;
  if (text_[pos_] == '"') {
    const std::size_t start = ++pos_;
    std::size_t quote = text_.find('"', pos_);
    // Looking at the first inner quote is enough: if it is not doubled, it closes the value. An
    // unclosed quote takes the rest of the text, separators included.
    if (quote == std::string_view::npos || quote + 1 >= text_.size() || text_[quote + 1] != '"') {
      // No doubled quote: the value is the text up to the closing quote.
      const std::size_t stop = quote == std::string_view::npos ? text_.size() : quote;
      value = text_.substr(start, stop - start);
      pos_ = stop == text_.size() ? stop : stop + 1;
    } else {
      if (keep)
        unquoted_.clear();
      // For "a""b" the first pass appends a and one quote, the second appends b and stops at the
      // closing quote, giving a"b.
      while (true) {
        const std::size_t stop = quote == std::string_view::npos ? text_.size() : quote;
        if (keep)
          unquoted_.append(text_.substr(pos_, stop - pos_));
        if (stop == text_.size()) {
          pos_ = stop;
          break;
        }
        pos_ = stop + 1;
        if (pos_ >= text_.size() || text_[pos_] != '"')
          break;
        if (keep)
          unquoted_ += '"';
        quote = text_.find('"', ++pos_);
      }
      value = unquoted_;
    }
    // What follows the closing quote up to the separator belongs to no
    // value.
    const std::size_t end = text_.find(separator_, pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end;
  } else {
    const std::size_t end = text_.find(separator_, pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    value = text_.substr(pos_, stop - pos_);
    pos_ = stop;
  }
  if (pos_ < text_.size())
    ++pos_; // the separator
  return value;
}

int TValueCursor::CountUpTo(int most) const {
  // An exhausted cursor counts as one empty value, so HasValues(1) holds even for an empty record.
  if (AtEnd())
    return 1;
  TValueCursor probe(text_, separator_);
  probe.pos_ = pos_;
  int count = 0;
  while (count < most && !probe.AtEnd()) {
    probe.Skip();
    ++count;
  }
  return count;
}

int TValueCursor::CountValues() const {
  return CountUpTo(std::numeric_limits<int>::max());
}

bool TValueCursor::HasValues(int wanted) const {
  return CountUpTo(wanted) >= wanted;
}

int CountValues(std::string_view text, char separator) {
  return TValueCursor(text, separator).CountValues();
}

// "a.txt -> R1 + + R2" gives source a.txt and reports R1, R2; without an arrow the whole line is
// the source.
TMappingLine SplitMappingLine(std::string_view line) {
  TMappingLine out;
  const std::size_t arrow = line.find("->");
  out.Source = rtl::Trim(line.substr(0, arrow));
  if (arrow == std::string_view::npos)
    return out;
  std::string_view rest = line.substr(arrow + 2);
  while (true) {
    const std::size_t plus = rest.find('+');
    std::string name = rtl::Trim(rest.substr(0, plus));
    if (!name.empty())
      out.Reports.push_back(std::move(name));
    if (plus == std::string_view::npos)
      break;
    rest.remove_prefix(plus + 1);
  }
  return out;
}

std::vector<std::string> TextLines(std::string_view text) {
  rtl::TStringList list;
  list.SetText(text);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list[i]);
  return lines;
}

std::string MonthIndexToBbq(int monthIndex) {
  int month = (monthIndex + 1) % 12;
  // Remainder 0 is December, whose division has already reached the next year: index 11 gives
  // 1981, taken back to "198012--", while index 0 gives "198001--".
  if (month == 0)
    month = 12;
  int year = 1980 + (monthIndex + 1) / 12;
  if (month == 12)
    --year;
  std::string code = std::to_string(year);
  code += static_cast<char>('0' + month / 10);
  code += static_cast<char>('0' + month % 10);
  return code + "--";
}

void ReplaceFormulaWord(std::string &text, const std::string &word,
                        const std::string &placeholder) {
  std::size_t from = 0;
  while (true) {
    // The search runs on an upper-cased copy, so `word` must be upper case and the copy must keep
    // byte positions.
    const std::size_t at = gbk::UpperCase(text).find(word, from);
    if (at == std::string::npos)
      return;
    text.replace(at, word.size(), placeholder);
    // Going on after the placeholder keeps one that contains the word from being replaced again.
    from = at + placeholder.size();
  }
}

std::string FormulaResultText(std::string result) {
  // Tested before the quotes go, so a quoted "NULL" stays as text.
  if (result == "NULL")
    return {};
  // The evaluator holds a text as its bytes between two quotes, with no
  // quote doubled, so only the outer ones go.
  if (!result.empty() && result[0] == '"')
    result = result.size() >= 2 ? result.substr(1, result.size() - 2) : std::string();
  return rtl::Trim(result);
}

} // namespace import

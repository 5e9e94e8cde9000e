// The small text forms of imports: values of a source record read one after
// another, mapping lines ("source->report+report"), and period codes made
// from month counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace import {

// A read position in one source record. Values are separated by the
// separator; leading blanks are skipped; a value that begins with a double
// quote is a quoted text (a doubled quote inside stands for one). After the
// last value the cursor is at its end and every further read is empty.
class TValueCursor {
public:
  explicit TValueCursor(std::string_view text, char separator = ',')
      : text_(text), separator_(separator) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool AtStart() const { return pos_ == 0; }
  // The next value as a view of the record's text, or of the cursor's own
  // copy where a doubled quote had to be made one; it holds until the next
  // read.
  std::string_view Next() { return Read(true); }
  std::string NextValue() { return std::string(Next()); }
  // Passes over the next value as Next would read it.
  void Skip() { Read(false); }
  // The values from here to the end as NextValue reads them: a closing
  // separator adds none, and an empty rest counts one.
  int CountValues() const;
  // CountValues() >= wanted, counting no further than wanted.
  bool HasValues(int wanted) const;
  std::string_view Rest() const { return text_.substr(pos_ < text_.size() ? pos_ : text_.size()); }
  char Separator() const { return separator_; }

private:
  // `keep` off passes over a value without making its doubled quotes one.
  std::string_view Read(bool keep);
  // The values from here as CountValues counts them, no more than `most`
  // of them (an empty rest still one).
  int CountUpTo(int most) const;

  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  std::string unquoted_;
};

// The values of a text counted as TValueCursor reads them.
int CountValues(std::string_view text, char separator);

// A mapping line: the text before the first "->" is the source, the rest
// split at "+" the report names (blanks around them dropped).
struct TMappingLine {
  std::string Source;
  std::vector<std::string> Reports;
};
TMappingLine SplitMappingLine(std::string_view line);

// The lines of a text (CR LF, LF or CR between them; no empty last line
// for a closing line break).
std::vector<std::string> TextLines(std::string_view text);

// The period code of a month count: 0 is January 1980, 11 December 1980.
// Counts up to MaxMonthIndex (December 2999) keep the code's 8 bytes.
inline constexpr int MaxMonthIndex = (2999 - 1980) * 12 + 11;
std::string MonthIndexToBbq(int monthIndex);

// Every occurrence of the upper-case word in the text, any letter case, as
// the placeholder (a quoted text the formula's token list then holds as one
// constant).
void ReplaceFormulaWord(std::string &text, const std::string &word, const std::string &placeholder);
// A formula's text result: outer quotes off, "NULL" empty, trimmed.
std::string FormulaResultText(std::string result);

} // namespace import

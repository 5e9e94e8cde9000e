// Name=value texts held in one string: entries "name" + pair separator +
// value, separated by a line separator ("a=1;b=2", or CR LF in files).
//
// The text form is shared with TStringMap and with every stored option text:
// - a name is everything from the start of an entry to the first pair
//   separator, blanks included; names match ignoring ASCII case;
// - a value that begins with a double quote, when another double quote
//   follows somewhere later in the text, is a quoted string (doubled quotes
//   stand for one; it ends at the first single quote); reading goes on right
//   after the closing quote. Any other value runs to the next line
//   separator or the end of the text;
// - runs of line separators between entries are skipped.
//
// The "Seps" forms take both separators in one text: line separator, "|",
// pair separator (CR LF and "=" when the text is empty). The "Param" forms
// use ";" and "=".
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

// Reads the value that starts at `pos` (0-based) and sets `end` to where
// reading goes on: after the closing quote of a quoted value, else at the
// next line separator or the end of the text.
std::string ReadEntryValue(std::string_view text, std::size_t pos, std::string_view lineSep,
                           std::size_t &end);

// The position after every line separator that stands at `pos`.
std::size_t SkipLineSeparators(std::string_view text, std::size_t pos, std::string_view lineSep);

// Splits a separators text ("\r\n|=", " |=") into its two separators.
void SplitSeparators(std::string_view seps, std::string &lineSep, std::string &pairSep);

bool GetTextValue(std::string_view text, std::string_view name, std::string &value,
                  std::string_view lineSep, std::string_view pairSep);
// Replaces the value in place, or appends the entry (after a line separator
// unless the text is empty or already ends with one). The value is quoted
// when it holds either separator or begins with a double quote. So that
// what is set reads back and what was read stays as it was, even in a
// damaged text: a new entry goes before a last piece that would swallow it
// (an unclosed quote, a piece without a pair separator, a cut double-byte
// character), and a value that begins with a quote but reads plain is
// written quoted first.
void SetTextValue(std::string &text, std::string_view name, std::string_view value,
                  std::string_view lineSep, std::string_view pairSep);
// Removes the entry and one line separator right after it; returns the value
// (empty when missing).
std::string TakeTextValue(std::string &text, std::string_view name, std::string_view lineSep,
                          std::string_view pairSep);

bool GetTextValueSeps(std::string_view text, std::string_view name, std::string &value,
                      std::string_view seps);
void SetTextValueSeps(std::string &text, std::string_view name, std::string_view value,
                      std::string_view seps);

// The entries of a text walked once, for readers that look up many names:
// Get and Fetch answer as GetTextValue and FetchParamValue would (the first
// entry of a name, ASCII case ignored; quoted values unquoted). The text
// must outlive the index and stay unchanged.
//
// The entries sit in text order in a flat table, the first few inside the
// index itself: a cell's property text is split for every cell of a report
// file, so splitting takes no memory for a text of ordinary size. A later
// entry of a name already listed is marked and never answers. Readers
// mostly ask for names in the order they were written, so a lookup starts
// after the entry found last.
class TTextEntryIndex {
public:
  TTextEntryIndex(std::string_view text, std::string_view lineSep, std::string_view pairSep);
  bool Get(std::string_view name, std::string &value) const;
  // Empty when missing.
  std::string Fetch(std::string_view name) const;
  // The value without a copy where it stands plain in the text; a quoted
  // value is unquoted into `scratch`. Empty when missing.
  std::string_view View(std::string_view name, std::string &scratch) const;

private:
  struct TEntry {
    std::string_view Name;
    std::size_t ValuePos;
    std::size_t ValueEnd;   // npos for a quoted value
    std::uint32_t NameHash; // equal for names that compare equal
    bool Repeated;          // a name an earlier entry has
  };
  static constexpr std::size_t kEntriesInPlace = 24;
  const TEntry &EntryAt(std::size_t i) const {
    return i < kEntriesInPlace ? inPlace_[i] : more_[i - kEntriesInPlace];
  }
  // The first entry of the name; nullptr when none.
  const TEntry *FindEntry(std::string_view name) const;

  std::string_view text_;
  std::string lineSep_;
  std::size_t count_ = 0;
  std::uint64_t hashBits_ = 0;   // one bit for each name hash seen
  mutable std::size_t next_ = 0; // where the next lookup starts
  std::array<TEntry, kEntriesInPlace> inPlace_;
  std::vector<TEntry> more_;
};

// Integer forms: found only when the value is a valid integer.
void SetTextIntValue(std::string &text, std::string_view name, std::int64_t value,
                     std::string_view lineSep, std::string_view pairSep);
bool GetTextIntValue(std::string_view text, std::string_view name, int &value,
                     std::string_view lineSep, std::string_view pairSep);
void SetTextFloatValue(std::string &text, std::string_view name, double value,
                       std::string_view lineSep, std::string_view pairSep);
// Booleans are "true" / "false"; reading gives true only for exactly "true".
void SetTextBoolValue(std::string &text, std::string_view name, bool value,
                      std::string_view lineSep, std::string_view pairSep);
bool GetTextBoolValue(std::string_view text, std::string_view name, bool &value,
                      std::string_view lineSep, std::string_view pairSep);

// ";" and "=".
bool GetParamValue(std::string_view text, std::string_view name, std::string &value);
void SetParamValue(std::string &text, std::string_view name, std::string_view value);
// The value, empty when missing.
std::string FetchParamValue(std::string_view text, std::string_view name);
inline void StoreParamValue(std::string &text, std::string_view name, std::string_view value) {
  SetParamValue(text, name, value);
}
// The text that SetParamValue of each pair in turn, into an empty text,
// makes; the names are distinct (ASCII case ignored) and hold neither ";"
// nor "=". Values that need no quotes (none of ";", "=" and a double quote,
// and not ending in half a character) are joined as they stand, without a
// walk of the text for each: a line a package writes for every unit.
std::string
JoinParamValues(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
// The same appended to `text` (a package's lines gathered in one buffer).
void AppendParamValues(std::string &text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
void SetParamIntValue(std::string &text, std::string_view name, std::int64_t value);
bool GetParamIntValue(std::string_view text, std::string_view name, int &value);
void SetParamBoolValue(std::string &text, std::string_view name, bool value);
bool GetParamBoolValue(std::string_view text, std::string_view name, bool &value);

} // namespace common

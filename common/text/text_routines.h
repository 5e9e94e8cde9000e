// Pieces of the system's GBK texts: splitting and joining, cutting at
// separators, prefixes and suffixes, fixed-width padding, searching,
// counting and replacing. They hold no state.
//
// Positions are 1-based byte positions. Searching for separators and
// characters is character-safe: an occurrence never starts on the second
// byte of a double-byte character, so a '\' or '|' that is such a second
// byte is never taken for a separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {
class TStringList;
}

namespace common {

using TStringArray = std::vector<std::string>;

// --- Splitting, joining and cutting ---------------------------------------

// Every occurrence of the separator ends a piece and the last piece is always
// kept ("a," gives "a" and ""); an empty text gives no piece.
TStringArray SplitToArray(std::string_view text, std::string_view separator);
// Appends the pieces CutFirstToken gives until the rest is empty: a trailing
// empty piece is not added ("a," gives "a"), a leading one is.
void SplitTextToList(std::string_view text, std::string_view separator, rtl::TStringList &list);
inline void SplitToStrings(std::string_view text, std::string_view separator,
                           rtl::TStringList &list) {
  SplitTextToList(text, separator, list);
}

std::string JoinStringArray(const TStringArray &items, std::string_view separator);
// The first `count` items (all when count is negative).
std::string JoinListFirst(const rtl::TStringList &list, std::string_view separator, int count);
inline std::string JoinList(const rtl::TStringList &list, std::string_view separator) {
  return JoinListFirst(list, separator, -1);
}
inline std::string JoinListItems(const rtl::TStringList &list, std::string_view separator) {
  return JoinListFirst(list, separator, -1);
}

// Pieces of SplitToArray read with rtl::StrToRoundedIntDef (0 when not a
// number).
std::vector<std::uint8_t> TextToByteArray(std::string_view text, std::string_view separator);
std::vector<std::int32_t> TextToIntArray(std::string_view text, std::string_view separator);
std::string ByteArrayToText(const std::vector<std::uint8_t> &bytes, std::string_view separator);

// Returns the text before the first separator and leaves what follows it in
// `text`; without the separator returns the whole text and empties `text`.
std::string CutFirstToken(std::string &text, std::string_view separator);
// Returns the text after the last `separator` and leaves what precedes it in
// `text`; without it returns the whole text and empties `text`.
std::string CutLastToken(std::string &text, char separator);

// Empty when the separator does not occur.
std::string TextBeforeFirst(std::string_view text, std::string_view separator);
std::string TextAfterFirst(std::string_view text, std::string_view separator);
// Without the character the head is the whole text and the tail empty.
void SplitAtChar(std::string_view text, std::string &head, std::string &tail, char c);

// The text between the first start mark and the first end mark after it.
std::string TextBetween(std::string_view startMark, std::string_view endMark,
                        std::string_view text);
// The text with that part replaced (both marks kept); empty when a mark is
// missing.
std::string ReplaceBetween(std::string_view startMark, std::string_view endMark,
                           std::string_view newText, std::string_view text);

std::string TextFrom(std::string_view text, int position);
std::string RightChars(std::string_view text, int count);
// The leading run of ASCII letters.
std::string LeadingLetters(std::string_view text);

// An empty prefix gives false, an empty suffix true.
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
std::string EnsureSuffix(std::string_view text, std::string_view affix);
std::string EnsurePrefix(std::string_view text, std::string_view affix);
std::string StripSuffix(std::string_view text, std::string_view suffix);
std::string StripPrefix(std::string_view text, std::string_view prefix, bool repeat);
std::string StripTrailingChar(std::string_view text, char c);
// Removes every byte below 32.
std::string RemoveControlChars(std::string_view text);

// Pads on the left up to `width`, or keeps the rightmost `width` bytes. A
// double-byte character cut in two is dropped and its place filled.
void FixWidthRight(std::string &text, int width, char fill);
// Cuts to `width` (never inside a double-byte character) and pads on the
// right.
void FixWidthLeft(std::string &text, int width, char fill);
inline std::string PadRightText(std::string_view text, int width, char fill) {
  std::string s(text);
  FixWidthLeft(s, width, fill);
  return s;
}

// Copies `count` bytes from `position` without splitting a double-byte
// character at either end.
std::string CopyWholeChars(std::string_view text, int position, int count);

inline std::string IfThenText(bool flag, std::string_view ifTrue, std::string_view ifFalse) {
  return std::string(flag ? ifTrue : ifFalse);
}
// `alternatives` is "yes|no": the part before the first "|" when the flag is
// set, else the part after it.
std::string PickAlternative(bool flag, std::string_view alternatives);

// --- Searching, counting and replacing (case-sensitive) --------------------

// Position of the last occurrence, 0 when none.
int LastPos(std::string_view substring, std::string_view text);
int CountChar(std::string_view text, char c);
int ReplaceCharInPlace(std::string &text, char from, char to);
std::string ReplaceCharBy(std::string_view text, char c, std::string_view replacement);
// Left to right; occurrences never overlap.
std::string ReplaceAllText(std::string_view text, std::string_view oldText,
                           std::string_view newText);
// True when the substrings occur one after another in this order.
bool ContainsInOrder(std::string_view text, const TStringArray &substrings);
// All (or any) of the substrings occur; an empty list gives false and an
// empty substring never occurs.
bool ContainsSubstrings(std::string_view text, const TStringArray &substrings, bool all);

} // namespace common

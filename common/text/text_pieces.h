// Flat text helpers over the system's GBK strings: splitting and joining,
// cutting at separators, fixed-width padding, quoting, one-line escapes and
// wildcard matching. They hold no state.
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

// --- Quoting ---------------------------------------------------------------

// quote + text with every quote doubled + quote, always.
std::string QuoteText(std::string_view text, char quote = '"');
std::string QuoteIfContains(std::string_view text, char separator, char quote = '"');
// The quoted string at the start of the text; empty when the text does not
// begin with the quote. Without a closing quote the rest of the text is
// taken.
std::string DequoteText(std::string_view text, char quote = '"');
// True when text[position] is a double quote and another one follows
// somewhere later in the text.
bool IsQuotedStart(std::string_view text, int position);
// Reads the next field from `cursor` (a view into the text that advances):
// a quoted string when the cursor stands on the quote and another follows
// (the character after the closing quote is skipped), else the text up to
// the next separator. At the end the cursor becomes empty.
std::string NextField(std::string_view &cursor, char separator, char quote = '"');
// The same over a buffer that is not terminated; the view bounds the search.
inline std::string NextFieldInBuffer(std::string_view &cursor, char separator) {
  return NextField(cursor, separator, '"');
}

// --- Escapes for one-line storage ------------------------------------------

// TAB, LF, CR and "\" as "\t", "\n", "\r", "\\"; other codes 0-32 (the blank
// too) and a lead byte without its second byte as "\u" + two upper-case hex
// digits. Double-byte characters pass.
std::string EscapeText(std::string_view text);
// Reverses EscapeText; unknown escapes and a final "\" are kept as written.
std::string UnescapeText(std::string_view text);
// The simpler pair for single-line fields: "\", CR and LF only.
std::string EscapeBackslashes(std::string_view text);
std::string DecodeSimpleEscapes(std::string_view text);

// --- Wildcards -------------------------------------------------------------

// Case-sensitive match of "*", "?", "[set]" and "\" escapes; a "?" right
// after "*" needs no character of its own.
bool MatchWildcard(std::string_view pattern, std::string_view text);

// --- Code pages --------------------------------------------------------------

std::u16string AnsiToWide(std::string_view text);
int WideLength(std::string_view text);
std::string AnsiToUtf8Text(std::string_view text);

} // namespace common

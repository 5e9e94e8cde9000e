/*
 * Cuts, joins, pads, searches and rewrites GBK byte strings, where the second byte of a
 * double-byte character can equal an ASCII character. Separators are therefore looked up with
 * gbk::Find and gbk::FindLast, not with the search of std::string. Offsets inside are 0-based with
 * kNoPos for a miss, while positions exchanged with callers are 1-based. No routine keeps state
 * between calls; some return a new string and others change the one passed in.
 */
#include "common/text/text_routines.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"

#include <algorithm>

namespace common {

namespace {

constexpr std::size_t kNoPos = std::string_view::npos;

// substr throws when the start lies past the end, so such a start gives an empty view here.
std::string_view TailFrom(std::string_view s, std::size_t from) {
  return from >= s.size() ? std::string_view() : s.substr(from);
}

} // namespace

// --- Splitting, joining and cutting ---------------------------------------

TStringArray SplitToArray(std::string_view text, std::string_view separator) {
  TStringArray out;
  if (text.empty())
    return out;
  std::size_t start = 0;
  for (std::size_t p = gbk::Find(text, separator); p != kNoPos;
       p = gbk::Find(text, separator, start)) {
    out.emplace_back(text.substr(start, p - start));
    start = p + separator.size();
  }
  // The rest is added even when empty, so n separators give n + 1 pieces: "a,,b" gives "a", "" and
  // "b".
  out.emplace_back(TailFrom(text, start));
  return out;
}

void SplitTextToList(std::string_view text, std::string_view separator, rtl::TStringList &list) {
  // One pass over the text: cutting piece by piece would move the rest of a
  // long text once for every piece.
  std::size_t start = 0;
  // Stopping once start reaches the end is what leaves out a trailing empty piece.
  while (start < text.size()) {
    // An empty separator adds the whole text as one piece; searching for it could not move start
    // forward.
    const std::size_t p = separator.empty() ? kNoPos : gbk::Find(text, separator, start);
    if (p == kNoPos) {
      list.Add(std::string(text.substr(start)));
      return;
    }
    list.Add(std::string(text.substr(start, p - start)));
    start = p + separator.size();
  }
}

std::string JoinStringArray(const TStringArray &items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += separator;
    out += items[i];
  }
  return out;
}

std::string JoinListFirst(const rtl::TStringList &list, std::string_view separator, int count) {
  // A count above the list's size is cut down to it.
  const int n = count < 0 ? list.Count() : std::min(count, list.Count());
  std::size_t size = 0;
  for (int i = 0; i < n; ++i)
    size += list[i].size() + (i > 0 ? separator.size() : 0);
  std::string out;
  out.reserve(size);
  for (int i = 0; i < n; ++i) {
    if (i > 0)
      out += separator;
    out += list[i];
  }
  return out;
}

std::vector<std::uint8_t> TextToByteArray(std::string_view text, std::string_view separator) {
  std::vector<std::uint8_t> out;
  // The cast keeps the low eight bits, so "300" is stored as 44 and "-1" as 255.
  for (const std::string &piece : SplitToArray(text, separator))
    out.push_back(static_cast<std::uint8_t>(rtl::StrToRoundedIntDef(piece, 0)));
  return out;
}

std::vector<std::int32_t> TextToIntArray(std::string_view text, std::string_view separator) {
  std::vector<std::int32_t> out;
  for (const std::string &piece : SplitToArray(text, separator))
    out.push_back(rtl::StrToRoundedIntDef(piece, 0));
  return out;
}

std::string ByteArrayToText(const std::vector<std::uint8_t> &bytes, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0)
      out += separator;
    // to_string writes the byte as a number, 65 as "65"; appending the byte itself would add the
    // character "A".
    out += std::to_string(bytes[i]);
  }
  return out;
}

std::string CutFirstToken(std::string &text, std::string_view separator) {
  const std::size_t p = gbk::Find(text, separator);
  if (p == kNoPos) {
    std::string head = std::move(text);
    // A moved-from string has unspecified contents, so it is cleared to give the caller a truly
    // empty rest.
    text.clear();
    return head;
  }
  std::string head = text.substr(0, p);
  text.erase(0, p + separator.size());
  return head;
}

std::string CutLastToken(std::string &text, char separator) {
  const std::size_t p = gbk::FindLast(text, separator);
  if (p == kNoPos) {
    std::string tail = std::move(text);
    text.clear();
    return tail;
  }
  // The tail is copied before the erase destroys it: "a.b.c" returns "c" and leaves "a.b".
  std::string tail = text.substr(p + 1);
  text.erase(p);
  return tail;
}

std::string TextBeforeFirst(std::string_view text, std::string_view separator) {
  const std::size_t p = gbk::Find(text, separator);
  // A text that begins with the separator also gives an empty result, so callers cannot tell this
  // from a miss.
  return p == kNoPos ? std::string() : std::string(text.substr(0, p));
}

std::string TextAfterFirst(std::string_view text, std::string_view separator) {
  const std::size_t p = gbk::Find(text, separator);
  return p == kNoPos ? std::string() : std::string(text.substr(p + separator.size()));
}

void SplitAtChar(std::string_view text, std::string &head, std::string &tail, char c) {
  const std::size_t p = gbk::Find(text, c);
  if (p == kNoPos) {
    head = std::string(text);
    tail.clear();
    return;
  }
  // `text` must not view the string passed as `head`: this assignment would change it before the
  // tail is read.
  head = std::string(text.substr(0, p));
  tail = std::string(text.substr(p + 1));
}

namespace {
// Start and end of the part between the marks; false when one is missing.
bool FindBetween(std::string_view startMark, std::string_view endMark, std::string_view text,
                 std::size_t &from, std::size_t &to) {
  const std::size_t s = gbk::Find(text, startMark);
  if (s == kNoPos)
    return false;
  from = s + startMark.size();
  // Searching from behind the start mark skips earlier end marks and lets both marks be equal:
  // with "<" and ">", "a>b<c>" gives from 4, to 5 and the part "c".
  to = gbk::Find(text, endMark, from);
  return to != kNoPos;
}
} // namespace

std::string TextBetween(std::string_view startMark, std::string_view endMark,
                        std::string_view text) {
  std::size_t from = 0, to = 0;
  if (!FindBetween(startMark, endMark, text, from, to))
    return std::string();
  return std::string(text.substr(from, to - from));
}

std::string ReplaceBetween(std::string_view startMark, std::string_view endMark,
                           std::string_view newText, std::string_view text) {
  std::size_t from = 0, to = 0;
  if (!FindBetween(startMark, endMark, text, from, to))
    return std::string();
  std::string out(text.substr(0, from));
  out += newText;
  // `from` lies behind the start mark and `to` on the end mark, so both survive: "a<b>c" with new
  // text "x" becomes "a<x>c".
  out += text.substr(to);
  return out;
}

std::string TextFrom(std::string_view text, int position) {
  // Positions below 1 count as 1.
  const std::size_t from = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
  return std::string(TailFrom(text, from));
}

std::string RightChars(std::string_view text, int count) {
  if (count <= 0)
    return std::string();
  const auto n = static_cast<std::size_t>(count);
  // The size test keeps the subtraction from wrapping round when count exceeds the text's length.
  return std::string(n >= text.size() ? text : text.substr(text.size() - n));
}

std::string LeadingLetters(std::string_view text) {
  std::size_t n = 0;
  // GBK lead bytes lie above the ASCII letters, so the run ends before a double-byte character and
  // never reads its second byte.
  while (n < text.size() &&
         ((text[n] >= 'A' && text[n] <= 'Z') || (text[n] >= 'a' && text[n] <= 'z')))
    ++n;
  return std::string(text.substr(0, n));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // StripPrefix relies on false for an empty prefix, since its repeat loop would otherwise never
  // end. A match at byte 0 needs no check for a character start.
  return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size())
    return false;
  const std::size_t at = text.size() - suffix.size();
  // A suffix such as "\" may equal the second byte of the last character; IsCharStart rejects that
  // match.
  return text.substr(at) == suffix && gbk::IsCharStart(text, at);
}

std::string EnsureSuffix(std::string_view text, std::string_view affix) {
  std::string out(text);
  if (!EndsWith(text, affix))
    out += affix;
  return out;
}

std::string EnsurePrefix(std::string_view text, std::string_view affix) {
  // An empty affix gives false here, but putting nothing in front still returns the text
  // unchanged.
  if (StartsWith(text, affix))
    return std::string(text);
  std::string out(affix);
  out += text;
  return out;
}

std::string StripSuffix(std::string_view text, std::string_view suffix) {
  if (!suffix.empty() && EndsWith(text, suffix))
    text.remove_suffix(suffix.size());
  return std::string(text);
}

std::string StripPrefix(std::string_view text, std::string_view prefix, bool repeat) {
  // Each pass shortens the text by at least one byte: "00012" without repeated "0" gives "12", or
  // "0012" when repeat is false.
  while (StartsWith(text, prefix)) {
    text.remove_prefix(prefix.size());
    if (!repeat)
      break;
  }
  return std::string(text);
}

std::string StripTrailingChar(std::string_view text, char c) {
  // GBK cannot be read reliably backwards, so the walk goes forward and keep marks the end of the
  // last character that differs from c. "a--" with "-" keeps 1 byte.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = gbk::CharLen(text, i);
    if (n != 1 || text[i] != c)
      keep = i + n;
    i += n;
  }
  return std::string(text.substr(0, keep));
}

std::string RemoveControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Without the unsigned cast, bytes from 128 up could be negative and be removed. Second bytes of
  // GBK characters are never below 32, so testing single bytes splits no character.
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 32)
      out += ch;
  return out;
}

void FixWidthRight(std::string &text, int width, char fill) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (text.size() > w) {
    std::size_t from = text.size() - w;
    // A cut on a second byte moves one byte on. Two double-byte characters at width 3 give from 1,
    // then 2, which leaves 2 bytes and one fill character.
    if (!gbk::IsCharStart(text, from))
      ++from;
    text.erase(0, from);
  }
  if (text.size() < w)
    text.insert(0, w - text.size(), fill);
}

void FixWidthLeft(std::string &text, int width, char fill) {
  const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (text.size() > w)
    text.resize(gbk::Cut(text, w).size());
  // Tested again after the cut, because leaving out a split character can make the text one byte
  // too short.
  if (text.size() < w)
    text.append(w - text.size(), fill);
}

std::string CopyWholeChars(std::string_view text, int position, int count) {
  std::size_t from = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
  if (from >= text.size() || count <= 0)
    return std::string();
  // The end is fixed from the requested start, so a start moved on by one byte shortens the
  // result. For two double-byte characters, position 2 and count 3 give only the second character.
  const std::size_t to = std::min(text.size(), from + static_cast<std::size_t>(count));
  // Walk to `from` once; then know where every character starts up to `to`.
  std::size_t p = 0;
  while (p < from)
    p += gbk::CharLen(text, p);
  from = p; // a start on a second byte moves one byte on
  std::size_t end = from;
  while (end < to) {
    const std::size_t n = gbk::CharLen(text, end);
    if (end + n > to)
      break; // the last byte would be a lead byte: leave that character out
    end += n;
  }
  return from >= end ? std::string() : std::string(text.substr(from, end - from));
}

std::string PickAlternative(bool flag, std::string_view alternatives) {
  std::string yes, no;
  // Only the first "|" divides: "a|b|c" gives "b|c" for false, and without any "|" false gives an
  // empty text.
  SplitAtChar(alternatives, yes, no, '|');
  return flag ? yes : no;
}

// --- Searching, counting and replacing -------------------------------------

int LastPos(std::string_view substring, std::string_view text) {
  if (substring.empty() || substring.size() > text.size())
    return 0;
  const std::size_t p = gbk::FindLast(text, substring);
  return p == kNoPos ? 0 : static_cast<int>(p + 1);
}

int CountChar(std::string_view text, char c) {
  int n = 0;
  // The search resumes behind each match, so every occurrence counts once.
  for (std::size_t p = gbk::Find(text, c); p != kNoPos;
       p = gbk::Find(text, c, p + gbk::CharLen(text, p)))
    ++n;
  return n;
}

int ReplaceCharInPlace(std::string &text, char from, char to) {
  int n = 0;
  // Going on behind the replaced byte ends the loop even when `from` and `to` are equal.
  for (std::size_t p = gbk::Find(text, from); p != kNoPos;
       p = gbk::Find(text, from, p + gbk::CharLen(text, p))) {
    text[p] = to;
    ++n;
  }
  return n;
}

std::string ReplaceCharBy(std::string_view text, char c, std::string_view replacement) {
  // The view points at the parameter c, which lives until the call has built its own string.
  return ReplaceAllText(text, std::string_view(&c, 1), replacement);
}

std::string ReplaceAllText(std::string_view text, std::string_view oldText,
                           std::string_view newText) {
  std::string out;
  std::size_t start = 0;
  // Inserted text goes to `out` and is never searched, so replacing "a" by "aa" in "aba" ends with
  // "aabaa".
  for (std::size_t p = gbk::Find(text, oldText); p != kNoPos; p = gbk::Find(text, oldText, start)) {
    out += text.substr(start, p - start);
    out += newText;
    start = p + oldText.size();
  }
  out += TailFrom(text, start);
  return out;
}

bool ContainsInOrder(std::string_view text, const TStringArray &substrings) {
  std::size_t from = 0;
  for (const std::string &s : substrings) {
    if (from >= text.size())
      return false;
    const std::size_t p = gbk::Find(text, s, from);
    if (p == kNoPos)
      return false;
    // Matches may not overlap: "aba" holds "ab" and "ba", but not one after the other. Taking the
    // earliest match leaves the most text for the next; an empty list gives true.
    from = p + s.size();
  }
  return true;
}

bool ContainsSubstrings(std::string_view text, const TStringArray &substrings, bool all) {
  if (substrings.empty())
    return false;
  for (const std::string &s : substrings) {
    const bool found = gbk::Find(text, s) != kNoPos;
    if (all && !found)
      return false;
    if (!all && found)
      return true;
  }
  // Reached when nothing was missing (all) or nothing was found (any), so the flag itself is the
  // answer.
  return all;
}

} // namespace common

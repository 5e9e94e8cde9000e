/*
 * Walks GBK text character by character with CharLen, so that the second byte of a pair is not
 * folded, matched or cut as if it were ASCII. Each walk has to begin on a character start, since a
 * byte's role depends on the bytes before it.
 */
#include "platform/gbk/gbk.h"

namespace gbk {

namespace {
template <char (*Fold)(char)> std::string FoldCase(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size();) {
    std::size_t n = CharLen(out, i);
    if (n == 1)
      out[i] = Fold(out[i]);
    i += n;
  }
  return out;
}
} // namespace

std::string UpperCase(std::string_view s) {
  return FoldCase<AsciiUpper>(s);
}
std::string LowerCase(std::string_view s) {
  return FoldCase<AsciiLower>(s);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size();) {
    const std::size_t n = CharLen(a, i);
    // Equal pairs keep both texts on the same boundaries, so walking a alone is enough; the equal
    // sizes keep b[i + 1] in range.
    if (n == 2 ? (a[i] != b[i] || a[i + 1] != b[i + 1]) : AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
    i += n;
  }
  return true;
}

bool IsCharStart(std::string_view s, std::size_t i) {
  std::size_t p = 0;
  while (p < i)
    p += CharLen(s, p);
  return p == i;
}

std::size_t Find(std::string_view s, std::string_view needle, std::size_t from) {
  if (needle.empty())
    return std::string_view::npos;
  std::size_t boundary = from;
  while (true) {
    const std::size_t hit =
        needle.size() == 1 ? s.find(needle[0], boundary) : s.find(needle, boundary);
    if (hit == std::string_view::npos)
      return hit;
    // A byte that leads no pair ends a character, so the walk below would
    // land on the hit.
    if (hit == boundary || !IsLeadByte(static_cast<unsigned char>(s[hit - 1])))
      return hit;
    // The lead-range byte before the hit may itself be a second byte, so only a walk decides.
    // Searching 81 5C 5C for 5C hits 1, walks to 2, then finds 2.
    while (boundary < hit)
      boundary += CharLen(s, boundary);
    if (boundary == hit)
      return hit;
    // The hit began on a second byte; go on from the character after it.
  }
}

std::size_t FindLast(std::string_view s, std::string_view needle) {
  std::size_t last = std::string_view::npos;
  // Stepping one character, not the needle's length, finds overlaps: "aa" in "aaa" gives 1.
  for (std::size_t p = Find(s, needle); p != std::string_view::npos;
       p = Find(s, needle, p + CharLen(s, p)))
    last = p;
  return last;
}

std::string_view Cut(std::string_view s, std::size_t width) {
  if (width >= s.size())
    return s;
  std::size_t end = 0;
  while (end < width) {
    std::size_t n = CharLen(s, end);
    if (end + n > width)
      break;
    end += n;
  }
  return s.substr(0, end);
}

} // namespace gbk

// The system's one case-insensitive name order (gbk::CompareText): the
// Chinese Windows default word sort over GBK texts. Sorted lists, sorted
// files and the structure hashes that other installations compare all come
// out of it, so it must stay the same between runs and machines.
//
// Every character (one byte, or a lead byte with the byte after it, as
// gbk::CharLen cuts them) weighs one 32-bit word taken from a table that
// name_order_table_maker builds with ICU when the system is built (how it
// orders is told there); it is compiled in, so neither a program's start
// nor a comparison calls ICU. The high half of a weight is its primary
// weight, 0 for hyphen and apostrophe; the low half a rank that no other
// character shares, ordered as the primary weights are.
//
// A comparison looks at (1) the primary weights, hyphens and apostrophes
// skipped, so "coop" and "co-op" sort together; on a tie (2) the unique
// ranks, so "A" comes before full-width "Ａ"; on a tie (3) the hyphens and
// apostrophes by place, a text without any first. Texts that tie on all
// three differ at most in ASCII case, so the order is total on all others.
#include "platform/gbk/gbk.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace gbk {

namespace {

using Weight = std::uint32_t;

constexpr unsigned kFirstLead = 0x81;
constexpr std::size_t kPairSlots = (0xFE - kFirstLead + 1) * 256;

struct WeightTable {
  Weight single[256];
  Weight pair[kPairSlots];
};

constexpr WeightTable kWeights =
#include "name_order_weights.inc"
    ;

const WeightTable &Weights() {
  return kWeights;
}

// The weight of the character at s[i]; advances i past it.
inline Weight TakeWeight(const WeightTable &t, std::string_view s, std::size_t &i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (IsLeadByte(c) && i + 1 < s.size()) {
    const auto trail = static_cast<unsigned char>(s[i + 1]);
    i += 2;
    return t.pair[(c - kFirstLead) * 256 + trail];
  }
  ++i;
  return t.single[c];
}

inline bool IsIgnored(Weight w) {
  return (w >> 16) == 0;
}

// The next character that counts (not hyphen or apostrophe); false at the end.
inline bool NextCounted(const WeightTable &t, std::string_view s, std::size_t &i, Weight &w) {
  while (i < s.size()) {
    w = TakeWeight(t, s, i);
    if (!IsIgnored(w))
      return true;
  }
  return false;
}

// The next hyphen or apostrophe and the number of counted characters before
// it; false at the end.
bool NextIgnored(const WeightTable &t, std::string_view s, std::size_t &i, std::size_t &place,
                 Weight &w) {
  while (i < s.size()) {
    w = TakeWeight(t, s, i);
    if (IsIgnored(w))
      return true;
    ++place;
  }
  return false;
}

int CompareIgnored(const WeightTable &t, std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0, placeA = 0, placeB = 0;
  while (true) {
    Weight wa = 0, wb = 0;
    const bool moreA = NextIgnored(t, a, i, placeA, wa);
    const bool moreB = NextIgnored(t, b, j, placeB, wb);
    if (!moreA || !moreB)
      return moreA == moreB ? 0 : (moreA ? 1 : -1);
    if (placeA != placeB)
      return placeA < placeB ? -1 : 1;
    if (wa != wb)
      return wa < wb ? -1 : 1;
  }
}

} // namespace

namespace {

bool IsAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

} // namespace

int CompareText(std::string_view a, std::string_view b) {
  // Equal leading characters weigh the same in both texts; skip them whole.
  // Equal ASCII bytes are whole characters: the common run of them goes
  // byte by byte.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t p = 0;
  while (p < common && a[p] == b[p] && static_cast<unsigned char>(a[p]) < 0x80)
    ++p;
  while (p < a.size() && p < b.size() && a[p] == b[p]) {
    const std::size_t n = CharLen(a, p);
    if (CharLen(b, p) != n || (n == 2 && a[p + 1] != b[p + 1]))
      break;
    p += n;
  }
  if (p == a.size() && p == b.size())
    return 0;
  a.remove_prefix(p);
  b.remove_prefix(p);
  // ASCII letters and digits weigh as their upper-cased bytes ascend
  // (digits before letters, a letter what its capital weighs): where the
  // texts go on with two different ones, those decide, whatever follows.
  if (!a.empty() && !b.empty()) {
    const char ca = AsciiUpper(a[0]);
    const char cb = AsciiUpper(b[0]);
    if (ca != cb && IsAsciiLetterOrDigit(ca) && IsAsciiLetterOrDigit(cb))
      return ca < cb ? -1 : 1;
  }

  const WeightTable &t = Weights();
  std::size_t i = 0, j = 0;
  int tie = 0;
  while (true) {
    Weight wa = 0, wb = 0;
    const bool moreA = NextCounted(t, a, i, wa);
    const bool moreB = NextCounted(t, b, j, wb);
    if (!moreA || !moreB) {
      if (moreA != moreB)
        return moreA ? 1 : -1;
      break;
    }
    if (wa != wb) {
      if ((wa >> 16) != (wb >> 16))
        return (wa >> 16) < (wb >> 16) ? -1 : 1;
      if (tie == 0)
        tie = wa < wb ? -1 : 1;
    }
  }
  return tie != 0 ? tie : CompareIgnored(t, a, b);
}

} // namespace gbk

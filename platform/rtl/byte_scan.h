// Byte searches over the short texts of stored records: the first place of
// a byte, the places of separators, and one pass that finds a stored
// line's end, its fields and a mark. Nothing here keeps state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtl {

// Byte searches for the short texts of stored records, sixteen bytes a
// step in place without a library call (a long text's rest goes to
// memchr).
namespace text_detail {
// The bits of the bytes among the sixteen at `at` that equal `byte`.
inline unsigned EqualBits16(const char *at, char byte) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i)
    if (at[i] == byte)
      bits |= 1u << i;
  return bits;
#endif
}
// FindByte past the first sixteen bytes, or in a text of fewer.
std::size_t FindByteOnward(std::string_view text, char byte);
} // namespace text_detail

// The place of the first `byte` in `text`, npos when there is none.
inline std::size_t FindByte(std::string_view text, char byte) {
  if (text.size() >= 16)
    if (const unsigned equal = text_detail::EqualBits16(text.data(), byte); equal != 0)
      return static_cast<std::size_t>(std::countr_zero(equal));
  return text_detail::FindByteOnward(text, byte);
}

// The places of the first `most` bytes equal to `byte` in `text`, in
// order (a stored line split at its separators); returns how many were
// found.
int FindBytePlaces(std::string_view text, char byte, std::size_t *places, int most);
// What one pass over the stored string at the start of `text` finds: the
// place of its first `end` byte (npos when `text` holds none), the places
// of the first five `separator` bytes before it (as FindBytePlaces gives
// them for the text up to there), and whether a `mark` byte comes before
// it. A stored line's end and fields come from one look at each byte.
struct TFieldsScan {
  std::size_t End = std::string_view::npos;
  std::size_t Places[5] = {};
  int Found = 0;
  bool Marked = false;
};

namespace text_detail {
// The bits of the bytes among the sixty-four at `at` that equal `byte`.
inline std::uint64_t EqualBits64(const char *at, char byte) {
  return static_cast<std::uint64_t>(EqualBits16(at, byte)) |
         static_cast<std::uint64_t>(EqualBits16(at + 16, byte)) << 16 |
         static_cast<std::uint64_t>(EqualBits16(at + 32, byte)) << 32 |
         static_cast<std::uint64_t>(EqualBits16(at + 48, byte)) << 48;
}
// Takes one step's bits, counted from `at`, into the scan; true when the
// end lay in it.
template <class Bits>
bool TakeFieldBits(TFieldsScan &scan, std::size_t at, Bits ends, Bits separators, Bits marks) {
  if (ends != 0) {
    const Bits before = (ends & (0 - ends)) - 1;
    separators &= before;
    marks &= before;
  }
  scan.Marked = scan.Marked || marks != 0;
  for (; separators != 0 && scan.Found < 5; separators &= separators - 1)
    scan.Places[scan.Found++] = at + static_cast<std::size_t>(std::countr_zero(separators));
  if (ends == 0)
    return false;
  scan.End = at + static_cast<std::size_t>(std::countr_zero(ends));
  return true;
}
// ScanFields from `at` on, sixteen bytes a step, for the last bytes of a
// text.
void ScanFieldsOnward(std::string_view text, std::size_t at, char end, char separator, char mark,
                      TFieldsScan &scan);
} // namespace text_detail

// Fills the caller's record in place (a copy of it, moved in pieces, would
// wait on the stores just made). Sixty-four bytes a step while they last:
// most stored lines end in their first step. Inline, as a file's lines are
// scanned one after another.
inline void ScanFields(std::string_view text, char end, char separator, char mark,
                       TFieldsScan &scan) {
  scan.End = std::string_view::npos;
  scan.Found = 0;
  scan.Marked = false;
  std::size_t at = 0;
  for (; at + 64 <= text.size(); at += 64)
    if (text_detail::TakeFieldBits(scan, at, text_detail::EqualBits64(text.data() + at, end),
                                   text_detail::EqualBits64(text.data() + at, separator),
                                   text_detail::EqualBits64(text.data() + at, mark)))
      return;
  text_detail::ScanFieldsOnward(text, at, end, separator, mark, scan);
}

} // namespace rtl

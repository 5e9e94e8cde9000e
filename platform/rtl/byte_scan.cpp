/*
 * Searches bytes sixteen at a time by turning each block into a bit mask of matches, where bit n
 * stands for byte n. The lowest set bit is therefore the earliest match. A tail shorter than
 * sixteen bytes is covered by loading the text's last sixteen again and shifting out the bits
 * already examined, so no load reaches past the text. Texts under sixteen bytes go byte by byte.
 */
#include "platform/rtl/byte_scan.h"

#include <cstring>

namespace rtl {

namespace text_detail {

std::size_t FindByteOnward(std::string_view text, char byte) {
  const std::size_t size = text.size();
  if (size < 16) {
    for (std::size_t i = 0; i < size; ++i)
      if (text[i] == byte)
        return i;
    return std::string_view::npos;
  }
  // The first sixteen held none.
  std::size_t at = 16;
  for (; at + 16 <= size && at < 64; at += 16)
    if (const unsigned equal = EqualBits16(text.data() + at, byte); equal != 0)
      return at + static_cast<std::size_t>(std::countr_zero(equal));
  // With 20 bytes, at is 16 and the load starts at byte 4; shifting by 12 leaves bits 0 to 3 for
  // bytes 16 to 19. When at equals size, the shift of 16 clears the whole mask.
  if (at + 16 > size) {
    // The last sixteen, overlapping bytes already seen: shifted past them.
    const unsigned equal = EqualBits16(text.data() + size - 16, byte) >> (at + 16 - size);
    return equal == 0 ? std::string_view::npos
                      : at + static_cast<std::size_t>(std::countr_zero(equal));
  }
  const void *found = std::memchr(text.data() + at, byte, size - at);
  return found == nullptr
             ? std::string_view::npos
             : static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
}

} // namespace text_detail

// The caller's array needs room for `most` places.
int FindBytePlaces(std::string_view text, char byte, std::size_t *places, int most) {
  int found = 0;
  const std::size_t size = text.size();
  if (size < 16) {
    for (std::size_t i = 0; i < size && found < most; ++i)
      if (text[i] == byte)
        places[found++] = i;
    return found;
  }
  for (std::size_t at = 0; at < size && found < most; at += 16) {
    // The last sixteen overlap bytes already seen: shifted past them.
    const std::size_t from = at + 16 <= size ? at : size - 16;
    unsigned equal = text_detail::EqualBits16(text.data() + from, byte) >> (at - from);
    // equal & (equal - 1) clears the lowest set bit, so matches come out in ascending order.
    for (; equal != 0 && found < most; equal &= equal - 1)
      places[found++] = at + static_cast<std::size_t>(std::countr_zero(equal));
  }
  return found;
}

namespace text_detail {

void ScanFieldsOnward(std::string_view text, std::size_t at, char end, char separator, char mark,
                      TFieldsScan &scan) {
  const char *data = text.data();
  const std::size_t size = text.size();
  for (; at < size; at += 16) {
    unsigned bits[3] = {};
    const char wanted[3] = {end, separator, mark};
    if (at + 16 <= size) {
      for (int i = 0; i < 3; ++i)
        bits[i] = EqualBits16(data + at, wanted[i]);
    } else if (size >= 16) {
      // The last sixteen overlap bytes already seen: shifted past them.
      for (int i = 0; i < 3; ++i)
        bits[i] = EqualBits16(data + size - 16, wanted[i]) >> (at + 16 - size);
    } else {
      // ScanFields hands over a multiple of 64, so in a text this short at is 0 and b is the
      // offset from it.
      for (std::size_t b = 0; b < size; ++b)
        for (int i = 0; i < 3; ++i)
          bits[i] |= static_cast<unsigned>(data[b] == wanted[i]) << b;
    }
    if (TakeFieldBits(scan, at, bits[0], bits[1], bits[2]))
      return;
  }
}

} // namespace text_detail

} // namespace rtl

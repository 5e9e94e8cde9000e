// Little- and big-endian integers in byte buffers: the one set of helpers
// every file format reader and writer uses, so no reader depends on the
// host's byte order or reads through a misaligned pointer. Byte-wise shifts
// compile to single loads and stores where the host allows.
#pragma once

#include <bit>
#include <cstdint>

namespace rtl {

namespace byte_order_detail {

template <class T> constexpr T GetLE(const unsigned char *p) {
  T v = 0;
  for (int i = int(sizeof(T)) - 1; i >= 0; --i)
    v = T((v << 8) | p[i]);
  return v;
}

template <class T> constexpr T GetBE(const unsigned char *p) {
  T v = 0;
  for (int i = 0; i < int(sizeof(T)); ++i)
    v = T((v << 8) | p[i]);
  return v;
}

template <class T> constexpr void PutLE(unsigned char *p, T v) {
  for (int i = 0; i < int(sizeof(T)); ++i)
    p[i] = (unsigned char)(v >> (8 * i));
}

template <class T> constexpr void PutBE(unsigned char *p, T v) {
  for (int i = 0; i < int(sizeof(T)); ++i)
    p[i] = (unsigned char)(v >> (8 * (int(sizeof(T)) - 1 - i)));
}

} // namespace byte_order_detail

// GetLE32(p), PutBE16(p, v) and so on; p needs no alignment.
inline constexpr auto GetLE16 = byte_order_detail::GetLE<uint16_t>;
inline constexpr auto GetLE32 = byte_order_detail::GetLE<uint32_t>;
inline constexpr auto GetLE64 = byte_order_detail::GetLE<uint64_t>;
inline constexpr auto GetBE16 = byte_order_detail::GetBE<uint16_t>;
inline constexpr auto GetBE32 = byte_order_detail::GetBE<uint32_t>;
inline constexpr auto GetBE64 = byte_order_detail::GetBE<uint64_t>;
inline constexpr auto PutLE16 = byte_order_detail::PutLE<uint16_t>;
inline constexpr auto PutLE32 = byte_order_detail::PutLE<uint32_t>;
inline constexpr auto PutLE64 = byte_order_detail::PutLE<uint64_t>;
inline constexpr auto PutBE16 = byte_order_detail::PutBE<uint16_t>;
inline constexpr auto PutBE32 = byte_order_detail::PutBE<uint32_t>;
inline constexpr auto PutBE64 = byte_order_detail::PutBE<uint64_t>;

// IEEE doubles as stored little-endian (xBase 'B' fields, stream records).
inline double GetLEDouble(const unsigned char *p) {
  return std::bit_cast<double>(GetLE64(p));
}
inline void PutLEDouble(unsigned char *p, double v) {
  PutLE64(p, std::bit_cast<uint64_t>(v));
}

} // namespace rtl

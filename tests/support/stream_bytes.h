// Stream fields written byte by byte from a file layout, without the
// system's own writers, so that reader tests do not take the writer's word
// for the format: strings end with one byte 0, numbers are little-endian,
// string lists have a count byte. ByteStream holds such bytes for reading.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"

namespace testsupport {

class StreamBytes {
public:
  StreamBytes &Byte(std::uint8_t b) {
    bytes += static_cast<char>(b);
    return *this;
  }
  StreamBytes &Int(std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      Byte(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  StreamBytes &Double(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i)
      Byte(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  StreamBytes &Str(const std::string &s) {
    bytes += s;
    return Byte(0);
  }
  // A count byte of at most 255; the 255th string joins the rest by CR LF.
  StreamBytes &List(const std::vector<std::string> &items) {
    std::size_t n = items.size() < 255 ? items.size() : 255;
    Byte(static_cast<std::uint8_t>(n));
    for (std::size_t i = 0; i < n && i < 254; ++i)
      Str(items[i]);
    if (n == 255) {
      std::string tail;
      for (std::size_t i = 254; i < items.size(); ++i)
        tail += (i > 254 ? "\r\n" : "") + items[i];
      Str(tail);
    }
    return *this;
  }
  std::string bytes;
};

// A memory stream holding the bytes, positioned at the start.
struct ByteStream : rtl::TMemoryStream {
  explicit ByteStream(const std::string &bytes = std::string()) {
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetPosition(0);
  }
};

} // namespace testsupport

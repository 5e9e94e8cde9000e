// zlib's own calls over test bytes, so that package tests check compressed
// bodies without the system's stream classes.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace exchangetest {

inline std::string ZlibBytes(const std::string &text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

// The text of one whole zlib stream at the start of the bytes.
inline std::string InflateBytes(const std::string &bytes) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[4096];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END) << "one whole zlib stream";
  return out;
}

} // namespace exchangetest

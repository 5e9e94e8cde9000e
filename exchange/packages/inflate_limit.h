// Inflating a zlib stream no further than a limit: a small package cannot
// fill the memory or the disk. A damaged or cut stream raises
// "数据包的压缩数据已损坏或不完整", going past the limit
// "数据包解压后超过了<limit>字节的上限". Beside it the bound on one line
// of a package, which the package readers hold no more of.
#pragma once

#include <cstdint>
#include <string>

#include "common/archive/zlib_stream.h"
#include "platform/rtl/streams.h"

namespace exchange::packages {

// The longest line a package of the system may hold: a line carries at
// most one record, and an xBase record is at most 65535 bytes; each byte
// escaped or quoted at most twice and each field given quotes and a comma
// stays below this.
inline constexpr std::size_t kMaxPackageLineBytes = std::size_t{1} << 20;

// Small reads are served from a window of the bytes last inflated, which a
// line reader may scan in place (BytesInPlace); a large read is inflated
// straight into its buffer. Forward only: the position may move back
// within the window, anywhere else raises. Its size is not known.
class TLimitedInflate : public rtl::TStream {
public:
  TLimitedInflate(rtl::TStream &source, std::int64_t limit) : zip_(source), limit_(limit) {}
  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override;
  void SetSize(std::int64_t) override {}

private:
  static constexpr std::int64_t kWindow = 65536;

  // Inflates up to count bytes into target, within the limit.
  std::int64_t Inflate(char *target, std::int64_t count);

  common::TDecompressionStream zip_;
  std::int64_t limit_;
  std::int64_t total_ = 0; // the bytes inflated, the window's included
  std::string window_;
  std::int64_t windowSize_ = 0; // the window's bytes, the last total_ inflated
};

} // namespace exchange::packages

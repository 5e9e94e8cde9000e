// Inflating a zlib stream no further than a limit: a small package cannot
// fill the memory or the disk. A damaged or cut stream raises
// "数据包的压缩数据已损坏或不完整", going past the limit
// "数据包解压后超过了<limit>字节的上限". Beside it the bound on one line
// of a package, which the package readers hold no more of.
#pragma once

#include <cstdint>

#include "common/archive/zlib_stream.h"
#include "platform/rtl/streams.h"

namespace exchange::packages {

// The longest line a package of the system may hold: a line carries at
// most one record, and an xBase record is at most 65535 bytes; each byte
// escaped or quoted at most twice and each field given quotes and a comma
// stays below this.
inline constexpr std::size_t kMaxPackageLineBytes = std::size_t{1} << 20;

class TLimitedInflate : public rtl::TStream {
public:
  TLimitedInflate(rtl::TStream &source, std::int64_t limit) : zip_(source), limit_(limit) {}
  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *, std::int64_t) override { return 0; }
  // Only the position can be asked: the bytes given so far.
  std::int64_t Seek(std::int64_t, rtl::TSeekOrigin) override { return total_; }
  void SetSize(std::int64_t) override {}

private:
  common::TDecompressionStream zip_;
  std::int64_t limit_;
  std::int64_t total_ = 0;
};

} // namespace exchange::packages

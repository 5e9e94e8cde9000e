/*
 * Serves reads from a zlib stream while counting every inflated byte against a limit. Read hands
 * out the window first and refills it through Inflate, or inflates a large rest directly into the
 * caller's buffer. Seek moves only within the window, relying on total_ being the window's end.
 */
#include "exchange/packages/inflate_limit.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace exchange::packages {

std::int64_t TLimitedInflate::Inflate(char *target, std::int64_t count) {
  std::int64_t got = 0;
  try {
    got = zip_.Read(target, count);
  } catch (const rtl::Exception &) {
    throw rtl::Exception("数据包的压缩数据已损坏或不完整");
  }
  total_ += got;
  // Tested after the count is added, so a stream of exactly limit_ bytes passes.
  if (total_ > limit_)
    throw rtl::Exception("数据包解压后超过了" + rtl::IntToStr(limit_) + "字节的上限");
  return got;
}

std::int64_t TLimitedInflate::Read(void *buffer, std::int64_t count) {
  char *out = static_cast<char *>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t held = readEnd_ - readNext_;
    if (held > 0) {
      const std::int64_t n = std::min(held, count - done);
      std::memcpy(out + done, readNext_, static_cast<std::size_t>(n));
      readNext_ += n;
      done += n;
      continue;
    }
    // A direct read advances total_ past the window, so the old window must be forgotten or Seek
    // would compute a wrong start.
    readNext_ = readEnd_ = nullptr;
    windowSize_ = 0;
    if (count - done >= kWindow) {
      // The inflater gives fewer bytes than asked only at its end.
      done += Inflate(out + done, count - done);
      break;
    }
    window_.resize(static_cast<std::size_t>(kWindow));
    const std::int64_t got = Inflate(window_.data(), kWindow);
    if (got <= 0)
      break;
    windowSize_ = got;
    readNext_ = window_.data();
    readEnd_ = readNext_ + got;
  }
  return done;
}

std::int64_t TLimitedInflate::Seek(std::int64_t offset, rtl::TSeekOrigin origin) {
  const std::int64_t position = total_ - (readEnd_ - readNext_);
  std::int64_t target = offset;
  if (origin == rtl::soFromCurrent)
    target += position;
  else if (origin == rtl::soFromEnd)
    throw rtl::Exception("解压的数据包只能向前读");
  if (target == position)
    return position;
  // With total_ 131072 and windowSize_ 65536, targets from 65536 to 131072 are accepted.
  const std::int64_t windowStart = total_ - windowSize_;
  if (target < windowStart || target > total_)
    throw rtl::Exception("解压的数据包只能向前读");
  readNext_ = window_.data() + (target - windowStart);
  readEnd_ = window_.data() + windowSize_;
  return target;
}

} // namespace exchange::packages

#include "exchange/packages/inflate_limit.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace exchange::packages {

std::int64_t TLimitedInflate::Read(void *buffer, std::int64_t count) {
  std::int64_t got = 0;
  try {
    got = zip_.Read(buffer, count);
  } catch (const rtl::Exception &) {
    throw rtl::Exception("数据包的压缩数据已损坏或不完整");
  }
  total_ += got;
  if (total_ > limit_)
    throw rtl::Exception("数据包解压后超过了" + rtl::IntToStr(limit_) + "字节的上限");
  return got;
}

} // namespace exchange::packages

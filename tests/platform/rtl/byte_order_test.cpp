#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(ByteOrderTest, ReadsAndWritesBothOrdersWithoutSignSpill) {
  const unsigned char bytes[8] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
  EXPECT_EQ(rtl::GetLE16(bytes), 0x9281u);
  EXPECT_EQ(rtl::GetBE16(bytes), 0x8192u);
  EXPECT_EQ(rtl::GetLE32(bytes), 0xB4A39281u);
  EXPECT_EQ(rtl::GetBE32(bytes), 0x8192A3B4u);
  EXPECT_EQ(rtl::GetLE64(bytes), 0xF8E7D6C5B4A39281ull);
  EXPECT_EQ(rtl::GetBE64(bytes), 0x8192A3B4C5D6E7F8ull);

  unsigned char out[8] = {};
  rtl::PutLE64(out, 0xF8E7D6C5B4A39281ull);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  rtl::PutBE64(out, 0x8192A3B4C5D6E7F8ull);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  unsigned char small[4] = {};
  rtl::PutLE16(small, 0x1234);
  rtl::PutBE16(small + 2, 0x1234);
  const unsigned char smallWant[4] = {0x34, 0x12, 0x12, 0x34};
  EXPECT_EQ(0, std::memcmp(small, smallWant, 4));
  rtl::PutLE32(small, 0x01020304);
  EXPECT_EQ(rtl::GetBE32(small), 0x04030201u);
  rtl::PutBE32(small, 0x01020304);
  EXPECT_EQ(small[0], 1);

  // 1.0 as stored by every little-endian writer.
  const unsigned char one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(rtl::GetLEDouble(one), 1.0);
  rtl::PutLEDouble(out, -2.5);
  EXPECT_EQ(rtl::GetLEDouble(out), -2.5);
}

TEST(ByteOrderTest, StreamNumbersRoundTripAndFailShort) {
  rtl::TMemoryStream stream;
  rtl::WriteLE16(stream, 0xFFFE);
  rtl::WriteLE32(stream, 0xDEADBEEF);
  rtl::WriteLEDouble(stream, std::ldexp(1.0, -1074));
  EXPECT_EQ(stream.Size(), 14);
  stream.SetPosition(0);
  EXPECT_EQ(rtl::ReadLE16(stream), 0xFFFEu);
  EXPECT_EQ(rtl::ReadLE32(stream), 0xDEADBEEFu);
  EXPECT_EQ(rtl::ReadLEDouble(stream), std::ldexp(1.0, -1074));
  EXPECT_THROW(rtl::ReadLE32(stream), rtl::EReadError);
}

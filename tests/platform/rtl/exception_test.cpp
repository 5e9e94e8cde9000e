#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesGbkMessage) {
  // Narrow literals are GBK: "提示" is four bytes.
  rtl::Exception e("提示");
  EXPECT_EQ(std::string(e.what()), std::string("\xCC\xE1\xCA\xBE"));
  rtl::ECancelException c;
  EXPECT_EQ(c.Message, "cancel");
}

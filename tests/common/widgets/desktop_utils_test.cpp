#include "common/widgets/desktop_utils.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopUtils, RefusedAddressesAndKeys) {
  for (const char *url :
       {"file:///etc/passwd", "javascript:alert(1)", "", "ftp://x/y", "/usr/bin/xterm"})
    EXPECT_FALSE(OpenHttpAddress(url)) << url;

  EXPECT_FALSE(KeyIsDown(VK_SHIFT));
}

} // namespace

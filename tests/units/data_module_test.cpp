#include "units/records/data_module.h"

#include <gtest/gtest.h>

namespace units {
namespace {

TEST(DataModule, TheUserTableShowsRolesByNameAndNeverAPassword) {
  EXPECT_EQ(UserRoleText(0), "任务管理员");
  EXPECT_EQ(UserRoleText(2), "只读用户");
  EXPECT_EQ(UserRoleText(3), "");
  EXPECT_EQ(UserRoleText(-1), "");
  EXPECT_EQ(UserPasswordText("A1b2"), "**********");
  EXPECT_EQ(UserPasswordText("   "), "");
  EXPECT_EQ(UserPasswordText(""), "");
  // One engine for every table, recording its errors instead of showing them.
  EXPECT_EQ(&dm().DbUser.Engine(), &dm().CBEngine1);
  EXPECT_EQ(dm().CBEngine1.LockAttempts, 5);
  EXPECT_TRUE(dm().CBEngine1.SkipDeleted);
}

} // namespace
} // namespace units

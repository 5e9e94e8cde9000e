/*
 * Pins the rules behind the edit and combo controls with literal inputs and exact results. The
 * size, paste and frame rules are plain function calls that need no window. The history tests
 * first work on a list in memory, then send it through the registry store and back, with the
 * settings folder pointed at a temporary directory.
 */
#include "controls/edits/edit_rules.h"

#include <gtest/gtest.h>

#include "platform/win/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace controls;

TEST(EditRules, PickupEditHeightAndPaste) {
  EXPECT_EQ(PickupEditMinHeight(12, 16), 4 + 12 + 3 + 2);
  // The third term matches a quarter of the smaller height: 12 / 4 = 3 above, but here 20 gives
  // way to 16, and 16 / 4 = 4.
  EXPECT_EQ(PickupEditMinHeight(20, 16), 4 + 20 + 4 + 2);
  EXPECT_EQ(PickupEditMinHeight(12, 16, 2), 8 + 12 + 3 + 2);
  EXPECT_EQ(FirstPastedLine("第一行\r\n第二行"), "第一行");
  EXPECT_EQ(FirstPastedLine("a\nb"), "a");
  EXPECT_EQ(FirstPastedLine("one line"), "one line");
  EXPECT_EQ(FirstPastedLine("\r\nb"), "");
}

TEST(EditRules, FlatFrameAndDropDownWidth) {
  struct Case {
    TFlatFrameState state;
    bool active;
  };
  // AlwaysShowBorder wins even in an inactive application. Mouse or focus counts only while the
  // application is active or ShowBorderWhenInactive is set, and that flag alone activates nothing.
  const Case cases[] = {
      {{}, false},
      {{.AlwaysShowBorder = true, .ApplicationActive = false}, true},
      {{.MouseInControl = true}, true},
      {{.Focused = true}, true},
      {{.MouseInControl = true, .ApplicationActive = false}, false},
      {{.Focused = true, .ShowBorderWhenInactive = true, .ApplicationActive = false}, true},
      {{.ShowBorderWhenInactive = true}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(FlatFrameActive(cases[i].state), cases[i].active) << "case " << i;
  EXPECT_EQ(ComboDropDownWidth(100, 150), 150);
  EXPECT_EQ(ComboDropDownWidth(200, 150), 200);
  // The 18 is taken off the width first: 150 - 18 = 132, so 140 is cut and exactly 132 still fits.
  EXPECT_TRUE(ItemTextCut(140, 150, 18));
  EXPECT_FALSE(ItemTextCut(132, 150, 18));
}

TEST(History, OrderAndLimit) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
    int max;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, "B", 3, {"B", "A", "C"}},
      {{"B", "A", "C"}, "D", 3, {"D", "B", "A"}},
      {{"abc", "x"}, "ABC", 5, {"ABC", "x"}}, // equal ignoring case: one item
      {{"A", "B", "C"}, "", 2, {"A", "B"}},   // no text: only the limit
      {{}, "条件", 20, {"条件"}},
      {{"A"}, "B", 0, {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> items = c.items;
    history::Push(items, c.text, c.max);
    EXPECT_EQ(items, c.after) << c.text;
  }
  EXPECT_EQ(history::ItemsFromText("a\r\n\r\n条件\r\nb"),
            (std::vector<std::string>{"a", "条件", "b"}));
  EXPECT_EQ(history::TextOfItems({"a", "条件"}), "a\r\n条件\r\n");
}

class HistoryStore : public ::testing::Test {
protected:
  // Each test gets a new fixture object and so a new folder, which is why the store starts empty.
  void SetUp() override { win::SetSettingsFolder(folder.path().string()); }
  void TearDown() override { win::SetSettingsFolder(""); }
  testsupport::TempDir folder;
};

TEST_F(HistoryStore, SavedItemsComeBackUnderTheControlsName) {
  const std::string key = "\\Software\\corvane\\selectivesum\\filter";
  std::vector<std::string> items = {"已有"};
  EXPECT_FALSE(history::Load(key, "Edit1", items)); // nothing stored yet
  EXPECT_EQ(items, (std::vector<std::string>{"已有"}));
  EXPECT_FALSE(win::store::KeyExists(win::HKEY_CURRENT_USER, key)); // loading creates nothing

  ASSERT_TRUE(history::Save(key, "Edit1", {"BBQ='2024'", "代码 like \"1%\""}));
  EXPECT_TRUE(history::Load(key, "Edit1", items));
  // Load appends to the list it is given, so the item already there stays in front.
  EXPECT_EQ(items, (std::vector<std::string>{"已有", "BBQ='2024'", "代码 like \"1%\""}));
  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(key));
  EXPECT_EQ(registry.ReadString("Edit1"), "BBQ='2024'\r\n代码 like \"1%\"\r\n");
  std::vector<std::string> other;
  EXPECT_FALSE(history::Load(key, "Edit2", other));
}

} // namespace

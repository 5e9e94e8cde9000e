/*
 * Tests the rules behind three code dialogs without a window: an expression for each code group,
 * codes moved between two lists, and display options with a tree preview. Each rules object takes
 * its starting data in the constructor, is changed by calls such as SetExpression, Drop or
 * SetMode, and writes its result into a caller's object through Apply or Store. The preview goes
 * into a MemoryTree, whose dump shows nesting by indentation and unfilled children by a plus sign.
 */
#include "taskmodel/codes/code_dialog_rules.h"

#include <gtest/gtest.h>

#include "taskmodel/codes/code_group.h"
#include "tests/support/memory_tree.h"

namespace taskmodel {
namespace {

using testsupport::MemoryTree;

rtl::TStringList DialogList(std::initializer_list<const char *> items) {
  rtl::TStringList list;
  for (const char *item : items)
    list.Add(item);
  return list;
}

TCodeDef DialogDef(const char *name, const char *expression) {
  TCodeDef def;
  def.Name = name;
  def.Expression = expression;
  def.TextsStored = true;
  return def;
}

TEST(CodeDefRules, NewGroupsAddDefinitionsAndUnchangedRowsKeepThem) {
  const std::vector<TCodeDef> defs = {DialogDef("hy", " TOP() "), DialogDef("XB", "")};
  TCodeDefRules rules(DialogList({"HY", "XB"}), defs);
  EXPECT_EQ(rules.Row(0).Expression, " TOP() ") << "names match ignoring ASCII case";
  EXPECT_FALSE(rules.Changed());
  std::vector<TCodeDef> kept = defs;
  // With nothing changed Apply returns false and leaves the vector alone, so the old spelling hy
  // stays.
  EXPECT_FALSE(rules.Apply(kept));
  EXPECT_EQ(kept[0].Name, "hy");

  TCodeDefRules added(DialogList({"HY", "XB", "新组"}), defs);
  EXPECT_TRUE(added.Changed()) << "a group without a definition";
  EXPECT_EQ(added.Row(2).Expression, "");
  // One missing definition makes Apply rebuild the set: names come from the group list, hy
  // becoming HY, and expressions are trimmed.
  std::vector<TCodeDef> replaced = defs;
  ASSERT_TRUE(added.Apply(replaced));
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[0].Name, "HY");
  EXPECT_EQ(replaced[0].Expression, "TOP()");
  EXPECT_EQ(replaced[2].Name, "新组");
  EXPECT_EQ(replaced[2].Spare, "");

  TCodeDefRules edited(DialogList({"HY"}), defs);
  edited.SetExpression(0, "@x");
  std::vector<TCodeDef> result;
  ASSERT_TRUE(edited.Apply(result));
  EXPECT_EQ(result[0].Expression, "@x");
}

TEST(ExcludedCodesRules, ItemsMoveOnlyFromTheOtherListAndNeverTwice) {
  using S = TExcludedCodesRules;
  // Excluded items are taken out of the candidates, while the repeated 03 stays there twice.
  TExcludedCodesRules rules(DialogList({"01", "02", "03", "03"}), DialogList({"02"}));
  EXPECT_EQ(rules.Items(S::sdCandidates), (std::vector<std::string>{"01", "03", "03"}));
  EXPECT_EQ(rules.Items(S::sdExcluded), (std::vector<std::string>{"02"}));

  EXPECT_FALSE(rules.CanDrop(S::sdCandidates, S::sdCandidates, 0)) << "same list";
  EXPECT_FALSE(rules.CanDrop(S::sdExcluded, S::sdCandidates, -1)) << "nothing chosen";
  EXPECT_FALSE(rules.CanDrop(S::sdExcluded, S::sdCandidates, 3)) << "past the end";
  // The arguments are target, source and index in the source. Index 1 of 01, 03, 03 moves the
  // first 03; the second then stands at index 1 and is refused.
  EXPECT_TRUE(rules.Drop(S::sdExcluded, S::sdCandidates, 1));
  EXPECT_FALSE(rules.Drop(S::sdExcluded, S::sdCandidates, 1)) << "03 is there already";
  EXPECT_EQ(rules.Items(S::sdCandidates), (std::vector<std::string>{"01", "03"}));
  // The excluded list now holds 02 and 03, so index 0 sends 02 back. Apply then replaces the
  // former content of the list it is given.
  EXPECT_TRUE(rules.Drop(S::sdCandidates, S::sdExcluded, 0));

  rtl::TStringList excluded = DialogList({"old"});
  rules.Apply(excluded);
  ASSERT_EQ(excluded.Count(), 1);
  EXPECT_EQ(excluded[0], "03");
}

// A tree-form group twelve levels deep (L1 holds L2 ... holds L12) and the
// top leaf B.
void LoadDeepGroup(TCode &group) {
  rtl::TStringList lines;
  // Level n is indented by n - 1 TABs, which makes each line the child of the one before.
  for (int level = 1; level <= 12; ++level)
    lines.Add(std::string(static_cast<std::size_t>(level - 1), '\t') + "L" + std::to_string(level) +
              "\t第" + std::to_string(level) + "级");
  lines.Add("B\t二");
  group.LoadFromLines(lines, "DEEP", true);
}

TEST(CodeDisplayRules, LevelsStopAtTenAndThePreviewFollowsTheMode) {
  TCode group;
  LoadDeepGroup(group);
  ASSERT_EQ(group.LevelCount(), 12);

  TCodeDispOption option;
  option.Mode = 1;
  option.Level = 2;
  TCodeDisplayRules rules(group, option);
  EXPECT_EQ(rules.LevelCount(), 10);
  EXPECT_EQ(rules.Labels(),
            (std::vector<std::string>{"全部显示", "只显示从顶级到第           级", "只显示叶子"}));
  EXPECT_TRUE(rules.LevelEnabled());
  MemoryTree tree;
  rules.FillPreview(tree);
  // Level 2 cuts the tree below L2, whose plus sign tells that L3 exists but is not filled in.
  EXPECT_EQ(tree.Dump(), (std::vector<std::string>{"L1 第1级", "  L2 第2级 +", "B 二"}));

  rules.SetMode(2);
  EXPECT_FALSE(rules.LevelEnabled());
  rules.FillPreview(tree);
  // Leaves are listed side by side, without the parents that lead to them.
  EXPECT_EQ(tree.Dump(), (std::vector<std::string>{"L12 第12级", "B 二"}));

  rules.SetMode(0);
  rules.FillPreview(tree);
  EXPECT_EQ(tree.Dump().size(), 13u);

  rules.SetLevel(40);
  TCodeDispOption stored;
  rules.Store(stored);
  EXPECT_EQ(stored.Mode, 0);
  EXPECT_EQ(stored.Level, 10);

  option.Mode = 0;
  option.Labels = AddCodeLabels;
  // option.Level is still 2 here, but it has no effect in mode 0.
  TCodeDisplayRules other(group, option);
  EXPECT_EQ(other.Level(), 10) << "outside mode 1 the deepest level is chosen";
  EXPECT_EQ(other.Labels()[0], "添加全部");
}

} // namespace
} // namespace taskmodel

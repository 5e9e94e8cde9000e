/*
 * Checks the options of an audit run: how a record of levels and scope turns into controls and
 * back, which audit items the options then offer for each report, and how ticked items become the
 * selection. Level 0 belongs to the warning choice and the higher levels to the error choice, up
 * to a maximum. Offers and ticks name an item by its position within its own report, so the order
 * in which items are added matters.
 */
#include "sheet/model/audits/audit_options.h"

#include <gtest/gtest.h>

#include "taskmodel/audits/report_audit_items.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace {

// Bit n stands for level n, and an empty list gives an empty set. bitset::set throws for a
// position outside 0 to 255.
std::bitset<256> Levels(std::initializer_list<int> levels) {
  std::bitset<256> set;
  for (int level : levels)
    set.set(static_cast<std::size_t>(level));
  return set;
}

TEST(AuditOptions, ControlsShowTheRecordAndGiveItBack) {
  // Level 0 alone ticks Warning and disables the maximum. Levels 0, 1 and 2 together show as Error
  // up to 2 with Warning off, and no levels at all show as Error up to 5.
  struct Case {
    std::bitset<256> levels;
    bool onlyCurrent;
    bool warning, error;
    int maxLevel;
    bool spinEnabled, scopeEnabled;
  } cases[] = {
      {Levels({0}), false, true, false, 5, false, true},
      {Levels({0, 1, 2}), false, false, true, 2, true, true},
      {Levels({}), true, false, true, 5, true, false},
      {Levels({1, 2, 3, 4, 5}), false, false, true, 5, true, true},
  };
  for (const Case &c : cases) {
    sheet::model::TAuditRunOptions options;
    options.Levels = c.levels;
    options.OnlyCurrentReport = c.onlyCurrent;
    // Switched off so that a ticked Inner can come only from OnlyCurrentReport.
    options.InnerAudits = false;
    const sheet::model::TAuditOptionControls controls = sheet::model::AuditOptionControls(options);
    // to_string puts bit 255 first, so the last six characters are levels 5 down to 0: levels 0, 1
    // and 2 give 000111.
    SCOPED_TRACE(c.levels.to_string().substr(250));
    EXPECT_EQ(controls.Warning, c.warning);
    EXPECT_EQ(controls.Error, c.error);
    EXPECT_EQ(controls.MaxLevel, c.maxLevel);
    EXPECT_EQ(controls.MaxLevelEnabled, c.spinEnabled);
    EXPECT_EQ(controls.ScopeEnabled, c.scopeEnabled);
    // The current report only ticks both scope boxes.
    EXPECT_EQ(controls.Inner, c.onlyCurrent);
  }

  sheet::model::TAuditRunOptions edited;
  edited.Levels = Levels({3});
  edited.CurrentRowOnly = true;
  sheet::model::TAuditOptionControls controls;
  struct Back {
    bool warning, error;
    std::bitset<256> levels;
  } backs[] = {
      {true, true, Levels({0, 1, 2})},
      {true, false, Levels({0})},
      {false, true, Levels({1, 2})},
      {false, false, Levels({3})}, // neither: the edited record's levels stay
  };
  for (const Back &b : backs) {
    controls.Warning = b.warning;
    controls.Error = b.error;
    controls.MaxLevel = 2;
    const sheet::model::TAuditRunOptions back =
        sheet::model::AuditOptionsFromControls(controls, edited);
    EXPECT_EQ(back.Levels, b.levels) << b.warning << b.error;
    EXPECT_FALSE(back.CurrentRowOnly);
  }
}

TEST(AuditOptions, OfferFollowsLevelsAndKindsAndTicksBecomeTheSelection) {
  sheettest::SheetReport first, second;
  second.report.Name = "R2";
  struct Item {
    taskmodel::TReport *report;
    const char *text;
    int level;
  } items[] = {
      {&first.report, "B2>0", 1}, {&first.report, "B2>R2->B2", 1}, {&first.report, "C2<9", 0},
      {&first.report, "B3>0", 4}, {&second.report, "A>", 1},       {&second.report, "C3>0", 0},
  };
  for (const Item &i : items) {
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->zz = i.text;
    item->level = i.level;
    item->kind = i.level == 0;
    i.report->AuditItems.Add(std::move(item));
  }
  const std::vector<taskmodel::TReport *> reports{&first.report, &second.report};

  struct Case {
    std::bitset<256> levels;
    bool inner, inter;
    // Levels 1 to 3 without inner audits leave only B2>R2->B2, item 1 of the first report; the
    // second report then has nothing to offer and gets no entry, not an empty one.
    std::vector<std::vector<int>> offered; // per report left in the offer
  } cases[] = {
      {Levels({1, 2, 3}), true, true, {{0, 1}, {0}}},
      {Levels({1, 2, 3}), false, true, {{1}}},
      {Levels({0}), true, false, {{2}, {1}}},
      {Levels({0, 1, 2, 3, 4, 5}), true, false, {{0, 2, 3}, {0, 1}}},
  };
  for (const Case &c : cases) {
    sheet::model::TAuditRunOptions options;
    options.Levels = c.levels;
    options.InnerAudits = c.inner;
    options.InterAudits = c.inter;
    std::vector<std::vector<int>> offered;
    for (const sheet::model::TReportAudits &entry :
         sheet::model::BuildAuditCollection(options, reports))
      offered.push_back(entry.Items);
    EXPECT_EQ(offered, c.offered) << c.levels.to_string().substr(250) << c.inner << c.inter;
  }

  // Nothing ticked changes nothing; ticks select exactly the ticked items.
  EXPECT_FALSE(sheet::model::ApplyTickedAudits(reports, {{&first.report, {}}}));
  // Still selected after a call with no ticks. After the next call, with one tick, the other five
  // items are off, including those of R2, whose list is empty.
  EXPECT_TRUE(first.report.AuditItems.At(0)->Selected);
  ASSERT_TRUE(
      sheet::model::ApplyTickedAudits(reports, {{&first.report, {1}}, {&second.report, {}}}));
  std::vector<bool> selected;
  for (taskmodel::TReport *report : reports)
    for (int i = 0; i < report->AuditItems.Count(); ++i)
      selected.push_back(report->AuditItems.At(i)->Selected);
  EXPECT_EQ(selected, (std::vector<bool>{false, true, false, false, false, false}));
}

} // namespace

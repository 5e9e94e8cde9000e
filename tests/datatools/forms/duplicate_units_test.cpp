// Duplicate enterprises of the current period: groups, removal with the
// flags merged, and the comparison with an enterprise list.
#include "datatools/batch/duplicate_units.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "datatools/batch/unit_recode_sets.h"
#include "datatools/forms/batch/duplicate_units_form.h"
#include "datatools/forms/indicators/recode_indicators_command.h"
#include "platform/fs/path.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/support/pictures.h"

namespace {

using runtime::testing::Press;

// The demo's firms share organisation codes across districts: the n-th
// firm of each district ends in the same digits. B3 (法定代表人) stands in
// for the monitoring flags.
class DuplicateUnitsTest : public datatoolstest::DataSetFixture {
protected:
  // Units lie in runs of eleven per district, so Firm(2, 1) is demo.units[23]. The index is not
  // range-checked, so both arguments must stay inside the demo.
  std::string Firm(int district, int n) const {
    return demo.units[static_cast<std::size_t>(district * 11 + n)].code;
  }
  // Built on the first call from the session's calculator and kept in tables_, so the reference
  // that Units() hands out stays valid through the test body. As a member of the derived class,
  // tables_ is destroyed before the base fixture's members.
  datatools::TEverySetRecode &Tables() {
    if (!tables_)
      tables_ = std::make_unique<datatools::TEverySetRecode>(form.Session().Calc());
    return *tables_;
  }
  taskmodel::TRpDataset &Units() { return *Tables().CurrentUnitTable(); }
  std::string NameField() { return datatools::UnitNameFieldOf(Task(), Units()); }
  std::unique_ptr<datatools::TEverySetRecode> tables_;
};

TEST_F(DuplicateUnitsTest, FlagsMergeOverTheLongerValue) {
  struct Case {
    const char *a, *b, *merged;
  };
  // Positions are counted from the left: "1" over "0011" sets the first flag and takes the tail of
  // the longer value, giving "1011". Aligned at the right the result would have been "0011".
  for (const Case &c : {Case{"0101", "0011", "0111"}, Case{"1", "0011", "1011"},
                        Case{"", "010", "010"}, Case{"", "", ""}})
    EXPECT_EQ(datatools::MergeMonitorFlags(c.a, c.b), c.merged) << c.a << "+" << c.b;
}

TEST_F(DuplicateUnitsTest, GroupsAreSortedIntoKindsAndOneUnitOfEachAlwaysStays) {
  const std::string bbq = Task().Context().CurrentBbq;
  // Merged by position, 0101 and 0011 give 0111, and the leading 1 then makes 1111. The unit with
  // "1" counts as the greatest because "1" sorts after "0101" as text, short as it is.
  const char *flags[] = {"0101", "0011", "1"};
  for (int d = 0; d < 3; ++d) {
    StoreIn("main", "FMB", bbq, Firm(d, 1), NameField().c_str(), "同一企业");
    StoreIn("main", "FMB", bbq, Firm(d, 1), "B3", flags[d]);
  }
  auto kinds = datatools::FindDuplicateUnits(Units(), bbq, NameField(), "B3");
  // Same name, other flags, same province: the first kind; the other nine
  // firms of each district agree on their flags only.
  ASSERT_EQ(kinds[0].size(), 3u);
  EXPECT_EQ(kinds[1].size(), 27u);
  EXPECT_TRUE(kinds[2].empty());
  // 27 units form nine groups of three, and groups are numbered from 0.
  EXPECT_EQ(kinds[1].back().Group, 8);
  EXPECT_TRUE(kinds[0][2].Kept) << "the greatest flags stay";

  // Every item ticked: the kept unit stays with every flag of the group.
  const std::pair<int, int> counts = datatools::DeleteTickedDuplicates(
      form.Session().Calc(), Units(), kinds[0], {true, true, true}, "B3");
  // The pair is units deleted, then units changed: two of the three go, and the one that stays is
  // rewritten with the merged flags.
  EXPECT_EQ(counts, std::make_pair(2, 1));
  EXPECT_TRUE(RecordOf("main", "FMB", bbq, Firm(0, 1)).empty());
  // Deletion reaches the other reports as well as the unit list.
  EXPECT_TRUE(RecordOf("main", "ZCFZB", bbq, Firm(1, 1)).empty());
  // Field 7 of an FMB record holds B3, where the merged flags were written.
  EXPECT_EQ(RecordOf("main", "FMB", bbq, Firm(2, 1)).at(7), "1111");
  EXPECT_FALSE(RecordOf("main", "FMB", demo.periods[0], Firm(0, 1)).empty()) << "other periods";

  // Under protection the deletion must throw instead of removing units. The option is put back
  // afterwards so that it does not outlast the check.
  Task().Options().InProtect = true;
  // The ticks are matched to the units by position, hence 27 of them for the 27 units of this
  // kind.
  EXPECT_THROW(datatools::DeleteTickedDuplicates(form.Session().Calc(), Units(), kinds[1],
                                                 std::vector<bool>(27, true), "B3"),
               rtl::Exception);
  Task().Options().InProtect = false;
}

TEST_F(DuplicateUnitsTest, AListFileMarksUnitsByOrganisationCodeOrName) {
  const std::string bbq = Task().Context().CurrentBbq;
  // The lines mix all the cases: the 1 in the last field marks the summary unit, and the final
  // line counts although no line break ends it.
  const auto list = datatools::ReadEnterpriseList("# 注释\r\n\r\n"
                                                  "990000002\t甲\t\t1\r\n"
                                                  "990000003\t乙\t\t0\r\n"
                                                  "X\t同名企业\t\t0");
  ASSERT_EQ(list.size(), 2u) << "a comment, a blank line and a summary unit are left out";
  // No unit has the code X, so this firm can be found by its name alone.
  StoreIn("main", "FMB", bbq, Firm(0, 5), NameField().c_str(), "同名企业");
  const std::vector<long> records =
      datatools::SameEnterpriseRecords(Units(), bbq, NameField(), list);
  EXPECT_EQ(records.size(), 4u) << "three firms ending in 003, one by its name";

  // The command shows the units it found in the window's unit list.
  testsupport::TempDir files;
  // This list lacks the line that matched by name, so the command finds three units where the
  // direct call above found four.
  testsupport::WriteFileBytes(files.path() / "list.txt", "990000003\t乙\t\t0\r\n");
  testsupport::TScriptedDialogs dialogs;
  // The answer is queued before the command is triggered, because the file dialog runs inside
  // trigger() and the test cannot act until it closes.
  dialogs.Then([&files](QDialog &dialog) {
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    chooser.selectFile(QString::fromUtf8((files.path() / "list.txt").string().c_str()));
    // QFileDialog's own accept() is protected and examines the selection first; the qualified call
    // goes straight to QDialog and closes the dialog as accepted.
    chooser.QDialog::accept();
  });
  Act("aDoListUnique").trigger();
  EXPECT_EQ(form.FilterRecords.size(), 3u);
  EXPECT_EQ(form.FilterLabel, datatools::SameEnterprisesCaption);
}

TEST_F(DuplicateUnitsTest, WindowTicksAllButTheUnitThatStaysAndDeletesTheTicked) {
  const std::string bbq = Task().Context().CurrentBbq;
  for (int d = 0; d < 3; ++d)
    StoreIn("main", "FMB", bbq, Firm(d, 1), NameField().c_str(), "同一企业");
  // The duplicate search's indicators: a column each that names a cell.
  datatools::WriteRecodeIndicators(Task(), {"B3\x02法人\x02", "ZZ99"});
  // Gives the first row a known text for the indicator column checked below.
  StoreIn("main", "FMB", bbq, Firm(0, 1), "B3", "张三");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &window = dynamic_cast<datatools::TFrmListUniqueQYID2 &>(dialog);
    ASSERT_EQ(window.Pages->currentIndex(), 1) << "the first kind with units";
    QTreeWidget &list = *window.Lists[1];
    // Ten groups of three firms, all on this page.
    ASSERT_EQ(list.topLevelItemCount(), 30);
    // The unit's own column and B3. ZZ99 names no cell and so gets no column.
    ASSERT_EQ(list.columnCount(), 2);
    EXPECT_TRUE(gbk::FromQString(list.headerItem()->text(1)).starts_with("B3("));
    EXPECT_EQ(gbk::FromQString(list.topLevelItem(0)->text(1)), "张三");
    EXPECT_EQ(list.topLevelItem(0)->checkState(0), Qt::Unchecked) << "the unit that stays";
    EXPECT_EQ(list.topLevelItem(1)->checkState(0), Qt::Checked);
    const std::vector<std::string> lines = window.PageLines();
    ASSERT_EQ(lines.size(), 39u) << "an empty line between groups";
    EXPECT_TRUE(lines[3].empty());
    EXPECT_TRUE(testsupport::SavePicture(window, "TFrmListUniqueQYID2"));
    // The click below opens a question and then a result box before it returns, so both answers
    // must already be queued, in that order.
    dialogs.Then(Press(QMessageBox::Yes)).Then(Press(QMessageBox::Ok));
    window.DeleteButton->click();
    // Two ticked units in each of ten groups make 20, and no remaining unit had to be changed.
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "共删除20户,修改0户!");
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_FALSE(window.DeleteButton->isEnabled());
    window.accept();
  });
  Act("alistuniqueqyid").trigger();
  EXPECT_FALSE(RecordOf("main", "FMB", bbq, Firm(0, 1)).empty());
  EXPECT_TRUE(RecordOf("main", "FMB", bbq, Firm(1, 1)).empty());
  EXPECT_TRUE(RecordOf("main", "NSB", bbq, Firm(2, 1)).empty());
}

} // namespace

// The unit-code structure dialog: its checks on OK, the lines it stores,
// and "设置代码组" on the demo task (whose code groups are HY of 1+2 and
// DJZCLX of 3 characters).
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>

#include <map>

#include "platform/rtl/text_case.h"
#include "runtime/dialogs/code_structure_dialog.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/task/task_options.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace runtime::testing {
namespace {

// Tests the unit-code structure at three levels: the check on plain rows, the turning of rows into
// stored lines, and the dialog working on the demo task. The check gets its group lengths and its
// question as callbacks, so it runs without a task or a window. It returns an error text with the
// row at fault, and may write a corrected length back into the rows. Stored lines join length,
// description and group with the character 2. RowsOf makes the full number of rows and leaves the
// later ones empty, so it must not be given more lengths than there are rows.
std::vector<TCodeStructureRow> RowsOf(std::vector<std::string> lengths) {
  std::vector<TCodeStructureRow> rows(CodeStructureRowCount);
  for (std::size_t i = 0; i < lengths.size(); ++i)
    rows[i].Width = lengths[i];
  return rows;
}

TEST(CodeStructure, ChecksLengthsSumsAndGroupsInRowOrder) {
  const std::map<std::string, int> groups = {{"HY", 3}, {"GONE", -1}};
  // `at` throws for an unknown name, so " HY " passes only if the check trims the group before
  // asking for its length. A length of -1 stands for a group that does not exist.
  auto groupLength = [&groups](const std::string &g) { return groups.at(g); };
  struct Case {
    std::vector<std::string> lengths;
    std::string group; // on the second row
    bool answer;
    std::string error;
    int row;
    std::string secondLength; // after the check
  };
  // The limit passed below is 18: 6 + 6 + 6 just fits, while 6 + 6 + 7 = 19 is refused at row 2,
  // where the sum goes over. For HY a length of 2 becomes 3 if the question is answered with yes,
  // and stays 2 with an error if not.
  const Case cases[] = {
      {{"6", "6", "6"}, "", false, "", -1, "6"},
      {{"6", "6", "7"}, "", false, "用户代码总长度必须为小于19!", 2, "6"},
      {{"6", "6a"}, "", false, "用户代码长度必须为数字!", 1, "6a"},
      {{"0", "0"}, "", false, "用户代码长度不能为0!", 0, "0"},
      // The stored structure ends at the first empty length: a length after
      // one would be lost.
      {{"", "", "", "", "", "x", "99"}, "", false, taskmodel::SegmentGapText, 5, ""},
      {{"6", "", "6"}, "", false, taskmodel::SegmentGapText, 2, ""},
      {{}, "", false, "", -1, ""},
      {{"6", "2"}, "HY", true, "", -1, "3"},
      {{"6", "2"}, "HY", false, "用户分段代码长度必须等于指定代码组(HY)的代码长度!", 1, "2"},
      {{"6", "3"}, " HY ", false, "", -1, "3"},
      // A missing group has no length to correct to.
      {{"6", "2"}, "GONE", true, "用户分段代码长度必须等于指定代码组(GONE)的代码长度!", 1, "2"},
  };
  for (const Case &c : cases) {
    std::vector<TCodeStructureRow> rows = RowsOf(c.lengths);
    rows[1].CodeGroup = c.group;
    std::vector<std::string> asked;
    const TCodeStructureCheck check =
        CheckCodeStructure(rows, 18, groupLength, [&](const std::string &question) {
          asked.push_back(question);
          return c.answer;
        });
    const std::string label = std::to_string(&c - cases) + "/" + c.group;
    EXPECT_EQ(check.Error, c.error) << label;
    EXPECT_EQ(check.Row, c.row) << label;
    EXPECT_EQ(rows[1].Width, c.secondLength) << label;
    // The question comes up whenever the length differs from the group's, even for GONE, where a
    // yes cannot help. " HY " already has the right length of 3, so nothing is asked.
    if (!rtl::Trim(c.group).empty() && c.group != " HY ")
      EXPECT_EQ(asked,
                std::vector<std::string>{"用户分段代码长度必须等于指定代码组(" +
                                         rtl::Trim(c.group) + ")的代码长度!\r\n您要自动更正吗?"})
          << label;
    else
      EXPECT_TRUE(asked.empty()) << label;
  }
}

TEST(CodeStructure, StoresRowsUpToTheFirstEmptyLength) {
  std::vector<TCodeStructureRow> rows(CodeStructureRowCount);
  // Row 2 stays empty, so the 9 in row 3 is not stored. An empty group still leaves its separator
  // at the end of the line.
  rows[0] = {"2", "省", "XZQH"};
  rows[1] = {"4", "县", ""};
  rows[3] = {"9", "lost", ""};
  EXPECT_EQ(CodeStructureLines(rows), (std::vector<std::string>{"2\x02省\x02XZQH", "4\x02县\x02"}));
  // A blank length counts as empty. The first row still gives a line with its description and
  // group, but the row of length 4 after it is dropped.
  rows[0].Width = " ";
  EXPECT_EQ(CodeStructureLines(rows), std::vector<std::string>{"\x02省\x02XZQH"});
}

using CodeStructureCommand = TCommandFixture;

// The grid is found by its object name, and the result is used without a test for null, so the
// dialog has to keep that name.
QTableWidget &GridOf(QDialog &dialog) {
  return *dialog.findChild<QTableWidget *>(QStringLiteral("structureGrid"));
}
// Column 1 holds the length as an item and column 3 the group as a combo box set into the cell. On
// a combo box that is not editable, setCurrentText selects an existing entry and ignores unknown
// text.
void SetRow(QTableWidget &grid, int row, const char *length, const char *group) {
  grid.item(row, 1)->setText(gbk::ToQString(length));
  static_cast<QComboBox *>(grid.cellWidget(row, 3))->setCurrentText(gbk::ToQString(group));
}

TEST_F(CodeStructureCommand, EditsTheTaskStructureAndCorrectsGroupLengths) {
  const std::string codes = Task().CodeDictionary().Folder();
  EXPECT_EQ(CodeGroupLength(codes, "HY"), 3);
  EXPECT_EQ(CodeGroupLength(codes, "DJZCLX"), 3);
  EXPECT_EQ(CodeGroupLength(codes, "NONE"), -1);

  // A longer stored structure keeps its sections past the tenth.
  Task().UnitCodeSources.Clear();
  for (int i = 0; i < 12; ++i)
    Task().UnitCodeSources.Add(std::to_string(i + 1) + "\x02-\x02g");
  const std::vector<TCodeStructureRow> read = CodeStructureRows(Task());
  ASSERT_EQ(read.size(), 12u);
  EXPECT_EQ(read.back().Width, "12");
  EXPECT_EQ(read.back().Description, "-");
  EXPECT_EQ(read.back().CodeGroup, "g");

  Task().UnitCodeSources.Clear();
  Task().UnitCodeSources.Add("6\x02地区\x02");
  Task().UnitCodeSources.Add("12\x02顺序号\x02");
  // The sections 6 and 12 fill the width exactly. The sums in the dialog below rely on this limit
  // of 18.
  ASSERT_EQ(Task().Options().Option.UnitCodeWidth(), 18);
  Task().HeaderChanged = false;
  // Cancelled: nothing changes.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  Act("setCodeGroup").trigger();
  EXPECT_FALSE(Task().HeaderChanged);
  EXPECT_EQ(Task().UnitCodeSources.Count(), 2);

  dialogs
      .Then([&](QDialog &dialog) {
        EXPECT_EQ(gbk::FromQString(dialog.windowTitle()), CodeStructureCaption);
        QTableWidget &grid = GridOf(dialog);
        EXPECT_EQ(gbk::FromQString(grid.item(1, 2)->text()), "顺序号");
        EXPECT_EQ(gbk::FromQString(grid.item(9, 0)->text()), "第10段");
        // "插入一行" and "删除此行" move the rows below the current one.
        grid.setCurrentCell(1, 1);
        // Action 0 inserts a row and action 1 deletes it again, so the pair leaves the structure
        // as it was.
        grid.actions()[0]->trigger();
        EXPECT_EQ(grid.item(1, 1)->text(), QString());
        EXPECT_EQ(grid.item(2, 1)->text(), QStringLiteral("12"));
        grid.actions()[1]->trigger();
        EXPECT_EQ(grid.item(1, 1)->text(), QStringLiteral("12"));
        // 6 + 10 + 2 = 18 would fit, but HY needs 3, and the corrected 6 + 10 + 3 = 19 does not.
        SetRow(grid, 1, "10", "");
        SetRow(grid, 2, "2", "HY");
        dialog.findChild<QCheckBox *>(QStringLiteral("nationalCode"))->setChecked(true);
        dialog.resize(dialog.sizeHint().expandedTo(QSize(580, 440)));
        EXPECT_TRUE(testsupport::SavePicture(dialog, "code_structure_dialog"));
        // This call opens the two boxes answered below, the question and then the error, before it
        // returns. A dialog that has not closed still has the result Rejected.
        dialog.accept();
        // Corrected to the group's 3 the total of 19 is too long: the dialog
        // stays open with the correction in its cell.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(grid.item(2, 1)->text(), QStringLiteral("3"));
        EXPECT_EQ(grid.currentRow(), 2);
        // With 9 the sum is 6 + 9 + 3 = 18, so the second OK goes through without a further box.
        SetRow(grid, 1, "9", "");
        dialog.accept();
      })
      .Then(Press(QMessageBox::Yes))
      .Then([](QDialog &box) {
        EXPECT_EQ(gbk::FromQString(static_cast<QMessageBox &>(box).text()),
                  "用户代码总长度必须为小于19!");
        box.accept();
      });
  Act("setCodeGroup").trigger();
  // An ASSERT, because the lines below read the entries by index.
  ASSERT_EQ(Task().UnitCodeSources.Count(), 3);
  EXPECT_EQ(Task().UnitCodeSources[0], "6\x02地区\x02");
  EXPECT_EQ(Task().UnitCodeSources[1], "9\x02顺序号\x02");
  // The third section has no description, so its two separators stand side by side.
  EXPECT_EQ(Task().UnitCodeSources[2], "3\x02\x02HY");
  EXPECT_EQ(Task().StoredBits, 2);
  EXPECT_EQ(Task().UseridIsIdc, 1);
  EXPECT_TRUE(Task().HeaderChanged);
}

} // namespace
} // namespace runtime::testing

// Cell-value adjustment through the main window on the demo's balance
// sheet: the selected cells marked for adjustment divided by a number or
// given a formula's value, their dependants worked out again.
#include "totals/forms/indicators/cell_adjust_form.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "runtime/commands/sheet_commands.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/support/held_table.h"
#include "tests/support/pictures.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "totals/indicators/cell_adjust.h"
#include "totals/sums/magnitude_scale.h"

namespace {

// Each test shows a sheet, queues the answers to the dialogs, triggers the "ascaleCells" action
// and then compares cell values. The answers have to be queued first, since the trigger returns
// only after the dialogs are done.
class CellAdjustTest : public totalstest::TTotalsCommandFixture {
protected:
  // Selects the cells; only the data cells of `adjust` take part.
  void Select(std::initializer_list<const char *> cells,
              std::initializer_list<const char *> adjust) {
    // The adjust marks of the whole sheet are cleared first, so only the named cells carry one
    // whatever the task file says. Selections made earlier are not cleared, only added to.
    taskmodel::TReport &report = *taskmodel::FileReportOf(Task(), "ZCFZB");
    for (taskmodel::TDataCell *cell : report.DataCells)
      cell->IsUnitAdjust = false;
    for (const char *name : cells)
      report.CellByRef(name)->LinkedMaincell()->Selected = true;
    for (const char *name : adjust)
      report.DataCellByRef(name)->IsUnitAdjust = true;
  }
  // A text that is not a number reads as 0.
  double Number(const char *cell) { return rtl::StrToFloatDef(Value("ZCFZB", cell), 0); }
  // Works only on the adjustment dialog, as the reference cast throws for another type. accept()
  // may refuse the text and leave the dialog open, so a script can call this again with a better
  // one.
  void Type(QDialog &dialog, const char *text) {
    auto &form = dynamic_cast<totals::TfrmAdjustCellValue &>(dialog);
    form.fadjustExp->setEditText(gbk::ToQString(text));
    form.accept();
  }
};

TEST_F(CellAdjustTest, ANumberDividesTheMarkedCellsOnly) {
  Show("ZCFZB");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("ascaleCells").trigger(); // nothing selected
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "没有选择任何数据表元,或者所选表元都不需要调整!");

  // A2 is a label and B5 is selected but not marked, so of the four cells two remain.
  Select({"A2", "B2", "B3", "B5"}, {"B2", "B3"});
  // Labels and cells not marked for adjustment take no part.
  std::vector<std::string> taking;
  for (taskmodel::TMainCell *cell :
       totals::AdjustableSelectedCells(*taskmodel::FileReportOf(Task(), "ZCFZB")))
    taking.push_back(cell->CellName());
  EXPECT_EQ(taking, (std::vector<std::string>{"B2", "B3"}));
  // B2 is kept as text because ScaledValueText works from the text of the old value.
  const std::string b2 = Value("ZCFZB", "B2");
  const double b5 = Number("B5");
  // One dialog takes both entries. The first is below the limit and raises a box that the next
  // queued answer closes before Type returns; the second is accepted, and the last answer closes
  // the final message.
  dialogs.Then([this](QDialog &dialog) {
    Type(dialog, "0.0000001"); // refused: the box comes next
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(testsupport::SavePicture(dialog, "TfrmAdjustCellValue"));
    Type(dialog, "10000");
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("ascaleCells").trigger();
  // The texts are counted from the start of the test: the box for the empty selection, the dialog,
  // the refusal and the final message, hence the indexes 2 and 3 below.
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "输入值不合法（不能小于0.000001），请重新输入！");
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), "调整完成!");
  // The expected value goes through the same rounding to 2 decimals as the adjustment, since a
  // plain division by 10000 could differ in the last places.
  EXPECT_DOUBLE_EQ(Number("B2"), rtl::StrToFloatDef(totals::ScaledValueText(b2, 10000, 2), 0));
  EXPECT_DOUBLE_EQ(Number("B5"), b5);                          // not marked
  EXPECT_DOUBLE_EQ(Number("B4"), Number("B2") + Number("B3")); // worked out again
}

TEST_F(CellAdjustTest, AFormulaTakesTheCellsRowAndABadOneStops) {
  Show("ZCFZB");
  Select({"B2", "B3"}, {"B2", "B3"});
  const double b2 = Number("B2");
  const double b3 = Number("B3");
  testsupport::TScriptedDialogs dialogs;
  // The "$" stands for the row of the cell being adjusted, so one formula serves both cells: B2*2
  // for B2 and B3*2 for B3.
  dialogs.Then([this](QDialog &dialog) { Type(dialog, "B$*2"); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("ascaleCells").trigger();
  EXPECT_DOUBLE_EQ(Number("B2"), 2 * b2);
  EXPECT_DOUBLE_EQ(Number("B3"), 2 * b3);

  dialogs.Then([this](QDialog &dialog) { Type(dialog, "B$+"); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("ascaleCells").trigger();
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), "公式不合法!");
  // The refused formula changed nothing, so B2 still has the doubled value from the first run.
  EXPECT_DOUBLE_EQ(Number("B2"), 2 * b2);
}

// On a variable-length sheet only the grid's current cell takes part:
// divided, or given the formula's value on its row ("$" the data row),
// and the row is written at once.
TEST_F(CellAdjustTest, OnAVariableLengthSheetTheGridsCurrentCellIsAdjustedAndItsRowWritten) {
  GoToFirm();
  Show("CPMX");
  sheet::model::TRpDBGrid &grid = runtime::CurrentGridPane(Book())->Grid();
  ASSERT_TRUE(grid.AppendAtEnd());
  const int row = grid.CurrentRow();
  grid.SetCellText(row, 0, "新产品");
  grid.SetCellText(row, 1, "1234567.89");
  grid.SetCellText(row, 2, "500.00");
  // The new row is posted first, so the table already holds a record for it before the other
  // reader and the adjustments use its number.
  grid.PostRow();
  taskmodel::TReport &report = *taskmodel::FileReportOf(Task(), "CPMX");
  auto stored = [&](const char *cell) {
    // The value is read from the table and not from the grid, so it shows what was really written.
    // The call moves the table to that record.
    taskmodel::TRpDataset &table = form.Session().Calc().Tables().TableOf(report)->Table();
    EXPECT_TRUE(table.GotoRecNo(grid.RecordNoOfRow(row)));
    return rtl::StrToFloatDef(table.GetFieldText(report.DataCellByRef(cell)->FieldName()), 0);
  };

  // Another program holds the table open and reads the adjusted row.
  const long record = grid.RecordNoOfRow(row);
  // The record number and field names are copied before the peer starts, so its check needs
  // neither the grid nor the report.
  const std::string fieldB = report.DataCellByRef("B3")->FieldName();
  const std::string fieldC = report.DataCellByRef("C3")->FieldName();
  testsupport::THeldTable peer(
      fs::ToNative(form.Session().Calc().Tables().TableOf(report)->Table().FileName()),
      [record, fieldB, fieldC](xbase::Data4 *table) {
        auto number = [table](const std::string &field) {
          return std::stod(xbase::f4str(xbase::d4field(table, field.c_str())));
        };
        // The check holds only when both adjusted values are there together: 123.46 alone, after
        // the first adjustment, is not enough.
        return xbase::d4go(table, record) == 0 && number(fieldB) == 123.46 &&
               number(fieldC) == 623.46;
      });
  ASSERT_TRUE(peer.Holding());
  testsupport::TScriptedDialogs dialogs;
  struct TStep {
    int column;
    const char *text; // typed into the dialog
    const char *box;  // the box that follows
  };
  // The steps build on each other. 1234567.89 / 10000 is 123.456789, stored as 123.46; C plus B is
  // then 500.00 + 123.46 = 623.46. The bad formula comes last and must leave that value in place.
  const TStep steps[] = {
      {0, nullptr, "没有选择任何数据表元,或者所选表元都不需要调整!"}, // a text cell
      {1, "10000", "调整完成!"},
      {2, "C$+B$", "调整完成!"},
      {2, "C$+", "公式不合法！"},
  };
  for (const TStep &step : steps) {
    grid.MoveTo(row, step.column);
    // The text cell in column 0 is refused before a dialog opens, so that step queues only the
    // answer for the box. The text is copied into the lambda, which runs later.
    if (step.text)
      dialogs.Then([this, text = step.text](QDialog &dialog) { Type(dialog, text); });
    dialogs.Then([](QDialog &box) { box.accept(); });
    Act("ascaleCells").trigger();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), step.box) << step.column;
  }
  EXPECT_DOUBLE_EQ(stored("B3"), 123.46);
  EXPECT_DOUBLE_EQ(stored("C3"), 623.46);
  // A row still marked as modified would mean that the adjustment sits in the grid waiting to be
  // posted.
  EXPECT_FALSE(grid.RowModified());
  EXPECT_TRUE(peer.Finish());
}

} // namespace

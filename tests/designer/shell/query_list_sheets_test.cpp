// List-query and horizontal-list sheets made through the frame's "新建报表"
// from their definitions, and a list query's "高级设置" in the sheet
// properties: the runtime's wizard over the design task, the grid rebuilt
// and read back by the runtime.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "analysis/filters/filter_option.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "analysis/forms/range_forms.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_objects.h"
#include "datatools/forms/indicators/pick_up_cells_form.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/model/forms/new_sheet_form.h"
#include "designer/model/forms/sheet_property_form.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/shell/undo_commands.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/designer/shell/structure_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;
using analysis::forms::TQueryListWizardForm;

builder::BuiltTask ListTask() {
  builder::BuiltTask task;
  task.name = "LISTS";
  task.caption = "清单";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 40, 0, {}, {}, {}}, {"从业人数"}};
  builder::BuiltReport planar{"B1", "明细", taskmodel::rkPlanar, {}, {}};
  planar.rows = {{"名称", taskmodel::dtChar, 20, 0, {}, {}, {}}, {"金额"}};
  task.reports = {units, planar};
  return task;
}

class QueryListSheetsTest : public StructureFrameFixture {
protected:
  builder::BuiltTask Built() const override { return ListTask(); }
  void InstallCommands() override {
    StructureFrameFixture::InstallCommands();
    InstallUndoCommands(*form, *commands);
    analysis::InstallFilterOptions();
  }
  void ReleaseCommands() override {
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    StructureFrameFixture::ReleaseCommands();
  }

  // "新建报表" of the kind at `row` of the kind list.
  void ChooseKind(testsupport::TScriptedDialogs &dialogs, int row, const char *rows) {
    dialogs.Then([row, rows](QDialog &dialog) {
      auto &kinds = dynamic_cast<model::forms::TNewItemForm &>(dialog);
      kinds.Kinds()->setCurrentRow(row);
      kinds.RowsEdit()->setText(QString::fromLatin1(rows));
      kinds.ColsEdit()->setText(QStringLiteral("3"));
      kinds.accept();
    });
  }
  // A new list query of the unit code and name with a totals row, titled.
  model::TRPForm &NewListQuery() {
    const int before = Task().SheetCount();
    testsupport::TScriptedDialogs dialogs;
    ChooseKind(dialogs, 4, "3"); // 清单列表
    dialogs.Then([](QDialog &dialog) {
      auto &wizard = dynamic_cast<TQueryListWizardForm &>(dialog);
      wizard.NeedIdCheckBox->setChecked(true);
      wizard.NeedNameCheckBox->setChecked(true);
      wizard.TitleEdit->setText(gbk::ToQString("纳税清单"));
      emit wizard.TitleEdit->textEdited(wizard.TitleEdit->text());
      EXPECT_TRUE(testsupport::SavePicture(wizard, "TQueryListWizardForm_designer"));
      wizard.accept();
    });
    form->RunCommand("NewData");
    EXPECT_EQ(Task().SheetCount(), before + 1);
    return *Task().Sheet(Task().SheetCount() - 1);
  }
  static std::string Text(model::TRPForm &sheet, int row, int col) {
    return sheet.Grid().Cell(row, col)->Text();
  }
  static std::string Indicator(taskmodel::TReport &report, int row, int col) {
    taskmodel::TMainCell *main = report.CellAt(row, col)->MainCell();
    auto *zb = main && main->DataCell()
                   ? dynamic_cast<taskmodel::TZb *>(main->DataCell()->LinkedObject.get())
                   : nullptr;
    return zb ? zb->Name : std::string("-");
  }
  std::unique_ptr<taskmodel::TReport> ReadBack(const std::string &code) {
    form->RunCommand("SaveAllRP");
    std::unique_ptr<taskmodel::TReport> read = taskmodel::CreateReport(&Task());
    taskmodel::LoadReportFromFile(*read, Task().SheetFileName(code));
    return read;
  }
};

// The wizard runs over the design task on the information sheet; the new
// sheet has a caption row 50 pixels high, the data row typed and bound to
// the indicators, and a totals row; the runtime reads it as a list query.
TEST_F(QueryListSheetsTest, ANewListQueryIsBuiltFromItsDefinition) {
  model::TRPForm &sheet = NewListQuery();
  const std::string unitName = "XXB->" + Task().Header.UnitNameCell;
  EXPECT_EQ(sheet.SheetKind(), model::skListQuery);
  ASSERT_EQ(sheet.Grid().Rows(), 3);
  ASSERT_EQ(sheet.Grid().Cols(), 2);
  EXPECT_EQ(Text(sheet, 1, 1), analysis::UnitCodeRowCaption);
  EXPECT_EQ(Text(sheet, 1, 2), analysis::UnitNameRowCaption);
  EXPECT_FALSE(sheet.Grid().Cell(2, 2)->IsFixed());
  EXPECT_EQ(Text(sheet, 3, 1), analysis::QueryTotalCaption);
  EXPECT_EQ(Text(sheet, 3, 2), "-");
  EXPECT_EQ(sheet.Grid().RowHeight(1), 50);
  // The name column lends the unit-name cell's width.
  taskmodel::TMainCell *name = sheet.Report().CellAt(1, 1)->MainCell();
  ASSERT_TRUE(name && name->DataCell());
  EXPECT_EQ(name->DataCell()->Len, 40);
  EXPECT_TRUE(testsupport::SavePicture(*commands->Window(), "designer_list_query_sheet"));

  std::unique_ptr<taskmodel::TReport> read = ReadBack(sheet.SheetCode());
  EXPECT_EQ(read->Kind, taskmodel::rkList);
  EXPECT_NE(dynamic_cast<const taskmodel::TListQuery *>(read->AnalyseObj.get()), nullptr);
  EXPECT_EQ(read->DetailName, "纳税清单");
  EXPECT_EQ(Indicator(*read, 1, 0), analysis::UnitCodeRowName);
  EXPECT_EQ(Indicator(*read, 1, 1), unitName);
}

// "高级设置": a serial-number column comes in and the totals row goes, in
// one undo step; the wizard's range opens the range dialog over the
// design task; the runtime reads the rebuilt list.
TEST_F(QueryListSheetsTest, AdvancedSettingsRebuildTheListGrid) {
  model::TRPForm &sheet = NewListQuery();
  commands->Window()->ShowSheet(commands->Window()->WindowOf(sheet));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&dialogs](QDialog &dialog) {
    auto &p = dynamic_cast<model::forms::TRpPropertyForm &>(dialog);
    dialogs.Then([&dialogs](QDialog &shown) {
      auto &wizard = dynamic_cast<TQueryListWizardForm &>(shown);
      EXPECT_TRUE(wizard.NeedIdCheckBox->isChecked());
      dialogs.Then([](QDialog &range) {
        EXPECT_NE(dynamic_cast<analysis::forms::TfrmEditAnalyOption *>(&range), nullptr);
        range.reject();
      });
      wizard.Button3->click();
      wizard.Pages->setCurrentIndex(1);
      wizard.needorderCheckBox->setChecked(true);
      wizard.needhjCheckBox->setChecked(false);
      EXPECT_TRUE(testsupport::SavePicture(wizard, "TQueryListWizardForm_advanced"));
      wizard.accept();
    });
    p.Button("QueryWizardButton")->click();
    EXPECT_TRUE(p.AppliedAtOnce());
    p.accept();
  });
  form->RunCommand("SetRPPro");
  ASSERT_EQ(dialogs.texts.size(), 3u);
  ASSERT_EQ(sheet.Grid().Rows(), 2);
  ASSERT_EQ(sheet.Grid().Cols(), 3);
  EXPECT_EQ(Text(sheet, 1, 1), analysis::SerialCellName);
  EXPECT_EQ(Text(sheet, 1, 2), analysis::UnitCodeRowCaption);
  form->RunCommand("undo");
  EXPECT_EQ(sheet.Grid().Rows(), 3);
  EXPECT_EQ(sheet.Grid().Cols(), 2);
  form->RunCommand("Redo");
  EXPECT_EQ(sheet.Grid().Cols(), 3);

  std::unique_ptr<taskmodel::TReport> read = ReadBack(sheet.SheetCode());
  taskmodel::TMainCell *serial = read->CellAt(1, 0)->MainCell();
  ASSERT_TRUE(serial && serial->DataCell());
  EXPECT_EQ(serial->DataCell()->DetailName, analysis::SerialCellName);
  EXPECT_EQ(Indicator(*read, 1, 1), analysis::UnitCodeRowName);
  EXPECT_FALSE(analysis::ListHasTotalsRow(*read));
}

// A horizontal list: its key cell B1 shows the unit's name in large
// centred type; column A names the indicator rows.
TEST_F(QueryListSheetsTest, AHorizontalListHasItsKeyCellAndIndicatorRows) {
  testsupport::TScriptedDialogs dialogs;
  ChooseKind(dialogs, 5, "4"); // 横向列表
  form->RunCommand("NewData");
  model::TRPForm &sheet = *Task().Sheet(Task().SheetCount() - 1);
  EXPECT_EQ(sheet.SheetKind(), model::skHoriList);
  ASSERT_NE(dynamic_cast<taskmodel::THoriList *>(sheet.Report().AnalyseObj.get()), nullptr);
  for (int row = 2; row <= 4; ++row)
    EXPECT_EQ(Text(sheet, row, 1), "指标名" + std::to_string(row - 1));
  taskmodel::TMainCell *key = sheet.Report().CellAt(0, 1)->MainCell();
  ASSERT_TRUE(key && key->DataCell());
  EXPECT_EQ(key->DataCell()->TypeLetter(), 'C');
  EXPECT_EQ(key->DataCell()->Len, 60);
  EXPECT_EQ(key->Font.Size, 24);
  EXPECT_EQ(Indicator(sheet.Report(), 0, 1), "XXB->" + Task().Header.UnitNameCell);
  EXPECT_TRUE(testsupport::SavePicture(*commands->Window(), "designer_hori_list_sheet"));
}

// "高级设置" → "编辑指标": the runtime's indicator picker over the design
// task takes a cell clicked on the information sheet; the list is made
// anew with a column for it, read back by the runtime. The rebuilt grid
// keeps its own colours (the scheme flag goes off) and a centred title
// stands centred over the wider grid.
TEST_F(QueryListSheetsTest, EditIndicatorsPicksACellOfTheDesignTask) {
  model::TRPForm &sheet = NewListQuery();
  commands->Window()->ShowSheet(commands->Window()->WindowOf(sheet));
  taskmodel::TReport &report = sheet.Report();
  auto head = std::make_unique<taskmodel::THeadCell>(&report);
  taskmodel::THeadMainCell *title = head->HeadMainCell();
  title->Name = "HH1";
  title->Kind = taskmodel::ckText;
  title->Text = "纳税清单";
  title->Rect = {0, 4, 80, 30};
  title->HoriAlignOption = 3;
  report.Labels().AddHeadCell(std::move(head));
  report.useColorPlanColor = true;
  taskmodel::TReport &units = Task().SheetByName("XXB")->Report();

  bool picked = false;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &p = dynamic_cast<model::forms::TRpPropertyForm &>(dialog);
    dialogs.Then([&](QDialog &shown) {
      auto &wizard = dynamic_cast<TQueryListWizardForm &>(shown);
      QTimer::singleShot(0, [&] {
        datatools::TPickUpCellsForm *picker = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
          if (auto *found = qobject_cast<datatools::TPickUpCellsForm *>(w);
              found && found->isVisible())
            picker = found;
        ASSERT_NE(picker, nullptr);
        picked = true;
        picker->Model().CurrentRow = picker->Model().FirstBlankRow();
        // B3 of the information sheet, as the sheet's mouse tells it: the
        // indicator and its detailed name as the title.
        taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&units), {1, 2, 1, 1});
        picker->Refill();
        EXPECT_EQ(picker->Model().Rows()[2].Indicator, "XXB->B3");
        EXPECT_EQ(picker->Model().Rows()[2].Title, "从业人数");
        EXPECT_TRUE(testsupport::SavePicture(*picker, "TPickUpCellsForm_designer"));
        picker->accept();
      });
      wizard.SpAddCel->click();
      wizard.accept();
    });
    p.Button("QueryWizardButton")->click();
    p.accept();
  });
  form->RunCommand("SetRPPro");
  ASSERT_TRUE(picked);
  ASSERT_EQ(sheet.Grid().Cols(), 3);
  EXPECT_EQ(Text(sheet, 1, 3), "从业人数");
  EXPECT_EQ(Indicator(report, 1, 2), "XXB->B3");
  EXPECT_FALSE(report.useColorPlanColor);
  const taskmodel::TRect grid = sheet.Grid().GridRect();
  EXPECT_NEAR(title->Rect.Left + title->Rect.Right, grid.Left + grid.Right, 2);
  std::unique_ptr<taskmodel::TReport> read = ReadBack(sheet.SheetCode());
  EXPECT_EQ(Indicator(*read, 1, 2), "XXB->B3");
  EXPECT_FALSE(read->useColorPlanColor);
}

} // namespace
} // namespace designer::shell

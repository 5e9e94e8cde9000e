// The analysis-area dialog through "定义分析区" on a statistics sheet: its
// method list and formula buttons, "操 作", the Ctrl keys of the grids,
// "自定义填充", find and replace with the memos scrolling together, the
// range texts; and "粘贴分析区" taken back by one undo step.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "analysis/filters/filter_option.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/forms/range_forms.h"
#include "calc/forms/formula_windows.h"
#include "designer/formula/area_definition.h"
#include "designer/formula/area_grid_commands.h"
#include "designer/formula/forms/fxq_def_form.h"
#include "designer/formula/forms/fxq_text_search.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/formula_commands.h"
#include "designer/shell/undo_commands.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;
namespace forms = formula::forms;

// Takes every formula the editor is opened on as `answer`, at once.
class AcceptingWizard : public calc::forms::IFormulaWizard {
public:
  AcceptingWizard(std::vector<calc::forms::TFormulaEditRequest> &seen, std::string answer)
      : seen_(seen), answer_(std::move(answer)) {}
  void Setup(const calc::forms::TFormulaEditRequest &request, const std::string &) override {
    seen_.push_back(request);
    OnClosed(true);
  }
  QWidget &Window() override { return window_; }
  std::string AcceptedText() const override { return answer_; }

private:
  std::vector<calc::forms::TFormulaEditRequest> &seen_;
  std::string answer_;
  QWidget window_;
};

testsupport::TScriptedDialogs::Answer AnswerButton(QMessageBox::StandardButton button) {
  return [button](QDialog &dialog) {
    auto &box = static_cast<QMessageBox &>(dialog);
    ASSERT_TRUE(box.button(button)) << box.text().toStdString();
    box.button(button)->click();
  };
}

class AreaDialogTest : public TaskFrameFixture {
protected:
  void InstallCommands() override {
    formulas = InstallFormulaCommands(*form, *commands);
    InstallUndoCommands(*form, *commands);
    formula::InstallFormulaService();
    analysis::InstallFilterOptions();
  }
  void ReleaseCommands() override {
    calc::forms::SetFormulaWizardFactory(nullptr);
    formulas.reset();
    model::SetFormulaServiceFactory({});
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
  }
  // The unit list, a data sheet B1 and the statistics sheet B3 of four rows
  // of two numeric columns (B3:C6).
  builder::BuiltTask Task() {
    builder::BuiltTask task;
    task.name = "AREAS";
    task.caption = "分析区";
    const auto report = [](const char *name, std::uint8_t kind) {
      builder::BuiltReport made;
      made.name = name;
      made.caption = std::string("表") + name;
      made.kind = kind;
      made.rows = {{"项目一"}, {"项目二"}};
      return made;
    };
    task.reports = {report("XXB", taskmodel::rkFixed), report("B1", taskmodel::rkFixed),
                    report("B3", taskmodel::rkFormatCalc)};
    task.reports[2].rows = {{"一"}, {"二"}, {"三"}, {"四"}};
    task.reports[2].valueColumns = 2;
    return task;
  }
  std::unique_ptr<TFormulaCommands> formulas;
};

std::string GridText(QTableWidget *grid, int row, int col) {
  QTableWidgetItem *item = grid->item(row, col);
  return item ? gbk::FromQString(item->text()) : std::string();
}

// Opens the editor of a grid cell and gives its widget of that class.
template <class T> T *CellEditorOf(QTableWidget *grid, int row, int col, const char *name) {
  // Editors closed before are gone first, so the one found is this cell's.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (!grid->item(row, col))
    grid->setItem(row, col, new QTableWidgetItem);
  grid->setCurrentCell(row, col);
  grid->editItem(grid->item(row, col));
  return grid->findChild<T *>(QString::fromLatin1(name));
}

TEST_F(AreaDialogTest, TheGridsEditorsKeysAndTextPages) {
  editor::TRPForm *b3 = OpenSheet(Task(), "B3");
  ASSERT_TRUE(b3);
  model::TRPdatagrid &grid = b3->Sheet().Grid();
  std::string cells;
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      if (const model::TRPCell *cell = grid.Cell(r, c); cell && cell->IsValueCell())
        cells += cell->CellName() + " ";
  ASSERT_EQ(cells, "B2 C2 B3 C3 B4 C4 B5 C5 ");
  grid.SetSelection(2, 5, 2, 2);
  // Two numeric cells of the data sheet B1 are the indicators.
  std::vector<std::string> data;
  const model::TRPdatagrid &b1 = commands->Window()->Task().SheetByName("B1")->Grid();
  for (int r = 1; r <= b1.Rows(); ++r)
    for (int c = 1; c <= b1.Cols(); ++c)
      if (const model::TRPCell *cell = b1.Cell(r, c); cell && cell->IsValueCell())
        data.push_back("B1->" + cell->CellName());
  ASSERT_GE(data.size(), 2u);
  const std::string first = data[0], second = data[1];
  std::vector<calc::forms::TFormulaEditRequest> requests;
  calc::forms::SetFormulaWizardFactory(
      [&requests, first](QWidget *) { return std::make_unique<AcceptingWizard>(requests, first); });

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto *shown = dynamic_cast<forms::TFxqDefForm *>(&dialog);
    ASSERT_TRUE(shown) << dialog.metaObject()->className();
    forms::TFxqDefForm &area = *shown;
    ASSERT_TRUE(area.IsNew());
    ASSERT_EQ(area.ConditionGrid->rowCount(), 4);
    ASSERT_EQ(area.ZbGrid->rowCount(), 1);

    // The method column: the eight names in value order, a choice an edit.
    auto *methods = CellEditorOf<QComboBox>(area.ZbGrid, 0, 2, "MethodList");
    ASSERT_TRUE(methods);
    ASSERT_EQ(methods->count(), 8);
    EXPECT_EQ(gbk::FromQString(methods->itemText(7)), "降序排名");
    methods->setCurrentIndex(2);
    emit methods->activated(2);
    EXPECT_EQ(GridText(area.ZbGrid, 0, 2), "最大值");
    EXPECT_TRUE(area.Modified);

    // The formula buttons: the indicator from the editor on the object
    // sheet; its condition only once the indicator is there.
    area.ZbGrid->setItem(0, 1, new QTableWidgetItem);
    auto *button = CellEditorOf<QToolButton>(area.ZbGrid, 0, 3, "FormulaButton");
    ASSERT_TRUE(button);
    button->click();
    EXPECT_TRUE(requests.empty());
    button = CellEditorOf<QToolButton>(area.ZbGrid, 0, 1, "FormulaButton");
    ASSERT_TRUE(button);
    button->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Caption, "定义指标");
    EXPECT_EQ(requests[0].ResultType, 'F');
    EXPECT_EQ(requests[0].Report->Name, "XXB");
    EXPECT_EQ(GridText(area.ZbGrid, 0, 1), first);
    area.FormulaButton(area.ConditionGrid, 1, 1);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Caption, "定义行条件");
    EXPECT_EQ(requests[1].ResultType, 'L');
    area.ConditionGrid->item(1, 1)->setText(QString());

    // "操 作" pops up the menu of the tab that shows.
    area.Tabs->setCurrentIndex(1);
    EXPECT_EQ(area.OperationMenu(), area.IndicatorMenu);
    area.Tabs->setCurrentIndex(0);
    EXPECT_EQ(area.OperationMenu(), area.ConditionMenu);
    EXPECT_TRUE(area.ConditionMenu->findChild<QAction *>(gbk::ToQString("自定义填充")));

    // Ctrl+Insert: one more indicator (column C is free); Ctrl+Delete asks
    // and takes the current condition away.
    area.ZbGrid->setCurrentCell(0, 1);
    QTest::keyClick(area.ZbGrid, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(area.ZbGrid->rowCount(), 2);
    EXPECT_EQ(GridText(area.ZbGrid, 0, 1), "");
    EXPECT_EQ(GridText(area.ZbGrid, 1, 1), first);
    EXPECT_EQ(area.Area()->FxqRect.Right, 3);
    area.ConditionGrid->setItem(3, 1, new QTableWidgetItem(gbk::ToQString(second + ">0")));
    area.ConditionGrid->setCurrentCell(0, 1);
    QTest::keyClick(area.ConditionGrid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(area.ConditionGrid->rowCount(), 3);
    EXPECT_EQ(GridText(area.ConditionGrid, 2, 1), second + ">0");
    // Another indicator column would leave the sheet: refused.
    QTest::keyClick(area.ZbGrid, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(area.ZbGrid->rowCount(), 2);

    // "自定义填充": the sheet editor's fill on the current column.
    EXPECT_TRUE(area.ColumnFill);
    area.ColumnFill = [first](std::vector<std::string> &column, int row, const std::string &text,
                              const std::string &caption) {
      EXPECT_EQ(row, 0);
      EXPECT_EQ(text, "");
      EXPECT_EQ(caption, "填充");
      for (std::size_t r = static_cast<std::size_t>(row); r < column.size(); ++r)
        column[r] = first + ">" + std::to_string(r);
      return true;
    };
    area.ConditionGrid->setCurrentCell(0, 0);
    area.FillGrid(area.ConditionGrid);
    EXPECT_EQ(GridText(area.ConditionGrid, 0, 1), first + ">0");
    EXPECT_EQ(GridText(area.ConditionGrid, 2, 1), first + ">2");

    // The range in force: the sheet's while the box is ticked.
    area.DefaultOptionBox->setChecked(true);
    area.RefreshRange();
    EXPECT_FALSE(area.RangeButton->isEnabled());
    area.DefaultOptionBox->click();
    EXPECT_TRUE(area.RangeButton->isEnabled());
    const std::vector<std::string> texts = area.RangeTexts();
    EXPECT_EQ(texts[0].substr(0, 11), "报表期    :");
    EXPECT_EQ(texts[3].substr(0, 11), "报表户类型:");
    EXPECT_EQ(texts[4], "");
    EXPECT_EQ(gbk::FromQString(area.RangeLabels[1]->text()), texts[1]);
    // The range dialog sees the object sheet as the area's source while it
    // runs; the area keeps its own afterwards.
    area.Area()->exprpf = "B3";
    area.RangeEditor = [](taskmodel::TFXQ &edited, QWidget *) {
      EXPECT_EQ(edited.exprpf, "XXB");
      return true;
    };
    area.Modified = false;
    EXPECT_TRUE(area.EditAnalysisRange());
    EXPECT_TRUE(area.Modified);
    EXPECT_EQ(area.Area()->exprpf, "B3");

    // The indicators as text: find and replace on the memo, "文档搜索完毕!"
    // when the text holds no more.
    area.ZbGrid->item(0, 1)->setText(gbk::ToQString(second));
    area.ShowIndicatorText();
    EXPECT_EQ(gbk::FromQString(area.ZbMemo->toPlainText()),
              "SUM(" + second + ")\nMAX(" + first + ")");
    area.OpenReplaceDialog();
    ASSERT_TRUE(area.ReplaceDialog);
    area.ReplaceDialog->FindEdit->setText(QStringLiteral("b1->"));
    area.ReplaceDialog->ReplaceEdit->setText(QStringLiteral("B1->"));
    area.ReplaceDialog->FindNext();
    EXPECT_EQ(area.ZbMemo->textCursor().selectionStart(), 4);
    area.ReplaceDialog->MatchCase->setChecked(true);
    area.ReplaceDialog->FindNext();
    EXPECT_EQ(area.ZbMemo->textCursor().position(), 0);
    area.ReplaceDialog->MatchCase->setChecked(false);
    area.ReplaceDialog->ReplaceEdit->setText(QStringLiteral("XXB->"));
    area.Modified = false;
    area.ReplaceDialog->ReplaceAll();
    EXPECT_EQ(gbk::FromQString(area.ZbMemo->toPlainText()),
              "SUM(XXB->" + second.substr(4) + ")\nMAX(XXB->" + first.substr(4) + ")");
    EXPECT_TRUE(area.Modified);
    EXPECT_TRUE(testsupport::SavePicture(*area.ReplaceDialog, "TFxqDefForm_replace"));
    area.ReplaceDialog->close();

    // The titles scroll with the lines, and back.
    QString many;
    for (int i = 0; i < 200; ++i)
      many += QStringLiteral("%1\n").arg(i);
    area.show();
    area.ZbTitleMemo->setPlainText(many);
    area.ZbMemo->setPlainText(many);
    QApplication::processEvents();
    ASSERT_GT(area.ZbMemo->verticalScrollBar()->maximum(), 30);
    area.ZbMemo->verticalScrollBar()->setValue(30);
    EXPECT_EQ(area.ZbTitleMemo->verticalScrollBar()->value(), 30);
    area.ZbTitleMemo->verticalScrollBar()->setValue(12);
    EXPECT_EQ(area.ZbMemo->verticalScrollBar()->value(), 12);
    area.ZbMemo->setPlainText(gbk::ToQString("SUM(" + second + ")\nMAX(" + first + ")"));
    area.ZbTitleMemo->clear();
    ASSERT_TRUE(area.ApplyIndicatorText(true));
    area.Pages->setCurrentIndex(0);
    area.Tabs->setCurrentIndex(3);
    EXPECT_TRUE(testsupport::SavePicture(area, "TFxqDefForm_options"));
    area.Tabs->setCurrentIndex(1);
    EXPECT_TRUE(testsupport::SavePicture(area, "TFxqDefForm_grid"));
    area.close();
  });
  // The condition's button before the indicator was there; the question
  // of Ctrl+Delete; the refused column; the two searches that end; the
  // save question.
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then(AnswerButton(QMessageBox::Yes));
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then(AnswerButton(QMessageBox::Yes));
  form->RunCommand("DefFtRP");
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), forms::DefineIndicatorFirstText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(3)), formula::CannotAddIndicatorText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(4)), forms::SearchDoneText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(6)), formula::AreaModifiedText);

  const taskmodel::TFxqList &areas = b3->Sheet().Report().AnalysisAreas;
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0]->FxqRect, (taskmodel::TRect{2, 2, 3, 4}));
  ASSERT_EQ(areas[0]->Zbs.size(), 2u);
  EXPECT_EQ(areas[0]->Zbs[1]->zbname, first);
  EXPECT_EQ(areas[0]->Zbs[1]->CalcMethod, taskmodel::cmMax);
  EXPECT_FALSE(areas[0]->DeaultOption);
  EXPECT_EQ(areas[0]->CalcConditions[1], first + ">1");
}

// "分析范围设定" opens the range dialog over the design task on the area's
// own range, reading the object sheet: a condition that does not compile
// keeps it open; the chosen range is shown, stored with the area and read
// back by the runtime from the saved sheet.
TEST_F(AreaDialogTest, TheAreasOwnRangeIsSetInTheRangeDialog) {
  editor::TRPForm *b3 = OpenSheet(Task(), "B3");
  ASSERT_TRUE(b3);
  const std::string cell = FirstValueCell(commands->Window()->Task().SheetByName("XXB")->Grid());
  ASSERT_FALSE(cell.empty());
  taskmodel::TReport &report = b3->Sheet().Report();
  auto made = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
  made->FxqRect = {2, 3, 2, 3};
  const std::string indicator =
      "B1->" + FirstValueCell(commands->Window()->Task().SheetByName("B1")->Grid());
  made->CalcConditions.Add(indicator + ">0");
  made->AddIndicator(indicator, taskmodel::cmSum);
  made->DeaultOption = false;
  report.AnalysisAreas.push_back(std::move(made));
  model::TRPdatagrid &grid = b3->Sheet().Grid();
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();

  const std::string condition = cell + ">100";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &area = dynamic_cast<forms::TFxqDefForm &>(dialog);
    ASSERT_FALSE(area.IsNew());
    ASSERT_TRUE(area.RangeButton->isEnabled());
    dialogs.Then([&](QDialog &shown) {
      auto &range = dynamic_cast<analysis::forms::TfrmEditAnalyOption &>(shown);
      // The object sheet is no variable-length table: no rows page.
      EXPECT_EQ(range.PageList->count(), 4);
      range.PeriodButtons[analysis::bsAllBBQ]->click();
      range.RangeButtons[1]->click(); // the root's direct subnodes
      range.ConditionEdit->setText(gbk::ToQString(cell + "+"));
      dialogs.Then([](QDialog &box) { box.accept(); });
      range.OkButton->click();
      EXPECT_NE(range.result(), QDialog::Accepted);
      range.ConditionEdit->setText(gbk::ToQString(condition));
      range.PageList->setCurrentRow(1);
      EXPECT_TRUE(testsupport::SavePicture(range, "TFxqDefForm_range"));
      range.OkButton->click();
    });
    area.Modified = false;
    area.RangeButton->click();
    EXPECT_TRUE(area.Modified);
    EXPECT_EQ(gbk::FromQString(area.RangeLabels[1]->text()), "过滤条件  :" + condition);
    EXPECT_EQ(gbk::FromQString(area.RangeLabels[2]->text()),
              "作用范围  :" + analysis::RangeDisplayWord(analysis::brDirectNodeofRoot));
    dialogs.Then(AnswerButton(QMessageBox::Yes));
    area.close();
  });
  form->RunCommand("DefFtRP");
  std::string shown;
  for (const QString &text : dialogs.texts)
    shown += gbk::FromQString(text) + "|";
  ASSERT_EQ(dialogs.texts.size(), 4u) << shown;
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]).rfind(analysis::FilterInvalidText, 0), 0u);

  // The whole task's checks are not what this test is about.
  SetTaskCheck([](model::TRpProject &) { return true; });
  form->RunCommand("SaveAllRP");
  SetTaskCheck(nullptr);
  std::unique_ptr<taskmodel::TReport> read = taskmodel::CreateReport(&commands->Window()->Task());
  taskmodel::LoadReportFromFile(*read, commands->Window()->Task().SheetFileName("B3"));
  ASSERT_EQ(read->AnalysisAreas.size(), 1u);
  const taskmodel::TFXQ &stored = *read->AnalysisAreas[0];
  EXPECT_FALSE(stored.DeaultOption);
  const auto *option = dynamic_cast<const analysis::TFilterOption *>(stored.FilterOption());
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->BBQOption.SelectOption, analysis::bsAllBBQ);
  EXPECT_EQ(option->BBhRange, analysis::brDirectNodeofRoot);
  EXPECT_EQ(option->BtypeOption, analysis::BoAllUser);
  EXPECT_EQ(option->FilterExp.zzexp, condition);
}

// "粘贴分析区" is one undo step: the pasted area goes again.
TEST_F(AreaDialogTest, PastedAreasAreUndoneInOneStep) {
  editor::TRPForm *b3 = OpenSheet(Task(), "B3");
  ASSERT_TRUE(b3);
  taskmodel::TReport &report = b3->Sheet().Report();
  auto made = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
  made->FxqRect = {2, 3, 2, 3};
  report.AnalysisAreas.push_back(std::move(made));
  model::TRPdatagrid &grid = b3->Sheet().Grid();
  grid.SetCurrent(3, 2);
  grid.CollapseSelection();
  form->RunCommand("copyfxq");
  grid.SetCurrent(5, 3);
  form->RunCommand("pastefxq");
  ASSERT_EQ(b3->Sheet().Report().AnalysisAreas.size(), 2u);
  form->RunCommand("undo");
  // The undo reads the sheet back: the window's sheet now holds one area.
  editor::TRPForm *shown =
      commands->Window()->WindowOf(*commands->Window()->Task().SheetByName("B3"));
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->Sheet().Report().AnalysisAreas.size(), 1u);
  EXPECT_EQ(shown->Sheet().Report().AnalysisAreas[0]->FxqRect, (taskmodel::TRect{2, 3, 2, 3}));
}

} // namespace
} // namespace designer::shell

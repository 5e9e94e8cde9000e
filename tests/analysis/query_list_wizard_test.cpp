// The query-list wizard: its rules on the list task without a window, and
// the wizard driven from the main window on the demo task, where the list
// report it defines is built, shown with its rows and edited again.
#include "analysis/forms/query_list_wizard_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "analysis/analysis_install.h"
#include "analysis/areas/indicator_rules.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/group_basis_form.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_group.h"
#include "analysis/lists/list_objects.h"
#include "analysis/lists/query_list_wizard.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace {

// Picker lines join an indicator's name, caption and method word with this single byte. A line may
// also stop after the name, as "FIX->B2" does in the fault cases.
const std::string kWizardSep(1, '\x02');

// --- The rules ----------------------------------------------------------------------

class QueryListWizardModel : public ::testing::Test {
protected:
  // Builds from the bottom up: the query points into the host's task, and the wizard is made from
  // the host's calc and the query, so neither may be created before the host. Each rules test
  // therefore starts with two picked rows, FIX->B2 at index 0 and FIX->B3 at index 1, and the row
  // indexes used in the tests count from there.
  void SetUp() override {
    analysis::InstallAnalysis();
    folder = samples::builder::BuildTask(dir.path(), listtest::ListTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // The fixture keeps the query itself and hands the wizard a reference, which lets a test read
    // the wizard's options back from it after ApplyToQuery.
    query = std::make_unique<taskmodel::TListQuery>(nullptr, host->task.get());
    wizard = std::make_unique<analysis::TQueryListWizard>(*host->calc, nullptr, *query, true);
    wizard->TakePickerLines({"FIX->B2" + kWizardSep + "收入" + kWizardSep + "求和",
                             "FIX->B3" + kWizardSep + "人数" + kWizardSep + "最大值"});
  }
  // Releases in the reverse order of SetUp, because the wizard was made from the query and the
  // query from the host's task. The two registrations belong to no member of the fixture, so they
  // are cleared by hand and do not carry over to the next test.
  void TearDown() override {
    wizard.reset();
    query.reset();
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
  // Returns the names in row order, so one comparison checks which rows exist and where they
  // stand.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const analysis::TWizardColumn &row : wizard->Rows())
      names.push_back(row.Name);
    return names;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<taskmodel::TListQuery> query;
  std::unique_ptr<analysis::TQueryListWizard> wizard;
};

TEST_F(QueryListWizardModel, PickedRowsAndTheUnitRowsMakeTheColumns) {
  EXPECT_TRUE(wizard->Redefined);
  EXPECT_EQ(wizard->Rows()[0].Method, "") << "求和 shows as an empty cell";
  EXPECT_EQ(wizard->Rows()[1].Method, "最大值");
  EXPECT_EQ(wizard->Sources().size(), 1u);
  EXPECT_FALSE(wizard->SourcesVisible());
  EXPECT_EQ(wizard->Sources()[0].Caption, analysis::AllFromUnitReportText);

  // Ticked twice, one code row; the name row comes after it.
  wizard->SetNeedCode(true);
  // The repeated call must change nothing; a second "ID()" row would make the name list below
  // differ.
  wizard->SetNeedCode(true);
  wizard->SetNeedName(true);
  // The unit name's cell is composed from the task's own settings, in the same report->cell form
  // as the picked indicators.
  const std::string nameCell = host->task->UnitReportName + "->" + host->task->UnitNameCell;
  // Unit rows go in front of the picked ones, code before name, which moves FIX->B2 from index 0
  // to index 2.
  EXPECT_EQ(Names(), (std::vector<std::string>{"ID()", nameCell, "FIX->B2", "FIX->B3"}));
  EXPECT_EQ(wizard->Rows()[1].Caption, analysis::UnitNameRowCaption);
  wizard->SetNeedCode(false);
  EXPECT_FALSE(wizard->HasCodeRow());
  EXPECT_TRUE(wizard->HasNameRow());
  // With the code row gone the name row is at index 0. The second argument is the index the row
  // ends on: name, B2, B3 becomes B2, B3, name.
  wizard->MoveRow(0, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"FIX->B2", "FIX->B3", nameCell}));
  // PickerLines is the inverse of TakePickerLines: caption and method come back in the same
  // format, so a second visit to the picker loses neither.
  EXPECT_EQ(wizard->PickerLines()[1], "FIX->B3" + kWizardSep + "人数" + kWizardSep + "最大值");

  analysis::TQueryListDefinition definition;
  // One call fills two targets: the columns go into the definition, while the title, the totals
  // flag and the other options go into the fixture's query.
  wizard->ApplyToQuery(definition);
  ASSERT_EQ(definition.Columns.size(), 3u);
  // The method word shown in the row, 最大值, has become the numeric method code; the order of the
  // columns is that of the rows after the move.
  EXPECT_EQ(definition.Columns[1].Method, analysis::lmMax);
  EXPECT_EQ(definition.Columns[2].Caption, analysis::UnitNameRowCaption);
  EXPECT_TRUE(query->Redefined);
  EXPECT_TRUE(query->NeedTotalRow);
  EXPECT_EQ(query->PlanarRpf, "");
  EXPECT_EQ(query->Title, "清单列表1");
}

TEST_F(QueryListWizardModel, TopRowsNeedASortIndicator) {
  // Without a sort indicator every row is shown.
  wizard->SetShowAll(false);
  // The request to limit the rows was turned down, not stored for later: ShowAll is still true
  // after SetShowAll(false).
  EXPECT_TRUE(wizard->ShowAll);
  EXPECT_FALSE(wizard->TopRowsEnabled());

  // Assigned straight to the field, with stray blanks and a trailing semicolon, to show that
  // AddSortIndicator tidies the text it extends.
  wizard->SortText = " FIX->B2 ;";
  // The argument is a row index: 1 appends FIX->B3, and 0 names FIX->B2, which is already in the
  // text and is not added twice.
  wizard->AddSortIndicator(1);
  wizard->AddSortIndicator(0);
  EXPECT_EQ(wizard->SortText, "FIX->B2;FIX->B3");
  wizard->SetShowAll(false);
  EXPECT_FALSE(wizard->ShowAll);
  EXPECT_TRUE(wizard->TopRowsEnabled());
  EXPECT_FALSE(wizard->SmallGroupLimitEnabled());
  // The first call also copies 5 into SmallGroupLimit, which is still 0. The second is cut to
  // MaxListTopRows and leaves the limit at 5, since it is no longer 0.
  wizard->SetTopRows(5);
  wizard->SetTopRows(1000000);
  EXPECT_EQ(wizard->TopRows, analysis::MaxListTopRows);
  EXPECT_EQ(wizard->SmallGroupLimit, 5) << "copied only while the limit is 0";
  wizard->HideSmallGroups = true;
  EXPECT_TRUE(wizard->SmallGroupLimitEnabled());

  analysis::TQueryListDefinition definition;
  wizard->Descending = true;
  wizard->ApplyToQuery(definition);
  EXPECT_TRUE(query->ReturnTop);
  EXPECT_EQ(query->ReturnRecords, analysis::MaxListTopRows);
  // The query stores the opposite sense of the wizard's option: HideSmallGroups set to true
  // arrives as DisplayReturnRecords false, with the limit of 5 beside it.
  EXPECT_FALSE(query->DisplayReturnRecords);
  EXPECT_EQ(query->DisplayReturnRecordsLimit, 5);
  EXPECT_TRUE(query->Descending);
  EXPECT_EQ(query->SortZbs, "FIX->B2;FIX->B3");

  // Removing the last sort indicator turns ShowAll back on, because a top-rows limit without an
  // order is not allowed to stand.
  wizard->SetSortText("");
  EXPECT_TRUE(wizard->ShowAll);
}

TEST_F(QueryListWizardModel, OkNamesTheFirstFault) {
  // An empty refusal means the form is accepted. A name made of blanks counts as no indicator,
  // blanks around a sort name are ignored, and a trailing semicolon leaves an empty name that is
  // refused with nothing after the colon.
  struct Case {
    std::vector<std::string> lines;
    const char *sort;
    std::string refusal;
  } cases[] = {
      {{}, "", analysis::NoListIndicatorsText},
      {{"  " + kWizardSep + "空"}, "", analysis::NoListIndicatorsText},
      {{"FIX->B2"}, " FIX->B2 ", ""},
      {{"FIX->B2", "FIX->B3"}, "FIX->B2;XX", "非法排序指标:XX"},
      {{"FIX->B2"}, "FIX->B2;", "非法排序指标:"},
  };
  // All cases share one wizard, so each replaces both the picked lines and the sort text;
  // otherwise a fault from the previous case could answer for this one.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sort);
    wizard->TakePickerLines(c.lines);
    wizard->SetSortText(c.sort);
    EXPECT_EQ(wizard->CheckForm(), c.refusal);
  }
  // The formula lacks its right operand. Only the refusal is checked here, not its wording.
  wizard->TakePickerLines({"FIX->B2+"});
  wizard->SetSortText("");
  EXPECT_NE(wizard->CheckForm(), "");

  // A sound indicator and an empty sort text come first, so that the group formula is the one
  // fault left for CheckForm to name.
  wizard->TakePickerLines({"FIX->B2"});
  wizard->SetNeedGroup(true);
  analysis::TQueryListDefinition definition;
  taskmodel::TGroupDefCell broken;
  broken.SelectExp.zzexp = "FIX->B2+";
  // The first argument selects the level: false is the primary group, true the secondary.
  wizard->TakeGroup(false, broken);
  EXPECT_EQ(wizard->CheckForm(), "分组依据公式FIX->B2+有误!");
}

TEST_F(QueryListWizardModel, GroupingAndTheTotalsRowExcludeEachOther) {
  EXPECT_TRUE(wizard->NeedTotalRow);
  EXPECT_FALSE(wizard->GroupControlsEnabled());
  // The return value tells the caller to open the grouping dialog now. Switching grouping on has
  // already cleared the totals row by then.
  EXPECT_TRUE(wizard->SetNeedGroup(true)) << "the grouping dialog opens at once";
  EXPECT_FALSE(wizard->NeedTotalRow);
  wizard->NeedRowNumber = true;
  EXPECT_TRUE(wizard->SetNeedSubGroup(true));
  EXPECT_TRUE(wizard->SubGroupButtonEnabled());

  taskmodel::TGroupDefCell primary, secondary;
  primary.SelectExp.zzexp = "UL->B2";
  primary.CodeGroup = "分组";
  secondary.SelectExp.zzexp = "FIX->B3";
  wizard->TakeGroup(false, primary);
  wizard->TakeGroup(true, secondary);
  // GroupCopy hands out a single level with next left null, although a secondary group has been
  // taken too; the two are linked only when the query is written.
  EXPECT_EQ(wizard->GroupCopy(false)->SelectExp.zzexp, "UL->B2");
  EXPECT_EQ(wizard->GroupCopy(false)->next, nullptr) << "one level at a time";
  analysis::TQueryListDefinition grouped;
  // ApplyToQuery chains the levels: the primary becomes GroupDef and the secondary its next.
  wizard->ApplyToQuery(grouped);
  ASSERT_NE(grouped.GroupDef, nullptr);
  EXPECT_EQ(grouped.GroupDef->CodeGroup, "分组");
  ASSERT_NE(grouped.GroupDef->next, nullptr);
  EXPECT_EQ(grouped.GroupDef->next->SelectExp.zzexp, "FIX->B3");
  EXPECT_TRUE(query->NeedRowNumber);
  EXPECT_FALSE(query->NeedTotalRow);

  // A secondary dialog cancelled from its box leaves one level.
  wizard->GroupDialogCancelled(true, true);
  // The same definition is reused on purpose: applying again must replace the old chain, not leave
  // the earlier secondary level hanging on it.
  wizard->ApplyToQuery(grouped);
  EXPECT_EQ(grouped.GroupDef->next, nullptr);

  // The exclusion works in this direction too, and the row number option, which goes with
  // grouping, is dropped along with it.
  wizard->SetNeedTotalRow(true);
  EXPECT_FALSE(wizard->NeedGroup);
  EXPECT_FALSE(wizard->NeedRowNumber);
  wizard->ApplyToQuery(grouped);
  // With grouping off, the definition filled earlier is reset to null, so a stale group cannot
  // reach the report.
  EXPECT_EQ(grouped.GroupDef, nullptr);
  EXPECT_TRUE(query->NeedTotalRow);

  // The primary dialog cancelled from its box: no grouping after all; from
  // its button: the grouping stays.
  wizard->SetNeedGroup(true);
  // The second argument says whether the dialog was opened by ticking the box. With false the tick
  // was there before and survives the cancel; with true it is taken back.
  wizard->GroupDialogCancelled(false, false);
  EXPECT_TRUE(wizard->NeedGroup);
  wizard->GroupDialogCancelled(false, true);
  EXPECT_FALSE(wizard->NeedGroup);
}

// --- The main window ------------------------------------------------------------------

class QueryListWizardWindow : public runtime::testing::TCommandFixture {
protected:
  // A static member hides the base one instead of extending it, so the base setup must be called
  // explicitly. The commands installed here are needed before a test can trigger "aNewQueryList"
  // or "aeditListQuery".
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  void SetUp() override {
    runtime::testing::TCommandFixture::SetUp();
    // Done after the base SetUp, so the hook is empty when the test body starts, whatever that
    // setup left in it.
    Book().RunUnderWait = nullptr;
  }
  static analysis::forms::TQueryListWizardForm &Wizard(QDialog &dialog) {
    // A cast to a reference throws std::bad_cast when some other dialog turns up, so a script that
    // is out of step cannot go on with the wrong window.
    return dynamic_cast<analysis::forms::TQueryListWizardForm &>(dialog);
  }
  static std::string Cell(QTableWidget &grid, int row, int col) {
    // QTableWidget returns null for a cell that never got an item; such a cell reads as empty
    // text.
    return grid.item(row, col) ? gbk::FromQString(grid.item(row, col)->text()) : std::string();
  }
  // The rows the workbook's grid shows, as its copy gives them.
  std::string ShownRows() {
    // Without a current sheet or a grid the result is an empty string, which makes the searches
    // for a unit name fail. Otherwise all rows are selected first, since the copy takes the
    // selection, and that selection stays behind.
    sheet::model::TBookSheet *sheet = Book().CurrentSheet();
    if (!sheet || !sheet->Grid)
      return std::string();
    sheet->Grid->SelectAllRows();
    return sheet->Grid->CopyRowsText();
  }
  std::vector<std::string> Heads(taskmodel::TReport &report) {
    std::vector<std::string> heads;
    for (int c = 0; c < report.ColCount; ++c)
      heads.push_back(report.CellAt(0, c)->MainCell()->Text);
    return heads;
  }
};

TEST_F(QueryListWizardWindow, ANewListIsBuiltShownWithItsRowsAndEditedAgain) {
  GoToFirm();
  // The cell shown here is the one the new wizard starts with: its first row is LRB->B2.
  Show("LRB", "B2");
  testsupport::TScriptedDialogs dialogs;
  // Steps are queued before the action is triggered and run one per dialog, in the order the
  // dialogs open. A dialog opened by a click inside a step is served by the next step while the
  // first is still running.
  dialogs.Then([](QDialog &dialog) {
    auto &wizard = Wizard(dialog);
    EXPECT_EQ(gbk::FromQString(wizard.windowTitle()), analysis::QueryListWizardCaption);
    EXPECT_EQ(Cell(*wizard.Grid, 0, 1), "LRB->B2");
    EXPECT_EQ(gbk::FromQString(wizard.TitleEdit->text()), "清单列表1");
    // The name row is inserted at the top, which pushes LRB->B2 down to row 1.
    wizard.NeedNameCheckBox->click();
    EXPECT_EQ(Cell(*wizard.Grid, 0, 2), analysis::UnitNameRowCaption);
    wizard.needorderCheckBox->click();
    wizard.SortZbEdit->setText("XX");
    // QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand
    // to let the wizard take the new text.
    emit wizard.SortZbEdit->textEdited(wizard.SortZbEdit->text());
    wizard.OkButton->click(); // refused: the wizard stays open
    EXPECT_NE(wizard.result(), QDialog::Accepted);
    wizard.SortZbEdit->clear();
    emit wizard.SortZbEdit->textEdited(QString());
    // Row 1 is LRB->B2 now that the unit name stands in row 0; the query's SortZbs is checked for
    // it further down.
    wizard.ChooseSortIndicator(1);
    wizard.Pages->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::SavePicture(wizard, "TQueryListWizardForm"));
    wizard.Pages->setCurrentIndex(1);
    EXPECT_TRUE(testsupport::SavePicture(wizard, "TQueryListWizardForm-advanced"));
    wizard.OkButton->click();
  });
  // Answers the refusal box, which opens inside the wizard's first OK click.
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aNewQueryList").trigger();
  // Index 0 belongs to the wizard and index 1 to the refusal box. Exactly two entries also shows
  // that the second OK raised no further box.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "非法排序指标:XX");

  taskmodel::TReport *list = Book().CurrentReport();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Name, "Query0");
  EXPECT_EQ(list->Kind, taskmodel::rkList);
  EXPECT_EQ(Heads(*list), (std::vector<std::string>{"序号", "单位名称", "营业收入"}));
  auto *query = dynamic_cast<taskmodel::TListQuery *>(list->AnalyseObj.get());
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->SortZbs, "LRB->B2");
  // The workbook shows the rows the list analysis wrote: the firms of the
  // district, smallest income first.
  const int rows = analysis::CountPlanarRows(form.Session().Calc(), *list);
  EXPECT_GT(rows, 1);
  const std::string shown = ShownRows();
  EXPECT_NE(shown.find(demo.units[1].name), std::string::npos) << shown;
  EXPECT_LT(shown.find(demo.units[1].name), shown.find(demo.units[2].name));
  EXPECT_TRUE(testsupport::SavePicture(form, "QueryListReport"));

  // Edited: the serial numbers go, the rest stays.
  dialogs.Then([](QDialog &dialog) {
    // The wizard is filled from the stored query this time. The grid has two rows, unit name and
    // income, because the serial number is an option and not a row.
    auto &wizard = Wizard(dialog);
    EXPECT_EQ(gbk::FromQString(wizard.TitleEdit->text()), "清单列表1");
    EXPECT_TRUE(wizard.needorderCheckBox->isChecked());
    EXPECT_TRUE(wizard.needhjCheckBox->isChecked());
    EXPECT_EQ(wizard.Grid->rowCount(), 2);
    EXPECT_EQ(gbk::FromQString(wizard.SortZbEdit->text()), "LRB->B2");
    wizard.needorderCheckBox->click();
    wizard.OkButton->click();
  });
  Act("aeditListQuery").trigger();
  // The same report object is altered in place, so the pointer taken before the edit is still the
  // current report.
  EXPECT_EQ(Book().CurrentReport(), list);
  EXPECT_EQ(Heads(*list), (std::vector<std::string>{"单位名称", "营业收入"}));
  EXPECT_EQ(analysis::CountPlanarRows(form.Session().Calc(), *list), rows);
  EXPECT_NE(ShownRows().find(demo.units[1].name), std::string::npos);
}

TEST_F(QueryListWizardWindow, GroupingOpensItsDialogAtOnceAndGroupsTheRows) {
  Show("LRB", "B2");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &wizard = Wizard(dialog);
    wizard.Pages->setCurrentIndex(1);
    EXPECT_FALSE(wizard.groupCellBtn->isEnabled());
    // The click returns only after the grouping dialog has been answered by the next step, so the
    // checks below see the state with the group already taken.
    wizard.needGroupcellCheckBox->click(); // the grouping dialog comes next
    EXPECT_TRUE(wizard.needGroupcellCheckBox->isChecked());
    EXPECT_FALSE(wizard.needhjCheckBox->isChecked());
    EXPECT_TRUE(wizard.needrowindexCheckBox->isEnabled());
    wizard.needrowindexCheckBox->click();
    // Opens a third dialog, which the last queued step rejects; the steps must stay in this order,
    // grouping before range.
    wizard.Button3->click(); // the analysis range, left as it is
    wizard.OkButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &basis = dynamic_cast<analysis::forms::TfrmEditGroupdefCell &>(dialog);
    // As with the sort field, setText alone does not emit textEdited, so the signal follows by
    // hand.
    basis.SelectExpEdit->setText(QStringLiteral("FMB->B5"));
    emit basis.SelectExpEdit->textEdited(basis.SelectExpEdit->text());
    basis.TypeButtons[2]->click();
    basis.OkButton->click();
  });
  dialogs.Then([](QDialog &range) { range.reject(); });
  Act("aNewQueryList").trigger();

  taskmodel::TReport *list = Book().CurrentReport();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Kind, taskmodel::rkList);
  EXPECT_EQ(Heads(*list), (std::vector<std::string>{"分组", "行次", "营业收入"}));
  // The two rows are the heading and the data row; a totals row would make three.
  EXPECT_EQ(list->RowCount, 2) << "grouped lists have subtotal rows instead of a totals row";
  EXPECT_TRUE(analysis::IsGroupedList(*list));
  EXPECT_GT(analysis::CountPlanarRows(form.Session().Calc(), *list), 0);
  EXPECT_NE(ShownRows().find("173"), std::string::npos);
  // The grouping column shows its levels indented, four blanks a level.
  std::vector<std::string> groups;
  // A form can hold several grid panes, so the one showing this list is picked by the address of
  // its report. If none matches, groups stays empty and the comparison below fails.
  for (sheet::TVarGridPane *pane : form.findChildren<sheet::TVarGridPane *>())
    if (&pane->Grid().Report() == list)
      for (int row = 0; row < 3 && row < pane->Grid().RowCount(); ++row)
        groups.push_back(pane->Grid().GetDisplayText(row, 0));
  // The total stands at level 0 without blanks, the group 173 at level 1 with four, and the unit
  // at level 2 with eight.
  EXPECT_EQ(groups, (std::vector<std::string>{"合计", "    173", "        " + demo.units[1].name}));
  EXPECT_TRUE(testsupport::SavePicture(form, "QueryListReport-grouped"));
}

TEST_F(QueryListWizardWindow, AVariableLengthTableIsCopiedAndReopensAsTheTemplate) {
  testsupport::TScriptedDialogs dialogs;
  Show("LRB", "B2");
  dialogs.Then([](QDialog &dialog) {
    auto &wizard = Wizard(dialog);
    // isVisibleTo asks whether the button would show if the wizard did, so the answer does not
    // depend on the window being on screen.
    ASSERT_TRUE(wizard.SelectPlanarBtn->isVisibleTo(&wizard));
    wizard.SelectPlanarBtn->click(); // the sheet shows a fixed table
    // The refused click must not leave the button pressed, or the wizard would claim a template it
    // does not have.
    EXPECT_FALSE(wizard.SelectPlanarBtn->isChecked());
    wizard.CancelButton->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aNewQueryList").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), analysis::NotPlanarReportText);
  EXPECT_EQ(Book().CurrentReport()->Name, "LRB") << "cancelled: nothing built";

  Show("CPMX");
  dialogs.Then([](QDialog &dialog) {
    auto &wizard = Wizard(dialog);
    wizard.SelectPlanarBtn->click();
    EXPECT_TRUE(wizard.SelectPlanarBtn->isChecked());
    // While a template supplies the columns, adding indicators by hand is disabled; the three grid
    // rows come from CPMX.
    EXPECT_FALSE(wizard.SpAddCel->isEnabled());
    EXPECT_EQ(Cell(*wizard.Grid, 0, 1), "CPMX->A3");
    EXPECT_EQ(wizard.Grid->rowCount(), 3);
    EXPECT_EQ(wizard.RpfcomboBox->currentText().left(4), QStringLiteral("CPMX"));
    wizard.OkButton->click();
  });
  Act("aNewQueryList").trigger();
  taskmodel::TReport *list = Book().CurrentReport();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Kind, taskmodel::rkList);
  auto *query = dynamic_cast<taskmodel::TListQuery *>(list->AnalyseObj.get());
  ASSERT_NE(query, nullptr);
  // The query remembers the template by name, and from this the wizard opened below shows the
  // button pressed again.
  EXPECT_EQ(query->PlanarRpf, "CPMX");

  dialogs.Then([](QDialog &dialog) {
    auto &wizard = Wizard(dialog);
    EXPECT_TRUE(wizard.SelectPlanarBtn->isChecked());
    wizard.CancelButton->click();
  });
  Act("aeditListQuery").trigger();
  EXPECT_EQ(Book().CurrentReport(), list) << "the list is shown again";

  // The workbook stays usable while the wizard is open: a list deleted
  // meanwhile is not written to when the wizard closes.
  const std::string name = list->Name;
  dialogs.Then([this, list](QDialog &dialog) {
    // Deletes the list while its own wizard is open, then accepts; the OK must neither write to
    // the deleted report nor bring it back.
    Book().DeleteRpt(list);
    Wizard(dialog).OkButton->click();
  });
  Act("aeditListQuery").trigger();
  EXPECT_EQ(taskmodel::FileReportOf(Task(), name), nullptr);
}

} // namespace

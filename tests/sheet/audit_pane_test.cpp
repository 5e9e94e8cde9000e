/*
 * Checks the audit pane from its model up to the widget. The fixture sets up a small task with
 * failing checks; Fill audits a report and hands the failures to the model, whose list lines,
 * details, cell marks and notes the tests then read. Notes need UseDetailNotes first, which
 * attaches a store over the detail table, and a repeated Fill shows whether a note outlives the
 * run that it was typed in. The last test puts TAuditPane on the same model and works it through
 * focus, key and mouse events.
 */
#include "sheet/model/audits/audit_pane_model.h"

#include <gtest/gtest.h>

#include "taskmodel/report_files/report_audits.h"
#include "tests/calc/calc_task_fixture.h"

namespace {

// LRB holds A2 = -1 ("收入") and B2 = 5; its checks are A2>B2 (graded),
// A2+B2>=10 (reasonableness) and a check without comparison.
class AuditPaneModelTest : public calctest::CalcTaskFixture {
protected:
  // The values make both comparisons fail with the same gap: A2>B2 compares -1 with 5, and
  // A2+B2>=10 compares 4 with 10, so each difference is -6.
  AuditPaneModelTest() {
    audit = std::make_unique<calc::TTaskAudit>(*calc);
    task->SetAuditScope(2);
    for (taskmodel::TDataCell *cell : Report("LRB").DataCells)
      cell->AllowNull = true;
    rtl::TStringList lines;
    lines.Add("11A2>B2\t\tSH000001\tA2 too low");
    lines.Add("10A2+B2>=10\t\tSH000002\tsum too low");
    lines.Add("11ISFILLED(\"ZCB\")\t\tSH000003\tZCB empty");
    taskmodel::RebuildAuditItems(Report("LRB"), lines);
    Cell("LRB", "A2").SetValue("-1");
    // A cell with a field name appears under it in the details, so A2 reads "收入=-1" while B2,
    // which gets no name here, reads "B2=5".
    Cell("LRB", "A2").EditExtras().DBFieldName = "收入";
    Cell("LRB", "B2").SetValue("5");
    model = std::make_unique<sheet::model::TAuditPaneModel>(*calc, *audit);
  }
  // Runs one audit and rebuilds the model's entries from it. Without the Clear, entries of earlier
  // runs would stay in the list, and the tests that call this repeatedly would find the wrong
  // counts and indexes.
  void Fill(taskmodel::TReport &report) {
    std::vector<calc::TAuditResultEntry> failures;
    audit->AuditReport(report, true, &failures);
    model->Clear();
    model->AddReportResults(report, failures);
  }
  // Notes in the audit detail table SHMX for U1 in March; LRB gets the
  // checks given (notes allowed) and is audited.
  void UseDetailNotes(const std::vector<std::string> &checks) {
    task->Options().AuditDetailRpt = "SHMX";
    // The key function always returns the same unit key, so a note saved after one run is looked
    // up under the same key in the next. The fixture keeps ownership of the store; the model gets
    // a plain pointer.
    store = std::make_unique<sheet::model::TAuditDetailNoteStore>(*audit->AuditDetail(), [] {
      return sheet::model::TAuditDetailNoteStore::TUnitKey{"202403--", "U1", "0"};
    });
    model->SetNoteStore(store.get());
    rtl::TStringList lines;
    for (const std::string &check : checks)
      lines.Add(check);
    // The given checks take the place of the three from the constructor, so one line here leads to
    // one entry in the model.
    taskmodel::RebuildAuditItems(Report("LRB"), lines);
    Fill(Report("LRB"));
  }
  // The model and the store are built on the audit object. Declared first, it is destroyed after
  // them.
  std::unique_ptr<calc::TTaskAudit> audit;
  std::unique_ptr<sheet::model::TAuditPaneModel> model;
  std::unique_ptr<sheet::model::TAuditDetailNoteStore> store;
};

TEST_F(AuditPaneModelTest, EntriesShowMessageFormulaBothSidesAndTheCellsRead) {
  Fill(Report("LRB"));
  const auto &items = model->Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].ListText, std::string(calc::GradedMark) + "LRB：A2 too low 审核公式:A2>B2");
  EXPECT_EQ(items[0].RelatedCells, "LRB->A2/LRB->B2");
  EXPECT_EQ(items[0].Detail, "公式左边：收入=-1\r\n公式右边：B2=5\r\n左右差额：-6");
  EXPECT_EQ(items[1].Detail, "公式左边：收入+B2=4\r\n公式右边：10\r\n左右差额：-6");
  // ISFILLED has no left and right side to compare, so the detail lists related figures instead of
  // a difference.
  EXPECT_EQ(items[2].Detail.substr(0, std::string("相关指标：").size()), "相关指标：");
  EXPECT_EQ(model->DetailText(0), "审核公式：  A2>B2\r\n审核提示：  LRB()：A2 too low\r\n"
                                  "详细信息：公式左边：收入=-1\r\n公式右边：B2=5\r\n左右差额：-6");

  // Formulas hidden: the list line and the detail leave them out.
  model->ShowFormulas = [] { return false; };
  // The report is filled again after the switch so that the list lines are built with formulas
  // hidden.
  Fill(Report("LRB"));
  EXPECT_EQ(model->Items()[0].ListText, std::string(calc::GradedMark) + "LRB：A2 too low");
  EXPECT_EQ(model->DetailText(0).substr(0, std::string("审核提示").size()), "审核提示");

  // The selected check marks the cells it reads.
  ASSERT_EQ(model->MarkCells(0), &Report("LRB"));
  EXPECT_EQ(Report("LRB").CellByRef("A2")->MainCell()->Mark, 2);
  EXPECT_EQ(Report("LRB").CellByRef("B2")->MainCell()->Mark, 2);
  model->ClearMarks(0);
  EXPECT_EQ(Report("LRB").CellByRef("A2")->MainCell()->Mark, 0);
}

TEST_F(AuditPaneModelTest, AVariableLengthTableWithoutRecordsGivesOnlyThePlaceholder) {
  model->Clear();
  // The failure list is empty, yet one entry must appear: the hint that stands in for results,
  // which takes no note.
  model->AddReportResults(Report("MXB"), {});
  ASSERT_EQ(model->Items().size(), 1u);
  // Eight bytes cover the prefix because the two Chinese characters take two bytes each in GBK,
  // followed by the four of "MXB,".
  EXPECT_EQ(model->Items()[0].ListText.substr(0, 8), "报表MXB,");
  EXPECT_EQ(model->Items()[0].Detail, sheet::model::PlanarRowHintText);
  EXPECT_FALSE(model->NoteEditable(0));
}

TEST_F(AuditPaneModelTest, NotesAreStoredAndFoundAgainByTheNextRun) {
  UseDetailNotes({"11A2>B2\t\tSH000001\ttrue\t\tA2 too low"});
  ASSERT_EQ(model->Items().size(), 1u);
  ASSERT_TRUE(model->NoteEditable(0));
  EXPECT_EQ(model->NoteText(0), sheet::model::AuditNotePlaceholder);

  // The rows build on each other: the first stores the trimmed text, the second must leave that
  // note untouched, and the third removes it so that the placeholder returns.
  struct Step {
    std::string typed, foundAfterwards;
  } steps[] = {
      {"  数据属实 ", "数据属实"},
      {std::string(sheet::model::AuditNotePlaceholder) + "x", "数据属实"}, // placeholder: kept
      {"", sheet::model::AuditNotePlaceholder},                            // blank: deleted
  };
  for (const Step &step : steps) {
    model->SaveNote(0, step.typed);
    Fill(Report("LRB"));
    EXPECT_EQ(model->NoteText(0), step.foundAfterwards) << step.typed;
  }
}

TEST(AuditPaneTexts, SideDifferencesKeepTheLongerDecimals) {
  // 1.25 against 1.2 gives 0.05 with two decimals, the longer of both sides. Text that is no
  // number counts as 0, so "x" against 2 gives -2, and equal sides give a plain 0.
  struct Case {
    std::string left, right, shown;
  } cases[] = {
      {"10.5", "3", "左右差额：7.5"},
      {"1.25", "1.2", "左右差额：0.05"},
      {"x", "2", "左右差额：-2"},
      {"100", "100.00", "左右差额：0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sheet::model::FormatSideDifference(c.left, c.right), c.shown) << c.left << c.right;
  // Names are trimmed, put in upper case and joined with a semicolon.
  EXPECT_EQ(sheet::model::JoinCellNames({" a2", "lrb->b3 "}), "A2;LRB->B3");
}

} // namespace

// --- The pane on screen --------------------------------------------------------

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest/QTest>

#include "platform/gbk/qstring_codec.h"
#include "sheet/audits/audit_pane.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

TEST_F(AuditPaneModelTest, PaneListsFailuresMarksCellsAndKeepsTheTypedNote) {
  testsupport::EnsureApplication("sheet_tests");
  UseDetailNotes(
      {"11A2>B2\t\tSH000001\ttrue\t\tA2 too low", "10A2+B2>=10\t\tSH000002\ttrue\t\tsum too low"});

  sheet::TAuditPane pane(*model);
  std::vector<std::string> shown;
  // The callback has to be in place before RefreshList, because selecting the first entry there
  // already asks for its report to be shown.
  pane.ShowReport = [&](taskmodel::TReport &report) { shown.push_back(report.Name); };
  pane.SetResultCaption("LRB");
  pane.resize(640, 420);
  pane.show();
  pane.RefreshList();
  ASSERT_EQ(pane.List()->count(), 2);
  EXPECT_EQ(pane.Selected(), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"LRB"});
  EXPECT_EQ(Report("LRB").CellByRef("B2")->MainCell()->Mark, 2);
  EXPECT_TRUE(gbk::FromQString(pane.DetailBox()->toPlainText()).find("左右差额：-6") !=
              std::string::npos);

  // Entering the box drops the placeholder; the typed note is stored when
  // another entry is selected and comes back with the next run.
  pane.SetDetailsShown(true);
  pane.NoteBox()->setFocus();
  // A window that is not active need not receive a focus event from setFocus, so one is sent by
  // hand to trigger the clearing of the placeholder.
  QFocusEvent focusIn(QEvent::FocusIn);
  QApplication::sendEvent(pane.NoteBox(), &focusIn);
  EXPECT_TRUE(pane.NoteBox()->toPlainText().isEmpty());
  QTest::keyClicks(pane.NoteBox(), "checked");
  // Item views take mouse events on their viewport, and visualItemRect gives its rectangle in
  // viewport coordinates.
  QTest::mouseClick(pane.List()->viewport(), Qt::LeftButton, {},
                    pane.List()->visualItemRect(pane.List()->item(1)).center());
  EXPECT_EQ(pane.Selected(), 1);
  // The second entry is the reasonableness check, which marks its cells with 1, where the graded
  // one marked them with 2.
  EXPECT_EQ(Report("LRB").CellByRef("B2")->MainCell()->Mark, 1);
  testsupport::SavePicture(pane, "audit_pane");
  Fill(Report("LRB"));
  EXPECT_EQ(model->NoteText(0), "checked");

  // Saving: replace, or append to what the file holds.
  testsupport::TempDir dir;
  const std::string path = dir.file("results.txt");
  testsupport::WriteFileBytes(path, "old\r\n");
  pane.ChooseSaveFile = [&] { return path; };
  // The first pass replaces "old" with the results, the second appends the same results, so the
  // file must consist of two equal halves.
  for (bool append : {false, true}) {
    pane.AskAppend = [append] { return append; };
    pane.SaveResults();
  }
  const std::string saved = testsupport::ReadFileBytes(path);
  EXPECT_EQ(saved.find("old"), std::string::npos);
  EXPECT_EQ(saved, saved.substr(0, saved.size() / 2) + saved.substr(0, saved.size() / 2));

  pane.CloseResults();
  EXPECT_EQ(pane.List()->count(), 0);
  EXPECT_EQ(Report("LRB").CellByRef("A2")->MainCell()->Mark, 0);
}

} // namespace

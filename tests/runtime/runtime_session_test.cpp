// The runtime's session on the demo task, as `Ostrel <folder>` opens it:
// the start position, automatic saving, the close guard, the shown report
// formulas read, a stopped run, and the messages of the parts this version
// lacks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <string>

#include "calc/report_calc.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "runtime/missing_parts.h"
#include "runtime/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "share/api/model/messenger.h"
#include "share/api/tables/report_table.h"
#include "share/api/task/task.h"
#include "share/api/task/task_facts.h"
#include "sheet/audit_book_view.h"
#include "sheet/audit_pane.h"
#include "sheet/book_var_grid.h"
#include "sheet/book_window.h"
#include "sheet/model/audit_book.h"
#include "sheet/model/audit_fill_notes.h"
#include "sheet/model/book_model.h"
#include "sheet/model/sheet_paint.h"
#include "sheet/sheet_view.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "units/forms/reginfo_editor.h"
#include "units/task_registry.h"

namespace runtime {
namespace {

// The cast is unchecked, so the scripted dialog must be a QMessageBox. It must also show the given
// button, because button() returns null for one it lacks.
void PressBoxButton(QDialog &dialog, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(dialog).button(button)->click();
}

class RuntimeSession : public ::testing::Test {
protected:
  // The application has to exist before the fixture is constructed, since the frame member is a
  // QWidget. SetUp would be too late for that.
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
  // Builds the task's files but does not open them, so a test can change the folder or the demo
  // first.
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), demo);
    frame.resize(1024, 700);
  }
  // May be called again within a test, which then reads the task anew from the folder.
  void Open() { session.Open(folder.string(), &frame); }
  // The result is dereferenced unchecked, so the name must be that of a report in the open task.
  share::api::TReport &Report(const std::string &name) {
    return *share::api::FileReportOf(session.Task(), name);
  }
  // The text of a formula evaluated on the report.
  std::string Evaluate(const std::string &report, const std::string &formula) {
    // The formula is compiled and evaluated against the same report. The result comes back as
    // text, with string values in double quotes.
    calc::TTaskCalc &c = session.Calc();
    return c.EvaluateFormula(Report(report), c.CompileQuiet(Report(report), formula));
  }
  // Gives an empty string for a box that never appeared, so a failed expectation can print its
  // message without reading past the end of the list.
  std::string Texts(const testsupport::TScriptedDialogs &dialogs, std::size_t i) {
    return i < dialogs.texts.size() ? gbk::FromQString(dialogs.texts[i]) : std::string();
  }

  testsupport::TempDir dir;
  // Not const, because one test adds a check to a report and builds the task again.
  samples::builder::BuiltTask demo = samples::builder::DemoTask();
  std::filesystem::path folder;
  QWidget frame;
  // Declared last and so destroyed first, while the frame it was opened on and the task's folder
  // still exist.
  TOstrelSession session;
};

TEST_F(RuntimeSession, OpensTheLatestPeriodsFirstUnitFromTheFolderOrItsTaskFile) {
  // The first unit is the one with the lowest code, whatever its place in the demo's list.
  const std::string first =
      std::min_element(demo.units.begin(), demo.units.end(), [](const auto &a, const auto &b) {
        return a.code < b.code;
      })->code;
  // The second round opens the task file over the session still open from the first, without a
  // Close between them.
  for (const std::filesystem::path &arg : {folder, folder / "TASK.PRJ"}) {
    session.Open(arg.string(), &frame);
    ASSERT_TRUE(session.IsOpen()) << arg;
    const share::api::TTaskContext &context = session.Task().Context();
    EXPECT_EQ(context.CurrentBbq, demo.periods.back()) << arg;
    EXPECT_EQ(context.CurrentUnitId, first) << arg;
    // One tab per data report; the unit report first, with the unit's name.
    sheet::model::TBookModel &book = session.Book();
    EXPECT_EQ(book.TabCount(), static_cast<int>(demo.reports.size()));
    ASSERT_NE(book.CurrentReport(), nullptr);
    EXPECT_EQ(book.CurrentReport()->Name, demo.reports.front().name);
    // B2 of the unit report holds the unit's name, so the sheet and the workbook must agree on the
    // current unit.
    EXPECT_EQ(sheet::model::CellDisplayText(*sheettest::Cell(*book.CurrentReport(), "B2")),
              book.CurrentUnitName());
    EXPECT_FALSE(book.CurrentUnitName().empty());
    EXPECT_EQ(share::api::Messenger().GetTaskBook(), &book);
  }
  session.Window().resize(1024, 700);
  session.Window().show();
  EXPECT_TRUE(testsupport::SavePicture(session.Window(), "runtime_first_screen"));
  // The messenger is shared by the whole program, so closing has to withdraw the workbook from it.
  session.Close();
  EXPECT_EQ(share::api::Messenger().GetTaskBook(), nullptr);
}

// The open task and the hub ask the program's list of installed tasks,
// as it stands when they ask.
TEST_F(RuntimeSession, TheOpenTaskKnowsWhetherItIsInstalled) {
  // Moves the settings into the test's own folder before the registry is first used, so the user's
  // real list of installed tasks is neither read nor changed.
  win::SetSettingsFolder(dir.file("settings"));
  Open();
  units::TRpTaskRegMgr &installed = units::GetTaskRegMgr();
  EXPECT_EQ(share::api::Messenger().GetTaskRegistry(), &installed);
  share::api::TTask &task = session.Task();
  EXPECT_FALSE(share::api::IsTaskRegistered(task));
  units::RegisterOpenedTask(task);
  EXPECT_TRUE(share::api::IsTaskRegistered(task));
  ASSERT_EQ(installed.Count(), 1);
  EXPECT_EQ(installed.GetItem(0).Guid, task.RegInfo.Guid);
  // A second registry object that reads the stored list. It shows that registering wrote the task
  // out and did not just add it in memory.
  units::TRpTaskRegMgr stored;
  stored.Reload();
  EXPECT_EQ(stored.Count(), 1);
  EXPECT_TRUE(units::IsRegisteredTaskFolder(task.Paths().TaskFolder()));
  // The messenger hands out this registry while the task is open, so the session is closed before
  // the registry is freed. Both the registry and the settings folder are shared by the process and
  // are reset for the tests that follow.
  session.Close();
  units::FreeTaskRegMgr();
  win::SetSettingsFolder("");
}

TEST_F(RuntimeSession, OpeningGivesATaskWithoutIdentityItsGuids) {
  // Takes away the file the identity is stored in, before the first opening.
  std::filesystem::remove(folder / "task.ini");
  Open();
  const share::api::TRegisterInfo &reg = session.Task().RegInfo;
  // A GUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(reg.Guid.size(), 38u);
  EXPECT_NE(reg.Guid, reg.MainVersion);
  // The new identity must be in the file as soon as the task is open, with no separate save. The
  // line end in the search text makes sure that the whole value matches.
  const std::string ini = testsupport::ReadFileBytes(folder / "task.ini");
  EXPECT_NE(ini.find("Guid=" + reg.Guid + "\r\n"), std::string::npos);
  // Opened again, the identity stays.
  const std::string guid = reg.Guid;
  Open();
  EXPECT_EQ(session.Task().RegInfo.Guid, guid);
}

TEST_F(RuntimeSession, TheOwnUnitIsRegisteredThroughTheEditor) {
  Open();
  testsupport::TScriptedDialogs dialogs;
  // The answer is queued before the editor is asked for, since a modal dialog does not return
  // until it is closed.
  dialogs.Then([](QDialog &d) {
    auto &editor = static_cast<units::forms::TReginfoEditor &>(d);
    editor.UserIdedit->setText("110000");
    editor.username->setText(gbk::ToQString("北京市税务局"));
    editor.KindButtons[0]->setChecked(true);
    editor.OKBtn->click();
  });
  EXPECT_TRUE(session.EditRegistration(&frame));
  EXPECT_EQ(session.Task().RegInfo.UserId, "110000");
  // Accepting the editor must also write the number to the task's folder, not just change the open
  // task.
  EXPECT_NE(testsupport::ReadFileBytes(folder / "Userinfo.ini").find("UserId=110000\r\n"),
            std::string::npos);
}

TEST_F(RuntimeSession, AMissingTaskIsRefusedAndLeavesNothingOpen) {
  try {
    session.Open((folder / "NONE").string(), &frame);
    FAIL() << "opened";
  } catch (const rtl::Exception &e) {
    // Looks for the text within the message, which may hold more than that.
    EXPECT_NE(e.Message.find(share::api::TaskFileMissingText), std::string::npos) << e.Message;
  }
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(share::api::Messenger().GetTaskBook(), nullptr);
}

TEST_F(RuntimeSession, AutomaticSavingRunsAtTheTaskOptionsMinutesAndStoresWhatWasTyped) {
  Open();
  EXPECT_FALSE(session.AutoSaveTimer().isActive()) << "the demo saves by hand";
  session.Task().Options().AutoSaveInterval = 2; // 3 minutes
  // The option has to be saved first, because the second opening reads it from the files.
  session.Task().SaveTaskAndReports();
  Open();
  ASSERT_TRUE(session.AutoSaveTimer().isActive());
  // QTimer counts in milliseconds: 3 minutes are 180000.
  EXPECT_EQ(session.AutoSaveTimer().interval(), 3 * 60 * 1000);

  // A value typed on the income sheet is in the table once the timer
  // fires, and the workbook stays where it was.
  sheet::model::TBookModel &book = session.Book();
  book.SelectTab(2);
  share::api::TReport &income = *book.CurrentReport();
  // Guards the fixed tab number: if the demo's report order changed, the value would be typed into
  // another sheet.
  ASSERT_EQ(income.Name, "LRB");
  sheet::model::TSheetModel &sheet = *book.CurrentSheet()->Model;
  sheet.SetCurrentCellByName("B2");
  sheet.TypeText("123456.78");
  // Ending the edit hands the typed text to the report, and the record must then be marked as
  // changed. Otherwise the timer would have nothing to store.
  sheet.EndEdit(false);
  ASSERT_TRUE(income.RecordChanged);
  // The timer's signal, as if its minutes had passed.
  auto &timer = const_cast<QTimer &>(session.AutoSaveTimer());
  ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection));
  EXPECT_FALSE(income.RecordChanged);
  share::api::TReportTable *table = book.TableOf(income);
  ASSERT_NE(table, nullptr);
  const share::api::TDataCell &cell = *income.DataCellByRef("B2");
  // Read from the table and not from the report's cell, which would show the typed value even if
  // nothing had been stored.
  EXPECT_DOUBLE_EQ(std::stod(table->Table().GetFieldText(cell.FieldName())), 123456.78);
  EXPECT_EQ(book.CurrentReport(), &income);
}

TEST_F(RuntimeSession, TheCloseGuardPostsAndAsksOnlyWhenPostingFails) {
  Open();
  sheet::model::TBookModel &book = session.Book();
  // Nothing typed: the window closes without a question.
  EXPECT_TRUE(session.MayClose());

  // The unit's name cleared: posting refuses, the refusal is shown and
  // the question asked; No keeps the window, Yes lets it close.
  share::api::TReport &units = *book.CurrentReport();
  // B2 holds the unit's name, which may not be empty. The value is set directly and not typed, so
  // the record is marked as changed by hand to make the guard try to post it.
  units.DataCellByRef("B2")->SetValue("");
  units.RecordChanged = true;
  // The second round needs no new preparation: the refused record stays marked, so posting fails
  // again.
  for (const bool close : {false, true}) {
    testsupport::TScriptedDialogs dialogs;
    // The boxes are answered in the order they appear, first the refusal with its single OK and
    // then the question.
    dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); })
        .Then([close](QDialog &box) {
          PressBoxButton(box, close ? QMessageBox::Yes : QMessageBox::No);
        });
    EXPECT_EQ(session.MayClose(), close);
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_NE(Texts(dialogs, 0).find("不能为空"), std::string::npos) << Texts(dialogs, 0);
    EXPECT_EQ(Texts(dialogs, 1), CloseUnsavedQuestion);
    EXPECT_EQ(gbk::FromQString(dialogs.captions[1]), OstrelCaption);
    EXPECT_TRUE(units.RecordChanged) << "what could not be written stays marked";
  }
}

TEST_F(RuntimeSession, FormulasNameTheReportTheWorkbookShows) {
  Open();
  // The formula runs on NSB while FMB is on the first tab, so the result follows the shown tab and
  // not the report that holds the formula.
  EXPECT_EQ(Evaluate("NSB", "THISRPT()"), "\"FMB\"");
  session.Book().SelectTab(2);
  EXPECT_EQ(Evaluate("NSB", "THISRPT()"), "\"LRB\"");
  EXPECT_EQ(Evaluate("NSB", "IF(THISRPT()=\"LRB\",1,2)"), "1");
  // Without a workbook there is no shown report.
  share::api::Messenger().OnGetTaskBook = nullptr;
  EXPECT_EQ(Evaluate("NSB", "THISRPT()"), "\"\"");
}

TEST_F(RuntimeSession, AUsersStopOfABatchAuditEndsWithoutAMessage) {
  Open();
  sheet::model::TAuditBook &audits = session.Audits();
  // Auditing all units is what makes this a batch run, with its question at the start.
  audits.Options.AllUnits = true;
  testsupport::StopProgress progress;
  progress.stopAt = 1;
  // Replaces the way the audit gets its progress display, so the run works directly with the
  // test's object. The lambda holds a reference, so progress must outlive the run.
  audits.WithProgress = [&](const std::function<void(lib::IProgress *)> &run) { run(&progress); };
  // The batch question is the only box: the stop shows none.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::No); });
  session.AuditView().CheckAll()->Rerun();
  EXPECT_EQ(dialogs.texts.size(), 1u);
  // Without this, a run that never started would pass as well, since it shows no message either.
  EXPECT_GE(progress.checks, 1) << "the run was stopped";
}

TEST_F(RuntimeSession, ThePartsThisVersionLacksSaySoWhereAUserMeetsThem) {
  Open();
  sheet::TTaskBook &window = session.Window();
  share::api::TReport &products = Report("CPMX");
  // A value here gives the products table initialisation plans. It is set before the tab is first
  // selected, because showing the tab is what brings up the message.
  products.InitData = "plan";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) {
    box.show(); // the box sizes itself to its text when shown
    testsupport::SavePicture(box, "runtime_missing_part");
    box.hide();
    PressBoxButton(box, QMessageBox::Ok);
  });
  // Two more answers, for the report button and for the initialisation plans.
  for (int i = 0; i < 2; ++i)
    dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  window.UnitPaneButton()->click();
  window.ReportButton()->click();
  // A variable-length table with initialisation plans says it once.
  sheet::model::TBookModel &book = session.Book();
  const int productsTab = static_cast<int>(demo.reports.size()) - 1;
  book.SelectTab(productsTab);
  ASSERT_EQ(book.CurrentReport(), &products);
  // Leaves the tab and comes back to it. A second message about the plans would be a fourth box
  // and break the count below.
  book.SelectTab(0);
  book.SelectTab(productsTab);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(Texts(dialogs, 0), MissingPartText(UnitPaneFeature, UnitsPart));
  EXPECT_EQ(Texts(dialogs, 1), MissingPartText(ReportManageFeature, MainWindowPart));
  // This message carries the report's name in front, unlike the two for the buttons.
  EXPECT_EQ(Texts(dialogs, 2), "CPMX: " + MissingPartText(InitPlansFeature, AnalysisPart));
  for (const QString &caption : dialogs.captions)
    EXPECT_EQ(gbk::FromQString(caption), OstrelCaption);
}

// Packages picked in the task search go to the load wizards of the
// package exchange, which this version lacks.
TEST_F(RuntimeSession, PickedPackagesSayTheirLoadingIsMissing) {
  // No task is opened in this test, so the answers to these requests cannot depend on an open one.
  testsupport::TScriptedDialogs dialogs;
  for (int i = 0; i < 2; ++i)
    dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  share::api::Messenger().RequestLoadTaskPackage("C:\\a.Qsk", 0, 0);
  share::api::Messenger().RequestLoadDataPackage("C:\\b.PAT", 0, 0);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Texts(dialogs, 0), MissingPartText(LoadTaskPackageFeature, ExchangePart));
  EXPECT_EQ(Texts(dialogs, 1), MissingPartText(LoadDataPackageFeature, ExchangePart));
}

} // namespace
} // namespace runtime

namespace runtime {
namespace {

// A menu that was never made gives an empty list and not a crash, so callers may pass the
// session's pointer unchecked.
std::vector<std::string> MenuTexts(const QMenu *menu) {
  std::vector<std::string> texts;
  if (menu)
    for (QAction *action : menu->actions())
      texts.push_back(gbk::FromQString(action->text()));
  return texts;
}

// sendEvent delivers the event before it returns, so the caller can look at the menu on the next
// line.
void RightClick(QWidget &widget, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &event);
}

TEST_F(RuntimeSession, AFailedRowsExplanationIsOneRightClickAway) {
  samples::builder::BuiltReport &products = demo.reports.back();
  ASSERT_EQ(products.name, "CPMX");
  // The third column must not be negative. With the rows entered below, 10 passes and -5 fails.
  products.checks = {{"C3>=0", "销售额不能为负数"}};
  // Built again in a folder of its own, since SetUp has already built the demo without this check.
  // Open then uses the new folder.
  folder = samples::builder::BuildTask(dir.path() / "checked", demo);
  Open();
  // A Qt widget counts as visible only while its parents are shown too, and the test later asks
  // whether the audit pane is visible.
  frame.show();
  sheet::model::TBookModel &book = session.Book();
  const samples::builder::BuiltUnit &unit = demo.units.back();
  book.GoToUnit(demo.periods.back(), unit.code, unit.btype, unit.parent);
  sheet::TTaskBook &window = session.Window();
  window.resize(900, 560);
  testsupport::TScriptedDialogs dialogs;

  // A fixed sheet has none of the menu's items: no menu shows.
  window.Tabs()->setCurrentIndex(1);
  RightClick(*window.CurrentView(), QPoint(60, 60));
  // Both are right here: no menu was made yet, or one exists but is not shown.
  EXPECT_TRUE(!session.PopupMenu() || session.PopupMenu()->isHidden());

  // The tab strip keeps its notes export.
  RightClick(*window.Tabs(), QPoint(10, 5));
  EXPECT_EQ(MenuTexts(session.PopupMenu()),
            (std::vector<std::string>{sheet::model::SaveNotesAsTextCaption,
                                      sheet::model::SaveNotesAsWordCaption}));

  // Two rows, the second with negative sales.
  window.Tabs()->setCurrentIndex(4);
  // Gives null when the tab holds a fixed sheet, so this also checks that tab 4 is the
  // variable-length table.
  auto *grid = dynamic_cast<sheet::TBookVarGrid *>(book.CurrentSheet()->Grid.get());
  ASSERT_NE(grid, nullptr);
  sheet::model::TRpDBGrid &rows = grid->Pane()->Grid();
  rows.SetCellText(0, 0, "甲");
  rows.SetCellText(0, 1, "3");
  rows.SetCellText(0, 2, "10");
  // The first row is posted before the second is added, so that each row is stored as a record of
  // its own.
  ASSERT_TRUE(grid->Pane()->Post());
  ASSERT_TRUE(rows.AppendAtEnd());
  rows.SetCellText(1, 0, "乙");
  rows.SetCellText(1, 1, "2");
  rows.SetCellText(1, 2, "-5");
  ASSERT_TRUE(grid->Pane()->Post());
  // Puts the cursor back on the first row, so that the explanation below must come from the row
  // that was clicked and not from the current one.
  rows.MoveTo(0, 0);
  // The sheet's audit marks the row and sends the clerk to its menu.
  dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  session.Audits().AuditCurrentSheet(false, true, true);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(Texts(dialogs, 0).find(sheet::model::PlanarNotPassedText), std::string::npos);
  // State "1" marks a row that passed its checks and "0" one that failed.
  EXPECT_EQ(rows.RowAuditState(0), "1");
  ASSERT_EQ(rows.RowAuditState(1), "0");

  sheet::TRpDBGridView &view = grid->Pane()->View();
  RightClick(view, view.CellRect(1, 1).center());
  QMenu *menu = session.PopupMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  ASSERT_EQ(MenuTexts(menu), std::vector<std::string>{AuditRowCaption});
  testsupport::SavePicture(*menu, "ostrel_row_menu");
  menu->actions().front()->trigger();

  sheet::TAuditPane &pane = *session.AuditView().Pane();
  ASSERT_TRUE(pane.isVisible());
  // One failed check gives one line, which carries the description from the check and not just its
  // formula.
  ASSERT_EQ(pane.List()->count(), 1);
  EXPECT_NE(gbk::FromQString(pane.List()->item(0)->text()).find("销售额不能为负数"),
            std::string::npos);
  // The highlight is kept as a record number, so the row index has to be converted before the two
  // are compared.
  EXPECT_EQ(rows.HighlightRecNo, rows.RecordNoOfRow(1));
  // The explanation goes to the pane: the box of the audit itself is still the only one shown.
  EXPECT_EQ(dialogs.texts.size(), 1u) << Texts(dialogs, 1);
}

} // namespace
} // namespace runtime

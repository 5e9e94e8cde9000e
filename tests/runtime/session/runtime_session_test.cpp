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
#include <set>
#include <string>

#include "calc/task/task_calc.h"
#include "controls/codes/pick_edit.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/data4.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "sheet/audits/audit_book_view.h"
#include "sheet/audits/audit_pane.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/audits/report_fill_notes.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/task_facts.h"
#include "taskmodel/units/unit_records.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "units/forms/codes/modify_user_info_form.h"
#include "units/forms/list/add_unit_dialog.h"
#include "units/forms/tasks/reginfo_editor.h"
#include "units/list/user_list.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {
namespace {

void PressBoxButton(QDialog &dialog, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(dialog).button(button)->click();
}

class RuntimeSession : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), demo);
    frame.resize(1024, 700);
  }
  void Open() { session.Open(folder.string(), &frame); }
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(session.Task(), name);
  }
  // The text of a formula evaluated on the report.
  std::string Evaluate(const std::string &report, const std::string &formula) {
    calc::TTaskCalc &c = session.Calc();
    return c.EvaluateFormula(Report(report), c.CompileQuiet(Report(report), formula));
  }
  std::string Texts(const testsupport::TScriptedDialogs &dialogs, std::size_t i) {
    return i < dialogs.texts.size() ? gbk::FromQString(dialogs.texts[i]) : std::string();
  }

  testsupport::TempDir dir;
  samples::builder::BuiltTask demo = samples::builder::DemoTask();
  std::filesystem::path folder;
  QWidget frame;
  TOstrelSession session;
};

TEST_F(RuntimeSession, OpensTheLatestPeriodsFirstUnitFromTheFolderOrItsTaskFile) {
  const std::string first =
      std::min_element(demo.units.begin(), demo.units.end(), [](const auto &a, const auto &b) {
        return a.code < b.code;
      })->code;
  for (const std::filesystem::path &arg : {folder, folder / "TASK.PRJ"}) {
    session.Open(arg.string(), &frame);
    ASSERT_TRUE(session.IsOpen()) << arg;
    const taskmodel::TTaskContext &context = session.Task().Context();
    EXPECT_EQ(context.CurrentBbq, demo.periods.back()) << arg;
    EXPECT_EQ(context.CurrentUnitId, first) << arg;
    // One tab per data report; the unit report first, with the unit's name.
    sheet::model::TBookModel &book = session.Book();
    EXPECT_EQ(book.TabCount(), static_cast<int>(demo.reports.size()));
    ASSERT_NE(book.CurrentReport(), nullptr);
    EXPECT_EQ(book.CurrentReport()->Name, demo.reports.front().name);
    EXPECT_EQ(sheet::model::CellDisplayText(*sheettest::Cell(*book.CurrentReport(), "B2")),
              book.CurrentUnitName());
    EXPECT_FALSE(book.CurrentUnitName().empty());
    EXPECT_EQ(taskmodel::Messenger().GetTaskBook(), &book);
    // A label's macros show the current period and unit.
    taskmodel::TMainCell &label = *sheettest::Cell(*book.CurrentReport(), "A1");
    const std::string text = label.Text;
    label.Text = "%year%年%t2%月 %USERID%";
    EXPECT_EQ(sheet::model::CellDisplayText(label), demo.periods.back().substr(0, 4) + "年" +
                                                        demo.periods.back().substr(4, 2) + "月 " +
                                                        first)
        << arg;
    label.Text = text;
  }
  session.Window().resize(1024, 700);
  session.Window().show();
  EXPECT_TRUE(testsupport::SavePicture(session.Window(), "runtime_first_screen"));
  session.Close();
  EXPECT_EQ(taskmodel::Messenger().GetTaskBook(), nullptr);
}

// The open task and the hub ask the program's list of installed tasks,
// as it stands when they ask.
TEST_F(RuntimeSession, TheOpenTaskKnowsWhetherItIsInstalled) {
  win::SetSettingsFolder(dir.file("settings"));
  Open();
  units::TRpTaskRegMgr &installed = units::GetTaskRegMgr();
  EXPECT_EQ(taskmodel::Messenger().GetTaskRegistry(), &installed);
  taskmodel::TTask &task = session.Task();
  EXPECT_FALSE(taskmodel::IsTaskRegistered(task));
  units::RegisterOpenedTask(task);
  EXPECT_TRUE(taskmodel::IsTaskRegistered(task));
  ASSERT_EQ(installed.Count(), 1);
  EXPECT_EQ(installed.GetItem(0).Guid, task.RegInfo.Guid);
  units::TRpTaskRegMgr stored;
  stored.Reload();
  EXPECT_EQ(stored.Count(), 1);
  EXPECT_TRUE(units::IsRegisteredTaskFolder(task.Paths().TaskFolder()));
  session.Close();
  units::FreeTaskRegMgr();
  win::SetSettingsFolder("");
}

TEST_F(RuntimeSession, OpeningGivesATaskWithoutIdentityItsGuids) {
  std::filesystem::remove(folder / "task.ini");
  Open();
  const taskmodel::TRegisterInfo &reg = session.Task().RegInfo;
  EXPECT_EQ(reg.Guid.size(), 38u);
  EXPECT_NE(reg.Guid, reg.MainVersion);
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
  dialogs.Then([](QDialog &d) {
    auto &editor = static_cast<units::forms::TReginfoEditor &>(d);
    editor.UnitCodeEditor->SetText("110000");
    editor.username->setText(gbk::ToQString("北京市税务局"));
    editor.KindButtons[0]->setChecked(true);
    editor.OKBtn->click();
  });
  EXPECT_TRUE(session.EditRegistration(&frame));
  EXPECT_EQ(session.Task().RegInfo.UserId, "110000");
  EXPECT_NE(testsupport::ReadFileBytes(folder / "Userinfo.ini").find("UserId=110000\r\n"),
            std::string::npos);
}

// A new code of the own unit reaches its records in every period and
// report, its children and the unit list.
TEST_F(RuntimeSession, ARecodedOwnUnitReachesEveryPeriodItsChildrenAndTheUnitList) {
  samples::builder::WriteUserList(folder / "userlist" / "userlist.dbf", demo.units);
  Open();
  const samples::builder::BuiltUnit &district = demo.units[0];
  const std::size_t firms = static_cast<std::size_t>(std::count_if(
      demo.units.begin(), demo.units.end(),
      [&](const samples::builder::BuiltUnit &u) { return u.parent == district.code; }));
  ASSERT_EQ(district.code, "330110000");
  // Registers the own unit under the code; a refused change shows its
  // box, whose text comes back in `refusal`.
  std::string refusal;
  auto registerAs = [&](const char *code, bool refused = false) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([code, &district](QDialog &d) {
      auto &editor = static_cast<units::forms::TReginfoEditor &>(d);
      editor.UpId->setText("--");
      editor.UnitCodeEditor->SetText(code);
      editor.username->setText(gbk::ToQString(district.name));
      editor.KindButtons[0]->setChecked(true);
      editor.OKBtn->click();
    });
    if (refused)
      dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
    const bool stored = session.EditRegistration(&frame);
    refusal = Texts(dialogs, 1);
    return stored;
  };
  ASSERT_TRUE(registerAs("330110000"));
  ASSERT_TRUE(registerAs("330190000"));

  taskmodel::TReportTable *units = session.Book().TableOf(Report(demo.reports[0].name));
  ASSERT_NE(units, nullptr);
  taskmodel::TRpDataset &t = units->Table();
  const int width = t.FieldByName("USERID")->len;
  for (const std::string &bbq : demo.periods) {
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    EXPECT_TRUE(taskmodel::SeekUnitKeyInTable(t, bbq, "330190000", "9", width)) << bbq;
    EXPECT_FALSE(taskmodel::SeekUnitKeyInTable(t, bbq, "330110000", "9", width)) << bbq;
    std::vector<long> children;
    taskmodel::CollectChildUnitRecords(t, bbq, "330190000", false, width, children);
    EXPECT_EQ(children.size(), firms) << bbq;
  }
  units::TUserList list;
  list.Open(session.Task().Paths().UserListPath(), false);
  EXPECT_TRUE(list.Locate("330190000", "9"));
  EXPECT_EQ(list.GetUpid(), "--");
  EXPECT_EQ(list.CountChildren("330190000"), static_cast<int>(firms));
  EXPECT_EQ(list.CountChildren("330110000"), 0);
  list.Close();

  // A code another unit has in a period: the returns stay as they are, and
  // the editor says so.
  EXPECT_FALSE(registerAs("330120000", true));
  EXPECT_EQ(refusal.rfind(units::PropagationFailedText, 0), 0u) << refusal;
  for (const std::string &bbq : demo.periods) {
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    EXPECT_TRUE(taskmodel::SeekUnitKeyInTable(t, bbq, "330190000", "9", width)) << bbq;
    std::vector<long> children;
    taskmodel::CollectChildUnitRecords(t, bbq, "330190000", false, width, children);
    EXPECT_EQ(children.size(), firms) << bbq;
  }
}

// A unit's new code reaches its returns in every period and report; the
// workbook then shows the unit under it.
TEST_F(RuntimeSession, ChangingAUnitsCodeRecodesItsReturnsEverywhere) {
  Open();
  taskmodel::TTaskContext &context = session.Task().Context();
  const std::string old = demo.units[1].code;
  ASSERT_TRUE(session.LocateUnit(context.CurrentBbq, old, "0"));
  // Which report and period holds the unit under the code.
  auto holding = [&](const std::string &code) {
    std::set<std::string> found;
    for (const samples::builder::BuiltReport &built : demo.reports) {
      taskmodel::TReportTable *table = session.Book().TableOf(Report(built.name));
      if (!table)
        continue;
      taskmodel::TRpDataset &t = table->Table();
      taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
      for (const std::string &bbq : demo.periods)
        if (taskmodel::SeekUnitKeyInTable(t, bbq, code, "0", t.FieldByName("USERID")->len))
          found.insert(built.name + bbq);
    }
    return found;
  };
  const std::set<std::string> before = holding(old);
  ASSERT_GT(before.size(), 2u);
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<units::forms::TFormModifyUserInfo &>(d);
        form.NewTaxpayer->clear();
        form.OKBtn->click(); // both codes empty: refused
        form.NewTaxpayer->setText("NEWCODE1");
        EXPECT_TRUE(testsupport::SavePicture(form, "units_modify_unit_code"));
        form.OKBtn->click();
      })
      .Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); })
      .Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Yes); });
  ASSERT_TRUE(session.ModifyUnitCode(&frame));
  EXPECT_EQ(Texts(dialogs, 1), "单位代码" + std::string(units::BothCodesEmptyText));
  EXPECT_EQ(Texts(dialogs, 2), units::ModifyUnitCodeQuestion("单位代码"));
  EXPECT_EQ(context.CurrentUnitId, "NEWCODE1");
  EXPECT_EQ(holding("NEWCODE1"), before);
  EXPECT_TRUE(holding(old).empty());
}

// The editor checks a credit code by its check character.
TEST_F(RuntimeSession, TheEditorRefusesACreditCodeWithAWrongCheckCharacter) {
  Open();
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &editor = static_cast<units::forms::TReginfoEditor &>(d);
        editor.CreditEditor->SetText("91350100M000100Y44");
        editor.username->setText(gbk::ToQString("福州市税务局"));
        editor.KindButtons[0]->setChecked(true);
        editor.OKBtn->click();
        editor.CancelBtn->click();
      })
      .Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  EXPECT_FALSE(session.EditRegistration(&frame));
  EXPECT_EQ(Texts(dialogs, 1), units::CreditInvalidText);
}

TEST_F(RuntimeSession, AMissingTaskIsRefusedAndLeavesNothingOpen) {
  try {
    session.Open((folder / "NONE").string(), &frame);
    FAIL() << "opened";
  } catch (const rtl::Exception &e) {
    EXPECT_NE(e.Message.find(taskmodel::TaskFileMissingText), std::string::npos) << e.Message;
  }
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(taskmodel::Messenger().GetTaskBook(), nullptr);
}

TEST_F(RuntimeSession, AutomaticSavingRunsAtTheTaskOptionsMinutesAndStoresWhatWasTyped) {
  Open();
  EXPECT_FALSE(session.AutoSaveTimer().isActive()) << "the demo saves by hand";
  session.Task().Options().AutoSaveInterval = 2; // 3 minutes
  session.Task().SaveTaskAndReports();
  Open();
  ASSERT_TRUE(session.AutoSaveTimer().isActive());
  EXPECT_EQ(session.AutoSaveTimer().interval(), 3 * 60 * 1000);

  // A value typed on the income sheet is in the table once the timer
  // fires, and the workbook stays where it was.
  sheet::model::TBookModel &book = session.Book();
  book.SelectTab(2);
  taskmodel::TReport &income = *book.CurrentReport();
  ASSERT_EQ(income.Name, "LRB");
  sheet::model::TSheetModel &sheet = *book.CurrentSheet()->Model;
  sheet.SetCurrentCellByName("B2");
  sheet.TypeText("123456.78");
  sheet.EndEdit(false);
  ASSERT_TRUE(income.RecordChanged);
  // The timer's signal, as if its minutes had passed.
  auto &timer = const_cast<QTimer &>(session.AutoSaveTimer());
  ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection));
  EXPECT_FALSE(income.RecordChanged);
  taskmodel::TReportTable *table = book.TableOf(income);
  ASSERT_NE(table, nullptr);
  const taskmodel::TDataCell &cell = *income.DataCellByRef("B2");
  EXPECT_DOUBLE_EQ(std::stod(table->Table().GetFieldText(cell.FieldName())), 123456.78);
  EXPECT_EQ(book.CurrentReport(), &income);
}

// A survey task logs each saved change of a return in the task's change
// log, with the own unit that made it.
TEST_F(RuntimeSession, SavedChangesOfASurveyTaskReachItsChangeLog) {
  Open();
  session.Task().Options().TaskTag = "SDMS";
  session.Task().SaveTaskAndReports();
  Open();
  session.Task().RegInfo.UserId = "OWN1";
  sheet::model::TBookModel &book = session.Book();
  book.SelectTab(2);
  taskmodel::TReport &income = *book.CurrentReport();
  sheet::model::TSheetModel &sheet = *book.CurrentSheet()->Model;
  sheet.SetCurrentCellByName("B2");
  sheet.TypeText("654.5");
  sheet.EndEdit(false);
  book.PostChanges(false, false);
  ASSERT_FALSE(income.RecordChanged);
  session.Close();

  xbase::Code4 engine;
  taskmodel::TRpDataset log(engine);
  log.TableName = fs::FromNative((folder / "_LOG" / "ChangeLOG.DBF").string());
  log.Open();
  // The typed cell and the cells calculated from it, here and across.
  int typed = 0;
  for (log.First(); !log.Eof(); log.Next()) {
    EXPECT_EQ(log.GetFieldText("REGID"), "OWN1");
    if (log.GetFieldText("CELLNAME") == "LRB->B2") {
      ++typed;
      EXPECT_EQ(log.GetFieldText("RPF"), "LRB");
      EXPECT_EQ(log.GetFieldText("VALUE"), "654.50");
    }
  }
  EXPECT_EQ(typed, 1);
}

// The task reads the area code of a credit code by the unit-code rules: a
// national office (area "000000") gets no tax-office kind from its name.
TEST_F(RuntimeSession, TheOwnUnitsAreaCodeComesFromItsCreditCode) {
  Open();
  session.Task().Options().TaskTag = "SDMS";
  taskmodel::TTask &task = session.Task();
  task.RegInfo.UserName = "国家税务总局";
  for (const char *code : {"000000000000000000", "91350100M000100Y43"}) {
    task.RegInfo.UserId = code;
    task.Options().TaxTypeTag.clear();
    task.Context().DeriveTaxTypeTag();
    EXPECT_EQ(task.Options().TaxTypeTag.empty(), code[2] == '0') << code;
  }
}

TEST_F(RuntimeSession, TheCloseGuardPostsAndAsksOnlyWhenPostingFails) {
  Open();
  sheet::model::TBookModel &book = session.Book();
  // Nothing typed: the window closes without a question.
  EXPECT_TRUE(session.MayClose());

  // The unit's name cleared: posting refuses, the refusal is shown and
  // the question asked; No keeps the window, Yes lets it close.
  taskmodel::TReport &units = *book.CurrentReport();
  units.DataCellByRef("B2")->SetValue("");
  units.RecordChanged = true;
  for (const bool close : {false, true}) {
    testsupport::TScriptedDialogs dialogs;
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
  EXPECT_EQ(Evaluate("NSB", "THISRPT()"), "\"FMB\"");
  session.Book().SelectTab(2);
  EXPECT_EQ(Evaluate("NSB", "THISRPT()"), "\"LRB\"");
  EXPECT_EQ(Evaluate("NSB", "IF(THISRPT()=\"LRB\",1,2)"), "1");
  // Without a workbook there is no shown report.
  taskmodel::Messenger().OnGetTaskBook = nullptr;
  EXPECT_EQ(Evaluate("NSB", "THISRPT()"), "\"\"");
}

TEST_F(RuntimeSession, AUsersStopOfABatchAuditEndsWithoutAMessage) {
  Open();
  sheet::model::TAuditBook &audits = session.Audits();
  audits.Options.AllUnits = true;
  testsupport::StopProgress progress;
  progress.stopAt = 1;
  audits.WithProgress = [&](const std::function<void(lib::IProgress *)> &run) { run(&progress); };
  // The batch question is the only box: the stop shows none.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::No); });
  session.AuditView().CheckAll()->Rerun();
  EXPECT_EQ(dialogs.texts.size(), 1u);
  EXPECT_GE(progress.checks, 1) << "the run was stopped";
}

TEST_F(RuntimeSession, ThePartsThisVersionLacksSaySoWhereAUserMeetsThem) {
  Open();
  sheet::TTaskBook &window = session.Window();
  taskmodel::TReport &products = Report("CPMX");
  products.InitData = "plan";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) {
    box.show(); // the box sizes itself to its text when shown
    testsupport::SavePicture(box, "runtime_missing_part");
    box.hide();
    PressBoxButton(box, QMessageBox::Ok);
  });
  for (int i = 0; i < 2; ++i)
    dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  window.UnitPaneButton()->click();
  window.ReportButton()->click();
  // A variable-length table with initialisation plans says it once.
  sheet::model::TBookModel &book = session.Book();
  const int productsTab = static_cast<int>(demo.reports.size()) - 1;
  book.SelectTab(productsTab);
  ASSERT_EQ(book.CurrentReport(), &products);
  book.SelectTab(0);
  book.SelectTab(productsTab);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(Texts(dialogs, 0), MissingPartText(UnitPaneFeature, UnitsPart));
  EXPECT_EQ(Texts(dialogs, 1), MissingPartText(ReportManageFeature, MainWindowPart));
  EXPECT_EQ(Texts(dialogs, 2), "CPMX: " + MissingPartText(InitPlansFeature, AnalysisPart));
  for (const QString &caption : dialogs.captions)
    EXPECT_EQ(gbk::FromQString(caption), OstrelCaption);
}

// Tables left open for writing (as a power cut leaves them) are checked and
// mended when the task's opening opens them; the clerk is told once, in one
// box for all of them, which tables they were and what was found.
TEST_F(RuntimeSession, TablesLeftOpenByAPowerCutAreToldOnceInOneBox) {
  std::vector<std::string> marked;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(tolower(c)); });
    if (ext != ".dbf")
      continue;
    std::string bytes = testsupport::ReadFileBytes(entry.path());
    bytes.at(xbase::kDbfHdrWriting) = 1;
    testsupport::WriteFileBytes(entry.path(), bytes);
    marked.push_back(entry.path().stem().string());
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) {
    box.show();
    testsupport::SavePicture(box, "runtime_recovered_tables");
    box.hide();
    PressBoxButton(box, QMessageBox::Ok);
  });
  Open();
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  const std::string text = Texts(dialogs, 0);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), OstrelCaption);
  EXPECT_EQ(text.rfind("以下数据表上次未正常关闭", 0), 0u) << text;
  std::size_t named = 0;
  for (const std::string &table : marked)
    named += text.find(table) != std::string::npos ? 1 : 0;
  EXPECT_GE(named, 2u) << text;
  // Told once: reopening finds the tables mended and says nothing.
  session.Close();
  Open();
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.texts.size(), 1u);
}

// Packages picked in the task search go to the load wizards of the
// package exchange, which this version lacks.
TEST_F(RuntimeSession, PickedPackagesSayTheirLoadingIsMissing) {
  testsupport::TScriptedDialogs dialogs;
  for (int i = 0; i < 2; ++i)
    dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  taskmodel::Messenger().RequestLoadTaskPackage("C:\\a.Qsk", 0, 0);
  taskmodel::Messenger().RequestLoadDataPackage("C:\\b.PAT", 0, 0);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Texts(dialogs, 0), MissingPartText(LoadTaskPackageFeature, ExchangePart));
  EXPECT_EQ(Texts(dialogs, 1), MissingPartText(LoadDataPackageFeature, ExchangePart));
}

} // namespace
} // namespace runtime

namespace runtime {
namespace {

std::vector<std::string> MenuTexts(const QMenu *menu) {
  std::vector<std::string> texts;
  if (menu)
    for (QAction *action : menu->actions())
      texts.push_back(gbk::FromQString(action->text()));
  return texts;
}

void RightClick(QWidget &widget, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &event);
}

TEST_F(RuntimeSession, AFailedRowsExplanationIsOneRightClickAway) {
  samples::builder::BuiltReport &products = demo.reports.back();
  ASSERT_EQ(products.name, "CPMX");
  products.checks = {{"C3>=0", "销售额不能为负数"}};
  folder = samples::builder::BuildTask(dir.path() / "checked", demo);
  Open();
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
  EXPECT_TRUE(!session.PopupMenu() || session.PopupMenu()->isHidden());

  // The tab strip keeps its notes export.
  RightClick(*window.Tabs(), QPoint(10, 5));
  EXPECT_EQ(MenuTexts(session.PopupMenu()),
            (std::vector<std::string>{sheet::model::SaveNotesAsTextCaption,
                                      sheet::model::SaveNotesAsWordCaption}));

  // Two rows, the second with negative sales.
  window.Tabs()->setCurrentIndex(4);
  auto *grid = dynamic_cast<sheet::TBookVarGrid *>(book.CurrentSheet()->Grid.get());
  ASSERT_NE(grid, nullptr);
  sheet::model::TRpDBGrid &rows = grid->Pane()->Grid();
  rows.SetCellText(0, 0, "甲");
  rows.SetCellText(0, 1, "3");
  rows.SetCellText(0, 2, "10");
  ASSERT_TRUE(grid->Pane()->Post());
  ASSERT_TRUE(rows.AppendAtEnd());
  rows.SetCellText(1, 0, "乙");
  rows.SetCellText(1, 1, "2");
  rows.SetCellText(1, 2, "-5");
  ASSERT_TRUE(grid->Pane()->Post());
  rows.MoveTo(0, 0);
  // The sheet's audit marks the row and sends the clerk to its menu.
  dialogs.Then([](QDialog &box) { PressBoxButton(box, QMessageBox::Ok); });
  session.Audits().AuditCurrentSheet(false, true, true);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(Texts(dialogs, 0).find(sheet::model::PlanarNotPassedText), std::string::npos);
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
  ASSERT_EQ(pane.List()->count(), 1);
  EXPECT_NE(gbk::FromQString(pane.List()->item(0)->text()).find("销售额不能为负数"),
            std::string::npos);
  EXPECT_EQ(rows.HighlightRecNo, rows.RecordNoOfRow(1));
  EXPECT_EQ(dialogs.texts.size(), 1u) << Texts(dialogs, 1);
}

} // namespace
} // namespace runtime

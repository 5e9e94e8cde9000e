// "报表审核定义(&C)" and "任务属性(&T)..." driven through the main window:
// the check list with one check added in its window, exported, imported
// with a refused line, saved in one undo step; the task options refused on
// their page, then stored, with the locks the database sets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "designer/common/command_line.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/audit_forms.h"
#include "designer/model/forms/task_options_form.h"
#include "designer/model/model_options.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/task_undo.h"
#include "designer/shell/audit_commands.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/mouse_editing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// Makes the smallest task the tests need: the unit list XXB and one sheet R1 whose two numeric
// rows the checks compare. The undo test further down expects the caption given here back, so the
// two must agree.
builder::BuiltTask AuditTask() {
  builder::BuiltTask task;
  task.name = "AUDIT";
  task.caption = "审核定义";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  builder::BuiltReport sheet{"R1", "表一", taskmodel::rkFixed, {}, {}};
  // The first row's value cell is B2 and the second's B3, which the formula and the checks in the
  // tests rely on. B2 is filled with 1, so B2*2 gives the 2 supplied for B3 and "B3>=B2" holds.
  sheet.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                {"两倍", taskmodel::dtNumeric, 14, 2, "B2*2", {}, {}}};
  task.reports = {units, sheet};
  task.units = {{"U1", "单位一", "", "0"}};
  task.periods = {"202411--"};
  // One string is returned for each row of the report asked about: one for XXB, two for R1.
  task.values = [](const builder::BuiltReport &report, const builder::BuiltUnit &,
                   const std::string &) {
    return report.name == "XXB" ? std::vector<std::string>{"单位一"}
                                : std::vector<std::string>{"1", "2"};
  };
  return task;
}

// Text with Chinese characters must pass through the codec before it reaches a widget;
// QStringLiteral is used below for plain ASCII only.
QString Q(const std::string &text) {
  return gbk::ToQString(text);
}

// Each test starts with a shown main form, the built task open and R1 as the sheet in front, so
// "ReportCk" works on R1 without further steps.
class AuditCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    // Settings and user data are pointed into the temporary directory before the form is built, so
    // whatever it looks up there while starting comes from this test's own folder.
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    // The command line is one shared object, so it is emptied to keep values left by an earlier
    // test out of this one.
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    // The undo and audit commands take the task commands by reference, so these have to exist
    // first.
    commands = InstallTaskCommands(*form);
    InstallUndoCommands(*form, *commands);
    audits = InstallAuditCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", AuditTask());
    // The folder is handed over with its trailing backslash; the tests below append names such as
    // "Task.ini" directly to TaskFolder.
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
    TChildForm &window = *commands->Window();
    window.ShowSheet(window.WindowOf(*window.Task().SheetByName("R1")));
  }
  // Goes against the order of SetUp: the audit commands were installed on the task commands and
  // the form, and the task commands on the form, so each goes before what it was given. The shell
  // seams and the settings folder outlive the fixture and are reset by hand.
  void TearDown() override {
    audits.reset();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  model::TRpProject &Task() { return commands->Window()->Task(); }
  // Looked up by name at each call, because an undo reads the sheet back and a reference kept from
  // before it may no longer be the task's sheet.
  taskmodel::TReport &R1() { return Task().SheetByName("R1")->Report(); }

  // Declared first and therefore destroyed last, after the form and the commands that work on
  // files in it.
  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TAuditCommands> audits;
};

// The caller has to know that the dialog now open is a message box carrying this button; the cast
// does not check it.
void Press(QDialog &dialog, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(dialog).button(button)->click();
}

// The scripted answers are used in the order in which dialogs open, not in which they finish: the
// list window's answer is still running while the later ones serve the windows it opens. The
// indexes into dialogs.texts follow the same order: 0 the list, 1 the check, 2 and 3 the exports,
// 4 the refused line, 5 the close question.
TEST_F(AuditCommandTest, ChecksAreAddedExportedImportedAndSavedInOneUndoStep) {
  const int before = R1().AuditItems.Count(); // the built-in check
  const std::string exported = dir.file("sh_R1.txt");
  const std::string imported = dir.file("import.txt");
  // Tab-separated lines of expression, note and a number. The first repeats the check added by
  // hand and is refused, the second is new. The temporary stream closes at the end of this
  // statement, so the file is complete before the import reads it.
  std::ofstream(imported) << "B3>=B2\t重复\t1\r\nB2>=0\t收入不能为负\t0\r\n";
  testsupport::TScriptedDialogs dialogs;
  std::vector<std::string> errorLines;
  dialogs.Then([&](QDialog &dialog) {
    auto &list = dynamic_cast<formula::forms::TfrmEditAudit2 &>(dialog);
    EXPECT_EQ(gbk::FromQString(list.windowTitle()), "R1---审核公式");
    // Returns only after the check window has been answered by the second script below, so the new
    // check is already in the list afterwards.
    list.AddAudit();
    // Without a level dictionary no node stays selected until one is chosen.
    EXPECT_EQ(list.Tree->currentItem(), nullptr);
    list.SelectNode(0);
    ASSERT_EQ(list.List->rowCount(), 1);
    EXPECT_EQ(gbk::FromQString(list.List->item(0, 1)->text()), "B3>=B2");
    // The file written here serves as a folder name in the next path, which is why that second
    // write cannot succeed.
    EXPECT_TRUE(list.ExportTo(fs::FromNative(exported)));
    // A write that fails says so and never reports success.
    EXPECT_FALSE(list.ExportTo(fs::FromNative(exported + "/below.txt")));
    // Has to come after AddAudit, since the first imported line counts as a duplicate only while
    // "B3>=B2" is in the list.
    list.ImportFrom(fs::FromNative(imported));
    // The imported check, marked 0 in the file, shows under this node, while the one added by
    // hand, exported with 1, shows under node 0.
    list.SelectNode(1);
    ASSERT_EQ(list.List->rowCount(), 1);
    list.List->selectRow(0);
    testsupport::SavePicture(list, "TfrmEditAudit2");
    list.SelectNode(0);
    list.CloseButton->click(); // the close question: Yes
  });
  dialogs.Then([](QDialog &dialog) {
    auto &check = dynamic_cast<formula::forms::TfrmEditAudit &>(dialog);
    EXPECT_EQ(gbk::FromQString(check.windowTitle()), "R1---审核定义");
    // OK stays disabled until the window has been filled in; here both the expression and the note
    // are set before it is expected to be enabled.
    EXPECT_FALSE(check.OkButton->isEnabled());
    check.ExpEdit->setPlainText(Q("B3>=B2"));
    check.NoteEdit->setPlainText(Q("两倍不小于收入"));
    EXPECT_TRUE(check.OkButton->isEnabled());
    EXPECT_EQ(gbk::FromQString(check.TagEdit->text()).size(), 10u);
    check.ToggleDetails();
    check.AutoDetails();
    EXPECT_EQ(gbk::FromQString(check.DetailGrid->item(2, 0)->text()), "左右差额:");
    testsupport::SavePicture(check, "TfrmEditAudit");
    check.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); }); // "已成功导出到…"
  dialogs.Then([](QDialog &box) { box.accept(); }); // the failed write
  dialogs.Then([&](QDialog &errors) {               // the refused line
    // The memos are found by class rather than by name; the first one found is the one examined
    // below.
    for (QPlainTextEdit *memo : errors.findChildren<QPlainTextEdit *>())
      errorLines.push_back(gbk::FromQString(memo->toPlainText()));
    errors.accept();
  });
  dialogs.Then([](QDialog &box) { Press(box, QMessageBox::Yes); });
  form->RunCommand("ReportCk");

  // A find from position 0 that gives 0 means the text begins with these words; the rest of the
  // message is left open.
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(2)).rfind("已成功导出到", 0), 0u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(3)).rfind("导出审核公式失败", 0), 0u);
  ASSERT_FALSE(errorLines.empty());
  EXPECT_NE(errorLines[0].find("第1行审核公式\t公式重复\tB3>=B2"), std::string::npos);
  const std::string text = fs::ReadFile(fs::FromNative(exported)).value_or("");
  EXPECT_EQ(text.rfind("B3>=B2\t两倍不小于收入\t1\tSH", 0), 0u) << text;
  // One check added by hand plus one imported, the duplicate not counted. They follow the existing
  // checks, at index before and before + 1.
  ASSERT_EQ(R1().AuditItems.Count(), before + 2);
  EXPECT_EQ(R1().AuditItems.At(before)->zz, "B3>=B2");
  EXPECT_TRUE(R1().AuditItems.At(before + 1)->kind);
  EXPECT_TRUE(commands->Window()->CurrentSheetWindow()->Surface().Modified());

  // Both new checks were stored by one confirmed close, so they share one step and a single undo
  // must remove both.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  // The action states are refreshed by the update, and triggering a disabled QAction does nothing,
  // so without these two calls the undo below might not run.
  form->InvalidateStates(); // as the next idle update
  form->FileALUpdate();
  EXPECT_TRUE(form->Action("undo")->isEnabled());
  form->Action("undo")->trigger();
  EXPECT_EQ(Task().SheetByName("R1")->Report().AuditItems.Count(), before);
}

// Each new check takes a tag from the counter when it is defined. Two checks are confirmed in
// their own windows, then the list is closed with No: the report must keep its count and the
// counter must stand where it began.
TEST_F(AuditCommandTest, ClosingWithoutSavingGivesTheNewTagsBack) {
  const long long counter = formula::AuditTagCounter().Value();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &list = dynamic_cast<formula::forms::TfrmEditAudit2 &>(dialog);
    list.AddAudit();
    list.AddAudit();
    list.CloseButton->click();
  });
  // The first check's expression comes from a click on the sheet, once the
  // first second has passed.
  dialogs.Then([this](QDialog &dialog) {
    auto &check = dynamic_cast<formula::forms::TfrmEditAudit &>(dialog);
    // The pick is announced through the messenger, as coming from R1's sheet, instead of by a
    // mouse click. The rectangle {1, 1, 1, 1} yields "B2", so its rows and columns count from 0.
    taskmodel::TRpSheet *hubSheet = formula::HubSheetOfReport(&R1());
    taskmodel::Messenger().OnCellsPicked(hubSheet, {1, 1, 1, 1});
    // This pick comes within the first second after opening and must be ignored; the same pick
    // after the wait is taken.
    EXPECT_TRUE(check.ExpEdit->toPlainText().isEmpty());
    QTest::qWait(1000);
    taskmodel::Messenger().OnCellsPicked(hubSheet, {1, 1, 1, 1});
    EXPECT_EQ(check.ExpEdit->toPlainText(), QStringLiteral("B2"));
    // Inserting keeps the picked "B2" in the memo, where setPlainText would replace it.
    check.ExpEdit->insertPlainText(QStringLiteral(">0"));
    check.NoteEdit->setPlainText(Q("提示"));
    check.OkButton->click();
  });
  // Serves the second AddAudit call. The pointer is captured by value because the answer runs long
  // after the loop has ended.
  for (const char *expression : {"B3>0"})
    dialogs.Then([expression](QDialog &dialog) {
      auto &check = dynamic_cast<formula::forms::TfrmEditAudit &>(dialog);
      check.ExpEdit->setPlainText(Q(expression));
      check.NoteEdit->setPlainText(Q("提示"));
      check.accept();
    });
  dialogs.Then([](QDialog &box) { Press(box, QMessageBox::No); });
  const int before = R1().AuditItems.Count();
  form->RunCommand("ReportCk");
  EXPECT_EQ(R1().AuditItems.Count(), before);
  EXPECT_EQ(formula::AuditTagCounter().Value(), counter);
}

// While one check is defined its sheet is in the check-picking state: a
// click on a data item of the sheet puts the item's name into the check,
// and the sheet is itself again once the window closes.
TEST_F(AuditCommandTest, TheCheckWindowTakesADataItemClickedOnItsSheet) {
  editor::TRPForm *view = commands->Window()->CurrentSheetWindow();
  ASSERT_TRUE(view);
  QWidget *surface = view->viewport();
  // Measured from the viewport's right edge, so it depends on the size given to the form in SetUp.
  const QPoint place(surface->width() - 150, 8);
  // The tool only arms the surface; the click that follows places the item, which then is object 0
  // and supplies the name expected in the check.
  view->Mouse().StartTool(surface::esPlaceDataItem, "数据项");
  QTest::mouseClick(surface, Qt::LeftButton, {}, place);
  ASSERT_TRUE(view->Mouse().Objects().At(0).IsDataItem());
  const std::string item = view->Mouse().Objects().At(0).Name;

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &list = dynamic_cast<formula::forms::TfrmEditAudit2 &>(dialog);
    list.AddAudit();
    list.CloseButton->click();
  });
  dialogs.Then([&](QDialog &dialog) {
    auto &check = dynamic_cast<formula::forms::TfrmEditAudit &>(dialog);
    // The picking state and the count of open check windows must both be set while this window is
    // up, and both are verified to be back to idle and 0 after the command returns.
    EXPECT_EQ(view->Surface().EditState, surface::esCheckFormulaPick);
    EXPECT_EQ(surface::OpenPickDialogs().CheckFormula, 1);
    // Clicks in the first second are ignored, so the real click has to wait as well.
    QTest::qWait(1000);
    // Five pixels further in both directions than the placing click, so that it lands within the
    // item and not on its corner.
    QTest::mouseClick(surface, Qt::LeftButton, {}, place + QPoint(5, 5));
    EXPECT_EQ(check.ExpEdit->toPlainText(), Q(item));
    check.ExpEdit->insertPlainText(QStringLiteral("<>\"\""));
    check.NoteEdit->setPlainText(Q("提示"));
    EXPECT_TRUE(testsupport::SavePicture(check, "TfrmEditAudit_dataitem"));
    check.OkButton->click();
  });
  dialogs.Then([](QDialog &box) { Press(box, QMessageBox::Yes); });
  form->RunCommand("ReportCk");
  EXPECT_EQ(view->Surface().EditState, surface::esIdle);
  EXPECT_EQ(surface::OpenPickDialogs().CheckFormula, 0);
  const taskmodel::TAuditItem &added = *R1().AuditItems.At(R1().AuditItems.Count() - 1);
  EXPECT_EQ(added.zz, item + "<>\"\"");
}

// The first OK fails on the line feed number 501 and leaves the dialog open; the second, with 40,
// stores everything, including the fields typed before the refusal.
TEST_F(AuditCommandTest, TaskOptionsAreRefusedOnTheirPageThenStored) {
  testsupport::TScriptedDialogs dialogs;
  std::string page;
  dialogs.Then([&](QDialog &dialog) {
    auto &options = dynamic_cast<model::forms::Ttaskopform &>(dialog);
    EXPECT_EQ(options.nameEdit->isEnabled(), Task().CanChangeDbStructure(false));
    options.NoteLinefeedEdit->setText(QStringLiteral("501"));
    options.edtShtagPre->setText(QStringLiteral("ZJ"));
    options.captionEdit->setText(Q("新的标题"));
    options.SurveyInforMemo->setPlainText(Q("本任务的简介"));
    // The refusal's message box is answered inside this click by the second script, so the checks
    // below already see the state after it.
    options.OkButton->click();
    EXPECT_EQ(options.result(), QDialog::Rejected);
    // Kept for a comparison after the command: the refusal must have switched to the page that
    // holds the refused field.
    page = options.CurrentPage();
    options.NoteLinefeedEdit->setText(QStringLiteral("40"));
    options.ShowPage(model::PageBasic);
    testsupport::SavePicture(options, "Ttaskopform");
    options.OkButton->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  form->RunCommand("SetProPro");
  EXPECT_EQ(page, model::PageOthers);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), model::NoteLinefeedRangeText);
  EXPECT_EQ(Task().Options().AuditTagPre, "ZJ");
  EXPECT_EQ(Task().Header.TaskCaption, "新的标题");
  EXPECT_EQ(Task().Options().Option.NoteLinefeedNum, "40");
  // A missing file reads as empty text here and so fails the comparison.
  EXPECT_EQ(fs::ReadFile(Task().TaskFolder + "_resource\\investigation\\调查说明.txt").value_or(""),
            "本任务的简介");
}

// "任务属性(&P)..." confirmed is one undo step "修改任务属性": undone, the
// task file's bytes, "Task.ini", the formula adjustment choice and the
// program's default for new cells are as before; redone, as after. A
// cancelled dialog leaves no step.
TEST_F(AuditCommandTest, TaskOptionsAreUndoneAndRedoneInOneStep) {
  model::TRpProject &task = Task();
  // The undo history is shared by the whole program; it is emptied so that the counts below cover
  // this test's steps alone.
  taskmodel::GetUndoFactory().Clear();
  const std::string ini = task.TaskFolder + "Task.ini";
  const std::string fileBefore = task.TaskFileBytes();
  const std::string iniBefore = fs::ReadFile(ini).value_or("");
  const std::uint8_t adjustBefore = task.ExpAdjustOpt;
  const model::TNumericDefault defaultBefore = model::ProgramNumericDefault();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  form->RunCommand("SetProPro");
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 0);

  dialogs.Then([&](QDialog &dialog) {
    auto &options = dynamic_cast<model::forms::Ttaskopform &>(dialog);
    // Every value is chosen to differ from the current one, so that an undo has something to
    // restore: the adjustment becomes "never" if it was epQuery and "ask" otherwise, and the
    // decimals become 3 if they were 4 and 4 otherwise.
    options.captionEdit->setText(Q("改过的标题"));
    (adjustBefore == model::epQuery ? options.adjustNever : options.adjustAsk)->setChecked(true);
    options.defaultdeclen->setValue(defaultBefore.Dec == 4 ? 3 : 4);
    options.AllowEmptyDataCheckBox->setChecked(!options.AllowEmptyDataCheckBox->isChecked());
    options.OkButton->click();
  });
  form->RunCommand("SetProPro");
  // Comparing the whole list shows both that the confirmed dialog made exactly one step and that
  // the cancelled one made none.
  ASSERT_EQ(taskmodel::GetUndoFactory().UndoDescriptions(),
            std::vector<std::string>{model::TaskOptionsUndoText});
  const std::string fileAfter = task.TaskFileBytes();
  const std::string iniAfter = fs::ReadFile(ini).value_or("");
  // If the files had not changed, the comparisons after the undo would pass without proving
  // anything, so the test stops here in that case.
  ASSERT_NE(fileAfter, fileBefore);
  ASSERT_NE(iniAfter, iniBefore);
  const std::uint8_t adjustAfter = task.ExpAdjustOpt;
  const model::TNumericDefault defaultAfter = model::ProgramNumericDefault();

  form->RunCommand("undo");
  EXPECT_EQ(task.Header.TaskCaption, "审核定义");
  EXPECT_EQ(task.TaskFileBytes(), fileBefore);
  EXPECT_EQ(fs::ReadFile(ini).value_or(""), iniBefore);
  EXPECT_EQ(task.ExpAdjustOpt, adjustBefore);
  EXPECT_EQ(model::ProgramNumericDefault(), defaultBefore);
  form->RunCommand("Redo");
  EXPECT_EQ(task.TaskFileBytes(), fileAfter);
  EXPECT_EQ(fs::ReadFile(ini).value_or(""), iniAfter);
  EXPECT_EQ(task.ExpAdjustOpt, adjustAfter);
  EXPECT_EQ(model::ProgramNumericDefault(), defaultAfter);
}

// The dialog is built directly and never run, so its fields are examined without a scripted answer
// and nothing is stored.
TEST_F(AuditCommandTest, ALockedTaskKeepsItsFieldsAndCtrlShiftFreesTheTag) {
  model::TRpProject &task = Task();
  model::forms::Ttaskopform options(task, {});
  // The locks below exist only where the database structure may no longer be changed, so the test
  // has no subject otherwise.
  if (task.CanChangeDbStructure(false))
    GTEST_SKIP() << "the built task has no database";
  EXPECT_FALSE(options.tasktagEdit->isEnabled());
  EXPECT_FALSE(options.spEdtUseridLen->isEnabled());
  // Ctrl alone must not free the tag; only the click with Ctrl and Shift together does, and the
  // name field stays locked even then.
  QTest::mouseClick(options.TaskTagGroup, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(options.tasktagEdit->isEnabled());
  QTest::mouseClick(options.TaskTagGroup, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(options.tasktagEdit->isEnabled());
  EXPECT_FALSE(options.nameEdit->isEnabled());
  options.tasktagEdit->setFocus();
  // Letters are turned into capitals and the digit is dropped: "ab1c" arrives as "ABC". Only the
  // last three characters are compared, since the field may already hold a tag.
  QTest::keyClicks(options.tasktagEdit, QStringLiteral("ab1c"));
  EXPECT_EQ(options.tasktagEdit->text().right(3), QStringLiteral("ABC"));
}

} // namespace
} // namespace designer::shell

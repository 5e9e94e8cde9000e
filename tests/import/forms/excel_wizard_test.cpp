// "导入Excel数据": the scripts kept by name in the task folder, the
// workbooks picked, and the wizard run from the main window (a "中止" in
// the second workbook's question closes it, the first stays imported).
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "controls/dialogs/message_boxes.h"
#include "import/excel/excel_wizard.h"
#include "import/forms/excel/excel_wizard_form.h"
#include "import/forms/import_commands.h"
#include "platform/fs/files.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task.h"
#include "tests/import/import_fixture.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// Follows one wizard through the life of its scripts. A script is a file in the script folder, and
// Lines holds the text of the current one; the steps build on each other, so their order matters.
TEST_F(ImportFixture, ExcelScriptsAreKeptByName) {
  import::TExcelImportWizard wizard(*host->task, *host->tables, *host->calc, questions);
  wizard.Open();
  EXPECT_EQ(wizard.Check().Message, import::NoExcelScriptText);
  const auto file = [&](const std::string &name) {
    return fs::ReadFile(wizard.ScriptFolder() + "\\" + name + ".spt").value_or("<none>");
  };
  const std::string first = wizard.ProposedName();
  EXPECT_EQ(first, "新建Excel脚本1");
  wizard.NewScript(first);
  // The number moves on because the first name is now taken.
  EXPECT_EQ(wizard.ProposedName(), "新建Excel脚本2");
  EXPECT_EQ(wizard.Lines, import::ExcelScriptTemplate());
  // The new script is on the disk at once, without a separate save.
  EXPECT_NE(file(first).find("[B0=sheet1]"), std::string::npos);
  // The template names reports this task lacks.
  EXPECT_EQ(wizard.Check().Message, "本任务中不存在报表：B0");

  const std::string chars = "脚本名中不能包含以下字符：\r\n/\\:*?\"<>|";
  // Names are compared without regard to case, so "EXCEL" clashes with "Excel". Renaming excuses
  // only the current name in its exact spelling; the same name in another case is still refused. A
  // tab gets the refusal for forbidden characters too, although the text does not list it.
  const struct {
    std::string name;
    bool renaming;
    std::string refusal;
  } names[] = {
      {"", false, "请输入脚本的名字！"},
      {"新建EXCEL脚本1", false, "脚本新建EXCEL脚本1已经存在！"},
      {first, true, ""}, // its own name when renaming
      {"新建EXCEL脚本1", true, "脚本新建EXCEL脚本1已经存在！"},
      {"月\t报", false, chars},
      {"月/报", false, chars},
      {"..\\报", false, chars},
      {"a|b", false, chars},
      {"\xD5\x5C", false, ""}, // a second byte '\' is no backslash
      {"月报", false, ""},
  };
  for (const auto &n : names)
    EXPECT_EQ(wizard.NameRefusal(n.name, n.renaming), n.refusal) << n.name;

  // Choosing a name without a file gives it the text shown; both keep it.
  wizard.Lines = {"[task]"};
  wizard.Select("乙");
  EXPECT_EQ(file(first), "[task]");
  EXPECT_EQ(file("乙"), "[task]");
  // Renaming moves the file: the old name is gone and the text is found under the new one.
  wizard.RenameCurrent("丙");
  EXPECT_EQ(file("乙"), "<none>");
  EXPECT_EQ(file("丙"), "[task]");
  EXPECT_EQ(wizard.Scripts(), (V{first, "丙"}));
  // Deleting removes the file and makes the remaining script current, so the wizard is not left
  // pointing at a name without a file.
  wizard.DeleteCurrent();
  EXPECT_EQ(file("丙"), "<none>");
  EXPECT_EQ(wizard.Current(), first);
  // Lines that hold nothing but blanks count as an empty script.
  wizard.Lines = {" ", ""};
  EXPECT_EQ(wizard.Check().Message, import::EmptyExcelScriptText);
}

TEST_F(ImportFixture, OnlyWorkbooksAreAddedAndEachOnce) {
  import::TExcelImportWizard wizard(*host->task, *host->tables, *host->calc, questions);
  const std::filesystem::path books = dir.path() / "books";
  // The contents are no real workbook. Adding goes by name and existence only, so the files need
  // not be readable at this stage.
  for (const char *name : {"b.xlsx", "A.XLSX", "c.xls", "D.XLS", "e.txt"})
    testsupport::WriteFileBytes(books / name, "x");
  const std::string folder = fs::FromNative(books.string());
  // The folder gives its .xls workbooks only.
  EXPECT_EQ(wizard.AddFolder(folder), 2);
  // An .xlsx workbook is accepted when picked by itself, although the folder search above passed
  // it over.
  EXPECT_TRUE(wizard.AddFile(folder + "\\b.xlsx"));
  EXPECT_FALSE(wizard.AddFile(folder + "\\C.XLS")); // listed, in another case
  EXPECT_FALSE(wizard.AddFile(folder + "\\e.txt"));
  // The ending is right, but there is no such file.
  EXPECT_FALSE(wizard.AddFile(folder + "\\none.xls"));
  V names;
  // Cuts off the folder and the backslash after it.
  for (const auto &f : wizard.Files)
    names.push_back(f.Name.substr(folder.size() + 1));
  // b.xlsx was added last and still comes first, so the list is sorted and not kept in the order
  // of adding. D.XLS after c.xls shows that case is ignored, since by byte value a capital would
  // come first.
  EXPECT_EQ(names, (V{"b.xlsx", "c.xls", "D.XLS"}));
  EXPECT_EQ(wizard.CountText(), "共计 3 个Excel文件");
  wizard.TickAll(false);
  EXPECT_EQ(wizard.TickedCount(), 0);
}

using runtime::testing::ChooseFromMenu;
using runtime::testing::ClickButton;
using runtime::testing::ClickButtonNamed;

// Runs the wizard through the main window's menu. The helpers supply its three inputs: workbooks,
// a script in the task's folder, and ready answers for the dialogs.
class ExcelWizardCommandFixture : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  // A workbook "<code>.xls" whose sheet 表 holds the amount in B2.
  std::string Book(const std::string &code, int amount) {
    // The code is used as the file name because the script below takes the unit from it:
    // Book("330119902", 77) yields a workbook whose amount belongs to unit 330119902.
    const std::filesystem::path spec = dir.path() / (code + ".json");
    testsupport::WriteFileBytes(spec,
                                gbk::ToUtf8("{\"表\": {\"B2\": " + std::to_string(amount) + "}}"));
    const std::string out = dir.file(code + ".xls");
    testsupport::RunCommandOutput(testsupport::PythonPath() +
                                  " " SYS_SOURCE_DIR "/tests/import/write_excel_book.py '" + out +
                                  "' '" + spec.string() + "'");
    return out;
  }
  // Puts a script where the wizard looks for them. "$fn" takes the unit from the workbook's file
  // name, and the empty bbq and btype leave the current period and type "0". The section pairs
  // report ZCFZB with sheet 表, and its one line fills cell B2 from the sheet's B2.
  void WriteScript() {
    testsupport::WriteFileBytes(
        std::filesystem::path(fs::ToNative(Task().Paths().ResourcePath())) / "exceldata" /
            gbk::ToUtf8("资产.spt"),
        "[task]\r\nbbq=\r\nuserid=$fn\r\nbtype=\r\n[id]\r\n[ZCFZB=表]\r\nB2=B2\r\n");
  }
  static testsupport::TScriptedDialogs::Answer PickFile(const std::string &native) {
    // The path is captured by value because the answer runs later, when the caller's string may be
    // gone.
    return [native](QDialog &dialog) {
      auto &chooser = static_cast<QFileDialog &>(dialog);
      chooser.selectFile(QString::fromStdString(native));
      dialog.accept();
    };
  }
  static testsupport::TScriptedDialogs::Answer Answer(int button) {
    // The cast is unchecked, so this answer may only be scripted where a TQuestionBox opens. The
    // number is the button's place: 0 loads and 2 stops.
    return [button](QDialog &dialog) {
      ClickButton(*static_cast<controls::TQuestionBox &>(dialog).Button(button));
    };
  }
};

TEST_F(ExcelWizardCommandFixture, StoppingInTheSecondWorkbookKeepsTheFirst) {
  WriteScript();
  // Both units are already in the task, which is why the import asks before it writes to them.
  const std::string first = demo.units[1].code, second = demo.units[2].code;
  const std::string book1 = Book(first, 123), book2 = Book(second, 456);
  const std::string period = Task().Context().CurrentBbq;
  import::TFormImportExcelData *shown = nullptr;
  testsupport::TScriptedDialogs dialogs;
  // The first answer works the wizard itself. Its clicks open further dialogs while it is still
  // running, and these take the following answers: the refusal, two file choosers and two
  // questions. A click added or moved here shifts all answers after it.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &wizard = dynamic_cast<import::TFormImportExcelData &>(dialog);
        // Used after the run only to show that the wizard did open; the form itself may no longer
        // exist then, so the pointer must not be followed.
        shown = &wizard;
        EXPECT_EQ(wizard.windowTitle(), gbk::ToQString(import::ExcelWizardCaption));
        ASSERT_EQ(wizard.cbScripts->count(), 1);
        EXPECT_TRUE(wizard.mmScript->toPlainText().contains(QStringLiteral("ZCFZB")));
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TFormImportExcelData"));
        ClickButton(*wizard.btnNext);
        ASSERT_EQ(wizard.Page(), import::TFormImportExcelData::PAGE_FILES);
        ClickButton(*wizard.btnNext); // no workbook yet: refused
        ClickButtonNamed(wizard, "添加文件");
        ClickButtonNamed(wizard, "添加文件");
        EXPECT_EQ(wizard.lvFiles->count(), 2);
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TFormImportExcelData_files"));
        // Starts the import, so both questions are asked and answered inside this click.
        ClickButton(*wizard.btnNext);
      })
      .Then([](QDialog &box) { box.accept(); })
      .Then(PickFile(book1))
      .Then(PickFile(book2))
      // Each stored unit is the main window's current unit when asked about.
      .Then([&](QDialog &box) {
        EXPECT_EQ(Task().Context().CurrentUnitId, first);
        Answer(0)(box); // "装入" the first
      })
      .Then([&](QDialog &box) {
        EXPECT_EQ(Task().Context().CurrentUnitId, second);
        Answer(2)(box); // "中止" in the second
      });
  // Returns only when the wizard has closed, here through the stop in the second question.
  ChooseFromMenu(Qt::Key_T, {"导入Excel数据"});
  // The last unit made current stays so after the main window's refresh.
  EXPECT_EQ(Task().Context().CurrentUnitId, second);
  EXPECT_EQ(Task().Context().CurrentBbq, period);
  ASSERT_TRUE(shown);
  ASSERT_GE(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString(import::NoExcelFileText));
  EXPECT_EQ(dialogs.captions.back(), gbk::ToQString("请确定"));
  // The first workbook landed; the second did not.
  ASSERT_TRUE(form.Session().LocateUnit(period, first, "0"));
  // Value names no unit, so the unit has to be made current by LocateUnit first.
  EXPECT_EQ(std::stod(Value("ZCFZB", "B2")), 123);
  ASSERT_TRUE(form.Session().LocateUnit(period, second, "0"));
  // The demo's own figure is not fixed here; it is enough that the workbook's amount did not
  // arrive.
  EXPECT_NE(std::stod(Value("ZCFZB", "B2")), 456);
}

TEST_F(ExcelWizardCommandFixture, AFinishedRunStaysOnItsProgressPage) {
  WriteScript();
  const std::string period = Task().Context().CurrentBbq;
  // The import creates this unit instead of asking about it, so no answer to a question is
  // scripted.
  const std::string book = Book("330119902", 77); // a unit the task lacks
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &wizard = dynamic_cast<import::TFormImportExcelData &>(dialog);
        ClickButton(*wizard.btnNext);
        ClickButtonNamed(wizard, "添加文件");
        // The import runs to its end within this click, and the progress page can be checked right
        // away.
        ClickButton(*wizard.btnNext);
        EXPECT_EQ(wizard.Page(), import::TFormImportExcelData::PAGE_PROGRESS);
        EXPECT_EQ(wizard.lblProgress->text(), gbk::ToQString("已完成"));
        EXPECT_TRUE(wizard.btnFinish->isEnabled());
        // Once the run is done there is nothing left to cancel; the page stays open until the
        // finish button is clicked.
        EXPECT_FALSE(wizard.btnCancel->isEnabled());
        EXPECT_EQ(wizard.Wizard().Imported(), 1);
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TFormImportExcelData_progress"));
        ClickButton(*wizard.btnFinish);
      })
      .Then(PickFile(book));
  ChooseFromMenu(Qt::Key_T, {"导入Excel数据"});
  ASSERT_TRUE(form.Session().LocateUnit(period, "330119902", "0"));
  EXPECT_EQ(std::stod(Value("ZCFZB", "B2")), 77);
}

// The script page's 帮助 without an installed help file: the clerk is told
// the script's form in the wizard instead of nothing happening.
TEST_F(ExcelWizardCommandFixture, HelpTellsTheScriptsFormWithoutAHelpFile) {
  WriteScript();
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &wizard = dynamic_cast<import::TFormImportExcelData &>(dialog);
        // The help box opens inside this click and is closed by the second answer; only then is
        // the wizard cancelled.
        ClickButtonNamed(wizard, "帮助");
        ClickButton(*wizard.btnCancel);
      })
      .Then([](QDialog &box) {
        EXPECT_TRUE(testsupport::SavePicture(box, "TFormImportExcelData_help"));
        ClickButton(*static_cast<QMessageBox &>(box).button(QMessageBox::Ok));
      });
  ChooseFromMenu(Qt::Key_T, {"导入Excel数据"});
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString(import::ExcelScriptHelpText));
}

TEST_F(ExcelWizardCommandFixture, AReadOnlyDataSetOrLoginIsRefused) {
  // User name, needed password and role 2 together make this a read-only login.
  Task().Options().SetLoginUser("reader");
  Task().Options().SetPasswordNeeded(true);
  Task().LoginUser.UserRole = 2;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  ChooseFromMenu(Qt::Key_T, {"导入Excel数据"});
  // The message is the only dialog, so the refusal comes before the wizard is shown.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], gbk::ToQString("只读用户,不能接收数据!"));
  // Takes the read-only login away again, so that later use of this task does not run into the
  // refusal.
  Task().LoginUser.UserRole = 0;
  Task().Options().SetPasswordNeeded(false);
  Task().Options().SetLoginUser("");
}

} // namespace

} // namespace importtest

// A new clerk's whole way through both programs: in the design program a new
// task from the wizard, a fixed sheet and a variable-length sheet with their
// titles, data cells of chosen types and sizes, a calculation formula and a
// check formula, everything saved with the checks passing; "运行任务" then
// starts the runtime program on the task as a process of its own. The
// runtime's channel tells only which task a copy has open, so the clerk's
// work in the runtime (registering the own unit, typing values, the
// computed value, the check and "上报数据" to a folder) is done through the
// runtime's own main window in this process, on the same saved task; the
// package written is read back by the package reader. Each step leaves its
// picture.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "calc/forms/exp_edit.h"
#include "common/system/secret_store.h"
#include "common/widgets/dialog_service.h"
#include "controls/codes/pick_edit.h"
#include "controls/dialogs/message_boxes.h"
#include "designer/editor/cell_edit_windows.h"
#include "designer/editor/cell_property_form.h"
#include "designer/editor/cell_view_edit.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/audit_forms.h"
#include "designer/formula/forms/def_exp_form.h"
#include "designer/model/forms/new_sheet_form.h"
#include "designer/model/forms/new_task_forms.h"
#include "designer/model/model_project.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "exchange/access/net_task.h"
#include "exchange/forms/exchange_commands.h"
#include "exchange/packages/package10.h"
#include "exchange/start_up.h"
#include "exchange/wizards/submit_wizard.h"
#include "platform/fs/path.h"
#include "platform/win/local_channel.h"
#include "runtime/session/instance_protocol.h"
#include "runtime/window/main_form.h"
#include "sheet/audits/audit_pane.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/acceptance/designer_run.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/exchange/zlib_bytes.h"
#include "tests/support/channel_scope.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"
#include "units/forms/tasks/reginfo_editor.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace acceptance {
namespace {

using designer::shell::TMainForm;
using testsupport::TScriptedDialogs;

TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
  return [button](QDialog &dialog) {
    auto &box = dynamic_cast<QMessageBox &>(dialog);
    ASSERT_TRUE(box.button(button)) << box.text().toStdString();
    box.button(button)->click();
  };
}

TScriptedDialogs::Answer Picture(const std::string &name, TScriptedDialogs::Answer then) {
  return [name, then](QDialog &dialog) {
    EXPECT_TRUE(testsupport::SavePicture(dialog, name));
    then(dialog);
  };
}

// Every message box answered Yes (OK where it has no Yes) and its text
// kept, for the steps whose questions depend on the task's state (the
// save's own upkeep); any other dialog fails the test.
class TYesToQuestions : public ::common::widgets::TDialogRunner {
public:
  TYesToQuestions() : scope_(*this) {}
  int Run(QDialog &dialog) override {
    dialog.setResult(QDialog::Rejected);
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    if (!box) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      dialog.reject();
      return dialog.result();
    }
    texts.push_back(gbk::FromQString(box->text()));
    QAbstractButton *button = box->button(QMessageBox::Yes);
    if (!button)
      button = box->button(QMessageBox::Ok);
    if (button)
      button->click();
    else
      box->accept();
    return dialog.result();
  }
  std::vector<std::string> texts;

private:
  ::common::widgets::TDialogRunnerScope scope_;
};

// Text typed key by key into the widget, as a keyboard with an input
// method delivers it (each character with its text).
void TypeText(QWidget *widget, const QString &text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A click on the cell of the sheet (rows and columns from 1).
void ClickCell(designer::editor::TRPForm &view, int row, int col) {
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.CellEditorRect(row, col).center());
}

// The cell clicked, the text typed into the sheet (the first key opens the
// in-place editor) and Enter.
void TypeIntoCell(designer::editor::TRPForm &view, int row, int col, const char *text) {
  ClickCell(view, row, col);
  const QString typed = gbk::ToQString(text);
  TypeText(&view, typed.left(1));
  ASSERT_TRUE(view.IsCellEditorActive()) << text;
  TypeText(view.CellEditor()->Editor(), typed.mid(1));
  QTest::keyClick(view.CellEditor()->Editor(), Qt::Key_Return);
  ASSERT_FALSE(view.IsCellEditorActive()) << text;
}

// "表元属性" of the clicked cell: the rows typed (at least one changed),
// then closed; asked whether to keep the changes, Yes.
void SetCellProperties(TMainForm &frame, designer::editor::TRPForm &view, int row, int col,
                       const std::vector<std::pair<std::string, std::string>> &rows,
                       const std::string &picture) {
  ClickCell(view, row, col);
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<designer::editor::TCellPropertyForm &>(dialog);
    for (const auto &[name, value] : rows)
      designer::editor::testing::SetRow(form.PropertyView(), name, value);
    if (!picture.empty()) {
      EXPECT_TRUE(testsupport::SavePicture(form, picture));
    }
    form.reject();
  });
  dialogs.Then(Press(QMessageBox::Yes));
  ChooseFromFrameMenu(frame, "表格(&I)", {"表元、对象属性(&P)..."});
}

// "新建报表(&Y)": the kind chosen by its row, the columns typed.
void NewSheet(TMainForm &frame, int kindRow, const char *rows, const char *cols,
              const std::string &picture) {
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<designer::model::forms::TNewItemForm &>(dialog);
    form.Kinds()->setCurrentRow(kindRow);
    form.RowsEdit()->setText(QString::fromLatin1(rows));
    form.ColsEdit()->setText(QString::fromLatin1(cols));
    EXPECT_TRUE(testsupport::SavePicture(form, picture));
    form.accept();
  });
  ChooseFromFrameMenu(frame, "文件(&F)", {"新建报表(&Y)"});
}

class ClerkAcceptance : public TDesignerRun {
protected:
  void SetUp() override {
    TDesignerRun::SetUp();
    // The runtime the designer starts keeps its settings and working
    // folders with the test, and shows nothing.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::ofstream(dir.path() / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"" << dir.file("no-desktop") << "\"\n";
    ::common::system::SetSecretStorePath(dir.file("secrets"));
    std::filesystem::create_directories(parent());
    designer::model::forms::SetWorkFolder(fs::FromNative(parent().string()) + "\\");
  }
  void TearDown() override {
    ::common::system::SetSecretStorePath("");
    unsetenv("XDG_CONFIG_HOME");
    TDesignerRun::TearDown();
  }
  std::filesystem::path parent() const { return dir.path() / "tasks"; }

  // The runtime process started on the task folder: its id, once it runs.
  static std::optional<pid_t> RuntimeProcess(const std::string &folder) {
    std::string line = OSTREL_PROGRAM;
    line += '\0' + fs::ToNative(folder.substr(0, folder.size() - 1)) + '\0';
    for (int i = 0; i < 600; ++i) {
      for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
          continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string args((std::istreambuf_iterator<char>(in)), {});
        if (args == line)
          return static_cast<pid_t>(std::stol(name));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // The designer's part: the task folder it saved (empty when it failed).
  std::string DesignTask();
  // The code of the fixed sheet made.
  std::string fixedCode;
  // The runtime process the designer started: on the task, answering on
  // its channel; then closed.
  void CheckStartedRuntime(const std::string &folder);
  // The runtime's part in this process; the package folder.
  std::filesystem::path WorkInRuntime(const std::string &folder);

  testsupport::ChannelFolderScope channels;
};

std::string ClerkAcceptance::DesignTask() {
  std::string folder;
  RunDesigner([&](TMainForm &frame) {
    designer::shell::TTaskCommands &commands = *designer::shell::TaskCommands();
    commands.RuntimeProgram = fs::FromNative(OSTREL_PROGRAM);
    {
      // "新建报表任务(&W)": name, title and period type, then a blank
      // information sheet.
      TScriptedDialogs dialogs;
      dialogs
          .Then([&](QDialog &dialog) {
            auto &form = dynamic_cast<designer::model::forms::TNewProForm &>(dialog);
            form.DirName->setText(gbk::ToQString(fs::FromNative(parent().string()) + "\\"));
            form.ProName->setText(gbk::ToQString("增值税"));
            form.Edit1->setText(gbk::ToQString("增值税月报"));
            form.BBQcombo->setCurrentIndex(1);
            EXPECT_TRUE(testsupport::SavePicture(form, "acceptance_1_new_task_wizard"));
            form.Finish->click();
          })
          .Then([](QDialog &dialog) {
            auto &chooser = dynamic_cast<designer::model::forms::TRpwizardform &>(dialog);
            chooser.List->setCurrentRow(0);
            chooser.accept();
          });
      ChooseFromFrameMenu(frame, "文件(&F)", {"新建报表任务(&W)"});
    }
    ASSERT_TRUE(commands.Window());
    designer::shell::TChildForm &window = *commands.Window();

    // A fixed sheet: two columns of three rows, titles in column A and
    // row 1, the data cells B2 (income) and B3 (tax).
    NewSheet(frame, 0, "3", "2", "acceptance_2_new_fixed_sheet");
    designer::editor::TRPForm *fixed = window.CurrentSheetWindow();
    ASSERT_TRUE(fixed && fixed->SheetKind() == designer::model::skBasic);
    fixedCode = fixed->SheetCode();
    struct TTitle {
      int row, col;
      const char *text;
    };
    for (const TTitle &title :
         {TTitle{1, 1, "项目"}, TTitle{1, 2, "金额"}, TTitle{2, 1, "收入"}, TTitle{3, 1, "税额"}})
      TypeIntoCell(*fixed, title.row, title.col, title.text);
    // B2 through "表元属性", B3 through "数据类型选择" in the type view.
    SetCellProperties(frame, *fixed, 2, 2, {{"DataKind", "浮点型"}, {"Size", "14"}, {"Dec", "2"}},
                      "acceptance_3_cell_properties");
    ChooseFromFrameMenu(frame, "视图(&V)", {"数据类型"});
    {
      TScriptedDialogs dialogs;
      dialogs.Then(Picture("acceptance_4_data_type", [](QDialog &dialog) {
        auto &kind = dynamic_cast<designer::editor::TSelectedDataKind &>(dialog);
        kind.Kinds().setCurrentIndex(2); // 浮点数
        kind.SizeEdit().setText(QStringLiteral("14"));
        kind.DecEdit().setText(QStringLiteral("2"));
        kind.OkButton().click();
      }));
      // A double click begins with a click on the cell.
      ClickCell(*fixed, 3, 2);
      QTest::mouseDClick(fixed->viewport(), Qt::LeftButton, {},
                         fixed->CellEditorRect(3, 2).center());
      ASSERT_TRUE(fixed->IsCellEditorActive());
      auto *box = dynamic_cast<designer::editor::TMyEditWithBtn *>(fixed->CellEditor()->Editor());
      ASSERT_NE(box, nullptr);
      QTest::mouseClick(&box->Button(), Qt::LeftButton);
    }
    ChooseFromFrameMenu(frame, "视图(&V)", {"正常"});
    {
      designer::model::TRPdatagrid &grid = fixed->Sheet().Grid();
      EXPECT_EQ(grid.Cell(2, 2)->Data().TypeText(), "浮点数(14)(2)");
      EXPECT_EQ(grid.Cell(3, 2)->Data().TypeText(), "浮点数(14)(2)");
      EXPECT_TRUE(grid.Cell(2, 1)->IsFixed());
    }
    {
      // The tax is computed from the income.
      ClickCell(*fixed, 3, 2);
      TScriptedDialogs dialogs;
      dialogs.Then(Picture("acceptance_5_formula", [](QDialog &dialog) {
        auto &definition = dynamic_cast<designer::formula::forms::TDefExpForm &>(dialog);
        definition.ExpBox->SetText("B2*0.1");
        EXPECT_TRUE(definition.OKBtnClick());
      }));
      ChooseFromFrameMenu(frame, "定义(&D)", {"定义公式(D)"});
    }
    {
      // The income may not pass 1000.
      TScriptedDialogs dialogs;
      dialogs
          .Then([](QDialog &dialog) {
            auto &list = dynamic_cast<designer::formula::forms::TfrmEditAudit2 &>(dialog);
            list.AddAudit();
            EXPECT_TRUE(testsupport::SavePicture(list, "acceptance_6_check_list"));
            list.CloseButton->click();
          })
          .Then(Picture("acceptance_6_check_formula",
                        [](QDialog &dialog) {
                          auto &check =
                              dynamic_cast<designer::formula::forms::TfrmEditAudit &>(dialog);
                          check.ExpEdit->setPlainText(QStringLiteral("B2<=1000"));
                          check.NoteEdit->setPlainText(gbk::ToQString("收入不能超过1000"));
                          check.OkButton->click();
                        }))
          .Then(Press(QMessageBox::Yes));
      ChooseFromFrameMenu(frame, "定义(&D)", {"报表审核定义(&C)"});
    }
    {
      // The sheet takes part in totals (a task needs one such sheet).
      TScriptedDialogs dialogs;
      dialogs.Then([](QDialog &dialog) {
        auto *sum = dialog.findChild<QCheckBox *>(QStringLiteral("NeedSumCheck"));
        ASSERT_NE(sum, nullptr);
        sum->setChecked(true);
        EXPECT_TRUE(sum->isChecked());
        dialog.accept();
      });
      ChooseFromFrameMenu(frame, "任务(&P)", {"报表属性(&P)"});
      EXPECT_TRUE(fixed->Sheet().Report().IsAutoSum);
    }
    EXPECT_TRUE(testsupport::SavePicture(frame, "acceptance_7_fixed_sheet"));

    // A variable-length sheet: a title row, the data row (a name and a
    // whole number) and its total row.
    NewSheet(frame, 1, "3", "2", "acceptance_8_new_variable_sheet");
    designer::editor::TRPForm *planar = window.CurrentSheetWindow();
    ASSERT_TRUE(planar && planar->SheetKind() == designer::model::skVarLength);
    TypeIntoCell(*planar, 1, 1, "名称");
    TypeIntoCell(*planar, 1, 2, "数量");
    // The data row: a name of 20 characters and a whole number.
    SetCellProperties(frame, *planar, 2, 1, {{"DataKind", "字符串"}, {"Size", "20"}}, "");
    SetCellProperties(frame, *planar, 2, 2, {{"DataKind", "整型"}}, "");
    EXPECT_EQ(planar->Sheet().Grid().Cell(2, 1)->Data().TypeText(), "字符(20)");
    EXPECT_EQ(planar->Sheet().Grid().Cell(2, 2)->Data().TypeText(), "整数(8)");
    EXPECT_TRUE(testsupport::SavePicture(frame, "acceptance_9_variable_sheet"));

    {
      // The blank information sheet names no unit-name cell yet: its first
      // cell is offered and taken, and the checks pass.
      TYesToQuestions answers;
      ChooseFromFrameMenu(frame, "文件(&F)", {"全部保存(&Z)"});
      for (const std::string &text : answers.texts)
        EXPECT_EQ(text.find(designer::shell::ForceSaveTaskText), std::string::npos) << text;
      EXPECT_EQ(answers.texts,
                std::vector<std::string>{"未正确设置单位名称表元,您需要系统自动将A1设为"
                                         "单位名称表元吗?"});
      EXPECT_EQ(window.Task().Header.UnitNameCell, "A1");
    }
    EXPECT_TRUE(window.Task().IsValid());
    EXPECT_FALSE(window.Task().IsModified());
    EXPECT_TRUE(testsupport::SavePicture(frame, "acceptance_10_saved"));
    folder = window.TaskFolder();
    const designer::model::TRpProject &task = window.Task();
    for (const std::string &file : {task.TaskFilePath(), task.SheetFileName(fixedCode),
                                    task.SheetFileName(planar->SheetCode())})
      EXPECT_TRUE(std::filesystem::exists(fs::ToNative(file))) << file;

    // "运行任务": the designer closes, the runtime starts on the task.
    TYesToQuestions answers;
    ChooseFromFrameMenu(frame, "文件(&F)", {"运行任务"});
    EXPECT_TRUE(answers.texts.empty()) << ::testing::PrintToString(answers.texts);
    EXPECT_FALSE(frame.isVisible());
  });
  return folder;
}

void ClerkAcceptance::CheckStartedRuntime(const std::string &folder) {
  // Started with the task folder as its one argument.
  const std::optional<pid_t> pid = RuntimeProcess(folder);
  ASSERT_TRUE(pid) << "no runtime started on " << folder;
  const std::string proc = "/proc/" + std::to_string(*pid);
  const std::string channel =
      std::string(runtime::InstanceChannelKind) + "." + std::to_string(*pid);
  bool answered = false;
  for (int i = 0; i < 600 && !answered && std::filesystem::exists(proc); ++i) {
    answered = runtime::SendCommand(channel, "who", "") ==
               std::optional<std::string>(runtime::InstanceWho);
    if (!answered)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(answered) << "the runtime's window never came up";
  // The new task asks for its own unit first; the copy is told to close,
  // and ended by its id when it does not.
  win::SendLocalText(channel, "close", runtime::InstanceRequestMs);
  for (int i = 0; i < 100 && std::filesystem::exists(proc); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (std::filesystem::exists(proc))
    kill(*pid, SIGKILL);
}

std::filesystem::path ClerkAcceptance::WorkInRuntime(const std::string &folder) {
  // A dialog no step expected fails the test and is closed.
  TScriptedDialogs unexpected;
  exchange::InstallExchangeHooks();
  exchange::forms::InstallExchangeCommands();
  units::FreeTaskRegMgr();
  runtime::TMainForm form;
  form.resize(1200, 800);
  form.show();
  QApplication::setActiveWindow(&form);
  const std::filesystem::path out = dir.path() / "up";
  {
    // The task is new: its own unit is registered as it opens.
    TScriptedDialogs dialogs;
    dialogs.Then(Picture("acceptance_11_registration", [](QDialog &dialog) {
      auto &editor = dynamic_cast<units::forms::TReginfoEditor &>(dialog);
      editor.UpId->setText(QStringLiteral("330100000"));
      editor.UpId->textEdited(editor.UpId->text());
      editor.KindButtons[1]->click(); // a base unit
      editor.UnitCodeEditor->SetText("330100001");
      editor.username->setText(gbk::ToQString("城东商店"));
      editor.username->textEdited(editor.username->text());
      editor.OKBtn->click();
    }));
    form.OpenTask(folder.substr(0, folder.size() - 1));
  }
  EXPECT_TRUE(form.IsTaskOpen());
  if (!form.IsTaskOpen())
    return out;
  taskmodel::TTask &task = form.Session().Task();
  sheet::model::TBookModel &book = form.Session().Book();
  taskmodel::TReport *sheet = taskmodel::FileReportOf(task, fixedCode);
  EXPECT_NE(sheet, nullptr) << fixedCode;
  if (!sheet)
    return out;
  // "录入报表": the registered unit's first set of returns.
  form.UpdateActionStates();
  form.Action("aAddUser")->trigger();
  book.ShowReport(sheet);
  const auto value = [&](const char *cell) {
    return sheet->CellByRef(cell)->LinkedMaincell()->DataCell()->Value();
  };
  // The cell made current, then the keys as a keyboard sends them: each to
  // the widget that has the focus then (the first opens the cell's editor,
  // which takes the rest), and Enter.
  const auto type = [&](const char *cell, const char *text) {
    book.CurrentSheet()->Model->SetCurrentCellByName(cell);
    form.Session().Window().CurrentView()->setFocus();
    runtime::testing::Type(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(book.CurrentSheet()->Model->IsEditing()) << cell;
  };
  {
    // Calculated, the task's checks run at once: the income fails its
    // check, and asked, the clerk looks at why in the audit pane.
    TScriptedDialogs dialogs;
    dialogs.Then(Press(QMessageBox::Yes));
    type("B2", "5000");
    form.UpdateActionStates();
    form.Action("aCalc")->trigger();
    EXPECT_EQ(dialogs.texts, std::vector<QString>{gbk::ToQString("审核未通过，要看审核信息吗？")});
  }
  EXPECT_EQ(std::stod(value("B3")), 500);
  EXPECT_TRUE(testsupport::SavePicture(form, "acceptance_12_runtime_computed"));
  const auto &items = form.Session().Audits().PaneModel().Items();
  EXPECT_EQ(items.size(), 1u);
  std::string said;
  for (const auto &item : items)
    said += item.ListText + "|" + item.PromptLine + "|" + item.Detail + "\n";
  EXPECT_NE(said.find("收入不能超过1000"), std::string::npos) << said;
  EXPECT_TRUE(testsupport::SavePicture(form, "acceptance_13_check_result"));
  // Mended, the value is computed again and the check passes.
  type("B2", "800");
  form.Action("aCalc")->trigger();
  EXPECT_EQ(std::stod(value("B3")), 80);
  {
    TScriptedDialogs dialogs;
    dialogs.Then(Picture("acceptance_14_check_passed", Press(QMessageBox::Ok)));
    form.Action("aAudit")->trigger();
  }
  {
    // "上报数据": every unit, to a folder.
    TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &dialog) {
          auto &wizard = dynamic_cast<exchange::wizards::TUpLoadDataWzd &>(dialog);
          wizard.first_Radio_All->setChecked(true);
          wizard.NextButton("first")->click();
          ASSERT_EQ(wizard.CurrentPage(), "way");
          wizard.way_Radio_File->setChecked(true);
          wizard.NextButton("way")->click();
          ASSERT_EQ(wizard.CurrentPage(), "selectbbq");
          wizard.NextButton("selectbbq")->click();
          ASSERT_EQ(wizard.CurrentPage(), "filepath");
          wizard.FilePath_Edit->setText(gbk::ToQString(fs::FromNative(out.string()) + "\\zzs.PAT"));
          wizard.NextButton("filepath")->click();
          ASSERT_EQ(wizard.CurrentPage(), "progress");
          EXPECT_TRUE(testsupport::SavePicture(wizard, "acceptance_15_submitted"));
          wizard.Btn_Progress_Complete->click();
        })
        .Then([](QDialog &dialog) {
          // A pass is recorded for the unit only by a check over all its
          // sheets; the clerk checked one, and sends the unit all the same.
          auto &box = dynamic_cast<controls::TQuestionBox &>(dialog);
          EXPECT_NE(gbk::FromQString(box.MessageLabel()->text())
                        .find("用户：\"城东商店\"的数据没有通过审核，是否上报此用户的数据？"),
                    std::string::npos);
          ASSERT_EQ(gbk::FromQString(box.Button(0)->text()), "上报");
          box.Button(0)->click();
        });
    form.Action("adatasubmit")->trigger();
  }
  form.FreeTaskBook(true);
  units::FreeTaskRegMgr();
  return out;
}

TEST_F(ClerkAcceptance, ANewTaskIsDesignedSavedRunTypedCheckedAndSubmitted) {
  const std::string folder = DesignTask();
  ASSERT_FALSE(folder.empty());
  CheckStartedRuntime(folder);
  const std::filesystem::path out = WorkInRuntime(folder);

  // The package holds the unit's typed and computed values.
  std::vector<std::filesystem::path> packages;
  if (std::filesystem::exists(out))
    for (const auto &entry : std::filesystem::directory_iterator(out))
      packages.push_back(entry.path());
  ASSERT_EQ(packages.size(), 1u);
  exchange::packages::TDataPackageHeader head;
  exchange::packages::ReadDataPackageHeader(fs::FromNative(packages[0].string()), head);
  EXPECT_EQ(head.UserId, "330100001");
  EXPECT_EQ(head.Caption, "增值税月报");
  const std::string bytes = testsupport::ReadFileBytes(packages[0]);
  const std::string body = exchangetest::InflateBytes(bytes.substr(bytes.find("\r\n", 11) + 2));
  EXPECT_NE(body.find("\r\nreportName=" + fixedCode + "\r\n800,80,\r\n"), std::string::npos)
      << body;
  EXPECT_NE(body.find("userid=330100001;username=城东商店;"), std::string::npos) << body;
}

} // namespace
} // namespace acceptance

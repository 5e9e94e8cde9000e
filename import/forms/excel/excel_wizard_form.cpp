/*
 * Leads the user through three pages: choosing and editing an import script, ticking workbooks,
 * and watching the run. The wizard_ member holds the scripts, the lines and the file list, and the
 * widgets only mirror them: TakeMemo and TakeTicks carry the screen into wizard_, while ShowScript
 * and FillFiles carry it back. A method that refills a widget must therefore take over the user's
 * edits first, unless it means to drop them. During a run busy_ is true, and closing the window
 * becomes a request to stop.
 */
#include "import/forms/excel/excel_wizard_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/dialogs/value_boxes.h"
#include "controls/progress/frm_wait.h"
#include "import/excel/excel_import.h"
#include "import/import_text.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

namespace {

QString Q(const std::string &text) {
  return gbk::ToQString(text);
}

QPushButton *Button(const char *caption, QLayout *layout) {
  auto *button = new QPushButton(Q(caption));
  layout->addWidget(button);
  return button;
}

} // namespace

// The class declares host_ before wizard_, so host_ already exists when wizard_ receives it and is
// destroyed after it. Changing the order of these members would break that.
TFormImportExcelData::TFormImportExcelData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                           calc::TTaskCalc &calc, QWidget *owner)
    : QDialog(owner), host_(this), wizard_(task, tables, calc, host_) {
  setWindowTitle(Q(ExcelWizardCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The pages must be added in the order of TPage, because ShowPage uses the enum value as the
  // stack index: script 0, files 1, progress 2.
  pages_ = new QStackedWidget;

  // The script page.
  auto *scriptPage = new QWidget;
  auto *scriptLayout = new QVBoxLayout(scriptPage);
  auto *pick = new QHBoxLayout;
  pick->addWidget(new QLabel(Q("导数据的脚本：")));
  cbScripts = new QComboBox;
  pick->addWidget(cbScripts, 1);
  scriptLayout->addLayout(pick);
  mmScript = new QPlainTextEdit;
  mmScript->setLineWrapMode(QPlainTextEdit::NoWrap);
  scriptLayout->addWidget(mmScript, 1);
  auto *scriptButtons = new QHBoxLayout;
  connect(Button("从文本导入", scriptButtons), &QPushButton::clicked, this,
          [this] { ImportScriptText(); });
  connect(Button("语法检查", scriptButtons), &QPushButton::clicked, this,
          [this] { CheckScript(true); });
  connect(Button("新建", scriptButtons), &QPushButton::clicked, this, [this] { NewScript(); });
  connect(Button("删除", scriptButtons), &QPushButton::clicked, this, [this] { DeleteScript(); });
  connect(Button("改名", scriptButtons), &QPushButton::clicked, this, [this] { RenameScript(); });
  connect(Button("帮助", scriptButtons), &QPushButton::clicked, this, [this] { ShowHelp(); });
  scriptLayout->addLayout(scriptButtons);
  pages_->addWidget(scriptPage);
  // The combo box also sends this signal while FillScripts rebuilds it. filling_ keeps those
  // changes from being taken for a choice by the user.
  connect(cbScripts, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_)
      ChooseScript(index);
  });

  // The workbook page.
  auto *filePage = new QWidget;
  auto *fileLayout = new QVBoxLayout(filePage);
  lvFiles = new QListWidget;
  fileLayout->addWidget(lvFiles, 1);
  lblCount = new QLabel;
  fileLayout->addWidget(lblCount);
  auto *fileButtons = new QHBoxLayout;
  connect(Button("添加文件", fileButtons), &QPushButton::clicked, this, [this] { AddFiles(); });
  connect(Button("添加目录", fileButtons), &QPushButton::clicked, this, [this] { AddFolder(); });
  // This button and the two after it change wizard_.Files and then rebuild the list from it. They
  // need no TakeTicks, because the ticks on screen are discarded or overwritten anyway.
  connect(Button("清空", fileButtons), &QPushButton::clicked, this, [this] {
    wizard_.Files.clear();
    FillFiles();
  });
  connect(Button("全选", fileButtons), &QPushButton::clicked, this, [this] {
    wizard_.TickAll(true);
    FillFiles();
  });
  connect(Button("全不选", fileButtons), &QPushButton::clicked, this, [this] {
    wizard_.TickAll(false);
    FillFiles();
  });
  fileLayout->addLayout(fileButtons);
  pages_->addWidget(filePage);

  // The progress page.
  auto *progressPage = new QWidget;
  auto *progressLayout = new QVBoxLayout(progressPage);
  lblProgress = new QLabel(Q("正在导入数据，请等待..."));
  progressLayout->addWidget(lblProgress);
  auto *waitHolder = new QWidget;
  progressLayout->addWidget(waitHolder, 1);
  WaitPage = new controls::TWaitPage;
  controls::PlaceWaitPage(WaitPage, waitHolder);
  pages_->addWidget(progressPage);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnBack = Button("< 上一步(&B) ", buttons);
  btnNext = Button("下一步(&N) >", buttons);
  btnFinish = Button("完成(&F)", buttons);
  btnCancel = Button("取消(&C)", buttons);
  connect(btnBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(btnFinish, &QPushButton::clicked, this, [this] { accept(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { CancelOrClose(); });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
  resize(640, 480);

  // Open precedes FillScripts, which reads the script names, the current script and its lines from
  // wizard_.
  wizard_.Open();
  FillScripts();
  ShowPage(PAGE_SCRIPT);
}

// Defined here and not in the header, because destroying progress_ needs the full type of
// TFrmWait, which the header only declares.
TFormImportExcelData::~TFormImportExcelData() = default;

// Rebuilds the combo box from wizard_ and ends by overwriting the memo from wizard_.Lines, so
// unsaved edits must have been taken with TakeMemo before the call. If no name equals the current
// one, the index stays -1 and nothing is selected.
void TFormImportExcelData::FillScripts() {
  filling_ = true;
  cbScripts->clear();
  int current = -1;
  for (const std::string &name : wizard_.Scripts()) {
    if (name == wizard_.Current())
      current = cbScripts->count();
    cbScripts->addItem(Q(name));
  }
  cbScripts->setCurrentIndex(current);
  filling_ = false;
  ShowScript();
}

void TFormImportExcelData::ShowScript() {
  std::string text;
  // Line breaks go between the lines and not after the last, so "a" and "b" become "a\nb" and the
  // memo gains no blank line at the end.
  for (std::size_t i = 0; i < wizard_.Lines.size(); ++i)
    text += (i ? "\n" : "") + wizard_.Lines[i];
  mmScript->setPlainText(Q(text));
  mmScript->setEnabled(!wizard_.Current().empty());
}

// With no current script the memo is disabled and belongs to nothing, so its text is not taken
// over.
void TFormImportExcelData::TakeMemo() {
  if (!wizard_.Current().empty())
    wizard_.Lines = TextLines(gbk::FromQString(mmScript->toPlainText()));
}

void TFormImportExcelData::ChooseScript(int index) {
  if (index < 0 || index >= static_cast<int>(wizard_.Scripts().size()))
    return;
  // The memo still shows the old script here. Its text must go into Lines before Select changes
  // the current script, or the edits would be lost when ShowScript refills the memo.
  TakeMemo();
  wizard_.Select(wizard_.Scripts()[static_cast<std::size_t>(index)]);
  ShowScript();
}

bool TFormImportExcelData::AskScriptName(const std::string &proposed, bool renaming,
                                         std::string &name) {
  return controls::AskInputText(
      "请输入脚本的名字", "脚本名：", proposed, nullptr,
      [this, renaming](const std::string &text, rtl::TObject *) {
        // NameRefusal gives an empty string for an acceptable name. A refusal is thrown as an
        // exception, which is how this callback tells the input box that the text will not do.
        const std::string refusal = wizard_.NameRefusal(text, renaming);
        if (!refusal.empty())
          throw rtl::Exception(refusal);
      },
      name);
}

void TFormImportExcelData::NewScript() {
  std::string name;
  if (!AskScriptName(wizard_.ProposedName(), false, name))
    return;
  // Taken after the name was given, so a cancelled question changes nothing, and before
  // FillScripts overwrites the memo.
  TakeMemo();
  wizard_.NewScript(name);
  FillScripts();
}

void TFormImportExcelData::DeleteScript() {
  if (wizard_.Current().empty())
    return;
  if (!controls::AskYesNo("您是否要删除脚本 " + wizard_.Current() + " ？", this))
    return;
  // There is no TakeMemo here, as the text on screen goes away with the script.
  wizard_.DeleteCurrent();
  FillScripts();
}

void TFormImportExcelData::RenameScript() {
  if (wizard_.Current().empty())
    return;
  std::string name;
  if (!AskScriptName(wizard_.Current(), true, name))
    return;
  TakeMemo();
  // A failed rename is shown, and FillScripts runs all the same, so the combo box ends up with the
  // names wizard_ really holds.
  try {
    wizard_.RenameCurrent(name);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
  FillScripts();
}

void TFormImportExcelData::ImportScriptText() {
  std::string file;
  if (!controls::AskOpenFileName(this, {}, "文本文件(*.TXT)|*.TXT|所有文件(*.*)|*.*", file, {}))
    return;
  TakeMemo();
  try {
    // A false result from ImportText leaves the combo box and the memo as they are. The callback
    // lets the user decide whether a script of the same name is overwritten.
    if (wizard_.ImportText(file, [this](const std::string &name) {
          return controls::AskYesNo("脚本 " + name + " 已经存在，是否要覆盖？", this);
        }))
      FillScripts();
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

// Takes the memo over before checking, so the check sees the text on screen. On a fault it shows
// the message and selects the line in question; sayPassed only decides whether success is
// announced.
bool TFormImportExcelData::CheckScript(bool sayPassed) {
  TakeMemo();
  const TExcelScriptCheck check = wizard_.Check();
  if (check.Ok) {
    if (sayPassed)
      controls::ShowInfo("语法检查通过！", this);
    return true;
  }
  controls::ShowInfo(check.Message, this);
  // The failing line selected: the check counts the lines without blanks.
  const QStringList lines = mmScript->toPlainText().split(QLatin1Char('\n'));
  int want = check.Line, block = lines.size() - 1;
  for (int i = 0, seen = -1; want >= 0 && i < lines.size(); ++i)
    if (!lines[i].trimmed().isEmpty() && ++seen == want) {
      block = i;
      break;
    }
  const QTextBlock at = mmScript->document()->findBlockByNumber(std::max(block, 0));
  QTextCursor cursor(at);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  mmScript->setTextCursor(cursor);
  return false;
}

void TFormImportExcelData::ShowHelp() {
  const std::string help = common::system::ReadSystemSetting("ImportExcelHelpFile", "excel.CHM");
  // Without the help file the clerk still learns the script's form.
  if (!fs::FileExists(help) ||
      !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fs::ToNative(help)))))
    controls::ShowInfo(ExcelScriptHelpText, this);
}

// The single place that sets the page and the buttons. On the progress page the buttons depend on
// busy_ as well, so busy_ must be set before the call: Cancel is enabled during the run and Finish
// after it.
void TFormImportExcelData::ShowPage(TPage page) {
  page_ = page;
  pages_->setCurrentIndex(page);
  btnBack->setVisible(page == PAGE_FILES);
  btnNext->setVisible(page != PAGE_PROGRESS);
  btnFinish->setVisible(page == PAGE_PROGRESS);
  btnFinish->setEnabled(!busy_ && page == PAGE_PROGRESS);
  btnCancel->setEnabled(page != PAGE_PROGRESS || busy_);
  if (page == PAGE_FILES)
    FillFiles();
}

// Adds one row for each entry of wizard_.Files in the same order, and TakeTicks relies on that to
// match rows to files by index.
void TFormImportExcelData::FillFiles() {
  lvFiles->clear();
  for (const TExcelImportWizard::TFile &file : wizard_.Files) {
    auto *item = new QListWidgetItem(Q(file.Name), lvFiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(file.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  lblCount->setText(Q(wizard_.CountText()));
}

// The loop stops at the shorter of the two lists, so it does nothing while the list widget is
// still empty.
void TFormImportExcelData::TakeTicks() {
  for (int i = 0; i < lvFiles->count() && i < static_cast<int>(wizard_.Files.size()); ++i)
    wizard_.Files[static_cast<std::size_t>(i)].Ticked =
        lvFiles->item(i)->checkState() == Qt::Checked;
}

void TFormImportExcelData::AddFiles() {
  // FillFiles below rebuilds the rows from wizard_.Files, so ticks the user has just changed must
  // be stored first.
  TakeTicks();
  std::vector<std::string> files;
  common::TStringMap &options = common::system::GetOptionConfig();
  if (!controls::AskOpenFileNames(this, options.ValueOf(ExcelFromFileDirKey),
                                  "Excel97-2003文件(*.XLS)|*.XLS|Excel文件(*.XLSX)|*.XLSX", files,
                                  {}))
    return;
  for (const std::string &file : files)
    wizard_.AddFile(file);
  // The folder of the first chosen file becomes the starting folder of the next selection. A
  // cancelled dialog has returned above and leaves the old one.
  options.SetValue(ExcelFromFileDirKey, common::ExtractFilePath(files.front()));
  FillFiles();
}

void TFormImportExcelData::AddFolder() {
  TakeTicks();
  common::TStringMap &options = common::system::GetOptionConfig();
  std::string folder;
  if (!controls::AskFolder(this, "请选择待导入的Excel文件的目录：", {},
                           options.ValueOf(ExcelFromDirKey), folder))
    return;
  wizard_.AddFolder(folder);
  options.SetValue(ExcelFromDirKey, folder);
  FillFiles();
}

void TFormImportExcelData::Next() {
  if (page_ == PAGE_SCRIPT) {
    // The script is saved before it is checked, so a faulty one is kept too and can be finished
    // later; the fault only bars the way to the files page.
    TakeMemo();
    wizard_.Save();
    if (CheckScript(false))
      ShowPage(PAGE_FILES);
    return;
  }
  if (page_ != PAGE_FILES)
    return;
  // TickedCount looks at wizard_.Files and not at the widget, so the ticks must be taken over
  // before it is asked.
  TakeTicks();
  if (wizard_.TickedCount() == 0) {
    controls::ShowInfo(NoExcelFileText, this);
    lvFiles->setFocus();
    return;
  }
  RunImport();
}

void TFormImportExcelData::Back() {
  if (page_ == PAGE_FILES) {
    // Coming forward again refills the list through ShowPage, which would undo ticks that were not
    // stored here.
    TakeTicks();
    ShowPage(PAGE_SCRIPT);
  }
}

void TFormImportExcelData::RunImport() {
  if (!CheckScript(false))
    return;
  // busy_ is set before ShowPage so that Cancel is enabled and Finish is not. It must be false
  // again before the later ShowPage calls, which swap the two.
  busy_ = true;
  ShowPage(PAGE_PROGRESS);
  progress_ = std::make_unique<controls::TFrmWait>(WaitPage);
  // "取消(&C)" below the pages is the stop.
  progress_->SetCancelButton(false, {});
  try {
    wizard_.Run(progress_.get());
    busy_ = false;
    lblProgress->setText(Q("已完成"));
  } catch (const std::exception &e) {
    busy_ = false;
    const std::string message = e.what();
    // A stop by the user or by the script's terminal text is no error: the progress object is
    // released and the wizard closes without a message.
    if (message == ExcelTerminalText || lib::IsCancelException(e)) {
      progress_.reset();
      done(QDialog::Rejected);
      return;
    }
    // Another exception leaves the wizard open. The progress page keeps the message, and ShowPage
    // enables Finish because busy_ is already false.
    progress_->SetMessage("导入数据错误！" + message);
    progress_->SetDetail("导数据的过程中出现了异常！" + message);
    ShowPage(PAGE_PROGRESS);
    controls::ShowError(message, this);
    return;
  }
  ShowPage(PAGE_PROGRESS);
}

// While busy_ is true, Run is still on the stack below this call. The window therefore only asks
// for a stop and stays open; RunImport closes it when the exception for the cancel arrives. When
// idle, the script edits are saved although the dialog ends as rejected.
void TFormImportExcelData::CancelOrClose() {
  if (busy_) {
    if (controls::AskYesNo("正在导入数据，您是否要取消？", this) && progress_)
      progress_->RequestStop();
    return;
  }
  TakeMemo();
  wizard_.Save();
  reject();
}

void TFormImportExcelData::keyPressEvent(QKeyEvent *event) {
  // QDialog would close the window on Escape by itself, passing by the question and the saving in
  // CancelOrClose.
  if (event->key() == Qt::Key_Escape) {
    CancelOrClose();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormImportExcelData::closeEvent(QCloseEvent *event) {
  if (busy_) {
    // The event is refused first, so the window outlives the running import even when the user
    // agrees to stop it.
    event->ignore();
    CancelOrClose();
    return;
  }
  QDialog::closeEvent(event);
}

void ImportExcelDataWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                           calc::TTaskCalc &calc, QWidget *owner,
                           const std::function<void()> &afterRun,
                           const TExcelScriptItem::TCurrentUnitEvent &currentUnit) {
  TFormImportExcelData wizard(task, tables, calc, owner);
  // Must be set before RunDialog, since the import runs inside that modal call.
  wizard.Wizard().OnCurrentUnit = currentUnit;
  common::widgets::RunDialog(wizard);
  // The dialog's result is not looked at, so the refresh also follows a cancelled or failed run.
  if (afterRun)
    afterRun();
}

} // namespace import

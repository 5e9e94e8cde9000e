/*
 * Starts the design program, runs it until the frame closes and returns the exit code. RunDesigner
 * first installs the functions that the model, the formula and the box code call back, then reads
 * the command line, builds the frame and adds the command groups to it. Most groups take the frame
 * and the task commands, so these two come first. The groups are locals and are destroyed in
 * reverse order, which makes the order of declaration the order of teardown as well.
 */
#include "designer/shell/designer_start.h"

#include "analysis/filters/filter_option.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "common/widgets/message_boxes.h"
#include "designer/common/command_line.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/common/design_registry.h"
#include "designer/formula/forms/sheet_init_plans_form.h"
#include "designer/formula/formula_service.h"
#include "designer/model/forms/design_runs.h"
#include "designer/model/formula_adjust.h"
#include "designer/model/model_project.h"
#include "designer/shell/audit_commands.h"
#include "designer/shell/bias_commands.h"
#include "designer/shell/cell_picker.h"
#include "designer/shell/copy_paste_commands.h"
#include "designer/shell/cover_form.h"
#include "designer/shell/cross_task_commands.h"
#include "designer/shell/default_commands.h"
#include "designer/shell/dump_commands.h"
#include "designer/shell/editing_commands.h"
#include "designer/shell/excel/excel_commands.h"
#include "designer/shell/float_commands.h"
#include "designer/shell/formula_commands.h"
#include "designer/shell/group_cell_commands.h"
#include "designer/shell/indicator_commands.h"
#include "designer/shell/main_form.h"
#include "designer/shell/merge_commands.h"
#include "designer/shell/naming_commands.h"
#include "designer/shell/note_commands.h"
#include "designer/shell/object_tool_commands.h"
#include "designer/shell/previous_default_commands.h"
#include "designer/shell/print_commands.h"
#include "designer/shell/sheet_edit_commands.h"
#include "designer/shell/sheet_workspace.h"
#include "designer/shell/size_commands.h"
#include "designer/shell/structure_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_dialog_commands.h"
#include "designer/shell/undo_commands.h"
#include "designer/shell/view_commands.h"
#include "designer/surface/exchange_buffer.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "units/registry/rp_task_reg_mgr.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>

#include <exception>
#include <memory>
#include <unistd.h>

namespace designer::shell {

namespace {

// F1 anywhere opens the help file, once per release of the key.
class THelpKey : public QObject {
public:
  using QObject::QObject;
  // Only the release of F1 that is not an auto-repeat is swallowed, even when there is no frame to
  // show the help. Every other event goes on to the base class, so the filter can sit on the whole
  // application.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyRelease) {
      const auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_F1 && !key->isAutoRepeat()) {
        if (TMainForm *form = MainForm())
          form->ShowHelpFile(0);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

void InstallDesignerBoxes() {
  designer::common::SetDesignerBoxFunction(
      [](std::string_view text, std::string_view caption, unsigned kind, QWidget *owner) {
        // An owner given by the caller wins. MainForm() is asked when a box is shown and not when
        // the function is installed, because that happens before the frame is built.
        return ::common::widgets::ShowMessageBox(text, caption, kind, owner ? owner : MainForm());
      });
}

std::string MainCaption() {
  const ::common::TStringMap &config = ::common::system::GetSystemConfig();
  return config.HasName("MainCaption") ? config.ValueOf("MainCaption") : DefaultCaption;
}

int RunDesigner(const std::vector<std::string> &args) {
  // Comes first because a bad command line is reported through a box further down, before there is
  // a frame.
  InstallDesignerBoxes();
  // The model's task checks and saves its formulas through the compiler.
  designer::formula::InstallFormulaService();
  designer::formula::forms::InstallDesignerPlanEditors(&units::InstalledTasks());
  // Analysis areas and sheets keep their stored ranges through a save.
  analysis::InstallFilterOptions();
  // The check is handed over as a function, so it has to be set before a task can be saved from
  // the frame.
  SetTaskCheck(CheckTaskBeforeSave);
  designer::model::forms::InstallAdjustProgress();
  // References a row or column change lost are listed for the clerk.
  designer::model::SetLostReferenceLister(
      [](const std::vector<std::string> &lines, const std::string &heading) {
        runtime::ShowErrorList(lines, heading, MainForm());
      });
  // Arguments arrive as native UTF-8: the folder becomes a system path (one
  // already in that form stays), the sheet code GBK.
  std::vector<std::string> line = args;
  // A second character ":" in a text longer than two marks a path already in system form: "C:\t"
  // stays, while "/home/t" is converted. When the conversion gives nothing, the argument is left
  // as it came.
  if (!line.empty() && !line[0].empty() && !(line[0].size() > 2 && line[0][1] == ':'))
    if (const auto folder = fs::FromCommandLine(line[0]))
      line[0] = *folder;
  // Converted before parsing, so the parser and everything that reads its result see GBK.
  if (line.size() > 1)
    line[1] = gbk::FromUtf8(line[1]);
  try {
    // The result is kept in the shared command line object, from which the cell-pick mode is read
    // below.
    designer::common::DesignerCommandLine() = designer::common::ParseDesignerCommandLine(line);
  } catch (const std::exception &) {
    designer::common::ShowErrorTopmost(designer::common::BadCommandLineText);
    // Leaves before the cover and the frame exist, so there is nothing to take down.
    return 1;
  }
  const std::string caption = MainCaption();
  const bool cellPick = designer::common::DesignerCommandLine().CellPickMode;
  // Made in both modes, since the frame is given it later, but shown only outside cell-pick mode.
  // It is declared before the frame and so outlives it.
  auto cover = std::make_unique<TCoverForm>();
  if (!cellPick) {
    cover->show();
    // No event loop runs yet, so the cover is painted at once; otherwise it could stay blank while
    // the frame and its commands are built.
    cover->repaint();
  }
  designer::common::LoadAutoSaveSetting();
  designer::common::WriteExeNameKey(::common::system::ModulePath());
  const std::string icon = ::common::system::GetProgramDir() + "dsn_ico.ico";
  // Without the icon file the application keeps the icon it has.
  if (fs::FileExists(icon))
    QApplication::setWindowIcon(QIcon(QString::fromStdString(fs::ToNative(icon))));
  designer::common::SetTaskListRegistryKey(
      ::common::system::GetSystemConfig().ValueOf("TaskList.Dsn.RegPath"));

  TMainForm form;
  // The caption is held as GBK bytes and must be decoded for Qt.
  form.setWindowTitle(gbk::ToQString(caption));
  // Freed before the frame: the task window lives in it.
  const std::unique_ptr<TTaskCommands> commands = InstallTaskCommands(form);
  // Kept in a variable of its own because the indicator commands take its AreaTemplates further
  // down; it must stay ahead of them.
  const std::unique_ptr<TFormulaCommands> formulas = InstallFormulaCommands(form, *commands);
  InstallUndoCommands(form, *commands);
  InstallObjectToolCommands(form, *commands);
  InstallViewCommands(form, *commands);
  const std::unique_ptr<TStructureCommands> structure = InstallStructureCommands(form, *commands);
  const std::unique_ptr<TPrintCommands> printing = InstallPrintCommands(form, *commands);
  const std::unique_ptr<TSizeCommands> sizes = InstallSizeCommands(form, *commands);
  const std::unique_ptr<TBiasCommands> bias = InstallBiasCommands(form, *commands);
  const std::unique_ptr<TSheetEditCommands> sheetEdits = InstallSheetEditCommands(form, *commands);
  const std::unique_ptr<TEditingCommands> editing = InstallEditingCommands(form, *commands);
  InstallDumpCommands(form, *commands);
  // A picker reports to its caller; freed before the commands it watches.
  std::unique_ptr<TCellPickerRun> picker;
  if (cellPick)
    picker = std::make_unique<TCellPickerRun>(form, *commands);
  const std::unique_ptr<TCrossTaskCommands> fetches = InstallCrossTaskCommands(form, *commands);
  // Shares the area templates of the formula commands, which is why those are installed earlier.
  const std::unique_ptr<TIndicatorCommands> indicators =
      InstallIndicatorCommands(form, *commands, formulas->AreaTemplates);
  const std::unique_ptr<TNoteCommands> notes = InstallNoteCommands(form, *commands);
  const std::unique_ptr<TCopyPasteCommands> copies = InstallCopyPasteCommands(form, *commands);
  // The held cells and objects go before the program's undo stacks do.
  struct TExchangeBufferOff {
    ~TExchangeBufferOff() { surface::ExchangeBuffer().FreeAll(); }
  } exchangeBufferOff;
  const std::unique_ptr<TNamingCommands> naming = InstallNamingCommands(form, *commands);
  const std::unique_ptr<TFloatCommands> floats = InstallFloatCommands(form, *commands);
  const std::unique_ptr<TGroupCellCommands> groupCells = InstallGroupCellCommands(form, *commands);
  const std::unique_ptr<TPreviousDefaultCommands> previousDefaults =
      InstallPreviousDefaultCommands(form, *commands);
  // Held to the end of the function, because the handlers on the frame point into this object.
  const std::unique_ptr<TDefaultCommands> defaults = InstallDefaultCommands(form, *commands);
  const std::unique_ptr<TTaskDialogCommands> taskDialogs =
      InstallTaskDialogCommands(form, *commands);
  const std::unique_ptr<TMergeCommands> merges = InstallMergeCommands(form, *commands);
  const std::unique_ptr<TAuditCommands> audits = InstallAuditCommands(form, *commands);
  const std::unique_ptr<excel::TExcelCommands> excelCommands =
      InstallExcelCommands(form, *commands);
  const std::unique_ptr<TWorkspaceCommands> workspace = InstallWorkspaceCommands(form);
  // "新建报表任务" and "读入整个Book成报表任务" make their task, and its
  // folder, through the wizard.
  SetNewTaskWizard([&form](bool newMode) { return RunTaskWizard(&form, newMode); });
  struct TWizardOff {
    // The wizard function refers to the frame. This guard is declared after the frame, so it
    // clears the function before the frame is destroyed, also when an exception ends the run.
    ~TWizardOff() { SetNewTaskWizard(nullptr); }
  } wizardOff;
  designer::common::WriteExeHandleKey(0, getpid());
  form.SetCover(cover.get());
  THelpKey helpKey;
  // Set on the application object, so F1 works in whichever window has the focus. The filter is a
  // local and is taken off again once the loop has ended.
  qApp->installEventFilter(&helpKey);
  form.showMaximized();
  // Showing the frame maximized can put it over the cover, so the cover is brought back to the
  // front.
  if (!cellPick)
    cover->raise();
  // The loop ends when the frame has closed.
  QEventLoop loop;
  // quit() ends exec() with 0, so a normal close gives the exit code 0, apart from the 1 of a bad
  // command line.
  form.SetOnClosed([&loop] { loop.quit(); });
  const int result = loop.exec();
  qApp->removeEventFilter(&helpKey);
  return result;
}

} // namespace designer::shell

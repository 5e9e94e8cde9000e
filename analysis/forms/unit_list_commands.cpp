/*
 * Exports lists of units as text, either the selected ones or those found by the last query by
 * example. Each command passes a function that builds the text to RunUnitListExport, which picks
 * the prompts and leaves the rest to ExportUnitList. The units come from ListedUnits, which reads
 * the records out of the task's unit table. The prompts are real windows unless SetUnitListPrompts
 * has put others in force.
 */
#include "analysis/forms/unit_list_commands.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "analysis/lists/unit_list_export.h"
#include "common/widgets/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/desktop/desktop_files.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

namespace {

constexpr const char *UnitListPromptCaption = "提示";
constexpr const char *UnitListErrorCaption = "错误";

class TWindowUnitListPrompts : public IUnitListPrompts {
public:
  explicit TWindowUnitListPrompts(QWidget *owner) : owner_(owner) {}
  // Returns an empty string when the user cancels. QString::fromStdString expects UTF-8, so paths
  // pass through the fs conversions and not through the GBK codec used for the filter text.
  std::string ChooseSaveFile(const std::string &proposed) override {
    // The overwrite question is the export's own.
    const QString chosen = QFileDialog::getSaveFileName(
        owner_, QString(), QString::fromStdString(fs::ToNative(proposed)),
        gbk::ToQString(UnitListFilter) + QStringLiteral(" (*.txt)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    return chosen.isEmpty() ? std::string() : fs::FromNative(chosen.toStdString());
  }
  bool AskYesNo(const std::string &text) override {
    return common::widgets::ShowMessageBox(text, UnitListPromptCaption,
                                           lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           owner_) == lib::IDYES;
  }
  void ShowError(const std::string &text) override {
    common::widgets::ShowMessageBox(text, UnitListErrorCaption, lib::MB_OK | lib::MB_ICONERROR,
                                    owner_);
  }
  // Opens the file with the program the desktop has set for it; the result of openUrl is ignored,
  // so a failure shows no message here.
  void OpenFile(const std::string &path) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fs::ToNative(path))));
  }

private:
  QWidget *owner_;
};

// Returns a reference to the static pointer, so the same function serves for reading and for
// setting it. Null means the window prompts are used.
IUnitListPrompts *&ScriptedPrompts() {
  static IUnitListPrompts *prompts = nullptr;
  return prompts;
}

// The unit table's codes and names of the records, with the session's
// progress window.
std::vector<TListedUnit> ListedUnits(runtime::TOstrelSession &session,
                                     const std::vector<long> &records, const char *progressText) {
  taskmodel::TTask &task = session.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  // A missing unit report, a missing table or a closed one all end in an empty list and not in an
  // error, before any progress window is created.
  taskmodel::TReportTable *table = units ? session.Book().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return {};
  // Declared before the scope that refers to it, so it is destroyed after it; both last until
  // UnitsOfRecords has returned.
  controls::THZWaitObj wait;
  controls::THZWaitScope scope(wait, progressText);
  return UnitsOfRecords(table->Table(), records, &wait, progressText);
}

// The window prompts live on this stack frame, so they are valid just for the duration of the
// ExportUnitList call.
void RunUnitListExport(runtime::ICommandHost &host, const std::function<std::string()> &makeText) {
  TWindowUnitListPrompts window(host.Owner());
  IUnitListPrompts &prompts = ScriptedPrompts() ? *ScriptedPrompts() : window;
  ExportUnitList(prompts, taskmodel::DesktopFolderPath(), makeText);
}

} // namespace

// The pointer is kept without taking ownership: the caller must keep the object alive until it
// sets another one or nullptr.
void SetUnitListPrompts(IUnitListPrompts *prompts) {
  ScriptedPrompts() = prompts;
}

void InstallUnitListCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aImportSelectIdName", [&host] {
    if (!host.IsTaskOpen())
      return;
    runtime::TOstrelSession &session = host.Session();
    RunUnitListExport(host, [&session] {
      return SelectedUnitsText(ListedUnits(
          session, session.Book().SelectedUnitRecords(false, false), SelectedUnitsProgressText));
    });
  });
  registry.Install("aQueryexport", [&host] {
    if (!host.IsTaskOpen())
      return;
    runtime::TOstrelSession &session = host.Session();
    // When the unit pane shows something other than a query result, the record list is empty, so
    // records of another filter are not exported as query results.
    RunUnitListExport(host, [&host, &session] {
      // The units the last query by example found are what the unit pane
      // shows under its label.
      const std::vector<long> records =
          host.FilterLabel == runtime::QueryResultLabel ? host.FilterRecords : std::vector<long>();
      return QueryResultText(session.Task().Context().QbeItems,
                             ListedUnits(session, records, QueryResultProgressText));
    });
  });
}

} // namespace analysis::forms

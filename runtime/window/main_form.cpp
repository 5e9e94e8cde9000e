/*
 * Runs the program's main window: it builds the actions, menus, bars and panels, and opens and
 * closes the one task that session_ holds. A chosen command goes through RunAction, which takes
 * the focus from an open editor, runs the handler under Guarded and then has UpdateActionStates
 * gather the facts and apply the rule's answer. OpenTask closes the previous task first through
 * CloseTask and FreeTaskBook, and a refusal on the way travels as ECancelException. The message
 * hub, other running copies and dropped files lead to the same methods. Actions must exist before
 * the frame and menus that look them up, and the hub's handlers must be gone before the window is.
 */
#include "runtime/window/main_form.h"
#include "runtime/dialogs/checked_dialog.h"

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/numeral_text.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/balance_commands.h"
#include "runtime/commands/calc_commands.h"
#include "runtime/commands/report_menus.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/small_commands.h"
#include "runtime/commands/task_property_command.h"
#include "runtime/commands/task_tool_commands.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/commands/view_commands.h"
#include "runtime/dialogs/batch_print.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/session/installed_tasks.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/task_configuration.h"
#include "runtime/unitpanel/unit_marks.h"
#include "runtime/users/task_group_forms.h"
#include "runtime/users/task_user_dialogs.h"
#include "runtime/window/action_catalogue.h"
#include "runtime/window/menu_builder.h"
#include "runtime/window/skins.h"
#include "runtime/window/splash_window.h"
#include "runtime/window/tool_window_watch.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/print/print_select.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context_qbe.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_search.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_attachments.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/undo/undo_framework.h"
#include "units/forms/tasks/search_form.h"
#include "units/forms/tasks/system_setting_form.h"
#include "units/registry/rp_task_reg_mgr.h"
#include "units/registry/task_registration_files.h"
#include "units/registry/work_folders.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace runtime {

namespace {

using dialogs::Q;

// The bottom panel: its close button asks the docked tool to close, and
// the tool may refuse (unsaved changes, "取消"); the tool's command hides
// the panel once the tool is done.
class TBottomPanel : public QDockWidget {
public:
  using QDockWidget::QDockWidget;

protected:
  // The event is refused first, so the dock never closes by itself and stays up if the tool
  // declines. With no tool docked there is nobody to ask, and the panel just hides.
  void closeEvent(QCloseEvent *event) override {
    event->ignore();
    if (QWidget *tool = widget())
      tool->close();
    else
      hide();
  }
};

// Shell and Sheet share the default answer. None would get it too, but RunAction shows no message
// for that family.
const char *PartOfFamily(TActionFamily family) {
  switch (family) {
  case TActionFamily::UnitPane:
    return UnitsPart;
  case TActionFamily::Tools:
    return ToolsPart;
  default:
    return CommandsPart;
  }
}

// A caption without its accelerator marks, for messages.
std::string PlainCaption(const std::string &caption) {
  // Going byte by byte does not harm GBK text: the second byte of a GBK character starts at 0x40,
  // and '&' is 0x26.
  std::string text;
  for (char c : caption)
    if (c != '&')
      text += c;
  return rtl::Trim(text);
}

// The caption a menu shows for a command (the first item bound to it, the
// menu file's caption winning over the command's own); empty when no menu
// offers it.
std::string MenuCaptionOfCommand(const QList<QAction *> &items, const QString &command) {
  // Searches depth first in menu order, so the first match wins. An entry that opens a submenu is
  // not a match itself even when it carries the command; its entries are searched instead.
  for (QAction *item : items) {
    if (item->property(MenuCommandProperty).toString() == command && !item->menu())
      return gbk::FromQString(item->text());
    if (QMenu *sub = item->menu())
      if (std::string caption = MenuCaptionOfCommand(sub->actions(), command); !caption.empty())
        return caption;
  }
  return {};
}

bool DetachedStart(const TProgramStart &start) {
  QStringList arguments;
  for (const std::string &argument : start.Arguments)
    arguments << QString::fromUtf8(argument.c_str());
  return QProcess::startDetached(QString::fromUtf8(start.Program.c_str()), arguments);
}

// The program folder's picture of that name (any of the usual kinds).
QPixmap ProgramPicture(const std::string &programDir, const char *name) {
  // The kinds are tried in this order and the first file that exists wins, so a .bmp hides a .png
  // of the same name. A null pixmap means that none was found.
  for (const char *ext : {".bmp", ".png", ".jpg"}) {
    const QString path = QString::fromUtf8((programDir + name + ext).c_str());
    if (QFileInfo::exists(path))
      return QPixmap(path);
  }
  return {};
}

} // namespace

// The workbook's panel: the tiled background with the title and version
// pictures while no task is open; the workbook covers it otherwise.
class TMainForm::TClientPanel : public QWidget {
public:
  explicit TClientPanel(QWidget *parent) : QWidget(parent) {
    // A plain child widget does not fill itself with its palette's window colour unless told to;
    // the grey then shows wherever no picture is drawn.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
  }
  QPixmap Background, Title, Version;
  // Not owned, and null while no task is open. OpenTask sets it and FreeTaskBook clears it before
  // the session closes, so that resizeEvent never reaches a workbook that is gone.
  QWidget *Book = nullptr;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    for (const auto &[x, y] :
         BackgroundTiles(Background.width(), Background.height(), width(), height()))
      painter.drawPixmap(x, y, Background);
    if (!Version.isNull())
      painter.drawPixmap((width() - Version.width()) / 2, 0, Version);
    if (!Title.isNull())
      painter.drawPixmap(width() - Title.width(), height() - Title.height(), Title);
  }
  void resizeEvent(QResizeEvent *) override {
    // Leaves one pixel free on the left, the right and the bottom: a panel of 800 by 600 gives the
    // workbook 798 by 599 at (1, 0). OpenTask sets the same geometry once by hand, so change both
    // together.
    if (Book)
      Book->setGeometry(1, 0, width() - 2, height() - 1);
  }
};

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
  ProgramDir = common::system::GetProgramDir();
  // The program folder in its native form, for the pictures and programs.
  ProgramDir = fs::ToNative(ProgramDir);
  if (!ProgramDir.empty() && ProgramDir.back() != '/')
    ProgramDir += '/';
  StartProgram = DetachedStart;
  session_.WindowHandlers = true;
  EditTaskRegInfo = [this](taskmodel::TTask &) { return session_.EditRegistration(this); };
  TaskLogin = [this](taskmodel::TTask &task) {
    LoginToTask(task, this);
    return true;
  };
  InstalledTasks = RegistryTaskEntries;
  // Registration is completed before the login is asked for, and the login just when no user is
  // set yet and the task needs a password. A refusal is thrown as ECancelException, which Guarded
  // takes without a message.
  session_.BeforeBuild = [this](taskmodel::TTask &task) {
    if (task.IsRegistrationIncomplete() && EditTaskRegInfo && !EditTaskRegInfo(task))
      throw rtl::ECancelException();
    // The opened task goes to the top of the installed tasks; another
    // installed copy of its version stops the opening.
    units::CompleteRegistration(task);
    units::RegisterOpenedTask(task);
    if (task.LoginUser.UserId.empty() && task.IsPasswordNeeded()) {
      if (!TaskLogin)
        throw rtl::Exception(MissingPartText(TaskLoginFeature, UsersPart));
      if (!TaskLogin(task))
        throw rtl::ECancelException();
    }
  };
  setObjectName(QStringLiteral("TMainForm"));
  setAcceptDrops(true);
  // Must come before the frame, the hub's handlers and the menus: these look actions up by name,
  // and many use the pointer without testing it.
  CreateActions();
  new TToolWindowWatch(*this, [this] { UpdateActionStates(); });
  CreateFrame();
  InstallOwnCommands();
  WireMessengerHandlers();
  Action("AViewCellNote")
      ->setChecked(common::system::GetSystemConfig().IntValueOf("ShowNote", 0) != 0);
  // The built-in menus go in first, so the window has menus even when the installation's menu file
  // is absent; LoadMenuSet then replaces the sections its file gives.
  BuildMenusFrom(BuiltInMenuText(), true);
  ClearStatusPanels();
  ShowUnitPanel(false);
  UpdateCaption();
  // A broken menu file is told; the items read before the fault stay.
  Guarded([this] { LoadMenuSet("OstrelMenu"); });
  UpdateActionStates();
}

TMainForm::~TMainForm() {
  // Other copies get no answer from a window that is going.
  server_.reset();
  // Written back only when it changed, so a run that left it alone leaves
  // system.cfg alone.
  const bool showNote = Action("AViewCellNote")->isChecked();
  if ((common::system::GetSystemConfig().IntValueOf("ShowNote", 0) != 0) != showNote)
    common::system::GetSystemConfig().SetValue("ShowNote", showNote ? "1" : "0");
  // The handlers hold this window's pointer and the hub is shared by the program, so a message
  // after the window's end would call into freed memory. Anything sent while the task is freed
  // below no longer reaches the window.
  RemoveMessengerHandlers();
  // The workbook goes before the panel that shows it.
  try {
    FreeTaskBook(true);
  } catch (const std::exception &) {
    // Best effort: the window is going whatever the task says.
  }
}

// --- Commands ------------------------------------------------------------------------------

void TMainForm::CreateActions() {
  // actions_ gets one action per catalogue entry in the same order. RunAction, Action and
  // UpdateActionStates rely on equal indexes, so no entry may be skipped here.
  const std::vector<TActionDef> &catalogue = ActionCatalogue();
  static const char *const kCheckable[] = {
      "aViewrowheader", "aViewColHeader",         "aViewStatusbar",         "aViewHeadcell",
      "AViewCellNote",  "aPrintEmptryReport",     "aForbidencalc",          "aProtect",
      "aPrintColor",    "aSetIgnoreAuditnoteExp", "aHighLightBalanceRoots", "aBalance",
      "aQuery",         "aStyle_simpl",           "aStyle_standard",        "aStyle_Complex"};
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const TActionDef &def = catalogue[i];
    auto *action = new QAction(Q(def.Caption), this);
    action->setObjectName(QString::fromLatin1(def.Name.c_str()));
    // Two actions of one window with the same key would make it ambiguous and Qt would trigger
    // neither, so a shared key goes to its owner alone.
    if (def.OwnsShortCut)
      action->setShortcut(QKeySequence(QString::fromLatin1(def.ShortCut.c_str())));
    for (const char *name : kCheckable)
      if (def.Name == name)
        action->setCheckable(true);
    action->setChecked(def.CheckedAtStart);
    // Adding the action to the window keeps its key working even when no menu or bar shows it.
    addAction(action);
    // triggered comes from a click, a key or trigger(), not from setChecked. Code can therefore
    // set a tick, as OpenTask does for the task's options, without running the command.
    connect(action, &QAction::triggered, this, [this, i] { RunAction(i); });
    actions_.push_back(action);
  }
}

// Null for a name the catalogue does not know. Callers with a fixed name use the result directly;
// names from a menu file have to be tested.
QAction *TMainForm::Action(std::string_view name) const {
  const int index = ActionIndexOf(name);
  return index < 0 ? nullptr : actions_[static_cast<std::size_t>(index)];
}

void TMainForm::RunAction(std::size_t index) {
  const TActionDef &def = ActionCatalogue()[index];
  // An open editor hands its text over before the command runs.
  if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == this)
    focus->clearFocus();
  // A registered handler runs. Without one the user is told which part would do the work, except
  // for the family None, which stays silent.
  Guarded([&] {
    if (const std::function<void()> *handler = commands_.Find(def.Name))
      (*handler)();
    else if (def.Family != TActionFamily::None)
      ShowOstrelMessage(
          MissingPartText(PlainCaption(MissingCommandCaption(def)), PartOfFamily(def.Family)));
  });
  // Also runs after a failed or cancelled command, since it may have changed something before it
  // stopped.
  UpdateActionStates();
}

// The command as the clerk met it: a menu may show it under another caption
// than the command's own.
std::string TMainForm::MissingCommandCaption(const TActionDef &def) const {
  // The menu bar is searched before the sheet's context menu, and the command's own caption serves
  // when neither offers it.
  const QString command = QString::fromLatin1(def.Name.c_str());
  std::string caption = MenuCaptionOfCommand(menuBar()->actions(), command);
  if (caption.empty() && sheetMenu_)
    caption = MenuCaptionOfCommand(sheetMenu_->actions(), command);
  return caption.empty() ? def.Caption : caption;
}

// True when the command ran to its end. A cancel ends silently, an rtl::Exception is shown as a
// message for the user, and any other std::exception counts as a fault of the program. The
// handlers go from the special to the general; in another order a cancel could be caught as an
// error. Code that must stop on failure has to look at the result.
bool TMainForm::Guarded(const std::function<void()> &command) {
  try {
    command();
    return true;
  } catch (const rtl::ECancelException &) {
  } catch (const rtl::Exception &e) {
    const std::string text = ApplicationErrorText(e.what());
    if (!text.empty())
      common::widgets::ShowMessageBox(text, PromptCaption,
                                      lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST);
  } catch (const std::exception &e) {
    ReportInternalError(e.what());
  }
  return false;
}

// A fault of the program is never hidden: the user is told and may save
// what was typed and leave, since the program's state is no longer known.
void TMainForm::ReportInternalError(const std::string &what) {
  if (common::widgets::ShowMessageBox(
          ApplicationErrorText(what) + InternalErrorQuestion, PromptCaption,
          lib::MB_YESNO | lib::MB_ICONERROR | lib::MB_TOPMOST) != lib::IDYES)
    return;
  if (IsTaskOpen()) {
    try {
      // Posting may fail as well, since the state is in doubt; the user is then told and the
      // window closes all the same.
      session_.Book().PostChanges(false, false);
    } catch (const std::exception &e) {
      ShowOstrelMessage(e.what());
    }
  }
  // Closing waits for the event loop, so the failed command's calls have returned before the
  // window and its task go. It passes through closeEvent, which may still ask questions.
  QTimer::singleShot(0, this, [this] { close(); });
}

bool TMainForm::IsBlocked() const {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (HoldsCommands(*widget, *this))
      return true;
  return false;
}

// The record is reset first, so no fact of an earlier task or sheet lingers. Without a task the
// defaults stand, for example kind -1 and both undo lists empty. The blocked flag is read before
// that early return because a tool window holds the commands with no task open too.
void TMainForm::GatherState(TActionStateInput &in) const {
  in = {};
  in.Blocked = IsBlocked();
  in.TaskOpen = IsTaskOpen();
  if (!in.TaskOpen)
    return;
  taskmodel::TTask &task = session_.Task();
  sheet::model::TBookModel &book = session_.Book();
  const taskmodel::TTaskContext &c = task.Context();
  in.UnitCurrent = !c.CurrentUnitId.empty();
  in.CurrentBtype = c.CurrentBtype;
  in.DataSetName = task.DataSetName;
  in.BaseInstallation = task.RegInfo.RegisterType == 1;
  in.QueryInputMode = c.IsQueryInputMode();
  in.RoundBalance = c.BalanceState != 0;
  in.SelectiveTotalView = c.SelectiveSumMode;
  in.Protected = task.Options().InProtect;
  in.ReadonlyLogin = task.IsReadonlyLogin();
  in.RegUserSet = !task.RegUser().empty();
  in.PasswordNeeded = task.IsPasswordNeeded();
  in.SdmsTask = c.IsSdmsTask();
  in.SdmsTopUnit = c.IsSdmsTopUnit();
  in.HasQbeConditions = c.QbeItems.Count() > 0;
  in.HighlightBalanceRoots = task.HighlightBalanceRoots;
  in.PivotOpen = PivotOpen;
  // The period-part analysis cuts monthly and quarterly codes only.
  in.AllowsPeriodOlap =
      task.BbqKind == taskmodel::Pro_Type_month || task.BbqKind == taskmodel::Pro_Type_quarter;
  in.UndoEmpty = taskmodel::GetUndoFactory().UndoCount() == 0;
  in.RedoEmpty = taskmodel::GetUndoFactory().RedoCount() == 0;
  if (taskmodel::TReport *report = book.CurrentReport()) {
    in.ReportKind = report->Kind;
    in.DataReport = report->IsDataReport();
    in.UnitReport = report->IsUnitReport();
    in.ReportModified = book.HasModifiedSheet();
    const sheet::model::TBookSheet *sheet = book.CurrentSheet();
    // A record number of 0 means that no row is current; the state rule then treats the sheet like
    // a fixed table and offers no row commands.
    in.GridHasCurrentCell =
        report->IsPlanar() && sheet && sheet->Grid && sheet->Grid->CurrentRecord() > 0;
    // Temporary indicator tables, same-unit reports and the other sheets
    // made for the session offer only the restricted commands. A dynamic
    // analysis's sheet is built in memory like a temporary table but keeps
    // its own commands, kept or not; the kept analyses are the task's
    // attachment of that name (the queries part gives it).
    const taskmodel::TTaskAttachment *dynamic = task.Attachment("dynamic analyses");
    in.DynamicAnalysis = sheet::model::SheetGroupOf(*report) == 2 ||
                         (dynamic && dynamic->HasObjectNamed(report->Name));
    // Needs DynamicAnalysis from the lines above. A temporary sheet with that flag is not
    // restricted on account of being temporary, but in a same-unit data set it is restricted like
    // the rest.
    in.RestrictedSheet = report->IsTempIndicator || c.IsSameUnitDataSet() ||
                         (report->IsTemporary && !in.DynamicAnalysis && !report->AltAnalyseObj);
    in.SamebbhToolApplies = c.IsSameUnitDataSet() && report->Kind == taskmodel::rkList &&
                            sheet::model::UnitCodeCellOf(*report) != nullptr;
    in.CellIsDelayedRoot = taskmodel::SelectionInDelayBalanceRoots(*report);
    // Reads the highlight flag gathered further up, so the roots are not searched when
    // highlighting is off.
    in.CellCanBeDelayedRoot =
        in.HighlightBalanceRoots && taskmodel::SelectionInBalanceRoots(*report);
    std::tie(in.CanEditSortArea, in.CanDeleteSortArea) = SortAreaStatesOf(*report);
    in.HasFloatBackup = FloatBackupOf(*report);
    if (sheet::model::IInitPlanSource *plans = sheet::model::InitPlanSource();
        plans && report->IsPlanar()) {
      try {
        in.HasInitPlans = plans->HasPlans(*report);
      } catch (const std::exception &) {
        // A plan that cannot be read leaves the command off.
      }
    }
  }
}

// The one place where states reach the actions; call it after anything that changes a fact
// GatherState reads. The record stays in stateInput_, where the unit panel's button handler and
// ApplyInstallationToMenus read it, so between calls they see the last gathered facts.
void TMainForm::UpdateActionStates() {
  GatherState(stateInput_);
  const std::vector<TActionState> states = commands_.ComputeStates(stateInput_);
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    actions_[i]->setVisible(states[i].Visible);
    actions_[i]->setEnabled(states[i].Enabled);
  }
  Action("aloaddata")->setText(Q(LoadDataCaption(stateInput_.TaskOpen && stateInput_.SdmsTask)));
  Action("aHighLightBalanceRoots")->setChecked(stateInput_.HighlightBalanceRoots);
  if (toolBar5_)
    toolBar5_->setEnabled(stateInput_.TaskOpen);
  // Comes after the actions are set because it looks at whether menu items are enabled and changes
  // the visibility of some of them.
  ApplyInstallationToMenus();
}

// --- Menus ---------------------------------------------------------------------------------

void TMainForm::OnMenuItemBuilt(const TMenuEntry &entry, QAction *item, QMenu *menu) {
  if (menu && TMenuBuilder::IsRunTimeMenuName(entry.Name))
    runTimeMenus_[gbk::UpperCase(entry.Name)] = menu;
  // "录入报表" takes its state from the report menu's refill, not from aAdd.
  if (menu && gbk::SameText(entry.Name, "mInputData"))
    if (QAction *action = Action(entry.Command)) {
      disconnect(action, &QAction::changed, item, nullptr);
      disconnect(menu, &QMenu::aboutToShow, action, nullptr);
    }
  // These captions can change at run time, as SheetChanged renames aSetFix, and a menu item is an
  // action of its own, so the new text is copied over. The item is the connection's context, which
  // ends the link when a rebuilt menu destroys it.
  if (gbk::SameText(entry.Command, "aSetFix") ||
      gbk::SameText(entry.Command, "aViewSelectiveSum") ||
      gbk::SameText(entry.Command, "aChangeDataset"))
    if (QAction *action = Action(entry.Command))
      connect(action, &QAction::changed, item, [item, action] { item->setText(action->text()); });
}

void TMainForm::BuildMenusFrom(const std::string &text, bool withSheetMenuAndBar) {
  const std::vector<std::string> lines = MenuFileLines(text);
  TMenuBuilder builder;
  builder.FindAction = [this](std::string_view name) { return Action(rtl::Trim(name)); };
  builder.ItemBuilt = [this](const TMenuEntry &entry, QAction *item, QMenu *menu) {
    OnMenuItemBuilt(entry, item, menu);
  };
  // The start builds the built-in menus, then the installation's menu file
  // and then the clerk's menu style, which mostly give the same items: until
  // the window first shows, nothing else has touched the built menus, so a
  // section that gives the items already built is left as it is.
  const bool unshown = !testAttribute(Qt::WA_WState_ExplicitShowHide);
  auto builtAlready = [unshown](bool built, const std::vector<TMenuEntry> &had,
                                const std::vector<TMenuEntry> &read) {
    return unshown && built && had == read;
  };
  TMenuNames names;
  if (HasMenuSection(lines, MainMenuSection)) {
    std::vector<TMenuEntry> done;
    // `done` is filled while the section is read, so after a failure it holds the entries before
    // the fault and these are built. The exception then goes on, so the context menu and tool bar
    // sections of that file are not read.
    try {
      ReadMenuSection(lines, MainMenuSection, names, &done);
    } catch (...) {
      // What was read before the failure stays in the menu.
      menuBar()->clear();
      mainEntries_ = done;
      builder.BuildMenu(menuBar(), mainEntries_);
      throw;
    }
    if (!builtAlready(mainMenuBuilt_, mainEntries_, done)) {
      menuBar()->clear();
      mainEntries_ = std::move(done);
      builder.BuildMenu(menuBar(), mainEntries_);
      mainMenuBuilt_ = true;
    }
  }
  if (!withSheetMenuAndBar)
    return;
  // A section read into `entries` and built by `build` unless built already.
  auto section = [&](const char *name, bool &built, std::vector<TMenuEntry> &entries,
                     const std::function<void()> &build) {
    // A section the file does not have leaves the menu or bar already built in place.
    if (!HasMenuSection(lines, name))
      return;
    // Read completely before anything is cleared: a fault here leaves the previous context menu or
    // tool bar as it was.
    std::vector<TMenuEntry> read = ReadMenuSection(lines, name, names);
    if (builtAlready(built, entries, read))
      return;
    entries = std::move(read);
    build();
    built = true;
  };
  section(PopupMenuSection, sheetMenuBuilt_, sheetEntries_, [&] {
    sheetMenu_->clear();
    builder.BuildMenu(sheetMenu_, sheetEntries_);
  });
  section(ToolBarSection, toolBarBuilt_, toolEntries_, [&] {
    toolBar4_->clear();
    builder.BuildToolBar(toolBar4_, toolEntries_);
  });
  LayoutBars();
}

// A missing or unreadable file is passed over without a word and the current menus stay. Errors in
// the file's text are thrown to the caller, so callers run this under Guarded.
void TMainForm::LoadMenuSet(const std::string &key) {
  const std::string file = common::system::ReadSystemSetting(key, DefaultMenuFile);
  if (file.empty() || !fs::FileExists(file))
    return;
  std::string text;
  if (!fs::ReadFileInto(file, text))
    return;
  // The context menu and the tool bar come from the first file loaded.
  const bool first = !sheetMenuAndBarBuilt_;
  // Set before the build, so a file that fails halfway still counts as the first. Later files,
  // such as a chosen menu style, then change the main menu alone.
  sheetMenuAndBarBuilt_ = true;
  BuildMenusFrom(text, first);
  UpdateCaption();
}

namespace {
constexpr const char *kMenuStyleKeys[] = {"SimpleMenu", "StandardMenu", "FullMenu"};
} // namespace

void TMainForm::SetMenuStyle(int style) {
  if (style < 0 || style > 2)
    return;
  // A style without its menu file would change nothing the clerk can see.
  const std::string file =
      common::system::ReadSystemSetting(kMenuStyleKeys[style], DefaultMenuFile);
  // After the message the choice is still stored and ticked, and LoadMenuSet returns without
  // touching the menus. LoadStartMenuSet tries the stored key again at the next start.
  if (!fs::FileExists(file))
    controls::ShowInfo(MenuFileMissingHead + file + MenuFileMissingTail, this);
  LoadMenuSet(kMenuStyleKeys[style]);
  common::system::GetSystemConfig().SetValue("Menu", kMenuStyleKeys[style]);
  CheckMenuStyle(style);
}

// The three actions are set one by one, which also puts right the tick that Qt itself toggles when
// a checkable action is clicked.
void TMainForm::CheckMenuStyle(int style) {
  Action("aStyle_simpl")->setChecked(style == 0);
  Action("aStyle_standard")->setChecked(style == 1);
  Action("aStyle_Complex")->setChecked(style == 2);
}

// Without a stored key the standard menu is taken. A stored key that is none of the three is still
// loaded, but no style is ticked.
void TMainForm::LoadStartMenuSet() {
  const std::string key = common::system::GetSystemConfig().ValueOf("Menu", kMenuStyleKeys[1]);
  LoadMenuSet(key);
  for (int style = 0; style < 3; ++style)
    if (gbk::SameText(key, kMenuStyleKeys[style]))
      CheckMenuStyle(style);
}

// Names are folded just as OnMenuItemBuilt stored them. Null means that the menus built so far
// have no such menu, so callers must test the result.
QMenu *TMainForm::RunTimeMenu(std::string_view name) const {
  const auto found = runTimeMenus_.find(gbk::UpperCase(name));
  return found == runTimeMenus_.end() ? nullptr : found->second.data();
}

namespace {

// Items of a built menu back in the menu file's form.
std::vector<TMenuEntry> MenuEntriesOf(const QMenu &menu) {
  // Works through submenus by calling itself. An entry with a submenu keeps its name, caption and
  // tag but not its command, and a separator is written as the caption "-" alone.
  std::vector<TMenuEntry> entries;
  for (QAction *item : menu.actions()) {
    TMenuEntry &entry = entries.emplace_back();
    if (item->isSeparator()) {
      entry.Caption = "-";
      continue;
    }
    entry.Name = item->objectName().toStdString();
    entry.Caption = gbk::FromQString(item->text());
    entry.Tag = item->property(MenuTagProperty).toInt();
    if (QMenu *sub = item->menu()) {
      entry.Items = MenuEntriesOf(*sub);
      continue;
    }
    entry.Command = item->property(MenuCommandProperty).toString().toStdString();
  }
  return entries;
}

} // namespace

void TMainForm::FillActiveTasksMenu() {
  QMenu *menu = RunTimeMenu("mActiveTasks");
  if (!menu)
    return;
  menu->clear();
  if (!InstalledTasks)
    return;
  std::map<std::string, QMenu *> subMenus;
  for (const TActiveTaskItem &item : ActiveTaskItems(InstalledTasks())) {
    QMenu *target = menu;
    if (!item.SubMenu.empty()) {
      // A reference into the map, so the submenu made for the first task of a group is found again
      // for the next. Captions "A" and "A" give one submenu with two entries, while an empty name
      // puts the task straight into the menu.
      QMenu *&sub = subMenus[item.SubMenu];
      if (!sub)
        sub = menu->addMenu(Q(item.SubMenu));
      target = sub;
    }
    QAction *entry = target->addAction(Q(item.Caption));
    // Copied at the moment of filling; a later change of aReopen shows when the menu is filled
    // again.
    entry->setEnabled(Action("aReopen")->isEnabled());
    connect(entry, &QAction::triggered, this, [this, file = item.File] {
      Guarded([&] {
        // A failed post throws, and Guarded then ends the command before the other task is opened.
        if (IsTaskOpen())
          session_.Book().PostChanges(false, false);
        OpenTask(file);
      });
      UpdateActionStates();
    });
  }
}

void TMainForm::FillOtherTasksMenu() {
  QMenu *menu = RunTimeMenu("OtherTasks");
  if (!menu)
    return;
  menu->clear();
  if (!IsTaskOpen())
    return;
  const std::string open = session_.Task().TaskFile;
  int position = -1;
  for (const TInstalledTaskRef &task : InstalledTaskList()) {
    // The open task is skipped but still counted. When it is second of three, the others keep
    // positions 0 and 2, so a task's letters do not depend on which task is open.
    ++position;
    const std::string file =
        common::IncludeTrailingBackslash(task.Folder) + taskmodel::TaskFileName;
    if (IsSameTaskFolder(file, open))
      continue;
    // The letters of the task's place in the list are its hot key.
    QAction *item = menu->addAction(Q("&" + common::ColumnNameOf(position) + "、" + task.Caption));
    connect(item, &QAction::triggered, this, [this, file] {
      Guarded([&] { ShowOtherTaskData(file); });
      UpdateActionStates();
    });
  }
}

void TMainForm::ShowOtherTaskData(const std::string &taskFile) {
  if (!IsTaskOpen())
    return;
  // What was typed is posted first; if that throws, the other task is not shown.
  PostChanges();
  taskmodel::TTask &task = session_.Task();
  const taskmodel::TTaskContext &c = task.Context();
  TAppParam current;
  current.Bbq = c.CurrentBbq;
  current.Bbh = c.CurrentUnitId;
  current.Btype = c.CurrentBtype;
  runtime::ShowOtherTaskData(taskFile, task.TaskFile, task.BbqKind, current,
                             common::system::ModulePath());
}

// Writes the context menu as it stands now; the main section goes out without entries.
void TMainForm::SaveMenus(const std::string &path) {
  std::string text = "<Mainmenu>\r\n</Mainmenu>\r\n\r\n";
  WriteMenuSection(PopupMenuSection, MenuEntriesOf(*sheetMenu_), text);
  fs::ReplaceFile(path, text);
}

// With a base installation, enabled items with a tag other than 0 are hidden; otherwise they are
// shown. Disabled items keep the visibility they had. The walk covers the bar, the entries right
// under it and the top level of the context menu, but no deeper submenus.
void TMainForm::ApplyInstallationToMenus() {
  const bool base = stateInput_.TaskOpen && stateInput_.BaseInstallation;
  auto apply = [base](QAction *item) {
    if (item->isEnabled() && item->property(MenuTagProperty).toInt() != 0)
      item->setVisible(!base);
  };
  for (QAction *top : menuBar()->actions()) {
    apply(top);
    if (QMenu *menu = top->menu())
      for (QAction *item : menu->actions())
        apply(item);
  }
  if (sheetMenu_)
    for (QAction *item : sheetMenu_->actions())
      apply(item);
  if (closeButton_)
    closeButton_->setVisible(stateInput_.TaskOpen);
}

// --- Frame ---------------------------------------------------------------------------------

void TMainForm::CreateFrame() {
  resize(1024, 700);
  // Bars.
  quickBar_ = addToolBar(QStringLiteral("quickBar"));
  quickBar_->setObjectName(QStringLiteral("quickBar"));
  quickBar_->setMovable(false);
  quickBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const char *name : {"aReportManage", "aOstrelDataManager", "aDatasetmanage", "aEdittask"})
    quickBar_->addAction(Action(name));
  toolBar4_ = addToolBar(QStringLiteral("ToolBar4"));
  toolBar4_->setObjectName(QStringLiteral("ToolBar4"));
  toolBar4_->setMovable(false);
  toolBar4_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(toolBar4_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QMenu menu;
    QAction *captions = menu.addAction(Q(ShowButtonCaptionsText));
    captions->setCheckable(true);
    captions->setChecked(showButtonCaptions_);
    // exec returns null when the menu is dismissed, so the setting changes on a real choice alone.
    if (menu.exec(toolBar4_->mapToGlobal(at)) == captions) {
      showButtonCaptions_ = !showButtonCaptions_;
      toolBar4_->setToolButtonStyle(showButtonCaptions_ ? Qt::ToolButtonTextBesideIcon
                                                        : Qt::ToolButtonIconOnly);
    }
  });
  toolBar5_ = addToolBar(QStringLiteral("ToolBar5"));
  toolBar5_->setObjectName(QStringLiteral("ToolBar5"));
  toolBar5_->setMovable(false);
  toolBar5_->addWidget(new QLabel(Q("报表期："), toolBar5_));
  termComb_ = new QComboBox(toolBar5_);
  termComb_->setMinimumWidth(110);
  toolBar5_->addWidget(termComb_);
  toolBar5_->addWidget(new QLabel(Q("    显示： "), toolBar5_));
  viewRateComb_ = new QComboBox(toolBar5_);
  for (const char *rate :
       {"自适应", "25%", "50%", "75%", "90%", "100%", "120%", "150%", "200%", "400%"})
    viewRateComb_->addItem(Q(rate));
  // Counting from 0 with the fitting entry first, item 5 is "100%"; a rate added before it moves
  // this number.
  viewRateComb_->setCurrentIndex(5);
  toolBar5_->addWidget(viewRateComb_);
  // activated is sent when the user picks an item, not when code sets the index, so ShowPeriods
  // and SelectPeriodItem can move the combo without starting ChoosePeriod.
  connect(termComb_, &QComboBox::activated, this, [this](int index) {
    Guarded([&] { ChoosePeriod(index); });
    UpdateActionStates();
  });
  closeButton_ = new QToolButton(this);
  closeButton_->setObjectName(QStringLiteral("bsSkinPanelClose"));
  closeButton_->setFixedSize(22, 22);
  closeButton_->setText(QStringLiteral("X"));
  // Going through the action keeps the button under the same rule: triggering a disabled action
  // does nothing.
  connect(closeButton_, &QToolButton::clicked, Action("aClose"), &QAction::trigger);
  menuBar()->setCornerWidget(closeButton_, Qt::TopRightCorner);

  // Status bar.
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panels_[i]->setFixedWidth(StatusPanelWidths[i]);
    panels_[i]->setFrameShape(QFrame::Panel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
    // Panel 4 alone has a stretch and takes the spare room. The fixed width given to it here holds
    // until SizeStatusPanel4 lifts it.
    statusBar()->addWidget(panels_[i], i == 4 ? 1 : 0);
  }

  // The unit panel, the splitter and the workbook's panel.
  uppanel_ = new QSplitter(Qt::Horizontal, this);
  uppanel_->setObjectName(QStringLiteral("uppanel"));
  uppanel_->setHandleWidth(3);
  uppanel_->setChildrenCollapsible(true);
  CreateUnitPanel();
  clientPanel_ = new TClientPanel(uppanel_);
  clientPanel_->setObjectName(QStringLiteral("Panel6"));
  clientPanel_->Background = ProgramPicture(ProgramDir, "BackGround");
  clientPanel_->Title = ProgramPicture(ProgramDir, "title");
  clientPanel_->Version = ProgramPicture(ProgramDir, "version");
  // The order matters: index 0 is the unit panel and index 1 the workbook's, which the stretch
  // factor, UnitPanelWidth and ShowUnitPanel count on.
  uppanel_->addWidget(unitPanel_);
  uppanel_->addWidget(clientPanel_);
  uppanel_->setStretchFactor(1, 1);
  setCentralWidget(uppanel_);

  // The bottom panel under the workbook, hidden until a tool is docked.
  bottomPanel_ = new TBottomPanel(this);
  bottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
  bottomPanel_->setFeatures(QDockWidget::DockWidgetClosable);
  bottomPanel_->setAllowedAreas(Qt::BottomDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, bottomPanel_);
  bottomPanel_->hide();

  // The menus the window keeps whatever the menu file says.
  sheetMenu_ = new QMenu(this);
  sheetMenu_->setObjectName(QStringLiteral("PopupMenu6"));
  connect(sheetMenu_, &QMenu::aboutToShow, this, [this] { PrepareSheetMenu(*this); });
  tabMenu_ = new QMenu(this);
  tabMenu_->setObjectName(QStringLiteral("PopupMenu5"));
}

void TMainForm::CreateUnitPanel() {
  unitPanel_ = new QWidget(uppanel_);
  unitPanel_->setObjectName(QStringLiteral("Panel3"));
  auto *layout = new QVBoxLayout(unitPanel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *header = new QWidget(unitPanel_);
  auto *headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(2, 2, 2, 2);
  auto *listButton = new QToolButton(header);
  listButton->setObjectName(QStringLiteral("BtnListView"));
  listButton->setText(Q("列表显示"));
  listButton->setCheckable(true);
  listButton->setChecked(true);
  auto *treeButton = new QToolButton(header);
  treeButton->setObjectName(QStringLiteral("BtnTreeView"));
  treeButton->setText(Q("树型显示"));
  treeButton->setCheckable(true);
  auto *group = new QButtonGroup(header);
  group->addButton(listButton, 0);
  group->addButton(treeButton, 1);
  auto *hide = new QToolButton(header);
  hide->setObjectName(QStringLiteral("SpeedButton3"));
  hide->setText(QStringLiteral("<"));
  connect(hide, &QToolButton::clicked, this, [this] { ShowUnitPanel(false); });
  headerLayout->addWidget(listButton);
  headerLayout->addWidget(treeButton);
  headerLayout->addStretch(1);
  headerLayout->addWidget(hide);
  layout->addWidget(header);
  notebook_ = new QStackedWidget(unitPanel_);
  notebook_->setObjectName(QStringLiteral("Notebook1"));
  units_ = new TUnitPanel(session_, *notebook_);
  // The panel reaches the window through functions like this one. They hold the window's pointer,
  // so they may be called only while the window lives.
  units_->FilterRecordNumbers = [this] { return FilterRecords; };
  layout->addWidget(notebook_, 1);
  listButton_ = listButton;
  treeButton_ = treeButton;
  connect(listButton, &QToolButton::clicked, this, [this] { ShowUnitList(); });
  connect(treeButton, &QToolButton::clicked, this, [this] { ShowUnitTree(); });
  units_->BeforeMove = [this] { return PostBeforeUnitMove(); };
  units_->ListMoved = [this] { ListMoved(); };
  units_->TreeMoved = [this](QTreeWidgetItem *node) { TreeMoved(node); };
  units_->TicksChanged = [this](int ticked) {
    StatusPanel(0)->setText(Q("选择户数：" + std::to_string(ticked)));
  };
}

QWidget *TMainForm::ClientPanel() const {
  return clientPanel_;
}

// isHidden tells whether the panel itself was hidden, while isVisible would also be false as long
// as the window has not been shown, as in the constructor.
bool TMainForm::IsUnitPanelShown() const {
  return !unitPanel_->isHidden();
}

// A hidden panel counts as 0. A shown one the splitter gives no width, for example because it was
// dragged shut, answers with the last saved width, so hiding it in that state does not lose the
// old value.
int TMainForm::UnitPanelWidth() const {
  if (unitPanel_->isHidden())
    return 0;
  const int width = uppanel_->sizes().value(0);
  return width > 0 ? width : savedUnitPanelWidth_;
}

void TMainForm::ShowBottomPanel(QWidget &tool, int height) {
  bottomPanel_->setWindowTitle(tool.windowTitle());
  // A tool that was a window of its own becomes a plain child here; with window flags it would not
  // sit inside the dock. Changing the flags can hide it, so the showing comes afterwards.
  tool.setWindowFlags(Qt::Widget);
  bottomPanel_->setWidget(&tool);
  bottomPanel_->show();
  // Done after showing, since a hidden dock takes no part in the layout.
  resizeDocks({bottomPanel_}, {height}, Qt::Vertical);
}

void TMainForm::HideBottomPanel() {
  bottomPanel_->hide();
  // The tool belongs to its command: it leaves the panel, not destroyed.
  if (QWidget *tool = bottomPanel_->widget()) {
    tool->hide();
    tool->setParent(nullptr);
  }
}

void TMainForm::ShowUnitPanel(bool show) {
  if (IsUnitPanelShown() == show)
    return;
  if (show) {
    const int width = UnitPanelShowWidth(savedUnitPanelWidth_);
    unitPanel_->show();
    const int total = uppanel_->width();
    // The workbook gets what is left: with a splitter of 1000, a handle of 3 and a panel of 200
    // that is 797. The lower bound keeps a narrow window from giving a negative size.
    uppanel_->setSizes({width, std::max(total - width - uppanel_->handleWidth(), 0)});
  } else {
    // The width must be read before hiding, because UnitPanelWidth answers 0 for a hidden panel
    // and the next showing starts from the saved value.
    savedUnitPanelWidth_ = UnitPanelWidth();
    unitPanel_->hide();
  }
}

void TMainForm::ClearStatusPanels() {
  for (QLabel *panel : panels_)
    panel->clear();
}

// The character 0x02 divides the text: the first piece goes to panel 2, the second to panel 3, and
// anything after a second mark is dropped. "A", mark, "B", mark, "C" shows A and B. Without a mark
// the whole text stands in panel 2 and panel 3 is cleared.
void TMainForm::ShowStatusText(const std::string &text) {
  const std::size_t first = text.find('\x02');
  StatusPanel(2)->setText(Q(text.substr(0, first)));
  std::string right;
  if (first != std::string::npos) {
    const std::size_t second = text.find('\x02', first + 1);
    right = text.substr(first + 1,
                        second == std::string::npos ? std::string::npos : second - first - 1);
  }
  StatusPanel(3)->setText(Q(right));
}

namespace {
// Panel 4 takes what the others leave, the last panel's text included.
void SizeStatusPanel4(QLabel &panel4, const QLabel &last, int barWidth) {
  panel4.setMinimumWidth(std::max(StatusPanel4Width(barWidth) - last.width(), 0));
  // Lifts the fixed width set in CreateFrame; otherwise the panel could not grow with the bar.
  panel4.setMaximumWidth(QWIDGETSIZE_MAX);
}
} // namespace

void TMainForm::UpdateCaption() {
  if (!IsTaskOpen()) {
    setWindowTitle(Q(ProgramCaption));
    return;
  }
  taskmodel::TTask &task = session_.Task();
  TTitleFacts facts;
  facts.Program = ProgramCaption;
  facts.Task = task.TaskCaption;
  facts.DataSet = task.DataSetName;
  facts.SameUnitSet = task.DataSets().IsSameUnitSetName(task.DataSetName);
  // The linked set is looked up for a same-unit set alone; in other sets the field stays at its
  // default.
  if (facts.SameUnitSet)
    facts.LinkedSet = task.DataSets().LinkedDataSetOf(task.DataSetName);
  facts.Protected = task.Options().InProtect;
  std::string title = MainWindowTitle(facts);
  // A unit filter names itself and, over records, how many units pass.
  if (!FilterLabel.empty()) {
    title += " " + FilterLabel;
    // A list that begins with -1 carries no count, so just the filter's name is shown. Records 3,
    // 8 and 15 add "共3户".
    if (!FilterRecords.empty() && FilterRecords.front() != -1)
      title += "共" + std::to_string(FilterRecords.size()) + "户";
  }
  setWindowTitle(Q(title));
  StatusPanel(6)->setText(
      task.RegInfo.UserName.empty() ? QString() : Q("注册机关：" + task.RegInfo.UserName + "　"));
  // The last panel is as wide as its text; panel 4 gives way to it.
  StatusPanel(6)->setFixedWidth(std::max(StatusPanelWidths[6], StatusPanel(6)->sizeHint().width()));
  // Comes after panel 6 has its new width, because that width is taken off panel 4's share.
  SizeStatusPanel4(*StatusPanel(4), *StatusPanel(6), statusBar()->width());
  const bool sdms = task.Context().IsSdmsTask();
  Action("aActoin")->setText(Q(sdms ? "读入SDMS数据库" : "读入其他软件数据"));
  Action("aParam")->setText(Q(sdms ? "读入SDMS数据库参数设置" : "读入其他数据参数设置"));
  if (sdms)
    Action("aGridSelectBase")->setText(Q("选择全部纳税人"));
  units_->Model().SetColumnTitles(task.Options().Option.UserIdTitle,
                                  task.Options().Option.UserNameTitle);
}

void TMainForm::LayoutBars() {
  toolBar5_->setFixedWidth(297);
}

void TMainForm::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  // Guarded reports a failed post here; Qt does not support exceptions that leave an event
  // handler.
  if (IsTaskOpen())
    Guarded([this] { session_.Book().PostChanges(false, false); });
  SizeStatusPanel4(*StatusPanel(4), *StatusPanel(6), statusBar()->width());
}

// What was typed is posted when the window is maximised or minimised. The
// first activation offers the move of the older task list, once it has
// settled.
void TMainForm::changeEvent(QEvent *event) {
  if (event->type() == QEvent::WindowStateChange && IsTaskOpen())
    Guarded([this] { session_.Book().PostChanges(false, false); });
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    QTimer::singleShot(0, this, [this] { Guarded([this] { AutoRunMoveTask(this); }); });
  QMainWindow::changeEvent(event);
}

// Esc that no control took shows every unit again.
void TMainForm::keyPressEvent(QKeyEvent *event) {
  // Plain Esc ends here even when aDisplayAll is disabled; with a modifier held the key takes the
  // usual way.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (QAction *all = Action("aDisplayAll"); all->isEnabled())
      all->trigger();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// --- Message hub ---------------------------------------------------------------------------

void TMainForm::WireMessengerHandlers() {
  // Each handler holds this window's pointer. One added here has to be cleared in
  // RemoveMessengerHandlers as well.
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  hub.OnSheetChanged = [this](taskmodel::TRpSheet *) { SheetChanged(); };
  hub.OnCellChanged = [this](taskmodel::TMainCell *cell) {
    std::string text;
    if (cell) {
      TCellFacts facts;
      facts.Name = cell->CellName();
      if (taskmodel::TDataCell *data = cell->DataCell()) {
        facts.Data = true;
        facts.DataType = data->DataType;
        facts.Width = data->Len;
        facts.Decimals = data->Dec;
      }
      text = CellDescription(facts);
    }
    // This overwrites the sheet's title that SheetChanged put in panel 2. With no cell the text is
    // empty, and both panels are cleared.
    ShowStatusText(text);
    ShowBlockSum(*this);
  };
  hub.OnStatusText = [this](const std::string &text) { ShowStatusText(text); };
  hub.OnPopupMenu = [this](void *window) { ShowPopupMenu(window); };
  hub.OnReportManage = [this](taskmodel::ITaskBook *) { Action("aReportManage")->trigger(); };
  hub.OnButtonClick = [this](void *, int) {
    // Uses the facts of the last UpdateActionStates, so the button follows the same state as the
    // commands.
    if (IsTaskOpen() && !stateInput_.BaseInstallation && !stateInput_.QueryInputMode)
      ShowUnitPanel(!IsUnitPanelShown());
  };
  // Formulas in cells mode read and write a variable-length table's row in
  // its sheet's grid.
  hub.OnGetPlanarCellValue = [this](taskmodel::TReport &report, taskmodel::TDataCell &cell,
                                    std::string &value) {
    // Without an open task or a grid for this report the value is left as the caller passed it in.
    if (sheet::model::IPlanarGrid *grid =
            IsTaskOpen() ? session_.Book().PlanarGridOf(report) : nullptr)
      value = grid->RowCellValue(cell);
  };
  hub.OnSetPlanarCellValue = [this](taskmodel::TReport &report, taskmodel::TDataCell &cell,
                                    const std::string &text) {
    if (sheet::model::IPlanarGrid *grid =
            IsTaskOpen() ? session_.Book().PlanarGridOf(report) : nullptr)
      grid->SetRowCellValue(cell, text);
  };
  hub.OnIsTaskOpen = [this](const std::string &file) {
    return IsTaskOpen() && session_.Task().TaskFile == file;
  };
  hub.OnOpenTask = [this](const std::string &path, bool) { Guarded([&] { OpenTask(path); }); };
  // Loading packages belongs to the exchange; until it comes the request
  // says so rather than doing nothing.
  hub.OnLoadTaskPackage = [this](const std::string &package, int, int) {
    RunLoadTaskWizard(package, {});
  };
  hub.OnLoadDataPackage = [this](const std::string &package, int, int) {
    if (DataPackageLoader)
      Guarded([&] { DataPackageLoader(package); });
    else
      ShowOstrelMessage(MissingPartText(LoadDataPackageFeature, ExchangePart));
  };
  // A quick change between two full updates; the next UpdateActionStates decides aPost again from
  // the gathered facts.
  hub.OnModified = [this](void *, bool modified) { Action("aPost")->setEnabled(modified); };
  // Commands over several units take the list's selection or the tree's
  // ticks.
  hub.OnGetSelectedUnits = [this](std::vector<int> &units) { units = units_->SelectedRecords(); };
  hub.OnUnitsChanged = [this](taskmodel::TReport *, bool newUnit) { UnitsChanged(newUnit); };
  // A selection that grows without moving the current cell still changes
  // the block statistic.
  hub.OnReportChanged = [this](taskmodel::TReport *report) {
    // A change in a report that is not on screen is passed over, as the statistic belongs to the
    // current sheet's selection.
    if (report && IsTaskOpen() && report == session_.Book().CurrentReport())
      ShowBlockSum(*this);
  };
}

void TMainForm::RemoveMessengerHandlers() {
  // Has to keep step with WireMessengerHandlers: a handler left in place would still point to this
  // window after it is destroyed.
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  hub.OnSheetChanged = nullptr;
  hub.OnCellChanged = nullptr;
  hub.OnQueryFinished = nullptr;
  hub.OnStatusText = nullptr;
  hub.OnPopupMenu = nullptr;
  hub.OnReportManage = nullptr;
  hub.OnButtonClick = nullptr;
  hub.OnGetPlanarCellValue = nullptr;
  hub.OnSetPlanarCellValue = nullptr;
  hub.OnIsTaskOpen = nullptr;
  hub.OnOpenTask = nullptr;
  InstallPackageRequestStandIns();
  hub.OnModified = nullptr;
  hub.OnGetSelectedUnits = nullptr;
  hub.OnUnitsChanged = nullptr;
  hub.OnReportChanged = nullptr;
}

void TMainForm::SheetChanged() {
  taskmodel::TReport *report = IsTaskOpen() ? session_.Book().CurrentReport() : nullptr;
  StatusPanel(2)->setText(report ? Q(report->DisplayTitle(false)) : QString());
  // Menu items made for aSetFix copy this text through the link set in OnMenuItemBuilt. With no
  // report the caption is the locking one.
  Action("aSetFix")->setText(
      Q(report && report->Geometry().HasFrozenRowsCols() ? "取消锁定行列" : "锁定行列"));
  SyncViewCommands(*this);
  UpdateActionStates();
}

void TMainForm::ShowPopupMenu(void *window) {
  if (!IsTaskOpen())
    return;
  UpdateActionStates();
  sheet::TTaskBook &book = session_.Window();
  // The sender is recognised by its address alone: the tab strip gets the tab menu, and any other
  // window gets the sheet's context menu.
  if (window == book.Tabs()) {
    // Filled anew each time, since the workbook's own tab entries may differ. Clearing does not
    // destroy the shared actions, because they belong to the window or the workbook and not to
    // this menu.
    tabMenu_->clear();
    for (const char *name : {"aFirstSheet", "aLastSheet"})
      tabMenu_->addAction(Action(name));
    tabMenu_->addSeparator();
    for (const char *name : {"aShortName", "aAlias", "aFullName"})
      tabMenu_->addAction(Action(name));
    if (!book.TabMenu()->actions().isEmpty()) {
      tabMenu_->addSeparator();
      tabMenu_->addActions(book.TabMenu()->actions());
    }
    shownPopup_ = tabMenu_;
  } else {
    shownPopup_ = sheetMenu_;
  }
  shownPopup_->popup(QCursor::pos());
}

// --- Task ----------------------------------------------------------------------------------

void TMainForm::OpenTask(const std::string &path) {
  // A cancel in the closing questions is thrown from here, so the old task stays open and nothing
  // below runs.
  CloseTask(true);
  ShowUnitPanel(false);
  if (!PassSurveyGate(fs::DirectoryExists(path)
                          ? common::IncludeTrailingBackslash(path) + taskmodel::TaskFileName
                          : path,
                      this))
    return;
  // Keeps the clerk from starting a command while the task loads. Each way out of the try must
  // undo both this and the cursor, which is why the general handler restores them before throwing
  // on.
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool design = false;
  try {
    session_.OpenPath(path, clientPanel_);
  } catch (const taskmodel::ETASKERROR &) {
    // An invalid task does not leave as an exception: the clerk may open the folder in the
    // designer instead. After a no, the method ends further down because no task is open.
    design = common::widgets::ShowMessageBox(InvalidTaskQuestion, ConfirmCaption,
                                             lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES;
  } catch (...) {
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    throw;
  }
  QApplication::restoreOverrideCursor();
  setEnabled(true);
  if (design) {
    std::string folder = path;
    // For a file the folder is the part up to and including the last backslash. The search has to
    // know GBK, because the backslash's byte 0x5C can also be the second half of a character.
    if (!fs::DirectoryExists(folder))
      folder = folder.substr(0, gbk::FindLast(folder, '\\') + 1);
    StartDesignerForFolder(fs::ToNative(folder), {});
    return;
  }
  if (!IsTaskOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  // From here the panel's resizeEvent keeps the workbook fitted. The geometry is also set once
  // now, as no resize need follow.
  clientPanel_->Book = &session_.Window();
  session_.Window().setGeometry(1, 0, clientPanel_->width() - 2, clientPanel_->height() - 1);
  session_.Window().show();
  StatusPanel(1)->setText(Q(taskmodel::BbqKindName(task.BbqKind)));
  StatusPanel(5)->setText(Q(BrowseStateText));
  if (task.RegInfo.RegisterType != 1)
    ShowUnitPanel(true);
  // The unit list stands on the unit the task opened at.
  OpenUnitList(task.Paths().DataSetPath() + task.UnitReportName + ".Dbf");
  ShowCurrentUnitInPanel();
  dataSets_.FillPeriodCombo();
  // The first tab is the unit list; the task opens at the report after it.
  if (session_.Book().TabCount() > 1)
    session_.Book().SelectTab(1);
  // These ticks are put in step with the opened task's options; setChecked runs no command.
  Action("aPrintEmptryReport")->setChecked(false);
  Action("aProtect")->setChecked(task.Options().InProtect);
  Action("aForbidencalc")->setChecked(task.Options().ForbidCalc);
  Action("aPrintColor")->setChecked(task.Options().PrintColorState);
  Action("aSetIgnoreAuditnoteExp")->setChecked(task.Options().Option.IgnoreAuditNoteExp);
  ApplyAutoSaveInterval();
  // The counterpart of LogoutTime, which FreeTaskBook sets just before the login log is written.
  task.LoginTime = rtl::Now();
  UpdateCaption();
  SheetChanged();
}

void TMainForm::ReopenAtSameSheet() {
  if (!IsTaskOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  // The file, the report's name and the unit are copied as strings because OpenTask frees the task
  // they come from. Afterwards `task`, `current` and `c` refer to objects that are gone and must
  // not be used.
  const std::string file = task.TaskFile;
  taskmodel::TReport *current = session_.Book().CurrentReport();
  const std::string report = current ? current->Name : std::string();
  const taskmodel::TTaskContext &c = task.Context();
  const std::string bbq = c.CurrentBbq, unitId = c.CurrentUnitId, btype = c.CurrentBtype;
  showNormal();
  OpenTask(file);
  if (!IsTaskOpen())
    return;
  // The report is looked up by name in the new task; if it is not there, the sheet chosen by
  // OpenTask stays.
  if (taskmodel::TReport *again = taskmodel::FileReportOf(session_.Task(), report))
    session_.Book().ShowReport(again);
  // The period is checked before the unit is looked for. If either is gone, the window stays on
  // the unit the task opened at.
  if (session_.Task().BbqList.IndexOf(bbq) < 0 || !session_.LocateUnit(bbq, unitId, btype))
    return;
  ShowCurrentUnitInPanel();
  dataSets_.FillPeriodCombo();
}

void TMainForm::CloseTask(bool freeTask) {
  if (!IsTaskOpen())
    return;
  taskmodel::TTask &task = session_.Task();
  // Posting comes before the test for changes, so that whatever it alters is counted in the
  // question below.
  session_.Book().PostChanges(false, false);
  if (task.IsChanged()) {
    // With a read-only login nothing can be saved, so the question is just whether to close.
    // Otherwise yes saves, no drops the changes and cancel throws, which leaves the task open for
    // the caller's chain.
    if (task.IsReadonlyLogin()) {
      if (common::widgets::ShowMessageBox(ReadonlyCloseQuestion, ConfirmCaption,
                                          lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
        throw rtl::ECancelException();
    } else {
      const int answer = common::widgets::ShowMessageBox(
          DefinitionSaveQuestion, ConfirmCaption, lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION);
      if (answer == lib::IDCANCEL)
        throw rtl::ECancelException();
      if (answer == lib::IDYES) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
          // A failed save is thrown on after the cursor is restored, so the task is not freed and
          // the changes are still there.
          task.SaveChanges();
        } catch (...) {
          QApplication::restoreOverrideCursor();
          throw;
        }
        QApplication::restoreOverrideCursor();
      }
    }
  }
  FreeTaskBook(freeTask);
  LayoutBars();
}

void TMainForm::FreeTaskBook(bool) {
  setWindowTitle(Q(ProgramCaption));
  if (IsTaskOpen()) {
    // Cleared before the session closes, because the panel's resizeEvent would otherwise use the
    // workbook after it is destroyed.
    clientPanel_->Book = nullptr;
    taskmodel::TTask &task = session_.Task();
    if (!task.LoginUser.UserId.empty()) {
      // The log needs the task's table engine, so it is written before the session closes, and for
      // a logged-in user alone.
      try {
        task.LogoutTime = rtl::Now();
        WriteLoginLog(task, TaskTableEngine(task), common::system::GetComputerNameShort());
      } catch (const std::exception &e) {
        // The task closes all the same; the user learns the log lacks it.
        ShowOstrelMessage(e.what());
      }
    }
    ShowUnitPanel(false);
    session_.Close();
  }
  // From here on the steps run without a task too, and leave the window in its empty state. The
  // period index goes to -1 because the combo has no items left.
  CloseUnitList();
  termComb_->clear();
  periodIndex_ = -1;
  ClearStatusPanels();
  clientPanel_->update();
  UpdateActionStates();
}

namespace {

// The command line's path, which comes upper-cased, spelt as on disk when
// it exists: the task opened under it finds its files by their names
// instead of listing every folder of the path for each file looked for.
std::string SpeltAsOnDisk(const std::string &path) {
  // A path that does not exist is returned unchanged, so the caller's message can name it as it
  // was given.
  const std::optional<std::string> native = fs::FindExisting(path);
  if (!native)
    return path;
  const std::string spelt = fs::FromNative(*native);
  // ExcludeTrailingBackslash changes the path just when it ends in a backslash, so the comparison
  // tells whether the ending must be put back on the spelling found.
  return common::ExcludeTrailingBackslash(path) != path ? common::IncludeTrailingBackslash(spelt)
                                                        : spelt;
}

} // namespace

void TMainForm::OpenCommandLineTask() {
  if (pending_.IsEmpty())
    return;
  // The request is taken out and emptied before any work, so a second call, or one made while a
  // question is open, does not run it again.
  const TAppParam request = std::exchange(pending_, TAppParam());
  Guarded([&] {
    const std::string path = SpeltAsOnDisk(request.TaskPath);
    // When the task of that folder is already open it is not opened again; only the period and
    // unit below are applied.
    if (!IsTaskOpen() || !IsSameTaskFolder(session_.Task().TaskFile, path)) {
      if (!IsTaskFolderPath(path) && !IsTaskFilePath(path)) {
        // Anything else is a task package for the load wizard.
        if (!fs::FileExists(path))
          throw rtl::Exception(std::string(taskmodel::TaskFileMissingText) + path);
        RunLoadTaskWizard(path, request.PackageTarget);
        return;
      }
      OpenTask(path);
    }
    if (!IsTaskOpen())
      return;
    taskmodel::TTask &task = session_.Task();
    std::string bbq = task.Context().CurrentBbq;
    bool apply = false;
    // Item 0 of the period combo is the entry that adds a period, so a period's item is its index
    // plus one: index 2 selects item 3. An unknown or empty period leaves the current one.
    if (const int index = task.Context().BbqList().IndexOf(request.Bbq);
        !request.Bbq.empty() && index >= 0) {
      bbq = request.Bbq;
      SelectPeriodItem(index + 1);
      apply = true;
    }
    // LocateUnit goes to the unit in the wanted period by itself, so the separate change of period
    // is dropped. If the unit is not found, the chosen period must still take effect through
    // ChangePeriod.
    if (!request.Bbh.empty() && session_.LocateUnit(bbq, request.Bbh, request.Btype)) {
      ShowCurrentUnitInPanel();
      dataSets_.FillPeriodCombo();
      apply = false;
    }
    if (apply)
      dataSets_.ChangePeriod(false);
  });
  UpdateActionStates();
}

// Asking already closes the task. A cancel yields an empty text and refuses; another error is
// shown with the offer to close by force, and a yes frees the task without saving. An open tool
// window that holds the commands refuses at once.
bool TMainForm::MayCloseWindow() {
  if (IsBlocked())
    return false;
  try {
    CloseTask(true);
    return true;
  } catch (const std::exception &e) {
    const std::string text = dynamic_cast<const rtl::ECancelException *>(&e) ? "" : e.what();
    if (text.empty() ||
        common::widgets::ShowMessageBox(text + ForceCloseSuffix, PromptCaption,
                                        lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
      return false;
    try {
      FreeTaskBook(true);
    } catch (const std::exception &) {
      // Forced: the window goes whatever freeing says.
    }
    return true;
  }
}

void TMainForm::closeEvent(QCloseEvent *event) {
  if (MayCloseWindow())
    event->accept();
  else
    event->ignore();
}

void TMainForm::RunLoadTaskWizard(const std::string &package, const std::string &target) {
  if (TaskPackageLoader)
    TaskPackageLoader(package, target);
  else
    ShowOstrelMessage(MissingPartText(LoadTaskPackageFeature, ExchangePart));
  UpdateActionStates();
}

// --- Other running copies ------------------------------------------------------------------

void TMainForm::ListenToOtherCopies() {
  // From now on other copies can reach the methods below through the server, which is why the
  // destructor drops it first. The caller must be ready for an exception here.
  server_ = std::make_unique<TInstanceServer>(*this);
}

std::string TMainForm::ActiveTaskFile() const {
  return IsTaskOpen() ? session_.Task().TaskFile : std::string();
}

void TMainForm::Close() {
  close();
}

void TMainForm::CloseSystem() {
  close();
}

void TMainForm::Locate(const TAppParam &request) {
  // A request from another copy takes the same path as the command line at the start, including
  // the check for a task that is already open.
  SetPendingRequest(request);
  OpenCommandLineTask();
  // Raising a window does not bring it back from the minimised state, so that comes first.
  if (isMinimized())
    showNormal();
  raise();
  activateWindow();
}

void TMainForm::OpenTaskFile(const std::string &taskFile) {
  Guarded([&] { OpenTask(taskFile); });
  UpdateActionStates();
}

void TMainForm::LoadTaskPackage(const std::string &package) {
  RunLoadTaskWizard(package, {});
}

void TMainForm::RestoreTaskBackup(const std::string &backup) {
  if (BackupRestorer)
    BackupRestorer(backup);
  else
    ShowOstrelMessage(MissingPartText(TaskRestoreFeature, ExchangePart));
}

bool TMainForm::Confirm(const std::string &question) {
  return common::widgets::ShowMessageBox(question, ConfirmCaption,
                                         lib::MB_YESNO | lib::MB_ICONQUESTION) == lib::IDYES;
}

bool TMainForm::MayCloseTask() {
  // A true answer means that the task has been closed already, not just that it could be.
  return MayCloseWindow();
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event) {
  // A drag that is not accepted here never reaches dropEvent, so anything without file addresses
  // is turned away at the window's edge.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event) {
  std::vector<std::string> paths;
  for (const QUrl &url : event->mimeData()->urls())
    paths.push_back(fs::FromNative(url.toLocalFile().toStdString()));
  event->acceptProposedAction();
  OpenDroppedFiles(paths, *this);
}

// --- Data sets, periods and the unit list
// ---------------------------------------------------------

void TMainForm::ChoosePeriod(int index) {
  if (!IsTaskOpen() || index < 0)
    return;
  // The combo already shows the new item when this runs. If posting fails it goes back to
  // periodIndex_, the last period really applied, and the error travels on.
  try {
    PostChanges();
  } catch (...) {
    termComb_->setCurrentIndex(periodIndex_);
    throw;
  }
  // Item 0 adds a period instead of choosing one, so periodIndex_ keeps its old value here.
  if (index == 0) {
    AddPeriod();
    return;
  }
  periodIndex_ = index;
  taskmodel::TTaskContext &c = session_.Task().Context();
  ClearFilterLabel();
  c.ClearQbe();
  // Copied before the change, as ChangePeriod may move the context to another unit.
  const std::string unit = c.CurrentUnitId, type = c.CurrentBtype;
  dataSets_.ChangePeriod(true);
  // The same unit stays current when the new period has it.
  if (!unit.empty())
    dataSets_.LocateUnit(c.CurrentBbq, unit, type);
}

// Qt keeps override cursors on a stack, so each call with true needs one with false, on the error
// paths too.
void TMainForm::SetBusy(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TMainForm::SetScrollHandling(bool on) {
  units_->SetScrollHandling(on);
}

void TMainForm::CloseUnitList() {
  units_->Close();
}

// The list reads the unit report's table of the shown set, which the
// workbook's tables hold.
void TMainForm::OpenUnitList(const std::string &) {
  // The path is not used. The list is just closed here, and ShowCurrentUnitInPanel sets its range
  // again when the periods differ.
  units_->Close();
}

void TMainForm::RangeUnitList(const std::string &period) {
  units_->Range(period);
}

void TMainForm::RefreshUnitList() {
  units_->Refresh();
}

void TMainForm::SeekInUnitList(const std::string &key) {
  units_->Seek(key);
}

void TMainForm::ClearUnitSelection() {
  units_->ClearSelection();
}

TUnitRow TMainForm::CurrentUnitRow() {
  return units_->CurrentRow();
}

void TMainForm::RebuildUnitTree(const std::string &period) {
  units_->RebuildTree(period);
}

bool TMainForm::IsUnitTreeShown() const {
  return units_->IsTreeShown();
}

void TMainForm::ShowCurrentUnitInPanel() {
  if (!IsTaskOpen())
    return;
  const taskmodel::TTaskContext &c = session_.Task().Context();
  if (units_->IsTreeShown()) {
    units_->ShowInTree(c.CurrentUpid, c.CurrentBtype, c.CurrentUnitId);
    return;
  }
  // The list must stand on the current period before the search, because the key is made of
  // period, unit and type. When it already does, the range is left alone.
  if (units_->Period() != c.CurrentBbq)
    units_->Range(c.CurrentBbq);
  units_->SeekQuietly(c.MakeRecordKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype));
}

// Sets the combo and periodIndex_ together; ChoosePeriod falls back on that index, so the two must
// not drift apart.
void TMainForm::ShowPeriods(const std::vector<std::string> &items, int selected) {
  termComb_->clear();
  for (const std::string &item : items)
    termComb_->addItem(Q(item));
  termComb_->setCurrentIndex(selected);
  periodIndex_ = selected;
}

int TMainForm::SelectedPeriodItem() const {
  return termComb_->currentIndex();
}

void TMainForm::SelectPeriodItem(int index) {
  termComb_->setCurrentIndex(index);
  periodIndex_ = index;
}

void TMainForm::MoveBookToUnit(const std::string &period, const std::string &upid, bool force,
                               const std::string &btype, const std::string &unitId) {
  if (!IsTaskOpen())
    return;
  taskmodel::TTaskContext &c = session_.Task().Context();
  // Without `force`, a move to the period, unit and type already current does not reload the
  // workbook; just the upid is noted in the branch below.
  if (force || period != c.CurrentBbq || unitId != c.CurrentUnitId || btype != c.CurrentBtype) {
    sheet::model::TBookModel &book = session_.Book();
    book.GoToUnit(period, unitId, btype, upid);
    // Reports whose display condition does not hold for this unit leave
    // the tab strip; the others come back.
    taskmodel::TTask &task = session_.Task();
    // One report with a display condition is enough, since rebuilding the tabs covers them all;
    // the search stops at the first. A task without such conditions keeps its tabs and saves the
    // rebuilding.
    for (const taskmodel::TReportList *list : {&task.DataReports, &task.OtherReports})
      for (int i = 0; i < list->Count(); ++i)
        if (taskmodel::TReport *report = taskmodel::FileReportOf(task, list->Name(i));
            report && !rtl::Trim(report->dispcondition).empty()) {
          book.RebuildTabs();
          UpdateActionStates();
          return;
        }
  } else {
    c.CurrentUpid = upid;
  }
  UpdateActionStates();
}

// The unit list's browse-and-change state; its filters come with it.
void TMainForm::BrowseUnits() {
  if (!IsTaskOpen())
    return;
  // In the rounding-balance set the bar says so, not "浏览修改".
  const bool balanceSet = gbk::SameText(session_.Task().DataSetName, BalanceSetName);
  QLabel *panel = StatusPanel(5);
  panel->setText(Q(balanceSet ? BalanceSetStateText : BrowseStateText));
  // At least the usual width, and wider when the text needs it, so a longer state text is not cut
  // off.
  panel->setFixedWidth(std::max(StatusPanelWidths[5], panel->sizeHint().width()));
}

void TMainForm::PostChanges() {
  if (IsTaskOpen())
    session_.Book().PostChanges(false, false);
}

bool TMainForm::ShowsSelectiveTotals() const {
  return IsTaskOpen() && session_.Task().Context().SelectiveSumMode;
}

// Needs an open task, which ShowsSelectiveTotals can confirm. The flag is cleared before the
// reload so that the sheets are read in the ordinary mode.
void TMainForm::LeaveSelectiveTotals() {
  session_.Task().Context().SelectiveSumMode = false;
  session_.Book().ReloadSheets(true);
}

// --- The program's window --------------------------------------------------------------------

int RunMainWindow(const TAppParam &request) {
  int result = 0;
  units::LoadWorkFolders(units::SystemSetting());
  {
    // The block ends the window before the lines after it run. Its destructor still closes the
    // task and may write ShowNote to the settings, so the report factory must stay until then and
    // the settings files can be saved only afterwards.
    TMainForm window;
    // The skin the settings name; without one the platform's look stays.
    ApplyConfiguredSkin();
    try {
      window.ListenToOtherCopies();
    } catch (const std::exception &) {
      // Without its channel this copy still works; other copies do not see it.
    }
    // A broken menu file is told; the program goes on with what was read.
    window.Guarded([&window] { window.LoadStartMenuSet(); });
    window.SetPendingRequest(request);
    window.showMaximized();
    if (request.IsEmpty())
      window.ShowUnitPanel(false);
    // The timer fires once exec runs the event loop, so the request is carried out after the
    // window has been shown and its questions have a window behind them.
    QTimer::singleShot(0, &window, [&window] { window.OpenCommandLineTask(); });
    result = QApplication::exec();
  }
  taskmodel::SetReportFactory(nullptr);
  units::SaveWorkFolders(units::SystemSetting());
  common::system::SaveSettingsFiles();
  return result;
}

} // namespace runtime

/*
 * Builds the main window and runs its commands. A table of rows yields the actions that menus and
 * tool bars share, and a map from name to function holds the work of each command, which other
 * parts supply through InstallCommand. RunCommand executes an entry and marks the control states
 * stale; a queued FileALUpdate then recomputes them from the open task or the sheet workspace. The
 * window also holds the auto-save clock, the local request channel and the closing sequence, which
 * workspace and task can stop.
 */
#include "designer/shell/main_form.h"

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/command_line.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/common/design_registry.h"
#include "designer/common/pick_texts.h"
#include "designer/shell/action_table.h"
#include "designer/shell/auto_save_forms.h"
#include "designer/shell/cover_form.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/system_path.h"
#include "platform/win/local_channel.h"
#include "taskmodel/text/period_codes.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <unistd.h>

namespace designer::shell {

namespace {

// Returning a reference lets the constructor and destructor write the same pointer that MainForm()
// reads; it is null while no form exists.
TMainForm *&TheForm() {
  static TMainForm *form = nullptr;
  return form;
}

// The function is empty until SetDesktopOpener fills it, and an empty one means the Qt desktop
// service is used.
TDesktopOpener &Opener() {
  static TDesktopOpener opener;
  return opener;
}

// Adapts a QTimer to the clock interface. OnTick is looked up at each timeout, so it may be set or
// exchanged after construction, and an empty one is skipped.
class TQtAutoSaveClock : public IAutoSaveClock {
public:
  TQtAutoSaveClock() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTick)
        OnTick();
    });
  }
  void Start(int intervalMs) override { timer_.start(intervalMs); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }
  int IntervalMs() const override { return timer_.interval(); }

private:
  QTimer timer_;
};

// The caption without its key mark and dots: what a missing part's message
// names.
std::string FeatureName(const char *caption) {
  std::string text(caption);
  // The mark is taken to be four bytes, such as "(&O)", so "格式(&O)" becomes "格式". A longer mark
  // would leave its tail in the text.
  if (const std::size_t mark = text.find("(&"); mark != std::string::npos)
    text.erase(mark, 4);
  while (!text.empty() && (text.back() == '.'))
    text.pop_back();
  while (!text.empty() && text.front() == ' ')
    text.erase(text.begin());
  return text;
}

// The Chinese sizes of the font-size box, largest first, with their points.
struct TNamedSize {
  const char *name;
  int points;
};
// In the order the size box lists them, after the numbers.
constexpr TNamedSize kNamedSizes[] = {{"八号", 5},  {"七号", 6},  {"小六", 7},  {"六号", 8},
                                      {"小五", 9},  {"五号", 11}, {"小四", 12}, {"四号", 14},
                                      {"小三", 15}, {"三号", 16}, {"小二", 18}, {"二号", 22},
                                      {"小一", 24}, {"一号", 26}, {"小初", 36}, {"初号", 42}};

} // namespace

// Turns an entry of the size box into points, with 0 for anything unusable. "小五" gives 9 from the
// table, "12" gives 12 as a number, and "0", "1639" or other text gives 0.
int FontSizeOfEntry(const std::string &entry) {
  for (const TNamedSize &size : kNamedSizes)
    if (entry == size.name)
      return size.points;
  std::int64_t points = 0;
  if (!rtl::TryWholeInt64(entry, points) || points <= 0 || points > 1638)
    return 0;
  return static_cast<int>(points);
}

bool OpenOnDesktop(const std::string &path) {
  if (Opener())
    return Opener()(path);
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(path).c_str())));
}

void SetDesktopOpener(TDesktopOpener opener) {
  Opener() = std::move(opener);
}

TMainForm *MainForm() {
  return TheForm();
}

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), autoSaveClock_(std::make_unique<TQtAutoSaveClock>()) {
  // The form is published before the rest of the constructor runs, so code called from there
  // already finds it through MainForm().
  TheForm() = this;
  setObjectName(QStringLiteral("TMainForm"));
  setAcceptDrops(true);
  autoSaveClock_->OnTick = [this] { AutoSaveTick(); };
  // The actions have to come first: menus and tool bars fetch them with at(), which throws for a
  // name that is not there yet. The menus precede the tool bars, which reuse two submenus.
  BuildActions();
  BuildMenus();
  BuildToolBars();
  designer::common::WriteExePathKey(0, ::common::system::ModulePath());
  workFolder_ = designer::common::DefaultTaskFolder();

  closePanel_ = new QWidget(this);
  closePanel_->setObjectName(QStringLiteral("ClosePanel"));
  auto *panelLayout = new QHBoxLayout(closePanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  closeButton_ = new QToolButton(closePanel_);
  closeButton_->setObjectName(QStringLiteral("CloseTaskButton"));
  closeButton_->setText(QStringLiteral("X"));
  panelLayout->addWidget(closeButton_);
  closePanel_->resize(22, 20);
  closePanel_->hide();
  closeButton_->setEnabled(false);
  // The button goes through RunCommand by name, so it follows whatever work is installed for
  // closing at the time of the click.
  connect(closeButton_, &QToolButton::clicked, this, [this] {
    if (task_)
      RunCommand("CloseTaskWindow");
  });
  InstallCommand("CloseTaskWindow", [] {
    designer::common::ShowInfoTopmost(
        designer::common::MissingPartText("关闭任务窗口", TaskWindowPart), "提示");
  });

  // The cover closes after two seconds at the latest by this timer, or earlier if CloseCover is
  // called, which also stops the timer.
  coverTimer_.setSingleShot(true);
  coverTimer_.setInterval(2000);
  connect(&coverTimer_, &QTimer::timeout, this, [this] { CloseCover(); });
  coverTimer_.start();

  // Only the user's own processes reach the channel (platform/win).
  try {
    // The handler answers "OK" only to a close request it accepts. Other texts go to the listener,
    // if one is set, and get an empty answer.
    channel_ = std::make_unique<win::TLocalChannel>(
        DesignerChannelKind, [this](const std::string &request) -> std::string {
          // A picker takes the close only with its run's token.
          const designer::common::TDesignerCommandLine &line =
              designer::common::DesignerCommandLine();
          if (line.CellPickMode ? designer::common::IsPickCloseRequest(request, line.PickToken)
                                : request == "close") {
            // The close is queued on the frame rather than run here, so the handler can return its
            // answer before any window starts to close.
            QMetaObject::invokeMethod(
                this,
                [this] {
                  // A box open now (a task that did not open, a question)
                  // would hold the close up: it is closed first.
                  for (int i = 0; i < 8; ++i) {
                    // Each pass closes the innermost modal box and looks again, as one may lie
                    // beneath another. The limit of eight keeps a box that refuses to close from
                    // holding the loop forever.
                    QWidget *modal = QApplication::activeModalWidget();
                    if (!modal || modal == this)
                      break;
                    modal->close();
                  }
                  close();
                },
                Qt::QueuedConnection);
            return "OK";
          }
          // Other texts are cmd/param pairs: a picker's answers, for the
          // dialog that waits for them.
          if (channelListener_) {
            // A copy is called, so the function stays alive even if the listener clears or
            // replaces channelListener_ while it runs.
            const auto listener = channelListener_;
            listener(request);
          }
          return std::string();
        });
  } catch (const std::exception &) {
    // Without a channel the designer works on; callers find no copy.
  }
  statusBar();
  resize(1024, 700);
}

TMainForm::~TMainForm() {
  // The pointer is cleared only if it still names this form; a form created later keeps its place.
  if (TheForm() == this)
    TheForm() = nullptr;
}

// Creates one action per table row and files it by name, by group and by mark. The later state
// updates work on these lists and never read the menus, so an action missing from its list would
// keep its state.
void TMainForm::BuildActions() {
  std::size_t count = 0;
  const TActionRow *rows = ActionRows(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TActionRow &row = rows[i];
    auto *action = new QAction(gbk::ToQString(row.caption), this);
    action->setObjectName(QString::fromLatin1(row.name));
    action->setProperty("group", row.group);
    action->setProperty("mark", row.mark);
    if (*row.keys)
      action->setShortcut(QKeySequence(QString::fromLatin1(row.keys)));
    // F1 opens the help file from any window of the program.
    if (std::string_view(row.name) == "help")
      action->setShortcutContext(Qt::ApplicationShortcut);
    action->setCheckable(row.checkable);
    action->setChecked(row.checked);
    actions_[row.name] = action;
    // A negative group means the action belongs to none, and SetGroupEnabled will not reach it.
    if (row.group >= 0)
      groupActions_[static_cast<std::size_t>(row.group)].push_back(action);
    if (row.mark == MarkTaskFiles)
      marked49_.push_back(action);
    else if (row.mark == MarkTableStructure)
      marked50_.push_back(action);
    const std::string name = row.name;
    // The name is captured by value and resolved on each trigger, so a command can be installed or
    // replaced long after its action was made.
    connect(action, &QAction::triggered, this, [this, name] { RunCommand(name); });
    // A row that names a part starts out with a message about that part; the part's own
    // InstallCommand call later overwrites it.
    if (row.part) {
      const std::string text =
          designer::common::MissingPartText(FeatureName(row.caption), row.part);
      InstallCommand(name, [text] { designer::common::ShowInfoTopmost(text, "提示"); });
    }
  }
  // The display modes are one choice.
  auto *modes = new QActionGroup(this);
  for (const char *name : DisplayModeActions)
    modes->addAction(actions_.at(name));
  // These come after the loop, so they win over any message the loop installed under the same
  // names.
  InstallCommand("ExitRP", [this] { close(); });
  InstallCommand("autosaveoption", [this] { ChangeAutoSaveOption(); });
  InstallCommand("help", [this] { ShowHelpFile(0); });
  InstallCommand("funclist", [this] { ShowHelpFile(1); });
  InstallCommand("About", [this] { ShowAbout(); });
}

// Returns the menu for a path, creating it and any missing parents. For "表格(&I)/合并拆分" it first
// obtains "表格(&I)" by recursion and then adds "合并拆分" to it. The map makes a second request return
// the same menu.
QMenu *TMainForm::MenuOf(const std::string &path) {
  if (auto found = menus_.find(path); found != menus_.end())
    return found->second;
  const std::size_t slash = path.rfind('/');
  QMenu *menu = nullptr;
  if (slash == std::string::npos) {
    menu = menuBar()->addMenu(gbk::ToQString(path));
  } else {
    menu = MenuOf(path.substr(0, slash))->addMenu(gbk::ToQString(path.substr(slash + 1)));
    // A marked submenu is switched through its menu action, which joins the list that ApplyMarks
    // restricts for tasks with a fixed structure.
    for (const TSubmenuMark &marked : MarkedSubmenus)
      if (path == marked.menu)
        marked50_.push_back(menu->menuAction());
  }
  menus_[path] = menu;
  return menu;
}

void TMainForm::BuildMenus() {
  // The main menus are created up front, so their order on the menu bar follows MainMenus and not
  // the order of the action rows.
  for (const char *menu : MainMenus)
    MenuOf(menu);
  std::size_t count = 0;
  const TActionRow *rows = ActionRows(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TActionRow &row = rows[i];
    if (*row.menu)
      MenuOf(row.menu)->addAction(actions_.at(row.name));
    else
      addAction(actions_.at(row.name)); // keys reach it without a menu item
  }
  // The format menu offers object alignment only where there are objects.
  connect(MenuOf("格式(&O)"), &QMenu::aboutToShow, this, [this] {
    // The test runs each time the menu opens, so the item reflects the sheet current at that
    // moment; without a task sheet it is off.
    const TSheetState *sheet = task_ && !WorkspaceActive() ? task_->CurrentSheet() : nullptr;
    actions_.at("SetRPAlign")->setEnabled(sheet && sheet->HasHeadObjects);
  });
}

// Makes a tool button that has no action behind it. It is registered by name and by group, since
// state updates reach such a button only through those two maps.
QToolButton *TMainForm::AddGroupButton(QToolBar *bar, const char *name, const char *text, int group,
                                       bool checkable) {
  auto *button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(gbk::ToQString(text));
  button->setToolTip(gbk::ToQString(text));
  button->setCheckable(checkable);
  button->setProperty("group", group);
  bar->addWidget(button);
  toolWidgets_[name] = button;
  groupWidgets_[static_cast<std::size_t>(group)].push_back(button);
  const std::string feature = text;
  const std::string command = name;
  connect(button, &QToolButton::clicked, this, [this, feature, command] {
    // The map is asked at the click, not when the button is built, so the button works as soon as
    // a command of its name is installed and shows a message until then.
    if (work_.contains(command))
      RunCommand(command);
    else
      designer::common::ShowInfoTopmost(
          designer::common::MissingPartText(feature, SheetCommandsPart), "提示");
  });
  return button;
}

void TMainForm::BuildToolBars() {
  mainBar_ = addToolBar(gbk::ToQString("常用"));
  mainBar_->setObjectName(QStringLiteral("MainToolBar"));
  auto add = [this](const char *name) { mainBar_->addAction(actions_.at(name)); };
  for (const char *name : {"NewRPPro", "OpenRPPro", "SaveAllRP"})
    add(name);
  mainBar_->addSeparator();
  for (const char *name : {"RPCut", "RPCopy", "RPPaste", "undo", "Redo"})
    add(name);
  mainBar_->addSeparator();
  for (const char *name : {"AddLine", "AddText", "AddPicAT", "AddDataHD"})
    add(name);
  mainBar_->addSeparator();
  for (const char *name : {"DrawCellTool", "SetObjPro", "SetFixcell", "ClearCells"})
    add(name);
  for (const char *submenu : {"表格(&I)/增删行列", "表格(&I)/合并拆分"}) {
    auto *button = new QToolButton(mainBar_);
    QMenu *menu = MenuOf(submenu);
    // With the submenu's action as default action, the button takes its text from it and is
    // enabled and disabled along with it.
    button->setDefaultAction(menu->menuAction());
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    mainBar_->addWidget(button);
  }
  for (const char *name : {"SetRowH", "SetColW", "SetRPBias"})
    add(name);
  mainBar_->addSeparator();
  auto *formula = new QToolButton(mainBar_);
  formula->setDefaultAction(actions_.at("DefineExp"));
  auto *formulaMenu = new QMenu(formula);
  formulaMenu->addAction(actions_.at("gettaskzb"));
  formula->setMenu(formulaMenu);
  // In this mode the button's main part runs DefineExp, and only the arrow opens the small menu.
  formula->setPopupMode(QToolButton::MenuButtonPopup);
  mainBar_->addWidget(formula);
  for (const char *name : {"CheckRpExps", "DefFtRP", "aRun"})
    add(name);

  addToolBarBreak();
  formatBar_ = addToolBar(gbk::ToQString("格式"));
  formatBar_->setObjectName(QStringLiteral("FormatToolBar"));
  fontName_ = new QComboBox(formatBar_);
  fontName_->setObjectName(QStringLiteral("FontNameBox"));
  QStringList families = QFontDatabase::families();
  families.sort();
  fontName_->addItems(families);
  // The box is not editable, so setCurrentText can select only an entry that exists. The font is
  // therefore added when the machine does not have it.
  if (fontName_->findText(gbk::ToQString("宋体")) < 0)
    fontName_->insertItem(0, gbk::ToQString("宋体"));
  fontName_->setCurrentText(gbk::ToQString("宋体"));
  fontSize_ = new QComboBox(formatBar_);
  fontSize_->setObjectName(QStringLiteral("FontSizeBox"));
  fontSize_->setEditable(true);
  for (int points : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
    fontSize_->addItem(QString::number(points));
  for (const TNamedSize &size : kNamedSizes)
    fontSize_->addItem(gbk::ToQString(size.name));
  // Typed keys are digits only; the list's names are chosen, not typed.
  fontSize_->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), fontSize_));
  fontSize_->setCurrentText(QStringLiteral("9"));
  formatBar_->addWidget(fontName_);
  formatBar_->addWidget(fontSize_);
  // textActivated fires only on a choice by the user, so showing a cell's font from the program
  // does not run the command.
  connect(fontName_, &QComboBox::textActivated, this, [this] { RunCommand("FontNameBox"); });
  connect(fontSize_, &QComboBox::textActivated, this, [this] { RunCommand("FontSizeBox"); });
  for (QComboBox *box : {fontName_, fontSize_}) {
    box->setProperty("group", 6);
    groupWidgets_[6].push_back(box);
    toolWidgets_[box->objectName().toStdString()] = box;
  }
  AddGroupButton(formatBar_, "BoldButton", "粗体", 6, true);
  AddGroupButton(formatBar_, "ItalicButton", "斜体", 6, true);
  AddGroupButton(formatBar_, "UnderlineButton", "下划线", 6, true);
  AddGroupButton(formatBar_, "LargerButton", "增大字号", 6, false);
  AddGroupButton(formatBar_, "SmallerButton", "减小字号", 6, false);
  formatBar_->addAction(actions_.at("SetRPFont"));
  formatBar_->addSeparator();
  // These three are kept apart as well, because a decision can enable them independently of the
  // rest of group 7.
  horizontalButtons_ = {AddGroupButton(formatBar_, "LeftButton", "居左对齐", 7, true),
                        AddGroupButton(formatBar_, "CenterButton", "居中对齐", 7, true),
                        AddGroupButton(formatBar_, "RightButton", "居右对齐", 7, true)};
  AddGroupButton(formatBar_, "BottomButton", "垂直下对齐", 7, true);
  AddGroupButton(formatBar_, "MiddleButton", "垂直居中对齐", 7, true);
  AddGroupButton(formatBar_, "TopButton", "垂直上对齐", 7, true);
  formatBar_->addSeparator();
  AddGroupButton(formatBar_, "HorizontalTextButton", "横排", 8, true);
  AddGroupButton(formatBar_, "VerticalTextButton", "竖排", 8, true);
}

QAction *TMainForm::Action(const std::string &name) const {
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : found->second;
}

QWidget *TMainForm::ToolWidget(const std::string &name) const {
  const auto found = toolWidgets_.find(name);
  return found == toolWidgets_.end() ? nullptr : found->second;
}

// Stores the work under its name and replaces any earlier entry. No action of that name is
// required; buttons and other callers may use the name alone.
void TMainForm::InstallCommand(const std::string &name, std::function<void()> work) {
  work_[name] = std::move(work);
}

// Every menu item, key and tool button ends up here. Exceptions from the command stop here too, so
// a failing command shows a message and the window carries on.
void TMainForm::RunCommand(const std::string &name) {
  // A sheet command the single-sheet workspace cannot do says why.
  if (WorkspaceActive() && !workspace_->Serves(name))
    if (const TActionRow *row = FindActionRow(name); row && IsWorkspaceSheetCommand(*row)) {
      designer::common::ShowInfoTopmost(std::string(WorkspaceNoTaskHead) +
                                            FeatureName(row->caption) + WorkspaceNoTaskTail,
                                        "提示");
      return;
    }
  // The name is searched with a comma on each side, so that "undo" matches only the whole entry
  // ",undo," and not part of a longer name.
  if (std::string(DisableAllBefore).find("," + name + ",") != std::string::npos)
    DisableAllCommands();
  const auto found = work_.find(name);
  try {
    if (found != work_.end() && found->second)
      found->second();
  } catch (const std::exception &e) {
    // A cancellation by the user arrives as an exception and is passed over without a message.
    if (!lib::IsCancelException(e))
      designer::common::ShowCommandError(e.what());
  }
  // This runs after success and failure alike, and it is what lets the controls recover after
  // DisableAllCommands.
  InvalidateStates();
}

// Joins the parent folder, the task's name and two states. For the folder "D:\work\a.QRP\" and the
// name "a" the text begins "D:\work\a.QRP   >>>": the trailing separator goes first, then the last
// name is cut off and rebuilt from taskName.
std::string TaskWindowCaption(const std::string &taskFolder, const std::string &taskName,
                              int periodKind, bool mayChangeStructure) {
  std::string folder = taskFolder;
  while (!folder.empty() && folder.back() == '\\')
    folder.pop_back();
  const std::size_t slash = folder.rfind('\\');
  const std::string parent =
      slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return parent + taskName + ".QRP" + "   >>>" + taskmodel::BbqKindName(periodKind) +
         (mayChangeStructure ? " (未产生数据)" : " (已产生数据)");
}

// The plain title is read only while no task is open, so changing directly from one task to
// another does not carry the first caption along. A null task brings the plain title back.
void TMainForm::SetOpenTask(IDesignTask *task) {
  // The frame's title names the task as a maximised task window would.
  if (!task_)
    plainTitle_ = windowTitle();
  task_ = task;
  const std::string caption = task_ ? task_->WindowCaption() : std::string();
  setWindowTitle(caption.empty() ? plainTitle_
                                 : plainTitle_ + QStringLiteral(" - [") + gbk::ToQString(caption) +
                                       QStringLiteral("]"));
  closePanel_->setVisible(task_ != nullptr);
  closeButton_->setEnabled(task_ != nullptr);
  PlaceClosePanel();
  // Clearing the task does not stop the clock; AutoSaveTick returns at once when there is no task.
  if (task_)
    ApplyAutoSave();
  InvalidateStates();
}

void TMainForm::SetSheetWorkspace(ISheetWorkspace *workspace) {
  workspace_ = workspace;
  InvalidateStates();
}

// Marks the states stale and queues one update. However often this is called before the event loop
// runs again, updateQueued_ keeps it to a single FileALUpdate.
void TMainForm::InvalidateStates() {
  statesCurrent_ = false;
  if (updateQueued_)
    return;
  updateQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    updateQueued_ = false;
    FileALUpdate();
  });
}

void TMainForm::SetGroupEnabled(int group, bool on) {
  for (QAction *action : groupActions_[static_cast<std::size_t>(group)])
    action->setEnabled(on);
  for (QWidget *widget : groupWidgets_[static_cast<std::size_t>(group)])
    widget->setEnabled(on);
}

// Each part of a decision is optional, and an unset part leaves its controls as they are. SumRow
// and the horizontal buttons come after the groups, so they override what their group was given.
void TMainForm::ApplyDecision(const TCommandDecision &decision) {
  for (int group = 0; group < GroupCount; ++group)
    if (decision.Groups[static_cast<std::size_t>(group)])
      SetGroupEnabled(group, *decision.Groups[static_cast<std::size_t>(group)]);
  if (decision.SumRow)
    actions_.at("SumRow")->setEnabled(*decision.SumRow);
  if (decision.EnableHorizontalButtons)
    for (QToolButton *button : horizontalButtons_)
      button->setEnabled(true);
  if (decision.Layout)
    ShowLayoutOnToolbar(*decision.Layout);
}

// Recomputes the enabled states from the workspace if it is active, else from the open task. Only
// the decision's general rules are applied here; ApplyMarks refines them afterwards.
void TMainForm::UpdateCommandStates() {
  if (!statesCurrent_ && !IsModalBusy()) {
    try {
      TFrameState state;
      if (WorkspaceActive()) {
        // No task works there: its current sheet decides the sheet groups
        // as a task sheet does; in them the task's own commands are off;
        // what the workspace does outside them is on while it shows a
        // sheet.
        state.Sheet = workspace_->CurrentSheet();
        state.HasTaskWindow = state.Sheet != nullptr;
        ApplyDecision(DecideCommandGroups(state));
        // These steps follow ApplyDecision, which may just have enabled the same actions as
        // members of their group.
        for (const char *name : TaskSheetCommands)
          actions_.at(name)->setEnabled(false);
        for (auto &[name, action] : actions_) {
          const TActionRow *row = FindActionRow(name);
          const bool inSheetGroup = row && std::find(SheetGroups.begin(), SheetGroups.end(),
                                                     row->group) != SheetGroups.end();
          // A served action outside the sheet groups depends only on whether a sheet is shown. One
          // inside them keeps the state its group received.
          if (workspace_->Serves(name)) {
            if (!inSheetGroup)
              action->setEnabled(workspace_->HasCurrentSheet());
          } else if (inSheetGroup && !IsWorkspaceSheetCommand(*row)) {
            action->setEnabled(false);
          }
        }
      } else {
        state.TaskOpen = task_ != nullptr;
        state.HasTaskWindow = task_ != nullptr;
        state.Sheet = task_ ? task_->CurrentSheet() : nullptr;
        ApplyDecision(DecideCommandGroups(state));
      }
    } catch (const std::exception &) {
      // A half-built task window must not break the idle loop.
    }
  }
  closeButton_->setEnabled(task_ != nullptr);
  closePanel_->setVisible(task_ != nullptr);
}

// Mirrors the selection's layout on the format bar. It returns at once when the states are
// current, and sets statesCurrent_ when done, which FileALUpdate takes back so that the marks are
// still applied.
void TMainForm::ShowLayoutOnToolbar(const TToolbarLayout &layout) {
  if (statesCurrent_)
    return;
  // The tool bar already shows it: an update on an unchanged selection
  // touches no control.
  if (layoutShown_ && layout == toolbarLayout_) {
    statesCurrent_ = true;
    return;
  }
  toolbarLayout_ = layout;
  layoutShown_ = true;
  // Signals are held back while the boxes are set, so showing a layout is not mistaken for an
  // edit.
  const QSignalBlocker nameBlock(fontName_);
  const QSignalBlocker sizeBlock(fontSize_);
  const QString fontName = gbk::ToQString(layout.FontName);
  if (fontName_->findText(fontName) < 0)
    fontName_->addItem(fontName); // a font this machine lacks is still the cell's
  fontName_->setCurrentText(fontName);
  fontSize_->setCurrentText(QString::number(layout.FontSize));
  auto down = [this](const char *name, bool on) {
    static_cast<QToolButton *>(toolWidgets_.at(name))->setChecked(on);
  };
  down("BoldButton", layout.Bold);
  down("ItalicButton", layout.Italic);
  down("UnderlineButton", layout.Underline);
  // Exactly one button of a row is down for a known value: HAlign 1 with VAlign 5 presses
  // CenterButton and MiddleButton and releases the other four. An unknown value releases the whole
  // row.
  down("LeftButton", layout.HAlign == 0);
  down("CenterButton", layout.HAlign == 1);
  down("RightButton", layout.HAlign == 2);
  down("TopButton", layout.VAlign == 4);
  down("MiddleButton", layout.VAlign == 5);
  down("BottomButton", layout.VAlign == 6);
  down("HorizontalTextButton", layout.Direction == 0);
  down("VerticalTextButton", layout.Direction == 1);
  statesCurrent_ = true;
}

// Adjusts the states after the groups were decided, so it must follow UpdateCommandStates: several
// lines read isEnabled() and only narrow what they find.
void TMainForm::ApplyMarks() {
  const bool taskWorks = task_ && !WorkspaceActive();
  const TSheetState *sheet = taskWorks ? task_->CurrentSheet() : nullptr;
  if (taskWorks) {
    task_->EnsureRegistrationIds();
    if (!task_->CanChangeDbStructure()) {
      // The two lists are treated differently when the structure is fixed: the first is switched
      // on outright, while the second keeps its state on an analysis table and is switched off
      // elsewhere.
      for (QAction *action : marked49_)
        action->setEnabled(true);
      const bool analysis = sheet && sheet->IsAnalysisTable;
      for (QAction *action : marked50_)
        action->setEnabled(analysis && action->isEnabled());
    }
  }
  QAction *dataItem = actions_.at("AddDataHD");
  dataItem->setEnabled(dataItem->isEnabled() && !(sheet && sheet->SheetKind == 1));
  // This action copies the final state of the data item action, so it has to come after the line
  // that sets it.
  actions_.at("AddVlDH")->setEnabled(dataItem->isEnabled());
  QAction *align = actions_.at("SetRPAlign");
  align->setEnabled(align->isEnabled() && sheet && sheet->MultiSelected);
}

// Brings the controls up to date in two steps, group decisions and then marks. While a modal
// window is up it returns with the states still stale, and a later InvalidateStates has to queue
// it again.
void TMainForm::FileALUpdate() {
  if (IsModalBusy() || statesCurrent_)
    return;
  try {
    // The states ask after the task's files more than once.
    rtl::TPathResolutionScope resolving;
    UpdateCommandStates();
    // UpdateCommandStates may have set the flag through the tool bar's layout; it is cleared
    // because the marks are still to come.
    statesCurrent_ = false;
    ApplyMarks();
  } catch (const std::exception &) {
    // The idle update never stops the program.
  }
  // The flag is set even after an exception, so a failing update is not tried again until
  // something invalidates the states.
  statesCurrent_ = true;
}

// The stored states are not remembered here; the update queued at the end of RunCommand works them
// out anew.
void TMainForm::DisableAllCommands() {
  for (auto &[name, action] : actions_)
    action->setEnabled(false);
  for (auto &[name, widget] : toolWidgets_)
    widget->setEnabled(false);
}

// A visible window that stays on top counts as modal, whether or not Qt treats it as such. The
// cover is the exception; a window with no widget behind it counts as busy, since the cast then
// gives null.
bool TMainForm::IsModalBusy() const {
  // The platform windows are few; the widgets behind them are many.
  for (QWindow *window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible() || !(window->flags() & Qt::WindowStaysOnTopHint))
      continue;
    const auto *widget = qobject_cast<const QWidget *>(QWidget::find(window->winId()));
    if (!dynamic_cast<const TCoverForm *>(widget))
      return true;
  }
  return false;
}

void TMainForm::SetCover(TCoverForm *cover) {
  cover_ = cover;
}

void TMainForm::CloseCover() {
  coverTimer_.stop();
  if (cover_)
    cover_->close();
}

// Reads the stored setting each time, so a changed option takes effect with the next call. An
// interval of zero or less stops the clock.
void TMainForm::ApplyAutoSave() {
  const int interval = designer::common::AutoSaveIntervalMs(designer::common::AutoSaveTimeType());
  if (interval > 0)
    autoSaveClock_->Start(interval);
  else
    autoSaveClock_->Stop();
}

// The new clock gets its tick handler but is not started; the next ApplyAutoSave does that.
void TMainForm::SetAutoSaveClock(std::unique_ptr<IAutoSaveClock> clock) {
  autoSaveClock_ = std::move(clock);
  autoSaveClock_->OnTick = [this] { AutoSaveTick(); };
}

void TMainForm::AutoSaveTick() {
  if (!task_ || !AskAutoSave(this))
    return;
  // The clock rests during the save, so a slow save cannot be overtaken by another tick.
  // ApplyAutoSave starts it again even when saving failed.
  autoSaveClock_->Stop();
  try {
    task_->SaveWholeTask();
  } catch (const std::exception &e) {
    designer::common::ShowCommandError(e.what());
  }
  ApplyAutoSave();
}

void TMainForm::ChangeAutoSaveOption() {
  TfmAutoSave dialog(designer::common::AutoSaveTimeType(), this);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return;
  designer::common::SaveAutoSaveSetting(dialog.Index());
  ApplyAutoSave();
}

void TMainForm::SetTaskFolderOpener(std::function<void(const std::string &folder)> opener) {
  openTaskFolder_ = std::move(opener);
}

// Accepts exactly one path, which must be an existing folder with the task extension in any letter
// case. Anything else is ignored without a message. The extension is read after removing a
// trailing backslash, and the opener receives the folder with one.
void TMainForm::DropPaths(const std::vector<std::string> &paths) {
  if (paths.size() != 1 || !fs::DirectoryExists(paths[0]) ||
      gbk::UpperCase(::common::ExtractFileExt(::common::ExcludeTrailingBackslash(paths[0]))) !=
          designer::common::TaskFolderExt)
    return;
  const std::string folder = ::common::IncludeTrailingBackslash(paths[0]);
  if (openTaskFolder_)
    openTaskFolder_(folder);
  else
    designer::common::ShowInfoTopmost(
        designer::common::MissingPartText("打开报表任务", TaskCommandsPart), "提示");
}

void TMainForm::ShowHelpFile(int kind) {
  const ::common::TStringMap &config = ::common::system::GetSystemConfig();
  const std::string name = kind == 1 ? config.ValueOf("FuncFile", "Ostrel_FUN.CHM")
                                     : config.ValueOf("HelpFile", "Ostrel_Help.chm");
  // A colon marks a name with a drive, which is used as it stands; "Ostrel_Help.chm" has none and
  // is looked for in the program's folder.
  const std::string path =
      name.find(':') != std::string::npos ? name : ::common::system::GetProgramDir() + name;
  if (fs::FileExists(path)) {
    OpenOnDesktop(path);
    return;
  }
  designer::common::ShowInfoTopmost(HelpMissingText + fs::ShownPath(path) + "!", "提示");
}

// Shows the cover as a modal box. It is a local object, so a nested event loop keeps it alive
// until the poll, run every 50 ms, finds it hidden.
void TMainForm::ShowAbout() {
  TCoverForm cover(this);
  cover.setWindowModality(Qt::ApplicationModal);
  cover.show();
  QEventLoop loop;
  connect(&cover, &QObject::destroyed, &loop, &QEventLoop::quit);
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!cover.isVisible())
      loop.quit();
  });
  poll.start(50);
  loop.exec();
}

void TMainForm::SetStatus(const std::string &text) {
  statusText_ = text;
  statusBar()->showMessage(gbk::ToQString(text));
}

// Takes up the task folder from the command line, if there is one. Without an opener installed the
// status bar names the task and the part it needs.
void TMainForm::FirstActivation() {
  const designer::common::TDesignerCommandLine &line = designer::common::DesignerCommandLine();
  if (line.CommandLineTaskFolder.empty())
    return;
  actions_.at("NewRPPro")->setEnabled(false);
  actions_.at("OpenRPPro")->setEnabled(false);
  // The next update enables the two again.
  statesCurrent_ = false;
  if (openTaskFolder_)
    openTaskFolder_(line.CommandLineTaskFolder);
  else
    SetStatus(designer::common::MissingPartText("打开任务 " + line.CommandLineTaskFolder,
                                                TaskCommandsPart));
}

void TMainForm::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // A frame already closed (a "close" taken before its first activation
  // came through) takes up no command-line task.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !isVisible())
    return;
  if (!activatedOnce_) {
    // The flag is set before the task is opened, so an activation change caused by that work
    // cannot start it a second time.
    activatedOnce_ = true;
    FirstActivation();
    return;
  }
  InvalidateStates();
}

void TMainForm::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // A run that only picks cells shows neither menus nor tool bars. They are hidden at each show,
  // while their actions still exist for code that looks them up.
  if (designer::common::DesignerCommandLine().CellPickMode) {
    mainBar_->hide();
    formatBar_->hide();
    menuBar()->hide();
  }
  InvalidateStates();
}

void TMainForm::PlaceClosePanel() {
  // The panel is placed by hand, 10 pixels from the right edge. With a frame 1024 wide and a panel
  // 22 wide its left edge is at 992. Raising it keeps it above the menu bar.
  closePanel_->move(width() - closePanel_->width() - 10, 1);
  closePanel_->raise();
}

void TMainForm::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  PlaceClosePanel();
}

void TMainForm::SendCloseNotice() {
  designer::common::TDesignerCommandLine &line = designer::common::DesignerCommandLine();
  if (!line.NotifyCallerOnClose)
    return;
  // The request is cleared before sending, so a second close sends no second notice.
  line.NotifyCallerOnClose = false;
  // The notice goes out once; nobody waits for an answer.
  const std::string notice =
      line.PickToken.empty()
          ? std::string(CloseNoticeText)
          : designer::common::PickCommandText("closenotice", "2026", line.PickToken);
  // The receiver's channel is addressed by the kind, a dot and the caller's window number; for
  // window 1234 the name ends in ".1234".
  win::SendLocalText(std::string(DesignerChannelKind) + "." + std::to_string(line.CallerWindow),
                     notice, 1000);
}

// Closing goes in a fixed order: first a modal window can block it, then the workspace and then
// the task can refuse. Folder settings and the notice to the caller follow only when all have
// agreed, so a refused close reports nothing.
void TMainForm::closeEvent(QCloseEvent *event) {
  if (IsModalBusy()) {
    event->ignore();
    return;
  }
  // The windows ask about their changes first; staying stops the close.
  if (workspace_ && !workspace_->CloseWorkspace()) {
    event->ignore();
    return;
  }
  if (task_ && !task_->CloseTask()) {
    event->ignore();
    return;
  }
  // Marking the states as current makes an update that is already queued return without touching
  // the closed task.
  statesCurrent_ = true;
  ::common::system::GetSystemConfig().SetValue("Taskdir", workFolder_);
  designer::common::WriteTaskdirKey(workFolder_);
  SendCloseNotice();
  CloseCover();
  event->accept();
  if (onClosed_)
    QTimer::singleShot(0, this, [this] {
      if (onClosed_)
        onClosed_();
    });
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event) {
  // Any drag with addresses is accepted here; whether it is a task folder is decided on the drop.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event) {
  std::vector<std::string> paths;
  // Addresses that are not local files are left out before the count is taken, so one folder
  // dropped together with a web address still opens.
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      paths.push_back(fs::FromNative(url.toLocalFile().toStdString()));
  DropPaths(paths);
  event->acceptProposedAction();
}

void TMainForm::wheelEvent(QWheelEvent *event) {
  // The wheel turns the current sheet wherever the pointer is.
  if (QWidget *sheet = task_ ? task_->CurrentSheetPort() : nullptr; sheet && !inWheel_) {
    inWheel_ = true;
    QCoreApplication::sendEvent(sheet, event);
    inWheel_ = false;
    return;
  }
  QMainWindow::wheelEvent(event);
}

} // namespace designer::shell

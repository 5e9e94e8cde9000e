/*
 * Keeps a separate window of sheets that belong to no task, together with the two commands that
 * fill it. The commands get the window from TargetWindow, which makes it when needed, and pass it
 * finished sheets through AddSheet; from there the tab bar decides which sheet window is shown.
 * The frame hears of the window's coming, going and active state, but only through Frame(), which
 * gives nullptr once the frame is being destroyed. A normal close runs CloseQuery, unregisters the
 * window and lets the Closed callback clear the owner's pointer, while DropWorkspace frees it
 * without asking.
 */
#include "designer/shell/sheet_workspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/size_dialogs.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/excel/excel_commands.h"
#include "designer/shell/excel/excel_reader_form.h"
#include "designer/shell/excel/sheet_from_workbook.h"
#include "designer/shell/excel/worksheet_choice_form.h"
#include "designer/shell/file_list_rules.h"
#include "designer/shell/main_form.h"
#include "designer/shell/open_dialog.h"
#include "designer/shell/task_commands.h"
#include "designer/surface/sheet_surface.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/xls/workbook_reader.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

namespace dc = designer::common;

TWorkspaceCommands *&InstalledWorkspaceCommands() {
  // Shared by the free functions at the end, which have no object to ask. It is null until a
  // TWorkspaceCommands exists, and the latest one made takes the place.
  static TWorkspaceCommands *commands = nullptr;
  return commands;
}

// The commands that work on the workspace's current sheet: saving it, its
// cells' properties and formats, rows, columns, merges and sizes, copy and
// paste, and undo.
constexpr std::string_view WorkspaceServedCommands =
    ",SaveRPAs,SaveAsASheet,SetObjPro,SetRPFont,FontNameBox,FontSizeBox,BoldButton,ItalicButton,"
    "UnderlineButton,LargerButton,SmallerButton,LeftButton,CenterButton,RightButton,BottomButton,"
    "MiddleButton,TopButton,HorizontalTextButton,VerticalTextButton,AddRowAT,AddColAt,DeleteRowAT,"
    "DeleteColAT,AllCombi,RowCombi,ColCombi,SplitBk,SetRowH,SetColW,SetLeftSc,SetTopSc,SltAll,"
    "SelectAll,ClearCells,RPCopy,RPCut,RPPaste,undo,Redo,";

} // namespace

// The frame is the Qt parent, so it frees this window with itself, while Qt::Window still makes it
// a top-level window of its own.
TSheetWorkspace::TSheetWorkspace(TMainForm &frame) : QWidget(&frame, Qt::Window), frame_(frame) {
  setObjectName(QStringLiteral("SheetWorkspace"));
  setWindowTitle(gbk::ToQString(WorkspaceCaption));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  drawPanel_ = new QWidget(this);
  drawPanel_->setObjectName(QStringLiteral("DrawPanel"));
  drawPanel_->setAutoFillBackground(true);
  QPalette white = drawPanel_->palette();
  white.setColor(QPalette::Window, Qt::white);
  drawPanel_->setPalette(white);
  layout->addWidget(drawPanel_, 1);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("TabSet1"));
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setDrawBase(false);
  layout->addWidget(tabs_, 0, Qt::AlignLeft);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { TabChanged(index); });
  // The clerk works where the focus goes: here, or in the frame's task
  // window.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    // Focus leaving the application altogether says nothing about where the clerk works, so the
    // state stays as it was.
    if (!now)
      return;
    // isAncestorOf does not look past a window's border. Focus in a separate dialog, even one
    // owned by the frame, therefore meets neither test and the workspace keeps its state while the
    // dialog is open.
    if (now == this || isAncestorOf(now))
      SetActive(true);
    else if (Frame() && frame_.isAncestorOf(now))
      SetActive(false);
  });
  resize(640, 420);
  frame_.SetSheetWorkspace(this);
}

TSheetWorkspace::~TSheetWorkspace() {
  // Unregisters only itself; a different workspace registered since then is left in place.
  if (TMainForm *frame = Frame(); frame && frame->SheetWorkspace() == this)
    frame->SetSheetWorkspace(nullptr);
  // The sheet windows own their sheets and go with the drawing panel, after
  // this: the undo steps kept of them go first, while they still stand.
  taskmodel::GetUndoFactory().DropSteps([this](const taskmodel::TUndoObject &object) {
    // A step is matched by its report, or else by the report that owns its cell. With neither,
    // Holds gets nullptr and answers false, so the step is kept.
    return Holds(object.Report ? object.Report
                 : object.Cell ? object.Cell->OwnerReport()
                               : nullptr);
  });
}

bool TSheetWorkspace::Holds(const taskmodel::TReport *report) const {
  return report && std::any_of(windows_.begin(), windows_.end(), [report](editor::TRPForm *w) {
           return &w->Sheet().Report() == report;
         });
}

const TSheetState *TSheetWorkspace::CurrentSheet() const {
  if (!current_)
    return nullptr;
  // The state is read anew on each call into one shared member, so a pointer from an earlier call
  // shows the newer values.
  ReadSheetState(*current_, false, state_);
  return &state_;
}

TMainForm *TSheetWorkspace::Frame() const {
  // Nothing is told to a frame that is being destroyed (with this window).
  return MainForm() == &frame_ ? &frame_ : nullptr;
}

editor::TRPForm *TSheetWorkspace::AddSheet(std::unique_ptr<model::TRPForm> sheet) {
  auto surface = std::make_unique<surface::TSheetSurface>(std::move(sheet), "");
  auto *window = new editor::TRPForm(std::move(surface), drawPanel_);
  window->setGeometry(drawPanel_->rect());
  window->hide();
  windows_.push_back(window);
  // The first tab added to an empty bar becomes current at once, before its data is set.
  // TabChanged then finds no sheet and returns, and the ShowSheet call below does the real switch.
  const int index = tabs_->addTab(gbk::ToQString(window->SheetCode()));
  tabs_->setTabData(index, QVariant::fromValue<void *>(window));
  ShowSheet(window);
  return window;
}

void TSheetWorkspace::ShowSheet(editor::TRPForm *sheet) {
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabData(i).value<void *>() == sheet) {
      // setCurrentIndex sends no signal when the index is unchanged, as with the first tab, so
      // TabChanged is called directly; otherwise the signal calls it.
      if (tabs_->currentIndex() == i)
        TabChanged(i);
      else
        tabs_->setCurrentIndex(i);
      return;
    }
}

void TSheetWorkspace::TabChanged(int index) {
  // The tab bar reports -1 when it has no current tab.
  if (index < 0)
    return;
  auto *sheet = static_cast<editor::TRPForm *>(tabs_->tabData(index).value<void *>());
  if (!sheet)
    return;
  // Only one sheet window is visible at a time, since they all fill the same panel.
  if (current_ && current_ != sheet)
    current_->hide();
  current_ = sheet;
  sheet->setGeometry(drawPanel_->rect());
  sheet->show();
  sheet->setFocus();
  if (TMainForm *frame = Frame())
    frame->InvalidateStates();
}

void TSheetWorkspace::RenameTab(editor::TRPForm *sheet) {
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabData(i).value<void *>() == sheet)
      tabs_->setTabText(i, gbk::ToQString(sheet->SheetCode()));
}

void TSheetWorkspace::Activate() {
  show();
  raise();
  activateWindow();
  if (current_)
    current_->setFocus();
  SetActive(true);
}

void TSheetWorkspace::SetActive(bool active) {
  // The frame is asked to refresh its command states only on a real change, not at each move of
  // the focus within the window.
  if (active_ == active)
    return;
  active_ = active;
  if (TMainForm *frame = Frame())
    frame->InvalidateStates();
}

bool TSheetWorkspace::Serves(const std::string &command) const {
  // The name is wrapped in commas so that only a whole entry matches: "undo" is looked up as
  // ",undo," and found, while "Row" becomes ",Row," and is not, although RowCombi is listed. Case
  // counts.
  return !command.empty() &&
         WorkspaceServedCommands.find("," + command + ",") != std::string_view::npos;
}

bool TSheetWorkspace::CloseQuery() {
  std::vector<editor::TRPForm *> unsaved;
  for (editor::TRPForm *window : windows_)
    if (window->Surface().Modified())
      unsaved.push_back(window);
  if (unsaved.empty())
    return true;
  // Answer 2 keeps the window open and answer 1 gives the changes up; any other answer goes on to
  // save.
  const int answer = dc::ShowDesignerBox(WorkspaceUnsavedText, "保存", dc::BoxYesNoCancel);
  if (answer == 2)
    return false;
  if (answer == 1)
    return true;
  // Each sheet is brought to the front before its save, so the clerk sees which one is meant. If
  // the second of three is not written, the first stays saved, the third is not asked for and the
  // window remains open.
  for (editor::TRPForm *window : unsaved) {
    ShowSheet(window);
    if (!SaveLooseSheetAs(*window, [this, window] { RenameTab(window); }))
      return false; // not written: the sheet stays with the clerk
  }
  return true;
}

bool TSheetWorkspace::CloseWorkspace() {
  if (!CloseQuery())
    return false;
  // The question has been answered already; the flag keeps closeEvent, which close() runs, from
  // asking it a second time.
  closing_ = true;
  close();
  return true;
}

void TSheetWorkspace::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    SetActive(true);
}

void TSheetWorkspace::closeEvent(QCloseEvent *event) {
  if (!closing_ && !CloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = false;
  event->accept();
  active_ = false;
  // The frame forgets the window before Closed runs, because that callback schedules the window's
  // deletion.
  if (TMainForm *frame = Frame())
    frame->SetSheetWorkspace(nullptr);
  if (Closed)
    Closed();
}

void TSheetWorkspace::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Only the visible sheet is resized here; the others take the panel's size in TabChanged when
  // they are next shown.
  if (current_)
    current_->setGeometry(drawPanel_->rect());
}

TWorkspaceCommands::TWorkspaceCommands(TMainForm &frame) : frame_(frame) {
  InstalledWorkspaceCommands() = this;
  frame_.InstallCommand("NewSingleSheet", [this] { NewSingleSheet(); });
  frame_.InstallCommand("ReadBookSheet", [this] { ImportExcelSheet(); });
}

TWorkspaceCommands::~TWorkspaceCommands() {
  if (InstalledWorkspaceCommands() == this)
    InstalledWorkspaceCommands() = nullptr;
  // The workspace's Closed callback captures this object, so the window must not outlive it.
  DropWorkspace();
}

TSheetWorkspace &TWorkspaceCommands::TargetWindow(bool &made) {
  made = false;
  // The pointer is also null after the frame has destroyed the window, so a new one is made then
  // as well.
  if (!workspace_) {
    workspace_ = new TSheetWorkspace(frame_);
    workspace_->Closed = [this] {
      TSheetWorkspace *closed = workspace_;
      workspace_ = nullptr;
      closed->hide();
      // The callback runs inside the window's own closeEvent, so deletion has to wait until
      // control is back in the event loop.
      closed->deleteLater();
    };
    made = true;
  }
  // A window just made is neither active nor visible, so it is shown here too.
  if (!workspace_->IsActive() || !workspace_->isVisible())
    workspace_->Activate();
  return *workspace_;
}

void TWorkspaceCommands::DropWorkspace() {
  if (!workspace_)
    return;
  TSheetWorkspace *dropped = workspace_;
  // Cleared before the deletion, so that OpenSheetWorkspace finds nothing while the window is
  // being torn down.
  workspace_ = nullptr;
  dropped->Closed = nullptr;
  if (MainForm() == &frame_)
    frame_.SetSheetWorkspace(nullptr);
  delete dropped;
}

editor::TRPForm *TWorkspaceCommands::NewSingleSheet() {
  if (!editor::ShowSheetSizeDialog(NewRows, NewCols, NewRowHeight, NewColWidth, false))
    return nullptr;
  // The null project stands for a sheet without a task. The counter is a member and so carries on
  // from one new sheet to the next.
  const std::string code = surface::NewSheetCode(nullptr, model::skBasic, sheetCounter_);
  std::unique_ptr<model::TRPForm> sheet = surface::BuildNewSheet(
      nullptr, code, model::skBasic, NewRows, NewCols, NewRowHeight, NewColWidth);
  // The sheet has no file yet, so it counts as unsaved even before the first edit.
  sheet->SetModified(true);
  bool made = false;
  return TargetWindow(made).AddSheet(std::move(sheet));
}

bool TWorkspaceCommands::ImportExcelSheet() {
  const std::string file = ShowOpenDialog(ftExcel);
  if (file.empty())
    return false;
  if (!fs::FileExists(file)) {
    model::ShowErrorTopmost(excel::ExcelFileMissingText);
    return false;
  }
  xls::TReadBook book;
  try {
    book = xls::TReadBook::ReadWithLayout(file);
  } catch (const rtl::Exception &error) {
    model::ShowErrorTopmost(error.Message);
    return false;
  }
  std::vector<std::string> names;
  for (int i = 0; i < book.SheetCount(); ++i)
    names.push_back(book.Sheet(i).Name());
  // The names were gathered in the book's order, so the chosen index is also the index in the
  // book; a negative one means no choice.
  const int chosen = excel::ChooseWorksheet(names, &frame_);
  if (chosen < 0)
    return false;
  const xls::TReadSheet &worksheet = book.Sheet(chosen);
  excel::TWaitWindow wait(&frame_, 1);
  bool made = false;
  // The window is fetched before the worksheet is checked, so `made` is remembered for the failure
  // path: a workspace opened just for this import is dropped again, an existing one keeps its
  // sheets.
  TSheetWorkspace &target = TargetWindow(made);
  const xls::TSheetLayout &layout = worksheet.Layout();
  // An empty fault means the import may go on. The last row and column are passed plus one, so
  // LastRow 9 and LastCol 4 are checked as 10 and 5.
  std::string fault = layout.Empty()
                          ? std::string(excel::NoSheetToImportText)
                          : excel::AreaFault(worksheet, layout.LastRow + 1, layout.LastCol + 1);
  if (!fault.empty()) {
    wait.Window().close();
    // After the drop `target` refers to a freed window and must not be used; the return below sees
    // to that.
    if (made)
      DropWorkspace();
    model::ShowErrorTopmost(fault);
    return false;
  }
  // Built at the first import and kept until the program ends, so the address handed on below
  // stays valid.
  static const sheet::model::TSheetTextMeasure measure;
  // The worksheet's name gets the sheet file extension so that it goes through the same rule that
  // turns a file name into a sheet code.
  std::unique_ptr<model::TRPForm> sheet = excel::SheetFromWorksheet(
      nullptr, dc::SheetCodeOfFile(worksheet.Name() + surface::SheetFileExt), model::skBasic,
      worksheet, &measure);
  sheet->SetModified(true);
  wait.Step(1);
  editor::TRPForm *window = target.AddSheet(std::move(sheet));
  wait.Window().close();
  window->viewport()->update();
  return true;
}

TSheetWorkspace *OpenSheetWorkspace() {
  TWorkspaceCommands *commands = InstalledWorkspaceCommands();
  return commands ? commands->Workspace() : nullptr;
}

TSheetWorkspace *ActiveSheetWorkspace() {
  TSheetWorkspace *workspace = OpenSheetWorkspace();
  return workspace && workspace->IsActive() ? workspace : nullptr;
}

std::unique_ptr<TWorkspaceCommands> InstallWorkspaceCommands(TMainForm &frame) {
  return std::make_unique<TWorkspaceCommands>(frame);
}

} // namespace designer::shell

/*
 * Builds the window of one open task: a tree of its sheets on the left and, on the right, header
 * bars, the sheets' windows stacked in one panel, tabs and a status line. The task owns the
 * sheets, windows_ lists their windows, and tree nodes and tabs carry plain pointers to those
 * windows. A choice in the tree goes to the tab bar, and a tab change goes through TabChanged,
 * which swaps the visible window and fits the header bars to its grid. Methods that rearrange the
 * tabs block signals where a switch halfway would do harm, then bring up the right tab themselves.
 * Closing runs through CloseQuery, which asks, checks and saves, and AfterClose, which lists the
 * folder as recent.
 */
#include "designer/shell/task_window.h"

#include "designer/surface/mouse_editing.h"

#include "controls/header/row_col_header.h"
#include "designer/common/command_line.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/sheet_settings.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/sheet_save.h"
#include "designer/surface/surface_paint.h"
#include "designer/surface/validity_check.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/streams.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/undo/undo_framework.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <set>

namespace designer::shell {

namespace {

constexpr int BarThickness = 20;
constexpr int TabSetHeight = 22;

QString Q(const std::string &gbkText) {
  return gbk::ToQString(gbkText);
}

// The header bars: column letters above, row numbers beside the grid.
class TRpRowColHeader : public controls::TRowColHeader {
public:
  TRpRowColHeader(QWidget *parent, bool horizontal) : controls::TRowColHeader(parent, horizontal) {}
  // Bar items count from 0, grid rows and columns from 1: item 4 of the row bar reads "5", and
  // item 0 of the column bar shows the letters of column 1.
  std::string ItemText(int index) const override {
    return Horizontal() ? model::ColumnLetters(index + 1) : std::to_string(index + 1);
  }
};

// Tabs written at their top-left corner: analysis sheets blue and bold.
class TTabSet : public QTabBar {
public:
  TTabSet(TChildForm &owner, QWidget *parent) : QTabBar(parent), owner_(owner) {
    setObjectName(QStringLiteral("TabSet1"));
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
  }
  bool IsAnalysisTab(int index) const {
    // A tab is added before its data is set, so the pointer can be null for a moment; such a tab
    // counts as no analysis sheet.
    const editor::TRPForm *sheet = static_cast<editor::TRPForm *>(tabData(index).value<void *>());
    return sheet && sheet->Surface().IsAnalysisTable();
  }

protected:
  // Measured in the weight the tab is painted in, so bold text is not cut off. A text 40 pixels
  // wide gives a tab of 40 + 5 + 8 = 53 by 22 - 2 = 20.
  QSize tabSizeHint(int index) const override {
    QFont bold = font();
    bold.setBold(IsAnalysisTab(index));
    return QSize(QFontMetrics(bold).horizontalAdvance(tabText(index)) + 5 + 8, TabSetHeight - 2);
  }
  void paintEvent(QPaintEvent *) override {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
      QStyleOptionTab option;
      initStyleOption(&option, i);
      // The style draws the bare shape; with the text left in the option, a style could write its
      // own label under the one drawn below.
      option.text.clear();
      painter.drawControl(QStyle::CE_TabBarTabShape, option);
      QFont font = this->font();
      font.setBold(IsAnalysisTab(i));
      painter.setFont(font);
      painter.setPen(IsAnalysisTab(i) ? QColor(Qt::blue) : QColor(Qt::black));
      const QRect rect = tabRect(i);
      painter.drawText(rect.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, tabText(i));
    }
  }

private:
  TChildForm &owner_;
};

// The corner above the row numbers: a click selects the whole grid.
class TCornerButton : public QFrame {
public:
  TCornerButton(TChildForm &owner, QWidget *parent) : QFrame(parent), owner_(owner) {
    setObjectName(QStringLiteral("Btn"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton)
      owner_.BtnClick();
  }

private:
  TChildForm &owner_;
};

// Lays the work panel out whenever it changes size.
class TResizeWatch : public QObject {
public:
  // Owned by the window it serves, so nobody has to delete it.
  TResizeWatch(TChildForm &owner) : QObject(&owner), owner_(owner) {}
  // Needed beside resizeEvent because moving the splitter resizes the work panel while the window
  // keeps its size. The event is only observed and still reaches the panel.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize)
      owner_.FormResize();
    return QObject::eventFilter(watched, event);
  }

private:
  TChildForm &owner_;
};

// A missing frame or an unknown action counts as checked, so the header bars show in a window that
// stands alone.
bool Checked(TMainForm *frame, const char *action) {
  QAction *found = frame ? frame->Action(action) : nullptr;
  return !found || found->isChecked();
}

} // namespace

// The frame may be null; the methods that use it test for that. The task must not be null, since
// the window reads it without asking.
TChildForm::TChildForm(std::unique_ptr<model::TRpProject> task, TMainForm *frame, QWidget *parent)
    : QWidget(parent), task_(std::move(task)), frame_(frame) {
  setObjectName(QStringLiteral("TChildForm"));
  QFont font(gbk::ToQString("宋体"));
  font.setPixelSize(12);
  setFont(font);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(this);
  splitter_->setHandleWidth(2);
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_);

  tree_ = new QTreeWidget(splitter_);
  tree_->setObjectName(QStringLiteral("ProTree"));
  tree_->setHeaderHidden(true);
  tree_->setIndentation(19);
  tree_->setMinimumWidth(3);
  tree_->setFocusPolicy(Qt::ClickFocus);
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *item) { TreeChanged(item); });
  // The tree's popup: the frame's commands on the task and its sheets; none
  // while picking cells for another program.
  if (!designer::common::DesignerCommandLine().CellPickMode) {
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
      if (!frame_)
        return;
      // The item under the pointer becomes current first. Through TreeChanged this brings up its
      // tab, so the commands in the menu meet the sheet that was clicked.
      QTreeWidgetItem *item = tree_->itemAt(at);
      if (item)
        tree_->setCurrentItem(item);
      QMenu menu(this);
      menu.setObjectName(QStringLiteral("PopupMenu1"));
      // Commands the frame does not know are left out of the menu.
      const auto add = [&](const char *name) {
        if (QAction *action = frame_->Action(name))
          menu.addAction(action);
      };
      for (const char *name : {"SetRPPro", "CopyAsNewRpf", "AddRpToPro", "RemRpFromPro"})
        add(name);
      // Only sheet nodes carry a pointer here; the root and the kind folders give null, and
      // restoring is then not offered.
      auto *sheet =
          item ? static_cast<editor::TRPForm *>(item->data(0, Qt::UserRole).value<void *>())
               : nullptr;
      if (sheet && HasRestorableCopy(sheet))
        add("restoreRpf");
      menu.addSeparator();
      add("ShowPro");
      menu.addSeparator();
      add("SetProPro");
      frame_->InvalidateStates();
      menu.exec(tree_->viewport()->mapToGlobal(at));
    });
  }

  workPanel_ = new QWidget(splitter_);
  workPanel_->setObjectName(QStringLiteral("WorkPanel"));
  splitter_->addWidget(tree_);
  splitter_->addWidget(workPanel_);
  splitter_->setSizes({148, 480});
  // Index 1 is the work panel: it takes the extra width when the window grows, while the tree
  // keeps its own.
  splitter_->setStretchFactor(1, 1);

  colBar_ = new TRpRowColHeader(workPanel_, true);
  rowBar_ = new TRpRowColHeader(workPanel_, false);
  colBar_->setObjectName(QStringLiteral("ColumnBar"));
  rowBar_->setObjectName(QStringLiteral("RowBar"));
  btn_ = new TCornerButton(*this, workPanel_);
  panel3_ = new QWidget(workPanel_);
  panel3_->setObjectName(QStringLiteral("Panel3"));
  drawPanel_ = new QWidget(workPanel_);
  drawPanel_->setObjectName(QStringLiteral("DrawPanel"));
  // A plain child widget does not paint its own background unless told to, and the white set below
  // would not show.
  drawPanel_->setAutoFillBackground(true);
  QPalette white = drawPanel_->palette();
  white.setColor(QPalette::Window, Qt::white);
  drawPanel_->setPalette(white);
  panel1_ = new QWidget(workPanel_);
  auto *bottom = new QHBoxLayout(panel1_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  panel4_ = new QWidget(panel1_);
  tabs_ = new TTabSet(*this, panel1_);
  tabs_->setFont(font);
  tabs_->setFixedWidth(314);
  status_ = new QStatusBar(panel1_);
  // The frame's status line command looks the bar up by this name.
  status_->setObjectName(QStringLiteral("StatusBar1"));
  status_->setSizeGripEnabled(false);
  auto *statusPanel = new QLabel(status_);
  statusPanel->setMinimumWidth(150);
  status_->addWidget(statusPanel);
  bottom->addWidget(panel4_);
  bottom->addWidget(tabs_);
  bottom->addSpacing(3);
  bottom->addWidget(status_, 1);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { TabChanged(index); });
  // The bars report items counted from 0; HeaderSelect turns them into grid lines.
  colBar_->OnSelectRange = [this](controls::THeaderStrip &, int first, int last) {
    HeaderSelect(true, first, last);
  };
  rowBar_->OnSelectRange = [this](controls::THeaderStrip &, int first, int last) {
    HeaderSelect(false, first, last);
  };
  colBar_->OnResized = [this](controls::THeaderStrip &, bool) { HeaderResize(true); };
  rowBar_->OnResized = [this](controls::THeaderStrip &, bool) { HeaderResize(false); };
  workPanel_->installEventFilter(new TResizeWatch(*this));
  BuildTree();
  resize(630, 370);
}

namespace {

// Forgets the undo steps kept of the given sheets (and, with wholeTask, the
// task-level ones): they would write into sheets that are gone.
void DropUndoSteps(const std::set<const taskmodel::TReport *> &reports, bool wholeTask) {
  taskmodel::GetUndoFactory().DropSteps(
      [&reports, wholeTask](const taskmodel::TUndoObject &object) {
        // The report comes from the step itself, else from the cell's owner. A step with neither
        // gives null, which is never in the set, so it stays unless it is a task-level step and
        // the whole task goes.
        const taskmodel::TReport *report = object.Report ? object.Report
                                           : object.Cell ? object.Cell->OwnerReport()
                                                         : nullptr;
        return (wholeTask && object.Task) || reports.contains(report);
      });
}

} // namespace

// The windows are deleted by hand because members such as task_ are destroyed before the QWidget
// base deletes its children; left to Qt, the windows would outlive the sheets they refer to.
TChildForm::~TChildForm() {
  // The undo steps kept of the task's sheets go while the sheets stand; the
  // single-sheet workspace keeps its own.
  std::set<const taskmodel::TReport *> reports;
  for (const editor::TRPForm *window : windows_)
    reports.insert(&window->Sheet().Report());
  DropUndoSteps(reports, true);
  // The windows refer to the task's sheets: they go first.
  for (editor::TRPForm *window : windows_)
    delete window;
  windows_.clear();
}

void TChildForm::BuildTree() {
  auto *root = new QTreeWidgetItem(tree_, {Q("报表任务")});
  for (const TKindFolder &folder : KindFolders) {
    auto *node = new QTreeWidgetItem(root, {Q(folder.caption)});
    // A folder stores its kind one role above the sheet pointer and leaves the pointer's role
    // empty; KindFolder tells the two sorts of node apart by that.
    node->setData(0, Qt::UserRole + 1, folder.kind);
  }
  tree_->expandAll();
}

// A sheet node stores no kind and would read as kind 0, hence the second test that the node
// carries no sheet.
QTreeWidgetItem *TChildForm::KindFolder(int kind) const {
  QTreeWidgetItem *root = tree_->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->data(0, Qt::UserRole + 1).toInt() == kind &&
        !root->child(i)->data(0, Qt::UserRole).isValid())
      return root->child(i);
  return nullptr; // kind 3: the top level
}

// Code "B01" with the detail name "Assets" gives "B01(Assets)".
std::string TChildForm::NodeCaption(const editor::TRPForm *sheet) const {
  return sheet->SheetCode() + "(" + sheet->Sheet().Report().DetailName + ")";
}

// A sheet whose kind has no folder becomes a top-level item beside the root.
QTreeWidgetItem *TChildForm::AddSheetNode(editor::TRPForm *sheet) {
  QTreeWidgetItem *folder = KindFolder(sheet->SheetKind());
  auto *node = folder ? new QTreeWidgetItem(folder) : new QTreeWidgetItem(tree_);
  node->setText(0, Q(NodeCaption(sheet)));
  node->setData(0, Qt::UserRole, QVariant::fromValue<void *>(sheet));
  if (folder)
    folder->setExpanded(true);
  return node;
}

// The whole tree is searched, since sheets hang both in folders and at the top level. The sheet
// must not be null: folders carry no pointer, and the root would match.
QTreeWidgetItem *TChildForm::FindSheetNode(const editor::TRPForm *sheet) const {
  QTreeWidgetItemIterator it(tree_);
  for (; *it; ++it)
    if ((*it)->data(0, Qt::UserRole).value<void *>() == sheet)
      return *it;
  return nullptr;
}

void TChildForm::SelectSheetNode(editor::TRPForm *sheet) {
  if (QTreeWidgetItem *node = FindSheetNode(sheet)) {
    // Without the block, TreeChanged would answer by switching tabs, though TabChanged itself
    // calls this method.
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(node);
  }
}

// Gives -1 for a sheet that is listed without a tab.
int TChildForm::TabIndexOf(const editor::TRPForm *sheet) const {
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabData(i).value<void *>() == sheet)
      return i;
  return -1;
}

// Puts the tabs in the order of the task's sheets, counting only sheets that have one. With tabs C
// A B and task order A B C, A moves to 0 (A C B), then B to 1 (A B C), and C already stands at 2.
// Returns the first sheet with a tab, or null.
editor::TRPForm *TChildForm::FollowSheetOrder() {
  int position = 0;
  editor::TRPForm *first = nullptr;
  for (int i = 0; i < task_->SheetCount(); ++i) {
    editor::TRPForm *sheet = task_->Sheet(i) ? WindowOf(*task_->Sheet(i)) : nullptr;
    const int tab = sheet ? TabIndexOf(sheet) : -1;
    if (tab < 0)
      continue;
    tabs_->moveTab(tab, position++);
    if (!first)
      first = sheet;
  }
  RefreshTree();
  return first;
}

editor::TRPForm *TChildForm::SheetOfTab(int index) const {
  // Covers the -1 a tab bar reports when it has no tabs.
  if (index < 0 || index >= tabs_->count())
    return nullptr;
  return static_cast<editor::TRPForm *>(tabs_->tabData(index).value<void *>());
}

editor::TRPForm *TChildForm::WindowOf(const model::TRPForm &sheet) const {
  for (editor::TRPForm *window : windows_)
    if (&window->Sheet() == &sheet)
      return window;
  return nullptr;
}

// The order is the task's, not that in which the windows were made; sheets without a window are
// left out.
std::vector<editor::TRPForm *> TChildForm::SheetWindows() const {
  std::vector<editor::TRPForm *> ordered;
  for (int i = 0; i < task_->SheetCount(); ++i)
    if (model::TRPForm *sheet = task_->Sheet(i))
      if (editor::TRPForm *window = WindowOf(*sheet))
        ordered.push_back(window);
  return ordered;
}

// The window keeps working on the given sheet, which must therefore outlive it.
editor::TRPForm *TChildForm::AddSheetWindow(model::TRPForm &sheet, const std::string &file,
                                            bool noTab) {
  auto surface = std::make_unique<surface::TSheetSurface>(sheet, file);
  // A new sheet, or one whose file is not there yet, counts as never saved.
  surface->SavedToFile = !file.empty() && fs::FileExists(file);
  auto *window = new editor::TRPForm(std::move(surface), drawPanel_);
  window->hide();
  windows_.push_back(window);
  AddSheetNode(window);
  // While a task opens, its sheets' windows are laid out and the header
  // bars fitted once, after the last one (TTaskCommands::TakeTask).
  const bool opening = surface::TaskOpening();
  if (opening)
    current_ = window;
  else
    SetCurrentSheet(window);
  if (!noTab) {
    // The very first tab becomes current inside addTab, before its data is set, so TabChanged
    // finds no sheet and returns. Setting the same index again sends no signal, which is why the
    // window is also shown below.
    const int index = tabs_->addTab(Q(window->SheetCode()));
    tabs_->setTabData(index, QVariant::fromValue<void *>(window));
    tabs_->setCurrentIndex(index);
  }
  // While a task opens, only the information sheet is shown here; the others stay hidden.
  if (window->SheetKind() == model::skInfoTable || !opening)
    window->show();
  if (!opening)
    FormResize();
  return window;
}

// A file that does not load gives null and leaves the task's list unchanged.
editor::TRPForm *TChildForm::OpenSheetWindow(const std::string &file, bool noTab) {
  std::unique_ptr<model::TRPForm> sheet = surface::LoadSheetFile(task_.get(), file);
  if (!sheet)
    return nullptr;
  // The reference is taken before the pointer is moved into the task; afterwards the local pointer
  // is empty, but the sheet stays at its address.
  model::TRPForm &listed = *sheet;
  task_->AddSheet(std::move(sheet));
  return AddSheetWindow(listed, file, noTab);
}

// Null is allowed: the bars then keep their old content, and the layout goes on without a sheet.
void TChildForm::SetCurrentSheet(editor::TRPForm *sheet) {
  current_ = sheet;
  AttachHeaders();
  FormResize();
}

void TChildForm::AttachHeaders() {
  if (!current_)
    return;
  const model::TRPdatagrid &grid = current_->Sheet().Grid();
  colBar_->SetItemCount(grid.Cols());
  for (int c = 1; c <= grid.Cols(); ++c)
    colBar_->SetItemSize(c - 1, grid.ColWidth(c));
  // The room before the first column equals the grid's origin, so the bar's divisions line up with
  // the sheet's columns.
  colBar_->SetLeadingSize(grid.Origin().X);
  rowBar_->SetItemCount(grid.Rows());
  for (int r = 1; r <= grid.Rows(); ++r)
    rowBar_->SetItemSize(r - 1, grid.RowHeight(r));
  rowBar_->SetLeadingSize(grid.Origin().Y);
  colBar_->SetSelection(grid.CurCol() - 1, grid.CurCol() - 1);
  rowBar_->SetSelection(grid.CurRow() - 1, grid.CurRow() - 1);
  colBar_->SetGuideWindow(current_->viewport());
  rowBar_->SetGuideWindow(current_->viewport());
  // The bars scroll with the sheet.
  current_->horizontalScrollBar()->disconnect(this);
  // Switching back to a sheet would otherwise connect its scroll bars again, and one scroll would
  // run the handlers several times.
  current_->verticalScrollBar()->disconnect(this);
  connect(current_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { colBar_->SetScrollOffset(value); });
  connect(current_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { rowBar_->SetScrollOffset(value); });
  // The signals tell only of later scrolling, so a sheet that was left scrolled needs its present
  // offset set here.
  colBar_->SetScrollOffset(current_->horizontalScrollBar()->value());
  rowBar_->SetScrollOffset(current_->verticalScrollBar()->value());
  colBar_->update();
  rowBar_->update();
}

// Works from the panel's present size and can be called at any time. The lower bound of 0 keeps a
// very small panel from giving negative sizes.
void TChildForm::FormResize() {
  const int width = workPanel_->width();
  const int height = workPanel_->height();
  const bool cols = Checked(frame_, "ColTitleAT");
  const bool rows = Checked(frame_, "RowTitleAT");
  colBar_->setGeometry(BarThickness, 0, std::max(0, width - BarThickness), BarThickness);
  rowBar_->setGeometry(0, BarThickness, BarThickness, std::max(0, height - BarThickness));
  colBar_->setVisible(cols);
  rowBar_->setVisible(rows);
  btn_->setGeometry(1, 1, BarThickness - 1, BarThickness - 1);
  // The corner piece is as wide as the sheet's own vertical scroll bar, or 19 pixels while there
  // is no sheet.
  const int scrollBar = current_ ? current_->verticalScrollBar()->sizeHint().width() : 19;
  panel3_->setGeometry(width - scrollBar, 0, scrollBar, BarThickness);
  panel4_->setFixedWidth(BarThickness);
  panel1_->setGeometry(0, height - TabSetHeight, width, TabSetHeight);
  // One visible bar is enough to keep both margins. A panel of 480 by 350 gives the sheets 459 by
  // 307 at (20, 20); with both bars off they get 480 by 328 from the corner.
  if (cols || rows) {
    drawPanel_->setGeometry(BarThickness, BarThickness, std::max(0, width - BarThickness - 1),
                            std::max(0, height - BarThickness - TabSetHeight - 1));
    btn_->show();
  } else {
    drawPanel_->setGeometry(0, 0, width, std::max(0, height - TabSetHeight));
    btn_->hide();
  }
  // Hidden windows are sized too, so a later switch shows them at the right size.
  for (editor::TRPForm *window : windows_)
    window->setGeometry(drawPanel_->rect());
}

void TChildForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TChildForm::TabChanged(int index) {
  // Adding tabs while a task opens sends this signal again and again; only the information sheet,
  // or a window with no current sheet yet, goes on from here.
  if (surface::TaskOpening() && current_ && current_->SheetKind() != model::skInfoTable)
    return;
  editor::TRPForm *sheet = SheetOfTab(index);
  if (!sheet)
    return;
  // current_ must be null or a living window here; CloseSheet clears it before it deletes the
  // current one.
  if (current_ && current_ != sheet)
    current_->hide();
  SelectSheetNode(sheet);
  // The window becomes current and is laid out before it is shown.
  SetCurrentSheet(sheet);
  sheet->show();
  sheet->setFocus();
  if (frame_)
    frame_->InvalidateStates();
}

void TChildForm::TreeChanged(QTreeWidgetItem *item) {
  if (!item)
    return;
  auto *sheet = static_cast<editor::TRPForm *>(item->data(0, Qt::UserRole).value<void *>());
  // Folders carry no sheet, and a sheet can be without a tab; both leave the current tab as it is.
  const int index = sheet ? TabIndexOf(sheet) : -1;
  if (index >= 0)
    tabs_->setCurrentIndex(index);
}

void TChildForm::ShowSheet(editor::TRPForm *sheet) {
  const int index = TabIndexOf(sheet);
  if (index >= 0) {
    // Setting the index a tab bar already has sends no signal, so TabChanged is called directly to
    // bring the sheet up.
    if (tabs_->currentIndex() == index)
      TabChanged(index);
    else
      tabs_->setCurrentIndex(index);
  }
  SelectSheetNode(sheet);
}

bool TChildForm::CloseSheet(editor::TRPForm *sheet) {
  // One tab always stays, so there is a neighbour to switch to below.
  if (tabs_->count() <= 1) {
    designer::common::ShowDesignerBox(LastSheetText, "关闭报表", designer::common::BoxError);
    return false;
  }
  const int index = TabIndexOf(sheet);
  if (index < 0)
    return false;
  // The node goes while the window still stands, because its removal can make another tree item
  // current and so run TreeChanged.
  if (QTreeWidgetItem *node = FindSheetNode(sheet))
    delete node;
  {
    // Removing the current tab makes the bar choose another; unblocked, TabChanged would run while
    // the sheet is only half taken out.
    const QSignalBlocker block(tabs_);
    tabs_->removeTab(index);
  }
  // The pointer leaves the list before the window is deleted, since FormResize and the searches
  // walk that list.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), sheet), windows_.end());
  if (current_ == sheet)
    current_ = nullptr;
  // The sheet leaves the task for good: its undo steps go with it.
  DropUndoSteps({&sheet->Sheet().Report()}, false);
  delete sheet;
  // The tab that moved into the gap comes next, or the last one when the gap was at the end:
  // closing index 2 of three tabs gives min(2, 1) = 1.
  const int next = std::min(index, tabs_->count() - 1);
  // The bar may already stand on that tab through the blocked removal, so no signal would come.
  if (tabs_->currentIndex() == next)
    TabChanged(next);
  else
    tabs_->setCurrentIndex(next);
  return true;
}

void TChildForm::RenameTab(editor::TRPForm *sheet, const std::string &text) {
  if (const int index = TabIndexOf(sheet); index >= 0)
    tabs_->setTabText(index, Q(text));
}

void TChildForm::UpdateSheetCaptions(editor::TRPForm *sheet) {
  if (QTreeWidgetItem *node = FindSheetNode(sheet))
    node->setText(0, Q(NodeCaption(sheet)));
  RenameTab(sheet, sheet->SheetCode());
}

// Brings the information sheet to the front in the task and in the tabs, and makes it the current
// one. Nothing happens when the task has none or it has no window.
void TChildForm::MoveInfoSheetFirst() {
  model::TRPForm *info = task_->InfoSheet();
  editor::TRPForm *window = info ? WindowOf(*info) : nullptr;
  if (!window)
    return;
  task_->MoveSheetToFront(info);
  // The node is made anew rather than moved, so it lands in the folder of the sheet's present
  // kind; deleting null is harmless when there was no node.
  delete FindSheetNode(window);
  AddSheetNode(window);
  int index = TabIndexOf(window);
  if (index < 0) {
    index = tabs_->insertTab(0, Q(window->SheetCode()));
    tabs_->setTabData(index, QVariant::fromValue<void *>(window));
  } else {
    // Moving the tab must not bring up a sheet yet; the lines below do that once, when the order
    // is right.
    const QSignalBlocker block(tabs_);
    tabs_->moveTab(index, 0);
  }
  if (tabs_->currentIndex() == 0)
    TabChanged(0);
  else
    tabs_->setCurrentIndex(0);
}

void TChildForm::RefreshTree() {
  tree_->setUpdatesEnabled(false);
  // MoveInfoSheetFirst changes the current sheet. Only the tree selection returns to the earlier
  // one; a caller that wants its tab back calls ShowSheet afterwards, as RestoreFloatSheet does.
  editor::TRPForm *was = current_;
  for (editor::TRPForm *window : SheetWindows()) {
    QTreeWidgetItem *node = FindSheetNode(window);
    if (!node) {
      AddSheetNode(window);
      continue;
    }
    QTreeWidgetItem *folder = KindFolder(window->SheetKind());
    // A top-level node has a null parent and its kind a null folder, so the two compare equal and
    // the node stays put.
    if (node->parent() != folder) {
      QTreeWidgetItem *parent = node->parent();
      // An item must be taken out of its old place before it can be added elsewhere in the tree.
      QTreeWidgetItem *taken = parent ? parent->takeChild(parent->indexOfChild(node))
                                      : tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(node));
      if (folder)
        folder->addChild(taken);
      else
        tree_->addTopLevelItem(taken);
    }
    node->setText(0, Q(NodeCaption(window)));
  }
  MoveInfoSheetFirst();
  if (was)
    SelectSheetNode(was);
  tree_->setUpdatesEnabled(true);
}

// Gives a sheet its missing node or tab without switching to it on purpose; what is already there
// is kept.
void TChildForm::ShowSheetTab(editor::TRPForm *sheet) {
  if (!FindSheetNode(sheet))
    AddSheetNode(sheet);
  if (TabIndexOf(sheet) >= 0)
    return;
  const std::vector<editor::TRPForm *> ordered = SheetWindows();
  const int position =
      static_cast<int>(std::find(ordered.begin(), ordered.end(), sheet) - ordered.begin());
  // With sheets A, B, C in the task and tabs A and C, B gets position 1, between them. The upper
  // limit is the number of tabs, because sheets without a tab count in the position.
  const int index = tabs_->insertTab(std::min(position, tabs_->count()), Q(sheet->SheetCode()));
  tabs_->setTabData(index, QVariant::fromValue<void *>(sheet));
}

// Going in task order means the sheets before each one already have their tabs when its position
// is used.
void TChildForm::ShowAllSheetTabs() {
  for (editor::TRPForm *window : SheetWindows())
    ShowSheetTab(window);
}

// The window itself stays in windows_, so ShowSheetTab can list it again. No other sheet is
// brought up; the blocked signal leaves that to the caller.
void TChildForm::RemoveSheetNodeAndTab(editor::TRPForm *sheet) {
  delete FindSheetNode(sheet);
  if (const int index = TabIndexOf(sheet); index >= 0) {
    const QSignalBlocker block(tabs_);
    tabs_->removeTab(index);
  }
}

void TChildForm::ShowFirstTab() {
  if (tabs_->count() == 0)
    return;
  // When the first tab is already current no signal would come, so its sheet is brought up
  // directly.
  if (tabs_->currentIndex() == 0)
    TabChanged(0);
  else
    tabs_->setCurrentIndex(0);
}

// Only sheets of the standard statistics kind qualify, and only when the task folder holds a float
// definition under the sheet's code.
bool TChildForm::HasRestorableCopy(const editor::TRPForm *sheet) const {
  return sheet && sheet->SheetKind() == model::skStandardStat &&
         fs::FileExists(taskmodel::FloatDefinitionPath(task_->TaskFolder, sheet->SheetCode()));
}

// Reads the definition into the existing sheet object, so the window and the task's list keep
// their pointers. Returns null when there is nothing to restore or the definition does not read.
editor::TRPForm *TChildForm::RestoreFloatSheet() {
  editor::TRPForm *window = current_;
  if (!HasRestorableCopy(window))
    return nullptr;
  const std::string code = window->SheetCode();
  const std::string source = taskmodel::FloatDefinitionPath(task_->TaskFolder, code);
  // A definition that does not read leaves the sheet as it is.
  if (!surface::LoadSheetFile(task_.get(), source))
    return nullptr;
  model::TRPForm &sheet = window->Sheet();
  taskmodel::TReport &report = sheet.Report();
  // The clerk's analysis range stays what it was.
  const taskmodel::TAnalysisFilterOption *filter =
      report.AnalyseObj ? report.AnalyseObj->FilterOption() : nullptr;
  // Copied as text before the sheet is read anew, because the filter object may be replaced by
  // that; afterwards the old pointer is only tested, never followed.
  const std::string filterText = filter ? filter->SaveToText() : std::string();
  try {
    rtl::TMemoryStream bytes(fs::ReadFile(source).value_or(std::string()));
    model::ReadSheetAnew(sheet, bytes);
    // The sheet goes on under its own code, whatever name the definition brought along.
    report.Name = code;
    model::ReadSheetSettings(sheet);
    if (filter && report.AnalyseObj)
      if (taskmodel::TAnalysisFilterOption *fresh = report.AnalyseObj->FilterOption())
        fresh->LoadFromText(filterText);
    if (surface::THeadObjects *objects = surface::THeadObjects::OfReport(&report))
      objects->Rebind();
    sheet.SaveToFile(task_->SheetFileName(code));
  } catch (const std::exception &error) {
    designer::common::ShowCommandError(error.what());
  }
  window->Surface().SetModified(true);
  task_->Modified = true;
  // The restored sheet can be of another kind and need another folder. The refresh may end on the
  // information sheet, so ShowSheet has to come after it.
  RefreshTree();
  ShowSheet(window);
  return window;
}

void TChildForm::BtnClick() {
  if (!current_)
    return;
  model::TRPdatagrid &grid = current_->Sheet().Grid();
  // The grid takes rows first and counts from 1, the bars count from 0: a grid of 10 rows is 1 to
  // 10 there and 0 to 9 on the bar.
  grid.SetSelection(1, grid.Rows(), 1, grid.Cols());
  colBar_->SetSelection(0, grid.Cols() - 1);
  rowBar_->SetSelection(0, grid.Rows() - 1);
  // Handed to ReadSheetState, which needs to know that the selection was made through the bars.
  barsSelected_ = true;
  current_->viewport()->update();
  if (frame_)
    frame_->InvalidateStates();
}

void TChildForm::HeaderSelect(bool columnBar, int first, int last) {
  if (!current_)
    return;
  surface::TSheetSurface &s = current_->Surface();
  // While a formula is being picked or table lines are drawn, the bars must not change the
  // selection.
  if (s.EditState == surface::esFormulaPick || s.EditState == surface::esTableLineTool)
    return;
  if (last < first || first < 0)
    return;
  model::TRPdatagrid &grid = current_->Sheet().Grid();
  // The old area is taken before the selection collapses; afterwards the grid could no longer tell
  // what to repaint.
  const taskmodel::TRect before = grid.SelectionPixelRect();
  grid.CollapseSelection();
  current_->RepaintArea(before);
  if (columnBar) {
    // Empties the other bar, so only one of them shows a range.
    rowBar_->SetSelection(-1, -1);
    colBar_->SetSelection(first, last);
    // Items 1 to 3 of the column bar select columns 2 to 4 over all rows.
    grid.SetSelection(1, grid.Rows(), first + 1, last + 1);
  } else {
    colBar_->SetSelection(-1, -1);
    rowBar_->SetSelection(first, last);
    grid.SetSelection(first + 1, last + 1, 1, grid.Cols());
  }
  barsSelected_ = true;
  if (frame_) {
    // The states are marked stale and then brought up to date at once, so the commands match the
    // new selection.
    frame_->InvalidateStates();
    frame_->UpdateCommandStates();
  }
  current_->RepaintArea(grid.SelectionPixelRect());
}

// Copies the sizes of all lines from the bar, not just the dragged one, up to the smaller of the
// two counts.
void TChildForm::HeaderResize(bool columnBar) {
  if (!current_)
    return;
  model::TRPdatagrid &grid = current_->Sheet().Grid();
  if (columnBar)
    for (int c = 1; c <= grid.Cols() && c <= colBar_->ItemCount(); ++c)
      grid.SetColWidths(c, c, colBar_->GetItemSize(c - 1));
  else
    for (int r = 1; r <= grid.Rows() && r <= rowBar_->ItemCount(); ++r)
      grid.SetRowHeights(r, r, rowBar_->GetItemSize(r - 1));
  current_->viewport()->update();
  current_->Surface().SetModified(true);
  if (frame_)
    frame_->InvalidateStates();
}

std::string TChildForm::WindowCaption() const {
  return TaskWindowCaption(task_->TaskFolder, task_->TaskName(), task_->Header.BbqKind,
                           task_->CanChangeDbStructure(false));
}

QWidget *TChildForm::CurrentSheetPort() const {
  return current_ && current_->isVisible() ? current_->viewport() : nullptr;
}

// The answer is a buffer of this window, filled anew on each call: a kept pointer shows the newer
// state, not the one first read.
const TSheetState *TChildForm::CurrentSheet() const {
  if (!current_)
    return nullptr;
  ReadSheetState(*current_, barsSelected_, state_);
  return &state_;
}

// The full qualification matters: the bare name would find this method instead of the free
// function.
void TChildForm::SaveWholeTask() {
  // Declined or failed saves end quietly here (automatic saving).
  designer::shell::SaveWholeTask(*this);
}

// Returns the code of the first sheet that could not be saved, or an empty text when none failed.
// It stops there, and sheets written before it stay written.
std::string TChildForm::SaveSheetsForClose() {
  // An invalid task, or one whose database may still change, has every sheet written, otherwise
  // only the modified ones.
  const bool all = !task_->IsValid() || task_->CanChangeDbStructure(false);
  for (editor::TRPForm *window : SheetWindows())
    if (all || window->Surface().Modified()) {
      surface::TSaveContext context;
      // Saving can give the sheet another code, and the tree and tab must then show it.
      context.Renamed = [this, window](surface::TSheetSurface &) { UpdateSheetCaptions(window); };
      if (!surface::SaveSheet(window->Surface(), false, context))
        return window->SheetCode();
    }
  return std::string();
}

// True lets the window close. The boxes answer 0 for yes, 1 for no and 2 for cancel; cancel keeps
// the window open.
bool TChildForm::CloseQuery() {
  if (frame_ && frame_->IsModalBusy())
    return false;
  if (designer::common::DesignerCommandLine().CellPickMode)
    return true;
  if (current_ && (current_->Surface().EditState == surface::esFormulaPick ||
                   current_->Surface().EditState == surface::esTableLineTool))
    return false;
  if (!task_->IsModified())
    return true;
  const int answer = designer::common::ShowDesignerBox(TaskWindowSaveQuestion, "保存",
                                                       designer::common::BoxYesNoCancel);
  if (answer == 2)
    return false;
  if (answer == 1) {
    // With a task file on disk, "no" just drops the changes in memory. Without one the whole task
    // would be lost, so a second question follows.
    if (fs::FileExists(task_->TaskFilePath()))
      return true;
    if (designer::common::ShowDesignerBox(NewTaskUnsavedQuestion, "确认",
                                          designer::common::BoxYesNo) != 0)
      return false;
    // Only a folder the wizard made is removed with the task.
    if (FolderMadeByWizard)
      designer::common::DeleteFolderSafe(task_->TaskFolder);
    return true;
  }
  bool checkable = false;
  const bool valid = RunTaskCheck(*task_, checkable);
  // With no check installed nothing can be judged, so the window stays and nothing is saved.
  if (!checkable)
    return false;
  if (!valid) {
    const int force = designer::common::ShowDesignerBox(TaskWindowForceSaveQuestion, "保存",
                                                        designer::common::BoxYesNoCancel);
    if (force == 2)
      return false;
    // "No" here closes without saving the task; "yes" falls through to the save below with the
    // task marked invalid.
    if (force == 1) {
      // A task whose sheets were never written keeps its first one.
      bool anyFile = false;
      for (editor::TRPForm *window : windows_)
        anyFile = anyFile || fs::FileExists(window->Surface().SheetFile);
      if (!anyFile && !SheetWindows().empty())
        surface::SaveSheet(SheetWindows().front()->Surface(), false);
      return true;
    }
  }
  // The verdict goes into the header before the task file is written, so a forced save records
  // false.
  task_->Header.IsValid = valid;
  // Sheets come before the task file: if one fails, the task file is not written and the window
  // stays open.
  const std::string unsaved = SaveSheetsForClose();
  if (!unsaved.empty()) {
    designer::common::ShowErrorTopmost(std::string(SheetNotSavedText) + unsaved);
    return false;
  }
  try {
    task_->WriteTaskFile();
  } catch (const std::exception &error) {
    designer::common::ShowCommandError(error.what());
    return false;
  }
  return true;
}

void TChildForm::AfterClose() {
  closedValid_ = task_->IsValid();
  // The folder can be gone by now, when CloseQuery removed that of a new task given up; it is then
  // not listed.
  if (fs::DirectoryExists(task_->TaskFolder))
    AddRecentTask(task_->TaskFolder, true);
}

// Goes through the command object, which asks the closing question because quiet is false. Without
// that object the window stays.
bool TChildForm::CloseTask() {
  TTaskCommands *commands = TaskCommands();
  return commands && commands->CloseTaskWindow(false);
}

void TChildForm::keyPressEvent(QKeyEvent *event) {
  // Keys reach the current sheet, whatever holds the focus.
  if (current_ && !current_->hasFocus() && !tree_->hasFocus()) {
    // The typed text is kept for the sheet before it gets the focus, so the key that caused the
    // switch is not lost. The tree keeps its own keys.
    current_->PendingKeyText += event->text().toStdString();
    current_->setFocus();
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace designer::shell

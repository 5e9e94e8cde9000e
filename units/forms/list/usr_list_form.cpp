/*
 * Edits the unit list as a tree beside a work panel, or as a flat grid. Records live in editor_; a
 * tree node carries its record number, code, name and type, and reads its children when first
 * expanded. Mouse, keys and drops on the tree are passed to the window, whose ChangeTo keeps a
 * selection of siblings that Qt does not know of. editState_ is 0 for no edit, 1 for a changed
 * unit and 2 for a new one; a pending edit is committed before the current node moves, and
 * loading_ keeps values set by code from counting as edits.
 */
#include "units/forms/list/usr_list_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDragMoveEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "units/codes/unit_codes.h"
#include "units/forms/list/unit_list_transfer_forms.h"
#include "units/logs/unit_logs.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace unit_list_form_detail {

// Data kept in column 0 of a node. A node that has not been saved has none of it: its record
// number then reads as 0 and its code and type as empty, and much of the code relies on that to
// skip it.
enum TUnitListNodeRole {
  ulRecNoRole = Qt::UserRole,
  ulCodeRole,
  ulNameRole,
  ulTypeRole,
  ulLoadedRole,
  ulSubmitCountRole,
  ulShownAsSubmitRole,
};

// Keeps the raw bytes, so codes and names come back unconverted and compare exactly with those of
// the records.
QByteArray Bytes(const std::string &text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A null node or a role that was not set gives an empty string, so callers may pass CurrentNode()
// unchecked.
std::string NodeBytes(const QTreeWidgetItem *node, int role) {
  if (!node)
    return {};
  const QByteArray bytes = node->data(0, role).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string UnitNodeName(const QTreeWidgetItem *node) {
  return NodeBytes(node, ulNameRole);
}

// Name "A" with code "01" gives "A(01)"; without a code the brackets are left out.
std::string NodeTextOf(const std::string &name, const std::string &code) {
  return code.empty() ? name : name + "(" + code + ")";
}

// Counts the parents: the root has level 0, its children 1. Null also gives 0, so level > 0 means
// a node below the root.
int NodeLevel(const QTreeWidgetItem *node) {
  int level = 0;
  for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
    ++level;
  return level;
}

// The pictures of the tree: summary units as folders, base units as
// files; the submission marks grey or tint them.
QIcon UnitIcon(int image) {
  // FillNode asks for 9 (summary) and 13 (base), SubmitMarkOf chooses the others. 9 has no case of
  // its own and takes the closed folder of the default.
  QStyle *style = QApplication::style();
  switch (image) {
  case 10:
    return style->standardIcon(QStyle::SP_DirOpenIcon);
  case 13:
    return style->standardIcon(QStyle::SP_FileIcon);
  case 15:
    // The disabled mode lets the style grey the picture out.
    return QIcon(style->standardIcon(QStyle::SP_FileIcon).pixmap(16, QIcon::Disabled));
  case 17:
    return QIcon(style->standardIcon(QStyle::SP_DirIcon).pixmap(16, QIcon::Disabled));
  // The closed folder with a magenta dot 6 pixels wide at (9, 9), the lower right corner of the 16
  // pixel picture.
  case 18: {
    QPixmap pixmap = style->standardIcon(QStyle::SP_DirIcon).pixmap(16);
    QPainter painter(&pixmap);
    painter.setBrush(QColor(0xFF, 0x00, 0xFF));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(9, 9, 6, 6);
    return QIcon(pixmap);
  }
  default:
    return style->standardIcon(QStyle::SP_DirIcon);
  }
}

// "%d" and "%s" of a question, in that order.
std::string FillQuestion(std::string format, int count, const std::string &text = {}) {
  // The count goes in first, and its digits cannot form a new "%s". The text goes in last, so a
  // "%d" inside a unit code is left as it is. "%d to %s" with 3 and "01" gives "3 to 01".
  const std::size_t d = format.find("%d");
  if (d != std::string::npos)
    format.replace(d, 2, std::to_string(count));
  const std::size_t s = format.find("%s");
  if (s != std::string::npos)
    format.replace(s, 2, text);
  return format;
}

// The first node from `root` down (the loaded ones) that `found` takes;
// nullptr when none.
QTreeWidgetItem *FirstLoadedNode(QTreeWidgetItem *root,
                                 const std::function<bool(QTreeWidgetItem *)> &found) {
  // Depth first with its own stack, so deep trees need no recursion. Children are pushed in order
  // and popped from the end: of siblings A and B, B and what lies below it is tried before A.
  // `found` must not delete the node, as its children are read afterwards. A `found` that returns
  // false throughout makes it a walk over the loaded nodes.
  std::vector<QTreeWidgetItem *> stack;
  if (root)
    stack.push_back(root);
  while (!stack.empty()) {
    QTreeWidgetItem *node = stack.back();
    stack.pop_back();
    if (found(node))
      return node;
    for (int i = 0; i < node->childCount(); ++i)
      stack.push_back(node->child(i));
  }
  return nullptr;
}

// Puts the cursor back on each way out, early returns and exceptions included. Qt stacks override
// cursors, so nesting is fine.
struct TListWaitCursor {
  TListWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TListWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Column order of the grid; FillGrid's cells and GridWidths have to follow it.
const char *const GridTitles[] = {"上级代码", "用户代码", "用户名称", "节点类型",
                                  "上报日期", "EMAIL",    "电话1",    "电话2"};
const int GridWidths[] = {100, 66, 114, 53, 94, 100, 100, 100};

} // namespace unit_list_form_detail

using namespace unit_list_form_detail;

// --- The tree -----------------------------------------------------------------------------

TUnitListTree::TUnitListTree(TfrmUsrList &owner, QWidget *parent)
    : QTreeWidget(parent), owner_(owner) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIndentation(19);
  // Qt handles one selected node. A selection of many is kept by the window and painted by
  // MarkSelection.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

// Asks the window before Qt sees the click, because a pending edit may have to be saved first and
// may refuse the move. A press that ChangeTo turns down never reaches the base class, which would
// otherwise make the node current anyway.
void TUnitListTree::mousePressEvent(QMouseEvent *event) {
  QTreeWidgetItem *node = itemAt(event->position().toPoint());
  if (!node) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  // A node already in the selection leaves it untouched, so the context menu can work on many
  // units.
  if (event->button() == Qt::RightButton) {
    // The right button makes an unselected node current.
    if (std::find(owner_.Selection().begin(), owner_.Selection().end(), node) ==
            owner_.Selection().end() &&
        owner_.CommitPendingEdit())
      owner_.ChangeTo(node);
    return;
  }
  // A Ctrl-click on another node also ends here: ChangeTo toggles the node in the selection and
  // returns false, so the current node stays.
  if (node != currentItem()) {
    if (!owner_.ChangeTo(node, event->modifiers()))
      return;
  }
  // Ctrl-click on the current node takes it out of a selection of many.
  if (node == currentItem() && (event->modifiers() & Qt::ControlModifier)) {
    owner_.ChangeTo(node, Qt::ControlModifier);
    return;
  }
  // By now the node is current; the base class adds the expand arrow and the start of a drag.
  QTreeWidget::mousePressEvent(event);
}

void TUnitListTree::keyPressEvent(QKeyEvent *event) {
  static const std::pair<int, CursorAction> kMoves[] = {
      {Qt::Key_Up, MoveUp},   {Qt::Key_Down, MoveDown},     {Qt::Key_Home, MoveHome},
      {Qt::Key_End, MoveEnd}, {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown}};
  for (const auto &[key, action] : kMoves)
    if (event->key() == key) {
      // moveCursor only works out the target. The move itself goes through ChangeTo, so the
      // pending edit and the selection are handled as for a click. Ctrl is masked out, leaving
      // Shift to extend the selection.
      QTreeWidgetItem *node = itemFromIndex(moveCursor(action, event->modifiers()));
      if (node && node != currentItem())
        owner_.ChangeTo(node, event->modifiers() & Qt::ShiftModifier);
      return;
    }
  switch (event->key()) {
  case Qt::Key_Space:
    // With several units selected, space takes the current one out, as Ctrl-click does; otherwise
    // the key is swallowed.
    if (owner_.Selection().size() > 1)
      owner_.ChangeTo(currentItem(), Qt::ControlModifier);
    return;
  case Qt::Key_Delete:
    // No deleting while an edit is pending. Ctrl deletes the units with their subtrees, the plain
    // key the units alone.
    if (owner_.EditState() == 0 && currentItem()) {
      if (event->modifiers() & Qt::ControlModifier)
        owner_.DeleteAll();
      else
        owner_.DeleteSingle();
    }
    return;
  default:
    QTreeWidget::keyPressEvent(event);
    return;
  }
}

void TUnitListTree::dragEnterEvent(QDragEnterEvent *event) {
  // Only nodes of the same tree can be dropped; drags from elsewhere are refused at the border.
  if (event->source() == this)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TUnitListTree::dragMoveEvent(QDragMoveEvent *event) {
  // The base class runs first for scrolling and the drop mark; its verdict is then replaced by the
  // window's.
  QTreeWidget::dragMoveEvent(event);
  if (event->source() == this && owner_.AcceptsDropOn(itemAt(event->position().toPoint())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TUnitListTree::dropEvent(QDropEvent *event) {
  // The move is the window's: the tree never moves nodes on its own.
  QTreeWidgetItem *target = itemAt(event->position().toPoint());
  // After a finished move action the view that started the drag removes the dragged rows itself.
  // Reporting IgnoreAction prevents that, since DropOn has already placed the nodes.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (event->source() == this && target)
    owner_.DropOn(target);
}

// --- The window ---------------------------------------------------------------------------

TfrmUsrList::TfrmUsrList(taskmodel::TTask &task, const std::string &fileName,
                         TUnitListEditorHooks hooks, QWidget *parent)
    : QDialog(parent), task_(task), fileName_(fileName), hooks_(std::move(hooks)),
      editor_(task.Options().Option.UnitCodeWidth()),
      codeWidth_(task.Options().Option.UnitCodeWidth()) {
  setWindowTitle(ToQString(UnitListEditorCaption));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(743, 467);
  // Opened before BuildTree, which reads the root and its children from it.
  editor_.Open(fileName_);
  taskmodel::TTaskReport *unitReport = task_.Reports().UnitReport();
  taskmodel::IContextReport *context = unitReport ? unitReport->ContextReport() : nullptr;
  // Null when the task has no unit report or the report has no context; it is handed on as it is
  // to the submission queries.
  directory_ = context ? context->Table() : nullptr;
  period_ = task_.Context().CurrentBbq;

  TrvUserList = new TUnitListTree(*this, this);
  BuildPanel();
  DBGrid1 = new QTableWidget(this);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setColumnCount(8);
  for (int i = 0; i < 8; ++i) {
    DBGrid1->setHorizontalHeaderItem(i, new QTableWidgetItem(ToQString(GridTitles[i])));
    DBGrid1->setColumnWidth(i, GridWidths[i]);
  }
  DBGrid1->verticalHeader()->setDefaultSectionSize(20);
  DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The commands must exist before BuildTree: making the root current runs CurrentChanged, which
  // sets the state of buttons and actions.
  BuildCommands();

  auto *editPage = new QWidget(this);
  auto *editLayout = new QVBoxLayout(editPage);
  editLayout->setContentsMargins(0, 0, 0, 0);
  auto *split = new QHBoxLayout;
  split->addWidget(TrvUserList, 1);
  split->addWidget(palWork);
  editLayout->addLayout(split, 1);
  StatusText = new QLabel(editPage);
  StatusText->setMinimumWidth(200);
  StatusText->setFrameShape(QFrame::StyledPanel);
  editLayout->addWidget(StatusText);
  // Page 0 is the tree with the panel, page 1 the grid; SwitchToTree and SwitchToList use these
  // numbers.
  NtbMain = new QStackedWidget(this);
  NtbMain->addWidget(editPage);
  NtbMain->addWidget(DBGrid1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(ToolBar1);
  layout->addWidget(NtbMain, 1);

  connect(TrvUserList, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem *node) { LoadChildren(node); });
  connect(TrvUserList, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
  // States and the task submenu are brought up to date before the menu opens, as
  // UpdateActionStates also depends on where the mouse is.
  connect(TrvUserList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    UpdateActionStates();
    BuildTaskMenu();
    PopupMenu1->exec(TrvUserList->viewport()->mapToGlobal(at));
  });
  connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    UpdateActionStates();
    BuildTaskMenu();
    PopupMenu1->exec(DBGrid1->viewport()->mapToGlobal(at));
  });

  // With the type box hidden, a new unit keeps the base type that ClearPanel sets.
  if (!hooks_.CanInputSummaryUnits) {
    lblBtype->hide();
    cbbBtype->hide();
  }
  BuildTree();
  SwitchToTree();
  LoadColumnWidths();
}

TfrmUsrList::~TfrmUsrList() = default;

void TfrmUsrList::BuildPanel() {
  palWork = new QWidget(this);
  palWork->setFixedWidth(322);
  auto *grid = new QGridLayout(palWork);
  // Each field reports its changes to FieldChanged, which starts an edit. Code that fills a field
  // must therefore hold loading_ while doing so.
  auto edit = [this](int maxLength) {
    auto *e = new QLineEdit(palWork);
    e->setMaxLength(maxLength);
    e->installEventFilter(this);
    connect(e, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    return e;
  };
  auto label = [this](const std::string &text) { return new QLabel(ToQString(text), palWork); };
  const taskmodel::TTaskOption &option = task_.Options().Option;
  edtUpid = edit(20);
  edtUpid->setReadOnly(true);
  edtUpid->setStyleSheet("background: palette(tooltip-base)");
  cbbInputType = new QComboBox(palWork);
  // The entries' order has to match the cit constants, which are compared with the combo's index.
  for (const char *kind : {"纳税人识别号", "统一社会信用代码", "文本格式"})
    cbbInputType->addItem(ToQString(kind));
  cbbInputType->installEventFilter(this);
  // Three fields for the same code, one per way of input and one shown at a time. The first takes
  // at least 20 characters: a code width of 18 still gives 20, a width of 24 gives 24.
  edtUserId = edit(std::max(codeWidth_, 20));
  edtUserIdnew = edit(UsccLength);
  edtUserIdOther = edit(20);
  edtUserName = edit(100);
  cbbBtype = new QComboBox(palWork);
  // Index 0 is a summary unit and 1 a base unit; TypeChanged, ClearPanel and LoadPanel count on
  // it.
  cbbBtype->addItem(ToQString("汇总"));
  cbbBtype->addItem(ToQString("基层"));
  cbbBtype->installEventFilter(this);
  Memo_userNote = new QLabel(palWork);
  Memo_userNote->setStyleSheet("color: blue");
  Memo_userNote->setWordWrap(true);
  edtEmail = edit(30);
  edtTel1 = edit(18);
  edtTel2 = edit(18);
  edtFax = edit(15);
  edtYSBHS = edit(6);
  labelyb = new QLabel(palWork);
  labelyb->hide();
  btnAddContinue = new QPushButton(ToQString("确认并继续添加"), palWork);
  btnOk = new QPushButton(ToQString("保存"), palWork);
  btnCancel = new QPushButton(ToQString("取消"), palWork);
  for (QPushButton *button : {btnAddContinue, btnOk, btnCancel})
    button->installEventFilter(this);
  lblBtype = label("单位类型：");
  auto *due = label("应上报户数：");
  due->setStyleSheet("color: navy; font-weight: bold");

  int row = 0;
  // Puts a caption and its field on the next row; `row` moves on after the field is placed.
  auto put = [&](QLabel *caption, QWidget *field) {
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row++, 1);
  };
  put(label("上级代码："), edtUpid);
  put(label("录入方式："), cbbInputType);
  auto *codes = new QWidget(palWork);
  auto *codeLayout = new QHBoxLayout(codes);
  codeLayout->setContentsMargins(0, 0, 0, 0);
  for (QLineEdit *e : {edtUserId, edtUserIdnew, edtUserIdOther})
    codeLayout->addWidget(e);
  put(label(option.UserIdTitle + "："), codes);
  put(label(option.UserNameTitle + "："), edtUserName);
  put(lblBtype, cbbBtype);
  grid->addWidget(Memo_userNote, row++, 1);
  put(label("e-mail："), edtEmail);
  put(label("电话1："), edtTel1);
  put(label("电话2："), edtTel2);
  put(label("传真："), edtFax);
  put(due, edtYSBHS);
  grid->addWidget(labelyb, row++, 0, 1, 2);
  grid->setRowStretch(row++, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnAddContinue);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, row, 0, 1, 2);

  // Connected after the combos are filled. The first addItem changes the index, and TypeChanged
  // would then start an edit and touch tool bar actions that are not built yet.
  connect(cbbInputType, &QComboBox::currentIndexChanged, this, [this] { InputTypeChanged(); });
  connect(cbbBtype, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { CancelEdit(); });
  connect(btnAddContinue, &QPushButton::clicked, this, [this] { AddAndContinue(); });
  cbbInputType->setCurrentIndex(citText);
  ShowCodeControl();
}

void TfrmUsrList::BuildCommands() {
  QStyle *st = style();
  ToolBar1 = new QToolBar(this);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto action = [this](const char *caption, const QIcon &icon = QIcon()) {
    auto *a = new QAction(icon, ToQString(caption), this);
    return a;
  };
  ToolButton2 = action("新增", st->standardIcon(QStyle::SP_FileDialogNewFolder));
  ToolButton4 = action("删除", st->standardIcon(QStyle::SP_TrashIcon));
  ToolButton1 = action("保存", st->standardIcon(QStyle::SP_DialogSaveButton));
  cmdTreeList = action("列表显示", st->standardIcon(QStyle::SP_FileDialogDetailedView));
  cmdviewSubmit = action("上报情况", st->standardIcon(QStyle::SP_FileDialogInfoView));
  cmdviewSubmit->setCheckable(true);
  ReflectXXB = action("整理结构", st->standardIcon(QStyle::SP_BrowserReload));
  ToolButton14 = action("退出", st->standardIcon(QStyle::SP_DialogCloseButton));
  ToolBar1->addAction(ToolButton2);
  ToolBar1->addAction(ToolButton4);
  ToolBar1->addAction(ToolButton1);
  ToolBar1->addSeparator();
  ToolBar1->addAction(cmdTreeList);
  ToolBar1->addSeparator();
  ToolBar1->addAction(cmdviewSubmit);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ReflectXXB);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ToolButton14);
  Panel1 = new QLabel(ToolBar1);
  Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Panel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar1->addWidget(Panel1);

  addBrother = action("添加同级单位");
  addChild = action("添加下级单位");
  extractUser = action("从报表数据中提取报表户");
  clearuser = action("清空报表户");
  delSingle = action("删除单位");
  delAll = action("删除单位及其下级单位");
  exportText = action("导出到文本文件");
  exportUnsubmit = action("导出未上报单位");
  importText = action("从文本文件导入");
  cmdViewInfo = action("详细信息");
  cmdViewInfo->setCheckable(true);
  cmdViewInfo->setChecked(true);
  cmdRefresh = action("刷新树");
  auto *reflectItem = action("整理报表树型结构");
  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(addBrother);
  PopupMenu1->addAction(addChild);
  PopupMenu1->addAction(extractUser);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(clearuser);
  PopupMenu1->addAction(delSingle);
  PopupMenu1->addAction(delAll);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(exportText);
  PopupMenu1->addAction(exportUnsubmit);
  PopupMenu1->addAction(importText);
  // Refilled each time it opens and also before the context menu is shown, so it is left empty
  // here.
  otherTasks = PopupMenu1->addMenu(ToQString("从其他任务导入"));
  // The registered tasks may change while the window is open.
  connect(otherTasks, &QMenu::aboutToShow, this, [this] { BuildTaskMenu(); });
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(cmdTreeList);
  showMenu = PopupMenu1->addMenu(ToQString("显示"));
  // The group is exclusive, so checking one filter unchecks the others. The captions' order has to
  // follow the lf constants, since the loop index is the filter.
  auto *filters = new QActionGroup(this);
  const char *filterCaptions[] = {"显示所有单位", "仅显示已上报单位", "仅显示未上报单位",
                                  "仅显示不在树型结构中的单位"};
  for (int i = 0; i < 4; ++i) {
    showFilter[i] = action(filterCaptions[i]);
    showFilter[i]->setCheckable(true);
    filters->addAction(showFilter[i]);
    showMenu->addAction(showFilter[i]);
    connect(showFilter[i], &QAction::triggered, this, [this, i] { SetDisplayFilter(i); });
  }
  showFilter[lfAll]->setChecked(true);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(cmdViewInfo);
  auto *viewSubmitItem = action("察看填报情况");
  viewSubmitItem->setCheckable(true);
  PopupMenu1->addAction(viewSubmitItem);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(reflectItem);
  PopupMenu1->addAction(cmdRefresh);

  connect(ToolButton2, &QAction::triggered, this, [this] { AddFromToolBar(); });
  connect(ToolButton4, &QAction::triggered, this, [this] { DeleteFromToolBar(); });
  connect(ToolButton1, &QAction::triggered, this, [this] { Save(); });
  // A pending edit is saved before the views are swapped, since the panel is out of sight in the
  // list.
  connect(cmdTreeList, &QAction::triggered, this, [this] {
    Save();
    if (listView_)
      SwitchToTree();
    else
      SwitchToList();
  });
  auto toggleSubmit = [this] { ToggleSubmitView(); };
  connect(cmdviewSubmit, &QAction::triggered, this, toggleSubmit);
  // A click has already flipped the item's own check mark; it is set again from submitView_, which
  // decides.
  connect(viewSubmitItem, &QAction::triggered, this, [this, viewSubmitItem] {
    ToggleSubmitView();
    viewSubmitItem->setChecked(submitView_);
  });
  connect(ToolButton14, &QAction::triggered, this, [this] {
    Save();
    close();
  });
  connect(addBrother, &QAction::triggered, this, [this] { AddBrotherUnit(); });
  connect(addChild, &QAction::triggered, this, [this] { AddChildUnit(); });
  connect(delSingle, &QAction::triggered, this, [this] { DeleteSingle(); });
  connect(delAll, &QAction::triggered, this, [this] { DeleteAll(); });
  connect(cmdViewInfo, &QAction::triggered, this, [this](bool on) { ShowWorkPanel(on); });
  connect(cmdRefresh, &QAction::triggered, this, [this] { RefreshTree(); });
  connect(extractUser, &QAction::triggered, this,
          [this] { RunHook(hooks_.ExtractUnits, extractUser); });
  connect(clearuser, &QAction::triggered, this, [this] { RunHook(hooks_.ClearUnits, clearuser); });
  connect(exportText, &QAction::triggered, this,
          [this] { RunHook(hooks_.ExportText, exportText); });
  connect(exportUnsubmit, &QAction::triggered, this,
          [this] { RunHook(hooks_.ExportUnsubmitted, exportUnsubmit); });
  connect(importText, &QAction::triggered, this,
          [this] { RunHook(hooks_.ImportText, importText); });
  // Tool bar and menu share one handler, but each passes its own action, so a message that it is
  // not available names the caption clicked.
  connect(ReflectXXB, &QAction::triggered, this,
          [this] { RunHook(hooks_.TransferTree, ReflectXXB); });
  connect(reflectItem, &QAction::triggered, this,
          [this, reflectItem] { RunHook(hooks_.TransferTree, reflectItem); });
}

// A command without a handler tells the user it is not available. An rtl::Exception from a handler
// ends here as a message box instead of passing through Qt's signal code.
void TfrmUsrList::RunHook(const TUnitListEditorHooks::THandler &handler, const QAction *action) {
  if (!handler) {
    controls::ShowInfo(FromQString(action->text()) + NotAvailableTail, this);
    return;
  }
  try {
    handler(*this);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

void TfrmUsrList::BuildTaskMenu() {
  otherTasks->clear();
  // Both hooks are needed: one lists the tasks, the other imports. Lacking either, a single entry
  // stands in and, run with an empty handler, shows the not-available message.
  if (!hooks_.OtherTasks || !hooks_.ImportFromTask) {
    QAction *none = otherTasks->addAction(ToQString("从其他任务导入"));
    connect(none, &QAction::triggered, this, [this, none] { RunHook({}, none); });
    return;
  }
  std::vector<TTaskEntry> tasks;
  for (const auto &[caption, file] : hooks_.OtherTasks(*this)) {
    tasks.emplace_back();
    tasks.back().Caption = caption;
    tasks.back().FileName = file;
  }
  FillImportTaskMenu(*otherTasks, tasks, [this](const TTaskEntry &task) {
    // RunHook is bypassed here because the handler needs the task's file name, so errors are
    // caught on the spot.
    try {
      hooks_.ImportFromTask(*this, task.FileName);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  });
}

// --- Tree ---------------------------------------------------------------------------------

long TfrmUsrList::NodeRecNo(const QTreeWidgetItem *node) {
  // 0 stands for no node and for a new unit that is not saved; saved units have numbers above 0.
  return node ? static_cast<long>(node->data(0, ulRecNoRole).toLongLong()) : 0;
}

std::string TfrmUsrList::NodeCode(const QTreeWidgetItem *node) {
  return NodeBytes(node, ulCodeRole);
}

std::string TfrmUsrList::NodeType(const QTreeWidgetItem *node) {
  return NodeBytes(node, ulTypeRole);
}

QTreeWidgetItem *TfrmUsrList::RootNode() const {
  return TrvUserList->topLevelItemCount() > 0 ? TrvUserList->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *TfrmUsrList::CurrentNode() const {
  return TrvUserList->currentItem();
}

// Sets a node up from its record and resets its flags, the loaded flag included. Used on a node
// whose children are already in, it would have them added again at the next expansion, so
// SaveChangedUnit restores that flag afterwards.
void TfrmUsrList::FillNode(QTreeWidgetItem *node, const TUnitRow &row) {
  node->setData(0, ulRecNoRole, static_cast<qlonglong>(row.RecNo));
  node->setData(0, ulCodeRole, Bytes(row.Code));
  node->setData(0, ulNameRole, Bytes(row.Name));
  node->setData(0, ulTypeRole, Bytes(row.Type));
  node->setData(0, ulLoadedRole, false);
  node->setData(0, ulShownAsSubmitRole, false);
  // -1 means that submissions have not been counted yet.
  node->setData(0, ulSubmitCountRole, -1);
  node->setForeground(0, QBrush());
  if (row.Type == SummaryType) {
    // The expand arrow is forced on because the children have not been read, and Qt would
    // otherwise see a node without any.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    node->setIcon(0, UnitIcon(9));
  } else if (row.Type == BaseType) {
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    node->setIcon(0, UnitIcon(13));
  }
  node->setText(0, ToQString(NodeTextOf(row.Name, row.Code)));
  // Comes after text and icon, since the mark replaces both.
  if (submitView_)
    ApplySubmitMark(node);
}

// The item's constructor places it in the tree at once, as a child or, without a parent, at top
// level; the tree owns it from then on.
QTreeWidgetItem *TfrmUsrList::AddNode(QTreeWidgetItem *parent, const TUnitRow &row) {
  auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TrvUserList);
  node->setFlags(node->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  FillNode(node, row);
  return node;
}

void TfrmUsrList::BuildTree() {
  // clear() below deletes the nodes, so pointers to them have to go first. Signals are blocked so
  // that CurrentChanged does not run on a tree half taken down.
  selection_.clear();
  {
    QSignalBlocker block(TrvUserList);
    TrvUserList->clear();
  }
  const TUnitRow root = editor_.EnsureRoot(task_.RegInfo.UserId, task_.RegInfo.UserName);
  QTreeWidgetItem *node = AddNode(nullptr, root);
  TrvUserList->setCurrentItem(node);
  SetSelection({node});
  node->setExpanded(true);
  // Expanding normally loads the children through itemExpanded. The direct call covers the case
  // where that signal does not come; if it did, the loaded flag makes it a no-op.
  LoadChildren(node);
}

// The tree is rebuilt even when the tidy hook fails, as the hook may have changed records before
// that.
void TfrmUsrList::RefreshTree() {
  if (hooks_.TidyList) {
    try {
      hooks_.TidyList(*this);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  }
  RebuildTree();
}

void TfrmUsrList::RebuildTree() {
  // Drops a pending edit: the rebuild deletes its node, so the state must not outlive it.
  editState_ = 0;
  BuildTree();
  LoadPanel();
  UpdateButtons();
  UpdateActionStates();
}

// Reads the children once. Unsaved nodes, base units and nodes already loaded are passed over, so
// it may be called freely before working on a node's children.
void TfrmUsrList::LoadChildren(QTreeWidgetItem *node) {
  if (!node || NodeRecNo(node) == 0 || node->data(0, ulLoadedRole).toBool() ||
      NodeType(node) != SummaryType)
    return;
  TListWaitCursor wait;
  TrvUserList->setUpdatesEnabled(false);
  try {
    for (const TUnitRow &row : editor_.Children(NodeCode(node)))
      AddNode(node, row);
  } catch (const rtl::Exception &e) {
    // Painting goes back on before the message box. The loaded flag stays off, so the next
    // expansion tries again.
    TrvUserList->setUpdatesEnabled(true);
    controls::ShowError(e.Message, this);
    return;
  }
  node->setData(0, ulLoadedRole, true);
  TrvUserList->setUpdatesEnabled(true);
}

// Sees loaded nodes only; a unit below a node that was not expanded yet gives nullptr.
QTreeWidgetItem *TfrmUsrList::FindNode(const std::string &code, const std::string &type) const {
  return FirstLoadedNode(RootNode(), [&](QTreeWidgetItem *node) {
    return NodeCode(node) == code && NodeType(node) == type;
  });
}

// Repaints the loaded nodes; the lambda returns false to keep the walk going. The background marks
// only a selection of two or more, as a single node already shows as Qt's current one.
void TfrmUsrList::MarkSelection() {
  FirstLoadedNode(RootNode(), [this](QTreeWidgetItem *node) {
    const bool selected = std::find(selection_.begin(), selection_.end(), node) != selection_.end();
    node->setBackground(0, selected && selection_.size() > 1
                               ? palette().brush(QPalette::Inactive, QPalette::Highlight)
                               : QBrush());
    return false;
  });
  StatusText->setText(selection_.size() >= 2
                          ? ToQString("已选择" + std::to_string(selection_.size()) + "户")
                          : QString());
}

void TfrmUsrList::SetSelection(std::vector<QTreeWidgetItem *> nodes) {
  selection_ = std::move(nodes);
  MarkSelection();
}

// Leaves out a new unit that is not saved, because it has no record to work on.
std::vector<long> TfrmUsrList::SelectedRecNos() const {
  std::vector<long> recNos;
  for (QTreeWidgetItem *node : selection_)
    if (NodeRecNo(node) > 0)
      recNos.push_back(NodeRecNo(node));
  return recNos;
}

// Moves to a node or changes the selection. True means that the node is now the current one; false
// means that the current node was not moved to it, because the edit could not be saved, the nodes
// are not siblings or Ctrl only changed the selection. The mouse handler stops on false.
bool TfrmUsrList::ChangeTo(QTreeWidgetItem *node, Qt::KeyboardModifiers modifiers) {
  QTreeWidgetItem *current = CurrentNode();
  if (!node)
    return false;
  if (node == current && !(modifiers & Qt::ControlModifier))
    return true;
  // The panel belongs to the current node, so its edit must be saved before another becomes
  // current. A failed save keeps the user on the node.
  if (editState_ != 0 && !CommitPendingEdit())
    return false;
  // While the window moves the current node itself, the selection is left to the caller.
  if (!tracking_) {
    TrvUserList->setCurrentItem(node);
    return true;
  }
  // A selection holds children of one parent. Deleting and moving rely on it: no selected unit
  // lies below another.
  const bool sameParent = current && node->parent() == current->parent();
  if (modifiers & Qt::ControlModifier) {
    // The current node stays; the node joins or leaves the selection.
    if (node == current) {
      // The current node leaves the selection and the last of the rest takes its place. With {A,
      // B, C} and C current, {A, B} remains and B becomes current. A selection of one is kept.
      if (selection_.size() > 1) {
        tracking_ = false;
        std::vector<QTreeWidgetItem *> rest = selection_;
        rest.erase(std::find(rest.begin(), rest.end(), node));
        TrvUserList->setCurrentItem(rest.back());
        tracking_ = true;
        SetSelection(std::move(rest));
      }
      return false;
    }
    if (!sameParent)
      return false;
    auto it = std::find(selection_.begin(), selection_.end(), node);
    std::vector<QTreeWidgetItem *> nodes = selection_;
    if (it != selection_.end()) {
      // The last selected node is not taken out, so toggling does not empty the selection.
      if (selection_.size() > 1)
        nodes.erase(nodes.begin() + (it - selection_.begin()));
    } else {
      nodes.push_back(node);
    }
    SetSelection(std::move(nodes));
    return false;
  }
  if (modifiers & Qt::ShiftModifier) {
    if (!sameParent)
      return false;
    TListWaitCursor wait;
    QTreeWidgetItem *parent = node->parent();
    // Looks up the position among the siblings; nodes without a parent are looked up at top level.
    auto indexOf = [&](QTreeWidgetItem *n) {
      return parent ? parent->indexOfChild(n) : TrvUserList->indexOfTopLevelItem(n);
    };
    const int from = std::min(indexOf(node), indexOf(current));
    const int to = std::max(indexOf(node), indexOf(current));
    // The range between the current node and the new one, both included, is added to what was
    // selected. With {A} selected and A current, Shift on C gives A, B, C; going back to B with
    // Shift removes nothing.
    std::vector<QTreeWidgetItem *> nodes = selection_;
    for (int i = from; i <= to; ++i) {
      QTreeWidgetItem *n = parent ? parent->child(i) : TrvUserList->topLevelItem(i);
      if (std::find(nodes.begin(), nodes.end(), n) == nodes.end())
        nodes.push_back(n);
    }
    TrvUserList->setCurrentItem(node);
    SetSelection(std::move(nodes));
    return true;
  }
  TrvUserList->setCurrentItem(node);
  SetSelection({node});
  return true;
}

void TfrmUsrList::CurrentChanged() {
  // A child of a window not shown yet counts as invisible, hence the second test: it lets the
  // panel load during construction. A panel the user has hidden is skipped; ShowWorkPanel loads it
  // later.
  if (palWork->isVisible() || !isVisible())
    LoadPanel();
  UpdateButtons();
  UpdateActionStates();
}

// Decides during a drag and again at the drop. Ruled out are unsaved and base units, the current
// parent (nothing would change) and the selected units themselves; the editor has the last word.
bool TfrmUsrList::AcceptsDropOn(QTreeWidgetItem *target) {
  QTreeWidgetItem *current = CurrentNode();
  if (!target || !current || NodeRecNo(target) == 0 || NodeType(target) != SummaryType ||
      target == current || target == current->parent() ||
      std::find(selection_.begin(), selection_.end(), target) != selection_.end())
    return false;
  // A unit must not move below itself, which would close a loop. Dragging S onto its own child T
  // fails, as T's parent is S.
  for (QTreeWidgetItem *p = target->parent(); p; p = p->parent())
    if (p == current || std::find(selection_.begin(), selection_.end(), p) != selection_.end())
      return false;
  return editor_.CanDropOn(NodeRecNo(target), SelectedRecNos(),
                           current->parent() ? NodeCode(current->parent()) : "");
}

void TfrmUsrList::DropOn(QTreeWidgetItem *target) {
  // Saving the pending edit can change the nodes, so the target is checked again afterwards.
  if (!CommitPendingEdit() || !target || !AcceptsDropOn(target))
    return;
  const std::string targetCode = NodeCode(target);
  if (!controls::AskYesNo(
          FillQuestion(MoveUnitsQuestion, static_cast<int>(selection_.size()), targetCode), this))
    return;
  // The target's children are read before the records move. Read afterwards, the moved units would
  // already be among them, and the loop below would add each a second time.
  target->setExpanded(true);
  LoadChildren(target);
  QTreeWidgetItem *current = CurrentNode();
  if (!editor_.MoveUnits(SelectedRecNos(), NodeRecNo(target),
                         current && current->parent() ? NodeCode(current->parent()) : ""))
    return;
  // Taking the current node out of its parent would make Qt pick another and load the panel; the
  // signals stay blocked until the nodes are in place.
  QSignalBlocker block(TrvUserList);
  for (QTreeWidgetItem *node : selection_) {
    QTreeWidgetItem *parent = node->parent();
    // removeChild only detaches the node; addChild gives it to the target with its loaded subtree.
    if (parent)
      parent->removeChild(node);
    target->addChild(node);
  }
  TrvUserList->setCurrentItem(current);
  // CurrentChanged is blocked, so the parent code on the panel is set by hand, under loading_ so
  // that it does not start an edit.
  loading_ = true;
  edtUpid->setText(ToQString(targetCode));
  loading_ = false;
  MarkSelection();
}

// --- Work panel ---------------------------------------------------------------------------

void TfrmUsrList::ShowCodeControl() {
  // Exactly the field that PanelFields will read for the same index is shown.
  const int type = cbbInputType->currentIndex();
  edtUserId->setVisible(type == citTaxpayerNo);
  edtUserIdnew->setVisible(type == citCreditCode);
  edtUserIdOther->setVisible(type == citText);
}

void TfrmUsrList::InputTypeChanged() {
  ShowCodeControl();
}

void TfrmUsrList::TypeChanged() {
  const bool summary = cbbBtype->currentIndex() == 0;
  // The number of units due applies to summary units, so the field is shut for base units.
  edtYSBHS->setEnabled(summary);
  edtYSBHS->setStyleSheet(summary ? QString() : QStringLiteral("background: palette(window)"));
  // A type picked by the user counts as an edit; one set while loading is ignored there.
  FieldChanged();
}

// Starts the edit state at the first change. State 2 is kept, so typing into a new unit does not
// turn it into a changed one.
void TfrmUsrList::FieldChanged() {
  if (editState_ == 0 && !loading_) {
    editState_ = 1;
    UpdateButtons();
  }
}

// Shows the current node's record. A new unit without a record leaves the panel alone, so what was
// typed is not lost.
void TfrmUsrList::LoadPanel() {
  QTreeWidgetItem *node = CurrentNode();
  if (!node || NodeRecNo(node) == 0)
    return;
  const TUnitFields f = editor_.FieldsAt(NodeRecNo(node));
  loading_ = true;
  edtUpid->setText(ToQString(f.Upid));
  cbbInputType->setCurrentIndex(citText);
  // All three code fields get the code, so whichever way of input is chosen starts from it.
  for (QLineEdit *e : {edtUserId, edtUserIdnew, edtUserIdOther})
    e->setText(ToQString(f.UserId));
  // The own unit at the root cannot be changed here except for its number of units due. Matching
  // the parent code as well tells it from another record with the same code.
  const bool root = rtl::SameText(f.UserId, editor_.RootCode()) && f.Upid == OwnUnitParentCode;
  for (QWidget *w :
       std::initializer_list<QWidget *>{edtUserId, edtUserIdnew, edtUserIdOther, edtUserName,
                                        edtEmail, edtTel1, edtTel2, edtFax, cbbBtype})
    w->setEnabled(!root);
  edtUserName->setText(ToQString(f.UserName));
  edtTel1->setText(ToQString(f.Tel1));
  edtTel2->setText(ToQString(f.Tel2));
  edtFax->setText(ToQString(f.Fax));
  edtEmail->setText(ToQString(f.Email));
  cbbBtype->setCurrentIndex(IndexOfType(f.Btype));
  edtYSBHS->setText(ToQString(f.Btype == SummaryType ? f.Ysbhs : "0"));
  // Set directly because TypeChanged runs only when the index really changes.
  const bool summary = cbbBtype->currentIndex() == 0;
  edtYSBHS->setEnabled(summary);
  if (submitView_) {
    const TSubmitStatus status =
        SubmitStatus(directory_, period_, f.Btype == SummaryType, f.UserId, codeWidth_);
    labelyb->setText(ToQString((f.Btype != BaseType ? "实际上报户数：" : "上报次数：") +
                               std::to_string(status.Count)));
  }
  loading_ = false;
  ShowCodeControl();
}

// Defaults for a new unit. The fields are enabled again because LoadPanel shuts them for the root.
// Type 1 is a base unit, so the due count is 0 and shut.
void TfrmUsrList::ClearPanel() {
  loading_ = true;
  for (QLineEdit *e : {edtUserId, edtUserIdnew, edtUserName, edtEmail, edtTel1, edtTel2, edtFax}) {
    e->clear();
    e->setEnabled(true);
  }
  // The plain code keeps the code loaded last.
  edtUserIdOther->setEnabled(true);
  cbbBtype->setEnabled(true);
  cbbBtype->setCurrentIndex(1);
  edtYSBHS->setText("0");
  edtYSBHS->setEnabled(false);
  loading_ = false;
  if (edtUserIdOther->isVisible())
    edtUserIdOther->setFocus();
}

// Save and cancel need a pending edit, "add and continue" a new unit, and the add button the tree
// with nothing pending.
void TfrmUsrList::UpdateButtons() {
  btnOk->setEnabled(editState_ != 0);
  ToolButton1->setEnabled(editState_ != 0);
  btnCancel->setEnabled(editState_ != 0);
  btnAddContinue->setEnabled(editState_ == 2);
  ToolButton2->setEnabled(editState_ == 0 && !listView_);
}

TUnitFields TfrmUsrList::PanelFields() const {
  TUnitFields f;
  const int type = cbbInputType->currentIndex();
  // Must pick the field that ShowCodeControl shows; the other two may hold an older code.
  const QLineEdit *code = type == citTaxpayerNo   ? edtUserId
                          : type == citCreditCode ? edtUserIdnew
                                                  : edtUserIdOther;
  f.Upid = FromQString(edtUpid->text());
  f.UserId = FromQString(code->text());
  f.UserName = FromQString(edtUserName->text());
  f.Email = FromQString(edtEmail->text());
  f.Tel1 = FromQString(edtTel1->text());
  f.Tel2 = FromQString(edtTel2->text());
  f.Fax = FromQString(edtFax->text());
  f.Btype = TypeOfIndex(cbbBtype->currentIndex());
  f.Ysbhs = FromQString(edtYSBHS->text());
  return f;
}

// A failed save leaves editState_ as it was. Save returns nothing, so callers that must not go on
// test editState_ afterwards.
void TfrmUsrList::Save() {
  if (editState_ == 1)
    SaveChangedUnit();
  else if (editState_ == 2)
    SaveNewUnit();
  UpdateButtons();
  if (listView_)
    ToolButton2->setEnabled(false);
}

// Gathers what the editor needs to judge the input and shows its errors together. Warnings go out
// through the callback while the check runs; only returned errors stop the save.
bool TfrmUsrList::CheckPanel(const TUnitFields &fields, QTreeWidgetItem *node) {
  TUnitCheckContext context;
  context.InputType = cbbInputType->currentIndex();
  context.EditState = editState_;
  // The stored code and type are given for a changed unit; a new one has none yet.
  if (editState_ == 1) {
    context.NodeCode = NodeCode(node);
    context.NodeType = NodeType(node);
  }
  context.NodeText = FromQString(node->text(0));
  context.NodeLevel = NodeLevel(node);
  context.UnitCodeCaption = task_.Options().Option.UserIdTitle;
  context.IsSdmsTask = task_.Context().IsSdmsTask();
  const taskmodel::TTaskCheckItem rule = task_.UnitCodeCheck();
  context.CodeRule = rule.Text;
  context.CodeRuleNote = rule.Note;
  context.CodeRuleIsWarning = rule.IsWarning;
  context.RulePasses = hooks_.RulePasses;
  context.Warn = [this](const std::string &text) { controls::ShowWarning(text, this); };
  const std::string errors = editor_.CheckUnit(fields, context);
  if (errors.empty())
    return true;
  controls::ShowError(errors, this);
  return false;
}

bool TfrmUsrList::SaveChangedUnit() {
  QTreeWidgetItem *node = CurrentNode();
  if (!node || NodeRecNo(node) == 0)
    return false;
  const TUnitFields fields = PanelFields();
  if (!CheckPanel(fields, node))
    return false;
  try {
    editor_.SaveChanged(NodeRecNo(node), fields);
  } catch (const rtl::Exception &) {
    controls::ShowError(ChangeUnitFailedText, this);
    return false;
  }
  // The node is filled from the record as saved. Its children are still below it, so the loaded
  // flag is carried over; reset, the next expansion would add them twice.
  const bool loaded = node->data(0, ulLoadedRole).toBool();
  FillNode(node, editor_.RowAt(NodeRecNo(node)));
  node->setData(0, ulLoadedRole, loaded);
  editState_ = 0;
  return true;
}

// The placeholder node made by StartNewUnit turns into the saved unit and gets its record number.
// A failure to write is reported as a duplicate, and the edit stays open.
bool TfrmUsrList::SaveNewUnit() {
  QTreeWidgetItem *node = CurrentNode();
  if (!node)
    return false;
  const TUnitFields fields = PanelFields();
  if (!CheckPanel(fields, node))
    return false;
  long recNo = 0;
  try {
    recNo = editor_.SaveNew(fields);
  } catch (const rtl::Exception &) {
    controls::ShowError(DuplicateUnitText, this);
    return false;
  }
  FillNode(node, editor_.RowAt(recNo));
  // StartNewUnit emptied the selection; now that the unit has a record, batch commands may work on
  // it.
  SetSelection({node});
  editState_ = 0;
  return true;
}

// True when nothing is pending any more, so the caller may leave the node. On failure the focus
// returns to the code field if that is the one shown.
bool TfrmUsrList::CommitPendingEdit() {
  if (editState_ == 0)
    return true;
  Save();
  if (editState_ == 0)
    return true;
  if (edtUserIdOther->isVisible())
    edtUserIdOther->setFocus();
  return false;
}

void TfrmUsrList::RemoveNode(QTreeWidgetItem *node) {
  // Removed from the selection before it is deleted, so that no dangling pointer stays behind.
  selection_.erase(std::remove(selection_.begin(), selection_.end(), node), selection_.end());
  QTreeWidgetItem *next = node->parent();
  // The parent becomes current before the delete, so the choice is not left to Qt, which might
  // take a sibling.
  if (CurrentNode() == node && next) {
    tracking_ = false;
    TrvUserList->setCurrentItem(next);
    tracking_ = true;
  }
  delete node;
}

void TfrmUsrList::CancelEdit() {
  if (editState_ == 0)
    return;
  // Reset before the panel is loaded, so what follows sees no pending edit.
  editState_ = 0;
  QTreeWidgetItem *node = CurrentNode();
  // A saved unit gets its stored values back. A new one has no record, so its node goes and its
  // parent becomes current.
  if (node && NodeRecNo(node) > 0) {
    LoadPanel();
  } else if (node) {
    RemoveNode(node);
    SetSelection({CurrentNode()});
    LoadPanel();
  }
  UpdateButtons();
}

void TfrmUsrList::StartNewUnit(QTreeWidgetItem *parent, const std::string &parentCode) {
  // Comes first because with no edit pending it loads the panel from the current node, which
  // ClearPanel then wipes.
  ShowWorkPanel(true);
  QTreeWidgetItem *node;
  {
    QSignalBlocker block(TrvUserList);
    // The node gets a text but no data: record number 0 and an empty type mark it as unsaved until
    // SaveNewUnit fills it.
    node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TrvUserList);
    node->setText(0, ToQString(NewUnitNodeText));
  }
  TrvUserList->scrollToItem(node);
  tracking_ = false;
  {
    // Blocked, as CurrentChanged would set buttons and actions from the old edit state.
    QSignalBlocker block(TrvUserList);
    TrvUserList->setCurrentItem(node);
  }
  tracking_ = true;
  // Empty until the unit is saved, so there is nothing for delete or move to take.
  SetSelection({});
  ClearPanel();
  loading_ = true;
  edtUpid->setText(ToQString(parentCode));
  loading_ = false;
  // Set after the panel is filled, and before the buttons and actions that depend on it.
  editState_ = 2;
  UpdateButtons();
  UpdateActionStates();
}

void TfrmUsrList::AddChildUnit() {
  QTreeWidgetItem *current = CurrentNode();
  if (!current || NodeRecNo(current) == 0 || !CommitPendingEdit())
    return;
  // Existing children are read before the new node is added. Loaded after the save, the new record
  // would come back as a second node.
  current->setExpanded(true);
  LoadChildren(current);
  StartNewUnit(current, NodeCode(current));
}

void TfrmUsrList::AddBrotherUnit() {
  QTreeWidgetItem *current = CurrentNode();
  if (!current || !CommitPendingEdit())
    return;
  if (current == RootNode()) {
    controls::ShowError(NoBrotherOfRootText, this);
    return;
  }
  // The parent code comes from the record; if that is empty, the task's own parent code is used.
  std::string parentCode = editor_.RowAt(NodeRecNo(current)).Upid;
  if (parentCode.empty())
    parentCode = rtl::Trim(task_.RegInfo.UpId);
  StartNewUnit(current->parent(), parentCode);
}

// Saves the new unit and opens another under the same parent. If the save failed, the edit stays
// on the first one.
void TfrmUsrList::AddAndContinue() {
  Save();
  if (editState_ != 0)
    return;
  QTreeWidgetItem *saved = CurrentNode();
  if (!saved)
    return;
  StartNewUnit(saved->parent(), editor_.RowAt(NodeRecNo(saved)).Upid);
}

void TfrmUsrList::AddFromToolBar() {
  Save();
  if (editState_ != 0 || listView_)
    return;
  // On a summary unit the new one goes below it, otherwise beside it. With no current node the
  // type is empty, and AddBrotherUnit returns on its own.
  if (NodeType(CurrentNode()) == SummaryType)
    AddChildUnit();
  else
    AddBrotherUnit();
  ToolButton2->setEnabled(false);
}

void TfrmUsrList::DeleteSingle() {
  if (listView_) {
    DeleteGridRecord(nullptr);
    return;
  }
  // During an edit the command only cancels it; for a new unit that takes its node away too.
  if (editState_ != 0) {
    CancelEdit();
    return;
  }
  QTreeWidgetItem *current = CurrentNode();
  if (!current)
    return;
  if (current == RootNode()) {
    controls::ShowError(RootNotDeletableText, this);
    return;
  }
  // One summary unit in the selection is enough for the question that mentions the children that
  // are kept.
  const bool anySummary = std::any_of(selection_.begin(), selection_.end(),
                                      [](auto *n) { return NodeType(n) == SummaryType; });
  if (!controls::AskYesNo(
          FillQuestion(anySummary ? DeleteKeepChildrenQuestion : DeleteUnitsQuestion,
                       static_cast<int>(selection_.size())),
          this))
    return;
  DeleteSelected([this](QTreeWidgetItem *node) {
    QTreeWidgetItem *parent = node->parent();
    const bool loaded = node->data(0, ulLoadedRole).toBool();
    // Children not read yet are fetched before the unit goes, while they can still be found under
    // its code. Loaded ones already have nodes, and base units have none.
    const std::vector<TUnitRow> children = loaded || NodeType(node) == BaseType
                                               ? std::vector<TUnitRow>{}
                                               : editor_.Children(NodeCode(node));
    editor_.DeleteKeepChildren(NodeRecNo(node));
    // The children move up to the deleted unit's parent: existing nodes with their subtrees, else
    // new nodes from the rows read above. A parent that is not loaded will read them itself.
    if (loaded) {
      for (QTreeWidgetItem *child : node->takeChildren())
        parent->addChild(child);
    } else if (parent && parent->data(0, ulLoadedRole).toBool()) {
      for (const TUnitRow &row : children)
        AddNode(parent, row);
    }
    // Comes last, since deleting a node deletes the children still below it.
    RemoveNode(node);
  });
}

void TfrmUsrList::DeleteAll() {
  QTreeWidgetItem *current = CurrentNode();
  if (!current || listView_)
    return;
  if (current == RootNode()) {
    controls::ShowError(RootNotDeletableText, this);
    return;
  }
  if (!controls::AskYesNo(FillQuestion(DeleteSubtreesQuestion, static_cast<int>(selection_.size())),
                          this))
    return;
  DeleteSelected([this](QTreeWidgetItem *node) {
    editor_.DeleteWithSubtree(NodeRecNo(node));
    RemoveNode(node);
  });
}

void TfrmUsrList::DeleteSelected(const std::function<void(QTreeWidgetItem *)> &deleteOne) {
  TListWaitCursor wait;
  tracking_ = false;
  // A copy, because RemoveNode takes each node out of selection_ during the loop. The nodes are
  // siblings, so deleting one does not free another in the copy.
  const std::vector<QTreeWidgetItem *> doomed = selection_;
  for (QTreeWidgetItem *node : doomed) {
    if (node == RootNode())
      continue;
    // A unit that cannot be deleted stops the loop; those before it are gone.
    try {
      deleteOne(node);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
      break;
    }
  }
  // Selection and panel are set up once for the whole batch, from the node that is current after
  // it.
  tracking_ = true;
  SetSelection({CurrentNode()});
  LoadPanel();
}

void TfrmUsrList::DeleteFromToolBar() {
  if (!listView_) {
    // On the tool bar a summary unit goes with its subtree, a base unit alone.
    if (NodeType(CurrentNode()) == SummaryType)
      DeleteAll();
    else
      DeleteSingle();
    return;
  }
  // Read before the delete, when the record is still there. The parent's number of units due drops
  // by 1 only if a record was really deleted, not after a no or an error.
  const std::string parent = editor_.RowAt(GridRecNo()).Upid;
  bool aborted = true;
  DeleteGridRecord(&aborted);
  if (!aborted)
    editor_.AddToDue(parent, -1);
}

void TfrmUsrList::UpdateActionStates() {
  QTreeWidgetItem *current = CurrentNode();
  const bool tree = !listView_;
  // The mouse must be over a node, so a menu opened on empty space does not offer to add beside
  // the current unit.
  const bool overNode =
      TrvUserList->itemAt(TrvUserList->viewport()->mapFromGlobal(QCursor::pos())) != nullptr;
  const bool summary = NodeType(current) == SummaryType;
  // Adding a sibling needs a single selected unit below the root, no pending edit and no
  // submission view.
  const bool brother = tree && !submitView_ && overNode && editState_ == 0 &&
                       NodeLevel(current) > 0 && selection_.size() == 1;
  addBrother->setEnabled(brother);
  // The root is let through here, having no siblings but taking children; other units must meet
  // the conditions above. Text import follows the same state.
  addChild->setEnabled(tree && (current == RootNode() || brother) && summary);
  delAll->setEnabled(tree && std::any_of(selection_.begin(), selection_.end(),
                                         [](auto *n) { return NodeType(n) == SummaryType; }));
  delSingle->setEnabled(listView_ || !selection_.empty());
  cmdViewInfo->setEnabled(tree);
  cmdviewSubmit->setEnabled(tree);
  ReflectXXB->setEnabled(tree);
  cmdRefresh->setEnabled(tree && editState_ == 0);
  importText->setEnabled(addChild->isEnabled());
  otherTasks->setEnabled(tree);
  extractUser->setEnabled(tree && editState_ == 0 && selection_.size() == 1 && summary);
}

void TfrmUsrList::ShowWorkPanel(bool on) {
  cmdViewInfo->setChecked(on);
  palWork->setVisible(on);
  if (on) {
    UpdateButtons();
    // With an edit pending the panel already holds what the user typed, and loading would
    // overwrite it.
    if (editState_ == 0)
      LoadPanel();
  }
}

// --- Submission view -------------------------------------------------------------------

void TfrmUsrList::ApplySubmitMark(QTreeWidgetItem *node) {
  // A new unit has no record to look up submissions for.
  if (NodeRecNo(node) == 0)
    return;
  const std::string code = NodeCode(node), name = UnitNodeName(node);
  const bool summary = NodeType(node) == SummaryType;
  // View off: only nodes that carry a mark get their normal text, icon and colour back.
  if (!submitView_) {
    if (node->data(0, ulShownAsSubmitRole).toBool()) {
      node->setText(0, ToQString(NodeTextOf(name, code)));
      node->setIcon(0, UnitIcon(summary ? 9 : 13));
      node->setForeground(0, QBrush());
      node->setData(0, ulShownAsSubmitRole, false);
    }
    return;
  }
  const TSubmitStatus status = SubmitStatus(directory_, period_, summary, code, codeWidth_);
  node->setData(0, ulSubmitCountRole, status.Count);
  // The number due is read from the record, as the node does not keep it.
  const TSubmitMark mark = SubmitMarkOf(summary, editor_.RowAt(NodeRecNo(node)).Ysbhs, status);
  // The suffix takes the place of the code in brackets; the code itself stays in the node's data.
  node->setText(0, ToQString(name + mark.Suffix));
  node->setIcon(0, UnitIcon(mark.Image));
  // Colour 0 means the tree's normal text colour.
  node->setForeground(0, mark.Color ? QBrush(QColor::fromRgb(mark.Color)) : QBrush());
  node->setData(0, ulShownAsSubmitRole, true);
}

void TfrmUsrList::ToggleSubmitView() {
  submitView_ = !submitView_;
  cmdviewSubmit->setChecked(submitView_);
  // Walks the loaded nodes. Those read later are marked by FillNode while the view is on.
  std::vector<QTreeWidgetItem *> stack;
  if (RootNode())
    stack.push_back(RootNode());
  while (!stack.empty()) {
    QTreeWidgetItem *node = stack.back();
    stack.pop_back();
    ApplySubmitMark(node);
    for (int i = 0; i < node->childCount(); ++i)
      stack.push_back(node->child(i));
  }
  labelyb->setVisible(submitView_);
  // Fills the count on the panel, unless that would overwrite an edit.
  if (submitView_ && editState_ == 0)
    LoadPanel();
}

// --- List view ---------------------------------------------------------------------------

void TfrmUsrList::SwitchToList() {
  // Set first, because the calls below enable commands by it.
  listView_ = true;
  cmdTreeList->setText(ToQString("树型显示"));
  cmdTreeList->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
  showMenu->menuAction()->setVisible(true);
  NtbMain->setCurrentIndex(1);
  SetDisplayFilter(lfAll);
  UpdateActionStates();
  UpdateButtons();
}

void TfrmUsrList::SwitchToTree() {
  listView_ = false;
  ShowUnitCounts({});
  cmdTreeList->setText(ToQString("列表显示"));
  cmdTreeList->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  showMenu->menuAction()->setVisible(false);
  // Records deleted in the grid are still nodes in the tree, so it is rebuilt before it is shown.
  // The flag is cleared first, so one change causes one rebuild.
  if (listChanged_) {
    listChanged_ = false;
    RefreshTree();
  }
  NtbMain->setCurrentIndex(0);
  UpdateActionStates();
  UpdateButtons();
}

void TfrmUsrList::SetDisplayFilter(int filter) {
  displayFilter_ = filter;
  // Checking in code does not fire triggered, so it does not come back here.
  showFilter[filter]->setChecked(true);
  FillGrid();
}

void TfrmUsrList::FillGrid() {
  TListWaitCursor wait;
  std::unique_ptr<TSubmitLog> log;
  // The dates are shown when the log can be had; the grid stands without.
  try {
    log = std::make_unique<TSubmitLog>();
    log->CodeWidth = codeWidth_;
    log->Open(task_.Paths().TaskFolder() + "_Resource\\submitLog.dbf");
  } catch (const rtl::Exception &) {
    log.reset();
  }
  // gridRecNos_[r] is the record of grid row r. Both are emptied together and grow together, which
  // GridRecNo relies on.
  gridRecNos_.clear();
  DBGrid1->setUpdatesEnabled(false);
  DBGrid1->setRowCount(0);
  // Counted after the filter, so the figures match the rows shown. A unit that is not a summary
  // counts as a base unit, even with an empty type.
  int base = 0, summary = 0;
  for (const TUnitRow &row : editor_.AllRows()) {
    const bool submitted = UnitSubmitted(directory_, period_, row.Code, row.Type, codeWidth_);
    if (!ListFilterAccepts(displayFilter_, editor_, row, submitted))
      continue;
    (row.IsSummary() ? summary : base) += 1;
    const TUnitFields f = editor_.FieldsAt(row.RecNo);
    const std::string typeText = row.Type == BaseType      ? "基层"
                                 : row.Type == SummaryType ? "汇总"
                                                           : "";
    const std::string date = log ? log->SubmitDate(period_, row.Code, row.Type) : "";
    // Same order as GridTitles.
    const std::string cells[] = {f.Upid, f.UserId, f.UserName, typeText,
                                 date,   f.Email,  f.Tel1,     f.Tel2};
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    for (int c = 0; c < 8; ++c)
      DBGrid1->setItem(r, c, new QTableWidgetItem(ToQString(cells[c])));
    gridRecNos_.push_back(row.RecNo);
  }
  DBGrid1->setUpdatesEnabled(true);
  // Gives GridRecNo a record to work on right after filling.
  if (!gridRecNos_.empty())
    DBGrid1->setCurrentCell(0, 0);
  ShowUnitCounts(UnitCountsText(base, summary));
}

// The counts stand out of the tool bar; without them (the tree) the bar
// shows no empty block.
void TfrmUsrList::ShowUnitCounts(const std::string &text) {
  Panel1->setText(ToQString(text));
  Panel1->setStyleSheet(text.empty() ? QString()
                                     : QStringLiteral("color: white; background: navy"));
}

// 0 when no row is current, for example in an empty grid.
long TfrmUsrList::GridRecNo() const {
  const int row = DBGrid1->currentRow();
  return row >= 0 && row < static_cast<int>(gridRecNos_.size())
             ? gridRecNos_[static_cast<std::size_t>(row)]
             : 0;
}

void TfrmUsrList::DeleteGridRecord(bool *aborted) {
  // Assumes failure until the record is gone, so each early return reports "not deleted". Callers
  // that don't care pass nullptr.
  if (aborted)
    *aborted = true;
  const TUnitRow row = editor_.RowAt(GridRecNo());
  // No current row, or a row without a record: nothing to delete.
  if (row.RecNo == 0)
    return;
  if (row.IsSummary() && row.Code == editor_.RootCode()) {
    controls::ShowWarning(RootNotDeletableListText, this);
    return;
  }
  if (!controls::AskYesNo(DeleteListRecordQuestion, this))
    return;
  try {
    editor_.DeleteRecordOnly(row.RecNo);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
    return;
  }
  if (aborted)
    *aborted = false;
  // The tree still has the node; SwitchToTree rebuilds it because of this flag.
  listChanged_ = true;
  // Keeps the place: after row 4 is deleted, the row that moved up to 4 becomes current. If the
  // last row went, the first one stays current, as FillGrid left it.
  const int at = DBGrid1->currentRow();
  FillGrid();
  if (at >= 0 && at < DBGrid1->rowCount())
    DBGrid1->setCurrentCell(at, 0);
}

void TfrmUsrList::SaveColumnWidths() {
  std::vector<int> widths;
  for (int i = 0; i < DBGrid1->columnCount(); ++i)
    widths.push_back(DBGrid1->columnWidth(i));
  // The widths are a convenience: a folder that cannot be written keeps
  // the old ones.
  try {
    // The qualifier is needed, since the method of the same name hides the free function.
    units::SaveColumnWidths(ColumnWidthFile(task_.Paths().TaskFolder()), widths);
  } catch (const rtl::Exception &) {
  }
}

void TfrmUsrList::LoadColumnWidths() {
  const std::string file = ColumnWidthFile(task_.Paths().TaskFolder());
  // Without a saved file the widths from GridWidths stay.
  if (!fs::FileExists(file))
    return;
  const std::vector<int> widths = units::LoadColumnWidths(file, DBGrid1->columnCount());
  for (int i = 0; i < DBGrid1->columnCount(); ++i)
    DBGrid1->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

// --- Keys and closing --------------------------------------------------------------------

void TfrmUsrList::keyPressEvent(QKeyEvent *event) {
  // Escape would close a QDialog; here it only drops the pending edit.
  if (event->key() == Qt::Key_Escape) {
    CancelEdit();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Keyboard handling for the panel's fields, combos and buttons. Returning true keeps a key from
// the widget and from the dialog, where Enter could press a default button.
bool TfrmUsrList::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  auto *button = qobject_cast<QPushButton *>(watched);
  const bool combo = qobject_cast<QComboBox *>(watched) != nullptr;
  switch (key->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Enter presses a focused button, saves with Ctrl, and otherwise moves to the next field, or
    // the previous one with Shift.
    if (button)
      button->click();
    else if (key->modifiers() & Qt::ControlModifier)
      Save();
    else
      focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
    return true;
  case Qt::Key_Escape:
    CancelEdit();
    return true;
  case Qt::Key_Up:
  case Qt::Key_Down:
    // Combos need the arrows to change their choice; elsewhere up and down move between fields.
    if (combo)
      return false;
    focusNextPrevChild(key->key() == Qt::Key_Down);
    return true;
  default:
    return false;
  }
}

void TfrmUsrList::done(int result) {
  // Closing saves what can be saved; a failed save drops the edit.
  if (editState_ != 0 && !CommitPendingEdit())
    editState_ = 0;
  // The nodes die with the tree, so the pointers are dropped here.
  selection_.clear();
  SaveColumnWidths();
  QDialog::done(result);
}

// nullptr when the task has no unit report or its report is not one that calculates.
calc::TTaskCalc *TaskCalcOf(taskmodel::TTask &task) {
  taskmodel::TTaskReport *unitReport = task.Reports().UnitReport();
  if (!unitReport)
    return nullptr;
  auto *report =
      dynamic_cast<calc::TCalcReport *>(taskmodel::FileReportOf(task, unitReport->Name()));
  return report ? report->Calc() : nullptr;
}

// The returned function refers to the task, which must outlive it. The calculator is looked up at
// each call, and without one the rule counts as failed.
std::function<bool(const std::string &rule, const std::string &code)>
TaskUnitCodeRule(taskmodel::TTask &task) {
  return [&task](const std::string &rule, const std::string &code) {
    calc::TTaskCalc *calc = TaskCalcOf(task);
    if (!calc)
      return false;
    calc::TTaskAudit audit(*calc);
    return audit.CheckUnitCodeRule(rule, code, OwnUnitParentCode);
  };
}

// Returns 0 when the register type does not allow a unit list, and 2 after the window was closed,
// whether or not anything changed.
int RunUnitListEditor(QWidget *parent, taskmodel::TTask &task, const TUnitListEditorHooks &hooks) {
  if (task.RegInfo.RegisterType != 0) {
    controls::ShowError(NotSummaryUnitListText, parent);
    return 0;
  }
  // The caller's hooks are const, so a copy takes the default code rule; a rule given by the
  // caller is kept.
  TUnitListEditorHooks withRule = hooks;
  if (!withRule.RulePasses)
    withRule.RulePasses = TaskUnitCodeRule(task);
  TfrmUsrList window(task, task.Paths().UserListPath(), withRule, parent);
  common::widgets::RunDialog(window);
  return 2;
}

} // namespace units::forms

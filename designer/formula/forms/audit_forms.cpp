/*
 * Edits the audit checks of one sheet through a list window and a dialog for a single check.
 * EditSheetAuditList opens the list, which works on lists_ and writes to the sheet through SaveTo
 * if the user agrees on closing. Adding and editing go through EditAuditItem, which runs the
 * dialog and stores what CheckAuditEdit passed in an item that the list then takes over. While the
 * dialog exists it holds the messenger's cell pick handler, so clicks on a sheet write into its
 * formula or message. ShowNode rebuilds the visible rows from lists_ after a change.
 */
#include "designer/formula/forms/audit_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/text_helpers.h"
#include "designer/model/model_project.h"
#include "designer/model/task_side_files.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/reports/report.h"

namespace designer::formula::forms {

namespace {

// Byte strings of the model and the compiler become Qt text here, and AuditS turns widget text
// back. Text read from a widget has to pass AuditS before it is compiled, compared or stored.
QString AuditQ(std::string_view text) {
  return gbk::ToQString(text);
}

std::string AuditS(const QString &text) {
  return gbk::FromQString(text);
}

// Used both for the panel's fixed height and for the window's growth in ToggleDetails. The two
// must stay equal, or opening and closing the panel would leave the window at another size.
constexpr int kDetailPanelHeight = 218;
constexpr const char *kDetailClosed = "▼  高级 ";
constexpr const char *kDetailOpen = "▲  高级";

// A picked cell's description for the message: a label's text, a data
// cell's (data item's) title, else the name.
std::string PickedDescription(const taskmodel::TReport &clicked, const taskmodel::TCellRange &block,
                              const std::string &name) {
  // The name is the fallback: it stays when the block has no main cell, or when that cell is
  // neither a label nor bound to data.
  const taskmodel::TMainCell *cell = PickedMainCell(clicked, block);
  std::string text = name;
  if (cell && cell->IsLabel())
    text = cell->Text;
  else if (cell && cell->Data)
    text = cell->Data->TitleOrFieldName();
  return RemoveControlChars(text, true);
}

} // namespace

// --- One check -----------------------------------------------------------------------------

TfrmEditAudit::TfrmEditAudit(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             model::TRpProject *task, const taskmodel::TAuditItem *item, int kind,
                             TAuditDuplicateTest unique, QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), task_(task), unique_(std::move(unique)),
      isNew_(item == nullptr) {
  // The controls are built and connected first and filled afterwards, so the handlers already run
  // while the values go in. They may therefore use only controls that exist by the time they are
  // connected. The pick handler comes last, when the window is complete.
  setObjectName(QStringLiteral("TfrmEditAudit"));
  setWindowTitle(AuditQ(sheet.Name + AuditEditCaptionTail));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  ExpEdit = new QPlainTextEdit(this);
  ExpEdit->setObjectName(QStringLiteral("ExpEdit"));
  ExpButton = new QPushButton(QStringLiteral("..."), this);
  NoteEdit = new QPlainTextEdit(this);
  NoteEdit->setObjectName(QStringLiteral("NoteEdit"));
  KindBox = new QComboBox(this);
  KindBox->addItems({AuditQ(LogicalAuditName), AuditQ(ReasonAuditName)});
  LevelLabel = new QLabel(AuditQ("错误级次:"), this);
  LevelBox = new QComboBox(this);
  // The position in the box stands for the level: level 3 sits at index 2. Filling therefore
  // subtracts 1 and Values adds it back.
  for (int level = 1; level <= 5; ++level)
    LevelBox->addItem(AuditQ(std::to_string(level) + "级错误"));
  TagEdit = new QLineEdit(this);
  // The tag is shown but never typed: it comes from the item, or from the tag counter for a new
  // check.
  TagEdit->setReadOnly(true);
  TagLevelLabel = new QLabel(this);
  NoteCheck = new QCheckBox(AuditQ("允许填写审核说明"), this);
  AutoMessageButton = new QPushButton(AuditQ("自动生成提示"), this);
  grid->addWidget(new QLabel(AuditQ("审核公式:"), this), 0, 0);
  grid->addWidget(ExpEdit, 0, 1, 1, 3);
  grid->addWidget(ExpButton, 0, 4);
  grid->addWidget(new QLabel(AuditQ("提示信息:"), this), 1, 0);
  grid->addWidget(NoteEdit, 1, 1, 1, 3);
  grid->addWidget(AutoMessageButton, 1, 4);
  grid->addWidget(new QLabel(AuditQ("审核类型:"), this), 2, 0);
  grid->addWidget(KindBox, 2, 1);
  grid->addWidget(LevelLabel, 2, 2);
  grid->addWidget(LevelBox, 2, 3);
  grid->addWidget(new QLabel(AuditQ("审核标记:"), this), 3, 0);
  grid->addWidget(TagEdit, 3, 1);
  grid->addWidget(TagLevelLabel, 3, 2);
  grid->addWidget(NoteCheck, 3, 3);

  DetailButton = new QPushButton(AuditQ(kDetailClosed), this);
  layout->addWidget(DetailButton, 0, Qt::AlignLeft);
  DetailPanel = new QWidget(this);
  DetailPanel->setFixedHeight(kDetailPanelHeight);
  auto *detailLayout = new QVBoxLayout(DetailPanel);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  DetailGrid = new QTableWidget(AuditDetailRows, 2, DetailPanel);
  DetailGrid->setHorizontalHeaderLabels({AuditQ("名称"), AuditQ("指标")});
  DetailGrid->horizontalHeader()->setStretchLastSection(true);
  AutoDetailButton = new QPushButton(AuditQ("自动生成"), DetailPanel);
  detailLayout->addWidget(new QLabel(AuditQ("审核详细定义"), DetailPanel));
  detailLayout->addWidget(DetailGrid);
  detailLayout->addWidget(AutoDetailButton, 0, Qt::AlignRight);
  DetailPanel->hide();
  layout->addWidget(DetailPanel);
  auto *menu = new QMenu(DetailGrid);
  menu->addAction(AuditQ("清空"), this, [this] { DetailGrid->clearContents(); });
  menu->addAction(AuditQ("删除此行"), this, [this] {
    // A current row of -1 means no cell was chosen, and nothing is asked. The question counts rows
    // from one, so row 0 is named as 1.
    const int row = DetailGrid->currentRow();
    if (row < 0 ||
        !designer::common::AskYesNoTopmost("确定删除第" + std::to_string(row + 1) + "行吗?"))
      return;
    DetailGrid->removeRow(row);
    // Removing a row must not shrink the grid below its usual size, so an empty row is added at
    // the end. A grid that was longer because of extra entries simply loses one row.
    if (DetailGrid->rowCount() < AuditDetailRows)
      DetailGrid->setRowCount(AuditDetailRows);
  });
  // An indicator may also be written in the formula editor.
  menu->addAction(AuditQ("定义审核提示明细..."), this, [this] { EditDetailIndicator(); });
  DetailGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in the viewport's coordinates, so the viewport does the mapping. Mapping
  // from the table itself would shift the menu by the height of the header.
  connect(DetailGrid, &QWidget::customContextMenuRequested, this,
          [menu, this](const QPoint &at) { menu->popup(DetailGrid->viewport()->mapToGlobal(at)); });
  // A changed indicator is tested when it is left.
  connect(DetailGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *cell) {
    // Column 0 holds the free name; only the indicator in column 1 is tested against the formula.
    // The test just informs: the text stays in the cell whatever the outcome.
    if (cell->column() != 1)
      return;
    switch (CheckDetailIndicator(compiler_, sheet_, AuditS(ExpEdit->toPlainText()),
                                 AuditS(cell->text()))) {
    case TDetailCheck::BatchOnPlain:
      designer::common::ShowInfoTopmost(DetailBatchOnPlainText, "提示");
      break;
    case TDetailCheck::RangeMismatch:
      designer::common::ShowInfoTopmost(DetailBatchRangeText, "提示");
      break;
    default:
      break;
    }
  });

  auto *buttons = new QHBoxLayout;
  OkButton = new QPushButton(AuditQ("确定"), this);
  OkButton->setObjectName(QStringLiteral("okButton"));
  auto *cancel = new QPushButton(AuditQ("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(DetailButton, &QPushButton::clicked, this, [this] { ToggleDetails(); });
  connect(AutoMessageButton, &QPushButton::clicked, this, [this] { AutoMessage(); });
  connect(AutoDetailButton, &QPushButton::clicked, this, [this] { AutoDetails(); });
  connect(ExpButton, &QPushButton::clicked, this, [this] {
    calc::forms::TFormulaEditRequest request;
    request.Report = &sheet_;
    request.Caption = "定义审核公式";
    request.ResultType = 'L';
    request.Condition = true;
    // The editor works on a local copy of the text, and the formula box is rewritten only if the
    // editor was accepted. A cancelled editor leaves the box as it was.
    std::string text = AuditS(ExpEdit->toPlainText());
    bool accepted = false;
    ::common::widgets::RunWithWindowHidden(
        *this, [&] { accepted = calc::forms::ShowFormulaEditor(request, text); });
    if (accepted)
      ExpEdit->setPlainText(AuditQ(text));
  });
  // The filter sees the focus changes of both boxes. It needs the message box too, because
  // messageFocused_ decides where a picked cell goes.
  for (QObject *watched : {static_cast<QObject *>(ExpEdit), static_cast<QObject *>(NoteEdit)})
    watched->installEventFilter(this);
  connect(ExpEdit, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(); });
  connect(NoteEdit, &QPlainTextEdit::textChanged, this, [this] { UpdateControls(); });
  connect(KindBox, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });

  // Fill from the item or a new one.
  TAuditEdit values;
  if (item) {
    values = AuditEditOf(*item);
  } else {
    // A new check draws its tag as soon as the window is built, before anything is accepted. That
    // is why a cancelled new check has to give it back in reject. Without a task the default
    // prefix is used.
    values.Tag = AuditTagCounter().NewTag(task ? TaskAuditTagPrefix(*task)
                                               : std::string(taskmodel::DefaultAuditTagPrefix));
  }
  ExpEdit->setPlainText(AuditQ(values.Expression));
  NoteEdit->setPlainText(AuditQ(values.Message));
  // The kind comes from the caller, not from the values read out of the item. The list passes the
  // kind of its current node, so a new check starts in the group the user is looking at.
  KindBox->setCurrentIndex(kind ? 1 : 0);
  LevelBox->setCurrentIndex(values.Level - 1);
  TagEdit->setText(AuditQ(values.Tag));
  NoteCheck->setChecked(values.CanEditNote);
  // Hiding the box does not reset it: its state is still read by Values, so an item's flag
  // survives an edit in a task that does not use audit notes.
  NoteCheck->setVisible(task && task->Options().Option.NeedAuditNote);
  // No control shows RefCells. They are parked in stored_ so that Values can hand them on;
  // otherwise an edit would lose them.
  stored_.RefCells = values.RefCells;
  // Entries past the grid's nine rows are shown too, so that OK can refuse
  // them instead of cutting them off.
  DetailGrid->setRowCount(std::max<int>(AuditDetailRows, static_cast<int>(values.Details.size())));
  for (std::size_t i = 0; i < values.Details.size(); ++i) {
    DetailGrid->setItem(static_cast<int>(i), 0,
                        new QTableWidgetItem(AuditQ(values.Details[i].first)));
    DetailGrid->setItem(static_cast<int>(i), 1,
                        new QTableWidgetItem(AuditQ(values.Details[i].second)));
  }
  // The letters of the tag are looked up as a code of the level group, and the first field of the
  // match is shown in brackets. Tags with the letters "SH", in either case, get no caption, and
  // neither do letters the group does not know.
  const std::string letters = taskmodel::AuditTagPrefix(values.Tag);
  if (task && !gbk::SameText(letters, "SH"))
    if (std::unique_ptr<taskmodel::TCode> levels =
            model::LoadCodeGroup(*task, taskmodel::AuditLevelCodeGroupName))
      if (const int at = levels->IndexOfCode(letters); at >= 0)
        TagLevelLabel->setText(AuditQ("（" + levels->FieldAt(at, 0) + "）"));
  UpdateControls();
  resize(620, 300);

  opened_.start();
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // The handler in place before is kept and put back by the destructor. Windows that take over the
  // handler must therefore be destroyed in the reverse order of their creation, or an older
  // handler would be restored over a newer one.
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *hubSheet, taskmodel::TCellRange block) {
    // A pick from a hub sheet that belongs to no report is ignored.
    taskmodel::TReport *clicked = ReportOfHubSheet(hubSheet);
    if (clicked == nullptr)
      return;
    const std::string name = PickedCellName(sheet_, *clicked, block);
    // Clicks in the first second after opening are not picks.
    if (name.empty() || opened_.elapsed() < 1000)
      return;
    // The formula gets the cell's name, while the message gets its title or label text. The click
    // itself takes the focus away from this window, so the box focused last decides.
    if (messageFocused_) {
      NoteEdit->insertPlainText(AuditQ(PickedDescription(*clicked, block, name)));
    } else {
      ExpEdit->insertPlainText(AuditQ(name));
    }
    raise();
    UpdateControls();
  });
}

TfrmEditAudit::~TfrmEditAudit() {
  // The handler installed by the constructor captures this window, so it must not stay in the
  // messenger after the window is gone.
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
}

bool TfrmEditAudit::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ExpEdit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Enter moves on to the message and is swallowed, so typing it puts no line break into the
    // formula.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      NoteEdit->setFocus();
      return true;
    }
  }
  // Of the two watched boxes the one focused last is remembered. Focus going to a button or
  // another window does not change it, so a pick on a sheet still finds its target.
  if (event->type() == QEvent::FocusIn)
    messageFocused_ = watched == NoteEdit;
  // On leaving the formula, a text for which the test returns nothing is selected whole, so that
  // typing replaces it on return. An empty formula is left alone. The event is passed on, so the
  // focus moves in any case.
  if (watched == ExpEdit && event->type() == QEvent::FocusOut) {
    const std::string text = AuditS(ExpEdit->toPlainText());
    if (!rtl::Trim(text).empty() && TestAuditExpression(compiler_, sheet_, text).empty())
      ExpEdit->selectAll();
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmEditAudit::CellPicked(const std::string &name) {
  (messageFocused_ ? NoteEdit : ExpEdit)->insertPlainText(AuditQ(name));
  UpdateControls();
}

void TfrmEditAudit::UpdateControls() {
  // The level belongs to the first kind only. For the other kind the controls are merely hidden:
  // the chosen level stays in the box and is still returned by Values.
  const bool logical = KindBox->currentIndex() == 0;
  LevelBox->setVisible(logical);
  LevelLabel->setVisible(logical);
  const std::string expression = rtl::Trim(AuditS(ExpEdit->toPlainText()));
  // OK needs both a formula and a message; blanks alone do not count. Clicking it still leads to
  // the full check in accept.
  OkButton->setEnabled(!expression.empty() && !rtl::Trim(AuditS(NoteEdit->toPlainText())).empty());
  // A message is not generated for an empty formula or for one that contains "[" anywhere, so the
  // button is off for both.
  AutoMessageButton->setEnabled(!expression.empty() && expression.find('[') == std::string::npos);
}

void TfrmEditAudit::AutoMessage() {
  // A sheet without a task counts as not monthly.
  const bool monthly = sheet_.Task && sheet_.Task->IsAccountingMonthlyTask();
  const std::string text =
      AutoAuditMessage(compiler_, sheet_, AuditS(ExpEdit->toPlainText()), monthly);
  if (text.empty()) {
    designer::common::ShowInfoTopmost(AuditNoMessageText, "提示");
    return;
  }
  NoteEdit->setPlainText(AuditQ(text));
}

void TfrmEditAudit::AutoDetails() {
  TAuditDetails rows;
  // When no rows can be made from the formula, the entries already in the grid stay as they are.
  if (!AutoDetailRows(compiler_, sheet_, AuditS(ExpEdit->toPlainText()), rows))
    return;
  // Each setItem would raise itemChanged and so start the indicator test, with a possible message
  // box for every generated row. The blocker lasts until the method returns and silences the grid
  // only, so the view still shows the new rows.
  const QSignalBlocker quiet(DetailGrid);
  DetailGrid->clearContents();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    DetailGrid->setItem(static_cast<int>(i), 0, new QTableWidgetItem(AuditQ(rows[i].first)));
    DetailGrid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(AuditQ(rows[i].second)));
  }
}

void TfrmEditAudit::EditDetailIndicator() {
  // Without a current cell the first row is edited.
  const int row = std::max(DetailGrid->currentRow(), 0);
  calc::forms::TFormulaEditRequest request;
  request.Report = &sheet_;
  request.Caption = "定义审核提示明细";
  const QTableWidgetItem *cell = DetailGrid->item(row, 1);
  std::string text = cell ? AuditS(cell->text()) : std::string();
  bool accepted = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { accepted = calc::forms::ShowFormulaEditor(request, text); });
  // No blocker here, unlike in AutoDetails: the new item raises itemChanged, so the text from the
  // editor goes through the same test as typed text.
  if (accepted)
    DetailGrid->setItem(row, 1, new QTableWidgetItem(AuditQ(text)));
}

void TfrmEditAudit::ToggleDetails() {
  const bool open = !DetailPanel->isVisible();
  DetailPanel->setVisible(open);
  DetailButton->setText(AuditQ(open ? kDetailOpen : kDetailClosed));
  // The window grows and shrinks by exactly the panel's height: from a height of 300 it asks for
  // 518 when the panel opens and for 300 again when it closes.
  resize(width(), height() + (open ? kDetailPanelHeight : -kDetailPanelHeight));
}

TAuditEdit TfrmEditAudit::Values() const {
  TAuditEdit values;
  values.Expression = AuditS(ExpEdit->toPlainText());
  values.Message = AuditS(NoteEdit->toPlainText());
  values.Kind = KindBox->currentIndex();
  values.Level = LevelBox->currentIndex() + 1;
  values.Tag = AuditS(TagEdit->text());
  values.CanEditNote = NoteCheck->isChecked();
  values.RefCells = stored_.RefCells;
  for (int row = 0; row < DetailGrid->rowCount(); ++row) {
    const QTableWidgetItem *name = DetailGrid->item(row, 0);
    const QTableWidgetItem *value = DetailGrid->item(row, 1);
    // A row counts by its name alone: one with a blank name is dropped, even if it has an
    // indicator. A name without an indicator is kept with an empty text.
    if (name && !rtl::Trim(AuditS(name->text())).empty())
      values.Details.emplace_back(AuditS(name->text()), value ? AuditS(value->text()) : "");
  }
  return values;
}

void TfrmEditAudit::accept() {
  const TAuditEdit values = Values();
  const TAuditCheck check = CheckAuditEdit(compiler_, sheet_, values, unique_);
  // A refused check leaves the window open with its input intact. The message may be empty, in
  // which case no box is shown here.
  if (!check.Passed) {
    if (!check.Message.empty())
      designer::common::ShowErrorTopmost(check.Message);
    return;
  }
  // The values that passed the check and the code made from them are kept together. EditAuditItem
  // stores this pair after the window has closed, not the current contents of the controls.
  stored_ = values;
  code_ = check.Code;
  QDialog::accept();
}

void TfrmEditAudit::reject() {
  // Only a new check drew a tag from the counter, so only then is one given back. An edited item
  // keeps the tag it came with.
  if (isNew_ && result() != QDialog::Accepted)
    AuditTagCounter().Release(1);
  isNew_ = false; // given back once
  QDialog::reject();
}

bool EditAuditItem(TDesignCompiler &compiler, taskmodel::TReport &sheet, model::TRpProject *task,
                   std::unique_ptr<taskmodel::TAuditItem> &item, int kind,
                   const TAuditDuplicateTest &unique, QWidget *parent) {
  // An empty item means a new check. The window gets a plain pointer and does not write through
  // it, so the item changes only after acceptance.
  TfrmEditAudit window(compiler, sheet, task, item.get(), kind, unique, parent);
  if (::common::widgets::RunModelessDialog(window) != QDialog::Accepted) {
    // If the window ended without passing through reject, the tag of a new check is still out.
    // Calling reject here returns it, and a second call finds isNew_ cleared and releases nothing.
    if (window.IsNew())
      window.reject();
    return false;
  }
  // The item is made only now, so a cancelled new check leaves the caller's pointer empty.
  if (!item)
    item = std::make_unique<taskmodel::TAuditItem>();
  StoreAuditEdit(window.Stored(), window.StoredCode(), *item);
  return true;
}

// --- The list --------------------------------------------------------------------------------

namespace {

// Tree nodes carry their kind, and level nodes also the tag prefix. A top node has no prefix,
// which NodePrefix reads as an empty text.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kPrefixRole = Qt::UserRole + 2;

} // namespace

TfrmEditAudit2::TfrmEditAudit2(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                               model::TRpProject *task, QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), task_(task), lists_(sheet.AuditItems) {
  setObjectName(QStringLiteral("TfrmEditAudit2"));
  setWindowTitle(AuditQ(sheet.Name + AuditListCaptionTail));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // Without a task, or if the group cannot be loaded, levels_ stays empty and the tree shows just
  // its two top nodes.
  if (task)
    levels_ = model::LoadCodeGroup(*task, taskmodel::AuditLevelCodeGroupName);

  Tree = new QTreeWidget(this);
  Tree->setHeaderHidden(true);
  Tree->setMaximumWidth(160);
  List = new QTableWidget(0, 6, this);
  List->setHorizontalHeaderLabels({AuditQ("序号"), AuditQ("审核公式"), AuditQ("提示文字"),
                                   AuditQ("错误级次"), AuditQ("审核标记"),
                                   AuditQ("允许填写审核说明")});
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->verticalHeader()->hide();
  List->setColumnWidth(0, 40);
  List->setColumnWidth(1, 220);
  List->setColumnWidth(2, 160);
  List->setColumnWidth(4, 90);
  const bool notes = task && task->Options().Option.NeedAuditNote;
  List->setColumnHidden(5, !notes);
  // The table reports cells under the resting mouse only with tracking on, and the tooltips with
  // the full text depend on that report.
  List->setMouseTracking(true);
  connect(List, &QTableWidget::cellEntered, this, [this](int row, int column) {
    if (column > 0 && List->item(row, column))
      List->setToolTip(List->item(row, column)->text());
  });

  // The top nodes by kind; below each the levels the sheet's tags use.
  std::vector<std::pair<int, std::string>> children; // order number, code
  if (levels_) {
    const std::string used =
        sheet.auditTagPreSet.empty() ? taskmodel::CollectTagPrefixes(sheet) : sheet.auditTagPreSet;
    const std::string own = task ? task->Options().AuditTagPre : std::string();
    for (int i = 0; i < levels_->CodeCount(); ++i) {
      const std::string code = levels_->CodeAt(i);
      // The task's own prefix gets a node even if no check of the sheet uses it yet, because
      // AddAudit looks for that node to show a new check.
      if (used.find(code) != std::string::npos || gbk::SameText(code, own))
        children.emplace_back(StrToIntDefault(levels_->FieldAt(i, 2), 0), code);
    }
    // Sorts by order number through exchanges: 3, 1, 2 becomes 1, 3, 2 in the first pass and 1, 2,
    // 3 in the second.
    for (std::size_t i = 0; i < children.size(); ++i)
      for (std::size_t k = i + 1; k < children.size(); ++k)
        if (children[k].first < children[i].first)
          std::swap(children[i], children[k]);
  }
  // The nodes must be made in this order: SelectNode and AddAudit use the kind as the index of the
  // top node.
  for (int kind : {0, 1}) {
    auto *top = new QTreeWidgetItem(Tree, {AuditQ(kind ? ReasonAuditName : LogicalAuditName)});
    top->setData(0, kKindRole, kind);
    for (const auto &[order, code] : children) {
      auto *child = new QTreeWidgetItem(top, {AuditQ(LevelCaption(code))});
      child->setData(0, kKindRole, kind);
      child->setData(0, kPrefixRole, AuditQ(code));
    }
    top->setExpanded(true);
  }
  connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { ShowNode(); });

  auto button = [this](const char *caption, void (TfrmEditAudit2::*work)()) {
    auto *b = new QPushButton(AuditQ(caption), this);
    connect(b, &QPushButton::clicked, this, [this, work] { (this->*work)(); });
    return b;
  };
  AddButton = button("增加审核", &TfrmEditAudit2::AddAudit);
  EditButton = button("编辑审核", &TfrmEditAudit2::EditAudit);
  DeleteButton = button("删除审核", &TfrmEditAudit2::DeleteAudits);
  ClearButton = button("清空", &TfrmEditAudit2::ClearAudits);
  ImportButton = button("导入审核公式", &TfrmEditAudit2::ImportAudits);
  ExportButton = button("导出审核公式", &TfrmEditAudit2::ExportAudits);
  CloseButton = new QPushButton(AuditQ("  退 出  "), this);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(List, &QTableWidget::cellDoubleClicked, this, [this] { EditAudit(); });
  connect(List, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  // One row dragged within the list moves it; rows dropped on the other
  // kind's node change their kind.
  List->setDragEnabled(true);
  List->setDragDropMode(QAbstractItemView::DragDrop);
  List->viewport()->installEventFilter(this);
  Tree->setAcceptDrops(true);
  Tree->setDragDropMode(QAbstractItemView::DropOnly);
  Tree->viewport()->installEventFilter(this);
  List->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto action = [this](const char *caption, std::function<void()> work) {
    auto *a = new QAction(AuditQ(caption), List);
    connect(a, &QAction::triggered, this, std::move(work));
    List->addAction(a);
  };
  action("允许填写审核说明", [this] { SetNoteFlag(true); });
  action("不允许填写审核说明", [this] { SetNoteFlag(false); });
  action("全选", [this] { List->selectAll(); });
  auto *del = new QAction(List);
  del->setShortcut(QKeySequence::Delete);
  connect(del, &QAction::triggered, this, [this] { DeleteAudits(); });
  // The action hangs on the window and not on the list, so it stays out of the context menu, which
  // is made from the list's actions.
  addAction(del);

  auto *buttons = new QHBoxLayout;
  for (QPushButton *b :
       {AddButton, EditButton, DeleteButton, ClearButton, ImportButton, ExportButton})
    buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto *body = new QHBoxLayout;
  body->addWidget(Tree);
  body->addWidget(List, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(buttons);
  resize(820, 420);
  Tree->setCurrentItem(Tree->topLevelItem(0));
  // Setting the current item shows the node only if that changes the current item; the direct call
  // fills the list in either case.
  ShowNode();
}

TfrmEditAudit2::~TfrmEditAudit2() = default;

bool TfrmEditAudit2::eventFilter(QObject *watched, QEvent *event) {
  // Drag events arrive at the viewports of the two views, not at the views themselves, so those
  // are the objects to compare with.
  const bool onList = watched == List->viewport();
  const bool onTree = watched == Tree->viewport();
  if (!onList && !onTree)
    return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto *drag = static_cast<QDropEvent *>(event);
    // Only drags that began in the list are handled here. Others go on to the view's own handling.
    if (drag->source() != List)
      return QDialog::eventFilter(watched, event);
    drag->acceptProposedAction();
    return true;
  }
  if (event->type() != QEvent::Drop)
    return QDialog::eventFilter(watched, event);
  auto *drop = static_cast<QDropEvent *>(event);
  if (drop->source() != List)
    return QDialog::eventFilter(watched, event);
  // The event was sent to the viewport, so its position fits rowAt and itemAt without conversion.
  const QPoint at = drop->position().toPoint();
  if (onList) {
    const std::vector<taskmodel::TAuditItem *> selected = SelectedItems();
    const int target = List->rowAt(at.y());
    // Moving needs exactly one selected row and a row under the mouse. Below the last row rowAt
    // gives -1, and nothing moves.
    if (selected.size() == 1 && target >= 0)
      MoveRow(List->currentRow(), target);
  } else if (const QTreeWidgetItem *node = Tree->itemAt(at)) {
    // Level nodes carry the kind of their top node, so a drop on one changes the kind as well, but
    // not the level. A drop within the same kind does nothing.
    const int kind = node->data(0, kKindRole).toInt();
    if (kind != NodeKind())
      MoveSelectedToKind(kind);
  }
  // The move has already been made in lists_. If the drag ended as a move, the list would remove
  // the dragged rows itself, so the action is set to none while the event still counts as handled.
  drop->setDropAction(Qt::IgnoreAction);
  drop->accept();
  return true;
}

std::string TfrmEditAudit2::LevelCaption(const std::string &prefix) const {
  if (!levels_)
    return prefix;
  const int at = levels_->IndexOfCode(prefix);
  // An unknown prefix is shown as it is.
  return at < 0 ? prefix : levels_->FieldAt(at, 0);
}

int TfrmEditAudit2::NodeKind() const {
  const QTreeWidgetItem *node = Tree->currentItem();
  // Without a current node the first kind is assumed.
  return node ? node->data(0, kKindRole).toInt() : 0;
}

std::string TfrmEditAudit2::NodePrefix() const {
  const QTreeWidgetItem *node = Tree->currentItem();
  return node ? AuditS(node->data(0, kPrefixRole).toString()) : std::string();
}

void TfrmEditAudit2::SelectNode(int kind, const std::string &prefix) {
  QTreeWidgetItem *top = Tree->topLevelItem(kind ? 1 : 0);
  QTreeWidgetItem *target = prefix.empty() ? top : nullptr;
  for (int i = 0; !target && i < top->childCount(); ++i)
    if (gbk::SameText(AuditS(top->child(i)->data(0, kPrefixRole).toString()), prefix))
      target = top->child(i);
  Tree->setCurrentItem(target);
  // Called even though setCurrentItem may already have done it: if the node was current before, no
  // signal comes, and rows changed in lists_ would stay stale.
  ShowNode();
}

void TfrmEditAudit2::ShowNode() {
  if (Tree->currentItem())
    shown_ = lists_.Shown(NodeKind(), NodePrefix());
  List->setRowCount(static_cast<int>(shown_.size()));
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    const taskmodel::TAuditItem &item = *shown_[i];
    const int row = static_cast<int>(i);
    List->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    List->setItem(row, 1, new QTableWidgetItem(AuditQ(item.zz)));
    List->setItem(row, 2, new QTableWidgetItem(AuditQ(item.note)));
    List->setItem(row, 3, new QTableWidgetItem(AuditQ(std::to_string(item.level) + "级错误")));
    List->setItem(row, 4, new QTableWidgetItem(AuditQ(item.audittag)));
    List->setItem(row, 5, new QTableWidgetItem(AuditQ(item.canEditAuditNote ? "是" : "否")));
  }
  UpdateActions();
}

void TfrmEditAudit2::UpdateActions() {
  const bool selected = !List->selectionModel()->selectedRows().isEmpty();
  EditButton->setEnabled(selected);
  DeleteButton->setEnabled(selected);
  ClearButton->setEnabled(List->rowCount() > 0);
  // Export looks at the whole kind and not at the rows shown, because ExportTo falls back to all
  // checks of the kind.
  ExportButton->setEnabled(!lists_.Kind(NodeKind()).empty());
}

std::vector<taskmodel::TAuditItem *> TfrmEditAudit2::SelectedItems() const {
  std::vector<int> rows;
  for (const QModelIndex &index : List->selectionModel()->selectedRows())
    rows.push_back(index.row());
  // The selection model gives rows in no promised order. Sorting makes the items follow the list,
  // which matters for the export.
  std::sort(rows.begin(), rows.end());
  std::vector<taskmodel::TAuditItem *> items;
  for (int row : rows)
    if (row < static_cast<int>(shown_.size()))
      items.push_back(shown_[static_cast<std::size_t>(row)]);
  return items;
}

namespace {

// The list's watcher hears of the check's window for as long as it is open.
class TItemWindowOpen {
public:
  // The watcher is kept by reference, so the function has to outlive this object. Reporting the
  // end from the destructor covers an exception from the dialog too.
  explicit TItemWindowOpen(const std::function<void(bool)> &watch) : watch_(watch) {
    if (watch_)
      watch_(true);
  }
  ~TItemWindowOpen() {
    if (watch_)
      watch_(false);
  }
  TItemWindowOpen(const TItemWindowOpen &) = delete;
  TItemWindowOpen &operator=(const TItemWindowOpen &) = delete;

private:
  const std::function<void(bool)> &watch_;
};

} // namespace

void TfrmEditAudit2::AddAudit() {
  const int kind = Tree->currentItem() ? NodeKind() : 0;
  std::unique_ptr<taskmodel::TAuditItem> item;
  bool added = false;
  ::common::widgets::RunWithWindowHidden(*this, [&] {
    const TItemWindowOpen open(ItemWindowOpen);
    added = EditAuditItem(
        compiler_, sheet_, task_, item, kind,
        [this](const std::string &text) { return !lists_.HasExpression(text, nullptr, false); },
        this);
  });
  if (!added)
    return;
  // The kind is read from the accepted item, since it can be changed in the dialog, and before the
  // move on the next line empties the pointer.
  const int itemKind = item->kind ? 1 : 0;
  lists_.AddNew(std::move(item));
  const std::string own = task_ ? task_->Options().AuditTagPre : std::string();
  QTreeWidgetItem *top = Tree->topLevelItem(itemKind);
  QTreeWidgetItem *node = nullptr;
  for (int i = 0; levels_ && !own.empty() && i < top->childCount(); ++i)
    if (gbk::SameText(AuditS(top->child(i)->data(0, kPrefixRole).toString()), own))
      node = top->child(i);
  Tree->setCurrentItem(node);
  if (node) {
    ShowNode();
    // The new check is expected at the end of its node's rows, so the last row is selected.
    List->selectRow(List->rowCount() - 1);
  } else {
    UpdateActions();
  }
}

void TfrmEditAudit2::EditAudit() {
  const std::vector<taskmodel::TAuditItem *> selected = SelectedItems();
  if (selected.size() >= 2) {
    designer::common::ShowErrorTopmost("一次只能编辑一条审核公式!");
    return;
  }
  if (selected.empty())
    return;
  taskmodel::TAuditItem *target = selected.front();
  const int row = List->currentRow();
  // The dialog works on a copy, so a cancelled edit leaves the item in lists_ untouched.
  auto copy = std::make_unique<taskmodel::TAuditItem>();
  copy->Assign(*target);
  bool edited = false;
  ::common::widgets::RunWithWindowHidden(*this, [&] {
    const TItemWindowOpen open(ItemWindowOpen);
    edited = EditAuditItem(
        compiler_, sheet_, task_, copy, NodeKind(),
        [this, target](const std::string &text) {
          // The stored item is passed, not the copy: the lists know only the former.
          return !lists_.HasExpression(text, target, false);
        },
        this);
  });
  if (!edited)
    return;
  const bool oldKind = target->kind;
  target->Assign(*copy);
  // The copied kind is undone first, so that the item still matches the list it stands in when
  // ChangeKind moves it to the other one. Setting the new kind directly would leave it in the
  // wrong list.
  target->kind = oldKind;
  if (copy->kind != oldKind)
    lists_.ChangeKind(target, copy->kind ? 1 : 0);
  ShowNode();
  // The row may be gone after a change of kind: if the last of three checks moved away, row 2 no
  // longer exists and nothing is selected.
  if (row >= 0 && row < List->rowCount())
    List->selectRow(row);
}

void TfrmEditAudit2::DeleteAudits() {
  const std::vector<taskmodel::TAuditItem *> selected = SelectedItems();
  if (selected.empty())
    return;
  const std::string question = selected.size() == 1
                                   ? "确实要删除\"" + selected.front()->note + "\"吗?"
                                   : "确实要删除选中的" + std::to_string(selected.size()) + "条吗?";
  if (!designer::common::AskYesNoTopmost(question))
    return;
  lists_.Remove(selected);
  ShowNode();
}

void TfrmEditAudit2::ClearAudits() {
  if (!designer::common::AskYesNoTopmost("确实要清空吗?"))
    return;
  lists_.ClearKind(NodeKind());
  ShowNode();
}

void TfrmEditAudit2::SetNoteFlag(bool on) {
  for (taskmodel::TAuditItem *item : SelectedItems())
    item->canEditAuditNote = on;
  ShowNode();
}

void TfrmEditAudit2::MoveRow(int from, int to) {
  lists_.MoveShown(NodeKind(), NodePrefix(), from, to);
  ShowNode();
  if (to >= 0 && to < List->rowCount())
    List->selectRow(to);
}

void TfrmEditAudit2::MoveSelectedToKind(int kind) {
  // Items that already have the kind are passed over, so ChangeKind is called only for a real
  // change.
  for (taskmodel::TAuditItem *item : SelectedItems())
    if ((item->kind ? 1 : 0) != kind)
      lists_.ChangeKind(item, kind);
  SelectNode(kind);
}

bool TfrmEditAudit2::ExportTo(const std::string &path) {
  std::vector<taskmodel::TAuditItem *> items = SelectedItems();
  // One selected row, or none, exports every check of the kind; two or more export just the
  // selection.
  if (items.size() < 2)
    items = lists_.Shown(NodeKind());
  std::string refused;
  const std::string text = TAuditWorkLists::ExportText(items, refused);
  // One check that cannot be written as a line of the text stops the whole export before the file
  // is touched.
  if (!refused.empty()) {
    designer::common::ShowErrorTopmost("审核公式" + refused + "的内容含有制表符或换行符,无法导出!");
    return false;
  }
  try {
    fs::ReplaceFile(path, text);
  } catch (const std::exception &error) {
    designer::common::ShowErrorTopmost(std::string("导出审核公式失败:") + error.what());
    return false;
  }
  designer::common::ShowInfoTopmost("已成功导出到" + fs::ShownPath(path), "提示");
  return true;
}

void TfrmEditAudit2::ExportAudits() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(AuditQ("文本文件 (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // For a sheet ZB01 the dialog proposes "sh_ZB01.txt".
  dialog.selectFile(AuditQ("sh_" + sheet_.Name + ".txt"));
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  ExportTo(fs::FromNative(dialog.selectedFiles().first().toUtf8().toStdString()));
}

void TfrmEditAudit2::ImportFrom(const std::string &path) {
  const std::optional<std::string> text = fs::ReadFile(path);
  if (!text) {
    designer::common::ShowErrorTopmost("文件" + fs::ShownPath(path) + "不能读出!");
    return;
  }
  const std::string prefix = task_ ? TaskAuditTagPrefix(*task_) : taskmodel::DefaultAuditTagPrefix;
  const TImportResult result = lists_.Import(
      compiler_, sheet_, *text, prefix, [this](const TImportQuestion &question, bool &reuse) {
        QMessageBox box(QMessageBox::Question, AuditQ("提示"), AuditQ(ImportConflictText(question)),
                        QMessageBox::NoButton, this);
        QPushButton *overwrite = box.addButton(AuditQ("覆盖"), QMessageBox::AcceptRole);
        QPushButton *keep = box.addButton(AuditQ("保留"), QMessageBox::AcceptRole);
        box.addButton(AuditQ("跳过"), QMessageBox::RejectRole);
        box.setDefaultButton(overwrite);
        auto *same = new QCheckBox(AuditQ("其他重复项采用相同处理"), &box);
        box.setCheckBox(same);
        ::common::widgets::RunDialog(box);
        reuse = same->isChecked();
        if (box.clickedButton() == overwrite)
          return TImportAnswer::Overwrite;
        // Whatever is not one of the first two buttons counts as skipping, including closing the
        // box with Escape, so no existing check is replaced by accident.
        return box.clickedButton() == keep ? TImportAnswer::Keep : TImportAnswer::Skip;
      });
  if (!result.Errors.empty()) {
    // Errors take precedence: the number of imported checks is not shown when some lines failed.
    // Without a window for the whole list, only the first error is named.
    if (ShowErrors)
      ShowErrors(result.Errors, "以下审核公式导入不成功:");
    else
      designer::common::ShowErrorTopmost("以下审核公式导入不成功:\r\n" + result.Errors.front());
  } else if (result.Imported > 0) {
    designer::common::ShowInfoTopmost("成功导入" + std::to_string(result.Imported) + "条审核公式!",
                                      "提示");
  }
  // Runs after errors as well, since some checks may have come in all the same.
  ShowNode();
}

void TfrmEditAudit2::ImportAudits() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(AuditQ("文本文件 (*.txt)"));
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  ImportFrom(fs::FromNative(dialog.selectedFiles().first().toUtf8().toStdString()));
}

bool TfrmEditAudit2::AskToClose() {
  // Cancel keeps the window open and touches nothing. Yes stores the lists in the sheet, No drops
  // them, and saved_ tells EditSheetAuditList which of the two happened.
  const int answer = designer::common::AskTopmost("审核公式已修改,是否保存设置?", "修改确认",
                                                  lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
  if (answer == lib::IDCANCEL)
    return false;
  if (answer == lib::IDYES) {
    lists_.SaveTo(compiler_, sheet_);
    saved_ = true;
  } else {
    lists_.Discard();
    saved_ = false;
  }
  return true;
}

// The exit button, Escape and the title bar's close button all end here, because QDialog turns a
// close into reject. If the question is cancelled, the window stays open.
void TfrmEditAudit2::reject() {
  if (AskToClose())
    QDialog::reject();
}

bool EditSheetAuditList(
    TDesignCompiler &compiler, taskmodel::TReport &sheet, model::TRpProject *task,
    const std::function<void(const std::vector<std::string> &, const std::string &)> &showErrors,
    QWidget *parent, std::function<void(bool open)> itemWindowOpen) {
  // Both preparations must come before the window is built, because its constructor takes the
  // sheet's checks into lists_ and draws the tree from their tags. Formulas untagged later would
  // not reach the list in that form.
  if (task)
    NoteTaskAuditTags(*task);
  UntagAuditFormulas(sheet);
  TfrmEditAudit2 window(compiler, sheet, task, parent);
  window.ShowErrors = showErrors;
  window.ItemWindowOpen = std::move(itemWindowOpen);
  ::common::widgets::RunModelessDialog(window);
  return window.Saved();
}

} // namespace designer::formula::forms

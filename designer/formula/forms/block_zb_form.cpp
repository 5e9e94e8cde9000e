/*
 * Shows a block of sheet cells as a grid of indicator names that can be typed, pasted, picked on
 * the sheet or built in the indicator dialog, and applies them together when the window closes.
 * PickBlockIndicators checks the block and runs the window. grid_ holds the texts and the current
 * entry, while the table widget mirrors them. Every route in updates both and sets modified_,
 * which reject() reads to decide whether to ask before closing. filling_ must be set around writes
 * by the code, so that the table's signals are not taken for user input.
 */
#include "designer/formula/forms/block_zb_form.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/forms/edit_zb_form.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::formula::forms {

namespace {

// An entry's editor: the text and the ellipsis button that opens the
// indicator dialog.
class TEntryEditor : public QWidget {
public:
  TEntryEditor(QWidget *parent, std::function<void()> ellipsis) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Edit = new QLineEdit(this);
    Edit->setFrame(false);
    auto *button = new QToolButton(this);
    button->setText(QStringLiteral("..."));
    button->setObjectName(QStringLiteral("EllipsisButton"));
    layout->addWidget(Edit, 1);
    layout->addWidget(button);
    // The view gives the focus to the editor widget as a whole; the proxy passes it on to the line
    // edit, so the key that opened the editor and those after it land in the text.
    setFocusProxy(Edit);
    // The editor is the connection's context, so the callback goes when the editor is destroyed.
    connect(button, &QToolButton::clicked, this, std::move(ellipsis));
  }
  QLineEdit *Edit = nullptr;
};

// A subclass is needed because state() and EditingState are protected in QAbstractItemView, so the
// form cannot test for an open editor from outside.
class TBlockZbTable : public QTableWidget {
public:
  TBlockZbTable(int rows, int cols, QWidget *parent) : QTableWidget(rows, cols, parent) {}
  // The typed text is in the entry already (each key commits it); the
  // editor only goes.
  void EndEdit() {
    if (state() == QAbstractItemView::EditingState)
      closePersistentEditor(currentItem());
  }
};

class TEntryDelegate : public QStyledItemDelegate {
public:
  // The form is the QObject parent and deletes the delegate; setItemDelegate takes no ownership.
  TEntryDelegate(TGetBlockZbForm &form) : QStyledItemDelegate(&form), form_(form) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                        const QModelIndex &index) const override {
    const int row = index.row();
    const int col = index.column();
    // Row and column are captured by value because EditEntry closes this editor while it runs and
    // still needs the position afterwards.
    auto *editor = new TEntryEditor(parent, [this, row, col] { form_.EditEntry(row, col); });
    // Each key reaches the entry at once, so the text is never held back
    // in an open editor when a pick, a paste or the close comes.
    connect(editor->Edit, &QLineEdit::textEdited, editor,
            [this, editor] { emit const_cast<TEntryDelegate *>(this)->commitData(editor); });
    return editor;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    static_cast<TEntryEditor *>(editor)->Edit->setText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override {
    // This makes the table emit itemChanged, which leads to TakeTyped and so into grid_.
    model->setData(index, static_cast<TEntryEditor *>(editor)->Edit->text(), Qt::EditRole);
  }
  // The frame follows grid_.Row and grid_.Col, not the table's own current cell, so it stays on
  // the last entry when a cell that is no entry is clicked.
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    TBlockZbGrid &grid = form_.Entries();
    if (index.row() != grid.Row || index.column() != grid.Col || !grid.HasCurrent())
      return;
    // The current entry: a red frame two pixels wide just outside the cell.
    painter->save();
    painter->setPen(QPen(Qt::red, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
  }

private:
  TGetBlockZbForm &form_;
};

} // namespace

TGetBlockZbForm::TGetBlockZbForm(TDesignCompiler &compiler, model::TRPForm &sheet,
                                 taskmodel::TReport &source, std::string allowed,
                                 const model::TSel &block, QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), source_(source),
      allowed_(std::move(allowed)), grid_(sheet, block) {
  setObjectName(QStringLiteral("TGetBlockZbForm"));
  setWindowTitle(gbk::ToQString("批量指标拾取"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // EndEdit() casts Grid back to TBlockZbTable, so no other table class may be created here.
  Grid = new TBlockZbTable(grid_.Rows(), grid_.Cols(), this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->setItemDelegate(new TEntryDelegate(*this));
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                        QAbstractItemView::EditKeyPressed);
  int width = 0;
  for (int c = 0; c < grid_.Cols(); ++c) {
    Grid->setColumnWidth(c, grid_.ColWidth(c));
    width += grid_.ColWidth(c);
  }
  int height = 0;
  for (int r = 0; r < grid_.Rows(); ++r) {
    Grid->setRowHeight(r, grid_.RowHeight(r));
    height += grid_.RowHeight(r);
  }
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(Grid);
  aPaste = new QAction(gbk::ToQString("粘贴"), this);
  aPaste->setObjectName(QStringLiteral("aPaste"));
  aPaste->setShortcut(QKeySequence::Paste);
  aPaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(aPaste);
  connect(aPaste, &QAction::triggered, this, &TGetBlockZbForm::PasteLines);
  Fill();
  connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    if (!filling_)
      TakeTyped(item->row(), item->column());
  });
  // Cells that are not selectable leave the current entry as it was. The whole viewport is
  // repainted because the frame has to vanish from the old cell as well as appear on the new one.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    if (filling_ || !grid_.Selectable(row, col))
      return;
    grid_.Row = row;
    grid_.Col = col;
    Grid->viewport()->update();
  });
  // The margins leave room around the cells, with a minimum of 350 by 120. Columns totalling 240
  // and rows totalling 100 give 285 and 150, so the window opens at 350 by 150.
  resize(std::max(350, 45 + width), std::max(120, 50 + height));
}

TGetBlockZbForm::~TGetBlockZbForm() = default;

void TGetBlockZbForm::Fill() {
  filling_ = true;
  for (int r = 0; r < grid_.Rows(); ++r)
    for (int c = 0; c < grid_.Cols(); ++c) {
      const TBlockZbEntry &entry = grid_.At(r, c);
      auto *item = new QTableWidgetItem(gbk::ToQString(entry.Text));
      if (grid_.Selectable(r, c)) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
      } else {
        item->setFlags(Qt::NoItemFlags);
        if (r == 0 || c == 0)
          item->setBackground(palette().button());
      }
      Grid->setItem(r, c, item);
    }
  // Cleared before ShowCurrent, which sets and clears the same flag itself; the flag does not
  // nest.
  filling_ = false;
  ShowCurrent();
}

void TGetBlockZbForm::ShowCurrent() {
  if (!grid_.HasCurrent())
    return;
  filling_ = true;
  Grid->setCurrentCell(grid_.Row, grid_.Col);
  filling_ = false;
  Grid->viewport()->update();
}

std::string TGetBlockZbForm::EntryText(int row, int col) const {
  const QTableWidgetItem *item = Grid->item(row, col);
  return item ? gbk::FromQString(item->text()) : std::string();
}

// Runs on each key through commitData. modified_ stays set even if the user types the old text
// back.
void TGetBlockZbForm::TakeTyped(int row, int col) {
  if (!grid_.Selectable(row, col))
    return;
  grid_.At(row, col).Text = EntryText(row, col);
  modified_ = true;
}

void TGetBlockZbForm::EndEdit() {
  static_cast<TBlockZbTable *>(Grid)->EndEdit();
}

void TGetBlockZbForm::CellPicked(const std::string &name) {
  if (name.empty() || !grid_.HasCurrent())
    return;
  EndEdit();
  // An empty string means the name is accepted. A refused name leaves the entry and modified_
  // untouched.
  if (const std::string refusal = CheckPickedZbName(compiler_, sheet_.Report(), name, allowed_);
      !refusal.empty()) {
    designer::common::ShowErrorTopmost(refusal);
    return;
  }
  // The position is kept before Picked, so the name is shown in the cell that was current when it
  // came, wherever Picked leaves Row and Col. ShowCurrent then follows grid_.
  const int row = grid_.Row;
  const int col = grid_.Col;
  grid_.Picked(name);
  filling_ = true;
  Grid->item(row, col)->setText(gbk::ToQString(name));
  filling_ = false;
  modified_ = true;
  ShowCurrent();
}

void TGetBlockZbForm::PasteLines() {
  EndEdit();
  const std::string text = gbk::FromQString(QApplication::clipboard()->text());
  if (grid_.Paste(text) == 0)
    return;
  modified_ = true;
  filling_ = true;
  // Row 0 and column 0 are skipped as headings; the rest is reread from grid_, which has already
  // taken the lines.
  for (int r = 1; r < grid_.Rows(); ++r)
    for (int c = 1; c < grid_.Cols(); ++c)
      if (grid_.Selectable(r, c))
        Grid->item(r, c)->setText(gbk::ToQString(grid_.At(r, c).Text));
  filling_ = false;
}

void TGetBlockZbForm::EditEntry(int row, int col) {
  if (!grid_.Selectable(row, col))
    return;
  TBlockZbEntry &entry = grid_.At(row, col);
  // One working indicator is kept per sheet cell, so opening the dialog again continues from it.
  // The first time it copies the name, caption and method of the cell's linked indicator, or
  // starts blank if there is none.
  auto found = items_.find(entry.Cell);
  if (found == items_.end()) {
    auto zb = std::make_unique<taskmodel::TZb>();
    const taskmodel::TDataCell *data = entry.Cell->Data().Def();
    if (const auto *own = dynamic_cast<const taskmodel::TZb *>(data->LinkedObject.get())) {
      zb->Name = own->Name;
      zb->Caption = own->Caption;
      zb->Method = own->Method;
    }
    found = items_.emplace(entry.Cell, std::move(zb)).first;
  }
  taskmodel::TZb &zb = *found->second;
  EndEdit();
  // The text in the table wins over the stored name, since it may have been typed, pasted or
  // picked since.
  zb.Name = EntryText(row, col);
  zb.Caption = model::CellCaptionOf(*entry.Cell->Data().Def());
  bool accepted = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { accepted = EditZbFormula(compiler_, source_, zb, parentWidget()); });
  if (!accepted)
    return;
  entry.Text = zb.Name;
  filling_ = true;
  Grid->item(row, col)->setText(gbk::ToQString(zb.Name));
  filling_ = false;
  modified_ = true;
}

// Escape and the close button both arrive here. Unchanged entries close as accepted, and answering
// no discards the edits. If applying fails, the window stays open with applied_ still false, so
// the next close asks again.
void TGetBlockZbForm::reject() {
  EndEdit();
  if (modified_ && !applied_) {
    if (!designer::common::AskYesNoTopmost(BlockZbChangedText)) {
      discarded_ = true;
      done(QDialog::Rejected);
      return;
    }
    if (const std::string message = ApplyBlockIndicators(compiler_, source_, grid_, items_);
        !message.empty()) {
      designer::common::ShowErrorTopmost(message);
      return;
    }
    applied_ = true;
  }
  done(QDialog::Accepted);
}

void TGetBlockZbForm::showEvent(QShowEvent *event) {
  // The hold lasts from show to hide, so the callback, which captures this window, is released
  // whenever the window is not visible.
  pick_.Hold(sheet_.Report(), [this](const std::string &name) { CellPicked(name); });
  QDialog::showEvent(event);
}

void TGetBlockZbForm::hideEvent(QHideEvent *event) {
  pick_.Release();
  QDialog::hideEvent(event);
}

// Returns false if the block is refused or the edits are discarded. Closing without changes
// returns true with *applied false, so a caller that must know whether the sheet was written needs
// applied.
bool PickBlockIndicators(TDesignCompiler &compiler, const std::string &caption,
                         model::TRPForm &sheet, taskmodel::TReport &source,
                         const std::string &allowed, bool *applied, QWidget *parent) {
  if (applied)
    *applied = false;
  const model::TRPdatagrid &grid = sheet.Grid();
  // Without a block selection the current cell serves as a block of one: row 4, column 2 gives {4,
  // 4, 2, 2}.
  const model::TSel block = grid.HasBlockSelection() ? grid.Sel()
                                                     : model::TSel{grid.CurRow(), grid.CurRow(),
                                                                   grid.CurCol(), grid.CurCol()};
  if (const std::string refusal = TBlockZbGrid::CheckBlock(grid, block); !refusal.empty()) {
    designer::common::ShowErrorTopmost(refusal);
    return false;
  }
  TGetBlockZbForm form(compiler, sheet, source, allowed, block, parent);
  form.setWindowTitle(gbk::ToQString(caption));
  ::common::widgets::RunModelessDialog(form);
  if (applied)
    *applied = form.Applied();
  return !form.Discarded();
}

} // namespace designer::formula::forms

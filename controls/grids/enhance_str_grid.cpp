/*
 * Draws a grid of GBK texts and lets the user edit one current cell through an editor laid over
 * it. Mouse and key events end in SetCurrent or ShowEditor; ShowEditor makes the editor load the
 * cell, and from then on a change of its text is written straight back to cells_. Grid and editor
 * share col_, row_ and options_, so the editor is hidden before the current cell moves and loaded
 * again after. Reshape has to follow a change of the row, column or fixed counts.
 */
#include "controls/grids/enhance_str_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "controls/grids/string_cells_model.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

// --- The editor --------------------------------------------------------------

TEnhanceGridInplaceEdit::TEnhanceGridInplaceEdit(TEnhanceStrGrid &grid)
    : TGridInplaceEdit(grid.viewport()), grid_(grid) {
  // Writes to cells_ directly, because the grid's SetCells would call LoadCell again and replace
  // original_. setText raises this signal too, so OnChange also runs for texts changed by LoadCell
  // or Esc, not just for typing.
  connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
    grid_.cells_.SetCells(grid_.col_, grid_.row_, gbk::FromQString(text));
    if (grid_.OnChange)
      grid_.OnChange(&grid_);
  });
}

void TEnhanceGridInplaceEdit::LoadCell() {
  TEditStyle style = TEditStyle::esSimple;
  bool readOnly = false;
  if (grid_.OnGetEditStyle)
    grid_.OnGetEditStyle(style, readOnly);
  DropDownCount = grid_.dropDownCount_;
  SetEditStyle(style);
  setReadOnly(readOnly);
  original_ = grid_.CurValue();
  const QString text = gbk::ToQString(original_);
  // setText clears the undo history and moves the cursor to the end, so an equal text is left
  // alone.
  if (this->text() != text)
    setText(text);
}

std::vector<std::string> TEnhanceGridInplaceEdit::ListItems() {
  std::vector<std::string> items;
  if (grid_.OnGetValueList)
    grid_.OnGetValueList(items);
  return items;
}

void TEnhanceGridInplaceEdit::AcceptListText(const std::string &text) {
  if (!(grid_.options_ & goEditing))
    return;
  // The handler runs before the new text is stored, so CurValue still gives the old one there.
  // SetCurValue then reloads the editor, whose text change, if there is one, raises OnChange.
  if (grid_.OnListValueChanged)
    grid_.OnListValueChanged(&grid_);
  grid_.SetCurValue(text);
}

void TEnhanceGridInplaceEdit::ButtonClicked() {
  if (grid_.OnBtnNotify)
    grid_.OnBtnNotify(this);
}

bool TEnhanceGridInplaceEdit::HandleKey(QKeyEvent *event) {
  // The class library's own keys: Esc takes the edit back, Enter ends it.
  if (event->key() == Qt::Key_Escape) {
    // Restoring through setText is enough, since textChanged puts the old text back into the cell.
    // Enter stores nothing because the cell already holds the text.
    setText(gbk::ToQString(original_));
    grid_.HideEditor();
    return true;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    grid_.HideEditor();
    return true;
  }
  return false;
}

void TEnhanceGridInplaceEdit::ForwardKey(QKeyEvent *event) {
  // The page keys move by one row, just as the arrows do.
  grid_.MoveBy(0, event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp ? -1 : 1);
}

void TEnhanceGridInplaceEdit::ListCreated(TPopupListbox &list) {
  if (!grid_.OnDrawListItem)
    return;
  list.FixedItemHeight = TEnhanceStrGrid::kOwnerDrawnItemHeight;
  list.DrawItem = [this](QPainter &painter, int index, const QRect &rect, QStyle::State state) {
    grid_.OnDrawListItem(painter, index, rect, state);
  };
}

// --- The grid ----------------------------------------------------------------

TEnhanceStrGrid::TEnhanceStrGrid(QWidget *parent) : QTableView(parent), cells_(5, 5) {
  model_ = SetUpCellGrid(
      *this, [this] { return cells_.RowCount(); }, [this] { return cells_.ColCount(); },
      [this](int col, int row) { return cells_.Cells(col, row); },
      [this](QPainter &painter, const QRect &rect, int col, int row) {
        DrawCell(painter, rect, col, row);
      });
  horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
  verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  Reshape();
}

TEnhanceStrGrid::~TEnhanceStrGrid() = default;

void TEnhanceStrGrid::Reshape() {
  model_->Reset();
  // Keeps the current cell out of the fixed columns where it can: with 5 columns and 1 fixed the
  // range is 1 to 4, so a cut to 3 columns moves column 4 to 2. Bounding the two limits separately
  // keeps the lower from passing the upper, which std::clamp requires; with no columns they are -1
  // and 0.
  col_ = std::clamp(col_, std::min(fixedCols_, ColCount() - 1), std::max(ColCount() - 1, 0));
  row_ = std::clamp(row_, std::min(fixedRows_, RowCount() - 1), std::max(RowCount() - 1, 0));
  PlaceEditor();
  viewport()->update();
}

void TEnhanceStrGrid::SetColCount(int count) {
  cells_.SetColCount(count);
  Reshape();
}

void TEnhanceStrGrid::SetRowCount(int count) {
  cells_.SetRowCount(count);
  Reshape();
}

void TEnhanceStrGrid::SetFixedCols(int count) {
  fixedCols_ = std::max(count, 0);
  Reshape();
}

void TEnhanceStrGrid::SetFixedRows(int count) {
  fixedRows_ = std::max(count, 0);
  Reshape();
}

void TEnhanceStrGrid::SetCells(int col, int row, const std::string &text) {
  cells_.SetCells(col, row, text);
  if (editorMode_ && col == col_ && row == row_)
    editor_->LoadCell();
  viewport()->update();
}

void TEnhanceStrGrid::DeleteRowInZone(int row) {
  cells_.DeleteRowInZone(row, fixedRows_);
  if (editorMode_)
    editor_->LoadCell();
  viewport()->update();
}

// Both flags together (3) open the editor, a value without goEditing closes it, and goEditing
// alone (1) leaves it as it is.
void TEnhanceStrGrid::SetOptions(unsigned options) {
  options_ = options;
  if ((options_ & goEditing) && (options_ & goAlwaysShowEditor))
    ShowEditor();
  else if (!(options_ & goEditing))
    HideEditor();
}

bool TEnhanceStrGrid::SetCurrent(int col, int row) {
  if (col < fixedCols_ || row < fixedRows_ || col >= ColCount() || row >= RowCount())
    return false;
  if (col == col_ && row == row_)
    return true;
  // Read before HideEditor, which clears editorMode_. The editor goes before col_ and row_ change
  // because its text is stored in whatever cell they name.
  const bool keepEditor = editorMode_ && (options_ & goAlwaysShowEditor);
  HideEditor();
  col_ = col;
  row_ = row;
  scrollTo(model_->index(row, col));
  if (keepEditor)
    ShowEditor();
  viewport()->update();
  return true;
}

void TEnhanceStrGrid::SetCurValue(const std::string &text) {
  SetCells(col_, row_, text);
}

void TEnhanceStrGrid::SetDefaultDropDownCount(int count) {
  if (count >= 1)
    dropDownCount_ = count;
}

void TEnhanceStrGrid::ShowEditor() {
  if (!(options_ & goEditing) || col_ < fixedCols_ || row_ < fixedRows_ || col_ >= ColCount() ||
      row_ >= RowCount())
    return;
  if (!editor_)
    editor_ = new TEnhanceGridInplaceEdit(*this);
  // PlaceEditor does nothing while editorMode_ is false, so the flag is set first.
  editorMode_ = true;
  editor_->LoadCell();
  PlaceEditor();
  editor_->show();
  editor_->setFocus();
}

void TEnhanceStrGrid::HideEditor() {
  if (!editorMode_)
    return;
  editorMode_ = false;
  editor_->CloseUp(false);
  // Hiding a widget takes its focus away, so this is asked before. The grid takes the focus over
  // just when the editor had it, so that the keys go on working.
  const bool hadFocus = editor_->hasFocus();
  editor_->hide();
  if (hadFocus)
    setFocus();
  viewport()->update();
}

QRect TEnhanceStrGrid::CellRect(int col, int row) const {
  return visualRect(model_->index(row, col));
}

// Leaves one pixel free at the right and bottom, where DrawCell draws the cell's lines.
void TEnhanceStrGrid::PlaceEditor() {
  if (editor_ && editorMode_)
    editor_->setGeometry(CellRect(col_, row_).adjusted(0, 0, -1, -1));
}

void TEnhanceStrGrid::MoveBy(int dcol, int drow) {
  SetCurrent(col_ + dcol, row_ + drow);
}

// Goes through SetOptions so that the answer acts at once on an open editor. Without a handler the
// options stay as they are.
void TEnhanceStrGrid::QueryReadOnly() {
  if (!OnQueryReadOnly)
    return;
  bool readOnly = false;
  OnQueryReadOnly(readOnly);
  if (readOnly)
    SetOptions(options_ & ~goEditing);
  else
    SetOptions(options_ | goEditing);
}

void TEnhanceStrGrid::DrawCell(QPainter &painter, const QRect &rect, int col, int row) {
  const bool fixed = col < fixedCols_ || row < fixedRows_;
  const bool current = !fixed && col == col_ && row == row_;
  const QPalette &pal = palette();
  painter.fillRect(rect, fixed     ? pal.color(QPalette::Button)
                         : current ? pal.color(QPalette::Highlight)
                                   : pal.color(QPalette::Base));
  painter.setPen(fixed ? pal.color(QPalette::Dark) : pal.color(QPalette::Midlight));
  painter.drawLine(rect.topRight(), rect.bottomRight());
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  if (fixed) {
    // The light lines stop one pixel short, so the dark ones keep the corners and the cell looks
    // raised.
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
    painter.drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
  }
  painter.setPen(current ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   gbk::ToQString(Cells(col, row)));
}

// A click on another cell makes it current, and a click on the current cell opens the editor. The
// event is not passed to QTableView, so its own selection handling stays out.
void TEnhanceStrGrid::mousePressEvent(QMouseEvent *event) {
  QueryReadOnly();
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || event->button() != Qt::LeftButton)
    return;
  setFocus();
  if (index.column() == col_ && index.row() == row_) {
    ShowEditor();
    return;
  }
  SetCurrent(index.column(), index.row());
}

void TEnhanceStrGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  QueryReadOnly();
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && index.column() == col_ && index.row() == row_)
    ShowEditor();
}

void TEnhanceStrGrid::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Up:
    return MoveBy(0, -1);
  case Qt::Key_Down:
    return MoveBy(0, 1);
  case Qt::Key_Left:
    return MoveBy(-1, 0);
  case Qt::Key_Right:
  case Qt::Key_Tab:
    return MoveBy(1, 0);
  case Qt::Key_F2:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return ShowEditor();
  default:
    break;
  }
  const QString text = event->text();
  // Shortcuts such as Ctrl+A give control characters below 32, which must not start an edit.
  if (text.isEmpty() || text.at(0).unicode() < 32)
    return;
  QueryReadOnly();
  if (!(options_ & goEditing))
    return;
  // A typed character starts an edit that replaces the cell's text.
  ShowEditor();
  // Whether the cell is read-only is known after ShowEditor, since LoadCell asks the owner; such a
  // cell opens but the character is dropped. Otherwise insert replaces the selection and reaches
  // cells_ through textChanged.
  if (editor_ && !editor_->isReadOnly()) {
    editor_->selectAll();
    editor_->insert(text);
  }
}

void TEnhanceStrGrid::scrollContentsBy(int dx, int dy) {
  // The base class moves the cells first, so that CellRect gives the new place afterwards.
  QTableView::scrollContentsBy(dx, dy);
  PlaceEditor();
}

void TEnhanceStrGrid::updateGeometries() {
  QTableView::updateGeometries();
  PlaceEditor();
}

} // namespace controls

/*
 * Shows TPropertyRows in a table view with one editor widget that is laid over the value cell of
 * the current row. Typing goes straight into the rows, while commits, list choices and moves go
 * through the grid, which changes the rows and then calls Refresh to bring the view and the editor
 * back in line. Refresh loads the editor from the current row and places it, so code that changes
 * rows_ directly must see to that itself. Changes of scrolling, size and column width only place
 * the editor again. The owner's handlers can add list items, draw over cells and refuse values.
 */
#include "controls/grids/property_view.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "controls/grids/string_cells_model.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"

namespace controls {

namespace {

const QColor kNavy(0, 0, 0x80);

// The frame is one pixel wide and black, but turns white around pure black so that the swatch
// keeps a visible edge.
void DrawSwatch(QPainter &painter, const QRect &square, std::uint32_t color) {
  painter.fillRect(square, color == 0 ? Qt::white : Qt::black);
  painter.fillRect(square.adjusted(1, 1, -1, -1), gui::ToQColor(color));
}

void DrawLineText(QPainter &painter, const QRect &rect, const std::string &text,
                  const QColor &color) {
  painter.setPen(color);
  const QString shown =
      painter.fontMetrics().elidedText(gbk::ToQString(text), Qt::ElideRight, rect.width());
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// --- The editor --------------------------------------------------------------

TPropertyViewInplaceEdit::TPropertyViewInplaceEdit(TPropertyView &grid)
    : TGridInplaceEdit(grid.viewport()), grid_(grid) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, kNavy);
  setPalette(palette);
  // textEdited fires for the user's typing and not for setText, so loading a value does not write
  // it back. The text goes to the rows without a Refresh and without the change check, which waits
  // for a commit or a move.
  connect(this, &QLineEdit::textEdited, this,
          [this](const QString &text) { grid_.rows_.SetCurValue(gbk::FromQString(text)); });
}

// Reads everything from the current row, so the rows must already hold their new state when this
// is called.
void TPropertyViewInplaceEdit::LoadRow() {
  const TPropertyRows &rows = grid_.rows_;
  typeName_ = rows.Cells(pcEditType, rows.Row());
  const TPropertyTypeInfo info = PropertyTypeInfo(typeName_);
  DropDownCount = grid_.dropDownCount_;
  SetEditStyle(info.Style);
  setReadOnly(info.ReadOnly);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base,
                   info.GridColor ? grid_.palette().color(QPalette::Button) : QColor(Qt::white));
  setPalette(palette);
  ShowValue(rows.CurValue());
}

void TPropertyViewInplaceEdit::ShowValue(const std::string &value) {
  const QString text = gbk::ToQString(value);
  // setText moves the text cursor to the end, so it is skipped when the text is already the same,
  // as it is after an ordinary refresh.
  if (this->text() != text)
    setText(text);
}

std::vector<std::string> TPropertyViewInplaceEdit::ListItems() {
  std::vector<std::string> items = grid_.rows_.Options(grid_.Row());
  // The owner gets the row's own options and may add to them, change them or replace them.
  if (grid_.OnGetValueList)
    grid_.OnGetValueList(items);
  return items;
}

// Stores the choice as the current value without a change check. Only in a "colorenum" row does
// "..." open the colour dialog; cancelling it keeps the old value.
void TPropertyViewInplaceEdit::AcceptListText(const std::string &chosen) {
  std::string value = chosen;
  if (gbk::SameText(typeName_, "colorenum") && chosen == "...") {
    QColorDialog dialog(gui::ToQColor(PropertyColor(grid_.CurValue())), this);
    if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
      return;
    value = PropertyColorText(gui::ToColorValue(dialog.selectedColor()));
  }
  grid_.SetCurValue(value);
}

void TPropertyViewInplaceEdit::ButtonClicked() {
  if (grid_.OnBtnNotify)
    grid_.OnBtnNotify(this, grid_.rows_.Cells(pcName, grid_.Row()));
}

// Returns true for keys that are dealt with here, which includes characters dropped because the
// type does not accept them.
bool TPropertyViewInplaceEdit::HandleKey(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    grid_.CommitValue();
    return true;
  }
  if (event->key() == Qt::Key_Escape) {
    // Goes back to the last accepted value, not to the last one checked, so a refused text is
    // undone as well.
    grid_.SetCurValue(grid_.rows_.Cells(pcAccepted, grid_.Row()));
    return true;
  }
  const QString text = event->text();
  // Only printable ASCII is tested here; control characters such as Backspace pass on to the
  // editor.
  if (text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).unicode() < 128 &&
      !TypingAccepts(PropertyTypeInfo(typeName_).Typing, static_cast<char>(text.at(0).unicode())))
    return true;
  // Characters beyond ASCII cannot belong to a number, so any type with restricted typing drops
  // them. Looking at the first unit also covers input of several characters.
  if (!text.isEmpty() && text.at(0).unicode() >= 128 &&
      PropertyTypeInfo(typeName_).Typing != TTyping::Free)
    return true;
  return false;
}

void TPropertyViewInplaceEdit::DoubleClicked() {
  if (!PropertyTypeInfo(typeName_).CyclesOnDoubleClick)
    return;
  // Steps through the row's own options; items that OnGetValueList adds to the list are not part
  // of the cycle.
  grid_.SetCurValue(NextOption(grid_.rows_.Options(grid_.Row()), grid_.CurValue()));
}

void TPropertyViewInplaceEdit::ForwardKey(QKeyEvent *event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
    grid_.MoveBy(event->key() == Qt::Key_Up ? -1 : 1);
}

void TPropertyViewInplaceEdit::ListCreated(TPopupListbox &list) {
  list.FixedItemHeight = TPropertyRows::kDefaultRowHeight - 3;
  // Items are 15 pixels high, three less than a grid row, unless the owner's handler changes the
  // height passed to it. The callbacks hold a pointer to this editor and must not be called after
  // it is gone.
  list.ItemHeight = [this](int index) {
    int height = TPropertyRows::kDefaultRowHeight - 3;
    if (grid_.OnMeasurePickListItem)
      grid_.OnMeasurePickListItem(index, height);
    return height;
  };
  list.DrawItem = [this](QPainter &painter, int index, const QRect &rect, QStyle::State state) {
    DrawListItem(painter, index, rect, state);
  };
}

void TPropertyViewInplaceEdit::DrawListItem(QPainter &painter, int index, const QRect &rect,
                                            QStyle::State state) {
  const std::vector<std::string> &items = PickList()->Items();
  const std::string &item = items[static_cast<std::size_t>(index)];
  painter.fillRect(rect, Qt::white);
  const QRect textRect(rect.left() + 2, rect.top() + 2, rect.width() - 2, rect.height() - 2);
  // In a "colorenum" list the items are drawn as colours. The "..." entry gets a readable label
  // for drawing only; its text stays "...", which is what AcceptListText compares with.
  if (!gbk::SameText(typeName_, "colorenum"))
    DrawLineText(painter, textRect, item, Qt::black);
  else if (item == "...")
    DrawLineText(painter, textRect, "自定义...", Qt::black);
  else
    DrawSwatch(painter, rect.adjusted(2, 2, -2, -2), PropertyColor(item));
  if (state & QStyle::State_Selected) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  // The owner draws last and so can paint over the item.
  if (grid_.OnDrawPickListItem)
    grid_.OnDrawPickListItem(painter, index, rect, state);
}

// --- The grid ----------------------------------------------------------------

TPropertyView::TPropertyView(QWidget *parent) : QTableView(parent) {
  // The model asks these callbacks for its counts, texts and drawing, so it has no copy of the
  // rows to keep in step.
  model_ = SetUpCellGrid(
      *this, [this] { return rows_.RowCount(); }, [] { return 2; },
      [this](int col, int row) { return rows_.Cells(col, row); },
      [this](QPainter &painter, const QRect &rect, int col, int row) {
        DrawCell(painter, rect, col, row);
      });
  verticalHeader()->setDefaultSectionSize(TPropertyRows::kDefaultRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setColumnWidth(0, 64);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setMouseTracking(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  setPalette(palette);
  // Made once the model and columns are set up. Until then editor_ is null, which PlaceEditor
  // checks because layout calls can arrive earlier.
  editor_ = new TPropertyViewInplaceEdit(*this);
  // Only the caption column is followed. FitValueColumn resizes the value column itself, and
  // reacting to that would call it again.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section == 0)
      FitValueColumn();
  });
  Refresh(true);
}

TPropertyView::~TPropertyView() = default;

void TPropertyView::AddProperty(const std::string &caption, const std::string &name,
                                const std::string &type, const std::string &value,
                                const std::string &options, const std::string &extra) {
  // Throws for a duplicate name before the view is touched.
  rows_.AddProperty(caption, name, type, value, options, extra);
  Refresh(true);
}

void TPropertyView::Clear() {
  // The list is closed while the row it belongs to still exists.
  editor_->CloseUp(false);
  rows_.Clear();
  // The pointers are dropped and not deleted; the objects stay the owner's.
  objects_.clear();
  Refresh(true);
}

void TPropertyView::SetValue(std::string_view name, const std::string &value) {
  rows_.SetValue(name, value);
  Refresh(false);
}

void TPropertyView::SetReadOnly(std::string_view name, bool flag) {
  rows_.SetReadOnly(name, flag);
  Refresh(false);
}

void TPropertyView::SetAttributes(std::string_view name, const std::string &text) {
  rows_.SetAttributes(name, text);
  // Only a repaint: changing "expended" this way alters the fold sign but not which rows are
  // hidden. ToggleExpand does both.
  viewport()->update();
}

void TPropertyView::ToggleExpand(int row) {
  rows_.ToggleExpand(row);
  Refresh(true);
}

void TPropertyView::CommitValue() {
  // The text is taken first because Refresh loads the editor again. Afterwards the editor shows
  // the value as the handler left it.
  const std::string text = gbk::FromQString(editor_->text());
  rows_.CommitValue(&text);
  Refresh(false);
}

void TPropertyView::SetCurValue(const std::string &value) {
  rows_.SetCurValue(value);
  Refresh(false);
}

bool TPropertyView::SelectCell(int col, int row) {
  const bool moved = rows_.SelectCell(col, row);
  // Refreshes even on false, since a caption cell still moves the current row and a handler may
  // have rewritten the value before refusing it.
  Refresh(false);
  return moved;
}

void *TPropertyView::Object(int row) const {
  return row >= 0 && row < static_cast<int>(objects_.size())
             ? objects_[static_cast<std::size_t>(row)]
             : nullptr;
}

void TPropertyView::SetObject(int row, void *object) {
  if (row < 0 || row >= rows_.PropCount())
    return;
  // The slots grow only here, up to the present number of properties. Object returns null for rows
  // added since then.
  objects_.resize(static_cast<std::size_t>(rows_.PropCount()), nullptr);
  objects_[static_cast<std::size_t>(row)] = object;
}

void TPropertyView::SetDefaultDropDownCount(int count) {
  if (count >= 1)
    dropDownCount_ = count;
}

void TPropertyView::SetCaptionWidth(int width) {
  setColumnWidth(0, width);
  FitValueColumn();
}

void TPropertyView::SetOnValueChanged(ValueChanged handler) {
  valueChanged_ = std::move(handler);
  // An empty handler has to clear the one in the rows too. CheckChange tests that one, and a
  // wrapper around an empty function would throw when called.
  if (!valueChanged_) {
    rows_.OnValueChanged = nullptr;
    return;
  }
  rows_.OnValueChanged = [this](const std::string &name, std::string &newValue, bool &canChange) {
    valueChanged_(*this, name, newValue, canChange);
  };
}

QRect TPropertyView::CaptionRect(int row) const {
  return visualRect(model_->index(row, 0));
}

QRect TPropertyView::FoldBoxRect(int row) const {
  const QRect cell = CaptionRect(row);
  const TPropertyRows::TBox box =
      TPropertyRows::FoldBox(cell.left(), cell.top() + cell.height() / 2, rows_.Level(row));
  // A QRect built from two points includes both corners, while the box ends one past its last
  // pixel, hence the -1. A box from 2 to 11 covers pixels 2 to 10, nine in all.
  return QRect(QPoint(box.Left, box.Top), QPoint(box.Right - 1, box.Bottom - 1));
}

// The order matters: reset the model, hide rows, fit the columns, scroll to the current cell, and
// only then load and place the editor, whose position depends on all of that.
void TPropertyView::Refresh(bool rowsChanged) {
  if (rowsChanged) {
    model_->Reset();
    // Hiding is a state of the view and not of the model, so it is applied to each row again after
    // the reset.
    for (int row = 0; row < rows_.RowCount(); ++row)
      setRowHidden(row, rows_.RowHidden(row));
    FitValueColumn();
  }
  const QModelIndex current = model_->index(rows_.Row(), 1);
  if (current.isValid()) {
    // NoUpdate moves the current index without selecting anything; the current row is marked by
    // the frame in paintEvent.
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    scrollTo(current);
  }
  editor_->LoadRow();
  PlaceEditor();
  viewport()->update();
}

void TPropertyView::PlaceEditor() {
  if (!editor_)
    return;
  const int row = rows_.Row();
  // There is nothing to edit without properties or when the current row has been folded away, so
  // the list is closed and the editor hidden.
  if (rows_.PropCount() == 0 || rows_.RowHidden(row)) {
    editor_->CloseUp(false);
    editor_->hide();
    return;
  }
  const QRect cell = visualRect(model_->index(row, 1));
  // One pixel is left free at the top and bottom for the frame lines that paintEvent draws there.
  editor_->setGeometry(cell.adjusted(0, 1, 0, -1));
  editor_->show();
}

void TPropertyView::FitValueColumn() {
  // Setting the width can lead back here through the resize and geometry overrides; the flag ends
  // that loop, and the outer call places the editor.
  if (fitting_)
    return;
  fitting_ = true;
  // The value column takes what the caption leaves: a viewport of 200 with a caption of 64 gives
  // 135. It never goes below 1.
  setColumnWidth(1, std::max(viewport()->width() - columnWidth(0) - 1, 1));
  fitting_ = false;
  PlaceEditor();
}

void TPropertyView::MoveBy(int step) {
  // At the first or last shown row NextShownRow returns the same row, so the change check still
  // runs but the cell does not move.
  SelectCell(1, rows_.NextShownRow(rows_.Row(), step));
}

bool TPropertyView::NearCaptionEdge(int x) const {
  // Three pixels count as the edge: with the column at 0 and 64 wide, x from 63 to 65.
  return std::abs(x - (columnViewportPosition(0) + columnWidth(0))) <= 1;
}

void TPropertyView::DrawCell(QPainter &painter, const QRect &rect, int col, int row) {
  painter.fillRect(rect, palette().color(QPalette::Button));
  // The current row gets no dividing line because paintEvent puts its frame there.
  if (row != rows_.Row()) {
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  }
  if (col == 0) {
    const std::string &name = rows_.Cells(pcName, row);
    const int level = rows_.Level(row);
    if (rows_.HasChildren(name)) {
      const QRect box = FoldBoxRect(row);
      painter.fillRect(box, Qt::white);
      painter.setPen(Qt::black);
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      // Four pixels down is the middle of the nine-pixel box. The horizontal stroke alone is a
      // minus; a folded row gets the vertical stroke too, making a plus.
      const int midY = box.top() + 4;
      painter.drawLine(box.left() + 2, midY, box.right() - 2, midY);
      if (!rows_.IsExpanded(name))
        painter.drawLine(box.left() + 4, box.top() + 2, box.left() + 4, box.bottom() - 2);
    }
    const int left = TPropertyRows::CaptionLeft(rect.left(), level);
    DrawLineText(painter, QRect(left, rect.top(), rect.right() - left, rect.height()),
                 rows_.Cells(pcCaption, row), Qt::black);
  } else {
    const std::string &value = rows_.Cells(pcValue, row);
    if (PropertyTypeInfo(rows_.Cells(pcEditType, row)).Swatch) {
      // The swatch is a square with two pixels of space above and below: a cell 18 high gives a
      // side of 14.
      const int side = rect.height() - 4;
      DrawSwatch(painter, QRect(rect.left() + 2, rect.top() + 2, side, side), PropertyColor(value));
    } else {
      DrawLineText(painter, rect.adjusted(2, 0, 0, 0), value, kNavy);
    }
  }
  if (OnDrawCell)
    OnDrawCell(painter, col, row, rect);
}

void TPropertyView::paintEvent(QPaintEvent *event) {
  // The cells are painted first, so the frame is drawn over them.
  QTableView::paintEvent(event);
  const int row = rows_.Row();
  if (rows_.PropCount() == 0 || rows_.RowHidden(row))
    return;
  // The current row sits in a sunken frame across both columns.
  const QRect caption = CaptionRect(row);
  const QRect frame(caption.left(), caption.top(), caption.width() + columnWidth(1) + 2,
                    caption.height());
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawLine(frame.topLeft(), frame.topRight());
  painter.drawLine(frame.topLeft(), frame.bottomLeft());
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(frame.bottomLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomRight());
}

void TPropertyView::mousePressEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  // The edge is tested before the cells, so a press there starts a drag and does not select a row.
  if (event->button() == Qt::LeftButton && NearCaptionEdge(pos.x())) {
    sizing_ = true;
    return;
  }
  const QModelIndex index = indexAt(pos);
  if (!index.isValid() || event->button() != Qt::LeftButton)
    return;
  // The fold box reacts only in the current row. In another row the first click just selects, and
  // a second one on the box folds.
  if (index.column() == 0 && index.row() == rows_.Row() && FoldBoxRect(index.row()).contains(pos)) {
    ToggleExpand(index.row());
    return;
  }
  SelectCell(index.column(), index.row());
  editor_->setFocus();
}

void TPropertyView::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (sizing_) {
    // The width follows the pointer but stays at least 1, so the caption column cannot be dragged
    // to nothing.
    SetCaptionWidth(std::max(pos.x() - columnViewportPosition(0), 1));
    return;
  }
  // Reached without a pressed button because mouse tracking is on, which lets the cursor show
  // where the edge can be dragged.
  viewport()->setCursor(NearCaptionEdge(pos.x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TPropertyView::mouseReleaseEvent(QMouseEvent *) {
  sizing_ = false;
}

void TPropertyView::mouseDoubleClickEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // The first press of a double click has already selected the row, so a double click on another
  // row's caption finds it current and toggles it.
  if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0 &&
      index.row() == rows_.Row())
    ToggleExpand(index.row());
}

// Keys other than Up and Down are dropped and not passed to the table view, so its own navigation
// cannot move the current index away from rows_.
void TPropertyView::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
    MoveBy(event->key() == Qt::Key_Up ? -1 : 1);
}

void TPropertyView::focusInEvent(QFocusEvent *event) {
  QTableView::focusInEvent(event);
  // The editor takes the keys, so focus given to the grid is handed on while there is a cell to
  // edit.
  if (editor_->isVisible())
    editor_->setFocus();
}

void TPropertyView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The editor lies over its cell as a separate widget and has to be put back on it after
  // scrolling.
  PlaceEditor();
}

void TPropertyView::updateGeometries() {
  QTableView::updateGeometries();
  // A scroll bar that appears or goes changes the viewport's width, so the value column is fitted
  // again.
  FitValueColumn();
}

void TPropertyView::resizeEvent(QResizeEvent *event) {
  QTableView::resizeEvent(event);
  FitValueColumn();
}

} // namespace controls

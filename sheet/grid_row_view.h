// The Qt view of a row grid: paints the grid's rows and forwards keys,
// typing and clicks to the headless model (grid_row_grid.h). It owns only
// the in-place line editor, which mirrors the model's edit text, and the
// message boxes the model asks for.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "sheet/windows/date_calendar.h"
#include "sheet/model/grids/my_db_grid.h"

class QLineEdit;

namespace controls::codeedit {
class TRpEditor;
}
namespace taskmodel {
class ICodeCellTask;
class TMainCell;
} // namespace taskmodel

namespace sheet {

class TRowGridView : public QWidget, public sheet::model::IGridPrompts {
  Q_OBJECT
public:
  explicit TRowGridView(sheet::model::TMyDBGrid &grid, QWidget *parent = nullptr);
  ~TRowGridView() override;

  sheet::model::TMyDBGrid &Grid() { return grid_; }
  QLineEdit *Editor() const { return editor_; }
  // The editor of cells with a list, a code tree or a date; nullptr until
  // the first such edit.
  controls::codeedit::TRpEditor *PickEditor() const { return pickEditor_.get(); }
  // The calendar of date cells; nullptr until the first one.
  QCalendarWidget *Calendar() const { return calendar_.Widget(); }
  // Brings the editor and the row capacity up to date with the model.
  void Sync();
  // Told at the end of every Sync.
  std::function<void()> OnSynced;

  // Geometry in pixels.
  virtual int ColumnLeft(int column);
  virtual int RowHeight() { return 30; }
  QRect CellRect(int row, int column);
  // (row, column) under the point; false outside the cells.
  bool CellAt(const QPoint &point, int &row, int &column);
  // The insert button of the current row's first cell.
  QRect InsertButtonRect();
  // The drop-down button of a cell: a square at its right edge.
  virtual QRect DropDownRect(int row, int column);

  // IGridPrompts: boxes owned by the grid's window.
  void ShowMessage(const std::string &text, const std::string &caption) override;
  bool AskYesNo(const std::string &text, const std::string &caption) override;

protected:
  virtual void PaintCell(QPainter &painter, int row, int column, const QRect &rect);
  virtual bool ShowsInsertButton();
  // The button of the cell's check-box group under the point; -1 when
  // none.
  virtual int CheckButtonAt(int row, int column, const QPoint &point) {
    (void)row;
    (void)column;
    (void)point;
    return -1;
  }
  // The cell a column's editor is made for (its kind, font, lists);
  // nullptr: the line editor.
  virtual taskmodel::TMainCell *EditorCell(int column) {
    (void)column;
    return nullptr;
  }
  virtual taskmodel::ICodeCellTask *CodeCellTask() { return nullptr; }
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  // The row under the mouse becomes current; the request goes on to the
  // sheet, which asks for its menu.
  void contextMenuEvent(QContextMenuEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Tab moves between cells: it never takes the focus out of the grid.
  bool focusNextPrevChild(bool next) override;

private:
  bool ForwardKey(QKeyEvent *event);
  // The current cell's note in the balloon at its top-right corner, or
  // the balloon hidden.
  void ShowNoteHint();
  bool PlacePickEditor(const QRect &rect);

  sheet::model::TMyDBGrid &grid_;
  QLineEdit *editor_;
  std::unique_ptr<controls::codeedit::TRpEditor> pickEditor_;
  bool pickEditing_ = false;
  TDateCalendar calendar_{this};
  bool mouseDownInside_ = false;
  bool syncing_ = false;
};

// The key of the grid for a Qt key; Other for keys the grid ignores.
sheet::model::TGridKey GridKeyOf(int qtKey);

} // namespace sheet

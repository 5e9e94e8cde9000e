// The Qt view of a row grid: paints the grid's rows and forwards keys,
// typing and clicks to the headless model (grid_row_grid.h). It owns only
// the in-place line editor, which mirrors the model's edit text, and the
// message boxes the model asks for.
#pragma once

#include <QWidget>

#include <string>

#include "sheet/grid_row_grid.h"

class QLineEdit;

namespace sheet {

class TRowGridView : public QWidget, public IGridPrompts {
  Q_OBJECT
public:
  explicit TRowGridView(TMyDBGrid &grid, QWidget *parent = nullptr);
  ~TRowGridView() override;

  TMyDBGrid &Grid() { return grid_; }
  QLineEdit *Editor() const { return editor_; }
  // Brings the editor and the row capacity up to date with the model.
  void Sync();

  // Geometry in pixels.
  virtual int ColumnLeft(int column);
  virtual int RowHeight() { return 30; }
  QRect CellRect(int row, int column);
  // (row, column) under the point; false outside the cells.
  bool CellAt(const QPoint &point, int &row, int &column);
  // The insert button of the current row's first cell.
  QRect InsertButtonRect();

  // IGridPrompts: boxes owned by the grid's window.
  void ShowMessage(const std::string &text, const std::string &caption) override;
  bool AskYesNo(const std::string &text, const std::string &caption) override;

protected:
  virtual void PaintCell(QPainter &painter, int row, int column, const QRect &rect);
  virtual bool ShowsInsertButton();
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool ForwardKey(QKeyEvent *event);

  TMyDBGrid &grid_;
  QLineEdit *editor_;
  bool mouseDownInside_ = false;
  bool syncing_ = false;
};

// The key of the grid for a Qt key; Other for keys the grid ignores.
TGridKey GridKeyOf(int qtKey);

} // namespace sheet

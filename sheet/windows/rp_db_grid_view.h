// The Qt side of the variable-length table grid: the grid view laid over
// the data row's band (cells at the report's column widths and zoom, row
// colours, check marks, the insert button) and the pane the workbook
// hosts for a variable-length report: the grid with its navigator, and the
// calls the workbook makes when it posts, reloads or changes the unit.
#pragma once

#include <memory>

#include "controls/navigator/navigator.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/row_grid_view.h"

namespace sheet {

class TRpDBGridView : public TRowGridView {
  Q_OBJECT
public:
  TRpDBGridView(sheet::model::TRpDBGrid &grid, QWidget *parent = nullptr);
  sheet::model::TRpDBGrid &VarGrid() { return grid_; }
  int ColumnLeft(int column) override;
  int RowHeight() override;
  // The whole width of the data row.
  int GridWidth() { return ColumnLeft(grid_.ColumnCount()); }

protected:
  void PaintCell(QPainter &painter, int row, int column, const QRect &rect) override;
  bool ShowsInsertButton() override;
  int CheckButtonAt(int row, int column, const QPoint &point) override;
  taskmodel::TMainCell *EditorCell(int column) override { return grid_.ColumnCell(column); }
  taskmodel::ICodeCellTask *CodeCellTask() override { return grid_.Host().CodeCellTask(); }
  // Over the insert button the hint tells what a click does.
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  // The cell's check-box group bound and laid out in the cell (shrunk by 2
  // pixels) for the row's value; false for other columns.
  bool LayOutCheckGroup(int row, int column, sheet::model::TCheckGroup &group,
                        taskmodel::TRect &area);

  sheet::model::TRpDBGrid &grid_;
};

// The navigator's buttons, left to right.
enum class TNavigatorButton { First, Prior, Next, Last, Delete };

// The record navigator under the rows: 100 x 18 pixels, 3 pixels in from
// the left and 3 below the grid, shown only while the rows fill the grid.
inline constexpr int kNavigatorWidth = 100;
inline constexpr int kNavigatorHeight = 18;
inline constexpr int kNavigatorGap = 3;

class TVarGridPane : public QWidget {
  Q_OBJECT
public:
  TVarGridPane(taskmodel::TReport &report, sheet::model::IVarGridHost &host,
               QWidget *parent = nullptr);
  ~TVarGridPane() override;

  sheet::model::TRpDBGrid &Grid() { return *grid_; }
  TRpDBGridView &View() { return *view_; }
  controls::TNavigator &Navigator() const { return *navigator_; }

  // Shows the report's table for the host's current key (call again after
  // the unit, period or data set changed).
  void Bind(taskmodel::TRpDataset *table);
  // Shows the unit's rows as the rounding balance left them; false when
  // there are none (the binding stays).
  bool ShowBalancedRows();
  // Writes the row being edited. False when it was refused: the reason
  // was shown and the row stays modified and current.
  bool Post();
  // Rows and totals again from the table; with recalculate the rows'
  // formulas and the subtotals are computed anew first.
  void Reload(bool recalculate);
  void Press(TNavigatorButton button);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void LayOut();
  // The grid above the navigator's room; the navigator shown when the
  // loaded rows fill the grid.
  void PlaceNavigator();

  std::unique_ptr<sheet::model::TRpDBGrid> grid_;
  TRpDBGridView *view_;
  controls::TNavigator *navigator_;
};

} // namespace sheet

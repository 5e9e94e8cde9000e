// TEnhanceStrGrid: a string grid whose in-place editor shows, per cell, a
// drop-down pick list or an ellipsis button, as the owner answers through
// OnGetEditStyle, and whose editing the owner can switch off at any moment
// through OnQueryReadOnly. The texts are GBK in a cell store; the first
// FixedRows rows and FixedCols columns are fixed (grey, never current).
//
// Life cycle: the editor is made the first time it is shown; while the
// editor is shown every change of its text goes into the current cell at
// once.
#pragma once

#include <QStyle>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "controls/grids/inplace_edit.h"
#include "controls/grids/string_cells.h"

namespace controls {

class TEnhanceStrGrid;
class TStringCellsModel;

class TEnhanceGridInplaceEdit : public TGridInplaceEdit {
public:
  explicit TEnhanceGridInplaceEdit(TEnhanceStrGrid &grid);
  // Asks the owner for the style and takes the current cell's text.
  void LoadCell();

protected:
  std::vector<std::string> ListItems() override;
  int ListFrame() const override { return 4; }
  void AcceptListText(const std::string &text) override;
  void ButtonClicked() override;
  bool HandleKey(QKeyEvent *event) override;
  void ForwardKey(QKeyEvent *event) override;
  void ListCreated(TPopupListbox &list) override;

private:
  TEnhanceStrGrid &grid_;
  std::string original_; // the cell's text when the editor came
};

// The string grid's options that this grid uses.
enum TGridOption : unsigned { goEditing = 1, goAlwaysShowEditor = 2 };

class TEnhanceStrGrid : public QTableView {
public:
  static constexpr int kDefaultColWidth = 64;
  static constexpr int kDefaultRowHeight = 24;
  // The height of a list's items when the owner draws them.
  static constexpr int kOwnerDrawnItemHeight = 11;

  explicit TEnhanceStrGrid(QWidget *parent = nullptr);
  ~TEnhanceStrGrid() override;

  int ColCount() const { return cells_.ColCount(); }
  int RowCount() const { return cells_.RowCount(); }
  void SetColCount(int count);
  void SetRowCount(int count);
  int FixedCols() const { return fixedCols_; }
  int FixedRows() const { return fixedRows_; }
  void SetFixedCols(int count);
  void SetFixedRows(int count);
  const std::string &Cells(int col, int row) const { return cells_.Cells(col, row); }
  void SetCells(int col, int row, const std::string &text);
  // Moves the rows below up by one within the row's zone (fixed rows or the
  // others); the zone's last row keeps its texts.
  void DeleteRowInZone(int row);

  unsigned Options() const { return options_; }
  void SetOptions(unsigned options);
  int Col() const { return col_; }
  int Row() const { return row_; }
  // A fixed cell is refused.
  bool SetCurrent(int col, int row);
  const std::string &CurValue() const { return Cells(col_, row_); }
  void SetCurValue(const std::string &text);
  int DefaultDropDownCount() const { return dropDownCount_; }
  // Values below 1 are ignored.
  void SetDefaultDropDownCount(int count);

  bool EditorMode() const { return editorMode_; }
  void ShowEditor();
  void HideEditor();
  // Null until the editor was first shown.
  TEnhanceGridInplaceEdit *InplaceEditor() const { return editor_; }
  QRect CellRect(int col, int row) const;

  std::function<void(TEditStyle &style, bool &isReadOnly)> OnGetEditStyle;
  std::function<void(std::vector<std::string> &valueList)> OnGetValueList;
  std::function<void(QWidget *send)> OnBtnNotify;
  std::function<void(bool &isReadOnly)> OnQueryReadOnly;
  // Set before the list is first made: the list's items are the owner's
  // to draw, each kOwnerDrawnItemHeight pixels high.
  std::function<void(QPainter &, int index, const QRect &, QStyle::State)> OnDrawListItem;
  std::function<void(QObject *send)> OnListValueChanged;
  std::function<void(QObject *sender)> OnChange;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

private:
  friend class TEnhanceGridInplaceEdit;
  // Asks OnQueryReadOnly and sets or clears goEditing by its answer.
  void QueryReadOnly();
  void DrawCell(QPainter &painter, const QRect &rect, int col, int row);
  void Reshape();
  void PlaceEditor();
  void MoveBy(int dcol, int drow);

  TStringCells cells_;
  TStringCellsModel *model_ = nullptr;
  TEnhanceGridInplaceEdit *editor_ = nullptr;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int col_ = 1;
  int row_ = 1;
  unsigned options_ = 0;
  int dropDownCount_ = 5;
  bool editorMode_ = false;
};

} // namespace controls

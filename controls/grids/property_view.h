// TPropertyView: the two-column property grid of the property dialogs. The
// left column shows each property's caption indented as a tree of dotted
// names with fold boxes, the right column its value, edited in place by an
// editor that fits the property's type (text, digits, pick list, colour
// list, or a button that asks the owner to run its dialog). The rows and
// their rules live in TPropertyRows; this widget shows them and forwards
// the mouse and the keys.
#pragma once

#include <QStyle>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/grids/inplace_edit.h"
#include "controls/grids/property_rows.h"

namespace controls {

class TPropertyView;
class TStringCellsModel;

class TPropertyViewInplaceEdit : public TGridInplaceEdit {
public:
  explicit TPropertyViewInplaceEdit(TPropertyView &grid);

  // The current row's editing type.
  const std::string &TypeName() const { return typeName_; }
  // Takes the current row's type, style and value.
  void LoadRow();

protected:
  std::vector<std::string> ListItems() override;
  int ListFrame() const override { return 2; }
  void AcceptListText(const std::string &text) override;
  void ButtonClicked() override;
  bool HandleKey(QKeyEvent *event) override;
  void DoubleClicked() override;
  void ForwardKey(QKeyEvent *event) override;
  void ListCreated(TPopupListbox &list) override;

private:
  void ShowValue(const std::string &value);
  void DrawListItem(QPainter &painter, int index, const QRect &rect, QStyle::State state);

  TPropertyView &grid_;
  std::string typeName_;
};

class TPropertyView : public QTableView {
public:
  explicit TPropertyView(QWidget *parent = nullptr);
  ~TPropertyView() override;

  TPropertyRows &Rows() { return rows_; }
  const TPropertyRows &Rows() const { return rows_; }
  TPropertyViewInplaceEdit &InplaceEditor() { return *editor_; }

  int PropCount() const { return rows_.PropCount(); }
  void AddProperty(const std::string &caption, const std::string &name, const std::string &type,
                   const std::string &value, const std::string &options = std::string(),
                   const std::string &extra = std::string());
  void Clear();
  int FindRow(std::string_view name) const { return rows_.FindRow(name); }
  std::string GetValue(std::string_view name) const { return rows_.GetValue(name); }
  void SetValue(std::string_view name, const std::string &value);
  void SetReadOnly(std::string_view name, bool flag);
  bool IsReadOnly(std::string_view name) const { return rows_.IsReadOnly(name); }
  std::string GetValueIndex(std::string_view name) const { return rows_.GetValueIndex(name); }
  int GetValueIndexNumber(std::string_view name) const { return rows_.GetValueIndexNumber(name); }
  bool IsExpanded(std::string_view name) const { return rows_.IsExpanded(name); }
  bool HasChildren(std::string_view name) const { return rows_.HasChildren(name); }
  std::string GetAttributes(std::string_view name) const { return rows_.GetAttributes(name); }
  void SetAttributes(std::string_view name, const std::string &text);
  static std::string ParentName(std::string_view name) { return TPropertyRows::ParentName(name); }
  void ToggleExpand(int row);
  // Takes the editor's text and runs the change check of the current row.
  void CommitValue();
  const std::string &CurValue() const { return rows_.CurValue(); }
  void SetCurValue(const std::string &value);
  // Moves the current cell as a click would.
  bool SelectCell(int col, int row);
  int Row() const { return rows_.Row(); }
  int Col() const { return rows_.Col(); }

  // The object slot of a row's value cell, free for the owner.
  void *Object(int row) const;
  void SetObject(int row, void *object);

  int DefaultDropDownCount() const { return dropDownCount_; }
  // Values below 1 are ignored.
  void SetDefaultDropDownCount(int count);
  void SetCaptionWidth(int width);

  std::function<void(std::vector<std::string> &valueList)> OnGetValueList;
  std::function<void(QWidget *send, const std::string &name)> OnBtnNotify;
  using ValueChanged = std::function<void(TPropertyView &sender, const std::string &name,
                                          std::string &newValue, bool &canChange)>;
  void SetOnValueChanged(ValueChanged handler);
  std::function<void(QPainter &, int index, const QRect &, QStyle::State)> OnDrawPickListItem;
  std::function<void(int index, int &height)> OnMeasurePickListItem;
  // Called after the grid drew a cell.
  std::function<void(QPainter &, int col, int row, const QRect &)> OnDrawCell;

  // The caption cell's rectangle of a row, in the viewport.
  QRect CaptionRect(int row) const;
  QRect FoldBoxRect(int row) const;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  void resizeEvent(QResizeEvent *event) override;

private:
  friend class TPropertyViewInplaceEdit;
  void DrawCell(QPainter &painter, const QRect &rect, int col, int row);
  // After the rows or the current cell changed: rows shown, current index,
  // editor.
  void Refresh(bool rowsChanged);
  void PlaceEditor();
  void FitValueColumn();
  void MoveBy(int step);
  bool NearCaptionEdge(int x) const;

  TPropertyRows rows_;
  std::vector<void *> objects_;
  TStringCellsModel *model_ = nullptr;
  TPropertyViewInplaceEdit *editor_ = nullptr; // made after the view is set up
  ValueChanged valueChanged_;
  int dropDownCount_ = 5;
  bool sizing_ = false;
  bool fitting_ = false;
};

} // namespace controls

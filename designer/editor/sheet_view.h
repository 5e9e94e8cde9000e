// TRPForm: the window of one sheet's design surface, parented into the
// task window's drawing panel. It only shows and forwards: painting is
// designer/surface's (PaintSurface in its order), the scroll bars step by
// 20 pixels and take their ranges from the sheet's extent after each
// paint, and RepaintArea paints a changed rectangle at once.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>

#include <memory>
#include <string>

#include "designer/surface/cell_keys.h"
#include "designer/surface/sheet_menu_rules.h"
#include "designer/surface/sheet_surface.h"

class QLineEdit;

namespace designer::surface {
class TSurfaceMouse;
struct TMouseAnswer;
} // namespace designer::surface

namespace designer::editor {

class TRpCellViewEdit;

class TRPForm : public QAbstractScrollArea {
  Q_OBJECT
public:
  TRPForm(std::unique_ptr<surface::TSheetSurface> surface, QWidget *parent = nullptr);
  ~TRPForm() override;

  surface::TSheetSurface &Surface() const { return *surface_; }
  model::TRPForm &Sheet() const { return surface_->Sheet(); }
  const std::string &SheetCode() const { return surface_->SheetCode(); }
  int SheetKind() const { return surface_->SheetKind(); }

  // Paints the sheet rectangle (grown by 5) now.
  void RepaintArea(const taskmodel::TRect &rect);
  bool HasPendingRepaint() const;
  // Sets both ranges (the scroll bars' whole extent, as the sheet's
  // painting computes it).
  void SetScrollRanges(int horizontal, int vertical);
  // The list-query sheet's sources, written above its grid.
  std::string ListQuerySources;
  // Keys typed on the task window before an editor opened.
  std::string PendingKeyText;
  // The area beside the grid takes the sheet's background colour (the
  // report's Color).
  void ShowBackground();
  // Paints were refused while a task was loading.
  int SkippedPaints() const { return skippedPaints_; }
  // What the mouse does on the sheet (designer/surface/mouse_editing.h);
  // the frame sets its switches.
  surface::TSurfaceMouse &Mouse() const { return *mouse_; }
  // The header text editor (LabelEdit), shown while an object's text is
  // typed; made the first time one is, so none until then.
  QLineEdit *LabelEdit() const { return labelEdit_; }
  // The property dialog of the object at the index of the mouse's list
  // (a line's style, a text box, a picture, a frame) as one undo step
  // "表头属性"; true when it was confirmed.
  bool EditObjectProperties(int index);
  // The frame's "表元、对象属性(&P)...": the selected object's dialog, or
  // "设置对象颜色与字体" for a group; false when no object is selected (the
  // cells' dialog is then the command's).
  bool EditSelectedObjects();
  // "移到顶层" (front) or "移到底层" of the object the right click was on.
  bool RestackContextObject(bool front);

signals:
  // A double click asks for the in-place editor on a cell (rows and
  // columns from 1).
  void CellEditRequested(int row, int col);
  // A right click in the idle state asks for the sheet's popup menu.
  void PopupMenuRequested(QPoint global);

public:
  // --- Keys and the in-place cell editor (sheet_keys.cpp) ---
  // Starts editing the cell in place by the sheet's display mode; `typed`
  // (the key that started it) replaces a text box's text.
  void StartCellEdit(int row, int col, const QString &typed);
  void OpenCellEditor(bool show, const std::string &initialText);
  // Stores the editor's text into the cell and hides the editor.
  void CloseCellEditor();
  // Hides the editor without storing (Escape).
  void CancelCellEditor();
  bool IsCellEditorActive() const;
  void EnsureCellEditor();
  void FreeCellEditor();
  TRpCellViewEdit *CellEditor() const { return cellEditor_.get(); }
  // The cell's inner rectangle in client coordinates.
  QRect CellEditorRect(int row, int col) const;
  void AlignCellEditor(int row, int col);
  // Makes the cell current (its mark set, the old one's cleared); for the
  // moving keys the cell is scrolled into view with a 2-pixel margin.
  void MoveCurrentCell(surface::TMoveKey key, int row, int col);
  // The same for commands, with a 10-pixel margin.
  void SelectCellAndReveal(int row, int col);
  void UnmarkCurrentCell();
  // For the point under the mouse (client coordinates): the status text
  // (the block's main cell name, ":" and its description), the hint (a
  // calculated cell's formula in words) and showing or hiding that hint.
  std::string HoverText(const QPoint &at) const;
  std::string HoverHintText(const QPoint &at) const;
  void UpdateHoverHint(const QPoint &at);
  // The text the cell had when typing began.
  std::string SavedCellText;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  bool focusNextPrevChild(bool next) override;
  // One line (20 pixels) per turn of the wheel, whatever its size.
  void wheelEvent(QWheelEvent *event) override;
  // Shown, the sheet has its editor ready; hidden, an open edit is stored.
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  // The block menu ("BlockMenu", sheet_menus.h) at the mouse.
  void contextMenuEvent(QContextMenuEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QLineEdit &LabelEditor();
  void FollowMouse(const surface::TMouseAnswer &answer, QPoint at);
  void OpenLabelEdit(bool empty, bool passPress, QPoint at);
  void CloseLabelEdit();
  // The header editor opened on the selected text object with the key
  // typed as its text (one undo step).
  void TypeIntoObject(const QString &text);
  void PlaceLabelEdit();
  // The picture dialog on the picture object the tool just placed.
  void PlaceNewPicture();
  std::unique_ptr<surface::TSurfaceMouse> mouse_;
  QLineEdit *labelEdit_ = nullptr;
  std::unique_ptr<surface::TSheetSurface> surface_;
  int skippedPaints_ = 0;
  // Menu items the structure lock hid stay hidden.
  surface::TMenuStates menuHidden_;
  // Triggers the frame's command when it is enabled; false otherwise.
  bool TriggerFrameCommand(const char *name);
  void KeyDown(QKeyEvent *event);
  void KeyPress(const QString &text);
  void EditCurrentCellF2();
  void RevealCell(int row, int col, int margin);
  // Sets a scroll bar unless scroll changes are held back.
  void ScrollTo(int horizontal, int vertical);
  // The grid's main cell under the client point; nullptr outside the grid.
  model::TRPCell *HoverCell(const QPoint &at) const;

  std::unique_ptr<TRpCellViewEdit> cellEditor_;
  // The main cell the hint was last shown for.
  std::pair<int, int> hovered_{0, 0};
};

} // namespace designer::editor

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

#include "designer/surface/sheet_menu_rules.h"
#include "designer/surface/sheet_surface.h"

class QLineEdit;

namespace designer::surface {
class TSurfaceMouse;
struct TMouseAnswer;
} // namespace designer::surface

namespace designer::editor {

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
  // Paints were refused while a task was loading.
  int SkippedPaints() const { return skippedPaints_; }
  // What the mouse does on the sheet (designer/surface/mouse_editing.h);
  // the frame sets its switches.
  surface::TSurfaceMouse &Mouse() const { return *mouse_; }
  // The header text editor (LabelEdit), shown while an object's text is
  // typed.
  QLineEdit *LabelEdit() const { return labelEdit_; }

signals:
  // A double click asks for the in-place editor on a cell (rows and
  // columns from 1).
  void CellEditRequested(int row, int col);
  // A right click in the idle state asks for the sheet's popup menu.
  void PopupMenuRequested(QPoint global);

protected:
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
  void BuildLabelEdit();
  void FollowMouse(const surface::TMouseAnswer &answer, QPoint at);
  void OpenLabelEdit(bool empty, bool passPress, QPoint at);
  void CloseLabelEdit();
  void PlaceLabelEdit();
  std::unique_ptr<surface::TSurfaceMouse> mouse_;
  QLineEdit *labelEdit_ = nullptr;
  std::unique_ptr<surface::TSheetSurface> surface_;
  int skippedPaints_ = 0;
  // Menu items the structure lock hid stay hidden.
  surface::TMenuStates menuHidden_;
};

} // namespace designer::editor

// TRPForm: the window of one sheet's design surface, parented into the
// task window's drawing panel. It only shows and forwards: painting is
// designer/surface's (PaintSurface in its order), the scroll bars step by
// 20 pixels and take their ranges from the sheet's extent after each
// paint, and RepaintArea paints a changed rectangle at once.
#pragma once

#include <QAbstractScrollArea>

#include <memory>
#include <string>

#include "designer/surface/sheet_menu_rules.h"
#include "designer/surface/sheet_surface.h"

namespace designer::editor {

class TRPForm : public QAbstractScrollArea {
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

protected:
  void paintEvent(QPaintEvent *event) override;
  // The block menu ("BlockMenu", sheet_menus.h) at the mouse.
  void contextMenuEvent(QContextMenuEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  std::unique_ptr<surface::TSheetSurface> surface_;
  int skippedPaints_ = 0;
  // Menu items the structure lock hid stay hidden.
  surface::TMenuStates menuHidden_;
};

} // namespace designer::editor

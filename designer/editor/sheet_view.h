// TRPForm: the window of one sheet's design surface, parented into the
// task window's drawing panel. It only shows and forwards: painting is
// designer/surface's (PaintSurface in its order), the scroll bars step by
// 20 pixels and take their ranges from the sheet's extent after each
// paint, and RepaintArea paints a changed rectangle at once.
#pragma once

#include <QAbstractScrollArea>

#include <memory>
#include <string>

#include "designer/surface/cell_keys.h"
#include "designer/surface/sheet_surface.h"

namespace designer::editor {

class TRpCellViewEdit;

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
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent *event) override;

private:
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

  std::unique_ptr<surface::TSheetSurface> surface_;
  int skippedPaints_ = 0;
  std::unique_ptr<TRpCellViewEdit> cellEditor_;
  // The main cell the hint was last shown for.
  std::pair<int, int> hovered_{0, 0};
};

} // namespace designer::editor

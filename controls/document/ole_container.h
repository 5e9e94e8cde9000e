// The window of a document cell: shows the document's icon with its name
// under it, or the grey placeholder when the cell holds none, and offers
// inserting a file and opening a copy. Everything it shows and keeps is the
// TOleDocument's; the window only paints and forwards. The sheet keeps it
// hidden and has it paint into cells through PaintTo.
#pragma once

#include <QRect>

#include "controls/document/stored/ole_document.h"
#include "controls/window/window.h"

class QPainter;

namespace controls {

// What an empty cell shows.
extern const char *const kEmptyDocumentText;

class TOleContainer : public TWindow {
  Q_OBJECT
public:
  explicit TOleContainer(QWidget *parent = nullptr);

  controls::document::stored::TOleDocument &Document() { return document_; }
  const controls::document::stored::TOleDocument &Document() const { return document_; }

  // Asks for a file (through the dialog service) and inserts it; false when
  // the user cancelled.
  bool InsertObjectDialog();
  // Opens a copy with the desktop's program after asking (OpenDocumentCopy).
  bool OpenDocument();

  bool Focused() const { return focused_; }
  void SetFocused(bool focused);

  // Draws the cell into any painter: the placeholder, or the icon and the
  // name within rect, with a focus rectangle when focused.
  void PaintTo(QPainter &painter, const QRect &rect) const;

protected:
  void Paint(TWinCanvas &canvas) override;
  // An empty cell asks for a file, a full one opens its copy.
  void DblClick() override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  void PaintIconic(QPainter &painter, const QRect &rect) const;

  controls::document::stored::TOleDocument document_;
  bool focused_ = false;
};

} // namespace controls

/*
 * Keeps the look and text of a cell's box, paints it, and picks the box class for a cell. Colour,
 * layout and font setters store the value and then call Changed, which runs the matching virtual
 * hooks, so a subclass reacts by overriding those. Painting runs from Paint through PaintWindow to
 * the subclass's PaintTo, with the line drawn last. CreateFormatedBox asks the registry for a
 * class, builds the box and hands it the cell and its text.
 */
#include "controls/formatted/formatted_box.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "platform/gui/font_service.h"

namespace controls {

TFormatedBox::TFormatedBox(QWidget *parent)
    : TWindow(parent), TMyInterfacedObject(true), font_(gui::DefaultGuiFont()) {
  resize(100, 100);
  // Called on the base class on purpose: the box's own SetFont would find the font equal to font_
  // and return before the window got it.
  TWindow::SetFont(font_);
}

TFormatedBox::~TFormatedBox() = default;

// The old line must be saved before it is overwritten. Setting the same line twice leaves both
// members alike.
void TFormatedBox::SetLine(const TBoxLine &line) {
  previousLine_ = line_;
  line_ = line;
}

void TFormatedBox::SetNavigator(TBoxNavigator navigator, void *data) {
  navigator_ = std::move(navigator);
  navigatorData_ = data;
}

void TFormatedBox::SetColor(gui::TColor color) {
  if (color == GetColor())
    return;
  color_ = color;
  Changed(kBoxColorChanged);
}

void TFormatedBox::SetLayout(const TBoxLayout &layout) {
  layout_ = layout;
  Changed(kBoxLayoutChanged);
}

void TFormatedBox::SetDrawState(std::int32_t state) {
  // update() only schedules a paint, so the new state is already stored when the paint runs.
  if (state != drawState_)
    update();
  drawState_ = state;
}

void TFormatedBox::SetFont(const QFont &font) {
  if (SameFont(font, font_))
    return;
  font_ = font;
  Changed(kBoxFontChanged);
}

// Stores the text only: no repaint and no OnTextChange, which DoTextChange fires.
void TFormatedBox::SetText(std::string_view text) {
  if (text != text_)
    text_ = text;
}

void TFormatedBox::SetScale(TBoxScale scale) {
  if (scale == scale_)
    return;
  scale_ = scale;
  update();
}

void TFormatedBox::SetScaleY(float value) {
  SetScale({scale_.X, value});
}

void TFormatedBox::SetScaleX(float value) {
  SetScale({value, scale_.Y});
}

void TFormatedBox::SetParentHandle(QWidget *parent) {
  // Qt marks a widget without a parent as a window. The bit is cleared before the base class takes
  // the new parent; a null or unchanged parent leaves the flags alone.
  if (parent && parent != parentWidget())
    overrideWindowFlags(windowFlags() & ~Qt::Window);
  TWindow::SetParentHandle(parent);
}

void TFormatedBox::PaintTo(QPainter &, const QRect &, float, float, std::int32_t) {}

bool TFormatedBox::CanEdit() {
  bool allow = true;
  if (onCanEdit_)
    onCanEdit_(this, allow);
  return allow;
}

void TFormatedBox::FontChanged() {
  TWindow::SetFont(font_);
}

void TFormatedBox::ColorChanged() {
  update();
}

void TFormatedBox::DoTextChange() {
  if (!onTextChange_)
    return;
  std::string text = text_;
  bool flag = false;
  onTextChange_(this, text, flag);
}

// The setters store the new value before calling this, since the hooks read the members. Several
// bits may be combined in one call.
void TFormatedBox::Changed(unsigned flags) {
  if (flags & kBoxColorChanged)
    ColorChanged();
  if (flags & kBoxLayoutChanged)
    LayoutChanged();
  if (flags & kBoxFontChanged)
    FontChanged();
}

void TFormatedBox::Navigate(std::string_view direction) {
  if (navigator_)
    navigator_(navigatorData_, this, direction);
}

// With top 10 and height 25 the middle is 22.5 and y becomes 22; with height 27 it is 23.5 and y
// becomes 24. The painter's state is restored, as callers may pass a painter they go on using.
void TFormatedBox::DrawLine(QPainter &painter, const QRect &rect) const {
  if (line_.IsNone())
    return;
  // The middle of the rectangle's top and its exclusive bottom.
  const int y = static_cast<int>(std::lrint((rect.top() + rect.top() + rect.height()) / 2.0));
  painter.save();
  painter.setPen(QPen(gui::ToQColor(line_.Color), line_.Width));
  painter.drawLine(rect.left(), y, rect.left() + rect.width(), y);
  painter.restore();
}

void TFormatedBox::PaintWindow(QPainter &painter) {
  painter.save();
  painter.setBrush(gui::ToQColor(color_));
  painter.setFont(font_);
  painter.setClipRect(rect());
  PaintTo(painter, rect(), scale_.X, scale_.Y, drawState_);
  DrawLine(painter, rect());
  painter.restore();
}

void TFormatedBox::Paint(TWinCanvas &canvas) {
  PaintWindow(canvas.Painter());
}

void TFormatedBox::ForwardMouse(QMouseEvent *event) {
  QWidget *parent = parentWidget();
  if (!parent)
    return;
  // For a box at (40, 60) in its parent, a click at (5, 3) becomes (45, 63).
  const QPointF at = mapTo(parent, event->position().toPoint());
  // Posted, not sent, so the parent handles the click after this box's own mouse handler has
  // returned. The event queue owns the new event and deletes it.
  QCoreApplication::postEvent(parent, new QMouseEvent(event->type(), at, parent->mapToGlobal(at),
                                                      event->button(), event->buttons(),
                                                      event->modifiers()));
}

// Taken here (a child's click never reaches its parent by itself); the
// left button's go on by post.
void TFormatedBox::mousePressEvent(QMouseEvent *event) {
  event->accept();
  if (event->button() == Qt::LeftButton)
    ForwardMouse(event);
}

void TFormatedBox::mouseReleaseEvent(QMouseEvent *event) {
  event->accept();
  if (event->button() == Qt::LeftButton)
    ForwardMouse(event);
}

bool SameFont(const QFont &a, const QFont &b) {
  return a == b;
}

void TFormatedBoxClassCollection::Add(TFormatedBoxClass boxClass) {
  items_.push_back(std::move(boxClass));
}

const TFormatedBoxClass &TFormatedBoxClassCollection::Items(int index) const {
  if (index < 0 || index >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

// The first match wins, so a narrow class must be added before a broader one that accepts the same
// cells. The pointer leads into the vector and may dangle after a later Add.
const TFormatedBoxClass *
TFormatedBoxClassCollection::FindClass(const IFormatedBoxCell &cell) const {
  for (const TFormatedBoxClass &item : items_)
    if (item.Accepts(cell))
      return &item;
  return nullptr;
}

TFormatedBoxClassCollection &FormatedBoxClasses() {
  // Built on the first call, so classes can be registered even while other static objects are
  // being initialised.
  static TFormatedBoxClassCollection classes;
  return classes;
}

lib::TIntfRef<IFormatedBox> CreateFormatedBox(IFormatedBoxCell &cell,
                                              const TFormatedBoxClassCollection &classes) {
  const TFormatedBoxClass *boxClass = classes.FindClass(cell);
  if (!boxClass)
    return {};
  lib::TIntfRef<IFormatedBox> box(boxClass->Create(nullptr));
  // The box keeps a bare pointer, so the cell must outlive it. It is stored as void* from an
  // IFormatedBoxCell*, and readers of GetData must cast back to that same type.
  box->SetData(&cell);
  box->SetText(cell.ValueText());
  return box;
}

} // namespace controls

// Formatted boxes: small windows that draw and edit one data cell in a form
// of their own (a group of check boxes for a code cell, a check box for a
// logical cell), and the registry that picks the box class for a cell.
//
// Users hold a box only through the counted interface IFormatedBox
// (TIntfRef<IFormatedBox>); with FreeOnRelease, the default, letting go of
// the last reference destroys the window. The box keeps its look (colour,
// font, layout, line, scale) and its text; subclasses decide what the text
// means and how it is drawn (PaintTo), at any zoom and into any painter.
//
// The data cell is seen here only through IFormatedBoxCell, which the task
// model's data cell implements; the box classes of the sheet answer from it
// whether they serve a cell.
#pragma once

#include <QFont>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/window/window.h"
#include "lib/class/interfaced_object.h"
#include "platform/gui/color_values.h"

class QPainter;

namespace controls {

// What a formatted box needs of the data cell it serves.
class IFormatedBoxCell {
public:
  virtual ~IFormatedBoxCell() = default;
  // The cell's value as text, which a new box starts with.
  virtual std::string ValueText() const = 0;
};

// The horizontal line drawn across a box, copied as a whole (its spare
// bytes travel with it). None when its width is 0 or its style is clear.
struct TBoxLine {
  gui::TColor Color = 0x00FFFFFF;
  std::uint8_t Width = 0;
  std::uint8_t Style = 5; // pen styles; 5 = clear
  std::array<std::uint8_t, 6> Spare{};
  bool IsNone() const { return Width == 0 || Style == 5; }
  bool operator==(const TBoxLine &) const = default;
};

// A layout setting kept as one unit; subclasses say what it means (the
// check-box group takes Arrange as the arrangement of its boxes).
struct TBoxLayout {
  std::uint32_t Value = 0;
  std::uint8_t Arrange = 0;
  bool operator==(const TBoxLayout &) const = default;
};

struct TBoxScale {
  float X = 1.0f;
  float Y = 1.0f;
  bool operator==(const TBoxScale &) const = default;
};
inline TBoxScale MakeScale(float x, float y) {
  return {x, y};
}

// Bits of TFormatedBox::Changed.
enum : unsigned { kBoxColorChanged = 1, kBoxLayoutChanged = 2, kBoxFontChanged = 4 };

class IFormatedBox;
// Fired when a box's text is committed; handlers may answer in text and flag.
using TBoxTextChangeEvent = std::function<void(IFormatedBox *box, std::string &text, bool &flag)>;
// Called when the user leaves the box with a key: "left", "up", "right",
// "down", or empty for Enter.
using TBoxNavigator =
    std::function<void(void *data, IFormatedBox *box, std::string_view direction)>;
// Allow starts true.
using TBoxCanEditEvent = std::function<void(TWindow *sender, bool &allow)>;

class IFormatedBox : public virtual lib::IUnknown {
public:
  // PreviousLine := Line; Line := line (no repaint).
  virtual void SetLine(const TBoxLine &line) = 0;
  virtual void SetFocus() = 0;
  virtual void SetNavigator(TBoxNavigator navigator, void *data) = 0;
  virtual void SetOnCanEdit(TBoxCanEditEvent event) = 0;
  virtual gui::TColor GetColor() const = 0;
  virtual void SetColor(gui::TColor color) = 0;
  virtual TBoxLayout GetLayout() const = 0;
  virtual void SetLayout(const TBoxLayout &layout) = 0;
  virtual void SetDrawState(std::int32_t state) = 0;
  virtual QFont GetFont() const = 0;
  virtual void SetFont(const QFont &font) = 0;
  virtual std::string GetText() const = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void Show() = 0;
  virtual void SetData(void *data) = 0;
  virtual void *GetData() const = 0;
  virtual bool Available() const = 0;
  virtual void SetScale(TBoxScale scale) = 0;
  virtual TBoxScale GetScale() const = 0;
  virtual void SetScaleY(float value) = 0;
  virtual float GetScaleY() const = 0;
  virtual void SetScaleX(float value) = 0;
  virtual float GetScaleX() const = 0;
  virtual QWidget *GetParentHandle() const = 0;
  virtual void SetParentHandle(QWidget *parent) = 0;
  // Draws the box's content into any painter (the sheet's, a printer's).
  virtual void PaintTo(QPainter &painter, const QRect &rect, float scaleX, float scaleY,
                       std::int32_t drawState) = 0;
  virtual void SetOnTextChange(TBoxTextChangeEvent event) = 0;
  // The box's window, for placing it over its cell.
  virtual TWindow *Window() = 0;
};

// Counted as every interfaced object is: the last Release destroys the box.
class TFormatedBox : public controls::TWindow,
                     public lib::TMyInterfacedObject,
                     public controls::IFormatedBox {
  Q_OBJECT
public:
  explicit TFormatedBox(QWidget *parent = nullptr);
  ~TFormatedBox() override;

  void SetLine(const TBoxLine &line) override;
  const TBoxLine &Line() const { return line_; }
  const TBoxLine &PreviousLine() const { return previousLine_; }
  void SetFocus() override { TWindow::SetFocus(); }
  void SetNavigator(TBoxNavigator navigator, void *data) override;
  void SetOnCanEdit(TBoxCanEditEvent event) override { onCanEdit_ = std::move(event); }
  gui::TColor GetColor() const override { return color_; }
  void SetColor(gui::TColor color) override;
  TBoxLayout GetLayout() const override { return layout_; }
  void SetLayout(const TBoxLayout &layout) override;
  void SetDrawState(std::int32_t state) override;
  std::int32_t DrawState() const { return drawState_; }
  QFont GetFont() const override { return font_; }
  void SetFont(const QFont &font) override;
  std::string GetText() const override { return text_; }
  void SetText(std::string_view text) override;
  void Show() override { show(); }
  void SetData(void *data) override { data_ = data; }
  void *GetData() const override { return data_; }
  bool Available() const override { return true; }
  void SetScale(TBoxScale scale) override;
  TBoxScale GetScale() const override { return scale_; }
  void SetScaleY(float value) override;
  float GetScaleY() const override { return scale_.Y; }
  void SetScaleX(float value) override;
  float GetScaleX() const override { return scale_.X; }
  QWidget *GetParentHandle() const override { return TWindow::GetParentHandle(); }
  // A box made without a parent becomes a child of what takes it, never a
  // window of its own.
  void SetParentHandle(QWidget *parent) override;
  void PaintTo(QPainter &painter, const QRect &rect, float scaleX, float scaleY,
               std::int32_t drawState) override;
  void SetOnTextChange(TBoxTextChangeEvent event) override { onTextChange_ = std::move(event); }
  TWindow *Window() override { return this; }

  // Asks OnCanEdit; true without a handler.
  virtual bool CanEdit();

  // The line across rect: its colour and width at the middle height (halves
  // to even); nothing for no line.
  void DrawLine(QPainter &painter, const QRect &rect) const;

protected:
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void LayoutChanged() {}
  // Fires OnTextChange with the current text.
  virtual void DoTextChange();
  // ColorChanged, LayoutChanged, FontChanged for the bits set, in this order.
  virtual void Changed(unsigned flags);
  // Paints the window: background colour, font, PaintTo at the box's scale
  // and draw state, then the line, all clipped to the client area.
  virtual void PaintWindow(QPainter &painter);
  // For subclasses leaving the box by a key.
  void Navigate(std::string_view direction);

  void Paint(TWinCanvas &canvas) override;
  // Clicks are the cell's: they go on to the parent as well, at the same
  // point in its coordinates, so the sheet handles them as clicks on the
  // cell beneath.
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void ForwardMouse(QMouseEvent *event);

  gui::TColor color_ = 0;
  std::string text_;
  TBoxLayout layout_;
  QFont font_;
  TBoxLine previousLine_, line_;
  TBoxScale scale_;
  std::int32_t drawState_ = 0;
  void *data_ = nullptr;
  TBoxTextChangeEvent onTextChange_;
  TBoxNavigator navigator_;
  void *navigatorData_ = nullptr;
  TBoxCanEditEvent onCanEdit_;
};

// Two fonts are the same when every attribute is.
bool SameFont(const QFont &a, const QFont &b);

// A box class: its name, its class-level question and its constructor.
struct TFormatedBoxClass {
  std::string Name;
  std::function<bool(const IFormatedBoxCell &cell)> Accepts;
  std::function<TFormatedBox *(QWidget *parent)> Create;
};

// The class of Box, which answers static bool Accepts(const IFormatedBoxCell &).
template <class Box> TFormatedBoxClass FormatedBoxClassOf(std::string name) {
  return {std::move(name), [](const IFormatedBoxCell &cell) { return Box::Accepts(cell); },
          [](QWidget *parent) -> TFormatedBox * { return new Box(parent); }};
}

// The registry of box classes, asked in the order they were added.
class TFormatedBoxClassCollection {
public:
  void Add(TFormatedBoxClass boxClass);
  int Count() const { return static_cast<int>(items_.size()); }
  const TFormatedBoxClass &Items(int index) const;
  // The first class that accepts the cell; nullptr when none does (the
  // cell is then edited as plain text).
  const TFormatedBoxClass *FindClass(const IFormatedBoxCell &cell) const;

private:
  std::vector<TFormatedBoxClass> items_;
};

// The program's one registry.
TFormatedBoxClassCollection &FormatedBoxClasses();

// A box for the cell from the registry: made without a parent, given the
// cell as its data and the cell's value text. Empty when no class accepts it.
lib::TIntfRef<IFormatedBox>
CreateFormatedBox(IFormatedBoxCell &cell,
                  const TFormatedBoxClassCollection &classes = FormatedBoxClasses());

} // namespace controls

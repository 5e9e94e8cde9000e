// The windows of the in-place cell editor: a container laid over the cell
// and inside it one editor of the current style, a text box, a text box
// with a "..." button, or a drop-down list. TCellViewEdit owns and switches
// them; the cell rules are TRpCellViewEdit's (cell_view_edit.h).
//
// The text box with a button takes no typing: its text changes only when
// the owner sets it (from the button's dialog); its button shows while the
// box or the button has the focus.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>

namespace designer::editor {

// The "..." button: a press (not the release) calls the handler.
class TMyButton : public QPushButton {
public:
  explicit TMyButton(QWidget *parent);
  std::function<void()> OnClick;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  friend class TMyEditWithBtn;
  std::function<void()> focusLost_;
};

class TMyEditWithBtn : public QLineEdit {
public:
  static constexpr int ButtonWidth = 20;
  explicit TMyEditWithBtn(QWidget *parent);
  ~TMyEditWithBtn() override;

  TMyButton &Button() const { return *button_; }
  // The button takes the strip of 20 pixels at the right edge; the box the
  // rest while the button shows.
  void Layout(const QRect &rect);
  void ShowButton(bool show);
  bool ButtonShown() const { return buttonShown_; }
  // The owner's handler of a click on the button.
  std::function<void()> OnButton;

protected:
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;

private:
  void FocusLost();

  // A sibling in the container, freed with the box (or with the container).
  QPointer<TMyButton> button_;
  QRect layout_{0, 0, 20, 100};
  bool buttonShown_ = false;
};

class TCellComBoBox : public QComboBox {
public:
  // listOnly: the list takes no typed text.
  TCellComBoBox(QWidget *parent, bool listOnly);
};

class TCellViewEdit {
public:
  // The container is a child of the owner (a top-level window without one).
  explicit TCellViewEdit(QWidget *owner);
  virtual ~TCellViewEdit();
  TCellViewEdit(const TCellViewEdit &) = delete;
  TCellViewEdit &operator=(const TCellViewEdit &) = delete;

  // A fresh editor of the style (0 text box, 1 with button, 2 editable
  // list, 3 list only) becomes the current one.
  void SetStyle(std::uint8_t style);
  std::uint8_t Style() const { return style_; }
  // The container takes the rectangle (owner's client coordinates), the
  // editor all of it.
  void PlaceAt(const QRect &rect);
  void ShowAll(bool show);
  void Show(bool show);
  bool IsShowing() const;
  // The style while showing, else 4.
  std::uint8_t ActiveStyle() const;
  // The current editor when it is a text box of either kind.
  QLineEdit *TextBox() const;
  // The current editor when it is a list and the style asked is 2 or 3.
  QComboBox *ComboBox(std::uint8_t style) const;
  QWidget *Editor() const { return current_; }
  QWidget *Container() const { return container_; }
  void SetButtonHandler(std::function<void()> handler);
  // A plain text box takes the colour as its background.
  void SetEditColor(const QColor &color);
  void SetFont(const QFont &font);
  void FocusEditor();
  // The current editor loses the focus (its focus-loss handling runs).
  void EndEdit();
  // A text box: the text replaces its text, the caret after it. A list:
  // when no item begins with it, an editable list takes it and a list-only
  // list loses its selection. A box with a button: nothing.
  void TypeText(const std::string &text);
  // The editor's text as stored (GBK).
  std::string CurrentText() const;
  void SetCurrentText(const std::string &text);

private:
  // Guarded: an owner freed first takes the windows with it.
  QWidget *owner_;
  QPointer<QWidget> container_;
  QPointer<QLineEdit> textBox_;
  QPointer<TMyEditWithBtn> buttonBox_;
  QPointer<TCellComBoBox> list_;
  QPointer<QWidget> current_;
  std::uint8_t style_ = 0;
};

} // namespace designer::editor

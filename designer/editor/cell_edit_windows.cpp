/*
 * Owns the editor windows laid over a cell and switches between them. SetStyle builds an editor
 * and makes it current_, PlaceAt fits it to the cell and Show brings it up; the text and focus
 * calls then act on current_ and do nothing while it is null. In the box with a button, focus
 * events from both windows lead to FocusLost, which decides whether the button stays. The guarded
 * pointers turn null when Qt frees a window through its parent, so they are tested before use.
 */
#include "designer/editor/cell_edit_windows.h"

#include "platform/gbk/qstring_codec.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace designer::editor {

TMyButton::TMyButton(QWidget *parent) : QPushButton(QStringLiteral("..."), parent) {
  setFocusPolicy(Qt::StrongFocus);
}

// The base class never sees a handled left press, so the button neither sinks nor emits clicked.
// Other mouse buttons, or a press without a handler, take the normal path.
void TMyButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && OnClick) {
    OnClick();
    return;
  }
  QPushButton::mousePressEvent(event);
}

void TMyButton::focusOutEvent(QFocusEvent *event) {
  QPushButton::focusOutEvent(event);
  if (focusLost_)
    focusLost_();
}

// The button is a child of the box's parent, so it can stand beside the box instead of covering
// its text. OnButton is looked up at each press, so it may be set later.
TMyEditWithBtn::TMyEditWithBtn(QWidget *parent)
    : QLineEdit(parent), button_(new TMyButton(parent)) {
  setReadOnly(false);
  button_->setEnabled(true);
  button_->hide();
  button_->focusLost_ = [this] { FocusLost(); };
  button_->OnClick = [this] {
    if (OnButton)
      OnButton();
  };
}

// Qt does not free a sibling with the box. If the container has already freed it, the guard is
// null and the delete does nothing.
TMyEditWithBtn::~TMyEditWithBtn() {
  delete button_;
}

// right() is the last column inside the rectangle, hence the + 1: for columns 0 to 99 the button
// starts at 80 and ends at 99.
void TMyEditWithBtn::Layout(const QRect &rect) {
  layout_ = rect;
  button_->setGeometry(rect.right() + 1 - ButtonWidth, rect.top(), ButtonWidth, rect.height());
  ShowButton(buttonShown_);
}

// The wish is kept in buttonShown_ even while the box is hidden, so Layout can apply it again. A
// width of 100 leaves the box 80; a cell narrower than the button leaves it 0.
void TMyEditWithBtn::ShowButton(bool show) {
  buttonShown_ = show;
  button_->setVisible(show && isVisible());
  QRect box = layout_;
  if (show)
    box.setWidth(std::max(0, box.width() - ButtonWidth));
  setGeometry(box);
  if (show)
    button_->raise();
}

// Qt has already recorded the new focus widget when the old one gets its focus-out event. Moving
// from the box to the button therefore keeps the button shown.
void TMyEditWithBtn::FocusLost() {
  QWidget *focus = QApplication::focusWidget();
  ShowButton(focus == this || focus == button_);
}

void TMyEditWithBtn::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  ShowButton(true);
}

void TMyEditWithBtn::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  FocusLost();
}

// Not passed to QLineEdit, so a press neither moves the caret nor starts a selection; the focus
// has to be set by hand. ShowButton also covers a press when the box already has the focus.
void TMyEditWithBtn::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  ShowButton(true);
  event->accept();
}

void TMyEditWithBtn::mouseReleaseEvent(QMouseEvent *event) {
  event->accept();
}

void TMyEditWithBtn::mouseDoubleClickEvent(QMouseEvent *event) {
  event->accept();
}

void TMyEditWithBtn::keyPressEvent(QKeyEvent *event) {
  // The text changes only through the button's dialog.
  event->accept();
}

// Input methods deliver composed text here and not as key presses, so blocking the keys alone
// would still let Chinese text in.
void TMyEditWithBtn::inputMethodEvent(QInputMethodEvent *event) {
  event->accept();
}

TCellComBoBox::TCellComBoBox(QWidget *parent, bool listOnly) : QComboBox(parent) {
  setEditable(!listOnly);
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

TCellViewEdit::TCellViewEdit(QWidget *owner) : owner_(owner), container_(new QWidget(owner)) {
  container_->setObjectName(QStringLiteral("CellEditor"));
  container_->hide();
}

TCellViewEdit::~TCellViewEdit() {
  delete textBox_;
  delete buttonBox_;
  delete list_;
  delete container_;
}

// Only an editor of the same kind is replaced, losing its text, font and handler; the other kinds
// stay alive until Show hides them. A fresh editor still needs PlaceAt and Show. Any style other
// than 0, 1 or 2 gives a list without typing.
void TCellViewEdit::SetStyle(std::uint8_t style) {
  style_ = style;
  switch (style) {
  case 0:
    delete textBox_;
    textBox_ = new QLineEdit(container_);
    textBox_->setFrame(false);
    current_ = textBox_;
    break;
  case 1:
    delete buttonBox_;
    buttonBox_ = new TMyEditWithBtn(container_);
    buttonBox_->setFrame(false);
    current_ = buttonBox_;
    break;
  default:
    delete list_;
    list_ = new TCellComBoBox(container_, style != 2);
    current_ = list_;
    break;
  }
}

void TCellViewEdit::PlaceAt(const QRect &rect) {
  container_->setGeometry(rect);
  // The editor is a child of the container, so its rectangle starts at (0,0) whatever the cell's
  // position.
  const QRect inside(0, 0, rect.width(), rect.height());
  if (current_ == buttonBox_ && buttonBox_)
    buttonBox_->Layout(inside);
  else if (current_)
    current_->setGeometry(inside);
}

void TCellViewEdit::ShowAll(bool show) {
  container_->setVisible(show);
  for (QWidget *window : {static_cast<QWidget *>(textBox_), static_cast<QWidget *>(buttonBox_),
                          static_cast<QWidget *>(list_)})
    if (window)
      window->setVisible(show);
  // The button is a sibling of its box and must be hidden separately. It is not shown here, since
  // the focus decides that.
  if (buttonBox_ && !show)
    buttonBox_->Button().hide();
}

// Hiding everything first keeps an editor of an earlier style from staying visible in the
// container.
void TCellViewEdit::Show(bool show) {
  ShowAll(false);
  container_->setVisible(show);
  if (current_)
    current_->setVisible(show);
  if (show)
    container_->raise();
}

bool TCellViewEdit::IsShowing() const {
  return current_ && container_->isVisible() && current_->isVisible();
}

std::uint8_t TCellViewEdit::ActiveStyle() const {
  return IsShowing() ? style_ : 4;
}

QLineEdit *TCellViewEdit::TextBox() const {
  if (current_ && (current_ == textBox_ || current_ == buttonBox_))
    return static_cast<QLineEdit *>(current_.data());
  return nullptr;
}

QComboBox *TCellViewEdit::ComboBox(std::uint8_t style) const {
  return current_ && current_ == list_ && (style == 2 || style == 3) ? list_ : nullptr;
}

// Call after SetStyle(1): a newly built box has no handler, and with another editor current the
// handler is dropped.
void TCellViewEdit::SetButtonHandler(std::function<void()> handler) {
  if (current_ && current_ == buttonBox_)
    buttonBox_->OnButton = std::move(handler);
}

void TCellViewEdit::SetEditColor(const QColor &color) {
  if (!current_ || current_ != textBox_)
    return;
  QPalette palette = textBox_->palette();
  palette.setColor(QPalette::Base, color);
  textBox_->setPalette(palette);
}

void TCellViewEdit::SetFont(const QFont &font) {
  if (current_)
    current_->setFont(font);
}

void TCellViewEdit::FocusEditor() {
  if (current_)
    current_->setFocus(Qt::OtherFocusReason);
}

void TCellViewEdit::EndEdit() {
  if (!current_)
    return;
  // sendEvent runs the focus-loss handling before it returns and does not take ownership, so the
  // event may live on the stack. The keyboard focus itself is not moved.
  QFocusEvent lost(QEvent::FocusOut, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(current_, &lost);
}

void TCellViewEdit::TypeText(const std::string &text) {
  const QString typed = gbk::ToQString(text);
  if (current_ && current_ == textBox_) {
    textBox_->setText(typed);
    textBox_->setCursorPosition(static_cast<int>(typed.size()));
  } else if (QComboBox *list = ComboBox(style_)) {
    const int found = list->findText(typed, Qt::MatchStartsWith);
    if (found >= 0)
      return;
    if (list->isEditable())
      list->setEditText(typed);
    else
      list->setCurrentIndex(-1);
  }
}

std::string TCellViewEdit::CurrentText() const {
  if (QLineEdit *box = TextBox())
    return gbk::FromQString(box->text());
  if (current_ && current_ == list_)
    return gbk::FromQString(list_->currentText());
  return {};
}

// Text that is not in the list selects the first item, so CurrentText may then return something
// other than the text given here.
void TCellViewEdit::SetCurrentText(const std::string &text) {
  if (QLineEdit *box = TextBox()) {
    box->setText(gbk::ToQString(text));
    box->setCursorPosition(static_cast<int>(box->text().size()));
  } else if (current_ && current_ == list_) {
    const int index = list_->findText(gbk::ToQString(text), Qt::MatchExactly);
    list_->setCurrentIndex(index >= 0 ? index : 0);
  }
}

} // namespace designer::editor

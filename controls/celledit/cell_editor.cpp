/*
 * Runs the in-place editor of a grid cell. SetKind makes or reuses the control of the kind, and
 * Activate hides the one before it and wires up the new one; placing, showing and text access then
 * work on whatever control active_ points to. That pointer does not own: the unique_ptr members
 * do, so it is cleared before its control is replaced. Keys come from the control through
 * FilterKey, and those ForwardsKey picks are sent to the host as new key presses.
 */
#include "controls/celledit/cell_editor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>

#include "controls/window/virtual_keys.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

// The toolkit's key for the keys an editor hands back.
Qt::Key QtKeyOfForwarded(std::uint16_t key) {
  switch (key) {
  case VK_TAB:
    return Qt::Key_Tab;
  case VK_RETURN:
    return Qt::Key_Return;
  case VK_ESCAPE:
    return Qt::Key_Escape;
  case VK_LEFT:
    return Qt::Key_Left;
  case VK_UP:
    return Qt::Key_Up;
  case VK_RIGHT:
    return Qt::Key_Right;
  case VK_DOWN:
    return Qt::Key_Down;
  case VK_DELETE:
    return Qt::Key_Delete;
  default:
    return Qt::Key_unknown;
  }
}

} // namespace

TEditor::TEditor(QWidget *host) : host_(host) {}

TEditor::~TEditor() = default;

bool TEditor::IsShown() const {
  return active_ && active_->IsVisible();
}

// Focus handler, key filter and font are set on each activation, because the control may be new or
// may have sat unused while the font changed.
void TEditor::Activate(TWindow *control) {
  if (active_ && active_ != control)
    active_->SetVisible(false);
  active_ = control;
  active_->SetOnKillFocus(OnKillFocus);
  active_->SetCallback([this](void *, std::uint16_t key, bool &accept) { FilterKey(key, accept); },
                       this);
  active_->setFont(font_);
}

void TEditor::SetKind(lib::TEditorKind kind) {
  kind_ = kind;
  switch (kind) {
  case lib::ekEdit:
  case lib::ekMemo:
    if (!edit_) {
      edit_ = std::make_unique<TMyEdit>(host_);
      edit_->SetVisible(false);
    }
    // One field serves both kinds, so the text check is set for single-line editing and removed
    // for a memo on each change.
    if (kind == lib::ekEdit)
      edit_->OnValidate = [this](TMyEdit *, std::string_view text, bool &accept) {
        accept = AcceptsText(text);
      };
    else
      edit_->OnValidate = nullptr;
    Activate(edit_.get());
    break;
  case lib::ekCombo:
  case lib::ekComboList:
    if (!combo_ || comboList_ != (kind == lib::ekComboList)) {
      // The assignment below destroys the old combo box; without this, Activate would hide a
      // control that no longer exists.
      if (active_ == combo_.get())
        active_ = nullptr;
      comboList_ = kind == lib::ekComboList;
      combo_ = std::make_unique<TMyCombobox>(host_, comboList_);
      combo_->SetVisible(false);
    }
    Activate(combo_.get());
    break;
  case lib::ekCodeTree:
  case lib::ekCheckedCodeTree:
    if (!tree_) {
      tree_ = std::make_unique<TTreeCombobox>(host_);
      tree_->SetVisible(false);
    }
    tree_->CheckBoxes = kind == lib::ekCheckedCodeTree;
    Activate(tree_.get());
    break;
  case lib::ekTime:
  case lib::ekDate:
    // A picker is fixed to date or time when made: with a date picker at hand, ekTime compares
    // false with true and a new one is made.
    if (!picker_ || picker_->IsTimePicker() != (kind == lib::ekTime)) {
      if (active_ == picker_.get())
        active_ = nullptr;
      picker_ = std::make_unique<TDatePick>(host_, kind == lib::ekTime);
      picker_->SetVisible(false);
    }
    Activate(picker_.get());
    break;
  }
}

void TEditor::ShowEditor(bool show) {
  if (!active_)
    SetKind(kind_);
  active_->SetVisible(show);
  if (show)
    active_->raise();
}

void TEditor::PlaceEditor(const QRect &cell, int verticalAlignment) {
  if (!active_)
    return;
  // The sample mixes Latin and Chinese characters, so the measured height covers both.
  const int textHeight = QFontMetrics(font_).boundingRect(gbk::ToQString("Ag啊")).height();
  const int comboHeight = active_->sizeHint().height();
  active_->SetBoundsRect(PlaceEditorRect(kind_, verticalAlignment, cell, textHeight, comboHeight));
}

void TEditor::ClickAt(const QPoint &point) {
  if (!active_)
    return;
  // The click goes to the inner control where there is one, so the point is mapped from the outer
  // control's coordinates.
  QWidget *target = active_->Control() ? active_->Control() : active_;
  const QPointF local = target->mapFrom(active_, point);
  const QPointF global = target->mapToGlobal(local);
  QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(target, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(target, &up);
}

void TEditor::SetText(std::string_view text) {
  if (!AcceptsText(text) || !active_)
    return;
  if (active_ == picker_.get()) {
    picker_->SetDateText(text);
    return;
  }
  active_->SetText(text);
  if (active_ == edit_.get()) {
    // Text set by the program does not count as an edit, so the modified mark is cleared after it;
    // the caret then goes to the end.
    edit_->SetModified(false);
    edit_->SetCaret(static_cast<int>(edit_->GetText().size()));
  }
}

std::string TEditor::GetText() const {
  if (!active_)
    return std::string();
  if (active_ == picker_.get())
    return picker_->GetDateText();
  return active_->GetText();
}

void TEditor::SetBackColor(gui::TColor color) {
  if (active_ && active_ == edit_.get())
    edit_->SetColor(color);
}

void TEditor::SetFont(const QFont &font) {
  font_ = font;
  if (active_)
    active_->setFont(font_);
}

bool TEditor::ForwardsKey(std::uint16_t key) const {
  TEditorCaret caret;
  if (active_ && active_ == edit_.get()) {
    caret.EditField = true;
    caret.HasSelection = edit_->GetSelLength() > 0;
    caret.Pos = edit_->GetSelStart();
    caret.Length = static_cast<int>(edit_->GetText().size());
    QTextCursor cursor = edit_->Edit()->textCursor();
    // A copy of the cursor is moved, so the real caret stays put; a move up that fails means the
    // caret is on the first line.
    QTextCursor probe = cursor;
    caret.OnFirstLine = !probe.movePosition(QTextCursor::Up);
    probe = cursor;
    caret.OnLastLine = !probe.movePosition(QTextCursor::Down);
  }
  const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
  return EditorForwardsKey(kind_, caret, key, ctrl);
}

void TEditor::FilterKey(std::uint16_t key, bool &accept) {
  if (!ForwardsKey(key))
    return;
  // Set before the host check, so a forwarded key is refused even without a host.
  accept = false;
  if (!host_)
    return;
  // sendEvent returns only after the host has handled the key, so the event can live on the stack.
  QKeyEvent press(QEvent::KeyPress, QtKeyOfForwarded(key), QApplication::keyboardModifiers());
  QApplication::sendEvent(host_, &press);
}

} // namespace controls

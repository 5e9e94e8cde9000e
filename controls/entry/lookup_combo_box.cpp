/*
 * Runs a combo box whose list is replaced by look-up results while the user types. An edit calls
 * Lookup, which fills lookupMap_; ShowLookupItems puts the box's own items aside in savedItems_
 * and shows the results, and DropDownNow opens the list. Picked or the closing of the list leads
 * to EndLookup, which puts the own items back. lookupActive_ is true exactly while savedItems_
 * stands in for the list, and dropping_ keeps a reopening from counting as a close.
 */
#include "controls/entry/lookup_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "controls/entry/entry_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace controls {

namespace {

std::vector<std::string> ItemsOf(const QComboBox *combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i)
    items.push_back(gbk::FromQString(combo->itemText(i)));
  return items;
}

} // namespace

// The system control's drop and close-up notifications.
class TMyCombobox::TControl : public TControlOf<QComboBox> {
public:
  TControl(TMyCombobox *owner) : TControlOf<QComboBox>(owner), box_(owner) {}

  void showPopup() override {
    // Width and row limit have to be set before the base class lays out the list.
    box_->AdjustDropDown();
    QComboBox::showPopup();
    box_->Dropped();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    box_->ClosedUp();
  }

private:
  TMyCombobox *box_;
};

// The dropped list's keys, offered to the box first.
class TMyCombobox::TPopupKeys : public QObject {
public:
  TPopupKeys(TMyCombobox *owner) : QObject(owner), box_(owner) {}

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
      return false;
    // Stays false unless PopupKey claims the key, which then goes on to the list.
    bool handed = false;
    box_->Guarded([&] { handed = box_->PopupKey(event); });
    return handed;
  }

private:
  TMyCombobox *box_;
};

TMyCombobox::TMyCombobox(QWidget *parent, bool dropDownList)
    : TWindow(parent), combo_(new TControl(this)), dropDownList_(dropDownList) {
  combo_->setEditable(!dropDownList);
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->setMaxVisibleItems(MaxDropItems);
  // A pure drop-down list has no line edit, so it gets neither look-up on typing nor the key
  // filter.
  if (QLineEdit *edit = combo_->lineEdit()) {
    combo_->setCompleter(nullptr);
    // textEdited comes from user edits only, so texts set by this code start no new look-up.
    connect(edit, &QLineEdit::textEdited, this, [this] { Guarded([this] { Lookup(); }); });
    combo_->view()->installEventFilter(new TPopupKeys(this));
  }
  connect(combo_, &QComboBox::activated, this,
          [this](int index) { Guarded([this, index] { Picked(index); }); });
  AttachControl(combo_);
}

TMyCombobox::~TMyCombobox() = default;

// Runs a change of the list and then restores the typed text and caret, which clear, the first
// addItem and setCurrentIndex would overwrite. Without a line edit the change just runs.
template <class Fn> void TMyCombobox::KeepingEditText(Fn &&change) {
  QLineEdit *edit = combo_->lineEdit();
  const QString text = edit ? edit->text() : QString();
  const int caret = edit ? edit->cursorPosition() : 0;
  change();
  if (edit && edit->text() != text) {
    combo_->setEditText(text);
    edit->setCursorPosition(caret);
  }
}

void TMyCombobox::AddItem(std::string_view text) {
  combo_->addItem(gbk::ToQString(text));
}

void TMyCombobox::AddItems(const rtl::TStringList &list) {
  for (int i = 0; i < list.Count(); ++i)
    AddItem(list[i]);
}

void TMyCombobox::SetItems(const rtl::TStringList &list) {
  ClearItems();
  AddItems(list);
}

void TMyCombobox::DeleteItem(int index) {
  combo_->removeItem(index);
}

void TMyCombobox::ClearItems() {
  combo_->clear();
}

std::string TMyCombobox::GetItemText(int index) const {
  if (index < 0 || index >= combo_->count())
    return {};
  return gbk::FromQString(combo_->itemText(index));
}

std::vector<std::string> TMyCombobox::Items() const {
  return ItemsOf(combo_);
}

void TMyCombobox::SetItemIndex(int index) {
  combo_->setCurrentIndex(index);
  // The index a refused pick falls back to.
  lastIndex_ = index;
}

int TMyCombobox::FindString(int start, std::string_view text) const {
  return FindItemStartingWith(Items(), text, start);
}

void TMyCombobox::SelectText(std::string_view text) {
  // The search starts after item 0, so of several matching items the first one wins only when it
  // is the sole match.
  const int index = FindString(0, text);
  if (index >= 0)
    combo_->setCurrentIndex(index);
}

bool TMyCombobox::IsDroppedDown() const {
  return combo_->view()->isVisible();
}

void TMyCombobox::ShowDropDown(bool show) {
  if (!CanDropDown(show))
    return;
  if (show)
    combo_->showPopup();
  else
    combo_->hidePopup();
}

void TMyCombobox::SetDropWidth(int width) {
  combo_->view()->setMinimumWidth(width);
}

void TMyCombobox::SetEditText(std::string_view text) {
  if (QLineEdit *edit = combo_->lineEdit()) {
    edit->setText(gbk::ToQString(text));
    edit->end(false);
  } else {
    // Without an edit this selects the item with exactly this text, and changes nothing if there
    // is none.
    combo_->setCurrentText(gbk::ToQString(text));
  }
}

void TMyCombobox::SetText(std::string_view text) {
  const std::string shown = GetText();
  // Worked out before the base call replaces the text: with "159 Abc" shown, setting "159" starts
  // no look-up, setting "160" does.
  const bool relook = RelookOnSetText && CodeOfItem(shown) != text;
  TWindow::SetText(text);
  if (relook)
    Lookup();
}

void TMyCombobox::ReplaceItems(const std::vector<std::string> &items) {
  KeepingEditText([&] {
    combo_->clear();
    for (const std::string &item : items)
      combo_->addItem(gbk::ToQString(item));
  });
}

void TMyCombobox::Lookup() {
  if (!HasLookup())
    return;
  lookupText_ = GetText();
  lookupMap_.Clear();
  // An empty text shows an empty list; the box's own items stay saved.
  if (!lookupText_.empty())
    OnLookup(rtl::Trim(lookupText_), lookupMap_,
             [this](std::string_view code) { return AcceptLookupCode(code); });
  ShowLookupItems();
  DropDownNow();
}

void TMyCombobox::ShowLookupItems() {
  // Saved on the first look-up only; at the next keystroke the list already holds results, which
  // would otherwise be taken for the box's own items.
  if (!lookupActive_) {
    savedItems_ = Items();
    lookupActive_ = true;
  }
  ReplaceItems(LookupEntries(lookupMap_));
  // Filling an empty list makes its first item current; the selection is undone so that a result
  // counts as chosen only after a pick.
  if (lookupMap_.GetCount() > 0)
    KeepingEditText([this] { combo_->setCurrentIndex(-1); });
}

// Harmless to call twice, which happens when a pick ends the look-up before the call queued by
// ClosedUp runs.
void TMyCombobox::EndLookup() {
  if (!lookupActive_)
    return;
  lookupActive_ = false;
  ReplaceItems(savedItems_);
  savedItems_.clear();
  KeepingEditText([this] { combo_->setCurrentIndex(-1); });
}

void TMyCombobox::DropDownNow() {
  dropping_ = true;
  // Clears the flag even if an OnDropDown handler throws during showPopup.
  struct TReset {
    bool &flag;
    ~TReset() { flag = false; }
  } reset{dropping_};
  // An open list is closed first so that it is laid out anew for the changed items; dropping_
  // makes ClosedUp ignore this close.
  if (IsDroppedDown())
    combo_->hidePopup();
  combo_->showPopup();
  // The list opens on the selected item only: after a look-up nothing is
  // chosen until the user moves in the list.
  if (combo_->currentIndex() < 0)
    combo_->view()->setCurrentIndex(QModelIndex());
}

void TMyCombobox::AdjustDropDown() {
  if (AutoDropWidth) {
    // Measured in the list's own font, with room for its frame, the items'
    // margins and a scroll bar, so that no item is cut ("159 其…限责任公司").
    QAbstractItemView *view = combo_->view();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (const std::string &item : Items())
      widest = std::max(widest, metrics.horizontalAdvance(gbk::ToQString(item)));
    QStyle *style = view->style();
    // With a frame of 1, a scroll bar of 16 and a focus margin of 3 the room is 2 + 16 + 12 + 8 =
    // 38, so a widest item of 120 gives a list of 158.
    const int room = 2 * view->frameWidth() + style->pixelMetric(QStyle::PM_ScrollBarExtent) +
                     4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    SetDropWidth(widest + room);
  }
  combo_->setMaxVisibleItems(std::max(1, MaxDropItems));
}

void TMyCombobox::Dropped() {
  if (OnDropDown)
    OnDropDown(this);
}

void TMyCombobox::ClosedUp() {
  if (!InLookup() || dropping_)
    return;
  // A pick arrives after the list has closed: the look-up ends once it
  // has been seen.
  QTimer::singleShot(0, this, [this] { Guarded([this] { EndLookup(); }); });
}

// Returns true to keep the event from the list. The cast relies on the event filter, which lets
// through only the two key event types.
bool TMyCombobox::PopupKey(QEvent *event) {
  auto *key = static_cast<QKeyEvent *>(event);
  const bool ends =
      key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab;
  if (event->type() == QEvent::ShortcutOverride) {
    // Enter is taken as a key press below, not by the list's own shortcut.
    if (ends)
      event->accept();
    return ends;
  }
  switch (key->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Escape:
    return false; // the list's own keys
  default:
    break;
  }
  if (ends) {
    // The entry the user moved to, else what was typed.
    const QModelIndex chosen = combo_->view()->currentIndex();
    // Closing merely queues the end of the look-up, so the chosen row still refers to the results
    // when Picked runs below.
    combo_->hidePopup();
    if (chosen.isValid()) {
      combo_->setCurrentIndex(chosen.row());
      // setCurrentIndex does not emit activated, so the pick has to be reported by hand.
      Picked(chosen.row());
    }
  }
  QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                 static_cast<quint16>(key->count()));
  // Typing with the list open thus goes on in the box; the original event stops here, or the list
  // would act on it as well.
  QApplication::sendEvent(combo_, &copy);
  return true;
}

void TMyCombobox::Picked(int index) {
  int newIndex = combo_->currentIndex();
  bool allow = true;
  if (OnSelChanging)
    OnSelChanging(this, newIndex, allow);
  if (allow)
    lastIndex_ = newIndex;
  else
    combo_->setCurrentIndex(lastIndex_);
  if (!InLookup())
    return;
  // Read before EndLookup, which swaps the items and clears the selection. With nothing selected,
  // the typed text counts as the pick.
  std::string text = GetItemText(combo_->currentIndex());
  if (text.empty())
    text = GetText();
  EndLookup();
  // Selecting an own item may change the edit's text, so the picked text is written last and
  // stands even when no own item matches.
  SelectText(text);
  SetEditText(text);
}

bool TMyCombobox::KeyDown(QKeyEvent *event) {
  if (!TWindow::KeyDown(event))
    return false;
  // Enter during a look-up only takes the pick and goes no further; outside one it passes on as
  // usual.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && InLookup()) {
    Picked(combo_->currentIndex());
    return false;
  }
  return true;
}

bool TMyCombobox::WndProc(QEvent *event, const TPrevious &previous) {
  if (event->type() == QEvent::KeyPress && Receiver() == combo_) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Only characters from the blank up are offered to AcceptChar, so Backspace (8) and Enter (13)
    // get past it.
    if (!key->text().isEmpty() && key->text().at(0).unicode() >= 32 && !AcceptChar(key)) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonPress && Receiver() == combo_)
    QApplication::beep();
  return TWindow::WndProc(event, previous);
}

void ComboInsertItem(QComboBox *combo, int index, std::string_view text, std::intptr_t data) {
  // An index outside the list, such as -1, appends.
  if (index < 0 || index > combo->count())
    index = combo->count();
  combo->insertItem(index, gbk::ToQString(text), QVariant::fromValue<qlonglong>(data));
}

int ComboGetItemIndex(const QComboBox *combo) {
  return combo->currentIndex();
}

std::intptr_t ComboGetItemData(const QComboBox *combo, int index) {
  // -1 stands for no such item; an item stored without data gives 0.
  if (index < 0 || index >= combo->count())
    return -1;
  return static_cast<std::intptr_t>(combo->itemData(index).toLongLong());
}

// A text that matches nothing clears the selection, and an index other than -1 overrides the
// text's result.
void ComboSelect(QComboBox *combo, int index, std::string_view text) {
  if (!text.empty())
    combo->setCurrentIndex(FindItemStartingWith(ItemsOf(combo), text, 0));
  if (index != -1)
    combo->setCurrentIndex(index);
}

} // namespace controls

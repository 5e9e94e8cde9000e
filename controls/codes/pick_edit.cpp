/*
 * Implements a code entry made of several small edits in a row, each with an optional list or tree
 * that drops down. A key reaches the segment's KeyPressed first, which serves the open drop-down,
 * asks the row through OnSegmentKey, applies the typing rules or passes the key on to the line
 * edit. The row reacts through the callbacks it sets in AddSegment, moving the focus and reporting
 * changes and picks to its own owner. Drop-downs are top-level windows that do not take activation
 * when shown, so the edit keeps the keyboard while one is open.
 */
#include "controls/codes/pick_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>

#include "controls/entry/entry_rules.h"
#include "controls/window/button_list.h"
#include "controls/window/raw_window.h"
#include "controls/window/tree_view.h"
#include "controls/window/virtual_keys.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

namespace {

constexpr Qt::WindowFlags kDropDownFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

bool Contains(const QWidget *outer, const QWidget *widget) {
  return outer && widget && (outer == widget || outer->isAncestorOf(widget));
}

} // namespace

// The segment's edit: every key goes through the segment first.
class TPickEdit::TControl : public TControlOf<QLineEdit> {
public:
  explicit TControl(TPickEdit *owner) : TControlOf<QLineEdit>(owner), segment_(owner) {}

protected:
  void keyPressEvent(QKeyEvent *event) override {
    // The edit's own handling is handed over as a callback, because keyPressEvent is protected and
    // the segment decides whether it runs.
    segment_->KeyPressed(event, [this, event] { QLineEdit::keyPressEvent(event); });
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
      // A click toggles the drop-down, and the focus then goes back to the edit so that typing can
      // continue.
      segment_->ShowDropDown(!segment_->IsDropped());
      setFocus(Qt::MouseFocusReason);
    }
  }

private:
  TPickEdit *segment_;
};

TPickEdit::TPickEdit(QWidget *parent, std::uint32_t style)
    : TWindow(parent), edit_(new TControl(this)), style_(style) {
  SetClassCursor(IDC_IBEAM);
  edit_->setFrame(false);
  edit_->setReadOnly(style & ES_READONLY);
  // Right alignment wins when both the right and the centre style are set.
  edit_->setAlignment(style & ES_RIGHT    ? Qt::AlignRight
                      : style & ES_CENTER ? Qt::AlignHCenter
                                          : Qt::AlignLeft);
  if (style & ES_PASSWORD)
    edit_->setEchoMode(QLineEdit::Password);
  // Pastes and drops go through the segment's rules only.
  edit_->setContextMenuPolicy(Qt::NoContextMenu);
  edit_->setDragEnabled(false);
  edit_->setAcceptDrops(false);
  // textChanged also fires for text set by the program, so OnChange reports both typing and picks
  // that alter the text.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (OnChange)
      Guarded([this] { OnChange(this); });
  });
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget *, QWidget *now) { Guarded([this, now] { FocusChanged(now); }); });
  AttachControl(edit_);
}

TPickEdit::~TPickEdit() {
  DestroyDropDowns();
}

// Makes the list on first use and selects it as the drop-down to open; later calls return the same
// list.
TRpListBox *TPickEdit::ListDropDown() {
  if (!list_) {
    list_ = std::make_unique<TRpListBox>(nullptr, kDropDownFlags);
    list_->setAttribute(Qt::WA_ShowWithoutActivating);
    list_->resize(250, 150);
    QListWidget *view = list_->List();
    view->setMouseTracking(true);
    // Mouse events of a list arrive at its viewport and keys at the view itself, so both are
    // filtered.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // Moving the mouse selects the entry under it.
    connect(view, &QListWidget::itemEntered, view,
            [view](QListWidgetItem *item) { view->setCurrentItem(item); });
  }
  active_ = list_.get();
  return list_.get();
}

TTreeview *TPickEdit::TreeDropDown() {
  if (!tree_) {
    tree_ = std::make_unique<TTreeview>(
        nullptr, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        kDropDownFlags);
    tree_->setAttribute(Qt::WA_ShowWithoutActivating);
    tree_->resize(250, 250);
    tree_->Tree()->installEventFilter(this);
    // A tree item is picked by double click, since a single click is needed to select or expand
    // it.
    connect(tree_->Tree(), &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { PickSelected(); }); });
  }
  active_ = tree_.get();
  return tree_.get();
}

// Closes first, while active_ is still valid, so that the application-wide event filter is
// removed; active_ is then cleared before its window is deleted. The windows have no parent, so
// the unique pointers are their owners.
void TPickEdit::DestroyDropDowns() {
  ShowDropDown(false);
  active_ = nullptr;
  list_.reset();
  tree_.reset();
}

bool TPickEdit::IsDropped() const {
  return active_ && active_->isVisible();
}

// Does nothing without a drop-down or when it is already in the wanted state, which keeps
// installing and removing the application filter in pairs.
void TPickEdit::ShowDropDown(bool show) {
  if (!active_ || IsDropped() == show)
    return;
  if (!show) {
    active_->hide();
    qApp->removeEventFilter(this);
    return;
  }
  // Asked at each opening, before the window is shown, so the owner can fill it now. Without a
  // handler, or when it returns false, the drop-down stays closed.
  if (!OnDropDownRequest || !OnDropDownRequest(this, active_))
    return;
  active_->setGeometry(DropDownRect(QRect(edit_->mapToGlobal(QPoint(0, 0)), edit_->size())));
  active_->SetVisible(true);
  // A press anywhere else closes it.
  qApp->installEventFilter(this);
}

TSegmentText TPickEdit::State() const {
  const int start = GetEditSelStart(edit_);
  return {GetText(), start, start + GetEditSelLength(edit_)};
}

// Puts the caret at SelEnd and leaves no selection; the typing rules set both ends to the place
// behind the new character.
void TPickEdit::Apply(const TSegmentText &state) {
  SetText(state.Text);
  SetEditCaret(edit_, state.SelEnd);
}

// Copies the current entry of the active drop-down into the edit and returns whether there was one
// to take. On false the drop-down stays open.
bool TPickEdit::PickSelected() {
  std::string picked;
  if (active_ == list_.get() && list_) {
    QListWidgetItem *item = list_->List()->currentItem();
    if (!item)
      return false;
    picked = PickedListText(gbk::FromQString(item->text()), maxLength_);
  } else if (active_ == tree_.get() && tree_) {
    QTreeWidgetItem *item = tree_->GetSelected();
    // With leafOnly_ set, an item that has children cannot be picked.
    if (!item || (leafOnly_ && tree_->HasChildren(item)))
      return false;
    picked = PickedTreeText(tree_->GetItemText(item), maxLength_);
  } else {
    return false;
  }
  ShowDropDown(false);
  SetText(picked);
  edit_->end(false);
  edit_->setFocus(Qt::OtherFocusReason);
  if (OnPicked)
    OnPicked(this);
  return true;
}

// The order of the tests matters: arrows and Enter belong to an open drop-down before the row may
// use them to change segment, and a paste is caught before the line edit could insert it past the
// rules.
void TPickEdit::KeyPressed(QKeyEvent *event, const std::function<void()> &toEdit) {
  event->accept();
  const std::uint16_t key = VirtualKeyOf(*event);
  const bool dropped = IsDropped();
  // The arrows drive the list or tree while the focus stays in the edit. Being dropped implies
  // that active_ is set, so when it is not the tree the list exists.
  if (dropped && (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT)) {
    QWidget *target = active_ == tree_.get() ? static_cast<QWidget *>(tree_->Tree())
                                             : static_cast<QWidget *>(list_->List());
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
    QCoreApplication::sendEvent(target, &copy);
    return;
  }
  // With a drop-down open, Enter picks and Escape closes, and the key goes no further.
  if (key == VK_RETURN || key == VK_ESCAPE) {
    if (dropped) {
      if (key == VK_RETURN)
        PickSelected();
      else
        ShowDropDown(false);
    } else if (!OnSegmentKey || !OnSegmentKey(this, event)) {
      // Not the segment's own: the dialog's default or cancel button (or
      // the sheet around the editor) answers it.
      event->ignore();
    }
    return;
  }
  if (key == VK_DOWN) {
    ShowDropDown(true);
    return;
  }
  // An open drop-down has already taken this key above; otherwise it is swallowed.
  if (key == VK_UP)
    return;
  if (event->matches(QKeySequence::Paste)) {
    TSegmentText state = State();
    const TTypeResult result = PasteIntoSegment(
        state, gbk::FromQString(QApplication::clipboard()->text()), maxLength_, style_, filter_);
    Apply(state);
    Typed(result);
    return;
  }
  if (OnSegmentKey && OnSegmentKey(this, event))
    return;
  const QString text = event->text();
  // Keys without text and control characters, such as Delete or Backspace, are edited by the line
  // edit itself; printable ones go through the typing rules below.
  if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127) {
    toEdit();
    return;
  }
  TSegmentText state = State();
  const TTypeResult result =
      TypeIntoSegment(state, gbk::FromQString(text), maxLength_, style_, filter_);
  if (result.Inserted)
    Apply(state);
  // Reported also when nothing was inserted, because a full segment still asks for the focus to
  // move on.
  Typed(result);
  // A blank does not start a search.
  if (result.Inserted && text.at(0).unicode() > 32)
    TypeAhead();
}

void TPickEdit::Typed(const TTypeResult &result) {
  if (OnTyped)
    OnTyped(this, result);
}

// Selects the entry that begins with the typed text and opens the drop-down.
void TPickEdit::TypeAhead() {
  if (!active_)
    return;
  const std::string text = GetText();
  if (active_ == list_.get()) {
    std::vector<std::string> items;
    for (int i = 0; i < list_->List()->count(); ++i)
      items.push_back(gbk::FromQString(list_->List()->item(i)->text()));
    const int found = FindItemStartingWith(items, text, -1);
    if (found >= 0)
      list_->List()->setCurrentRow(found);
  } else {
    tree_->SelectByPrefix(text);
    // Opens all ancestors of the found item so that it can be seen.
    for (QTreeWidgetItem *up = tree_->GetSelected(); up && (up = up->parent());)
      up->setExpanded(true);
  }
  // Typed ran before this and may have moved the focus to the next segment; then the drop-down of
  // this one stays closed.
  if (edit_->hasFocus())
    ShowDropDown(true);
}

// Focus moving within the edit or its drop-down leaves it open; a null widget, as when the
// application loses focus, is ignored here.
void TPickEdit::FocusChanged(QWidget *now) {
  if (IsDropped() && now && !Contains(edit_, now) && !Contains(active_, now))
    ShowDropDown(false);
}

// Serves the views of the drop-downs and, while one is open, the whole application, so the first
// test sees presses on any widget.
bool TPickEdit::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress && IsDropped()) {
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    const QRect edit(edit_->mapToGlobal(QPoint(0, 0)), edit_->size());
    // A press on the edit is left out because its release toggles the drop-down; closing here
    // would make that release open it again.
    if (!active_->frameGeometry().contains(at) && !edit.contains(at))
      ShowDropDown(false);
  }
  // The release picks the current list entry, which follows the mouse.
  if (list_ && watched == list_->List()->viewport() && type == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    Guarded([this] { PickSelected(); });
    return true;
  }
  const bool inDropDown =
      (list_ && watched == list_->List()) || (tree_ && watched == tree_->Tree());
  // Needed when the view itself has the focus, as the keys then do not pass through KeyPressed.
  if (inDropDown && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Guarded([this] { PickSelected(); });
      return true;
    }
    if (key == Qt::Key_Escape) {
      ShowDropDown(false);
      return true;
    }
  }
  return TWindow::eventFilter(watched, event);
}

// ---- the row of segments

TIPEdit::TIPEdit(QWidget *parent) : TWindow(parent) {
  SetClassCursor(IDC_IBEAM);
  setBackgroundRole(QPalette::Window);
  setFocusPolicy(Qt::StrongFocus);
}

// Makes the window for a record and wires it to the row. Returns null for a null record or a full
// row, before anything is created.
TPickEdit *TIPEdit::AddSegment(TSegmentRecord *record) {
  if (!record || SegmentCount() >= kMaxSegments)
    return nullptr;
  auto *segment = new TPickEdit(this, record->Style);
  if (record->DropDown == 1)
    segment->ListDropDown();
  else if (record->DropDown == 2)
    segment->TreeDropDown();
  segment->setFont(font());
  segment->SetMaxLength(record->Length);
  segment->OnSegmentKey = [this](TPickEdit *s, QKeyEvent *e) { return SegmentKey(s, e); };
  segment->OnTyped = [this](TPickEdit *s, const TTypeResult &result) {
    // The place is looked up when the callback runs, and the last segment keeps the focus when it
    // is full.
    const int index = IndexOf(s);
    if (result.MoveNext && index + 1 < SegmentCount())
      records_[static_cast<std::size_t>(index + 1)].Window->SetFocus();
  };
  segment->OnChange = [this](TPickEdit *) {
    if (OnChange)
      OnChange(this);
  };
  segment->OnDropDownRequest = [this](TPickEdit *s, TWindow *dropDown) {
    const TSegmentRecord &r = records_[static_cast<std::size_t>(IndexOf(s))];
    // Owners see segments numbered from 1, with 1000 added when Numbering is 1: the third segment
    // is reported as 3 or 1003.
    if (OnDropDown)
      OnDropDown(this, IndexOf(s) + 1 + (r.Numbering == 1 ? 1000 : 0), dropDown);
    return true;
  };
  segment->OnPicked = [this](TPickEdit *s) {
    if (OnPicked)
      OnPicked(this, IndexOf(s) + 1);
  };
  // Written to the caller's record before it is copied, so that the caller can later hand it to
  // UpdateSegment, which finds the segment by this window.
  record->Window = segment;
  records_.push_back(*record);
  segment->show();
  Layout();
  return segment;
}

// Numbers run from 1 here while records_ is indexed from 0; numbers out of range give null.
TPickEdit *TIPEdit::Segment(int n) const {
  return n >= 1 && n <= SegmentCount() ? records_[static_cast<std::size_t>(n - 1)].Window : nullptr;
}

bool TIPEdit::GetSegmentRecord(int n, TSegmentRecord &record) const {
  if (n < 1 || n > SegmentCount())
    return false;
  record = records_[static_cast<std::size_t>(n - 1)];
  return true;
}

// Replaces the stored record and applies its new length and the layout. A record whose window is
// not in this row is ignored.
void TIPEdit::UpdateSegment(const TSegmentRecord &record) {
  const int index = IndexOf(record.Window);
  if (index < 0)
    return;
  record.Window->SetMaxLength(record.Length);
  records_[static_cast<std::size_t>(index)] = record;
  Layout();
}

int TIPEdit::IndexOf(const TPickEdit *segment) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].Window == segment)
      return static_cast<int>(i);
  return -1;
}

// SplitCode returns one part for each length, so parts and records_ have the same size, and
// segments beyond the text are emptied.
void TIPEdit::SetText(std::string_view text) {
  std::vector<int> lengths;
  for (const TSegmentRecord &r : records_)
    lengths.push_back(r.Length);
  const std::vector<std::string> parts = SplitCode(text, lengths);
  for (std::size_t i = 0; i < records_.size(); ++i)
    records_[i].Window->SetText(parts[i]);
}

// Joins the segments without a mark between them. With lengths 2 and 3, "1" and "234" give "1234",
// which SetText would split into "12" and "34".
std::string TIPEdit::GetText() const {
  std::string text;
  for (const TSegmentRecord &r : records_)
    text += r.Window->GetText();
  return text;
}

int TIPEdit::GetTextLength() const {
  return static_cast<int>(GetText().size());
}

// Returns true when the key was used up by moving the focus. Enter and Escape are reported through
// OnKey but answered with false, so that KeyPressed lets the surrounding window have them too.
bool TIPEdit::SegmentKey(TPickEdit *segment, QKeyEvent *event) {
  const std::uint16_t key = VirtualKeyOf(*event);
  if (key == VK_RETURN || key == VK_ESCAPE) {
    if (OnKey)
      OnKey(this, key);
    return false;
  }
  const int index = IndexOf(segment);
  const TSegmentMove move =
      SegmentKeyMove(key, segment->State(), index > 0, index + 1 < SegmentCount());
  if (move == TSegmentMove::Stay)
    return false;
  records_[static_cast<std::size_t>(move == TSegmentMove::Previous ? index - 1 : index + 1)]
      .Window->SetFocus();
  return true;
}

// Places the segments from their lengths and fits the row's width to them. It has to run whenever
// a segment is added or a length changes.
void TIPEdit::Layout() {
  std::vector<int> lengths;
  for (const TSegmentRecord &r : records_)
    lengths.push_back(r.Length);
  // Widths follow the width of "K" in the default dialog font.
  const int charWidth = gui::TextWidth(gui::DefaultGuiFont(), "K");
  int clientWidth = 0;
  const std::vector<TSegmentPlace> places = LayoutSegments(lengths, charWidth, clientWidth);
  for (std::size_t i = 0; i < places.size(); ++i)
    records_[i].Window->setGeometry(places[i].Left, 0, places[i].Width, height());
  if (clientWidth != width())
    resize(clientWidth, height());
}

void TIPEdit::SetFont(const QFont &font) {
  TWindow::SetFont(font);
  for (const TSegmentRecord &r : records_)
    r.Window->setFont(font);
}

// Adjusts heights alone; widths come from Layout.
void TIPEdit::Resize() {
  for (const TSegmentRecord &r : records_)
    r.Window->resize(r.Window->width(), height());
  TWindow::Resize();
}

// Passes the focus to the first segment that is not read-only; if there is none, the row keeps it.
void TIPEdit::focusInEvent(QFocusEvent *event) {
  TWindow::focusInEvent(event);
  for (const TSegmentRecord &r : records_)
    if (!(r.Style & ES_READONLY)) {
      r.Window->SetFocus();
      return;
    }
}

} // namespace controls

// The segmented code entry windows. TPickEdit is one segment: an edit box
// with an optional drop-down list or tree of allowed values floating under
// it. TIPEdit is a row of up to ten segments that behaves as one edit box:
// typing runs from one segment into the next, the arrow keys and Backspace
// cross segment borders, and its text is the segments' texts one after
// another. The rules are code_segments.h's; these windows show and
// forward.
//
// A drop-down is a window of its own, shown without taking the focus: the
// keyboard stays in the segment's edit, which hands the arrow keys and
// Enter to the drop-down while it shows. It closes when the focus leaves
// both, or on a press outside them.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/codes/code_segments.h"
#include "controls/window/window.h"

namespace controls {

class TRpListBox;
class TTreeview;

class TPickEdit : public TWindow {
public:
  // style: the edit styles of the segment (alignment, case, password,
  // read-only, number).
  explicit TPickEdit(QWidget *parent, std::uint32_t style = 0);
  ~TPickEdit() override;

  QLineEdit *Edit() const { return edit_; }
  std::uint32_t Style() const { return style_; }
  // The list or tree drop-down, made on first use; the one asked for last
  // is the one that opens.
  TRpListBox *ListDropDown();
  TTreeview *TreeDropDown();
  void DestroyDropDowns();
  TWindow *ActiveDropDown() const { return active_; }
  bool IsDropped() const;
  // Opening asks OnDropDownRequest first; without a yes it stays closed.
  void ShowDropDown(bool show);

  void SetCharFilter(TCharFilter filter) { filter_ = std::move(filter); }
  const TCharFilter &CharFilter() const { return filter_; }
  // Only tree items without children can be picked.
  void SetLeafOnly(bool leafOnly) { leafOnly_ = leafOnly; }
  bool LeafOnly() const { return leafOnly_; }
  // In bytes.
  void SetMaxLength(int length) { maxLength_ = length; }
  int MaxLength() const { return maxLength_; }
  // The edit's text and selection as the rules see them.
  TSegmentText State() const;

  // Asked before the drop-down opens, to fill it; true lets it open.
  std::function<bool(TPickEdit *sender, TWindow *dropDown)> OnDropDownRequest;
  // A value was picked into the segment.
  std::function<void(TPickEdit *sender)> OnPicked;
  // The text changed.
  std::function<void(TPickEdit *sender)> OnChange;
  // The container's first say on a key; true keeps it from the edit.
  std::function<bool(TPickEdit *sender, QKeyEvent *event)> OnSegmentKey;
  // A character was typed (or lost for want of room).
  std::function<void(TPickEdit *sender, const TTypeResult &result)> OnTyped;

  // Picks the drop-down's selected entry; false when nothing was picked.
  bool PickSelected();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class TControl;
  friend class TControl;

  void KeyPressed(QKeyEvent *event, const std::function<void()> &toEdit);
  void Apply(const TSegmentText &state);
  void Typed(const TTypeResult &result);
  void TypeAhead();
  void FocusChanged(QWidget *now);

  QLineEdit *edit_;
  std::uint32_t style_;
  int maxLength_ = 0;
  bool leafOnly_ = false;
  TCharFilter filter_;
  std::unique_ptr<TRpListBox> list_;
  std::unique_ptr<TTreeview> tree_;
  TWindow *active_ = nullptr;
};

// What a segment is: passed in when it is added; the container fills in
// the window.
struct TSegmentRecord {
  TPickEdit *Window = nullptr;
  std::uint16_t Length = 0;   // bytes
  std::uint32_t Style = 0;    // edit styles: ES_READONLY for a fixed part
  std::uint8_t Numbering = 0; // 1: drop-down requests name the segment + 1000
  std::uint16_t DropDown = 0; // 1 a list, 2 a tree, other none
};

class TIPEdit : public TWindow {
public:
  static constexpr int kMaxSegments = 10;

  explicit TIPEdit(QWidget *parent);

  // Adds a segment after the others; nullptr for no record or an
  // eleventh segment.
  TPickEdit *AddSegment(TSegmentRecord *record);
  // Segment n counted from 1; nullptr outside.
  TPickEdit *Segment(int n) const;
  int SegmentCount() const { return static_cast<int>(records_.size()); }
  // False outside.
  bool GetSegmentRecord(int n, TSegmentRecord &record) const;
  // The record of the segment it names: its length, and the layout anew.
  void UpdateSegment(const TSegmentRecord &record);

  // Segment i takes the next Length bytes of the text.
  void SetText(std::string_view text) override;
  // The segments' texts one after another (hides the window title's).
  std::string GetText() const;
  int GetTextLength() const;

  // Asked to fill a segment's drop-down before it opens: number is the
  // segment's (+ 1000 with its numbering byte set).
  std::function<void(TIPEdit *sender, int number, TWindow *dropDown)> OnDropDown;
  std::function<void(TIPEdit *sender, int number)> OnPicked;
  // Any segment's text changed.
  TNotifyEvent OnChange;
  // Enter or Esc in a segment.
  std::function<void(TIPEdit *sender, std::uint16_t key)> OnKey;

protected:
  void SetFont(const QFont &font) override;
  void Resize() override;
  void focusInEvent(QFocusEvent *event) override;

private:
  int IndexOf(const TPickEdit *segment) const;
  bool SegmentKey(TPickEdit *segment, QKeyEvent *event);
  void Layout();

  std::vector<TSegmentRecord> records_;
};

} // namespace controls

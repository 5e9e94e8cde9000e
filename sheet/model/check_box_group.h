// Check-box and radio-button groups of data cells: a character cell bound
// to a code group, or a logical cell, whose edit style asks for check
// boxes ("多选框输入") or radio buttons ("单选框输入") is shown and edited as
// a group of buttons. The group is headless: it keeps the items, the
// ticked states and the focus, turns a value into ticks and ticks back
// into a value, and lays the buttons out in a rectangle; the sheet paints
// it into the cell and forwards clicks and keys.
//
// Values. A code cell's value is its codes joined by ","; every code of
// the group is a button, however many the group holds, and a code in the
// value that has no button (a code the group no longer lists) is kept when
// the ticks are turned back into a value, so a click never drops codes.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/cells/data_cell.h"
#include "taskmodel/codes/code_group.h"

namespace sheet::model {

inline constexpr const char *InvalidTickText = "无效表元不允许勾选";
inline constexpr const char *CodeGroupMissingText = "没有找到代码组:";
inline constexpr const char *CannotBindText = "can not bind to ";

// Keys a focused group takes.
enum class TGroupKey { Enter, Space, Left, Right, Up, Down };

struct TGroupButton {
  std::string Caption;
  std::string Code; // code cells: the code; logical cells: empty
  bool Ticked = false;
  int Row = 0;
  int Col = 0;
  int Left = 0, Top = 0, Right = 0, Bottom = 0; // relative to the layout rectangle
};

class TCheckGroup {
public:
  // Binds a data cell that asks for a group, its code group found through
  // the cell's report; false for any other cell or a missing group.
  bool BindCell(taskmodel::TDataCell &cell);
  // The button under a point of the layout rectangle; -1 when none.
  int ButtonAt(int x, int y) const;
  // The cells a group takes: code cells with a code group, logical cells,
  // both with the check-box or radio-button style.
  static bool AcceptsCell(const taskmodel::TDataCell &cell);

  // Raises CannotBindText for a cell it does not take, CodeGroupMissingText
  // + name when the code group is missing (nullptr).
  void BindCodeCell(taskmodel::TDataCell &cell, const taskmodel::TCode *group);
  void BindLogicalCell(taskmodel::TDataCell &cell);

  const std::vector<TGroupButton> &Buttons() const { return buttons_; }
  bool SingleChoice() const { return single_; }
  int Focused() const { return focused_; }
  const std::string &Value() const { return value_; }

  // Ticks the buttons the value names.
  void SetText(const std::string &value);
  // The value of the ticks; raises InvalidTickText (after storing the rest)
  // when ticked codes that are not leaves had to be dropped.
  void Commit();
  // Focuses the button and flips it (a ticked radio button stays ticked),
  // then commits.
  void Click(int index);

  void SetFocused(int index);
  // A key while the group may be edited: moves the focus or clicks the
  // focused button and answers true; false when the key leaves the group,
  // `direction` then naming where ("left", "up", "right", "down", or empty
  // for Enter after the last button).
  bool KeyDown(TGroupKey key, std::string &direction);

  // Lays the buttons out in a rectangle of the size, the line height and
  // the caption widths given: a grid by ButtonArrange, else rows of
  // horizontal text or columns of vertical text.
  template <class Width> void Layout(int width, int height, int lineHeight, Width captionWidth);
  std::vector<int> ButtonArrange;
  // The cell's text layout: horizontal or vertical, and its alignment.
  bool HorizontalText = true;
  int HAlign = 0; // TLayout's haLeft, haRight, haCenter
  // The line height of the last layout, smaller than asked when the text
  // had to shrink to fit.
  int LaidLineHeight() const { return laidLineHeight_; }

private:
  enum class TArrangement { Grid, Flow, Columns };
  void FillFromCodeGroup();
  std::string CodesOfTicks() const;
  void LayoutGrid(int width, int height, int lineHeight, const std::vector<int> &widths);
  // False when the buttons do not fit at this line height.
  bool LayoutFlow(int width, int height, int lineHeight, const std::vector<int> &widths);
  bool LayoutColumns(int width, int height, int lineHeight, const std::vector<int> &widths);
  // Caption widths measured at `measured` scaled to `line`, plus the mark.
  static std::vector<int> ButtonWidths(const std::vector<int> &captions, int measured, int line);
  static int SmallerLine(int line);
  // The button at a grid place; -1 when none.
  int GridButton(int row, int col) const;

  taskmodel::TDataCell *cell_ = nullptr;
  const taskmodel::TCode *group_ = nullptr;
  bool logical_ = false;
  bool onlyShowChecked_ = false;
  bool single_ = false;
  int focused_ = 0;
  TArrangement arrangement_ = TArrangement::Flow;
  int laidLineHeight_ = 0;
  std::string value_;
  std::vector<TGroupButton> buttons_;
};

template <class Width>
void TCheckGroup::Layout(int width, int height, int lineHeight, Width captionWidth) {
  std::vector<int> captions;
  for (const TGroupButton &b : buttons_)
    captions.push_back(captionWidth(b.Caption));
  laidLineHeight_ = lineHeight;
  if (buttons_.empty())
    return;
  if (!ButtonArrange.empty()) {
    LayoutGrid(width, height, lineHeight, ButtonWidths(captions, lineHeight, lineHeight));
    return;
  }
  // Text that does not fit shrinks by steps of 1.2, down to 2 pixels.
  for (int line = lineHeight;; line = SmallerLine(line)) {
    const std::vector<int> widths = ButtonWidths(captions, lineHeight, line);
    const bool fits = HorizontalText ? LayoutFlow(width, height, line, widths)
                                     : LayoutColumns(width, height, line, widths);
    laidLineHeight_ = line;
    if (fits || line <= 2)
      break;
  }
}

} // namespace sheet::model

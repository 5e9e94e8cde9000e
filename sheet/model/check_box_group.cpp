/*
 * Models a cell's value as check boxes or radio buttons and turns clicks and keys back into a
 * value. Binding fills buttons_ from a code group or a logical display pair, and SetText sets the
 * ticks; a layout method then gives the buttons the places that ButtonAt and KeyDown rely on. A
 * click changes ticks and ends in Commit, which rebuilds value_ from them. A cell must be bound
 * before the group is laid out or clicked.
 */
#include "sheet/model/sheet/check_group.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/exception.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/model/model_constants.h"

namespace sheet::model {

namespace {

constexpr int kLeftMargin = 8;
constexpr int kTopMargin = 10;
constexpr int kMinGap = 20;
constexpr int kMinRowGap = 3;

// Commas around both sides make only whole codes match: 1 is not found in 11,2 because ,11,2, does
// not contain ,1, while 2 is found.
bool ListHolds(const std::string &list, const std::string &code) {
  return ("," + list + ",").find("," + code + ",") != std::string::npos;
}

std::vector<std::string> SplitCodes(const std::string &value) {
  std::vector<std::string> codes;
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t comma = value.find(',', start);
    const std::string code =
        value.substr(start, comma == std::string::npos ? comma : comma - start);
    if (!code.empty())
      codes.push_back(code);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return codes;
}

} // namespace

bool TCheckGroup::AcceptsCell(const taskmodel::TDataCell &cell) {
  if (!cell.CellEdit)
    return false;
  const int mode = cell.CellEdit->InputMode;
  if (mode != taskmodel::imCheckBoxes && mode != taskmodel::imRadioButtons)
    return false;
  return (cell.TypeLetter() == 'C' && !cell.CodeName.empty()) || cell.TypeLetter() == 'L';
}

// Answers an unsuitable cell or a missing code group with false and leaves the old binding
// untouched, where BindCodeCell and BindLogicalCell throw.
bool TCheckGroup::BindCell(taskmodel::TDataCell &cell) {
  if (!AcceptsCell(cell))
    return false;
  if (cell.TypeLetter() == 'L') {
    BindLogicalCell(cell);
    return true;
  }
  const taskmodel::IDataCellReport *report = cell.Report();
  const auto *group =
      dynamic_cast<const taskmodel::TCode *>(report ? report->CodeGroup(cell.CodeName) : nullptr);
  if (!group)
    return false;
  BindCodeCell(cell, group);
  return true;
}

// Right and bottom edges are outside: a button from 8 to 50 is hit at x = 49 but not at 50.
int TCheckGroup::ButtonAt(int x, int y) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const TGroupButton &b = buttons_[i];
    if (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom)
      return static_cast<int>(i);
  }
  return -1;
}

void TCheckGroup::BindCodeCell(taskmodel::TDataCell &cell, const taskmodel::TCode *group) {
  if (!AcceptsCell(cell) || cell.TypeLetter() != 'C')
    throw rtl::Exception(std::string(CannotBindText) + "TCodeCheckGroupbox");
  if (!group)
    throw rtl::Exception(CodeGroupMissingText + cell.CodeName);
  cell_ = &cell;
  group_ = group;
  logical_ = false;
  single_ = cell.CellEdit->InputMode == taskmodel::imRadioButtons;
  onlyShowChecked_ = !single_ && cell.CellEdit->OnlyShowChecked;
  ButtonArrange.assign(cell.CellEdit->ButtonArrange.begin(), cell.CellEdit->ButtonArrange.end());
  // The value must be set before the buttons are filled, because FillFromCodeGroup filters by it
  // when only checked codes are shown.
  value_ = cell.Value();
  FillFromCodeGroup();
  focused_ = 0;
  SetText(value_);
}

void TCheckGroup::FillFromCodeGroup() {
  buttons_.clear();
  for (int i = 0; i < group_->CodeCount(); ++i) {
    const std::string code = group_->CodeAt(i);
    if (onlyShowChecked_ && !ListHolds(value_, code))
      continue;
    TGroupButton button;
    button.Code = code;
    button.Caption = taskmodel::FormatCodeDisplay(code, group_->Caption(code, cell_->CodeIndex),
                                                   cell_->CodeDisplayFormat);
    buttons_.push_back(std::move(button));
  }
}

void TCheckGroup::BindLogicalCell(taskmodel::TDataCell &cell) {
  if (!AcceptsCell(cell) || cell.TypeLetter() != 'L')
    throw rtl::Exception(std::string(CannotBindText) + "TBoolCheckbox");
  cell_ = &cell;
  group_ = nullptr;
  logical_ = true;
  single_ = cell.CellEdit->InputMode == taskmodel::imRadioButtons;
  const std::size_t index =
      cell.LogicFormat < taskmodel::LogicalDisplayPairs.size() ? cell.LogicFormat : 0;
  const std::string pair = taskmodel::LogicalDisplayPairs[index];
  buttons_.clear();
  // Radio buttons take one half of the pair each, the check box takes all of it as its caption;
  // SetText rebuilds the pair from these captions.
  if (single_) {
    const std::size_t comma = pair.find(',');
    buttons_.push_back({pair.substr(0, comma), "", false});
    buttons_.push_back({pair.substr(comma + 1), "", false});
  } else {
    buttons_.push_back({pair, "", false});
  }
  value_.clear();
  focused_ = 0;
  SetText(cell.Value());
}

void TCheckGroup::SetText(const std::string &value) {
  value_ = value;
  if (logical_) {
    std::string pair;
    for (const TGroupButton &b : buttons_)
      pair += (pair.empty() ? "" : ",") + b.Caption;
    if (single_) {
      // With captions Y and N the pair is Y,N: T or Y ticks the first button, any other text the
      // second, and an empty value neither.
      const bool first = value == "T" || pair.rfind(value + ",", 0) == 0;
      buttons_[0].Ticked = !value.empty() && first;
      buttons_[1].Ticked = !value.empty() && !first;
    } else {
      buttons_[0].Ticked = value == "T" || value == pair;
    }
    return;
  }
  if (onlyShowChecked_)
    FillFromCodeGroup();
  for (TGroupButton &b : buttons_)
    b.Ticked = ListHolds(value, b.Code);
}

// The result lists ticked codes in button order, then the codes without a button: with 1,9 as the
// old value and buttons 1 and 2 both ticked it is 1,2,9. It reads the old value_, so Commit must
// call it before replacing that.
std::string TCheckGroup::CodesOfTicks() const {
  std::string value;
  for (const TGroupButton &b : buttons_)
    if (b.Ticked)
      value += (value.empty() ? "" : ",") + b.Code;
  // Codes of the value that have no button stay where a click cannot
  // reach them.
  for (const std::string &code : SplitCodes(value_)) {
    const bool shown = std::any_of(buttons_.begin(), buttons_.end(),
                                   [&](const TGroupButton &b) { return b.Code == code; });
    if (!shown)
      value += (value.empty() ? "" : ",") + code;
  }
  return value;
}

void TCheckGroup::Commit() {
  if (!cell_)
    return;
  taskmodel::IDataCellReport *report = cell_->Report();
  // A variable-length table's grid stores the value in its row itself: the
  // column's cell is shared by every row.
  const bool gridStores = report && (report->ReportKind() == 1 || report->ReportKind() == 3);
  if (logical_) {
    value_ = buttons_[0].Ticked ? "T" : "F";
    if (!gridStores)
      cell_->SetValue(value_);
    return;
  }
  bool dropped = false;
  // A ticked code that is not a leaf is unticked, but the remaining codes are still taken over;
  // the exception comes last so that value_ and the ticks agree when it is thrown.
  if (cell_->OnlyAcceptLeaf && group_)
    for (TGroupButton &b : buttons_)
      if (b.Ticked && !group_->IsLeafCode(b.Code)) {
        b.Ticked = false;
        dropped = true;
      }
  const std::string value = CodesOfTicks();
  if (!gridStores)
    cell_->SetInput(value);
  value_ = value;
  if (dropped)
    throw rtl::Exception(InvalidTickText);
}

void TCheckGroup::Click(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size()))
    return;
  focused_ = index;
  TGroupButton &button = buttons_[static_cast<std::size_t>(index)];
  if (!(single_ && button.Ticked)) {
    button.Ticked = !button.Ticked;
    if (single_ && button.Ticked)
      for (TGroupButton &other : buttons_)
        other.Ticked = &other == &button;
  }
  Commit();
}

void TCheckGroup::SetFocused(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size()))
    focused_ = index;
}

int TCheckGroup::GridButton(int row, int col) const {
  // Buttons that LayoutGrid left uncovered keep an old Row and Col but have no width; the width
  // test keeps the focus off them.
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].Row == row && buttons_[i].Col == col && buttons_[i].Right > buttons_[i].Left)
      return static_cast<int>(i);
  return -1;
}

// Returns true when the key was used inside the group; otherwise false, with direction telling the
// caller where the key leads. Space goes through Click and so can throw from Commit.
bool TCheckGroup::KeyDown(TGroupKey key, std::string &direction) {
  const int count = static_cast<int>(buttons_.size());
  if (count == 0) {
    direction.clear();
    return false;
  }
  // Refilling the buttons can leave fewer than before, so the focus is brought back into range.
  const int at = std::clamp(focused_, 0, count - 1);
  auto leave = [&](const char *where) {
    direction = where;
    return false;
  };
  switch (key) {
  case TGroupKey::Space:
    Click(at);
    return true;
  case TGroupKey::Enter:
    if (at + 1 >= count)
      return leave("");
    focused_ = at + 1;
    return true;
  default:
    break;
  }
  const char *where = key == TGroupKey::Left    ? "left"
                      : key == TGroupKey::Right ? "right"
                      : key == TGroupKey::Up    ? "up"
                                                : "down";
  if (arrangement_ == TArrangement::Columns)
    return leave(where);
  if (arrangement_ == TArrangement::Flow) {
    // Up and Down give -1 and so leave the group, as do Left on the first button and Right on the
    // last.
    const int next = key == TGroupKey::Left ? at - 1 : key == TGroupKey::Right ? at + 1 : -1;
    if (next < 0 || next >= count)
      return leave(where);
    focused_ = next;
    return true;
  }
  // Grid: up and down wrap around the rows, keeping the column inside the
  // row's length.
  const TGroupButton &b = buttons_[static_cast<std::size_t>(at)];
  int target = -1;
  if (key == TGroupKey::Up || key == TGroupKey::Down) {
    const int rows = static_cast<int>(ButtonArrange.size());
    // With 3 rows, Up from row 0 gives (0 + 2) % 3 = 2 and Down from row 2 gives 0. Going from
    // column 3 to a row of 2 buttons lands on column 1.
    const int row = (b.Row + (key == TGroupKey::Up ? rows - 1 : 1)) % rows;
    const int length = ButtonArrange[static_cast<std::size_t>(row)];
    target = GridButton(row, std::min(b.Col, std::max(0, length - 1)));
  } else {
    target = GridButton(b.Row, b.Col + (key == TGroupKey::Left ? -1 : 1));
  }
  if (target < 0)
    return leave(where);
  focused_ = target;
  return true;
}

// Places the buttons row by row, ButtonArrange[r] of them in row r. It needs at least one row
// there and one width per button. At width 208 with 2 columns each is 100 wide, so the second
// starts at 108.
void TCheckGroup::LayoutGrid(int width, int height, int lineHeight,
                             const std::vector<int> &widths) {
  arrangement_ = TArrangement::Grid;
  const int rows = static_cast<int>(ButtonArrange.size());
  const int cols = std::max(1, *std::max_element(ButtonArrange.begin(), ButtonArrange.end()));
  const int colWidth = (width - kLeftMargin) / cols;
  const int rowHeight = (height - kTopMargin) / std::max(1, rows);
  std::size_t n = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < ButtonArrange[static_cast<std::size_t>(r)] && n < buttons_.size();
         ++c, ++n) {
      TGroupButton &b = buttons_[n];
      b.Row = r;
      b.Col = c;
      b.Left = c * colWidth + kLeftMargin;
      b.Top = r * rowHeight + kTopMargin;
      b.Right = ButtonArrange[static_cast<std::size_t>(r)] == 1
                    ? b.Left + width - kLeftMargin - 5
                    : b.Left + std::min(widths[n], colWidth) + 20;
      b.Bottom = b.Top + std::min(lineHeight + 3, rowHeight);
    }
  // Buttons the arrangement does not cover are not shown.
  for (; n < buttons_.size(); ++n)
    buttons_[n].Left = buttons_[n].Right = buttons_[n].Top = buttons_[n].Bottom = 0;
}

std::vector<int> TCheckGroup::ButtonWidths(const std::vector<int> &captions, int measured,
                                           int line) {
  std::vector<int> widths;
  for (int caption : captions)
    widths.push_back(static_cast<int>(std::lround(caption * static_cast<double>(line) / measured)) +
                     line + 5);
  return widths;
}

// The result is smaller than line even where rounding alone would not shrink it: 12 gives 10, and
// 2 gives 1 although 2 / 1.2 rounds to 2.
int TCheckGroup::SmallerLine(int line) {
  return std::min(line - 1, static_cast<int>(std::lround(line / 1.2)));
}

// Counts the rows at the minimum gap first, then places the buttons. Three widths of 60 in 200
// need two rows, since 180 exceeds 192 - 40. At least one width is needed, as their count is a
// divisor.
bool TCheckGroup::LayoutFlow(int width, int height, int lineHeight,
                             const std::vector<int> &widths) {
  arrangement_ = TArrangement::Flow;
  const int count = static_cast<int>(widths.size());
  int rows = 1, inRow = 0, rowWidth = 0, sum = 0;
  for (int w : widths) {
    sum += w;
    if (inRow > 0 && rowWidth + w > width - kLeftMargin - inRow * kMinGap) {
      ++rows;
      inRow = 0;
      rowWidth = 0;
    }
    rowWidth += w;
    ++inRow;
  }
  // Spare width is shared out: three widths of 40 in 248 get a gap of (240 - 120) / 3 = 40.
  // Centred, they get 20 and start at (248 - 120 - 40) / 2 = 44.
  int gap = std::max((width - kLeftMargin - sum) / count, kMinGap);
  int left = kLeftMargin;
  // Left-aligned buttons sit close; one centred row is centred as a whole;
  // the rest keep the wide gap.
  if (HAlign == taskmodel::TLayout::haLeft) {
    gap = kMinGap;
  } else if (HAlign == taskmodel::TLayout::haCenter && rows == 1) {
    gap = kMinGap;
    left = (width - sum - (count - 1) * gap) / 2;
  }
  const int rowGap = std::max((height - kTopMargin) / rows - lineHeight, kMinRowGap);
  const int margin = (height + rowGap - (lineHeight + rowGap) * rows) / 2;
  const int top = std::max(0, margin);
  int x = left, y = top;
  for (int i = 0; i < count; ++i) {
    TGroupButton &b = buttons_[static_cast<std::size_t>(i)];
    if (i > 0 && x + widths[static_cast<std::size_t>(i)] > width) {
      x = left;
      y += lineHeight + rowGap;
    }
    b.Row = 0;
    b.Col = i;
    b.Left = x;
    b.Top = y;
    b.Right = x + widths[static_cast<std::size_t>(i)];
    b.Bottom = y + lineHeight;
    x = b.Right + gap;
  }
  // False means the rows are taller than the height and run over the bottom; an excess of one
  // pixel halves to 0 and still counts as fitting.
  return margin >= 0;
}

bool TCheckGroup::LayoutColumns(int width, int height, int lineHeight,
                                const std::vector<int> &widths) {
  arrangement_ = TArrangement::Columns;
  const int count = static_cast<int>(widths.size());
  const int rowGap = std::max((height - kTopMargin) / count - lineHeight, kMinRowGap);
  // Height 60, line height 16 and 5 buttons give a row gap of 3 and 50 / 19 = 2 buttons per
  // column, so three columns.
  const int perColumn = std::max(1, std::min((height - kTopMargin) / (lineHeight + rowGap), count));
  const int top = std::max(0, (height + rowGap - (lineHeight + rowGap) * perColumn) / 2);
  // Each run of perColumn buttons is one column as wide as its widest.
  std::vector<int> columns;
  for (int i = 0; i < count; ++i) {
    if (i % perColumn == 0)
      columns.push_back(0);
    columns.back() = std::max(columns.back(), widths[static_cast<std::size_t>(i)]);
  }
  int sum = 0;
  for (int w : columns)
    sum += w;
  const int columnCount = static_cast<int>(columns.size());
  const int room = (width - kLeftMargin - sum) / columnCount;
  int gap = std::max(room, kMinGap);
  int left = kLeftMargin;
  if (HAlign == taskmodel::TLayout::haLeft) {
    // Left and centred columns may sit closer than the minimum gap, and overlap when room is
    // negative; other alignments keep at least the minimum and may run past the width.
    gap = std::min(room, kMinGap);
  } else if (HAlign == taskmodel::TLayout::haCenter) {
    gap = std::min(room, kMinGap);
    left = (width - sum - (columnCount - 1) * gap) / 2;
  }
  int x = left;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % perColumn == 0)
      x += columns[static_cast<std::size_t>(i / perColumn - 1)] + gap;
    TGroupButton &b = buttons_[static_cast<std::size_t>(i)];
    const int y = top + (i % perColumn) * (lineHeight + rowGap);
    b.Row = i;
    b.Col = 0;
    b.Left = x;
    b.Top = y;
    b.Right = x + widths[static_cast<std::size_t>(i)];
    b.Bottom = y + lineHeight;
  }
  return (columnCount - 1) * gap + sum <= width;
}

} // namespace sheet::model

/*
 * Keeps the property texts in a cell table with a hidden flag beside each row, and maps type names
 * and colour texts to what an editor needs. Rows are found by a linear search on the name, and the
 * dots in the names form the tree. propCount_ counts the real properties, while the table keeps at
 * least one row, so RowCount is 1 even when there are none. Moving the current cell and committing
 * both pass through CheckChange, which may call the owner's handler. Parents must be added before
 * their children, because adding a child is what marks the parent.
 */
#include "controls/grids/property_rows.h"

#include <algorithm>

#include "common/text/name_value_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace controls {

// An unknown type name, or "string" for instance, falls through every branch and keeps the
// defaults: a plain editor that takes free text. With a pick list, ReadOnly decides whether text
// may also be typed: "enum" allows it, "boolean" and "enumlist" do not.
TPropertyTypeInfo PropertyTypeInfo(std::string_view type) {
  using enum TEditStyle;
  TPropertyTypeInfo info;
  const std::string t = gbk::LowerCase(type);
  if (t == "colorenum") {
    info.Style = esPickList;
    info.Swatch = true;
  } else if (t == "color") {
    info.Style = esEllipsis;
    info.ReadOnly = true;
    info.Typing = TTyping::Digits;
    info.Swatch = true;
  } else if (t == "custom") {
    info.Style = esEllipsis;
    info.ReadOnly = true;
  } else if (t == "boolean" || t == "enumlist") {
    info.Style = esPickList;
    info.ReadOnly = true;
    info.CyclesOnDoubleClick = true;
  } else if (t == "enum") {
    info.Style = esPickList;
    info.CyclesOnDoubleClick = true;
  } else if (t == "readonly") {
    info.ReadOnly = true;
    info.GridColor = true;
  } else if (t == "integer") {
    info.Typing = TTyping::Digits;
  } else if (t == "float") {
    info.Typing = TTyping::Decimal;
  }
  return info;
}

// Judges one character alone, without the text around it, so it cannot tell whether the whole
// value is a valid number.
bool TypingAccepts(TTyping typing, char c) {
  if (typing == TTyping::Free || c == 8 || (c >= '0' && c <= '9'))
    return true;
  return typing == TTyping::Decimal && c == '.';
}

std::uint32_t PropertyColor(std::string_view text) {
  // The "$" prefix makes the conversion read hexadecimal: "FF" gives 255, which is pure red
  // because red sits in the lowest byte.
  return static_cast<std::uint32_t>(rtl::StrToIntDef("$" + std::string(text), 0xFFFFFF));
}

std::string PropertyColorText(std::uint32_t color) {
  return rtl::IntToHex(static_cast<std::int64_t>(color), 0);
}

// Right and Bottom lie one past the last pixel. With cellLeft 0, centre 9 and level 0 the box is
// 2, 5, 11, 14; each further level moves it right by one box width, so level 1 starts at 11.
TPropertyRows::TBox TPropertyRows::FoldBox(int cellLeft, int cellCenterY, int level) {
  const int left = cellLeft + 2 + kFoldBoxSize * level;
  return {left, cellCenterY - 4, left + kFoldBoxSize, cellCenterY + 5};
}

bool TPropertyRows::RowHidden(int row) const {
  // A row outside the table counts as not hidden, so callers must check the range themselves where
  // it matters.
  return row >= 0 && row < RowCount() && hidden_[static_cast<std::size_t>(row)];
}

void TPropertyRows::AddProperty(const std::string &caption, const std::string &name,
                                const std::string &type, const std::string &value,
                                const std::string &options, const std::string &extra) {
  // The check comes before anything is changed, so a duplicate leaves the rows as they were.
  if (FindRow(name) >= 0)
    throw rtl::Exception("属性重复\r\n" + std::string("属性名：") +
                         common::ReplaceAllText(name, "addprops.", "") + "\r\n" + "属性中文名：" +
                         caption);
  // The first property takes over the empty row that the table keeps, as the row count stays 1;
  // later ones add a row at the end.
  ++propCount_;
  cells_.SetRowCount(propCount_);
  hidden_.resize(static_cast<std::size_t>(propCount_), false);
  const int row = propCount_ - 1;
  // Clear may have left texts in the kept row.
  for (int col = 0; col < kPropColumnCount; ++col)
    cells_.SetCells(col, row, std::string());
  cells_.SetCells(pcName, row, name);
  cells_.SetCells(pcCaption, row, caption);
  cells_.SetCells(pcEditType, row, type);
  cells_.SetCells(pcValue, row, value);
  // Accepted and checked start equal to the value, so the first change check finds no difference
  // and does not call the handler.
  cells_.SetCells(pcAccepted, row, value);
  cells_.SetCells(pcChecked, row, value);
  cells_.SetCells(pcOptions, row, options);
  cells_.SetCells(pcExtra, row, extra);
  // The type is stored a second time here because SetReadOnly overwrites the edit type column and
  // needs the original to unlock the row.
  cells_.SetCells(pcAttributes, row, "type=" + type);
  hidden_[static_cast<std::size_t>(row)] = false;
  // For "a.b" the parent is "a". The child is hidden even when no such parent exists.
  if (gbk::Find(name, '.') != std::string::npos) {
    const int parent = FindRow(ParentName(name));
    if (parent >= 0)
      SetAttribute(parent, "hasChildren", "true");
    hidden_[static_cast<std::size_t>(row)] = true;
  }
}

void TPropertyRows::Clear() {
  // One row stays, and only its columns up to the options are emptied here; AddProperty wipes the
  // rest when it reuses the row.
  cells_.SetRowCount(1);
  hidden_.assign(1, false);
  propCount_ = 0;
  for (int col = pcCaption; col <= pcOptions; ++col)
    cells_.SetCells(col, 0, std::string());
  row_ = 0;
  col_ = 1;
}

int TPropertyRows::FindRow(std::string_view name) const {
  // Runs to propCount_ and not to RowCount, so the kept empty row is never found as a property.
  for (int row = 0; row < propCount_; ++row)
    if (gbk::SameText(Cells(pcName, row), name))
      return row;
  return -1;
}

std::string TPropertyRows::GetValue(std::string_view name) const {
  return Cells(pcValue, FindRow(name));
}

void TPropertyRows::SetValue(std::string_view name, const std::string &value) {
  const int row = FindRow(name);
  if (row < 0)
    return;
  // Writing all three columns together makes the value count as accepted already, so setting it
  // from code does not lead to an OnValueChanged call.
  for (int col : {pcValue, pcAccepted, pcChecked})
    cells_.SetCells(col, row, value);
}

// Locking replaces the edit type, and unlocking reads it back from the "type" attribute. A text
// given to SetAttributes therefore has to carry that entry if the row is to be unlocked later.
void TPropertyRows::SetReadOnly(std::string_view name, bool flag) {
  const int row = FindRow(name);
  if (row >= 0)
    cells_.SetCells(pcEditType, row,
                    flag ? std::string("readonly")
                         : common::FetchParamValue(Cells(pcAttributes, row), "type"));
}

bool TPropertyRows::IsReadOnly(std::string_view name) const {
  const int row = FindRow(name);
  return row >= 0 && gbk::SameText(Cells(pcEditType, row), "readonly");
}

std::string TPropertyRows::GetValueIndex(std::string_view name) const {
  return rtl::IntToStr(GetValueIndexNumber(name));
}

int TPropertyRows::GetValueIndexNumber(std::string_view name) const {
  const int row = FindRow(name);
  if (row < 0)
    return -1;
  const std::vector<std::string> options = Options(row);
  // Options are compared exactly, including case, unlike property names.
  const auto it = std::find(options.begin(), options.end(), Cells(pcValue, row));
  return it == options.end() ? -1 : static_cast<int>(it - options.begin());
}

std::string TPropertyRows::GetAttributes(std::string_view name) const {
  return Cells(pcAttributes, FindRow(name));
}

void TPropertyRows::SetAttributes(std::string_view name, const std::string &text) {
  cells_.SetCells(pcAttributes, FindRow(name), text);
}

std::string TPropertyRows::Attribute(std::string_view name, std::string_view attribute) const {
  return common::FetchParamValue(GetAttributes(name), attribute);
}

void TPropertyRows::SetAttribute(int row, std::string_view attribute, std::string_view value) {
  std::string text = Cells(pcAttributes, row);
  common::SetParamValue(text, attribute, value);
  cells_.SetCells(pcAttributes, row, text);
}

std::string TPropertyRows::ParentName(std::string_view name) {
  const std::size_t dot = gbk::FindLast(name, '.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

int TPropertyRows::Level(int row) const {
  return common::CountChar(Cells(pcName, row), '.');
}

// Stores the new fold state, then works out the hidden flag of every descendant again. Folded
// parents further down keep their own state, so they come back as they were when this row is
// unfolded.
void TPropertyRows::ToggleExpand(int row) {
  if (row < 0 || row >= propCount_)
    return;
  const std::string name = Cells(pcName, row);
  const bool unfold = Attribute(name, "expended") != "true";
  SetAttribute(row, "expended", unfold ? "true" : "false");
  // The closing dot keeps "ab" from being taken for a child of "a".
  const std::string prefix = name + ".";
  for (int r = 0; r < propCount_; ++r) {
    const std::string &child = Cells(pcName, r);
    if (child.size() <= prefix.size() ||
        !gbk::SameText(std::string_view(child).substr(0, prefix.size()), prefix))
      continue;
    bool shown = unfold;
    // A grandchild shows only when every parent below the toggled row is
    // unfolded too.
    for (std::string up = ParentName(child); shown && up.size() > name.size(); up = ParentName(up))
      shown = Attribute(up, "expended") == "true";
    hidden_[static_cast<std::size_t>(r)] = !shown;
  }
}

bool TPropertyRows::CheckChange(int row) {
  if (row < 0 || row >= propCount_)
    return true;
  bool canChange = true;
  const std::string &value = Cells(pcValue, row);
  // Comparing with both columns matters. After a refusal the checked text equals the value but the
  // accepted one does not, so the next check asks the handler again.
  if (OnValueChanged && (value != Cells(pcChecked, row) || value != Cells(pcAccepted, row))) {
    // The handler works on a copy, and what it leaves there is stored even when it refuses the
    // change.
    std::string newValue = value;
    OnValueChanged(Cells(pcName, row), newValue, canChange);
    cells_.SetCells(pcValue, row, newValue);
  }
  if (canChange)
    cells_.SetCells(pcAccepted, row, Cells(pcValue, row));
  cells_.SetCells(pcChecked, row, Cells(pcValue, row));
  return canChange;
}

bool TPropertyRows::SelectCell(int col, int row) {
  if (row < 0 || row >= RowCount() || col < 0 || col > 1)
    return false;
  // Clicking a caption selects the value cell of that row, yet the result is false even if that
  // move succeeded. Callers cannot take false to mean that the current row is unchanged.
  if (col == 0) {
    SelectCell(1, row);
    return false;
  }
  // The row being left is checked before row_ changes, so a refused value holds the cursor on its
  // row.
  if (!CheckChange(row_))
    return false;
  row_ = row;
  col_ = col;
  return true;
}

int TPropertyRows::NextShownRow(int row, int step) const {
  for (int r = row + step; r >= 0 && r < RowCount(); r += step)
    if (!RowHidden(r))
      return r;
  return row;
}

void TPropertyRows::CommitValue(const std::string *editorText) {
  if (propCount_ == 0)
    return;
  // Without a handler the editor's text is not copied here; the check then accepts whatever the
  // value column holds.
  if (OnValueChanged && editorText)
    cells_.SetCells(pcValue, row_, *editorText);
  CheckChange(row_);
}

} // namespace controls

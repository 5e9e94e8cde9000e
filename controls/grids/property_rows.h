// The rows of the property grid without a window: one property per row,
// nine texts per row (two shown), the tree of dotted names with its
// folding, the current cell, and the change check that decides which
// edited value is accepted.
//
// Per row a value passes from edited (column 1) to checked (column 8) to
// accepted (column 3); only the accepted value survives Esc. A value
// refused by OnValueChanged stays shown, is not accepted, and is offered
// again at the next check. Rows live until Clear; children are hidden while
// any of their parents is folded, and start folded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/grids/pick_list_rules.h"
#include "controls/grids/string_cells.h"

namespace controls {

// Columns of a row; only the first two are shown.
enum TPropColumn : int {
  pcCaption = 0,
  pcValue = 1,
  pcName = 2,     // key of the row; dotted names make children
  pcAccepted = 3, // the value last accepted
  pcEditType = 4, // editing type; "readonly" while locked
  pcOptions = 5,  // option list of pick-list types
  pcAttributes = 6,
  pcExtra = 7,   // the owner's text, never read here
  pcChecked = 8, // the value at the last change check
  kPropColumnCount = 9
};

// What a row's editing type (compared ignoring case) asks of the editor.
enum class TTyping : std::uint8_t { Free, Digits, Decimal };
struct TPropertyTypeInfo {
  TEditStyle Style = TEditStyle::esSimple;
  bool ReadOnly = false;
  TTyping Typing = TTyping::Free;
  bool Swatch = false;    // the value is drawn as a colour swatch
  bool GridColor = false; // the editor takes the grid's colour
  bool CyclesOnDoubleClick = false;
};
TPropertyTypeInfo PropertyTypeInfo(std::string_view type);
// Whether a typed character is let through (Backspace always is).
bool TypingAccepts(TTyping typing, char c);

// Colour values are hexadecimal texts of 0x00BBGGRR values; a text that
// does not convert reads as white.
std::uint32_t PropertyColor(std::string_view text);
// Upper-case hexadecimal digits without leading zeros.
std::string PropertyColorText(std::uint32_t color);

class TPropertyRows {
public:
  static constexpr int kDefaultRowHeight = 18;
  // Geometry of the fold box, from the caption cell's left and its centre.
  static constexpr int kFoldBoxSize = 9;
  struct TBox {
    int Left, Top, Right, Bottom;
  };
  static TBox FoldBox(int cellLeft, int cellCenterY, int level);
  // Where the caption text starts.
  static int CaptionLeft(int cellLeft, int level) { return FoldBox(cellLeft, 0, level).Right + 3; }

  using ValueChanged =
      std::function<void(const std::string &name, std::string &newValue, bool &canChange)>;
  // A changed value is being committed; set canChange false to refuse it.
  ValueChanged OnValueChanged;

  TPropertyRows() : cells_(kPropColumnCount, 1), hidden_(1, false) {}

  int PropCount() const { return propCount_; }
  // At least one row: the class library keeps one empty row.
  int RowCount() const { return cells_.RowCount(); }
  const std::string &Cells(int col, int row) const { return cells_.Cells(col, row); }
  void SetCells(int col, int row, const std::string &text) { cells_.SetCells(col, row, text); }
  bool RowHidden(int row) const;

  // Raises the duplicate message when the name is there already; children
  // start hidden and mark their parent (added before them) as having
  // children.
  void AddProperty(const std::string &caption, const std::string &name, const std::string &type,
                   const std::string &value, const std::string &options, const std::string &extra);
  void Clear();

  // The first row of that name (ignoring case); -1.
  int FindRow(std::string_view name) const;
  std::string GetValue(std::string_view name) const;
  // Shown, accepted and checked value at once.
  void SetValue(std::string_view name, const std::string &value);
  void SetReadOnly(std::string_view name, bool flag);
  // True when the property's editing type is "readonly" (false when missing).
  bool IsReadOnly(std::string_view name) const;
  // The place of the value among the options, "-1" when the property is
  // missing or the value is none of them.
  std::string GetValueIndex(std::string_view name) const;
  int GetValueIndexNumber(std::string_view name) const;
  std::vector<std::string> Options(int row) const { return SplitOptionList(Cells(pcOptions, row)); }

  bool IsExpanded(std::string_view name) const { return Attribute(name, "expended") == "true"; }
  bool HasChildren(std::string_view name) const { return Attribute(name, "hasChildren") == "true"; }
  std::string GetAttributes(std::string_view name) const;
  void SetAttributes(std::string_view name, const std::string &text);
  // The text before the last dot, empty without one.
  static std::string ParentName(std::string_view name);
  // The number of dots in the row's name.
  int Level(int row) const;
  // Folds or unfolds the row's children.
  void ToggleExpand(int row);

  // The current cell.
  int Row() const { return row_; }
  int Col() const { return col_; }
  const std::string &CurValue() const { return Cells(col_, row_); }
  void SetCurValue(const std::string &text) { SetCells(col_, row_, text); }
  // Moves the current cell after the change check of the current row; a
  // caption cell gives its row's value cell instead. False when the move
  // asked for did not happen as asked.
  bool SelectCell(int col, int row);
  // The nearest shown row from `row` in the direction `step` (+1 or -1);
  // `row` itself when there is none.
  int NextShownRow(int row, int step) const;
  // Enter in the editor and closing the owner's dialog: the editor's text
  // (when there is an editor) becomes the value, then the change check.
  // Nothing without rows.
  void CommitValue(const std::string *editorText);

private:
  std::string Attribute(std::string_view name, std::string_view attribute) const;
  void SetAttribute(int row, std::string_view attribute, std::string_view value);
  // The change check of one row; false when the handler refused the value.
  bool CheckChange(int row);

  TStringCells cells_;
  std::vector<bool> hidden_;
  int propCount_ = 0;
  int row_ = 0;
  int col_ = 1;
};

} // namespace controls

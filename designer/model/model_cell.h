// The designer's cells: TRPCell, one per grid position, over the runtime's
// position (taskmodel::TCell) and the main cell of its block
// (taskmodel::TMainCell); TRPData, the data definition, over the block's
// taskmodel::TDataCell; TRPlayout, font, colours and alignment, over the
// main cell's layout bits and colours. The stored values are the runtime's
// members, which the report file reads and writes; these classes add the
// designer's names, kinds and conversions and the state only the designer
// keeps (selection marks, the designer-only kinds chart and
// variable-length table, the calculated flag of a definition without a
// formula yet).
//
// Kinds (CellKind): 1 fixed, 2 chart, 3 bias, 4 variable-length table,
// 5 data, 6 picture. Edges (CellEdgeFlags) are the position's low four flag
// bits: 8 left, 4 right, 2 top, 1 bottom edge of its block; a block's main
// cell is its top-left one and only it carries content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "taskmodel/cells/report_cell_store.h"
#include "taskmodel/cells/sheet_cell.h"

namespace taskmodel {
class TFXQ;
}

namespace designer::model {

class TRPdatagrid;
class TRPForm;
class TRPCell;

enum : std::uint8_t {
  ckFixed = 1,
  ckChart = 2,
  ckBias = 3,
  ckVarTable = 4,
  ckDataCell = 5,
  ckPictureCell = 6
};
enum : std::uint8_t { edLeft = 8, edRight = 4, edTop = 2, edBottom = 1, edSingle = 15 };

// Type letters in their stored order (the runtime's data types).
inline constexpr const char *DataKindLetters = "INLCDEGX";
// The stored index of a letter; 8 for any other.
int DataKindIndex(char letter);
// The letter of a stored type.
char DataKindLetterOf(std::uint8_t type);
// "固定表元", "统计图", … for kinds 1 to 6 but data.
std::string CellKindText(std::uint8_t kind);
// "整数(12)", "浮点数(12)(2)", … of a type letter with its width and decimals.
std::string TypeTextOf(char letter, int size, int dec);

// An expression as typed (zzexp) and its compiled code (hzexp).
using TExp = taskmodel::TExp;
inline bool ExpEmpty(const TExp &exp) {
  return exp.zzexp.empty() && exp.hzexp.empty();
}

// A border line as the designer names it: black, one pixel, solid is a new
// cell's (style 0 solid; the runtime's style 5 means no line).
inline constexpr taskmodel::TLineRecord SolidLine{0, 1, 0};

class TRPData {
public:
  explicit TRPData(TRPCell &cell) : cell_(cell) {}

  // The runtime definition; nullptr on a cell that is no data cell.
  taskmodel::TDataCell *Def() const;

  char DataKind() const;
  int Size() const;
  int Dec() const;
  int CellId() const;
  bool Calculated() const;
  TExp Formula() const;
  TExp DefaultValue() const;
  TExp CalcCondition() const;
  void SetFormula(const TExp &exp);
  void SetDefaultValue(const TExp &exp);
  void SetCalcCondition(const TExp &exp);
  // On clears the calculated flag's condition when switched off.
  void SetIsCalc(bool on);
  // Clears the input and calculation parts; unless keepType the cell takes
  // the task's numeric default.
  void Reset(bool keepType);
  // Copies the definition (not the id, field number, code column and text,
  // exSize, logical index, floating expression, range or leaf flag).
  bool Assign(const TRPData &source);
  // The same of a definition alone: no field name, formulas, calculated
  // flag or wrap.
  bool AssignDefinition(const taskmodel::TDataCell &from);
  // "整数(12)", "浮点数(12)(2)", "逻辑类型", …
  std::string TypeText() const;
  // A definition as a cleared cell of that letter has it: C of width 24,
  // D, I and L always, N of the program's numeric default width and
  // decimals.
  bool IsDefaultDef(char letter) const;

private:
  TRPCell &cell_;
};

class TRPlayout {
public:
  explicit TRPlayout(TRPCell &cell) : cell_(cell) {}

  // 0 left, 1 centred, 2 right.
  int Horizontal() const;
  void SetHorizontal(int value);
  // 4 top, 5 centred, 6 bottom.
  int Vertical() const;
  void SetVertical(int value);
  // 0 horizontal text, 1 vertical.
  int TextAlign() const;
  void SetTextAlign(int value);
  std::int32_t BkColor() const;
  void SetBkColor(std::int32_t color);
  std::int32_t PrintColor() const;
  void SetPrintColor(std::int32_t color);
  taskmodel::TCellFont &Font() const;
  bool Assign(const TRPlayout &source);

private:
  TRPCell &cell_;
};

// Made in its report's cell store (report_cell_store.h), beside the
// positions it stands for.
class TRPCell : public taskmodel::TCellStoreAllocated {
public:
  TRPCell(TRPdatagrid &grid, taskmodel::TCell &position, int row, int col);
  TRPCell(const TRPCell &) = delete;
  TRPCell &operator=(const TRPCell &) = delete;

  TRPdatagrid &Owner() const { return *grid_; }
  TRPForm &Sheet() const;
  taskmodel::TCell &Position() const { return *position_; }
  // The runtime main cell of this position's block; nullptr when the
  // grid's positions are not bound.
  taskmodel::TMainCell *Main() const;

  int Row() const { return row_; }
  int Col() const { return col_; }
  std::uint8_t Kind() const;
  void SetKind(std::uint8_t kind);
  std::uint8_t Edges() const { return position_->Flags & edSingle; }
  void SetEdges(std::uint8_t edges);
  TRPData Data() { return TRPData(*this); }
  const TRPData Data() const { return TRPData(const_cast<TRPCell &>(*this)); }
  TRPlayout Layout() { return TRPlayout(*this); }
  const std::string &Text() const;
  // Border lines: the block main cell's.
  taskmodel::TLineRecord &LeftLine() const;
  taskmodel::TLineRecord &RightLine() const;
  taskmodel::TLineRecord &TopLine() const;
  taskmodel::TLineRecord &BottomLine() const;

  std::string CellName() const;
  std::string FullName() const;
  TRPCell *MainCell() const;
  bool IsMainCell() const { return (Edges() & (edLeft | edTop)) == (edLeft | edTop); }
  bool IsFixed() const { return Kind() != ckDataCell; }
  bool IsValueCell() const;
  bool IsSingle() const { return Edges() == edSingle; }
  char DefaultKindLetter() const;
  bool IsWrap() const;
  // A cell of the parent task on an inherited task: its structure stays.
  bool IsParentTaskCell() const;
  // A data cell heading the floating rows (columns) of a floating
  // statistics sheet.
  bool IsFloatIndicatorCell() const;
  // The background painted: the print colour when printing or while the
  // task shows print colours, the scheme's for a fixed cell, else its own.
  std::int32_t DisplayBkColor(bool printing) const;
  std::string DescribeKind() const;

  void AssignNewId();
  void MakeFixed(const std::string &text, bool adjustWrap);
  void MakeDataCell();
  void SetDataKind(char letter, bool useTaskDefaults);
  void ApplyNumericDefaults(bool fromTask);
  void SetWrap(bool on);
  void SetSchemeColor(std::int32_t color);
  void ApplyScheme();
  // Replaces the bias lines and labels; both empty makes an empty data
  // cell again. Label positions are divided by scale.
  void SetBias(int sheetKind, const std::vector<taskmodel::TBiasLabelInfo> &labels,
               const std::vector<taskmodel::TSlantLine> &lines, double scale);
  void ClearBias();
  // Copies the parts of the source's block the mask names (cpBorders, …
  // of model_cell_services.h; all: every part and a copy of its bound
  // object) as a paste does, the source's type letter set first, its wrap,
  // and its user properties into this cell's (names only this cell has
  // stay); then the sheet's scheme. The definition keeps its id. False
  // when the source is this cell's own block.
  bool CopyFrom(const TRPCell &source, std::int32_t parts, bool withEdges, bool all);

  // The analysis area of the sheet holding the cell; nullptr outside every
  // area and for head/tail objects.
  taskmodel::TFXQ *AnalysisArea() const;
  bool InAnalysisArea() const { return AnalysisArea() != nullptr; }
  // The area's condition (indicator) of the cell's row or column, set only
  // where the area has that entry already; false when nothing was set.
  bool SetAreaCondition(const std::string &text);
  bool SetAreaIndicator(const std::string &text);

  // Records the block's state in the open undo operation (taskmodel/undo);
  // nothing when none is open.
  void RecordUndo();
  // Records the block's text alone, for an edit that changes nothing else
  // of it (a fixed cell's new text).
  void RecordTextUndo();

  // Designer-only marks.
  std::uint8_t Focused = 0;
  std::uint8_t TextActive = 0;
  // Calculated without a formula yet (the runtime keeps no flag of its
  // own: a stored formula means calculated).
  bool CalcFlag = false;

private:
  friend class TRPdatagrid;
  friend class TRPlayout;
  taskmodel::TMainCell &EnsureMain() const;

  TRPdatagrid *grid_;
  taskmodel::TCell *position_;
  int row_;
  int col_;
  // Kinds 2 and 4, which the runtime stores as a blank label.
  std::uint8_t designKind_ = 0;
};

} // namespace designer::model

// The rules of the cell property dialog ("表元属性"): the rows it shows for
// the current cell or the selected block of a sheet, the rows that depend
// on the data type, the checks of an edited value and the writing of the
// changed rows into the cells. The dialog itself only shows the rows and
// forwards edits (designer/editor/cell_property_form.h).
//
// A block shows a row empty where its main cells differ; a block holding a
// fixed cell shows no data rows, a data block no field name. Only rows
// marked changed are written, an enumerated row left empty never.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "designer/model/model_cell_services.h"
#include "designer/model/model_grid.h"
#include "designer/surface/cell_border_edges.h"

namespace designer::model {
class TRPForm;
class TRPCell;
class TRPDataHead;
} // namespace designer::model

namespace designer::surface {

class TCustomPropery;

inline constexpr const char *CellPropertyCaption = "表元属性";
inline constexpr const char *CellPropertyUndoText = "表元属性";
inline constexpr const char *CellPropertySaveQuestion = "表元某些属性已修改,要保存吗?";
inline constexpr const char *FieldNameTakenText = "表元字段名不能重名!";
inline constexpr const char *FieldNameReservedText =
    "表元字段名不能为:USERID USERNAME OPTION BBQ UPID BTYPE SHTAG ISHJ(不区分大小写)或中文!";
inline constexpr const char *DecimalsRefusedText = "小数位数必须是小于数据长度-1的正数或者0！";
inline constexpr const char *SizeRefusedText = "数据长度必须是大于小数位数加1的正数！";
inline constexpr const char *PictureCellRefusedText = "目前系统暂不支持图形表元！";
inline constexpr const char *ColourRefusedText = "颜色必须是十六进制数！";
inline constexpr const char *LinkNeedsBlankLabelText = "只有内容为空的固定表元才能链接变长表！";
inline constexpr const char *ArrangeRefusedText = "按钮布局必须是以逗号分隔的0到255之间的整数！";
inline constexpr const char *YesText = "是";
inline constexpr const char *NoText = "否";

struct TCellPropertyRow {
  std::string Caption;
  std::string Name;
  std::string Type; // upper case: STRING, INTEGER, ENUMLIST, ENUM, CUSTOM, COLORENUM
  std::string Value;
  std::string List;
  bool ReadOnly = false;
  bool Changed = false;
  // The text of the row's string list ("枚举列表": the items one a line),
  // which the row does not show.
  std::string Text;
};

class TCellPropertyItems {
public:
  // The rows of the sheet's block selection, else of its current cell.
  explicit TCellPropertyItems(model::TRPForm &sheet);
  // The rows of a header data item of the sheet (no border and no
  // extension rows; its display condition instead).
  TCellPropertyItems(model::TRPForm &sheet, model::TRPDataHead &object);

  std::vector<TCellPropertyRow> Rows;
  bool Block = false;
  bool StructureEditable = false;
  model::TSel Rect;
  bool Modified = false;
  // The result of the last check: the dialog does not close while false.
  bool Accepted = true;
  // How the default value and the calculation condition are compiled when
  // they are written; without hooks the texts are stored as typed.
  model::TFormulaHooks Hooks;
  // The compiled form of an enumeration formula ("枚举项公式", strict,
  // bracketed cell arrays expanded); empty or failed when it does not
  // compile. Without it the text is stored alone.
  std::function<std::string(model::TRPCell &cell, const std::string &text)> CompileEnumFormula;
  // The border row's definition ("边框"), edited by the border dialog.
  TBordersdef Borders;

  // "表元属性--C3" or "表元属性--[B2:D4]".
  std::string Caption() const;
  // The target's cell name ("C3"), or the block's first cell.
  std::string TargetName() const;
  TCellPropertyRow *Find(std::string_view name);
  std::string Value(std::string_view name) const;

  // The check of a value typed into a row, which the row already shows.
  // Refusals show their message; accepted rows are marked changed and may
  // change other rows (the type-dependent ones). `value` may be changed.
  bool ValueChanged(const std::string &name, std::string &value);
  // The rows that depend on the type name (整型, 字符串, ...); with defaults
  // an empty writable row takes its default.
  void UpdateRowsForType(const std::string &typeName, bool defaults);
  // Writes the changed rows into every main cell of the block, or the
  // current cell.
  void ApplyAll();

  // Empty for an accepted field name, else the message.
  std::string CheckFieldName(const std::string &name) const;

private:
  void Build(model::TRPDataHead *object);
  void AddDataRows(model::TRPCell &cell);
  void AddLayoutRows(model::TRPCell &cell);
  void AddExtensionRows(model::TRPCell &cell);
  void Add(const char *caption, const char *name, const char *type, std::string value,
           std::string list = {}, bool readOnly = false);
  void Enable(std::string_view name, bool on, bool clear);
  void Default(std::string_view name, const std::string &text);
  void UpdateEnumRows();
  void UpdateCodeRows(bool defaults);
  // What a changed row writes into each cell of the block; empty when it
  // writes nothing.
  using TRowWriter = std::function<void(model::TRPCell &)>;
  TRowWriter RowWriter(const TCellPropertyRow &row);
  std::vector<model::TRPCell *> Targets() const;
  // The task's declarations and each cell-level property's code choices,
  // read once.
  const TCustomPropery &Declared();

  model::TRPForm &sheet_;
  model::TRPCell *target_ = nullptr;
  model::TRPDataHead *object_ = nullptr;
  bool dataRows_ = false;
  // Rows of a block's other cells: names and values only.
  bool valuesOnly_ = false;
  std::size_t valuesCount_ = 0;
  std::string codeGroups_;
  bool codeGroupsListed_ = false;
  std::shared_ptr<TCustomPropery> declared_;
  std::vector<std::string> choices_;
};

// The type name of a letter (整型 for I, ...); empty for another letter.
std::string DataTypeName(char letter);
// The letter of a type name; 0 for another text.
char DataTypeLetter(std::string_view name);

} // namespace designer::surface

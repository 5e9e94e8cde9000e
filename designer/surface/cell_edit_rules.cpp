/*
 * Decides by display mode what an in-place edit of a cell shows, permits and stores. An edit runs
 * from CanEditCell through EditorStyleOf and EditorStartText to StoreCellText, and these switch on
 * the same mode numbers, so a new mode has to be considered in each. Fixed cells bypass the mode:
 * their own text is what is edited. Formulas are shown without cell-id tags and tagged again on
 * storing. The data type dialog has its own path, where CheckDataKind must pass before
 * ApplyDataKind writes.
 */
#include "designer/surface/cell_edit_rules.h"
#include "designer/surface/sheet_surface.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/common/design_boxes.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

namespace {

// Null for a fixed cell, so callers test the result before reading the definition.
const taskmodel::TDataCell *DefOf(const model::TRPCell &cell) {
  return cell.IsFixed() ? nullptr : cell.Data().Def();
}

// The constant false lets a check be written as "condition or Refuse(text)": short-circuiting
// shows the message only when the condition fails.
bool Refuse(const char *text) {
  designer::common::ShowInfoTopmost(text, EditInfoCaption);
  return false;
}

// The area's list index of the cell: its condition runs along the rows
// (or columns), its indicator along the other direction.
int ConditionIndex(const taskmodel::TFXQ &area, const model::TRPCell &cell) {
  // Zero-based from the area's edge: with conditions along the rows and an area starting at row 4,
  // a cell in row 6 has condition index 2.
  return area.RowisCondition ? cell.Row() - area.FxqRect.Top : cell.Col() - area.FxqRect.Left;
}
int IndicatorIndex(const taskmodel::TFXQ &area, const model::TRPCell &cell) {
  return area.RowisCondition ? cell.Col() - area.FxqRect.Left : cell.Row() - area.FxqRect.Top;
}

std::string Untagged(const std::string &text) {
  return calc::StripFormulaCellIds(text);
}

// The tagged text is what gets stored, while the compiler hook receives the text as typed. Empty
// text is not compiled, so clearing a formula leaves hzexp at its default.
model::TExp Compiled(model::TRPCell &cell, const std::string &text,
                     const model::TFormulaHooks &hooks) {
  model::TExp exp;
  exp.zzexp = hooks.Tag ? hooks.Tag(cell, text) : text;
  if (hooks.Compile && !text.empty())
    exp.hzexp = hooks.Compile(cell, text);
  return exp;
}

// Trailing line breaks are dropped so that a stored note and the editor's text compare equal when
// they differ only there.
std::string NoteText(const taskmodel::TDataCell &def) {
  std::string text = def.Extras().Note.Text();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace

namespace {
// One mode for the whole process, not one for each sheet.
std::uint8_t currentDisplayMode = dmNormal;
}

std::uint8_t CurrentCellDisplayMode() {
  return currentDisplayMode;
}

// A mode outside the range is ignored and the previous one stays in force.
void SetCurrentCellDisplayMode(std::uint8_t mode) {
  if (mode >= dmNormal && mode <= DisplayModeCount)
    currentDisplayMode = mode;
}

const std::vector<std::string> &DisplayModeCaptions() {
  static const std::vector<std::string> captions = {
      "正常",         "数据类型",         "单元格详细名称", "非空表元",
      "自动汇总表元", "计量单位调整表元", "数据表元编号",   "表元字段名称",
      "表元公式",     "表元缺省值",       "填报说明",       "计算条件",
      "分析区条件",   "分析区指标公式"};
  return captions;
}

bool StructureMayChange(const model::TRPForm &sheet) {
  const model::TRpProject *task = sheet.Project();
  return task == nullptr || task->CanChangeDbStructure(false);
}

const taskmodel::TFXQ *AreaOfCell(const model::TRPCell &cell) {
  return cell.AnalysisArea();
}

std::string AreaConditionOf(const model::TRPCell &cell) {
  const taskmodel::TFXQ *area = AreaOfCell(cell);
  if (!area)
    return {};
  // The list can be shorter than the area, because StoreCellText extends it only as far as the
  // edited index; positions beyond its end read as empty.
  const int index = ConditionIndex(*area, cell);
  return index < area->CalcConditions.Count() ? area->CalcConditions[index] : std::string();
}

std::string AreaIndicatorOf(const model::TRPCell &cell) {
  const taskmodel::TFXQ *area = AreaOfCell(cell);
  if (!area)
    return {};
  const std::size_t index = static_cast<std::size_t>(IndicatorIndex(*area, cell));
  return index < area->Zbs.size() && area->Zbs[index] ? area->Zbs[index]->zbname : std::string();
}

std::uint8_t EditorStyleOf(int mode, const model::TRPCell &cell) {
  if (cell.IsFixed())
    return esTextBox;
  switch (mode) {
  case dmType:
  case dmFormula:
  case dmDefaultValue:
  case dmNote:
  case dmCondition:
  case dmAreaCondition:
  case dmAreaIndicator:
    return esButtonBox;
  case dmNullable:
  case dmAutoSum:
    return esPickList;
  default:
    return esTextBox;
  }
}

// Texts and Values are parallel lists. StoreCellText finds the entry by its shown text, so the
// wording here has to match what EditorStartText returns for the same mode.
TModeChoices ModeChoices(int mode) {
  if (mode == dmNullable)
    return {{"非空", "可空"}, {"false", "true"}};
  if (mode == dmAutoSum)
    return {{"不汇总", "汇总"}, {"false", "true"}};
  return {};
}

std::string EditorStartText(int mode, const model::TRPCell &cell) {
  if (cell.IsFixed())
    return cell.Text();
  const taskmodel::TDataCell *def = DefOf(cell);
  if (!def)
    return {};
  const model::TRPData data = cell.Data();
  switch (mode) {
  case dmType:
    return data.TypeText();
  case dmName:
    return def->DetailName;
  case dmNullable:
    return def->AllowNull ? "可空" : "非空";
  case dmAutoSum:
    return def->AutoSum ? "汇总" : "不汇总";
  case dmCellId:
    return std::to_string(def->Id);
  case dmFieldName:
    return def->FieldName();
  case dmFormula:
    return Untagged(data.Formula().zzexp);
  case dmDefaultValue:
    return Untagged(data.DefaultValue().zzexp);
  case dmNote:
    return NoteText(*def);
  case dmCondition:
    return Untagged(data.CalcCondition().zzexp);
  case dmAreaCondition:
    return Untagged(AreaConditionOf(cell));
  case dmAreaIndicator:
    return Untagged(AreaIndicatorOf(cell));
  // A data cell in dmNormal starts empty: text typed there does not edit its definition but turns
  // it into a fixed cell.
  default:
    return {};
  }
}

// Fixed cells pass in every mode, since only their text is edited; the mode's condition is tested
// on data cells alone.
bool CanEditCell(int mode, const model::TRPCell &cell) {
  const bool fixed = cell.IsFixed();
  const model::TRPForm &sheet = cell.Sheet();
  switch (mode) {
  case dmType:
    // Type N passes even when the structure is locked; DataKindFieldsFor leaves its decimals
    // enabled in that case too.
    if (fixed || sheet.IsAnalysisTable() || StructureMayChange(sheet) ||
        cell.Data().DataKind() == 'N')
      return true;
    return Refuse(TypeLockedText);
  case dmAutoSum:
    if (fixed || cell.Data().DataKind() == 'I' || cell.Data().DataKind() == 'N')
      return true;
    return Refuse(NotNumericSumText);
  case dmCondition:
    return fixed || cell.Data().Calculated() || Refuse(NotCalculatedText);
  case dmAreaCondition:
    return fixed || AreaOfCell(cell) != nullptr || Refuse(NotInAreaConditionText);
  case dmAreaIndicator:
    return fixed || AreaOfCell(cell) != nullptr || Refuse(NotInAreaIndicatorText);
  default:
    return true;
  }
}

const char *StoreUndoDescription(int mode) {
  switch (mode) {
  case dmFormula:
    return "计算公式";
  case dmDefaultValue:
    return "表元缺省值";
  case dmCondition:
    return "计算条件";
  case dmAreaCondition:
  case dmAreaIndicator:
    return nullptr;
  default:
    return "编辑文字";
  }
}

// Each branch compares the old value with the new one and sets the changed flag, which alone
// decides the return value and the modified mark. Storing the same text again, or text that a
// branch rejects, therefore does not mark the sheet.
bool StoreCellText(int mode, model::TRPCell &cell, const std::string &text,
                   const model::TFormulaHooks &hooks) {
  model::TRPForm &sheet = cell.Sheet();
  bool changed = false;
  if (cell.IsFixed()) {
    if (!text.empty()) {
      changed = text != cell.Text();
      if (changed)
        cell.MakeFixed(text, false);
    } else if (!cell.Text().empty()) {
      changed = true;
      // Emptying a fixed cell makes it a data cell only while the structure may change. Under a
      // lock it stays fixed and merely loses its text.
      if (StructureMayChange(sheet))
        cell.MakeDataCell();
      if (taskmodel::TMainCell *main = cell.Main())
        main->Text.clear();
    }
  } else {
    taskmodel::TDataCell *def = cell.Data().Def();
    model::TRPData data = cell.Data();
    switch (mode) {
    case dmNormal:
      // Blank input must leave the data cell alone, since the editor starts empty in this mode and
      // closing it untouched would otherwise destroy the definition.
      if (rtl::Trim(text).empty())
        break;
      // Turning a data cell into a fixed one alters the data structure, so a locked task refuses
      // it, except on an analysis sheet.
      if (!StructureMayChange(sheet) && !sheet.IsAnalysisTable()) {
        designer::common::ShowInfoTopmost(StructureBreakText, EditInfoCaption);
        break;
      }
      cell.MakeFixed(text, false);
      changed = true;
      break;
    case dmName:
      changed = def->DetailName != text;
      def->DetailName = text;
      break;
    case dmNullable:
    case dmAutoSum: {
      const TModeChoices choices = ModeChoices(mode);
      // Text that matches no entry leaves the flag as it was. For dmNullable, "可空" matches entry
      // 1, whose value "true" sets AllowNull.
      for (std::size_t i = 0; i < choices.Texts.size(); ++i)
        if (choices.Texts[i] == text) {
          bool &flag = mode == dmNullable ? def->AllowNull : def->AutoSum;
          const bool value = gbk::LowerCase(choices.Values[i]) == "true";
          changed = flag != value;
          flag = value;
        }
      break;
    }
    case dmFormula: {
      const model::TExp before = data.Formula();
      data.SetFormula(Compiled(cell, text, hooks));
      // The calculated flag follows the formula: clearing the formula also clears the flag, after
      // which CanEditCell refuses dmCondition for this cell.
      data.SetIsCalc(!data.Formula().zzexp.empty());
      changed = !(before == data.Formula());
      break;
    }
    case dmDefaultValue: {
      const model::TExp before = data.DefaultValue();
      data.SetDefaultValue(Compiled(cell, text, hooks));
      changed = !(before == data.DefaultValue());
      break;
    }
    case dmNote: {
      changed = NoteText(*def) != text;
      // EditExtras is called only for a real change, so an unchanged note leaves the extras
      // untouched.
      if (changed) {
        rtl::TStringList note;
        note.SetText(text);
        def->EditExtras().Note.Assign(note);
      }
      break;
    }
    case dmCondition:
      // A condition belongs to a calculated cell only; for others the text is dropped and nothing
      // counts as changed.
      if (data.Calculated()) {
        const model::TExp before = data.CalcCondition();
        data.SetCalcCondition(Compiled(cell, text, hooks));
        changed = !(before == data.CalcCondition());
      }
      break;
    case dmAreaCondition:
    case dmAreaIndicator: {
      // The area is shared by its cells, so this edit reaches beyond the one cell: with conditions
      // along the rows, the new condition holds for every cell of that row in the area.
      auto *area = const_cast<taskmodel::TFXQ *>(AreaOfCell(cell));
      if (!area)
        break;
      const std::string tagged = hooks.Tag ? hooks.Tag(cell, text) : text;
      if (mode == dmAreaCondition) {
        const int index = ConditionIndex(*area, cell);
        // Pads with empty conditions until the index exists: an empty list and index 2 get three
        // entries, and the last is then overwritten.
        while (area->CalcConditions.Count() <= index)
          area->CalcConditions.Add(std::string());
        changed = area->CalcConditions[index] != tagged;
        area->CalcConditions.SetStrings(index, tagged);
      } else {
        const std::size_t index = static_cast<std::size_t>(IndicatorIndex(*area, cell));
        // The same padding for indicators, where each added one starts with an empty name and the
        // cmSum mode.
        while (area->Zbs.size() <= index)
          area->AddIndicator(std::string(), taskmodel::cmSum);
        changed = area->Zbs[index]->zbname != tagged;
        area->Zbs[index]->zbname = tagged;
      }
      break;
    }
    // Modes without a case, such as dmCellId and dmFieldName, display a value but store nothing
    // for a data cell.
    default:
      break;
    }
  }
  if (changed)
    sheet.SetModified(true);
  return changed;
}

std::string FormulaEditorCaption(int mode) {
  switch (mode) {
  case dmFormula:
    return "计算公式";
  case dmDefaultValue:
    return "默认值";
  case dmCondition:
    return "计算条件";
  case dmAreaCondition:
    return "分析区条件";
  case dmAreaIndicator:
    return "分析区指标";
  default:
    return {};
  }
}

// A formula or default value must yield the cell's own type, with N standing in for a fixed cell,
// which has none. Both kinds of condition fall to the default and expect a logical result.
char FormulaResultType(int mode, const model::TRPCell &cell) {
  switch (mode) {
  case dmFormula:
  case dmDefaultValue:
    return cell.IsFixed() ? 'N' : cell.Data().DataKind();
  case dmAreaIndicator:
    return 'F';
  default:
    return 'L';
  }
}

// Fixed cells drop out at the first test because their style is a text box, so Data is read here
// for data cells only. Unlike CanEditCell, a negative answer shows no message.
bool ButtonActs(int mode, const model::TRPCell &cell) {
  if (EditorStyleOf(mode, cell) != esButtonBox)
    return false;
  switch (mode) {
  case dmCondition:
    return cell.Data().Calculated();
  case dmAreaCondition:
  case dmAreaIndicator:
    return AreaOfCell(cell) != nullptr;
  default:
    return true;
  }
}

// --- The data type dialog ------------------------------------------------------

const std::vector<TDataKindEntry> &DataKindEntries() {
  static const std::vector<TDataKindEntry> entries = {
      {'C', "字符"},     {'I', "整数"},     {'N', "浮点数"},   {'L', "逻辑类型"},
      {'D', "日期类型"}, {'E', "备注类型"}, {'G', "图象类型"}, {'X', "Ole文档"}};
  return entries;
}

// The position follows the order of DataKindEntries, so C gives 0 and X gives 7; an unlisted
// letter, including a lower-case one, gives -1.
int DataKindEntryIndex(char letter) {
  const std::vector<TDataKindEntry> &entries = DataKindEntries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Letter == letter)
      return static_cast<int>(i);
  return -1;
}

bool DataKindEditable(const model::TRPCell &cell) {
  return StructureMayChange(cell.Sheet()) || cell.Sheet().IsAnalysisTable();
}

// The letter is the type chosen in the dialog and may differ from the cell's; the numbers shown
// are still the cell's current size and decimals, or 0 for a fixed cell.
TDataKindFields DataKindFieldsFor(char letter, const model::TRPCell &cell) {
  TDataKindFields fields;
  const bool editable = DataKindEditable(cell);
  fields.KindEnabled = editable;
  if (letter == 'C' || letter == 'N') {
    fields.SizeEnabled = editable;
    if (fields.SizeEnabled)
      fields.SizeText = std::to_string(cell.IsFixed() ? 0 : cell.Data().Size());
  }
  if (letter == 'N') {
    fields.DecEnabled = true;
    fields.DecText = std::to_string(cell.IsFixed() ? 0 : cell.Data().Dec());
  }
  return fields;
}

// This filters single keystrokes and does not make the text valid: "." and "%" are taken here, yet
// CheckDataKind accepts whole numbers only.
bool DataKindKeyTaken(char key) {
  return key == '\b' || (key >= '0' && key <= '9') || key == '.' || key == '%' || key == '\'';
}

// For N the decimals must stay below the size: size 10 with 9 decimals passes, 10 decimals fail,
// and size 0 fails with any decimals. For C the size runs from 0 to 255. Other letters ignore both
// texts and pass.
std::string CheckDataKind(char letter, const std::string &sizeText, const std::string &decText) {
  int size = 0;
  int dec = 0;
  if (letter == 'N') {
    if (!rtl::TryStrToInt(rtl::Trim(sizeText), size) || !rtl::TryStrToInt(rtl::Trim(decText), dec))
      return DataKindNotIntegersText;
    // A pasted negative size or count of decimals is refused as the
    // message says.
    if (size < 0 || size > 200 || dec < 0 || dec > 200 || dec > size - 1)
      return DataKindOutOfRangeText;
  } else if (letter == 'C') {
    if (!rtl::TryStrToInt(rtl::Trim(sizeText), size))
      return DataKindSizeNotIntegerText;
    if (size < 0 || size >= 256)
      return DataKindOutOfRangeText;
  }
  return {};
}

void ApplyDataKind(model::TRPCell &cell, char letter, const std::string &sizeText,
                   const std::string &decText) {
  // The type goes first because setting it brings its defaults, which would otherwise overwrite
  // the size and decimals; the definition is fetched only afterwards.
  cell.SetDataKind(letter, true);
  taskmodel::TDataCell *def = cell.Data().Def();
  if (!def)
    return;
  int value = 0;
  // Text that does not parse leaves the length as SetDataKind left it.
  if ((letter == 'C' || letter == 'N') && rtl::TryStrToInt(rtl::Trim(sizeText), value))
    def->Len = value;
  // The cast to one byte loses nothing for checked input, as CheckDataKind limits decimals to at
  // most 199.
  if (letter == 'N' && rtl::TryStrToInt(rtl::Trim(decText), value))
    def->Dec = static_cast<std::uint8_t>(value);
  cell.Sheet().SetModified(true);
}

} // namespace designer::surface

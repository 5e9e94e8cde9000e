/*
 * Decides which editor a report cell gets, what that editor offers, and which texts and values it
 * may give back. BindCell ties TRpEditorRules to one cell and fixes the editor kind; FillChoices
 * then builds the choices and remembers the code group. SearchCodes works on that remembered
 * group, so it adds nothing until FillChoices has run for a code cell. TTaskCodeCells supplies the
 * dictionary, resource folder, subtree expression and formula results from the task.
 */
#include "taskmodel/task_tools/code_cell_editing.h"

#include <cmath>

#include "common/files/file_paths.h"
#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group_tree.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

namespace {

bool HasInputMode(const TDataCell &cell, std::uint8_t mode) {
  return cell.CellEdit && cell.CellEdit->InputMode == mode;
}

} // namespace

TCodeDictionary *TTaskCodeCells::CodeDictionary() {
  return &task_.CodeDictionary();
}

std::string TTaskCodeCells::ResourceFolder() const {
  return common::IncludeTrailingBackslash(task_.Paths().ResourcePath());
}

std::string TTaskCodeCells::SubtreeRootExpression(std::string_view group) const {
  const int index = task_.CodeDefIndex(std::string(group));
  // An unknown group gives the empty text, which FillChoices takes as no subtree limit, leaving
  // TopCode as it was.
  return index < 0 ? std::string()
                   : task_.CodeGroupDefs[static_cast<std::size_t>(index)].Expression;
}

std::string TTaskCodeCells::EvaluateOnReport(const std::string &report,
                                             const std::string &expression) {
  return task_.EvaluateCodeFormula(report, expression);
}

lib::TEditorKind EditorKindForCell(const TDataCell &cell, TCodeDictionary *dictionary) {
  switch (cell.DataType) {
  case dtLogical:
    return lib::ekCombo;
  case dtDate:
    return lib::ekDate;
  case dtMemo:
    return lib::ekMemo;
  default:
    break;
  }
  // The fixed items are tested before the code group, and an enumerated cell without items falls
  // through to the tests below. AllowKey picks between the two combo kinds.
  if (cell.EnumInput && cell.EnumItems().Count() > 0)
    return cell.AllowKey ? lib::ekCombo : lib::ekComboList;
  if (!cell.IsCodeCell())
    return lib::ekEdit;
  if (HasInputMode(cell, imDropDownCheck))
    return lib::ekCheckedCodeTree;
  // Without a dictionary the group's shape cannot be asked for, so the tree is taken.
  return !dictionary || dictionary->IsTreeGroup(cell.CodeName) ? lib::ekCodeTree : lib::ekCombo;
}

bool UsesPickEditor(lib::TEditorKind kind, bool reportLetsEdit, const TDataCell &cell) {
  const bool inputBox = HasInputMode(cell, imCheckBoxes) || HasInputMode(cell, imRadioButtons);
  // The comparison relies on the order of lib::TEditorKind: kinds declared after ekMemo count as
  // pick editors, so adding or moving a kind there changes this result.
  return kind > lib::ekMemo && reportLetsEdit && !inputBox;
}

std::string CodeGroupInUse(const std::string &resourceFolder, const std::string &group,
                           const std::string &currentBbq) {
  const std::string path =
      common::IncludeTrailingBackslash(resourceFolder) + CodeGroupSwitchFileName;
  if (!fs::FileExists(path))
    return group;
  rtl::TIniFile ini(path);
  const std::string newGroup = ini.ReadString(group, "NewCodeGroup", "");
  const std::string fromBbq = ini.ReadString(group, "UpdateBBQ", "");
  // The periods are compared as text, so both must be written in the same form: with UpdateBBQ
  // 2024, a current period of 2023 keeps the old group and 2024 itself switches. An empty current
  // period sorts before any start and keeps the old group too.
  if (newGroup.empty() || fromBbq.empty() || currentBbq < fromBbq)
    return group;
  return newGroup;
}

void TRpEditorRules::BindCell(TMainCell *cell) {
  cell_ = cell;
  // The group came from the former cell's choices; clearing it keeps SearchCodes from searching it
  // for the new cell.
  group_ = nullptr;
  TDataCell *data = Data();
  kind_ = data ? EditorKindForCell(*data, task_ ? task_->CodeDictionary() : nullptr) : lib::ekEdit;
}

TDataCell *TRpEditorRules::Data() const {
  return cell_ ? cell_->DataCell() : nullptr;
}

std::string TRpEditorRules::ReportName() const {
  const TReport *report = cell_ ? cell_->OwnerReport() : nullptr;
  return report ? report->Name : std::string();
}

std::string TRpEditorRules::CellName() const {
  return cell_ ? cell_->GetName() : std::string();
}

int TRpEditorRules::FontHeight() const {
  if (!cell_)
    return 0;
  const TReport *report = cell_->OwnerReport();
  const double zoom = report ? report->Geometry().ZoomFactor() : 1.0;
  // Halves round away from zero: size 9 at zoom 1.5 is 13.5 and gives 14.
  return static_cast<int>(std::lround(cell_->Font.Size * zoom));
}

TEditFieldSetup TRpEditorRules::EditFieldSetup() const {
  TEditFieldSetup setup;
  const TDataCell *data = Data();
  if (!cell_ || !data)
    return setup;
  const TLayout layout(cell_->Flags);
  setup.Multiline = kind_ == lib::ekMemo;
  setup.WordWrap = layout.IsWordWrap();
  setup.Alignment = layout.HAlign;
  const IDataCellReport *report = data->Report();
  // In query input mode the field keeps the default colour and length limit of TEditFieldSetup, so
  // the cell's Len does not bound what is typed; AcceptsText makes the same exception.
  if (!(report && report->IsQueryInputMode())) {
    setup.BackColor = cell_->BkColor;
    setup.MaxLength = data->Len;
  }
  return setup;
}

TCellChoices TRpEditorRules::FillChoices() {
  TCellChoices choices;
  TDataCell *data = Data();
  group_ = nullptr;
  if (!data)
    return choices;
  choices.Report = ReportName();
  choices.Cell = CellName();
  if (data->DataType == dtLogical) {
    std::string trueWord, falseWord;
    LogicalWords(data->LogicFormat, trueWord, falseWord);
    // False comes first, so index 0 means F and index 1 means T, as ValueOfCombo and LogicalItemOf
    // count them.
    choices.Items = {falseWord, trueWord};
    return choices;
  }
  if (data->IsCodeCell()) {
    const IDataCellReport *report = data->Report();
    TCodeDictionary *dictionary = task_ ? task_->CodeDictionary() : nullptr;
    const std::string name = task_ ? CodeGroupInUse(task_->ResourceFolder(), data->CodeName,
                                                    report ? report->CurrentBbq() : std::string())
                                   : data->CodeName;
    group_ = dictionary ? dictionary->LookupCodeGroup(name) : nullptr;
    if (!group_)
      throw rtl::Exception(std::string(CodeGroupOpenFailText) + data->CodeName + "!");
    choices.Group = group_;
    choices.Column = data->CodeIndex;
    // The kind was chosen by the cell's own group; a switched group of the
    // other shape still goes into the control that the kind made.
    if (kind_ == lib::ekCheckedCodeTree || kind_ == lib::ekCodeTree) {
      choices.Tree = true;
      choices.LeafOnly = data->OnlyAcceptLeaf;
      choices.CheckBoxes = HasInputMode(*data, imDropDownCheck);
      // task_ needs no test here: without a task there is no dictionary, group_ is null and the
      // exception above has been raised. The expression is looked up under the cell's own group
      // name, even when a switched group is shown.
      const std::string root = task_->SubtreeRootExpression(data->CodeName);
      if (!root.empty())
        choices.TopCode = task_->EvaluateOnReport(choices.Report, root);
    } else {
      rtl::TStringList codes;
      group_->ListCodes(codes, data->CodeIndex, true);
      for (int i = 0; i < codes.Count(); ++i)
        choices.Items.push_back(codes[i]);
    }
    return choices;
  }
  if (data->EnumInput) {
    const rtl::TStringList &items = data->EnumItems();
    for (int i = 0; i < items.Count(); ++i)
      choices.Items.push_back(items[i]);
  }
  return choices;
}

bool TRpEditorRules::AcceptsText(std::string_view text) const {
  const TDataCell *data = Data();
  if (!data)
    return true;
  const IDataCellReport *report = data->Report();
  if (report && report->IsQueryInputMode())
    return true;
  // A lone minus is let through before validation so that a negative number can be typed from its
  // first character.
  if (data->IsNumeric() && text == "-")
    return true;
  return data->IsValidValue(text);
}

std::string TRpEditorRules::ValueOfCombo(std::string_view text, int itemIndex) const {
  const TDataCell *data = Data();
  if (!data)
    return std::string(text);
  // A logical cell is answered by position because its displayed words depend on LogicFormat. An
  // index other than 0 or 1, such as -1, gives the empty value.
  if (data->DataType == dtLogical)
    return itemIndex == 0 ? "F" : itemIndex == 1 ? "T" : "";
  if (data->EnumInput && data->EnumItems().Count() > 0)
    return std::string(text);
  if (data->IsCodeCell())
    return CodeOfTreeItemText(text);
  return std::string(text);
}

int TRpEditorRules::LogicalItemOf(std::string_view value) {
  return value == "F" ? 0 : value == "T" ? 1 : -1;
}

void TRpEditorRules::SearchCodes(std::string_view pattern, common::TStringMap *result,
                                 const TCodeSearchFilter &filter) const {
  if (!result || !group_)
    return;
  group_->SearchCodes(pattern, result, filter);
  const std::string report = ReportName();
  const std::string cell = CellName();
  // Walking from the end keeps the indexes still to be visited unchanged when TakeValue removes an
  // entry.
  for (int i = result->GetCount() - 1; i >= 0; --i) {
    const std::string code = result->NameAt(i);
    if (!group_->MatchesGroupCondition(code, report, false, cell))
      result->TakeValue(code);
  }
}

} // namespace taskmodel

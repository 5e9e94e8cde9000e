// The definition commands that store and edit formulas, and the task's
// indicator-name filter rules: "定义公式(D)", "缺省值" and "计算条件" open
// the formula dialog on the current sheet's selection, kept open while the
// clerk clicks cells; "公式编辑器" edits the formulas of the selection's
// cells as text; "指标名称筛选规则" edits the open task's filter rules. The
// compiler of each command runs over the open task's own sheets.
// "定义分析区" opens the analysis-area dialog on the current sheet.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/formula/area_templates.h"

namespace designer::formula::forms {
class TDefExpForm;
}

namespace designer::shell {

inline constexpr const char *AreaBeingDefinedText = "您已经在定义分析区！";
inline constexpr const char *PasteAreasUndoText = "粘贴分析区";

class TMainForm;
class TTaskCommands;

class TFormulaCommands {
public:
  TFormulaCommands(TMainForm &frame, TTaskCommands &tasks);
  ~TFormulaCommands();
  TFormulaCommands(const TFormulaCommands &) = delete;
  TFormulaCommands &operator=(const TFormulaCommands &) = delete;

  // kind: designer::formula's fkFormula, fkDefaultValue, fkCalcCondition.
  void DefineFormula(int kind);
  void EditFormulasAsText();
  void EditFilterRules();
  // "定义分析区": the area dialog on the current sheet's selection.
  void DefineArea();
  // "重定位分析区" on the area of the current cell; "复制分析区" takes every
  // area the selection touches, "粘贴分析区" puts them at the current cell.
  void RelocateArea();
  void CopyAreas();
  void PasteAreas();
  formula::TFxqCopyInfor AreaClipboard;
  // The lower units of a task ("code TAB name" lines) for the area
  // dialog's "下级单位列表": (task folder, unit table in it); empty until
  // the child-code tool's runner is given.
  std::function<std::vector<std::string>(const std::string &, const std::string &)> ChildCodeLister;
  // The formula dialog while its command runs, else nullptr.
  formula::forms::TDefExpForm *DefinitionForm() const { return definition_; }

  // "funclist.txt" beside the program.
  std::string FunctionList;
  // The indicator and condition templates: the installed copy read, the
  // user's kept in the settings folder.
  formula::TFxqmodelfactory AreaTemplates;

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
  formula::forms::TDefExpForm *definition_ = nullptr;
  bool definingArea_ = false;
};

// Gives the frame its formula and filter-rule commands; they live as long
// as the returned object, which the task commands outlive.
std::unique_ptr<TFormulaCommands> InstallFormulaCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell

// The rules of the grouping-basis dialog ("分组设置") without a window: one
// level of a list query's grouping basis shown as the dialog's boxes, the
// reactions to a code group, a level or an expression chosen, the preview
// of the code group, and the checks of "确定". The basis changes only when
// Accept passes.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/cells/task_indicators.h"

#include <memory>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TCode;
class TCodeDictionary;
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *GroupBasisCaption = "分组设置";
inline constexpr const char *GroupBasisExpCaption = "分组依据";
inline constexpr const char *GroupBasisEmptyText = "必须要指定分组依据!";
inline constexpr const char *GroupBasisInvalidText = "分组依据不合法!";
inline constexpr const char *GroupBasisNoCodeGroupText = "必须要指定代码组!";
inline constexpr const char *GroupBasisCodeTypeText = "使用代码组的分组依据必须为字符型公式!";
inline constexpr const char *GroupBasisNumTypeText =
    "采用数值型分段的分组依据只能是数值型表元或公式!";
inline constexpr const char *GroupBasisSegmentsText = "检查数值型分段时发现以下错误:";
inline constexpr const char *GroupBasisDisplaysText = "检查数值型分段的显示文字时发现以下错误:";
inline constexpr const char *GroupBasisCountsText = "数值型分段和显示分段的段数不等!";
inline constexpr const char *GroupBasisOtherTypeText =
    "分组依据只能是数值型、字符型、逻辑型、日期型表元或公式!";

// What the dialog needs of the task it runs in, so that both programs run
// it: the runtime over its task and calculation, the design program over
// its open task and compiler.
class IGroupBasisTask {
public:
  virtual ~IGroupBasisTask() = default;
  virtual taskmodel::TCodeDictionary &CodeGroups() = 0;
  // The unit list, whose code cells fill an empty expression when the
  // expression's report is not a record table; nullptr when it is missing.
  virtual taskmodel::TReport *UnitReport() = 0;
  // The compiled form, messages off: empty or the byte 3 when it does not
  // compile.
  virtual std::string CompileQuiet(taskmodel::TReport &report, const std::string &expression) = 0;
};

// A runtime task with its calculation.
class TTaskGroupBasis : public IGroupBasisTask {
public:
  TTaskGroupBasis(taskmodel::TTask &task, calc::TTaskCalc &calc) : task_(task), calc_(calc) {}
  taskmodel::TCodeDictionary &CodeGroups() override;
  taskmodel::TReport *UnitReport() override;
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &expression) override;

private:
  taskmodel::TTask &task_;
  calc::TTaskCalc &calc_;
};

class TGroupBasisModel {
public:
  // `report` is the report the expression is compiled in.
  TGroupBasisModel(IGroupBasisTask &task, taskmodel::TReport *report,
                   taskmodel::TGroupDefCell &basis);
  TGroupBasisModel(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport *report,
                   taskmodel::TGroupDefCell &basis);

  taskmodel::TReport *Report() const { return report_; }

  std::vector<std::string> CodeGroupNames() const;
  // The code-group box's text (a listed name or typed text).
  std::string CodeGroupText;
  // The levels offered, "前1段" ..; Level indexes them (-1: none).
  std::vector<std::string> Levels() const;
  int Level = -1;
  std::string Expression;
  std::uint8_t Grouptype = taskmodel::gt_codegroup;
  std::string Fields, FieldsDisp; // numeric segments
  std::string DisplayExp;         // display expression of gt_normal
  // "数值型分段" for a numeric expression, else "分段".
  std::string SegmentCaption = "分段";

  // A code group chosen: levels refilled (the level kept when still
  // offered, else the last); an empty expression takes the first data cell
  // bound to the group.
  void ChooseCodeGroup(const std::string &name);
  // The expression typed: a code cell's name chooses its group; the
  // segment caption follows the result type.
  void ChangeExpression(const std::string &text);

  // The preview: codes down to the chosen level, each with the index of
  // its parent among them (-1 at the top); empty unless a code group and a
  // level are chosen under the code-group choice.
  struct TPreviewCode {
    std::string Text; // code, tab, caption
    int Parent = -1;
  };
  std::vector<TPreviewCode> Preview() const;

  // "确定": empty when the checks passed and the basis holds the boxes;
  // else the message, and the basis unchanged.
  std::string Accept();

private:
  void Init();
  taskmodel::TCode *CodeGroup() const;
  // The report whose cells a code group fills the expression from.
  taskmodel::TReport *CellSourceReport() const;
  std::string Check() const;
  void Store();

  std::unique_ptr<IGroupBasisTask> own_;
  IGroupBasisTask *task_;
  taskmodel::TReport *report_;
  taskmodel::TGroupDefCell &basis_;
};

} // namespace analysis

/*
 * Edits the grouping basis of a list on working copies of its fields. Init loads them from the
 * cell, the Choose and Change methods keep group, level and expression in step, and Accept stores
 * them only if Check finds nothing to report. Code groups, the unit report and quiet compiling
 * come through IGroupBasisTask, so the model can work over different tasks. Level is 0-based here
 * while the stored Selectfileds is 1-based.
 */
#include "analysis/lists/group_basis.h"

#include <algorithm>

#include "analysis/lists/list_segments.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// The result type letter of the expression compiled quietly; 0 when it
// does not compile.
char BasisTypeLetter(IGroupBasisTask &task, taskmodel::TReport *report,
                     const std::string &expression) {
  // With no report there is nothing to compile on, so callers see the same 0 as for a bad
  // expression.
  if (!report)
    return 0;
  const std::string code = task.CompileQuiet(*report, expression);
  return calc::IsFailedCompile(code) || code.empty() ? 0 : code[0];
}

bool IsNumericLetter(char letter) {
  return letter == 'I' || letter == 'N';
}

} // namespace

taskmodel::TCodeDictionary &TTaskGroupBasis::CodeGroups() {
  return task_.CodeDictionary();
}

taskmodel::TReport *TTaskGroupBasis::UnitReport() {
  return taskmodel::FileReportOf(task_, task_.UnitReportName);
}

std::string TTaskGroupBasis::CompileQuiet(taskmodel::TReport &report,
                                          const std::string &expression) {
  return calc_.CompileQuiet(report, expression, GroupBasisExpCaption);
}

TGroupBasisModel::TGroupBasisModel(IGroupBasisTask &task, taskmodel::TReport *report,
                                   taskmodel::TGroupDefCell &basis)
    : task_(&task), report_(report), basis_(basis) {
  Init();
}

// task_ points into own_, so own_ has to be initialised first, which means declared first in the
// class.
TGroupBasisModel::TGroupBasisModel(taskmodel::TTask &task, calc::TTaskCalc &calc,
                                   taskmodel::TReport *report, taskmodel::TGroupDefCell &basis)
    : own_(std::make_unique<TTaskGroupBasis>(task, calc)), task_(own_.get()), report_(report),
      basis_(basis) {
  Init();
}

void TGroupBasisModel::Init() {
  const taskmodel::TGroupDefCell &basis = basis_;
  Expression = basis.SelectExp.zzexp;
  // A name no group has stays as typed text; none at all takes the first.
  const std::vector<std::string> names = CodeGroupNames();
  // Must be set before Levels() is called, because the levels are those of the group CodeGroupText
  // names.
  CodeGroupText = basis.CodeGroup.empty() && !names.empty() ? names.front() : basis.CodeGroup;
  const int levels = static_cast<int>(Levels().size());
  // With three levels a stored 2 gives Level 1, while 0 or 5 falls back to the last, 2. With no
  // levels the result is -1.
  Level = basis.Selectfileds - 1 >= 0 && basis.Selectfileds - 1 < levels ? basis.Selectfileds - 1
                                                                         : levels - 1;
  // A stored type beyond gt_normal is read as gt_codegroup.
  Grouptype = basis.Grouptype <= taskmodel::gt_normal ? basis.Grouptype
                                                      : std::uint8_t{taskmodel::gt_codegroup};
  // FieldsDisp has two uses: the segments' display texts for gt_numfields, the display expression
  // for gt_normal. Store writes it back by the same split.
  if (Grouptype == taskmodel::gt_numfields) {
    Fields = basis.Fields;
    FieldsDisp = basis.FieldsDisp;
  } else if (Grouptype == taskmodel::gt_normal) {
    DisplayExp = basis.FieldsDisp;
  }
  // Run last, since it fills a blank expression from a cell using this group and leaves a level
  // already in range alone.
  ChooseCodeGroup(CodeGroupText);
}

std::vector<std::string> TGroupBasisModel::CodeGroupNames() const {
  std::vector<std::string> names;
  taskmodel::TCodeDictionary &dictionary = task_->CodeGroups();
  for (int i = 0; i < dictionary.GroupCount(); ++i)
    names.push_back(dictionary.NameAt(i));
  return names;
}

taskmodel::TCode *TGroupBasisModel::CodeGroup() const {
  if (CodeGroupText.empty())
    return nullptr;
  try {
    return task_->CodeGroups().LookupCodeGroup(CodeGroupText);
  } catch (const rtl::Exception &) {
    return nullptr; // a group file that cannot be read offers no levels
  }
}

std::vector<std::string> TGroupBasisModel::Levels() const {
  std::vector<std::string> levels;
  // A group reporting no levels still offers one, so LevelCount 0 gives "前1段" and 3 gives "前1段" to
  // "前3段".
  if (const taskmodel::TCode *group = CodeGroup())
    for (int n = 1; n <= std::max(1, group->LevelCount()); ++n)
      levels.push_back("前" + std::to_string(n) + "段");
  return levels;
}

// A variable-length report supplies its own cells; otherwise, or without a report, the unit report
// does.
taskmodel::TReport *TGroupBasisModel::CellSourceReport() const {
  if (report_ && report_->IsPlanar())
    return report_;
  return task_->UnitReport();
}

void TGroupBasisModel::ChooseCodeGroup(const std::string &name) {
  CodeGroupText = name;
  const int levels = static_cast<int>(Levels().size());
  // A level that the new group also has is kept; otherwise the last one is taken, or -1 when the
  // group offers none.
  if (Level < 0 || Level >= levels)
    Level = levels - 1;
  if (!rtl::Trim(Expression).empty())
    return;
  // Only a blank expression gets here, so typed text is never replaced. The first code cell using
  // the group wins.
  if (taskmodel::TReport *source = CellSourceReport())
    for (const taskmodel::TDataCell *cell : source->DataCells)
      if (cell->IsCodeCell() && rtl::SameText(cell->CodeName, name)) {
        Expression = cell->Owner ? cell->Owner->FullName() : std::string();
        return;
      }
}

void TGroupBasisModel::ChangeExpression(const std::string &text) {
  Expression = text;
  if (report_) {
    const taskmodel::TDataCell *cell = report_->DataCellByRef(text);
    const auto arrow = text.find("->");
    // The part before "->" names the sibling report holding the cell; without an arrow the cell
    // belongs to this report.
    const taskmodel::TReport *owner =
        arrow == std::string::npos ? report_ : report_->SiblingReport(text.substr(0, arrow));
    // Only a character code cell outside analysis reports brings its code group along; other
    // expressions leave the group as it is.
    if (cell && owner && !owner->IsAnalysisReport() && cell->DataType == taskmodel::dtChar &&
        cell->IsCodeCell()) {
      // ChooseCodeGroup may fill in a blank expression, so the text just entered is kept and put
      // back.
      const std::string expression = Expression;
      ChooseCodeGroup(cell->CodeName);
      Expression = expression;
    }
  }
  // An expression that does not compile leaves the previous caption standing.
  if (const char letter = BasisTypeLetter(*task_, report_, text))
    SegmentCaption = IsNumericLetter(letter) ? "数值型分段" : "分段";
}

std::vector<TGroupBasisModel::TPreviewCode> TGroupBasisModel::Preview() const {
  std::vector<TPreviewCode> codes;
  const taskmodel::TCode *group = CodeGroup();
  if (Grouptype != taskmodel::gt_codegroup || Level < 0 || !group)
    return codes;
  // Maps a code's index to its row in the preview, -1 while not shown. With levels 0, 1, 2, 1 and
  // Level 1, index 2 is skipped and index 3 becomes row 2.
  std::vector<int> shown(static_cast<std::size_t>(group->CodeCount()), -1);
  for (int i = 0; i < group->CodeCount(); ++i) {
    if (group->LevelOfIndex(i) > Level)
      continue;
    const int parent = group->ParentIndex(i);
    shown[static_cast<std::size_t>(i)] = static_cast<int>(codes.size());
    // A parent counts only if it comes earlier in the group, as its row is not known otherwise;
    // without one the row is a root (-1).
    codes.push_back({group->CodeAt(i) + "\t" + group->FieldAt(i, 0),
                     parent >= 0 && parent < i ? shown[static_cast<std::size_t>(parent)] : -1});
  }
  return codes;
}

// The expression must compile before its type is compared with what the grouping type needs. An
// empty result means Store may run.
std::string TGroupBasisModel::Check() const {
  const std::string expression = rtl::Trim(Expression);
  if (expression.empty())
    return GroupBasisEmptyText;
  const char letter = BasisTypeLetter(*task_, report_, expression);
  if (!letter)
    return GroupBasisInvalidText;
  switch (Grouptype) {
  case taskmodel::gt_codegroup:
    if (!CodeGroup())
      return GroupBasisNoCodeGroupText;
    if (letter != 'C')
      return GroupBasisCodeTypeText;
    break;
  case taskmodel::gt_numfields: {
    if (!IsNumericLetter(letter))
      return GroupBasisNumTypeText;
    std::size_t segments = 0, displays = 0;
    // The two lists are parsed separately so that a parse error is reported under the heading of
    // the field it came from.
    try {
      segments = ParseDataBlocks(Fields).size();
    } catch (const rtl::Exception &e) {
      return GroupBasisSegmentsText + e.Message;
    }
    try {
      displays = ParseDataBlocks(FieldsDisp, false).size();
    } catch (const rtl::Exception &e) {
      return GroupBasisDisplaysText + e.Message;
    }
    // Segments and display texts belong together by count: three segments need three texts.
    if (segments != displays)
      return GroupBasisCountsText;
    break;
  }
  default:
    if (std::string("INCDLM").find(letter) == std::string::npos)
      return GroupBasisOtherTypeText;
  }
  return std::string();
}

void TGroupBasisModel::Store() {
  basis_.CodeGroup = CodeGroupText;
  // Back to the 1-based form: Level 1 is stored as 2, and -1 as 0, which Init reads as the last
  // level.
  basis_.Selectfileds = Level + 1;
  basis_.SelectExp.zzexp = Expression;
  basis_.Grouptype = Grouptype;
  switch (Grouptype) {
  case taskmodel::gt_codegroup:
    basis_.Fields.clear();
    basis_.FieldsDisp.clear();
    break;
  case taskmodel::gt_numfields:
    // Replaces the group name written above with a fixed word, as this grouping uses no code
    // group; the default case does likewise.
    basis_.CodeGroup = "分段";
    basis_.Fields = Fields;
    basis_.FieldsDisp = FieldsDisp;
    break;
  default:
    basis_.CodeGroup = "分组";
    basis_.Fields.clear();
    basis_.FieldsDisp = DisplayExp;
  }
}

// The basis stays untouched when a message is returned.
std::string TGroupBasisModel::Accept() {
  std::string message = Check();
  if (message.empty())
    Store();
  return message;
}

} // namespace analysis

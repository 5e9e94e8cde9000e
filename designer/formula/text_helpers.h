// Small helpers of the design program's formula and indicator dialogs:
// amounts in words, task state names, blank removal, page counts, lists
// of calculated indicators, sheet codes and formula lines for display,
// padding and splitting of texts and tolerant integers. Each is the
// runtime's routine where it has one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/text/text_routines.h"

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace designer::formula {

// "壹仟贰佰叁拾肆元伍角"; ordinary numerals without `capital`.
std::string MoneyToChinese(bool capital, double amount);
// 0 "活动任务", 1 "新任务", 2 "非活动任务", -1 "非法任务"; another status
// leaves the text as it is.
void TaskStatusText(int status, std::string &text);
// The design program treats every task as active.
inline int DesignerTaskStatus() {
  return 0;
}

using taskmodel::RemoveBlanks;
inline std::string RemoveControlChars(std::string_view text, bool keepSpaces) {
  return taskmodel::StripControlChars(text, keepSpaces);
}

// The integer part, one more when there is a fraction (page counts).
std::int64_t RoundUpToInt(double number);

// The task's calculated indicators whose type letter is in the set (every
// one for "*"): the name ("%name%" as macros), with " [" + formula + "]".
void ListCalcItemNames(const taskmodel::TTask &task, std::vector<std::string> &strings,
                       bool withSecondField, bool asMacros, std::string_view typeSet);
// The codes of the task's sheets in its order (data sheets, then the
// others); without a task the sheet's own.
void SheetCodesOf(const taskmodel::TTask *task, const taskmodel::TReport &sheet,
                  std::vector<std::string> &list);
// "  B3:=A1+A2" for every calculated header or footer variable, then every
// calculated grid cell row by row; "(虚拟表元)" after a self-named
// variable.
void SheetFormulaLines(const taskmodel::TReport &sheet, std::vector<std::string> &list);
// The text padded with blanks to the width, right-aligned unless asked.
std::string PadFormat(std::string_view text, int width, bool leftAligned);
// Every piece between separators, empty ones too; nothing for a blank text.
void SplitByChar(std::string_view text, char separator, std::vector<std::string> &strings);
// The integer of the text; the default for an empty text or no integer.
int StrToIntDefault(std::string_view text, int def);

// The task's sheet of the code; nullptr without one.
taskmodel::TReport *SheetOfTask(const taskmodel::TTask *task, std::string_view code);
// The sheet's task's sheet of the code, or the sheet itself without task.
taskmodel::TReport *SheetInTaskOf(taskmodel::TReport &sheet, std::string_view code);

} // namespace designer::formula

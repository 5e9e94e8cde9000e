// What the design program's formula wizard accepts on "确定", and where a
// cell picked in another task's copy of the program goes. The wizard
// itself is the runtime's (totals/forms/formula_wizard.h); the designer
// checks with its own compiler and types, and hands "%code%" conditions
// back as typed.
#pragma once

#include <string>
#include <string_view>

#include "designer/formula/design_compiler.h"

namespace designer::formula {

inline constexpr const char *WizardBoxCaption = "公式定义";
inline constexpr const char *WizardTypeText = "此处的公式只能为";
inline constexpr const char *BatchFormulaErrorText = "批量公式定义错误";
inline constexpr const char *DesignWizardCaption = "公式定义向导";

struct TWizardCheck {
  std::string Title = "过滤条件";
  // A data type letter, "*" any, "F" a number (N or I).
  char ExpectedType = 'L';
  // Compiled as a condition that may hold bracketed cell arrays.
  bool ConditionMode = false;
};

// The text checked in place of the typed one: every "%code%" (any case)
// stands as the string "CODE".
std::string WithCodeMarksAsText(std::string_view text);

// Whether a result of type `compiled` stands where `expected` is asked.
bool WizardTypeFits(char expected, char compiled);

// What "确定" finds: accepted (a blank text too); the compiler has said
// what is wrong; a member of a batch formula does not compile (box
// BatchFormulaErrorText + the checked text + "！"); the type is not the
// expected one (box WizardTypeText + the type's name + "！").
enum class TWizardVerdict { Accepted, NotCompiled, BatchFailed, WrongType };
TWizardVerdict WizardAccepts(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             const TWizardCheck &check, std::string_view text);

// A pick "SHEET->CELL" from another task while `expression` is a TC call
// of that sheet ("TC(\"ALIAS:SHEET:...") gives only the cell part, else the
// whole text.
std::string OtherTaskPickedText(std::string_view expression, std::string_view picked);

} // namespace designer::formula

// What the design program's indicator dialogs accept as an indicator: a
// cell, an array or a calculated indicator of the sheet or another sheet,
// judged by the sheet's kind and a type set, and formulas judged by their
// result type; lists of cell names and the batch formulas whose bracketed
// cell lists make one formula per row. Refusals show a box captioned
// "错误" through the compiler's sink.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/formula/design_compiler.h"

namespace designer::formula {

// A type set: the data type letters allowed (L I N C D ...) and the markers
// "H" (total rows of variable-length tables, with "N"), "P" (their other
// cells) and "Z" (calculated indicators).
using TTypeSet = std::string_view;

// The data types of the set in words, in the order 逻辑型 L, 整型 I,
// 浮点型 N, 字符型 C, 日期型 D, joined by the separator.
std::string TypeSetWords(TTypeSet set, std::string_view separator);
// "%name%": a calculated indicator.
bool IsCalcItemRef(std::string_view text);
// The type letter of the task's calculated indicator (its compiled code's
// first byte); blank when there is none.
char CalcItemTypeLetter(const taskmodel::TTaskHeader &task, std::string_view name);
// The sheet a reference names: the sheet itself, or the task's sheet of
// the code before "->" (nullptr when there is none).
taskmodel::TReport *SheetOfRef(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                               std::string_view name);

bool CheckFormulaType(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                      std::string_view formula, std::string_view title, TTypeSet typeSet);
bool IsValidIndicatorRef(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                         std::string_view name, TTypeSet typeSet, std::vector<int> sheetKinds);
// Every name tested on sheets of kinds 0 and 4; `failing` gets the last
// that fails. With stopAtFirst the first failure is shown and ends it.
bool CheckIndicatorListTypes(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             const std::vector<std::string> &names, TTypeSet typeSet,
                             std::string &failing, bool stopAtFirst);
// "表元必须为数据表页的：整型、浮点型,且不能为二维表非合计行表元!" and the like.
std::string IndicatorRequirementText(TTypeSet typeSet, bool formulaAllowed);
// A comma list of cell names and arrays into single upper-cased names.
bool ParseCellNameList(TDesignCompiler &compiler, taskmodel::TReport &sheet, std::string_view text,
                       std::vector<std::string> &names, bool showMessages, bool cellsOnly,
                       bool anyArray);
// "SUM([A1:A3])>0": one formula per name of the bracketed lists, those
// that compile (and, with logicalOnly, are logical). `members`, when
// given, receives how many formulas the lists make before that filter.
bool ExpandBatchFormula(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        std::string_view formula, std::vector<std::string> &formulas,
                        bool showMessages, bool logicalOnly, std::size_t *members = nullptr);

} // namespace designer::formula

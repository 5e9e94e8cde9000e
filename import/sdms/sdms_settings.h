// What the SDMS option forms and the script editor decide without their
// windows: the industry-code cells offered and the mapping lines checked,
// the unit-code and upper-code formulas checked on the unit report, and
// the cell script checked line by line and saved. Each Apply… changes the
// option only when its check passes; a failed check raises its message.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "import/sdms/sdms_options.h"

namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskCalc;
}

namespace import {

inline constexpr const char *SdmsScriptFileName = "SDMS.ini";
inline constexpr const char *SdmsOptionFileName = "SDMSOption.ini";
inline constexpr const char *SdmsNoHydmCellText = "请选择行业代码表元!";
inline constexpr const char *SdmsEmptyFormulaText = "代码公式不能为空!";
inline constexpr const char *SdmsBadCodeFormulaText = "代码公式非法!";
inline constexpr const char *SdmsIndustryCodeGroup = "行业代码";
inline constexpr const char *SdmsAreaCodeGroup = "行政区划";
inline constexpr const char *SdmsReadonlyEditText = "只读用户，不能编辑！";

// The character data cells of the unit report: name and "name caption".
std::vector<std::pair<std::string, std::string>> SdmsCharacterCells(const taskmodel::TTask &task);
// The cell the industry-code form selects: the option's when the unit
// report has it, else the first character cell of the group "行业代码",
// else none.
std::string SdmsDefaultHydmCell(const taskmodel::TTask &task, const THYDMOption &option);

// "确定" of the industry-code form. Unticked keeps the cell and lines.
void ApplyHydmForm(THYDMOption &option, bool needTrans, const std::string &cell,
                   const std::vector<std::string> &memoLines);

// Raises SdmsEmptyFormulaText or SdmsBadCodeFormulaText unless the text
// compiles on the unit report to a character formula.
void CheckSdmsCodeFormula(calc::TTaskCalc &calc, const taskmodel::TTask &task,
                          const std::string &text);
// "确定" of the unit-code form and of the tree form.
void ApplyUnitCodeForm(TSdMsOption &option, calc::TTaskCalc &calc, const taskmodel::TTask &task,
                       bool useFormula, const std::string &text);
void ApplyUpperCodeForm(TSdMsOption &option, calc::TTaskCalc &calc, const taskmodel::TTask &task,
                        bool byFileName, const std::string &text, bool sumToTop,
                        const std::string &sumCode);

// The names of the task's code groups; the one the tree form selects.
std::vector<std::string> SdmsCodeGroupNames(taskmodel::TTask &task);
std::string SdmsSelectedSumCode(const TSdMsOption &option);

// The first fault of the script's lines, numbered from 1, or empty: an
// empty line ("第n行有空行!" after `lead`) or a line the cell mapping check
// refuses.
std::string CheckSdmsScriptLines(const taskmodel::TTask &task,
                                 const std::vector<std::string> &lines, const std::string &lead);
// "_Resource\SDMS.ini" of the task; its lines, none when missing.
std::string SdmsScriptPath(const taskmodel::TTask &task);
std::vector<std::string> ReadSdmsScript(const taskmodel::TTask &task);
// Replaces the file at once; refuses a read-only login.
void SaveSdmsScript(const taskmodel::TTask &task, const std::vector<std::string> &lines);

} // namespace import

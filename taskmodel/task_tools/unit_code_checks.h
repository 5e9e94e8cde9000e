// The unit-code check of the task text definition: its formulas and the
// text a failed check shows.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

class TTask;

inline constexpr const char *UnitCodeAuditCaption = "代码审核";
inline constexpr const char *UnitCodeAuditFailedText = "未通过审核！";
inline constexpr const char *UnitCodeRetypeText = "请重新输入正确的代码！";
// The text of a failed unit-code check: the task's unit-code caption +
// "未通过审核！", an empty line, then the check's note (when it is blank,
// the request to type the code again). The box is the sheet's
// ShowUnitCodeAuditFailure.
std::string UnitCodeAuditFailureText(const TTask &task, std::string_view detail);

// Quotes the markers "@Id", "@UPID" and "@BTYPE" (any case) and compiles
// the text on the report.
std::string CompileUnitCheckFormula(TReport &report, std::string_view text);
// Empty, or one entry that is empty or the two bytes 2, 2.
bool IsEmptyIdSectionList(const rtl::TStringList &list);

} // namespace taskmodel

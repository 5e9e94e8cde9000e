/*
 * Words the message for a failed unit-code check, prepares the check's formula for the report
 * compiler, and recognises an ID section list that holds nothing. Markers are searched in
 * upper-cased copies, while the output is cut from the original, so the rest of the formula keeps
 * its case.
 */
#include "taskmodel/task_tools/unit_code_checks.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

namespace {

// Replaces a marker in any ASCII case.
std::string HelpersReplaceAnyCase(std::string_view text, std::string_view marker,
                                  std::string_view replacement) {
  const std::string upper = gbk::UpperCase(text);
  const std::string upperMarker = gbk::UpperCase(marker);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = gbk::Find(upper, upperMarker); at != std::string::npos;
       at = gbk::Find(upper, upperMarker, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    // Continues behind the marker in the source text, not in the output. A replacement that
    // contains its own marker, as the quoted "@ID" does, is therefore not replaced again.
    from = at + marker.size();
  }
  out.append(text.substr(from));
  return out;
}

} // namespace

std::string UnitCodeAuditFailureText(const TTask &task, std::string_view detail) {
  const std::string note = rtl::Trim(detail).empty() ? UnitCodeRetypeText : std::string(detail);
  return task.Options().Option.UserIdTitle + UnitCodeAuditFailedText + "\r\n\r\n" + note;
}

std::string CompileUnitCheckFormula(TReport &report, std::string_view text) {
  std::string quoted = HelpersReplaceAnyCase(text, "@Id", "\"@ID\"");
  quoted = HelpersReplaceAnyCase(quoted, "@UPID", "\"@UPID\"");
  quoted = HelpersReplaceAnyCase(quoted, "@BTYPE", "\"@BTYPE\"");
  return report.CompileFormula("", quoted);
}

bool IsEmptyIdSectionList(const rtl::TStringList &list) {
  return list.Count() == 0 || (list.Count() == 1 && (list[0].empty() || list[0] == "\x02\x02"));
}

} // namespace taskmodel

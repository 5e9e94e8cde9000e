/*
 * Checks the codes typed or picked for a new reporting unit and offers the unit list's entries to
 * choose from. ValidateAddUnit joins the segments into a unit code and a credit code, then tests
 * lengths, check character, code groups, the task's rule and finally whether the code is taken.
 * The first failure stops it, so the cheap tests spare the user later questions. Messages and
 * questions go through IAddUnitHost, and the unit list is opened anew by each function that needs
 * it.
 */
#include "units/list/add_unit.h"

#include "platform/fs/files.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"
#include "units/registry/reg_editor.h"
#include "units/codes/unit_code_segments.h"
#include "units/codes/unit_codes.h"
#include "units/list/user_list.h"

namespace units {

namespace {

std::string QuotedCodeText(const std::string &text, const char *tail) {
  return std::string("代码\"") + text + "\"" + tail;
}

constexpr const char *kMissingTail = "不存在！";
constexpr const char *kShortTail = "长度不够！";

// A segment must be a code of its group (when the group exists) and as long
// as its width (when one is given). The unit code's sections are checked
// only where their group exists, code first; the credit code's parts
// always, length first.
bool CheckSegment(taskmodel::TTask &task, IAddUnitHost &host, const std::string &text,
                  const std::string &group, int width, bool creditPart) {
  // An empty group name and a group the task does not hold both give null. A unit-code section
  // then passes without even a width test, while a credit part still has its length checked.
  const taskmodel::TCode *codes = group.empty() ? nullptr : task.LookupCodeGroup(group);
  if (!creditPart && !codes)
    return true;
  const bool missing = codes && codes->FindCode(text) < 0;
  // Width 0 turns the length test off.
  const bool shortText = width != 0 && static_cast<int>(text.size()) != width;
  // With width 6, the unlisted text "1101" is reported as missing in a unit-code section, but as a
  // length error in a credit part.
  if (missing && !(creditPart && shortText)) {
    host.ShowError(QuotedCodeText(text, kMissingTail), HintCaption);
    return false;
  }
  if (shortText) {
    host.ShowError(QuotedCodeText(text, kShortTail), HintCaption);
    return false;
  }
  return true;
}

// The task's unit-code rule; a failure that may be overridden is asked.
bool CheckAddUnitRule(taskmodel::TTask &task, IAddUnitHost &host, const std::string &code) {
  const taskmodel::TTaskCheckItem rule = task.UnitCodeCheck();
  // A blank rule accepts every code. The parent is given as "--" because ValidateAddUnit settles
  // Upid only after this check.
  if (rtl::Trim(rule.Text).empty() || host.CheckUnitCodeRule(rule.Text, code, "--"))
    return true;
  if (!rule.IsWarning) {
    host.ShowError(taskmodel::UnitCodeAuditFailureText(task, rule.Note),
                   taskmodel::UnitCodeAuditCaption);
    return false;
  }
  // For a warning rule the user's answer is the result: yes lets the code pass although the rule
  // failed.
  return host.AskYesNo(rule.Note + "\r\n" + AddUnitForceQuestion);
}

} // namespace

// Values go in as they are, so one holding a line break would split its line. UserId and
// CreditCode are both written, and a reader has to choose between them as NewCode does.
std::string TAddUnitResult::Lines() const {
  return "userid=" + UserId + "\r\nusername=" + UserName + "\r\nupid=" + Upid +
         "\r\nbtype=" + Btype + "\r\nTYSHXYDM=" + CreditCode;
}

// A missing file simply means no list mode, but a list that exists and cannot be opened raises to
// the caller, as nothing is caught here.
bool AddUnitListMode(taskmodel::TTask &task) {
  const std::string path = task.Paths().UserListPath();
  if (!fs::FileExists(path))
    return false;
  TUserList list(task.Options().Option.UnitCodeWidth());
  list.Open(path, false);
  return list.CountChildren(task.RegInfo.UserId) > 0;
}

std::vector<std::string> ListUnitsForPicker(taskmodel::TTask &task) {
  std::vector<std::string> lines;
  const std::string path = task.Paths().UserListPath();
  if (!fs::FileExists(path))
    return lines;
  TUserList list(task.Options().Option.UnitCodeWidth());
  list.LoadUnits(path, task.RegInfo.UserId);
  for (int i = 0; i < list.UnitCount(); ++i) {
    const TUser *unit = list.UnitAt(i);
    // Summary units are skipped. The blank put between code and name below is the one at which
    // ValidateAddUnit splits a picked line.
    if (unit->Btype != "9")
      lines.push_back(rtl::Trim(unit->UserId) + " " + rtl::Trim(unit->UserName));
  }
  return lines;
}

bool ValidateAddUnit(taskmodel::TTask &task, IAddUnitHost &host,
                     const std::vector<std::string> &codeSegments,
                     const std::vector<std::string> &creditSegments, bool unitListMode,
                     const std::string &btype, TAddUnitResult &result) {
  // Clears what an earlier attempt left. Fields are filled along the way, so the result is
  // complete only when the function returns true.
  result = TAddUnitResult();
  std::string code;
  for (const std::string &text : codeSegments)
    code += SegmentCode(text);
  // A single segment may be a picked "code name" line: "1101 East Office" has its first blank at
  // 4, so the name becomes "East Office". With several segments no name is taken.
  if (codeSegments.size() == 1) {
    const std::size_t blank = codeSegments[0].find(' ');
    if (blank != std::string::npos)
      result.UserName = rtl::Trim(codeSegments[0].substr(blank + 1));
  }
  const int codeLength = task.Options().Option.UnitCodeWidth();
  if (static_cast<int>(code.size()) > codeLength) {
    std::string text = AddUnitCodeTooLongText;
    // The message must contain "%d": without it find gives npos and replace throws
    // std::out_of_range.
    text.replace(text.find("%d"), 2, std::to_string(codeLength));
    host.ShowError(text, HintCaption);
    return false;
  }
  std::string credit;
  for (const std::string &text : creditSegments)
    credit += SegmentCode(text);
  // An empty credit code is allowed and skips every credit check; a given one must have exactly
  // the full length. This precedes the check-character test, which so gets only codes of that
  // length.
  if (!credit.empty() && credit.size() != static_cast<std::size_t>(UsccLength)) {
    host.ShowError(CreditLengthText + std::to_string(UsccLength), HintCaption);
    return false;
  }
  if (!credit.empty() && !tUserIdFunc::UsccCheckCharOk(credit)) {
    host.ShowError(CreditInvalidText, HintCaption);
    return false;
  }
  if (code.empty() && credit.empty()) {
    host.ShowError(AddUnitNoCodeText, HintCaption);
    return false;
  }
  // In list mode the code comes from one field, so there are no segments to match with the
  // sections.
  if (!unitListMode && !code.empty()) {
    std::vector<TCodeSection> sections = UnitCodeSections(task);
    // Sections and segments are paired by position up to the shorter of the two. A section width
    // that is no number becomes 0 and so sets no length.
    for (std::size_t i = 0; i < sections.size() && i < codeSegments.size(); ++i)
      if (sections[i].Description != CreditSectionMark &&
          !CheckSegment(task, host, SegmentCode(codeSegments[i]), sections[i].CodeGroup,
                        rtl::StrToIntDef(rtl::Trim(sections[i].Width), 0), false))
        return false;
  }
  // A part without a code group is passed with an empty group, which leaves only its length to
  // check.
  if (!credit.empty())
    for (std::size_t i = 0; i < std::size(UsccSegments) && i < creditSegments.size(); ++i)
      if (!CheckSegment(task, host, SegmentCode(creditSegments[i]),
                        UsccSegments[i].CodeGroup ? UsccSegments[i].CodeGroup : "",
                        UsccSegments[i].Length, true))
        return false;
  // The rule runs on each code given, the credit code first, so a warning rule can ask twice.
  if (!credit.empty() && !CheckAddUnitRule(task, host, credit))
    return false;
  if (!code.empty() && !CheckAddUnitRule(task, host, code))
    return false;

  // Filled before the directory test because NewCode() reads UserId and CreditCode from the
  // result.
  result.UserId = code;
  result.CreditCode = credit;
  result.Btype = btype;
  // The unit gets the credit code when one is given: that is the code that
  // must be free.
  if (host.UnitInDirectory(result.NewCode(), btype)) {
    host.ShowError(AddUnitExistsText, HintCaption);
    return false;
  }
  // The own unit is the default parent; an entry in the unit list for the same code and type
  // replaces both parent and type with its own.
  result.Upid = task.RegInfo.UserId;
  const std::string path = task.Paths().UserListPath();
  if (fs::FileExists(path)) {
    TUserList list(task.Options().Option.UnitCodeWidth());
    list.Open(path, false);
    if (list.Locate(result.NewCode(), btype)) {
      result.Upid = rtl::Trim(list.GetUpid());
      result.Btype = rtl::Trim(list.GetBtype());
    }
  }
  return true;
}

} // namespace units

/*
 * Moves the own unit's registration between the task's record and the form. Load copies the record
 * in and derives which controls are open; the change handlers then keep unit kind, unit name and
 * tax-office kind in step with the edits. CloseQuery checks the form, asking through the host, and
 * may itself change the kind. Store fills the record, hands old and new values to the host, and
 * saves to disk after that.
 */
#include "units/registry/reg_editor.h"

#include "common/system/system_info.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/unit_code_checks.h"
#include "taskmodel/text/key_value_text.h"
#include "units/codes/unit_code_segments.h"
#include "units/registry/task_registration_files.h"

namespace units {

namespace {

constexpr const char *kTaxBureauWord = "＂税务局＂";
constexpr const char *kTaxpayerWord = "＂纳税人＂";
constexpr const char *kBaseUnitWord = "基层单位";
constexpr const char *kSummaryUnitWord = "汇总单位";
constexpr const char *kForceCodeQuestion = "您想强行将该代码作为报表户代码吗？";
constexpr const char *kForceParentQuestion = "您想用该上级代码强行注册吗？";

// Found at a character start, never across two characters.
bool Contains(const std::string &text, std::string_view part) {
  return gbk::Find(text, part) != std::string::npos;
}

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = gbk::Find(text, from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

} // namespace

// With the default length test, an 18-character code beginning "91110108" gives "110108", the six
// characters from index 2; other lengths come back whole.
std::string IRegEditorHost::AreaCodeOf(const std::string &code) {
  return IsUscc(code) ? code.substr(2, 6) : code;
}
bool IRegEditorHost::IsUscc(const std::string &code) {
  return code.size() == static_cast<std::size_t>(CreditCodeLength);
}
bool IRegEditorHost::UsccCheckCharOk(const std::string &) {
  return true;
}
bool IRegEditorHost::IsProvinceLevelOrgan(const std::string &) {
  return false;
}
bool IRegEditorHost::HasOtherUnits(const std::string &) {
  return false;
}
std::string IRegEditorHost::ComputerName() {
  return common::system::GetComputerNameShort();
}
void IRegEditorHost::PropagateOwnUnitChange(const TOwnUnitChange &) {}

namespace {

// The tax-office kinds of the group by its index: national, local, none
// chosen, foreign affairs.
constexpr int kTaxTypeOfKind[4] = {1, 2, 0, 3};

// The inverse of kTaxTypeOfKind: the tag at TaxTypeTags[1] gives kind 0, the one at [3] gives kind
// 3. Kind 2 maps to entry 0, none chosen, so the loop skips it and it serves as the result for an
// unmatched tag.
int TaxOfficeKindOfTag(const std::string &tag) {
  for (int kind = 0; kind < 4; ++kind)
    if (kTaxTypeOfKind[kind] != 0 &&
        rtl::SameText(tag, taskmodel::TaxTypeTags[kTaxTypeOfKind[kind]]))
      return kind;
  return 2;
}

} // namespace

bool TRegEditor::IsSdms() const {
  return task_.Context().IsSdmsTask();
}

bool TRegEditor::IsAdmin() const {
  return task_.LoginUser.UserRole == 0;
}

// The rule that, when not blank, decides the unit kind in place of the user's choice.
const std::string &TRegEditor::Condition() const {
  return task_.RegInfo.BaseUserCondition.zzexp;
}

std::string TRegEditor::BaseUnitWord() const {
  return IsSdms() ? kTaxpayerWord : kBaseUnitWord;
}

void TRegEditor::Error(const std::string &text, const std::string &caption) {
  host_.Ask(text, caption, TRegBox::Error);
}

void TRegEditor::Load() {
  loaded_ = true;
  const taskmodel::TRegisterInfo &reg = task_.RegInfo;
  const taskmodel::TTaskOption &option = task_.Options().Option;
  // A missing parent is shown as "--", which CheckUnitEntry exempts from the parent-code rule.
  Form.UpId = reg.UpId.empty() ? "--" : reg.UpId;
  Form.CreditCode = reg.TYSHXYDM;
  // Store puts the credit code into UserId when there is one, so UserId fills the unit code only
  // if it is not a credit code and none is recorded.
  if (!reg.NSRSBH.empty())
    Form.UnitCode = reg.NSRSBH;
  else if (!host_.IsUscc(reg.UserId) && reg.TYSHXYDM.empty())
    Form.UnitCode = reg.UserId;
  Form.UserName = reg.UserName;
  Form.Kind = reg.RegisterType == 1 ? 1 : 0;
  const bool conditionBlank = rtl::Trim(Condition()).empty();
  // The kind is open only when no condition decides it, the login may write, and the unit is a
  // base unit or no computer is listed yet.
  Form.KindEnabled = (reg.RegisterType == 1 || reg.UserList.Count() == 0) &&
                     !task_.IsReadonlyLogin() && conditionBlank;
  if (!conditionBlank) {
    Form.KindNote.clear();
    // With a condition the kind follows from the code, so none is chosen before a unit is
    // registered.
    if (reg.UserId.empty())
      Form.Kind = -1;
  }
  Form.Computers = taskmodel::JoinStrings(reg.UserList, ",");
  Form.UpIdEnabled = task_.Options().AllowUpdateUpid;
  Form.UnitCodeLabel = option.UserIdTitle + "：";
  Form.UnitNameLabel = option.UserNameTitle + "：";
  // Hidden only for a type 0 record whose condition is something other than "TRUE".
  Form.CreditShown = !(reg.RegisterType == 0 && !rtl::SameText(Condition(), "TRUE"));
  if (IsSdms()) {
    Form.KindItems[0] = "税务局";
    Form.KindItems[1] = "纳税人";
    Form.KindNote = ReplaceFirst(ReplaceFirst(Form.KindNote, kSummaryUnitWord, kTaxBureauWord),
                                 kBaseUnitWord, kTaxpayerWord);
  }
  Form.TaxOfficeKind = TaxOfficeKindOfTag(task_.Options().TaxTypeTag);
  UpdateTaxOfficeShown();
  Form.PasswordNeeded = task_.IsPasswordNeeded();
  Form.AdminName = task_.RegUser();
  Form.NewPassword.clear();
  // Only the task administrator changes the registration.
  Form.ReadOnly = !IsAdmin();
  if (Form.ReadOnly) {
    Form.KindEnabled = false;
    Form.UpIdEnabled = false;
  }
}

// Depends on Form.Kind, so it has to run again after each change of the kind.
void TRegEditor::UpdateTaxOfficeShown() {
  Form.TaxOfficeShown = IsSdms() && Form.Kind == 0;
}

// Without a condition the user's choice stands; otherwise a code that passes it is a base unit (1)
// and one that fails a summary unit (0).
void TRegEditor::DeriveUnitKind() {
  if (rtl::Trim(Condition()).empty())
    return;
  Form.Kind = host_.CheckUnitCodeRule(Condition(), rtl::Trim(Form.UnitCode), Form.UpId) ? 1 : 0;
  UpdateTaxOfficeShown();
}

void TRegEditor::UnitCodeChanged() {
  DeriveUnitKind();
}

// For "110101 Name" the code is "110101", and the unit name comes from field 0 of the first
// section's group, not from the typed text. With only blanks after the code, the part is returned
// as typed.
std::string TRegEditor::UnitCodePartChanged(const std::string &part) {
  const std::size_t blank = part.find(' ');
  if (blank == std::string::npos || rtl::Trim(part.substr(blank)).empty())
    return part;
  const std::string code = part.substr(0, blank);
  const std::vector<TCodeSection> sections = UnitCodeSections(task_);
  if (!sections.empty() && !sections[0].CodeGroup.empty())
    if (const taskmodel::TCode *group = task_.LookupCodeGroup(sections[0].CodeGroup))
      Form.UserName = group->GetCodeField(code, 0);
  return code;
}

// With several sections no single group names the whole code, so the name is left alone, as it is
// when the code is not found.
void TRegEditor::UnitCodePicked() {
  const std::vector<TCodeSection> sections = UnitCodeSections(task_);
  if (sections.size() != 1 || sections[0].CodeGroup.empty())
    return;
  const taskmodel::TCode *group = task_.LookupCodeGroup(sections[0].CodeGroup);
  const int at = group ? group->FindCode(rtl::Trim(Form.UnitCode)) : -1;
  if (at >= 0)
    Form.UserName = group->FieldAt(at, 0);
}

void TRegEditor::UpIdChanged() {
  Form.OkEnabled = Form.Kind == 0 || Form.Kind == 1;
  DeriveUnitKind();
}

void TRegEditor::KindChanged() {
  UpdateTaxOfficeShown();
}

void TRegEditor::UserNameChanged() {
  if (!Form.TaxOfficeShown)
    return;
  const std::string code = Form.UnitCode.empty() ? Form.CreditCode : Form.UnitCode;
  // This area code gets no guess from the name; CheckTaxOfficeKindChosen exempts it as well.
  if (host_.AreaCodeOf(code) == "000000")
    return;
  const std::string &name = Form.UserName;
  // The first match wins, so a name holding both 国税 and 地税 gives kind 0; a name with none of the
  // words keeps the current kind.
  if (Contains(name, "国税") || Contains(name, "国家税务"))
    Form.TaxOfficeKind = 0;
  else if (Contains(name, "地税") || Contains(name, "地方税务"))
    Form.TaxOfficeKind = 1;
  else if (Contains(name, "涉外"))
    Form.TaxOfficeKind = 3;
}

bool TRegEditor::SetPasswordNeeded(
    bool checked, const std::function<bool(std::string &name, std::string &password)> &askAdmin) {
  if (Form.ReadOnly)
    return Form.PasswordNeeded == checked;
  if (!checked || !loaded_) {
    Form.PasswordNeeded = checked;
    return true;
  }
  std::string name = Form.AdminName, password;
  if (!askAdmin || !askAdmin(name, password)) {
    Form.PasswordNeeded = false;
    return false;
  }
  Form.AdminName = rtl::Trim(name);
  Form.NewPassword = rtl::Trim(password);
  Form.PasswordNeeded = true;
  return true;
}

// Tests the required fields, then the unit-code rule, then the parent-code rule, and stops at the
// first refusal. A blank rule text means there is nothing to check.
bool TRegEditor::CheckUnitEntry(const std::string &code, const std::string &parent,
                                const std::string &name) {
  const taskmodel::TTaskOption &option = task_.Options().Option;
  if (rtl::Trim(parent).empty()) {
    Error(UpIdRequiredText, RegisterBoxCaption);
    return false;
  }
  if (rtl::Trim(code).empty()) {
    Error(option.UserIdTitle + RequiredTail, RegisterBoxCaption);
    return false;
  }
  if (name.empty()) {
    Error(option.UserNameTitle + RequiredTail, RegisterBoxCaption);
    return false;
  }
  const taskmodel::TTaskCheckItem codeCheck = task_.UnitCodeCheck();
  if (!rtl::Trim(codeCheck.Text).empty() &&
      !host_.CheckUnitCodeRule(codeCheck.Text, code, parent)) {
    // Only a rule marked as a warning may be forced by the user; any other failure ends the check.
    if (!codeCheck.IsWarning) {
      host_.Ask(taskmodel::UnitCodeAuditFailureText(task_, codeCheck.Note),
                taskmodel::UnitCodeAuditCaption, TRegBox::Error);
      return false;
    }
    const std::string why =
        codeCheck.Note.empty() ? "(审核公式：" + codeCheck.Text + ")," : codeCheck.Note;
    if (!host_.Ask(option.UserIdTitle + "未通过审核！\r\n" + why + "\r\n" + kForceCodeQuestion,
                   "单位代码审核", TRegBox::YesNo))
      return false;
  }
  const taskmodel::TTaskCheckItem parentCheck = task_.ParentCodeCheck();
  if (!rtl::Trim(parentCheck.Text).empty() && !rtl::SameText(parent, "--") &&
      !host_.CheckUnitCodeRule(parentCheck.Text, code, parent)) {
    const std::string why = parentCheck.Note.empty() ? "(审核公式：" + parentCheck.Text + ")，"
                                                     : "(审核信息：" + parentCheck.Note + ")，";
    return host_.Ask("上级代码未通过审核！" + why + "\r\n" + kForceParentQuestion, "上级代码审核",
                     TRegBox::YesNo);
  }
  return true;
}

bool TRegEditor::CheckProvinceName() {
  if (!IsSdms() || Form.Kind == 1 || !host_.IsProvinceLevelOrgan(rtl::Trim(Form.UnitCode)))
    return true;
  // One of the words is enough.
  for (const char *word : {"国", "地", "涉外", "上海"})
    if (Contains(Form.UserName, word))
      return true;
  host_.Ask("省局注册单位名称必须包含\"国\"或者\"地\",\"涉外\"字样!", RegisterBoxCaption,
            TRegBox::TopError);
  return false;
}

bool TRegEditor::CheckTaxOfficeKindChosen() {
  const std::string code =
      rtl::Trim(Form.UnitCode).empty() ? rtl::Trim(Form.CreditCode) : rtl::Trim(Form.UnitCode);
  // Refuses only a shown choice for a summary unit that still stands at 2, none chosen.
  if (host_.AreaCodeOf(code) == "000000" || Form.Kind != 0 || !Form.TaxOfficeShown ||
      Form.TaxOfficeKind != 2)
    return true;
  host_.Ask("必须正确选择税务局类型,否则报表数据将不能得到正确处理!", RegisterBoxCaption,
            TRegBox::TopError);
  return false;
}

// Each code that is given goes through CheckUnitEntry, so with both given its questions can come
// up twice. A change this method makes to Form.Kind stays in the form even when it then refuses.
bool TRegEditor::CloseQuery() {
  const std::string code = rtl::Trim(Form.UnitCode);
  const std::string credit = rtl::Trim(Form.CreditCode);
  if (code.empty() && credit.empty()) {
    Error(task_.Options().Option.UserIdTitle + BothCodesEmptyTail, RegisterBoxCaption);
    return false;
  }
  if (!code.empty() && !CheckUnitEntry(code, Form.UpId, Form.UserName))
    return false;
  if (!credit.empty()) {
    if (credit.size() != static_cast<std::size_t>(CreditCodeLength)) {
      host_.Ask(CreditLengthText + std::to_string(CreditCodeLength), HintCaption, TRegBox::Notice);
      return false;
    }
    if (!host_.UsccCheckCharOk(credit)) {
      host_.Ask(CreditInvalidText, HintCaption, TRegBox::Notice);
      return false;
    }
    if (!CheckUnitEntry(credit, Form.UpId, Form.UserName))
      return false;
  }
  const std::string id = credit.empty() ? code : credit;
  // A credit code is judged by its area part: "110108" does not end in "00", "110100" does.
  const std::string area = credit.empty() ? id : host_.AreaCodeOf(id);
  // Outside SDMS tasks, an area not ending in "00" turns the unit into a base unit. Cancel keeps
  // the dialog open but leaves the kind at 1, so pressing OK again does not repeat the question.
  if (Form.Kind != 1 && !common::EndsWith(area, "00") && !IsSdms()) {
    const bool ok =
        host_.Ask(CountyCodeText + BaseUnitWord() + "！", RegisterTaskCaption, TRegBox::OkCancel);
    Form.Kind = 1;
    UpdateTaxOfficeShown();
    if (!ok)
      return false;
  }
  // Applies only to a unit not yet registered as a base unit. The registered id is compared,
  // because the data carries it until Store propagates the change; the new id serves when none was
  // registered.
  if (Form.Kind == 1 && task_.RegInfo.RegisterType != 1) {
    const std::string own = rtl::Trim(task_.RegInfo.UserId);
    if (host_.HasOtherUnits(own.empty() ? id : own)) {
      host_.Ask(BaseUnitWord() + OtherUnitsText + BaseUnitWord() + "注册！", HintCaption,
                TRegBox::Notice);
      Form.Kind = 0;
      UpdateTaxOfficeShown();
      return false;
    }
  }
  if (IsSdms())
    return CheckProvinceName() && CheckTaxOfficeKindChosen();
  return true;
}

bool TRegEditor::Store() {
  if (Form.ReadOnly)
    return false;
  taskmodel::TRegisterInfo &reg = task_.RegInfo;
  const taskmodel::TRegisterInfo before = reg;
  TOwnUnitChange change;
  change.OldUpId = reg.UpId;
  change.OldUserId = reg.UserId;
  change.OldUserName = reg.UserName;
  change.OldRegisterType = reg.RegisterTypeName();

  const std::string upId = rtl::Trim(Form.UpId);
  reg.UpId = upId.empty() ? "--" : upId;
  const std::string code = rtl::Trim(Form.UnitCode);
  const std::string credit = rtl::Trim(Form.CreditCode);
  reg.NSRSBH = code;
  reg.TYSHXYDM = credit;
  // The credit code, when given, becomes the unit's id, the same choice CloseQuery makes.
  reg.UserId = credit.empty() ? code : credit;
  reg.UserName = Form.UserName;
  // Judged again on the final id, which can be the credit code, whereas DeriveUnitKind tests the
  // unit code.
  if (!rtl::Trim(Condition()).empty())
    reg.RegisterType = host_.CheckUnitCodeRule(Condition(), reg.UserId, reg.UpId) ? 1 : 0;
  else
    reg.RegisterType = Form.Kind == 1 ? 1 : 0;
  const std::string computer = host_.ComputerName();
  if (!computer.empty() && reg.UserList.IndexOf(computer) < 0)
    reg.UserList.Add(computer);
  // The Guid must exist first, since empty versions are filled from it; values already set are
  // kept.
  if (reg.Guid.empty())
    reg.Guid = taskmodel::NewGuidText();
  if (reg.MainVersion.empty())
    reg.MainVersion = reg.Guid;
  if (reg.SecondVersion.empty())
    reg.SecondVersion = reg.Guid;

  change.NewUpId = reg.UpId;
  change.NewUserId = reg.UserId;
  change.NewUserName = reg.UserName;
  change.NewRegisterType = reg.RegisterTypeName();
  // The returns first: the propagation changes them all or not at all, and
  // the registration follows only a change that reached them, so the two
  // never disagree.
  std::string failure;
  try {
    host_.PropagateOwnUnitChange(change);
  } catch (const rtl::Exception &e) {
    failure = e.Message;
  } catch (const std::exception &e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    // Takes back the whole record, including the computer, Guid and versions just added. The
    // task's options and password settings have not been touched yet.
    reg = before;
    host_.Ask(PropagationFailedText + std::string("\r\n") + failure, HintCaption, TRegBox::Error);
    return false;
  }

  // The mask holds the index to 0 to 3: kind 3 gives TaxTypeTags[3], kind 2 gives TaxTypeTags[0].
  // A base unit or a task of another sort clears the tag.
  task_.Options().TaxTypeTag = IsSdms() && Form.Kind == 0
                                   ? taskmodel::TaxTypeTags[kTaxTypeOfKind[Form.TaxOfficeKind & 3]]
                                   : "";
  task_.SetRegUser(rtl::Trim(Form.AdminName));
  if (!Form.NewPassword.empty())
    task_.SetRegPassword(Form.NewPassword);
  task_.SetPasswordNeeded(Form.PasswordNeeded);
  SaveTaskRegistration(task_);
  task_.WriteTaskFile();
  return true;
}

std::string CheckTaskAdmin(const std::string &name, const std::string &password,
                           const std::string &confirm) {
  if (rtl::Trim(name).empty())
    return AdminNameEmptyText;
  // Surrounding blanks do not count, in line with SetPasswordNeeded, which trims the password
  // before keeping it.
  if (rtl::Trim(password) != rtl::Trim(confirm))
    return PasswordsDifferText;
  return std::string();
}

// Backspace is let through so that typed characters can be erased.
bool IsPasswordKey(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\b';
}

} // namespace units

// TRegEditor: the rules of the registration editor ("任务注册信息"), which
// registers the installation's own unit for the open task: parent code,
// unit code, name, the unified social credit code, summary or base unit,
// the tax-office kind of tax-survey tasks and the password protection.
//
// Life cycle: made on a task and a host; Load fills the form from the
// task's registration record and says what may be changed; the dialog
// edits the form; CloseQuery checks it when OK is pressed (a refusal keeps
// every value); Store carries the change of the own unit into the task's
// data and then writes the form into the record, task.ini, the own-unit
// files, the protected text and TASK.PRJ (with the tax-office kind).
//
// Invariants. Nothing reaches the record before Store. A user who is not
// the task administrator sees the form read-only and Store refuses to
// write. The task's password is never read into the form: a password is
// only ever typed anew (the task administrator dialog), and an empty
// typed password keeps the stored one.
#pragma once

#include <functional>
#include <string>

namespace taskmodel {
class TTask;
}

namespace units {

inline constexpr const char *RegEditorCaption = "任务注册信息";
inline constexpr const char *RegisterBoxCaption = "注册";
inline constexpr const char *RegisterTaskCaption = "注册任务";
inline constexpr const char *HintCaption = "提示";
inline constexpr const char *TaskAdminCaption = "任务管理员";
inline constexpr const char *KindNoteText =
    "要录入或接收下级单位报表，请选择汇总单位； 若只是录入本单位的报表，请选择基层单位。";
inline constexpr const char *UpIdRequiredText = "上级代码必须填写！";
inline constexpr const char *RequiredTail = "必须填写！";
inline constexpr const char *BothCodesEmptyTail = "和统一社会信用码不能同时为空！";
inline constexpr const char *CreditLengthText = "统一社会信用码长度必须为";
inline constexpr const char *CreditInvalidText = "统一社会信用不符合规范请重新输入";
inline constexpr const char *CountyCodeText = "你输入的是县区局代码，系统自动把你注册为";
inline constexpr const char *OtherUnitsText =
    "只能含本单位代码，目前数据库中含其他单位代码，不能以";
inline constexpr const char *AdminNameEmptyText = "用户名称不能为空！";
inline constexpr const char *PasswordsDifferText = "两次输入的密码不一致！";
inline constexpr const char *PropagationFailedText =
    "更新报表数据中的本单位时出错，注册信息未保存:";
inline constexpr int CreditCodeLength = 18;

// Tax-office kinds of tax-survey tasks by the group's index.
inline constexpr const char *TaxOfficeKindTexts[] = {"国税局", "地税局", "未设定", "涉外"};

// The own unit before and after an edit, as its propagation needs it.
struct TOwnUnitChange {
  std::string NewUpId, NewUserId, NewUserName, NewRegisterType;
  std::string OldUpId, OldUserId, OldUserName, OldRegisterType;
};

// The boxes the editor shows: an error, a notice, a yes/no or an OK/cancel
// question.
enum class TRegBox { Error, Notice, YesNo, OkCancel, TopError };

// What the editor asks of the rest of the program. The defaults are the
// plain answers until the unit-code rules and the propagation arrive.
class IRegEditorHost {
public:
  virtual ~IRegEditorHost() = default;
  // A message box; true for OK or Yes.
  virtual bool Ask(const std::string &text, const std::string &caption, TRegBox box) = 0;
  // The unit-code rule of the registration form on the unit report.
  virtual bool CheckUnitCodeRule(const std::string &rule, const std::string &code,
                                 const std::string &parent) = 0;
  // Characters 3 to 8 of a credit code, else the code itself.
  virtual std::string AreaCodeOf(const std::string &code);
  virtual bool IsUscc(const std::string &code);
  virtual bool UsccCheckCharOk(const std::string &code);
  virtual bool IsProvinceLevelOrgan(const std::string &code);
  // The main data set's unit list holds another unit than `unitId`.
  virtual bool HasOtherUnits(const std::string &unitId);
  virtual std::string ComputerName();
  // Carries the own unit's change into the task's data; raises on failure.
  virtual void PropagateOwnUnitChange(const TOwnUnitChange &change);
};

// The form as the dialog shows it.
struct TRegForm {
  std::string UpId = "--";
  std::string UnitCode;
  std::string CreditCode;
  std::string UserName;
  int Kind = -1;         // 0 summary unit, 1 base unit, -1 none chosen
  int TaxOfficeKind = 2; // index into TaxOfficeKindTexts
  bool PasswordNeeded = false;
  std::string AdminName;
  // A password typed in the administrator dialog; empty keeps the stored.
  std::string NewPassword;

  // Derived by Load and the change rules.
  bool ReadOnly = false;
  bool KindEnabled = true;
  bool UpIdEnabled = false;
  bool CreditShown = false;
  bool TaxOfficeShown = false;
  bool OkEnabled = true;
  std::string KindItems[2] = {"汇总单位", "基层单位"};
  std::string KindNote = KindNoteText;
  std::string UnitCodeLabel, UnitNameLabel;
  std::string Computers;
};

class TRegEditor {
public:
  TRegEditor(taskmodel::TTask &task, IRegEditorHost &host) : task_(task), host_(host) {}

  TRegForm Form;

  void Load();
  // The rules that follow a change of a field.
  void UnitCodeChanged();
  void UpIdChanged();
  void KindChanged();
  void UserNameChanged();
  void TaxOfficeClicked() { UserNameChanged(); }
  // A part of the unit-code editor changed to `part`: a text with a blank
  // and more after it keeps the code before the blank, and the first
  // section's code group names the unit. The part's text to show.
  std::string UnitCodePartChanged(const std::string &part);
  // A code was picked: in a one-section structure whose group holds the
  // code, the group names the unit.
  void UnitCodePicked();
  // Checking the box, once loaded, asks for the administrator (false: the
  // box stays unchecked). Unchecking changes nothing else.
  bool
  SetPasswordNeeded(bool checked,
                    const std::function<bool(std::string &name, std::string &password)> &askAdmin);
  // OK pressed: true when the dialog may close; a refusal was shown.
  bool CloseQuery();
  // Carries the change into the task's data, then writes the form (see
  // the head). False for a read-only form. A failed propagation is shown
  // and stores nothing: the record stays as it was.
  bool Store();

  // The unit code passes the task's checks (also the unit-code change
  // dialog's): the parent code, code and name are given, the unit-code and
  // parent-code rules hold or the user forces them.
  bool CheckUnitEntry(const std::string &code, const std::string &parent, const std::string &name);
  std::string BaseUnitWord() const;

private:
  bool IsSdms() const;
  bool IsAdmin() const;
  const std::string &Condition() const;
  void DeriveUnitKind();
  void UpdateTaxOfficeShown();
  bool CheckProvinceName();
  bool CheckTaxOfficeKindChosen();
  void Error(const std::string &text, const std::string &caption);

  taskmodel::TTask &task_;
  IRegEditorHost &host_;
  bool loaded_ = false;
};

// The administrator dialog's check on OK: empty when it may close, else
// the message. Passwords take only digits and ASCII letters.
std::string CheckTaskAdmin(const std::string &name, const std::string &password,
                           const std::string &confirm);
bool IsPasswordKey(char c);

} // namespace units

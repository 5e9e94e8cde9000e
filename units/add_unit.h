// The rules of the add-unit dialog "输入报表户代码": a new reporting unit
// named by its unit code (typed in the segments of the task's unit-code
// structure, or picked from the unit list when the task keeps one) and,
// optionally, its unified social credit code. OK checks both; the answer
// is name=value lines ("userid", "username", "upid", "btype", "TYSHXYDM").
// The dialog writes nothing: the caller creates the unit's records.
#pragma once

#include <string>
#include <vector>

namespace taskmodel {
class TTask;
}

namespace units {

inline constexpr const char *AddUnitCaption = "输入报表户代码";
inline constexpr const char *AddUnitCodeTooLongText = "报表户代码的长度不能超过%d位！";
inline constexpr const char *AddUnitNoCodeText = "请输入报表户代码或统一社会信用码！";
inline constexpr const char *AddUnitExistsText = "您输入的用户已经存在！";
inline constexpr const char *AddUnitForceQuestion = "是否仍然要新增此户?";

// What the dialog asks of the task and the user.
class IAddUnitHost {
public:
  virtual ~IAddUnitHost() = default;
  virtual void ShowError(const std::string &text, const std::string &caption) = 0;
  virtual bool AskYesNo(const std::string &text) = 0;
  // The task's unit-code rule on a code with its parent; codes are values.
  virtual bool CheckUnitCodeRule(const std::string &rule, const std::string &code,
                                 const std::string &parent) = 0;
  // The unit report holds the code of the type for the current period.
  virtual bool UnitInDirectory(const std::string &code, const std::string &btype) = 0;
};

// The dialog's answer.
struct TAddUnitResult {
  std::string UserId, UserName, Upid, Btype, CreditCode;
  // The name=value lines, CR LF between them.
  std::string Lines() const;
  // The code the new unit gets: the credit code when given.
  const std::string &NewCode() const { return CreditCode.empty() ? UserId : CreditCode; }
};

// Unit-list mode: the task keeps a unit list with units under the own
// unit; the code editor is then one field that offers them.
bool AddUnitListMode(taskmodel::TTask &task);

// The checks of OK on the editors' segment texts: each refusal is shown
// and gives false. `btype` is the caller's unit type.
bool ValidateAddUnit(taskmodel::TTask &task, IAddUnitHost &host,
                     const std::vector<std::string> &codeSegments,
                     const std::vector<std::string> &creditSegments, bool unitListMode,
                     const std::string &btype, TAddUnitResult &result);

// The units directly under the own unit in the unit list, base units only,
// each "code name" (trimmed); none without the list.
std::vector<std::string> ListUnitsForPicker(taskmodel::TTask &task);

} // namespace units

// The rules of the unit-code change dialog ("修改" + the unit-code
// caption): the current unit's parent code, taxpayer number and credit
// code, old and new; the new unit code is the new credit code when one is
// given, else the new taxpayer number. OK checks the new values; nothing
// is written before the checks and the warning question have passed.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/units/unit_code_changes.h"

namespace taskmodel {
class TTask;
}

namespace units {

inline constexpr const char *BothCodesEmptyText = "和统一社会信用代码不能同时为空！";
inline constexpr const char *ParentNotSummaryText = "上级代码必须是报表户列表中存在的汇总节点！";
inline constexpr const char *UnitExistsAlreadyText = "该报表户已经存在！";
inline constexpr const char *ModifyCodeCaption = "修改代码";
inline constexpr const char *ModifyCodeQuestionTail = "是非常危险的，请仔细斟酌！确定要修改吗？";

struct TModifyUnitCodeForm {
  std::string CurrentUnitCode, CurrentParentCode, UnitName, Btype = "0";
  std::string OldTaxpayerNo, NewTaxpayerNo;
  std::string OldCreditCode, NewCreditCode;
  std::string NewParentCode;

  std::string NewUnitCode() const;
  bool ParentChanged() const;
  bool TaxpayerNoChanged() const;
  bool CreditCodeChanged() const;
  bool CodeChanged() const;
  bool AnythingChanged() const;
  // The change the stored returns take.
  taskmodel::TUnitCodeChange Change() const;
};

// What the checks ask of the task and the user.
class IModifyUnitCodeHost {
public:
  virtual ~IModifyUnitCodeHost() = default;
  // A top-most information box "提示".
  virtual void Notice(const std::string &text) = 0;
  // The registration editor's check of a code (its own messages).
  virtual bool CheckUnitEntry(const std::string &code, const std::string &parent,
                              const std::string &name) = 0;
  // The task's unit list has a summary unit of the code.
  virtual bool IsSummaryUnit(const std::string &code) = 0;
  // The unit report holds the code for the current period and type.
  virtual bool UnitInDirectory(const std::string &code) = 0;
};

// OK pressed: true when the dialog may close (a refusal was shown).
bool ModifyUnitCodeCloseQuery(const TModifyUnitCodeForm &form, IModifyUnitCodeHost &host,
                              const std::string &unitCodeCaption, const std::string &ownCode,
                              const std::string &ownParent);

// The warning question asked before the change is applied.
std::string ModifyUnitCodeQuestion(const std::string &unitCodeCaption);

// The current data set belongs to the tax-office family: the main set of a
// survey task registered for the top unit, or one of the tax-office sets;
// never a same-unit comparison set.
bool InTaxOfficeFamily(taskmodel::TTask &task);

// The change in the tax-office sets the unit's flags name (besides the
// current set), each set's tables moved to their beginning afterwards;
// the sets changed. Tables a set lacks are left out.
std::vector<std::string> ChangeUnitCodesInTaxOffices(taskmodel::TTask &task,
                                                     const std::string &flags,
                                                     const std::vector<std::string> &periods,
                                                     const taskmodel::TUnitCodeTables &like,
                                                     const taskmodel::TUnitCodeChange &change);

} // namespace units

// Changing unit codes by formulas over chosen periods: a condition on the
// unit-list report chooses records of the current set, a formula gives each
// its new code; the candidates are confirmed row by row and each is applied
// to its period in every data set, all or nothing (unit_recode_sets.h).
//
// A new code longer than the unit-code width, empty, or whose formula
// fails on the record is not cut or guessed: the record is left out and
// the reason listed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace lib {
class IProgress;
}

namespace datatools {

class TEverySetRecode;

inline constexpr const char *RecodeWizardCaption = "成批修改报表户代码";
inline constexpr const char *ConditionCaption = "满足条件的报表户公式:";
inline constexpr const char *NewCodeCaption = "修改后的报表户:";
inline constexpr const char *ConditionNotLogicalText =
    "满足条件的报表户公式:,条件表达式必须是一个逻辑表达式!";
inline constexpr const char *NewCodeNotTextText = "修改后的报表户必须是一个字符串表达式!";
inline constexpr const char *NoPeriodChosenText = "至少选择一个报表期!";
inline constexpr const char *RecodeRunningText = "正在修改报表户代码....";

// One record the formulas would change.
struct TRecodeCandidate {
  std::string Bbq, OldId, NewId, Name, Btype;
  long RecNo = 0;
  bool Checked = true;
};

class TFormulaRecode {
public:
  explicit TFormulaRecode(calc::TTaskCalc &calc);

  // Compiles both formulas on the unit-list report; raises the compiler's
  // message, or the type's (a blank condition chooses every record).
  void SetFormulas(const std::string &condition, const std::string &newCode);
  // The candidates of the periods in the current set, summary units
  // included; records left out are listed in Problems.
  void BuildCandidates(const std::vector<std::string> &periods);
  // Gives each ticked candidate its new code in its period of every set,
  // in order; a code taken or a failure is logged with "ERR:" and the run
  // goes on. A stop (the progress) keeps what was changed. The number of
  // units changed.
  int Apply(TEverySetRecode &recode, lib::IProgress *progress,
            const std::function<void(const std::string &)> &log);

  std::vector<TRecodeCandidate> Candidates;
  std::vector<std::string> Problems;

private:
  calc::TTaskCalc &calc_;
  std::string condition_, newCode_;
};

} // namespace datatools

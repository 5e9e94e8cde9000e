// The rules of co-investigation (跨省协查) enterprises: the list the
// collection server gives, the checks a listed code must pass before it
// enters the task, adding the chosen ones to the unit list and marking them
// in the unit report of the current period.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "exchange/load/load_host.h"

namespace taskmodel {
class TTask;
}

namespace exchange {
class ITask;
}

namespace exchange::maintenance {

inline constexpr const char *kXcListFile = "ksxtDownBbhlist.txt";
inline constexpr const char *kXcMarkTitle = "ISXCQY";

struct TXcEnterprise {
  std::string Code;
  std::string Name;
  std::string Group;
};

// The list file's lines: code, name and group separated by tabs (further
// fields ignored); lines with fewer fields are passed over.
std::vector<TXcEnterprise> ParseXcList(const std::string &text);

// Why a code from the server may not enter the task: a package's unit code's
// faults (load::UnitCodeFault), a rule that cannot be run among them; empty
// when the code is sound.
std::string XcCodeProblem(taskmodel::TTask &task, const std::string &code);

// Appends each enterprise the unit list does not hold with type "0", under
// the installation's own unit. The number appended.
int AddXcUnitsToList(ITask &task, const std::vector<TXcEnterprise> &chosen);

// Marks each enterprise in the unit report of the period: its record found
// or appended with its name, its parent the own unit, and the cell titled
// ISXCQY "True". The report's position is kept.
void MarkXcUnits(ITask &task, const std::string &bbq, const std::vector<TXcEnterprise> &chosen);

// The load host of the wizard: the units of refused codes are refused.
class TXcLoadDataHost : public load::TLoadDataHost {
public:
  std::set<std::string> RefusedCodes;
  bool CheckUnitInList(load::TLoadUnit &unit) override;
};

} // namespace exchange::maintenance

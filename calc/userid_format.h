// The unit-code structure of a task as the package exchange asks for it:
// the unit-code kind, the code levels (each "length<2>name<2>format",
// fields separated by byte 2) and the two unit-code check formulas,
// compiled on the unit-list report whenever asked, nothing cached.
//
// In the check formulas "@Id" and "@UpId" (any case) are placeholders that
// the exchange fills itself; they are compiled as the text constants
// "@Id" and "UpId", never as code.
#pragma once

#include <string>

#include "calc/task/task_calc.h"

namespace calc {

class TUseridFormat {
public:
  explicit TUseridFormat(TTaskCalc &calc) : calc_(calc) {}

  bool IsKindZero() const { return Kind() == 0; }
  bool IsKindTwo() const { return Kind() == 2; }
  // Level 0's length; the option useridlen without levels.
  int FirstLevelLength() const;
  int LevelCount() const;
  // The first field as a rounded integer; useridlen when it is no number.
  int LevelLength(int level) const;
  std::string LevelName(int level) const;
  std::string LevelFormat(int level) const;
  // Compiled forms; empty for an empty formula, the compiler's failure
  // otherwise (its messages shown under UserIdTitle + "审核公式").
  std::string CodeCheckFormula();
  std::string ParentCheckFormula();
  // The compiled form of the registration's base-unit condition.
  std::string RegistrationCondition() const;

private:
  int Kind() const;
  std::string Field(int level, int field) const;
  std::string CompileCheck(const std::string &source);

  TTaskCalc &calc_;
};

} // namespace calc

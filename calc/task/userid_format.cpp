/*
 * Reads the task's unit-code levels and compiles its code checks. Each level is one text whose
 * parts, split at \x02, give length, name and format by position; a missing level or part reads as
 * empty. Check formulas are compiled against the unit-list report.
 */
#include "calc/task/userid_format.h"

#include <cmath>

#include "calc/audits/task_audit.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

int TUseridFormat::Kind() const {
  // The low three bits hold the kind, 0 to 7: stored bits of 13 give 5.
  return calc_.Task().StoredBits & 0x07;
}

int TUseridFormat::LevelCount() const {
  return calc_.Task().UnitCodeSources.Count();
}

std::string TUseridFormat::Field(int level, int field) const {
  if (level < 0 || level >= LevelCount())
    return {};
  const common::TStringArray fields =
      common::SplitToArray(calc_.Task().UnitCodeSources[level], "\x02");
  return field < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(field)]
                                                 : std::string();
}

int TUseridFormat::LevelLength(int level) const {
  double value = 0;
  // Text that is no finite number within 1e9 falls back to the task's general code length; the
  // bound also keeps the cast to int in range. Halves round away from zero, so 2.5 gives 3.
  if (!rtl::TryStrToFloat(rtl::Trim(Field(level, 0)), value) || !std::isfinite(value) ||
      std::fabs(value) > 1e9)
    return calc_.Task().Options().Option.UserIdLen;
  return static_cast<int>(RoundHalfAway(value));
}

int TUseridFormat::FirstLevelLength() const {
  return LevelCount() == 0 ? calc_.Task().Options().Option.UserIdLen : LevelLength(0);
}

std::string TUseridFormat::LevelName(int level) const {
  return Field(level, 1);
}

std::string TUseridFormat::LevelFormat(int level) const {
  return Field(level, 2);
}

std::string TUseridFormat::CompileCheck(const std::string &source) {
  if (rtl::Trim(source).empty())
    return {};
  // The marks must be replaced before compiling; the replacements bring their own quotation marks
  // into the formula.
  const std::string text = ReplaceUnitCodeMarks(source, "\"@Id\"", "\"UpId\"");
  IFormulaReport *units = calc_.FormulaTask().UnitReport();
  const std::string name = calc_.Task().Options().Option.UserIdTitle + AuditCaption;
  return calc_.Compiler().CompileFormulaText(units, name, text);
}

std::string TUseridFormat::CodeCheckFormula() {
  return CompileCheck(calc_.Task().UnitCodeCheckText);
}

std::string TUseridFormat::ParentCheckFormula() {
  return CompileCheck(calc_.Task().ParentCodeCheckText);
}

std::string TUseridFormat::RegistrationCondition() const {
  return calc_.Task().RegInfo.BaseUserCondition.hzexp;
}

} // namespace calc

// Whether a unit's key and its values can be stored as a package sends them.
// A loader asks before it stores: a key longer than its key field would be
// cut and meet another unit's record, a text longer than its field would be
// cut, and a number the field cannot hold would be zeroed or starred; each
// refuses the unit instead. Every answer is empty when the text can be
// stored, else the fault in the system's words, ready to follow a cell's or
// the unit's name.
#pragma once

#include <string>

namespace taskmodel {
class TTask;
}

namespace exchange {
struct TRpDataCellInfo;
}

namespace exchange::load {

// The period key field's width.
inline constexpr std::size_t kBbqKeyWidth = 8;

// A unit code as a key and a name: not blank, no blanks around it, within
// the task's unit-code width, no control bytes, no path separators or "..";
// then the task's unit-code rule (a rule that only warns lets it pass). When
// the task has no calculation to run the rule, `ruleNeeded` decides: the
// fault "无法检查报表户代码规则", or the rule is passed over.
std::string UnitCodeFault(taskmodel::TTask &task, const std::string &code,
                          const std::string &parent, bool ruleNeeded);

// The period and type of a unit's key.
std::string UnitPeriodFault(const std::string &bbq, const std::string &btype);

// A value into a data cell, checked as the table layer checks a field
// (`common::FieldTextFault`): a character text within the field's width, a
// number that reads whole ("abc", "1e400" do not) and fits the field's
// width with its decimals, a date or logical value the field can hold.
std::string CellValueFault(const TRpDataCellInfo &info, const std::string &value);

// The refusal of a unit: "单位<code>(<name>)" and `what`, which begins with
// "的" and says what cannot be stored.
std::string UnitRefusalText(const std::string &code, const std::string &name,
                            const std::string &what);

} // namespace exchange::load

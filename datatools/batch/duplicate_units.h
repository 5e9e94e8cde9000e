// Units of the current period that stand for the same enterprise, found by
// the organisation-code part of their unit codes: groups of the task's own
// base units in three kinds, the removal of a group's extra units with
// their monitoring flags merged into the unit that stays, and the
// comparison with another office's enterprise list in a text file.
//
// A group always keeps one unit: with every item ticked, the unit with the
// greatest monitoring value stays. Flags of different lengths merge over
// the longer value (a missing flag counts "0").
#pragma once

#include <array>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *DuplicateKindTexts[] = {"可自动处理的企业", "疑似重码", "其他"};
inline constexpr const char *NoDuplicatesText = "没有重码的企业!";
inline constexpr const char *NoSameEnterprisesText = "无同户企业";
inline constexpr const char *SameEnterprisesCaption = "【同户企业排查结果】";
inline constexpr const char *SameEnterprisesFeature = "同户企业排查";

// One unit of a duplicate group.
struct TDupUnit {
  int Group = 0;
  bool Kept = false;
  std::string Code, Name, Flags;
  long RecNo = 0;
  // The values of the extra columns (DuplicateExtraColumns).
  std::vector<std::string> Extras;
};

// The extra columns the duplicate-code search's indicators ask for: each
// line's indicator (up to the byte 2) naming a data cell of the unit
// report; a line naming none gives no column.
struct TDupExtraColumn {
  std::string Caption; // the line's indicator and "(" title ")"
  std::string Field;
};
std::vector<TDupExtraColumn> DuplicateExtraColumns(const taskmodel::TReport &unitReport,
                                                   const std::vector<std::string> &lines);
// Each unit's values of the columns, read from its record.
void FillDuplicateExtras(taskmodel::TRpDataset &unitTable,
                         std::array<std::vector<TDupUnit>, 3> &kinds,
                         const std::vector<TDupExtraColumn> &columns);

// "1" where either value has "1", else "0", over the longer value.
std::string MergeMonitorFlags(const std::string &a, const std::string &b);

// The base units of the period in groups of equal organisation codes (any
// case), each group in the first kind that fits: same name, different
// flags and same province; else same name or same flags; else the rest.
// `nameField` holds the units' names (UnitNameFieldOf), `flagsField` the
// monitoring cell's values (empty: no flags).
std::array<std::vector<TDupUnit>, 3> FindDuplicateUnits(taskmodel::TRpDataset &unitTable,
                                                        const std::string &period,
                                                        const std::string &nameField,
                                                        const std::string &flagsField);

// Deletes the ticked units of each group of the list (the records of the
// unit in every data report of the current set), never the group's last
// one, and gives the unit that stays the merged flags of its group.
// Refuses a protected task, a read-only login or data set. The numbers of
// units deleted and modified.
std::pair<int, int> DeleteTickedDuplicates(calc::TTaskCalc &calc, taskmodel::TRpDataset &unitTable,
                                           const std::vector<TDupUnit> &units,
                                           const std::vector<bool> &ticked,
                                           const std::string &flagsField);

// An enterprise of a text list: "code TAB name TAB ... TAB type" lines,
// blank lines, "#" lines and types other than "0" left out.
struct TListedEnterprise {
  std::string Code, Name;
};
std::vector<TListedEnterprise> ReadEnterpriseList(const std::string &text);

// The record numbers of the period's base units whose organisation code or
// name is one of the list's, in key order.
std::vector<long> SameEnterpriseRecords(taskmodel::TRpDataset &unitTable, const std::string &period,
                                        const std::string &nameField,
                                        const std::vector<TListedEnterprise> &list);

} // namespace datatools

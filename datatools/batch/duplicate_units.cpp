/*
 * Finds base units of one period that share an organisation code, sorts the groups into three
 * kinds, and removes the ticked ones while joining their flags into the unit that stays.
 * FindDuplicateUnits builds the lists that DeleteTickedDuplicates consumes: the latter needs each
 * group's units side by side and one of them marked as kept. Separately, ReadEnterpriseList parses
 * a text list that SameEnterpriseRecords matches against the period's base units by organisation
 * code or name. Extra display columns are worked out from cell references and then filled in from
 * the table by record number.
 */
#include "datatools/batch/duplicate_units.h"

#include <algorithm>

#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "datatools/batch/cell_periods_apply.h"
#include "datatools/batch/unit_recode_sets.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/units/unit_records.h"
#include "units/codes/unit_codes.h"

namespace datatools {

namespace {

// One base unit as read from the table, texts trimmed. Name and Flags stay empty when the caller
// names no field for them.
struct TDupRecord {
  std::string Org, Code, Name, Flags;
  long RecNo = 0;
};

// The base units of the period with their organisation codes.
std::vector<TDupRecord> DupBaseUnits(taskmodel::TRpDataset &unitTable, const std::string &period,
                                     const std::string &nameField, const std::string &flagsField) {
  std::vector<TDupRecord> units;
  ForEachUnitOfPeriod(unitTable, period, "0", [&] {
    TDupRecord unit;
    unit.Code = rtl::Trim(unitTable.GetFieldText(taskmodel::UnitIdField));
    unit.Org = units::tUserIdFunc::OrgCodeOf(unit.Code);
    unit.Name = nameField.empty() ? std::string() : rtl::Trim(unitTable.GetFieldText(nameField));
    unit.Flags = flagsField.empty() ? std::string() : rtl::Trim(unitTable.GetFieldText(flagsField));
    unit.RecNo = unitTable.RecNo();
    units.push_back(unit);
  });
  return units;
}

// Sorts a group by what its units share with the first one; the group must not be empty. Kind 0 is
// one name and one province but differing flags, kind 1 any other group with equal names or equal
// flags, kind 2 the rest. Two units alike in both name and flags are therefore kind 1. Without a
// name field all names are empty and count as equal.
int DupKindOf(const std::vector<TDupRecord> &group) {
  bool sameName = true, sameFlags = true, sameProvince = true;
  const std::string province = units::tUserIdFunc::ProvinceCodeOf(group.front().Code);
  for (const TDupRecord &unit : group) {
    sameName = sameName && gbk::SameText(unit.Name, group.front().Name);
    sameFlags = sameFlags && gbk::SameText(unit.Flags, group.front().Flags);
    sameProvince = sameProvince && units::tUserIdFunc::ProvinceCodeOf(unit.Code) == province;
  }
  if (sameName && !sameFlags && sameProvince)
    return 0;
  return sameName || sameFlags ? 1 : 2;
}

} // namespace

// Joins two flag texts position by position; the result is as long as the longer one, and a
// position past the end of the shorter counts as unset. "101" and "0100" give "1110". Any
// character other than '1' comes out as '0'.
std::string MergeMonitorFlags(const std::string &a, const std::string &b) {
  std::string merged(std::max(a.size(), b.size()), '0');
  for (std::size_t i = 0; i < merged.size(); ++i)
    if ((i < a.size() && a[i] == '1') || (i < b.size() && b[i] == '1'))
      merged[i] = '1';
  return merged;
}

std::array<std::vector<TDupUnit>, 3> FindDuplicateUnits(taskmodel::TRpDataset &unitTable,
                                                        const std::string &period,
                                                        const std::string &nameField,
                                                        const std::string &flagsField) {
  std::vector<TDupRecord> units = DupBaseUnits(unitTable, period, nameField, flagsField);
  // Units without an organisation code would otherwise all compare equal and form one false group.
  std::erase_if(units, [](const TDupRecord &unit) { return unit.Org.empty(); });
  // Brings equal codes side by side, which the run search below depends on. Being stable, it
  // leaves units of one code in the order they were read.
  std::stable_sort(units.begin(), units.end(), [](const TDupRecord &a, const TDupRecord &b) {
    return gbk::CompareText(a.Org, b.Org) < 0;
  });
  std::array<std::vector<TDupUnit>, 3> kinds;
  // Groups are numbered from 0 within each kind: three groups of kinds 1, 0, 1 get the numbers 0,
  // 0, 1.
  std::array<int, 3> groups{};
  for (std::size_t from = 0; from < units.size();) {
    std::size_t to = from + 1;
    while (to < units.size() && gbk::SameText(units[to].Org, units[from].Org))
      ++to;
    if (to - from >= 2) {
      const std::vector<TDupRecord> group(units.begin() + static_cast<long>(from),
                                          units.begin() + static_cast<long>(to));
      const int kind = DupKindOf(group);
      // The unit with the greatest flags stays (the first of equals).
      std::size_t kept = 0;
      // Flags compare as text, not by how many are set: "1000" beats "0111".
      for (std::size_t i = 1; i < group.size(); ++i)
        if (gbk::CompareText(group[i].Flags, group[kept].Flags) > 0)
          kept = i;
      for (std::size_t i = 0; i < group.size(); ++i)
        kinds[static_cast<std::size_t>(kind)].push_back({groups[static_cast<std::size_t>(kind)],
                                                         i == kept, group[i].Code, group[i].Name,
                                                         group[i].Flags, group[i].RecNo});
      ++groups[static_cast<std::size_t>(kind)];
    }
    from = to;
  }
  return kinds;
}

// Expects one kind's list from FindDuplicateUnits, with ticked holding an entry for each unit in
// the same order. Returns how many units were deleted and how many had their flags rewritten.
std::pair<int, int> DeleteTickedDuplicates(calc::TTaskCalc &calc, taskmodel::TRpDataset &unitTable,
                                           const std::vector<TDupUnit> &units,
                                           const std::vector<bool> &ticked,
                                           const std::string &flagsField) {
  taskmodel::TTask &task = calc.Task();
  CheckDataWriteAllowed(task);
  const int width = task.Options().Option.UnitCodeWidth();
  const std::string period = task.Context().CurrentBbq;
  int deleted = 0, modified = 0;
  for (std::size_t from = 0; from < units.size();) {
    std::size_t to = from + 1;
    while (to < units.size() && units[to].Group == units[from].Group)
      ++to;
    // One unit stays: the first unticked one, else the kept one.
    std::size_t stays = to;
    // With A, B, C and only A ticked, B stays, A is deleted and C is left alone. When all three
    // are ticked, the second loop saves the kept one; a group with neither an unticked nor a kept
    // unit would leave stays past its end.
    for (std::size_t i = from; i < to && stays == to; ++i)
      if (!ticked[i])
        stays = i;
    for (std::size_t i = from; i < to && stays == to; ++i)
      if (units[i].Kept)
        stays = i;
    // Built from the flags in the list, not from the table, so the deletions below can't affect
    // it.
    std::string merged;
    for (std::size_t i = from; i < to; ++i)
      merged = MergeMonitorFlags(merged, units[i].Flags);
    for (std::size_t i = from; i < to; ++i) {
      if (i == stays || !ticked[i])
        continue;
      // The unit is removed from the table of each loaded data report that has one open. Passing
      // "0" limits this to its base record, and the count goes up once per unit, however many
      // tables held it.
      for (taskmodel::TTaskReport *report : task.Reports().LoadedDataReports())
        if (taskmodel::TReport *file = taskmodel::FileReportOf(task, report->Name()))
          if (taskmodel::TReportTable *table = calc.Tables().TableOf(*file);
              table && table->IsOpen())
            taskmodel::DeleteUnitRecords(table->Table(), period, units[i].Code, "0", width);
      ++deleted;
    }
    // Skips the write when the staying unit already has the joined flags. A difference in length
    // counts too: "1" joined with "00" gives "10", which is written.
    if (!flagsField.empty() && merged != units[stays].Flags) {
      taskmodel::TUnitRecode change;
      change.OldId = change.NewId = units[stays].Code;
      change.UnitFields = {{flagsField, merged}};
      change.Periods = {period};
      change.UnitCodeWidth = width;
      change.BbqKind = task.BbqKind;
      change.JournalFolder = task.Paths().TaskFolder();
      if (taskmodel::RecodeUnitInTables({}, {&unitTable}, change) > 0)
        ++modified;
    }
    from = to;
  }
  return {deleted, modified};
}

std::vector<TListedEnterprise> ReadEnterpriseList(const std::string &text) {
  std::vector<TListedEnterprise> list;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    // Lets files with CRLF line ends read like those with plain LF; a stray '\r' would otherwise
    // cling to the last field.
    std::erase(line, '\r');
    // The blank test also protects line[0] from an empty line. A '#' marks a comment only as the
    // very first character.
    if (rtl::Trim(line).empty() || line[0] == '#')
      continue;
    std::vector<std::string> fields;
    // Empty fields are kept, so later ones hold their position: "a", tab, tab, "b" gives three
    // fields, the middle one empty.
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos)
        break;
      at = tab + 1;
    }
    // Only lines whose fourth field is "0" count; shorter lines are dropped without an error.
    if (fields.size() < 4 || rtl::Trim(fields[3]) != "0")
      continue;
    list.push_back({rtl::Trim(fields[0]), rtl::Trim(fields[1])});
  }
  return list;
}

std::vector<long> SameEnterpriseRecords(taskmodel::TRpDataset &unitTable, const std::string &period,
                                        const std::string &nameField,
                                        const std::vector<TListedEnterprise> &list) {
  std::vector<std::string> orgs, names;
  for (const TListedEnterprise &listed : list) {
    // A listed code that yields no organisation code can still match by its name. Codes are put in
    // upper case here and again at the lookup, because the binary search compares exactly.
    if (const std::string org = units::tUserIdFunc::OrgCodeOf(listed.Code); !org.empty())
      orgs.push_back(gbk::UpperCase(org));
    // Leaving empty names out keeps units without a name from matching.
    if (!listed.Name.empty())
      names.push_back(listed.Name);
  }
  // Both lists must be sorted for the binary searches below.
  std::sort(orgs.begin(), orgs.end());
  std::sort(names.begin(), names.end());
  std::vector<long> records;
  // Either match is enough, and a unit matching both ways is added once. Names must be equal to
  // the letter, case included, unlike in DupKindOf.
  for (const TDupRecord &unit : DupBaseUnits(unitTable, period, nameField, {}))
    if ((!unit.Org.empty() &&
         std::binary_search(orgs.begin(), orgs.end(), gbk::UpperCase(unit.Org))) ||
        std::binary_search(names.begin(), names.end(), unit.Name))
      records.push_back(unit.RecNo);
  return records;
}

std::vector<TDupExtraColumn> DuplicateExtraColumns(const taskmodel::TReport &unitReport,
                                                   const std::vector<std::string> &lines) {
  std::vector<TDupExtraColumn> columns;
  for (const std::string &line : lines) {
    // Only the part before the '\x02' is the cell reference; a line without one is taken whole.
    // References that are blank or unknown to the report give no column.
    const std::string ref = rtl::Trim(line.substr(0, line.find('\x02')));
    if (const taskmodel::TDataCell *cell = ref.empty() ? nullptr : unitReport.DataCellByRef(ref))
      columns.push_back({ref + "(" + cell->TitleOrFieldName() + ")", cell->FieldName()});
  }
  return columns;
}

void FillDuplicateExtras(taskmodel::TRpDataset &unitTable,
                         std::array<std::vector<TDupUnit>, 3> &kinds,
                         const std::vector<TDupExtraColumn> &columns) {
  if (columns.empty())
    return;
  taskmodel::TRpPositionScope keep(unitTable);
  for (auto &kind : kinds)
    for (TDupUnit &unit : kind) {
      // Cleared first, so filling again with other columns doesn't append to the old values.
      unit.Extras.clear();
      // A record that can't be reached still gets one empty text per column, so Extras always
      // lines up with columns.
      const bool found = unitTable.GotoRecNo(unit.RecNo);
      for (const TDupExtraColumn &column : columns)
        unit.Extras.push_back(found ? unitTable.GetFieldText(column.Field) : std::string());
    }
}

} // namespace datatools

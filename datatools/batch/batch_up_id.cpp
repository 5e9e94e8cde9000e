/*
 * Turns a picked parent code and period choice into one field write per unit. The small functions
 * prepare the arguments: the code is cut out of the choice and checked, the period options become
 * a list, and record numbers become base unit codes. RunBatchSetUpIdOn then takes those lists as
 * they are and writes unit by unit, so the digit check and the look for missing parents have to
 * come before it.
 */
#include "datatools/batch/batch_up_id.h"

#include <algorithm>

#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "datatools/batch/unit_recode_sets.h"
#include "lib/class/progress.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"

namespace datatools {

std::string UpIdOfChoice(const std::string &choice) {
  // Undoes the "code,name" form of SummaryUnitChoices: "1200,North" gives "1200", while a typed
  // "1200" passes unchanged.
  return choice.find(',') == std::string::npos ? choice : common::TextBeforeFirst(choice, ",");
}

std::string UpIdRefusal(const std::string &upId) {
  if (upId.empty())
    return UpIdEmptyText;
  if (!common::IsDigitsOnly(upId))
    return UpIdNotDigitsText;
  return {};
}

std::vector<std::string> SummaryUnitChoices(taskmodel::TRpDataset &unitTable,
                                            const std::string &period,
                                            const std::string &nameField) {
  std::vector<std::string> choices;
  ForEachUnitOfPeriod(unitTable, period, "9", [&] {
    choices.push_back(
        rtl::Trim(unitTable.GetFieldText(taskmodel::UnitIdField)) + "," +
        (nameField.empty() ? std::string() : rtl::Trim(unitTable.GetFieldText(nameField))));
  });
  return choices;
}

std::vector<std::string> UpIdPeriods(const TBatchSetUpIdInfo &info, const rtl::TStringList &bbqs,
                                     const std::string &current) {
  if (info.OnlyCurrentPeriod)
    return current.empty() ? std::vector<std::string>{} : std::vector<std::string>{current};
  // The ends may come in either order: with indexes 5 and 2 the loop runs from 2 to 5, both
  // included. An end missing from the list gives no periods at all, not a half-open range.
  const int from = bbqs.IndexOf(info.PeriodFrom), to = bbqs.IndexOf(info.PeriodTo);
  if (from < 0 || to < 0)
    return {};
  std::vector<std::string> periods;
  for (int i = std::min(from, to); i <= std::max(from, to); ++i)
    periods.push_back(bbqs[i]);
  return periods;
}

std::vector<std::string> PeriodsWithoutParent(taskmodel::TRpDataset &unitTable,
                                              const std::string &upId,
                                              const std::vector<std::string> &periods,
                                              int unitCodeWidth) {
  std::vector<std::string> missing;
  taskmodel::TRpPositionScope keep(unitTable, taskmodel::MainIndexTag);
  for (const std::string &bbq : periods)
    if (!taskmodel::SeekUnitKeyInTable(unitTable, bbq, upId, "9", unitCodeWidth))
      missing.push_back(bbq);
  return missing;
}

std::vector<std::string> BaseUnitCodesOf(taskmodel::TRpDataset &unitTable,
                                         const std::vector<long> &records) {
  std::vector<std::string> codes;
  taskmodel::TRpPositionScope keep(unitTable);
  // A record that can't be reached is passed over. Codes aren't made unique, so two records of one
  // unit give its code twice.
  for (long recNo : records)
    if (unitTable.GotoBookmark(recNo) && unitTable.GetFieldText(taskmodel::BtypeField) == "0")
      codes.push_back(rtl::Trim(unitTable.GetFieldText(taskmodel::UnitIdField)));
  return codes;
}

int RunBatchSetUpIdOn(taskmodel::TTask &task, taskmodel::TRpDataset &unitTable,
                      const std::string &upId, const std::vector<std::string> &periods,
                      const std::vector<std::string> &units, lib::IProgress *progress) {
  // Comes before the empty test, so a refused task raises even when there is nothing to write.
  CheckUnitCodeWriteAllowed(task);
  if (periods.empty() || units.empty())
    return 0;
  if (progress) {
    progress->SetCaption(BatchSetUpIdCaption);
    progress->SetRange(0, static_cast<int32_t>(units.size()), 1, 0);
  }
  int changed = 0;
  for (const std::string &code : units) {
    // Steps before the skip below, so the bar counts every unit of the range set above.
    lib::StepProgress(progress);
    // A unit is never made its own parent.
    if (code == upId)
      continue;
    taskmodel::TUnitRecode change;
    // Equal old and new codes leave the unit's code as it is; only the fields in UnitFields
    // change.
    change.OldId = change.NewId = code;
    change.UnitFields = {{taskmodel::UpidField, upId}};
    change.Periods = periods;
    change.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
    change.BbqKind = task.BbqKind;
    change.JournalFolder = task.Paths().TaskFolder();
    // Adds records, not units: two units with records in three periods each give 6.
    changed += taskmodel::RecodeUnitInTables({}, {&unitTable}, change);
  }
  return changed;
}

} // namespace datatools

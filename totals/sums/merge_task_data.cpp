/*
 * Folds the data of a finer-period task into one period of a coarser-period task. MergeTaskData
 * pairs the reports by position, goes through the covered source periods in turn, and brings each
 * unit record to the destination record of the same code and type. The first meeting with a unit
 * replaces what the destination held and later ones add to it, so the set of touched units spans
 * all the periods. MergedFields works out the texts for one record, and RecalcMergedUnits runs
 * once at the end over the units written.
 */
#include "totals/sums/merge_task_data.h"

#include <optional>
#include <set>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_keys.h"

namespace totals {

// An unsuitable pair of period kinds and a period that converts to nothing both end as an empty
// text, so one refusal covers both. MergeTaskData does not repeat this test; it takes the
// destination period as given.
std::string UpperPeriodOf(const taskmodel::TTask &source, const taskmodel::TTask &destination,
                          const std::string &period) {
  const std::string upper =
      taskmodel::IsFinerKind(destination.BbqKind, source.BbqKind)
          ? taskmodel::BbqToCoarserKind(source.BbqKind, destination.BbqKind, period)
          : std::string();
  if (upper.empty())
    throw rtl::Exception(MergeIncompatibleText);
  return upper;
}

// The order of the list matters to the merge: the first period holding a unit replaces the old
// values, and the last one decides its non-numeric cells. An empty list merges nothing.
std::vector<std::string> CoveredPeriods(const taskmodel::TTask &source,
                                        const taskmodel::TTask &destination,
                                        const std::string &period) {
  rtl::TStringList list;
  taskmodel::ExpandBbqToFinerKind(destination.BbqKind, source.BbqKind, period, list);
  std::vector<std::string> periods;
  for (int i = 0; i < list.Count(); ++i)
    periods.push_back(list[i]);
  return periods;
}

namespace {

std::string MergeFieldText(taskmodel::TRpDataset &table, const std::string &field) {
  return table.FieldByName(field) ? rtl::Trim(table.GetFieldText(field)) : std::string();
}

// The pointers are borrowed from the two tasks. In the pairs MergePairs returns, both tables are
// present and open.
struct TMergePair {
  taskmodel::TReport *Source = nullptr;
  taskmodel::TReport *Destination = nullptr;
  taskmodel::TReportTable *SourceTable = nullptr;
  taskmodel::TReportTable *DestinationTable = nullptr;
};

// The i-th data report of one task with the i-th of the other, fixed
// reports with open tables only.
std::vector<TMergePair> MergePairs(calc::TTaskCalc &source, calc::TTaskCalc &destination) {
  const std::vector<taskmodel::TReport *> from = TaskDataReports(source.Task());
  const std::vector<taskmodel::TReport *> to = TaskDataReports(destination.Task());
  std::vector<TMergePair> pairs;
  // Surplus reports of the longer list are ignored: with 5 and 7 reports the first five are
  // paired. A skipped index drops that pair alone, and later reports keep their partners.
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    if (from[i]->IsPlanar() || to[i]->IsPlanar() || from[i]->HasNoTable() || to[i]->HasNoTable())
      continue;
    TMergePair pair{from[i], to[i], source.Tables().TableOf(*from[i]),
                    destination.Tables().TableOf(*to[i])};
    if (pair.SourceTable && pair.SourceTable->IsOpen() && pair.DestinationTable &&
        pair.DestinationTable->IsOpen())
      pairs.push_back(pair);
  }
  return pairs;
}

// The values the destination record of one pair receives: on a first
// touch the source's (or nothing at all without a source record), else
// numbers added and other cells the source's.
std::vector<std::pair<std::string, std::string>> MergedFields(const TMergePair &pair,
                                                              taskmodel::TRpDataset *source,
                                                              taskmodel::TRpDataset &destination,
                                                              bool first) {
  std::vector<std::pair<std::string, std::string>> fields;
  const std::vector<taskmodel::TDataCell *> &from = pair.Source->DataCells;
  const std::vector<taskmodel::TDataCell *> &to = pair.Destination->DataCells;
  // Cells are matched by index, not by field name, so both reports must list their cells in the
  // same order.
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    if (!from[i] || !to[i] || !destination.FieldByName(to[i]->FieldName()))
      continue;
    // Empty texts clear what the record held before this merge.
    if (!source) {
      fields.emplace_back(to[i]->FieldName(), std::string());
      continue;
    }
    const std::string value = MergeFieldText(*source, from[i]->FieldName());
    // Text cells take the newest source value even when it is empty: "A" followed by "B" leaves
    // "B".
    if (first || !to[i]->IsNumeric()) {
      fields.emplace_back(to[i]->FieldName(), value);
      continue;
    }
    // The destination must stand on the unit's record, whose present text is the running sum.
    // Source values "10", "2.5" and an empty text give 10, then 12.5, then 12.5 again, as a text
    // that is no number adds 0.
    const double sum = rtl::StrToFloatDef(value, 0) +
                       rtl::StrToFloatDef(MergeFieldText(destination, to[i]->FieldName()), 0);
    fields.emplace_back(to[i]->FieldName(), rtl::FloatToStr(sum));
  }
  return fields;
}

// The destination formula cells of every unit written, totals cells
// excepted, worked out from the merged values.
void RecalcMergedUnits(calc::TTaskCalc &destination, taskmodel::TRpDataset &units,
                       const std::vector<long> &records, const std::vector<TMergePair> &pairs,
                       lib::IProgress *progress) {
  taskmodel::TTask &task = destination.Task();
  auto tableMode = task.Context().WithValuesInCells(false);
  // With another kind of evaluation context the cast gives null, and the cells are recalculated
  // without the return scope.
  auto *context = dynamic_cast<calc::TTaskEvalContext *>(&destination.Context());
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  for (long record : records) {
    if (!units.GotoRecNo(record))
      continue;
    const taskmodel::TReportRecordKey key{MergeFieldText(units, taskmodel::BbqField),
                                          MergeFieldText(units, taskmodel::UnitIdField),
                                          MergeFieldText(units, taskmodel::BtypeField),
                                          {},
                                          {}};
    // Declared inside the loop, so the scope of one unit is closed before the next unit's is
    // opened.
    std::optional<calc::TTaskEvalContext::TBatchReturnScope> at;
    if (context)
      at.emplace(*context, calc::TReturnKey{units.GetFieldText(taskmodel::BbqField),
                                            units.GetFieldText(taskmodel::UnitIdField),
                                            units.GetFieldText(taskmodel::BtypeField)});
    // The unit report needs no search, its table already standing on the record; any other report
    // is recalculated only if it has a record for this unit.
    for (const TMergePair &pair : pairs)
      if (pair.Destination->IsUnitReportName() || pair.DestinationTable->LocateRecord(key))
        destination.RecalcReportCells(*pair.Destination, true, false);
    // Flushed before the loop moves the unit table on to the next record.
    destination.FlushWrites();
    if (progress)
      progress->Step(0);
  }
}

} // namespace

std::vector<long> MergeTaskData(calc::TTaskCalc &source, calc::TTaskCalc &destination,
                                const std::string &period, lib::IProgress *progress) {
  taskmodel::TTask &to = destination.Task();
  CheckSumWritable(to);
  taskmodel::TTask &from = source.Task();
  taskmodel::TReport *fromUnits = taskmodel::FileReportOf(from, from.UnitReportName);
  taskmodel::TReport *toUnits = taskmodel::FileReportOf(to, to.UnitReportName);
  taskmodel::TReportTable *fromUnitTable =
      fromUnits ? source.Tables().TableOf(*fromUnits) : nullptr;
  taskmodel::TReportTable *toUnitTable = toUnits ? destination.Tables().TableOf(*toUnits) : nullptr;
  // Stays empty when either unit table is not open; the caller gets no message then.
  std::vector<long> written;
  if (!fromUnitTable || !fromUnitTable->IsOpen() || !toUnitTable || !toUnitTable->IsOpen())
    return written;
  const std::vector<TMergePair> pairs = MergePairs(source, destination);
  if (progress) {
    progress->SetMessage(MergeProgressText);
    progress->SetRange(0, 0, 1, 0);
  }
  taskmodel::TRpDataset &units = fromUnitTable->Table();
  taskmodel::TRpPositionScope keepUnits(units, taskmodel::MainIndexTag);
  std::set<std::string> touched; // destination units, "<code>|<type>"
  for (const std::string &month : CoveredPeriods(from, to, period)) {
    // Record numbers are collected first, because the work below repositions this table and would
    // disturb a running SeekNext.
    std::vector<long> records;
    for (bool on = units.Seek(units::PadBbqKey(month)); on;
         on = units.SeekNext(units::PadBbqKey(month)))
      records.push_back(units.RecNo());
    for (long record : records) {
      units.GotoRecNo(record);
      const std::string code = MergeFieldText(units, taskmodel::UnitIdField);
      const std::string type = MergeFieldText(units, taskmodel::BtypeField);
      const taskmodel::TReportRecordKey fromKey{month, code, type, {}, {}};
      // Takes the destination's period, but the upper unit and the name from the source's unit
      // record.
      const taskmodel::TReportRecordKey toKey{period, code, type,
                                              MergeFieldText(units, taskmodel::UpidField),
                                              MergeFieldText(units, taskmodel::UnitNameField)};
      // Settled once for all the unit's reports.
      const bool first = touched.insert(code + "|" + type).second;
      for (const TMergePair &pair : pairs) {
        // Hides the parameter of the same name. For the unit report it is the walked table itself,
        // set back on the record; for others it stays null when the unit has no record in this
        // period.
        taskmodel::TRpDataset *source = nullptr;
        if (pair.Source == fromUnits) {
          units.GotoRecNo(record);
          source = &units;
        } else if (pair.SourceTable->LocateRecord(fromKey)) {
          source = &pair.SourceTable->Table();
        }
        taskmodel::TRpDataset &target = pair.DestinationTable->Table();
        // A new record must be posted before the common rewrite below can work on it. The keys are
        // set after the copied unit cells, so where both touch a field the key's text is the one
        // posted.
        if (!pair.DestinationTable->LocateRecord(toKey)) {
          target.AppendStart(true);
          if (pair.Destination == toUnits)
            for (const auto &[field, text] : MergedFields(pair, &units, target, true))
              target.SetFieldText(field, text);
          pair.DestinationTable->SetKeyFields(toKey);
          target.Post();
        }
        // A missing source record blanks the destination only at the first meeting. If a unit
        // lacks the report in its first period and has 8 in the second, the cell goes empty and
        // then becomes 8; if it is missing in a later period, the sum so far stands.
        if (!source && !first)
          continue;
        // Worked out before the rewrite begins, because the sums read the destination's present
        // values.
        const auto fields = MergedFields(pair, source, target, first);
        taskmodel::RewriteCurrentRecord(target, [&] {
          for (const auto &[field, text] : fields)
            target.SetFieldText(field, text);
        });
      }
      // The first meeting alone lists the unit, so it appears once however many periods hold it.
      // The search comes after the pairs, as its unit record may only just have been appended.
      if (first && toUnitTable->LocateRecord(toKey))
        written.push_back(toUnitTable->Table().RecNo());
      if (progress) {
        progress->Step(0);
        // A stop here leaves partial sums and skips the recalculation. A new run starts with an
        // empty touched set, so it replaces those sums instead of adding to them.
        progress->CheckCancel();
      }
    }
  }
  // Formula cells were summed like other numbers, so they are recalculated once the sums are
  // final: a ratio of 0.5 in two periods has become 1, and from merged values 10 and 20 it is 0.5
  // again.
  RecalcMergedUnits(destination, toUnitTable->Table(), written, pairs, progress);
  return written;
}

} // namespace totals

/*
 * Joins the base units of several periods into tuples of one enterprise each and writes the tuples
 * to another data set under a single code per enterprise. Units are loaded into one list per
 * period. Up to three passes then sort the lists by a key and move complete tuples out of the
 * remaining units, so a later pass sees only what the earlier ones left. Loading, matching and
 * importing run in that order on one factory, as each step works on lists the step before has
 * filled. Record numbers kept at loading lead the import back to the source rows.
 */
#include "datatools/same_unit_match.h"

#include <algorithm>
#include <functional>

#include "datatools/data_set_copy.h"
#include "datatools/same_unit_filters.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_registration.h"
#include "units/records/record_appends.h"
#include "units/records/record_fields.h"
#include "units/records/record_keys.h"
#include "units/records/record_search.h"
#include "units/records/same_unit_dataset.h"

namespace datatools {

namespace {

using taskmodel::TRpDataset;

// A unit's key for one pass; empty: the unit takes no part in it.
using TMatchKey = std::function<std::string(const TBbqUser &)>;

void MatchMessage(lib::IProgress *progress, const std::string &text) {
  if (progress)
    progress->SetMessage(text);
}

// One pass: walks the driver list's units in key order and, for each, the
// first unit of equal key not yet taken in every other list; cursors only
// move forward. Tuples found move from `all` into `target`.
void JoinPeriodLists(TSameBbqUsers &all, TSameBbqUsers &target, const TMatchKey &key,
                     bool driverIsLatest, lib::IProgress *progress) {
  const std::size_t n = all.Lists.size();
  // With a single period each keyed unit would form a tuple by itself, so nothing is moved.
  if (n < 2)
    return;
  struct TKeyed {
    std::string Key;
    // Position in the period's own list; it stays valid because the lists are not changed until
    // all tuples are found.
    std::size_t Index;
  };
  std::vector<std::vector<TKeyed>> keyed(n);
  std::vector<std::vector<bool>> taken(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::vector<TBbqUser> &list = all.Lists[k];
    taken[k].assign(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string text = key(list[i]);
      if (!text.empty())
        keyed[k].push_back({std::move(text), i});
    }
    // Sorted keys let the cursors run forward once. Stability keeps units of equal key in list
    // order, so duplicates pair first with first and second with second.
    std::stable_sort(keyed[k].begin(), keyed[k].end(),
                     [](const TKeyed &a, const TKeyed &b) { return a.Key < b.Key; });
  }
  const std::size_t driver = driverIsLatest ? n - 1 : 0;
  std::vector<std::size_t> cursor(n, 0);
  std::vector<std::vector<std::size_t>> tuples;
  for (const TKeyed &unit : keyed[driver]) {
    lib::StepProgress(progress);
    std::vector<std::size_t> tuple(n);
    tuple[driver] = unit.Index;
    bool complete = true;
    for (std::size_t k = 0; k < n && complete; ++k) {
      if (k == driver)
        continue;
      // Driver keys ascend, so entries below the current key can be passed for good. With driver
      // keys A, B, B against A, B, C, the first B takes B; the second finds it taken, stops at C
      // and stays incomplete.
      std::size_t &c = cursor[k];
      const std::vector<TKeyed> &list = keyed[k];
      while (c < list.size() && (list[c].Key < unit.Key || taken[k][list[c].Index]))
        ++c;
      // A taken unit of the same key stays before the cursor only when
      // every later one of that key is taken too.
      std::size_t p = c;
      while (p < list.size() && list[p].Key == unit.Key && taken[k][list[p].Index])
        ++p;
      if (p >= list.size() || list[p].Key != unit.Key)
        complete = false;
      else
        tuple[k] = list[p].Index;
    }
    // Units are marked only for a complete tuple, so a unit missing from one period does not use
    // up its partners in the others.
    if (!complete)
      continue;
    for (std::size_t k = 0; k < n; ++k)
      taken[k][tuple[k]] = true;
    tuples.push_back(std::move(tuple));
  }
  // Each tuple is appended to all n target lists together, which keeps them parallel; the target
  // therefore needs the same periods as `all`.
  for (const std::vector<std::size_t> &tuple : tuples)
    for (std::size_t k = 0; k < n; ++k)
      target.Lists[k].push_back(all.Lists[k][tuple[k]]);
  // The units not taken keep their relative order, and the next pass starts from them.
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<TBbqUser> left;
    for (std::size_t i = 0; i < all.Lists[k].size(); ++i)
      if (!taken[k][i])
        left.push_back(std::move(all.Lists[k][i]));
    all.Lists[k] = std::move(left);
  }
}

std::string UnitCodeKey(const TBbqUser &unit) {
  return unit.UserId;
}

std::string UnitNameKey(const TBbqUser &unit) {
  return unit.UserName;
}

} // namespace

// Both vectors grow together, so Lists[k] holds the units of Periods[k].
void TSameBbqUsers::AddPeriod(const std::string &period) {
  Periods.push_back(period);
  Lists.emplace_back();
}

// Counts units, not tuples: 10 tuples over 3 periods give 30.
std::size_t TSameBbqUsers::TotalUnits() const {
  std::size_t total = 0;
  for (const std::vector<TBbqUser> &list : Lists)
    total += list.size();
  return total;
}

// Later tuples move down one position, so a caller removing several by position has to go from the
// highest down.
void TSameBbqUsers::DeleteTuple(std::size_t i) {
  for (std::vector<TBbqUser> &list : Lists)
    if (i < list.size())
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

void FindSameUnitMatches(const TSameBbhOption &option, TSameBbqUsers &all, TSameBbqUsers &full,
                         TSameBbqUsers &suspected, lib::IProgress *progress) {
  // The code pass goes first, so units paired by code have left `all` before the looser keys are
  // tried. With this pass off, units of equal code stay available to the passes below.
  if (option.MatchCode) {
    MatchMessage(progress, "计算完全同户...");
    JoinPeriodLists(all, full, UnitCodeKey, true, progress);
  }
  if (option.MatchLegalCode) {
    MatchMessage(progress, "查找疑似同户:企业法人码...");
    // A negative length counts as 0. With length 2 the code 110000123456 gives the key 123456, a
    // line break, 11. With 0 the region part is empty and only the legal-person part must agree.
    const std::size_t region = static_cast<std::size_t>(std::max(0, option.RegionPrefixLength));
    // The legal-person part first, then the region the codes must share.
    const TMatchKey legal = [region](const TBbqUser &unit) {
      if (unit.UserId.size() <= LegalCodeStart)
        return std::string();
      return unit.UserId.substr(LegalCodeStart) + '\n' + unit.UserId.substr(0, region);
    };
    JoinPeriodLists(all, suspected, legal, false, progress);
  }
  if (option.MatchName) {
    MatchMessage(progress, "查找疑似同户:企业名称...");
    JoinPeriodLists(all, suspected, UnitNameKey, true, progress);
  }
  MatchMessage(progress, "查找完成!");
}

TSameBbhCalcFactory::TSameBbhCalcFactory(taskmodel::TTask &task) : task_(task) {}

// Nothing here clears the three structures, so a second call would add the periods again: one
// factory serves one load. The periods are not sorted, and later steps take the last one as the
// latest.
void TSameBbhCalcFactory::LoadPeriodUnits() {
  const std::string path = ReportFolderOf(task_, Option.DatasetName, task_.UnitReportName) +
                           task_.UnitReportName + ".dbf";
  if (!fs::FileExists(path))
    throw rtl::Exception(DataSetCannotOpenText);
  // The task's table engine is used when there is one, otherwise a local one, declared before the
  // table so that it outlives it.
  xbase::Code4 *engine = task_.DataSets().TableEngine();
  xbase::Code4 own;
  TRpDataset table(engine ? *engine : own);
  table.OpenFile(path);
  table.SetTag(taskmodel::MainIndexTag);
  for (const std::string &period : Option.Periods) {
    // All three structures get the same periods because the passes address them by the same list
    // number.
    all_.AddPeriod(period);
    full_.AddPeriod(period);
    suspected_.AddPeriod(period);
    // The dashes are dropped for display only: 2020-03 is shown as 202003, while the search key is
    // built from the period as given.
    std::string shown = period;
    shown.erase(std::remove(shown.begin(), shown.end(), '-'), shown.end());
    MatchMessage(Progress, "正在扫描" + shown);
    const std::string key = units::PadBbqKey(period);
    for (bool found = units::SeekRecordKey(table, key); found; found = table.SeekNext(key)) {
      lib::StepProgress(Progress);
      if (units::GetRecordBtype(table) != "0")
        continue;
      // RecNo is how ImportMatches finds the source row again, so it holds only while the table
      // keeps its record numbering.
      all_.Lists.back().push_back(
          {units::GetRecordUserId(table), "0", units::GetRecordUserName(table), table.RecNo()});
    }
  }
}

// Filters apply to the suspected tuples only; full matches rest on their equal codes.
void TSameBbhCalcFactory::FindMatches() {
  FindSameUnitMatches(Option, all_, full_, suspected_, Progress);
  if (Option.Filters.empty())
    return;
  // The values are read through the window's unit table, which must be
  // the table the units were loaded from.
  if (!gbk::SameText(Option.DatasetName, task_.DataSetName))
    throw rtl::Exception("数据集:" + Option.DatasetName + FilterSourceNotCurrentTail);
  // The values must be there before pruning, which drops tuples having a unit without values.
  ComputeFilterValues(suspected_, TaskFilterEvaluator(task_, Option.Filters), Progress);
  PruneByFilters(Option, suspected_, Progress);
}

void TSameBbhCalcFactory::ImportMatches(const std::string &target) {
  if (task_.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyText);
  // The target is emptied below; if it were the source set, the records to be copied would be
  // lost.
  if (gbk::SameText(target, Option.DatasetName))
    throw rtl::Exception(units::SameUnitSelfText);
  if (target.empty() || !IsUserDatasetFolder(task_.Paths().DataRootPath(), target))
    throw rtl::Exception(SameUnitTargetMissingText + target);
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
  if (!unitReport)
    throw rtl::Exception(SameUnitTargetMissingText + target);
  xbase::Code4 *engine = task_.DataSets().TableEngine();
  xbase::Code4 own;
  xbase::Code4 &tables = engine ? *engine : own;
  TRpDataset source(tables);
  source.OpenFile(ReportFolderOf(task_, Option.DatasetName, task_.UnitReportName) +
                  task_.UnitReportName + ".dbf");
  TRpDataset written(tables);
  taskmodel::TReportTableOptions options;
  options.UnitCodeWidth = task_.Options().Option.UnitCodeWidth();
  options.DbVersion = task_.Options().DbVersion;
  taskmodel::OpenOrCreateReportTable(
      *unitReport, options, written,
      task_.Paths().DataRootPath() + target + "\\" + task_.UnitReportName + ".dbf", false);
  MatchMessage(Progress, "正在初始化同户数据集,请稍候....");
  units::DeleteAllRecords(written);
  for (TSameBbqUsers *tuples : {&full_, &suspected_}) {
    // Without loaded periods there is no last list to take the codes from.
    if (tuples->Lists.empty())
      continue;
    const std::vector<TBbqUser> &latest = tuples->Lists.back();
    for (const std::vector<TBbqUser> &list : tuples->Lists)
      for (std::size_t j = 0; j < list.size(); ++j) {
        lib::StepProgress(Progress);
        // A record that cannot be reached is left out for its period alone; the tuple's other
        // periods are still written.
        if (!source.GotoBookmark(list[j].RecNo))
          continue;
        written.AppendStart(true, true);
        units::CopyRecordFields(written, source);
        // Set after the copy, so the copied fields cannot bring the period's own code back. A unit
        // coded A1 in an early period and A2 in the latest is written as A2 in both; position j
        // fits because the lists are parallel.
        units::SetRecordUserId(written, latest[j].UserId);
        written.Post();
      }
  }
  written.Flush();
  const taskmodel::TRegisterInfo &reg = task_.RegInfo;
  // The mark comes last, so an exception while copying leaves the user info file unwritten.
  taskmodel::WriteUserInfoFile(task_.Paths().UserInfoPath(target), reg.UpId, reg.UserId,
                               reg.UserName, reg.TYSHXYDM, reg.NSRSBH, true);
  MatchMessage(Progress, "完成!");
}

} // namespace datatools

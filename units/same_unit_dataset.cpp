/*
 * Copies from one unit table to another the records of the units found in every one of a list of
 * periods. BuildSameUnitDataSet works in two passes: the first builds a map of unit keys per
 * period, each narrowed by the one before, and the second copies by the record numbers those maps
 * hold. The task-level entry points resolve the linked set, gather paths, widths and callbacks
 * into a TSameUnitBuild and pass it on, so the build itself knows nothing of the task. Source and
 * target tables share one engine.
 */
#include "units/records/same_unit_dataset.h"

#include <map>

#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/units/unit_records.h"
#include "units/record_helpers.h"

namespace units {

namespace {

using taskmodel::TRpDataset;

constexpr const char *kSameUnitScanText = "正在扫描";
constexpr const char *kSameUnitScanTailText = "记录...";
constexpr const char *kSameUnitCopyText = "正在拷贝记录...";

// Unit key -> record number in the source, first record of a key kept.
using TSameUnitKeys = std::map<std::string, long>;

// DataRoot must already end in a backslash: "X\data\" with set "S" and table "T" gives
// "X\data\S\T.dbf".
std::string SameUnitTablePath(const TSameUnitBuild &build, const std::string &set) {
  return build.DataRoot + set + "\\" + build.UnitTableName + ".dbf";
}

void SameUnitMessage(lib::IProgress *progress, const std::string &text) {
  if (progress) {
    progress->SetMessage(text);
    progress->SetPosition(0, 0);
  }
}

// The number of records is not known beforehand, so the bar starts again from 0 whenever it has
// reached its maximum.
void SameUnitStep(lib::IProgress *progress) {
  if (progress && progress->GetPosition(0) >= progress->GetMax(0))
    progress->SetPosition(0, 0);
  StepProgress(progress);
}

// A record number that cannot be reached is skipped without an error. The user id is set after the
// field copy, which would otherwise overwrite the upper-case form.
void CopySameUnitRecord(TRpDataset &target, TRpDataset &source, long recNo) {
  if (!source.GotoBookmark(recNo))
    return;
  target.AppendStart(true, true);
  CopyRecordFields(target, source);
  SetRecordUserId(target, gbk::UpperCase(GetRecordUserId(source)));
  target.Post();
}

} // namespace

void BuildSameUnitDataSet(const TSameUnitBuild &build, xbase::Code4 &engine,
                          const std::string &source, const std::string &target,
                          std::vector<std::string> periods) {
  // Building a set over itself would delete the records it reads.
  if (gbk::SameText(source, target))
    throw rtl::Exception(SameUnitSelfText);
  lib::IProgress *progress = build.Progress;
  if (progress) {
    progress->SetCaption(BuildingSameUnitSetText);
    progress->SetRange(0, 100, 1, 0);
  }
  TRpDataset src(engine);
  src.OpenFile(SameUnitTablePath(build, source));
  // The seeks below search by period on this tag, so it has to be selected before the first of
  // them.
  src.SetTag(taskmodel::MainIndexTag);
  TRpDataset dst(engine);
  build.OpenTarget(dst, SameUnitTablePath(build, target));

  // The list is this function's own copy, so filling it leaves the caller's untouched. If the
  // source holds no periods it stays empty, and the target is emptied with nothing copied into it.
  if (periods.empty()) {
    rtl::TStringList found;
    taskmodel::CollectTablePeriods(src, build.BbqKind, found);
    for (int i = 0; i < found.Count(); ++i)
      periods.push_back(found[i]);
  }
  // Everything that can refuse the build is checked before the target's
  // records go.
  for (const std::string &period : periods)
    if (!src.Seek(PadBbqKey(period)))
      throw rtl::Exception(); // silent cancel
  // Field numbers start at 1. Only the target's fields are looked up, so extra fields in the
  // source do no harm.
  for (int i = 1; i <= dst.FieldCount(); ++i) {
    const std::string name = dst.FieldAt(i)->name;
    if (!src.Fields().FieldByName(name))
      throw rtl::Exception(MissingFieldText + name);
  }
  DeleteAllRecords(dst);

  std::vector<TSameUnitKeys> keys(periods.size());
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const std::string caption = build.PeriodCaption ? build.PeriodCaption(periods[i]) : periods[i];
    SameUnitMessage(progress, kSameUnitScanText + caption + kSameUnitScanTailText);
    const std::string key = PadBbqKey(periods[i]);
    for (bool found = src.Seek(key); found; found = src.SeekNext(key)) {
      // The type is part of the key, so one id with two types counts as two units; upper case lets
      // ids that differ only in case match across periods.
      const std::string unit =
          gbk::UpperCase(PadUserIdKey(GetRecordUserId(src), build.UnitCodeWidth) +
                         PadBtypeKey(GetRecordBtype(src)));
      // Each map admits only units present in the previous one. With A, B, C in the first period,
      // B, C, D in the second and A, C in the third, the maps hold A, B, C, then B, C, then C. The
      // last map is therefore the set common to all periods. emplace keeps the first record when a
      // key repeats within a period.
      if (i == 0 || keys[i - 1].count(unit))
        keys[i].emplace(unit, src.RecNo());
      SameUnitStep(progress);
    }
  }

  SameUnitMessage(progress, kSameUnitCopyText);
  // keys has one map per period, and back() on an empty vector is undefined.
  if (!periods.empty()) {
    const TSameUnitKeys &last = keys.back();
    // The last period goes first, then the others in list order: P1, P2, P3 are appended as P3,
    // P1, P2, each sorted by unit key.
    for (const auto &[unit, recNo] : last) {
      CopySameUnitRecord(dst, src, recNo);
      SameUnitStep(progress);
    }
    for (std::size_t i = 0; i + 1 < periods.size(); ++i)
      for (const auto &[unit, recNo] : last) {
        // Earlier maps may still hold units that dropped out later, so the loop runs over the last
        // map and uses this one only to find the period's own record number.
        const auto it = keys[i].find(unit);
        if (it != keys[i].end()) {
          CopySameUnitRecord(dst, src, it->second);
          SameUnitStep(progress);
        }
      }
  }
  dst.Flush();
  const taskmodel::TUserInfo &own = build.OwnUnit;
  taskmodel::WriteUserInfoFile(build.DataRoot + target + "\\Userinfo.ini", own.UpId, own.UserId,
                                own.UserName, own.TYSHXYDM, own.NSRSBH, true);
}

std::string SameUnitSourceOf(const taskmodel::TTask &task, const std::string &target) {
  const std::string source = task.DataSets().LinkedDataSetOf(target);
  if (!fs::DirectoryExists(task.Paths().DataRootPath() + source))
    throw rtl::Exception(std::string(LinkedSetMissingText) + source + LinkedSetMissingTailText);
  return source;
}

namespace {

// The result must not outlive the task: PeriodCaption holds a reference to it and OpenTarget a
// plain pointer to its unit report, while the table options are copied.
TSameUnitBuild SameUnitBuildOf(taskmodel::TTask &task, lib::IProgress *progress) {
  TSameUnitBuild build;
  build.DataRoot = task.Paths().DataRootPath();
  // The cast gives null both for a missing unit report and for one of another type, and either
  // refuses the build.
  auto *unitReport = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().UnitReport());
  if (!unitReport)
    throw rtl::Exception(std::string(MissingFieldText) + task.UnitReportName);
  build.UnitTableName = unitReport->Name();
  build.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  build.BbqKind = task.BbqKind;
  const taskmodel::TRegisterInfo &reg = task.RegInfo;
  build.OwnUnit = {reg.UpId, reg.UserId, reg.UserName, reg.TYSHXYDM, reg.NSRSBH};
  build.PeriodCaption = [&task](const std::string &code) {
    return task.Context().BbqCaption(code);
  };
  taskmodel::TReportTableOptions options;
  options.UnitCodeWidth = build.UnitCodeWidth;
  options.DbVersion = task.Options().DbVersion;
  build.OpenTarget = [unitReport, options](TRpDataset &table, const std::string &path) {
    taskmodel::OpenOrCreateReportTable(unitReport->Report(), options, table, path, false);
  };
  build.Progress = progress;
  return build;
}

void RunSameUnitBuild(taskmodel::TTask &task, const std::string &target,
                      const std::vector<std::string> &periods, lib::IProgress *progress) {
  // Resolved first, so a missing linked folder raises before any table is opened.
  const std::string source = SameUnitSourceOf(task, target);
  const TSameUnitBuild build = SameUnitBuildOf(task, progress);
  xbase::Code4 *engine = task.DataSets().TableEngine();
  // Stands in when the task has no table engine; declared here, it outlives the tables opened on
  // it during the build.
  xbase::Code4 own;
  BuildSameUnitDataSet(build, engine ? *engine : own, source, target, periods);
}

} // namespace

void BuildSameBbhDataset(taskmodel::TTask &task, const std::string &source,
                         const std::string &target, lib::IProgress *progress) {
  (void)source; // a same-unit set is always built from its linked set
  // The empty list stands for every period in the source table; the list variant behaves the same
  // when given an empty one.
  RunSameUnitBuild(task, target, {}, progress);
}

void BuildSameBbhDatasetFromList(taskmodel::TTask &task, const std::string &target,
                                 const std::vector<std::string> &periods,
                                 lib::IProgress *progress) {
  RunSameUnitBuild(task, target, periods, progress);
}

} // namespace units

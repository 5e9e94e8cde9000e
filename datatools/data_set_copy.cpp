/*
 * Copies units between data sets table by table, and creates, empties and classifies the folders
 * that hold them. CopyDataSets checks the job and runs one TSetCopier over its sources; the copier
 * pairs each report's source and target table and decides unit by unit, from the target's
 * unit-list table, whether to write. Three modes write straight into the target folder, while
 * ReplaceWholeSet fills a scratch folder that SwapInBuiltSet puts in place afterwards. Tables run
 * on the task's engine when it has one, otherwise on an engine local to the operation, and
 * CopiedReportsOf fixes which reports take part and in what order.
 */
#include "datatools/data_set_copy.h"

#include <memory>
#include <set>

#include "common/files/folder_tree.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/desktop/desktop_files.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"
#include "units/list/unit_list_transfer.h"
#include "units/records/record_fields.h"
#include "units/records/record_search.h"
#include "units/records/unit_record_copy.h"

namespace datatools {

namespace {

using taskmodel::TRpDataset;

// Where a replacing copy builds the new set: beside the data folder, so a
// scratch left by a killed program is never listed as a data set.
constexpr const char *kCopyScratchFolder = "tempdataset\\";
constexpr const char *kCopyScratchNew = ".new";

// Copying, creating, swapping and emptying all take their options from here, so the key width used
// for seeking agrees with the one the tables are built with.
taskmodel::TReportTableOptions CopyTableOptions(const taskmodel::TTask &task) {
  taskmodel::TReportTableOptions options;
  options.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  options.DbVersion = task.Options().DbVersion;
  return options;
}

// One report's source and target table during a copy.
struct TCopyPair {
  // Points at a report the task keeps, so a pair must not outlive the task; the two tables belong
  // to the pair.
  const taskmodel::TReport *Report = nullptr;
  std::unique_ptr<TRpDataset> Source; // null: the source set has no table
  std::unique_ptr<TRpDataset> Target;
};

// The reports that keep a table, the unit-list report first.
std::vector<const taskmodel::TReport *> CopiedReportsOf(const taskmodel::TTask &task) {
  std::vector<const taskmodel::TReport *> reports;
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!unitReport)
    throw rtl::Exception("找不到报表:" + task.UnitReportName);
  reports.push_back(unitReport);
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    // The unit-list report may also stand in DataReports; skipping it there keeps it from being
    // opened and copied twice. Reports without a file report and those of the two kinds named here
    // are passed over.
    if (!report || report == unitReport || report->Kind == taskmodel::rkFormatCalc ||
        report->Kind == taskmodel::rkView)
      continue;
    reports.push_back(report);
  }
  return reports;
}

// Copies the units of one source set into the target folder.
class TSetCopier {
public:
  // The job is held by reference, so it has to outlive the copier.
  TSetCopier(taskmodel::TTask &task, xbase::Code4 &engine, const TDataSetCopyJob &job)
      : task_(task), engine_(engine), job_(job), options_(CopyTableOptions(task)), ask_(job.Ask) {}

  // Opens every pair first, then walks the units of the source's unit-list table and returns how
  // many were written. The pairs are local, so the tables of one source are released before the
  // next source starts and before a finished scratch folder is moved.
  int CopySource(const std::string &source, const std::string &targetFolder, bool firstSource) {
    std::vector<TCopyPair> pairs;
    for (const taskmodel::TReport *report : CopiedReportsOf(task_)) {
      TCopyPair pair;
      pair.Report = report;
      // The source path goes through ReportFolderOf and may lead into a linked set, while the
      // target path is always the target folder itself. A copied same-unit set therefore ends up
      // with all its tables in one folder.
      const std::string from = ReportFolderOf(task_, source, report->Name) + report->Name + ".dbf";
      if (fs::FileExists(from)) {
        pair.Source = std::make_unique<TRpDataset>(engine_);
        pair.Source->OpenFile(from);
        pair.Source->SetTag(taskmodel::MainIndexTag);
      }
      // The target table is opened or created even when the source has none, so the target gets a
      // table for every copied report.
      pair.Target = std::make_unique<TRpDataset>(engine_);
      taskmodel::OpenOrCreateReportTable(*report, options_, *pair.Target,
                                         targetFolder + report->Name + ".dbf", false);
      pairs.push_back(std::move(pair));
    }
    // Without a unit-list table there are no keys to copy by; the target tables made above stay,
    // and the source counts as zero units.
    TRpDataset *units = pairs.front().Source.get();
    if (!units)
      return 0;
    std::vector<long> records;
    // Record numbers mean something only in the table they were taken from, so the later sources
    // of a merge are read in full.
    if (firstSource && !job_.UnitRecords.empty()) {
      records = job_.UnitRecords;
    } else {
      // The numbers are gathered before any unit is copied, so the searches CopyUnit makes in the
      // source tables cannot disturb this walk.
      for (units->First(); !units->Eof(); units->Next())
        records.push_back(units->RecNo());
    }
    int copied = 0;
    for (long recNo : records) {
      lib::StepProgress(job_.Progress);
      // A record number the table cannot go to is skipped and not counted, though its progress
      // step has already been taken.
      if (!units->GotoBookmark(recNo))
        continue;
      if (CopyUnit(pairs, *units))
        ++copied;
    }
    for (TCopyPair &pair : pairs)
      pair.Target->Flush();
    return copied;
  }

private:
  // Called only for a unit the target already holds. AppendMissingOnly and any unknown mode fall
  // to the default and keep the target's unit, as does the asking mode when no question object was
  // given.
  bool ShouldOverwrite(const std::string &name) {
    switch (job_.Mode) {
    case OverwriteExisting:
    case ReplaceWholeSet:
      return true;
    case AskBeforeOverwrite:
      return ask_ && ask_->Confirm(units::UnitDataExistsQuestion(name));
    default:
      return false;
    }
  }

  // Copies the current record of the unit table and the records with the same key in every other
  // source table. The result is true once per unit, not per table, so a unit written from two
  // sources of a merge counts twice.
  bool CopyUnit(std::vector<TCopyPair> &pairs, TRpDataset &units) {
    const int width = options_.UnitCodeWidth;
    // The key and the name are read out before any table is moved, because the unit table is
    // itself the first source in the loop below.
    const taskmodel::TReportRecordKey key{units::GetRecordBbq(units),
                                          units::GetRecordUserId(units),
                                          units::GetRecordBtype(units),
                                          {},
                                          {}};
    const std::string name = units::GetRecordUserName(units);
    TRpDataset &targetUnits = *pairs.front().Target;
    // Presence is judged by the unit-list table alone. That table also holds what earlier sources
    // of the same job wrote, so in a merge with AppendMissingOnly the first source holding a unit
    // wins.
    bool present = false;
    {
      taskmodel::TRpPositionScope keep(targetUnits);
      present = taskmodel::SeekUnitKeyInTable(targetUnits, key.Bbq, key.UnitId, key.Btype, width);
    }
    if (present && !ShouldOverwrite(name))
      return false;
    for (TCopyPair &pair : pairs) {
      if (!pair.Source)
        continue;
      TRpDataset &source = *pair.Source;
      taskmodel::TRpPositionScope keep(source);
      // A fixed report the unit has not filled leaves the target's record.
      if (!pair.Report->IsPlanar() && pair.Report != pairs.front().Report &&
          taskmodel::UnitRecordNumbers(source, key.Bbq, key.UnitId, key.Btype, width).empty())
        continue;
      taskmodel::CopyUnitRecordToDataSet(*pair.Report, source, *pair.Target, key, width);
    }
    return true;
  }

  taskmodel::TTask &task_;
  xbase::Code4 &engine_;
  const TDataSetCopyJob &job_;
  taskmodel::TReportTableOptions options_;
  units::TOverwriteQuestion *ask_;
};

// Puts one table the copy built in the target's place. An existing table's
// files are replaced through the engine's journal, in place, so a stop at
// any point leaves the old table or the new one, whole, and another program
// holding the table open reads the new records through its handles; a
// missing one takes the built files, the table file last.
void ReplaceSetTable(xbase::Code4 &engine, const taskmodel::TReport &report,
                     const taskmodel::TReportTableOptions &options, const std::string &builtPath,
                     const std::string &targetPath) {
  // The existence test looks at the .dbf alone, so moving it last means a table counts as present
  // only once its companion files are there. Cutting four characters relies on both paths ending
  // in \".dbf\".
  if (!fs::FileExists(targetPath)) {
    const std::string builtBase = builtPath.substr(0, builtPath.size() - 4);
    const std::string targetBase = targetPath.substr(0, targetPath.size() - 4);
    for (const char *ext : {".fpt", ".cdx", ".dbf"})
      if (fs::FileExists(builtBase + ext) && !fs::RenameFile(builtBase + ext, targetBase + ext))
        throw rtl::Exception(ReplaceSwapFailedText + targetPath + EmptyLockedText);
    return;
  }
  // The new structure comes from the report's definition, not from the old target file.
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  taskmodel::BuildReportStructure(report, options, fields, tags);
  TRpDataset built(engine);
  built.OpenFile(builtPath);
  taskmodel::ReplaceTableFiles(engine, targetPath, fields, tags, [&](xbase::Data4 &table) {
    // Each record is started, blanked and only then filled, so a field that the built table does
    // not supply stays blank instead of holding leftover buffer contents.
    for (built.First(); !built.Eof(); built.Next()) {
      xbase::CheckEngineResult(engine, table.AppendStart(false));
      xbase::CheckEngineResult(engine, table.Blank());
      taskmodel::CopyRecordFields(table, *built.Handle());
      if (table.Append() != 0)
        xbase::RaisePendingEngineError(engine, xbase::e4append);
    }
  });
}

// Puts the set built aside in the target's place: a target that does not
// exist yet takes the folder whole, an existing one each table in turn.
void SwapInBuiltSet(taskmodel::TTask &task, xbase::Code4 &engine, const std::string &built,
                    const std::string &target) {
  // With no target folder there is nothing to preserve, so one rename is enough and the scratch
  // folder is gone with it.
  if (!fs::DirectoryExists(target)) {
    if (!fs::RenameFile(built, target))
      throw rtl::Exception(ReplaceSwapFailedText + target + EmptyLockedText);
    return;
  }
  const taskmodel::TReportTableOptions options = CopyTableOptions(task);
  // Tables are swapped one by one, so an exception here leaves the earlier reports new and the
  // later ones old; the scratch folder is then removed by CopyDataSets.
  for (const taskmodel::TReport *report : CopiedReportsOf(task))
    ReplaceSetTable(engine, *report, options, built + "\\" + report->Name + ".dbf",
                    target + "\\" + report->Name + ".dbf");
  taskmodel::DeletePathSilently(built);
}

// Refuses a set name that would leave the data folder.
void RequireFolderName(const std::string &name) {
  if (!taskmodel::TTaskDataSets::IsFolderDataSetName(name))
    throw rtl::Exception("\"" + name + "\"" + InvalidSetNameText);
}

} // namespace

bool IsSystemDataSetName(const std::string &name) {
  for (const char *reserved : {"main", "main_ph", "main_ss"})
    if (gbk::SameText(name, reserved))
      return true;
  return false;
}

// Each table is opened only long enough to be created or adapted and is released at the end of its
// turn. The local engine is declared ahead of the loop so that it outlives them.
void CreateDataSetTables(taskmodel::TTask &task, const std::string &name) {
  const std::string folder = task.Paths().DataRootPath() + name + "\\";
  common::ForceDirectoryPath(folder);
  xbase::Code4 *engine = task.DataSets().TableEngine();
  xbase::Code4 own;
  for (const taskmodel::TReport *report : CopiedReportsOf(task)) {
    TRpDataset table(engine ? *engine : own);
    taskmodel::OpenOrCreateReportTable(*report, CopyTableOptions(task), table,
                                       folder + report->Name + ".dbf", false);
  }
}

// For example, with current set \"A\" being a same-unit set linked to \"B\", both \"a\" and \"b\"
// are in use; with an ordinary \"A\" only \"a\" is.
bool IsDataSetInUse(const taskmodel::TTask &task, const std::string &name) {
  if (gbk::SameText(name, task.DataSetName))
    return true;
  const taskmodel::TTaskDataSets &sets = task.DataSets();
  return sets.IsSameUnitSetName(task.DataSetName) &&
         gbk::SameText(name, sets.LinkedDataSetOf(task.DataSetName));
}

// The root and the name are joined as they are, so the root must end with its separator. The empty
// name is refused first, since it would otherwise test the root folder itself.
bool IsUserDatasetFolder(const std::string &dataRoot, const std::string &name) {
  return !name.empty() && !IsSystemDataSetName(name) && fs::DirectoryExists(dataRoot + name);
}

std::vector<std::string> KeepSameBbhDatasets(const taskmodel::TTask &task,
                                             const std::vector<std::string> &names) {
  std::vector<std::string> kept;
  for (const std::string &name : names)
    if (task.DataSets().IsSameUnitSetName(name))
      kept.push_back(name);
  return kept;
}

std::vector<std::string> DropSameBbhDatasets(const taskmodel::TTask &task,
                                             const std::vector<std::string> &names) {
  std::vector<std::string> kept;
  for (const std::string &name : names)
    if (!task.DataSets().IsSameUnitSetName(name))
      kept.push_back(name);
  return kept;
}

// For a same-unit set \"A\" linked to \"B\", the unit-list report gives the folder of \"A\" and
// any other report the folder of \"B\". The link is looked up only for same-unit sets.
std::string ReportFolderOf(const taskmodel::TTask &task, const std::string &set,
                           const std::string &reportName) {
  const taskmodel::TTaskDataSets &sets = task.DataSets();
  std::string folder = set;
  if (!gbk::SameText(reportName, task.UnitReportName) && sets.IsSameUnitSetName(set))
    folder = sets.LinkedDataSetOf(set);
  return task.Paths().DataRootPath() + folder + "\\";
}

std::vector<long> UnitsToCopy(taskmodel::TTask &task, const std::vector<long> &selected) {
  const taskmodel::TTaskContext &c = task.Context();
  // A single selected record does not itself become the result: the current unit and its subtree
  // are taken, which is why the current unit's type is tested here.
  if (selected.size() == 1 && c.CurrentBtype != "9")
    throw rtl::Exception(SummaryOnlyCopyText);
  if (selected.size() >= 2)
    return selected;
  xbase::Code4 *engine = task.DataSets().TableEngine();
  xbase::Code4 own;
  TRpDataset units(engine ? *engine : own);
  const std::string path =
      ReportFolderOf(task, task.DataSetName, task.UnitReportName) + task.UnitReportName + ".dbf";
  std::vector<long> records;
  if (!fs::FileExists(path))
    return records;
  units.OpenFile(path);
  units.SetTag(taskmodel::MainIndexTag);
  const int width = task.Options().Option.UnitCodeWidth();
  // The current unit goes in first and its descendants follow, all from the same open table, so
  // the numbers are comparable when duplicates are dropped.
  if (taskmodel::SeekUnitKeyInTable(units, c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, width))
    records.push_back(units.RecNo());
  taskmodel::CollectChildUnitRecords(units, c.CurrentBbq, c.CurrentUnitId, true, width, records);
  // A loop in the tree may bring the current unit back as its own child.
  std::set<long> seen;
  // The first occurrence keeps its place: records 5, 8, 9, 5 become 5, 8, 9.
  std::vector<long> unique;
  for (long recNo : records)
    if (seen.insert(recNo).second)
      unique.push_back(recNo);
  return unique;
}

int CopyDataSets(taskmodel::TTask &task, const TDataSetCopyJob &job) {
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyText);
  // Tested before the sources are looked at, so a set in use is refused even when the job would
  // have had nothing to copy.
  if (job.Mode == ReplaceWholeSet && IsDataSetInUse(task, job.Target))
    throw rtl::Exception("数据集:" + job.Target + ReplaceInUseText);
  std::vector<std::string> sources;
  for (const std::string &source : job.Sources)
    if (!gbk::SameText(source, job.Target))
      sources.push_back(source);
  if (sources.empty() || job.Target.empty())
    return 0;
  // A set is a folder of the data folder, whatever name a caller passes.
  RequireFolderName(job.Target);
  for (const std::string &source : sources)
    RequireFolderName(source);
  const std::string dataRoot = task.Paths().DataRootPath();
  const std::string targetFolder = dataRoot + job.Target;
  xbase::Code4 *taskEngine = task.DataSets().TableEngine();
  xbase::Code4 own;
  xbase::Code4 &engine = taskEngine ? *taskEngine : own;

  // These modes write into the live target, so an exception leaves the units copied so far in
  // place.
  if (job.Mode != ReplaceWholeSet) {
    common::ForceDirectoryPath(targetFolder);
    TSetCopier copier(task, engine, job);
    int copied = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
      copied += copier.CopySource(sources[i], targetFolder + "\\", i == 0);
    return copied;
  }

  // For target \"A\" this is tempdataset\\A.new under the task folder. Leftovers of an earlier run
  // are deleted first, since existing tables would be opened rather than created and their units
  // would end up in the new set.
  const std::string built =
      task.Paths().TaskFolder() + kCopyScratchFolder + job.Target + kCopyScratchNew;
  taskmodel::DeletePathSilently(built);
  common::ForceDirectoryPath(built);
  int copied = 0;
  try {
    TSetCopier copier(task, engine, job);
    for (std::size_t i = 0; i < sources.size(); ++i)
      copied += copier.CopySource(sources[i], built + "\\", i == 0);
  } catch (...) {
    // The old target has not been touched: only the scratch goes.
    taskmodel::DeletePathSilently(built);
    throw;
  }
  // By now the copier and its tables are gone, so no handle of this copy holds the scratch files
  // while they are moved or read back.
  try {
    SwapInBuiltSet(task, engine, built, targetFolder);
  } catch (...) {
    taskmodel::DeletePathSilently(built);
    throw;
  }
  return copied;
}

void EmptyDataset(taskmodel::TTask &task, const std::string &name) {
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyText);
  RequireFolderName(name);
  const bool inUse = IsDataSetInUse(task, name);
  // A copy, not a reference, because the guard below needs the name after the task's sets have
  // been switched.
  const std::string current = task.DataSetName;
  taskmodel::TTaskDataSets &sets = task.DataSets();
  if (inUse)
    sets.SwitchDataSetQuietly(current);
  // The task's tables are opened again on every way out.
  struct TReopen {
    taskmodel::TTaskDataSets &Sets;
    const std::string &Set;
    bool Active;
    // Runs while an exception from the emptying may be on its way out; letting a second one leave
    // a destructor would end the program.
    ~TReopen() {
      if (!Active)
        return;
      try {
        Sets.SelectDataSet(Set);
      } catch (const rtl::Exception &) {
        // Trying: the caller's own switch afterwards says what fails.
      }
    }
  } reopen{sets, current, inUse};
  // The path uses the set's own folder and not ReportFolderOf, so emptying a same-unit set leaves
  // the tables of its linked set alone.
  const std::string folder = task.Paths().DataRootPath() + name + "\\";
  xbase::Code4 *engine = sets.TableEngine();
  xbase::Code4 own;
  const taskmodel::TReportTableOptions options = CopyTableOptions(task);
  for (const taskmodel::TReport *report : CopiedReportsOf(task)) {
    const std::string path = folder + report->Name + ".dbf";
    // A table the set does not have is not created here.
    if (!fs::FileExists(path))
      continue;
    // Replaced in place through the engine's journal: a stop leaves the
    // old records or none, and another program holding the table reads
    // it empty rather than the deleted file's records.
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    taskmodel::BuildReportStructure(*report, options, fields, tags);
    try {
      // No fill callback is passed, so nothing is appended to the new table. The first failure
      // ends the loop, and the tables before it stay empty.
      taskmodel::ReplaceTableFiles(engine ? *engine : own, path, fields, tags, nullptr);
    } catch (const rtl::Exception &) {
      throw rtl::Exception(EmptyFailedText + path + EmptyLockedText);
    }
  }
}

} // namespace datatools

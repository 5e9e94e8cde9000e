/*
 * Rewrites a task's tables one at a time, each through the same chain: claim the table, copy it to
 * a backup, work out the current field and tag layout, then fill a new table from the backup's
 * rows. PackSelected drives the run and picks the unit list or a report table for each item. The
 * unit list departs from the chain: it is backed up first and claimed only if its own upgrade
 * fails. All steps share one engine, so an error code left by a failed open has to be cleared
 * before the next step, and one progress object, which may be null.
 */
#include "exchange/maintenance/reorganise_task.h"

#include <algorithm>
#include <memory>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "exchange/maintenance/raw_records.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/data4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/list/user_list.h"
#include "units/logs/unit_logs.h"

namespace exchange::maintenance {

namespace {

// Index and memo share the table's base name, so swapping the extension finds them both beside the
// table and beside its backup.
constexpr const char *kTableIndexExt = ".CDX";
constexpr const char *kTableMemoExt = ".FPT";

std::string MoveFailedText(const std::string &path) {
  return CannotMoveFileText + path + "\r\n" + FileMayBeOpenText;
}

// Opens the table for this run alone. Another program holding it open is
// refused before anything is written; a table the engine cannot read at
// all gives nullptr and is rebuilt from its bytes all the same.
std::unique_ptr<taskmodel::TRpDataset> ClaimReorganisedTable(xbase::Code4 &engine,
                                                             const std::string &path) {
  auto table = std::make_unique<taskmodel::TRpDataset>(engine);
  table->TableName = path;
  table->Exclusive = true;
  try {
    table->Open();
    return table;
  } catch (const rtl::Exception &) {
    // The probe below and the later rebuild use the same engine, so the code left by this failed
    // open must not reach them.
    engine.ErrorCodeSet(0);
  }
  // The second try asks for no exclusive use. If it succeeds the file is readable, so the first
  // open can only have failed because the table is in use elsewhere.
  taskmodel::TRpDataset probe(engine);
  probe.TableName = path;
  bool opens = false;
  try {
    probe.Open();
    opens = true;
    probe.Close();
  } catch (const rtl::Exception &) {
    // Unreadable in every mode: a damaged table, not a held one.
    engine.ErrorCodeSet(0);
  }
  // Thrown outside the try block, since the handler above would otherwise swallow it and report
  // the held table as a damaged one.
  if (opens)
    throw rtl::Exception(MoveFailedText(path));
  return nullptr;
}

// Copies the table with its index and memo file over an earlier backup of
// that name; only the table's own copy must succeed.
void BackupTableFiles(const std::string &path, const std::string &backup) {
  // Companions of the earlier backup go first. If the table no longer has a memo file, nothing
  // would overwrite the old ".FPT" and it would end up paired with a newer table.
  for (const char *ext : {kTableIndexExt, kTableMemoExt})
    fs::DeleteFile(common::ChangeFileExt(backup, ext));
  fs::DeleteFile(backup);
  if (!fs::CopyFile(path, backup))
    throw rtl::Exception(MoveFailedText(path));
  for (const char *ext : {kTableIndexExt, kTableMemoExt}) {
    const std::string source = common::ChangeFileExt(path, ext);
    if (fs::FileExists(source))
      fs::CopyFile(source, common::ChangeFileExt(backup, ext));
  }
}

// Returns the folder with its trailing backslash, so callers append the file name directly. A
// folder that cannot be made throws here, before any table file is copied.
std::string MakeBackupFolder(const std::string &folder) {
  if (!fs::ForceDirectories(folder))
    throw rtl::Exception(BackupFolderFailedText + folder);
  return common::IncludeTrailingBackslash(folder);
}

// Writes the new table from the backup's rows and swaps it in for the held
// (or unreadable) old one. A stop during the copy leaves the old table.
void RebuildFromBackup(xbase::Code4 &engine, std::unique_ptr<taskmodel::TRpDataset> held,
                       const std::string &path, const std::string &backup,
                       const std::vector<xbase::FieldDef> &fields,
                       const std::vector<xbase::TagDef> &tags, lib::IProgress *progress,
                       const TRawRowCallback &onRow) {
  const std::string memo = common::ChangeFileExt(path, kTableMemoExt);
  // Read before the replacement, because afterwards a memo file at this path may already belong to
  // the new table.
  const bool hadMemo = fs::FileExists(memo);
  bool hasMemo = false;
  {
    // Old rows may repeat a key that the current layout declares unique. With this setting the
    // copy carries on past such a row instead of failing on it; the engine's former value returns
    // at the end of the block.
    taskmodel::TScopedValue<int> unique(engine.DefaultUnique, xbase::r4uniqueContinue);
    taskmodel::ReplaceTableFiles(engine, path, fields, tags, [&](xbase::Data4 &target) {
      // Rows come from the backup, not from the table itself, which may be held exclusively at
      // this moment.
      CopyRawRecords(backup, &target, progress, onRow);
      // A stopped copy returns with only part of the rows. Throwing inside the fill step keeps
      // ReplaceTableFiles from going on to swap in that partial table.
      if (progress != nullptr && progress->IsCancelled())
        throw rtl::ECancelException();
      hasMemo = target.HasMemo();
    });
  }
  // Released only after the replacement has returned, so the claim covers the whole copy. If the
  // copy throws, the unique_ptr gives the table up instead.
  if (held)
    held->Close();
  // Without memo fields the new table has no ".FPT", and the old one would be left orphaned. When
  // the new table does have one, the file at this path is its own and must stay.
  if (hadMemo && !hasMemo)
    fs::DeleteFile(memo);
}

} // namespace

std::vector<std::string> ReorganisableDataSets(const std::string &taskFolder) {
  std::vector<std::string> sets;
  const auto entries = fs::ListDir(common::IncludeTrailingBackslash(taskFolder) + "data");
  // A "data" folder that cannot be listed counts as having no sets; it is not an error.
  if (!entries)
    return sets;
  for (const fs::DirEntry &entry : *entries)
    if (entry.isDirectory && !entry.name.starts_with('~'))
      sets.push_back(entry.name);
  return sets;
}

void CleanKeyFields(xbase::Data4 &table, bool periodKind8) {
  if (periodKind8)
    if (xbase::Field4 *bbq = xbase::d4field(&table, "BBQ"); bbq && !xbase::f4null(bbq)) {
      std::string text = xbase::f4str(bbq);
      if (text.find('-') != std::string::npos) {
        // Each dash is replaced in place, so the length stays the same: "2023-1-5" becomes
        // "20230105".
        std::replace(text.begin(), text.end(), '-', '0');
        xbase::f4assign(bbq, text);
      }
    }
  for (const char *name : {"BBQ", "USERID", "BTYPE", "USERNAME", "ISHJ", "OPTION", "SHTAG"}) {
    // Tables differ in their columns; a name the table lacks is skipped, which lets one list serve
    // both report tables and the change log. BBQ is read again here, after its dashes were
    // replaced.
    xbase::Field4 *field = xbase::d4field(&table, name);
    if (!field || xbase::f4null(field))
      continue;
    const std::string text = xbase::f4str(field);
    const std::string clean = common::RemoveControlChars(text);
    if (clean != text)
      xbase::f4assign(field, clean);
  }
}

TTaskReorganiser::TTaskReorganiser(taskmodel::TTask &task, lib::IProgress *progress)
    : task_(task), progress_(progress) {
  // A held table is refused at once rather than after the usual waits.
  engine_.LockAttempts = 1;
}

TTaskReorganiser::~TTaskReorganiser() = default;

void TTaskReorganiser::Say(const std::string &text) {
  if (progress_ != nullptr)
    progress_->SetMessage(text);
}

// Asked between items; a stop in the middle of a table is noticed in RebuildFromBackup.
void TTaskReorganiser::RaiseIfStopped() const {
  if (progress_ != nullptr && progress_->IsCancelled())
    throw rtl::ECancelException();
}

void TTaskReorganiser::PackReportTable(const std::string &dataSet, const std::string &reportName) {
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, reportName);
  if (report == nullptr)
    throw rtl::Exception(taskmodel::ReportFileMissingText + reportName);
  Say(report->DetailName.empty() ? report->Name : report->DetailName);
  // The same options feed both the creation of a missing table and the rebuild of an existing one,
  // so both follow the same unit code width and version.
  const taskmodel::TReportTableOptions options{task_.Options().Option.UnitCodeWidth(),
                                               task_.Options().DbVersion};
  const std::string folder = task_.Paths().DataRootPath() + dataSet + "\\";
  const std::string path = folder + report->Name + ".Dbf";
  if (!fs::FileExists(path)) {
    taskmodel::TRpDataset table(engine_);
    taskmodel::CreateReportTable(*report, options, table, path);
    table.Close();
    return;
  }
  // Claimed before the backup is made, so no other program can change rows between the copy and
  // the swap. A null result means unreadable, and the work goes on.
  auto held = ClaimReorganisedTable(engine_, path);
  // For set "Main" and report "R1" the copy is "Main\~Main\R1.Dbf" under the data root.
  const std::string backup =
      MakeBackupFolder(folder + "~" + dataSet) + common::ExtractFileName(path);
  Say(BackingUpTableText + path + "...");
  BackupTableFiles(path, backup);
  Say(TableBackedUpHead + path + TableBackedUpTail);
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  taskmodel::BuildReportStructure(*report, options, fields, tags);
  Say(ReorganisingTableText + path + "...");
  const bool periodKind8 = task_.BbqKind == 8;
  RebuildFromBackup(engine_, std::move(held), path, backup, fields, tags, progress_,
                    [periodKind8](xbase::Data4 *row) { CleanKeyFields(*row, periodKind8); });
  Say(TableDoneHead + path + TableDoneTail);
}

void TTaskReorganiser::PackUnitList() {
  const std::string path = task_.Paths().UserListPath();
  if (!fs::FileExists(path))
    return;
  const std::string folder = common::ExtractFilePath(path);
  const std::string backup = MakeBackupFolder(folder + "~userlist") + UnitListFileName;
  // The task's own width: codes of a wider list are never cut.
  const int width = task_.Options().Option.UnitCodeWidth();
  Say(BackingUpTableText + path + "...");
  // Taken before the upgrade, which works on the list file itself. The fallback below reads its
  // rows from this copy, so whatever a failed upgrade did to the list does not matter to it.
  BackupTableFiles(path, backup);
  Say(TableBackedUpHead + path + TableBackedUpTail);
  Say(RepairingUnitListText);
  try {
    units::UpgradeUserListFile(path, progress_, width);
    Say(UnitListRepairedText);
    Say(TableDoneHead + path + UnitListDoneTail);
    return;
  } catch (const std::exception &e) {
    // The upgrade could not read or rewrite it: rebuilt from its rows.
    if (lib::IsCancelException(e))
      throw;
  }
  // Claimed only for the fallback: an exclusive hold taken earlier would stand in the way of the
  // upgrade opening the file.
  auto held = ClaimReorganisedTable(engine_, path);
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  units::UserListLayout(width, fields, tags);
  Say(ReorganisingTableText + path + "....");
  // The empty callback means unit rows are copied without CleanKeyFields.
  RebuildFromBackup(engine_, std::move(held), path, backup, fields, tags, progress_, {});
  Say(TableDoneHead + path + UnitListDoneTail);
}

void TTaskReorganiser::PackUpdateLog() {
  const int width = task_.Options().Option.UnitCodeWidth();
  const std::string path = units::ChangeLogFileName(task_.Paths().TaskFolder());
  Say(ReorganisingTableText + path + "...");
  if (!fs::FileExists(path)) {
    units::TUpdatelogTable table(engine_);
    table.CodeWidth = width;
    table.TableName = path;
    table.CreateTable();
    table.Close();
    return;
  }
  const std::string backup = common::ExtractFilePath(path) + "~" + common::ExtractFileName(path);
  // As with report tables, the claim precedes the backup. The copy lies beside the log under a "~"
  // name, so no backup folder is needed.
  auto held = ClaimReorganisedTable(engine_, path);
  BackupTableFiles(path, backup);
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  units::ChangeLogLayout(width, fields, tags);
  const bool periodKind8 = task_.BbqKind == 8;
  RebuildFromBackup(engine_, std::move(held), path, backup, fields, tags, progress_,
                    [periodKind8](xbase::Data4 *row) { CleanKeyFields(*row, periodKind8); });
}

// The overall bar moves once per item and not for the change log, so three items need a range of
// three. An exception from any item also ends the run before the change log is reached.
void TTaskReorganiser::PackSelected(const std::vector<TReorganiseItem> &items,
                                    lib::IProgress *overall) {
  for (const TReorganiseItem &item : items) {
    if (item.ReportName.empty())
      PackUnitList();
    else
      PackReportTable(item.DataSet, item.ReportName);
    if (overall != nullptr)
      overall->Step(1);
    RaiseIfStopped();
  }
  PackUpdateLog();
}

} // namespace exchange::maintenance

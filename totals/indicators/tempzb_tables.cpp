/*
 * Keeps a task's temporary indicator tables as a list in memory, in step with the report and data
 * files of one folder. Load reads the folder into the list and remembers the task, which the later
 * operations need: Create and Rename assert it, while FolderPath, SameLayoutNames and Delete
 * return early without it. Load and Create both hand their finished entry to Adopt, where a table
 * enters the list. Table names are report aliases and are compared exactly; report names give the
 * file names and are compared in any case.
 */
#include "totals/indicators/tempzb_tables.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "totals/indicators/tempzb_calc.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

taskmodel::TFileTaskReport &TempzbEntry(taskmodel::TTaskReport &entry) {
  // The reference form of dynamic_cast throws std::bad_cast for an entry of another class, so
  // callers use the result without a test.
  return dynamic_cast<taskmodel::TFileTaskReport &>(entry);
}

taskmodel::TReportFileLoader &TempzbLoader(taskmodel::TTask &task) {
  auto *loader = dynamic_cast<taskmodel::TReportFileLoader *>(task.Reports().ReportLoader());
  // The pointer cast gives null both when there is no loader and when it is of another class;
  // Create needs one and so stops here. Load makes the same cast itself, because for it a missing
  // loader only means an empty list.
  if (!loader)
    throw rtl::Exception("任务没有报表装载器，不能使用临时指标表!");
  return *loader;
}

std::string TempzbReportFile(const std::string &folder, const taskmodel::TReport &report) {
  return folder + report.Name + ".rpf";
}

} // namespace

TTempzbTable::TTempzbTable(std::string name, std::unique_ptr<taskmodel::TTaskReport> entry)
    : name_(std::move(name)), entry_(std::move(entry)) {}

TTempzbTable::~TTempzbTable() = default;

taskmodel::TReport &TTempzbTable::Report() const {
  return TempzbEntry(*entry_).Report();
}

taskmodel::TReportTable &TTempzbTable::Table() {
  taskmodel::TFileTaskReport &entry = TempzbEntry(*entry_);
  // An open table is reused, so repeated calls do not open it again. The second test looks at the
  // entry afresh after OpenTable, which turns a failed opening into an exception instead of a null
  // dereference below.
  if (!entry.Table() || !entry.Table()->IsOpen())
    entry.OpenTable(std::string());
  if (!entry.Table() || !entry.Table()->IsOpen())
    throw rtl::Exception("临时指标表" + name_ + "的数据表无法打开!");
  return *entry.Table();
}

void TTempzbTable::CloseTable() {
  entry_->CloseTable();
}

void TTempzbTables::CheckInvariants() const {
  // Each pair is compared once, from j = i + 1: four tables make six comparisons. Names that
  // differ only in case count as different, as they do in Find.
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    SYS_ASSERT(tables_[i] && tables_[i]->entry_ && tables_[i]->Report().IsTempIndicator);
    for (std::size_t j = i + 1; j < tables_.size(); ++j)
      SYS_ASSERT(tables_[i]->Name() != tables_[j]->Name());
  }
}

void TTempzbTables::Clear() {
  // Destroys the table objects, so references and pointers got from Find, TableAt or Create end
  // here. The files and task_ are left as they are.
  tables_.clear();
}

void TTempzbTables::Load(taskmodel::TTask &task) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  tables_.clear();
  // Set before the early return below, so that a task whose folder cannot be listed can still take
  // its first table through Create.
  task_ = &task;
  auto *loader = dynamic_cast<taskmodel::TReportFileLoader *>(task.Reports().ReportLoader());
  const std::string folder = task.Paths().TaskFolder() + TempzbFolderName + "\\";
  const auto entries = fs::ListDir(folder, "*.rpf");
  if (!loader || !entries)
    return;
  std::vector<fs::DirEntry> files = *entries;
  // Sorting makes the table order independent of the listing. It goes by text, so "tempzb_10.rpf"
  // comes before "tempzb_2.rpf". The order also decides between two files with the same alias:
  // Adopt keeps the later one.
  std::sort(files.begin(), files.end(),
            [](const fs::DirEntry &a, const fs::DirEntry &b) { return a.name < b.name; });
  for (const fs::DirEntry &file : files) {
    if (file.isDirectory || !rtl::SameText(common::ExtractFileExt(file.name), ".rpf"))
      continue;
    std::unique_ptr<taskmodel::TTaskReport> entry;
    try {
      entry = loader->LoadReport(task, file.name, folder + file.name);
    } catch (const rtl::Exception &) {
      // Trying: a file that cannot be read is no table.
      continue;
    }
    // Must precede the TempzbEntry cast below, which dereferences the entry.
    if (!entry || entry->Kind() != taskmodel::rkList)
      continue;
    // CheckInvariants demands this mark of each table, so it is set here whatever the file says.
    TempzbEntry(*entry).Report().IsTempIndicator = true;
    Adopt(std::move(entry));
  }
}

TTempzbTable &TTempzbTables::Adopt(std::unique_ptr<taskmodel::TTaskReport> entry) {
  // Copied out before the entry is moved away, since the report goes with it.
  const std::string name = TempzbEntry(*entry).Report().Alias;
  if (TTempzbTable *same = Find(name)) {
    // The TTempzbTable object stays and only its entry is replaced: pointers to the table remain
    // good, but references to its former report or data table do not.
    same->entry_ = std::move(entry);
    return *same;
  }
  // Tables live on the heap behind unique_ptr, so growth of the vector moves only the pointers and
  // references handed out earlier stay valid.
  tables_.push_back(std::make_unique<TTempzbTable>(name, std::move(entry)));
  return *tables_.back();
}

bool TTempzbTables::HasObjectNamed(const std::string &name) const {
  return IndexOfReportName(name) >= 0;
}

TTempzbTable *TTempzbTables::Find(const std::string &name) const {
  for (const auto &table : tables_)
    if (table->Name() == name)
      return table.get();
  return nullptr;
}

int TTempzbTables::IndexOfReportName(const std::string &reportName) const {
  // This looks at the report name, not the table's name: "TEMPZB_3" finds the report "tempzb_3",
  // while Find would look for the alias.
  for (std::size_t i = 0; i < tables_.size(); ++i)
    if (rtl::SameText(tables_[i]->Report().Name, reportName))
      return static_cast<int>(i);
  return -1;
}

std::string TTempzbTables::FolderPath() const {
  if (!task_)
    return std::string();
  const std::string folder = task_->Paths().TaskFolder() + TempzbFolderName + "\\";
  // Asking for the path also makes the folder, so callers can write into it at once.
  fs::ForceDirectories(folder);
  return folder;
}

std::vector<std::string> TTempzbTables::SameLayoutNames(const taskmodel::TReport &report) const {
  std::vector<std::string> names;
  if (!task_)
    return names;
  for (const auto &table : tables_) {
    taskmodel::TReport &own = table->Report();
    if (!taskmodel::FindUserIdCell(own))
      continue;
    // The comparison needs no rows: the factory is made on the table's
    // report alone.
    if (own.DataCells.size() != report.DataCells.size())
      continue;
    // With equal cell counts and distinct field names, finding each own field in the other report
    // is enough, and order does not matter: fields A and B match B and A if the type letters agree
    // field by field.
    bool same = true;
    for (const taskmodel::TDataCell *cell : own.DataCells) {
      const taskmodel::TDataCell *other = report.DataCellByField(cell->FieldName());
      same = same && other && other->TypeLetter() == cell->TypeLetter();
    }
    if (same)
      names.push_back(table->Name());
  }
  return names;
}

TTempzbTable &TTempzbTables::Create(const std::string &name, taskmodel::TReport &source,
                                    taskmodel::TRpDataset &rows, lib::IProgress *progress) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  SYS_ASSERT(task_);
  // This check, the name, the unit-code cell and the loader are all dealt with before FolderPath
  // and SaveToFile touch the disk.
  CheckSumWritable(*task_);
  if (Exists(name))
    throw rtl::Exception(sheet::model::FillPlaceholders(TempzbExistsText, {name}));
  if (!taskmodel::FindUserIdCell(source))
    throw rtl::Exception(sheet::model::FillPlaceholders(TempzbNoUnitCellText, {source.Alias}));
  taskmodel::TReportFileLoader &loader = TempzbLoader(*task_);
  auto entry = std::make_unique<taskmodel::TFileTaskReport>(*task_);
  entry->SetTableEngine(&loader.Engine());
  taskmodel::TReport &report = entry->Report();
  taskmodel::CopyReportDefinition(report, source);
  const std::string folder = FolderPath();
  // A file of the folder that is no table keeps its name too.
  std::string reportName;
  // Runs until a candidate passes all three tests. With tempzb_0 in the task and tempzb_1.rpf only
  // on disk, the result is tempzb_2. A number becomes free again once its table is deleted.
  for (int n = 0; reportName.empty(); ++n) {
    const std::string candidate = TempzbReportPrefix + std::to_string(n);
    if (!task_->Reports().HasReportOrAnalysisNamed(candidate) && !HasObjectNamed(candidate) &&
        !fs::FileExists(folder + candidate + ".rpf"))
      reportName = candidate;
  }
  // Name, alias and marks are set after CopyReportDefinition, so the new table's own values stand.
  // The alias is what Adopt, and Load on a later opening, take as the table's name.
  report.Name = reportName;
  report.Alias = name;
  report.IsTempIndicator = true;
  report.SetTemporary(false);
  const std::string file = TempzbReportFile(folder, report);
  // Saved while the entry is still local: if this throws, the list has not changed.
  entry->SaveToFile(file);
  TTempzbTable &table = Adopt(std::move(entry));
  try {
    // The data table is opened inside the try block, so a failure to open it is cleaned up like a
    // failure to fill it.
    TtempzbCalcFactory(*task_, table.Report(), table.Table().Table())
        .FillFromReport(source, rows, progress);
  } catch (const std::exception &e) {
    // A stop keeps the rows copied so far; any other failure leaves no
    // half-made table behind.
    if (!lib::IsCancelException(e))
      Delete(name);
    // After Delete the reference `table` is dead, so nothing may use it here. The bare throw
    // passes on the exception first caught.
    throw;
  }
  return table;
}

void TTempzbTables::Rename(TTempzbTable &table, const std::string &newName) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  SYS_ASSERT(task_);
  CheckSumWritable(*task_);
  // Trimmed before both tests, so a name of blanks counts as empty and " A " collides with "A".
  const std::string name = rtl::Trim(newName);
  if (name.empty())
    throw rtl::Exception("名称不能为空!");
  if (TTempzbTable *other = Find(name); other && other != &table)
    throw rtl::Exception(name + "已经存在!");
  taskmodel::TReport &report = table.Report();
  const std::string oldAlias = report.Alias;
  // The alias has to change before the save, because the file carries it. name_ follows only after
  // the save succeeds, and a failure puts the alias back, so the two still agree. The report name,
  // and with it the file, stays the same.
  report.Alias = name;
  try {
    TempzbEntry(*table.entry_).SaveToFile(TempzbReportFile(FolderPath(), report));
  } catch (...) {
    report.Alias = oldAlias;
    throw;
  }
  table.name_ = name;
}

void TTempzbTables::Delete(const std::string &name) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (name.empty() || !task_)
    return;
  const auto found = std::find_if(tables_.begin(), tables_.end(),
                                  [&name](const auto &table) { return table->Name() == name; });
  if (found == tables_.end())
    return;
  CheckSumWritable(*task_);
  const std::string folder = FolderPath();
  taskmodel::TReport &report = (*found)->Report();
  // Both paths are built while the report still exists. The table is closed before its files are
  // deleted, because an open table would hold them.
  const std::string reportFile = TempzbReportFile(folder, report);
  const std::string tableFile = folder + report.Name + ".dbf";
  (*found)->CloseTable();
  if (fs::FileExists(reportFile))
    fs::DeleteFile(reportFile);
  taskmodel::DeleteTableFiles(tableFile);
  // Comes last: if deleting a file throws, the table is still listed and Delete can be called
  // again.
  tables_.erase(found);
}

TTempzbTables &TempzbTables(taskmodel::TTask &task) {
  if (auto *held = dynamic_cast<TTempzbTables *>(task.Attachment(TTempzbTables::kAttachmentName)))
    return *held;
  auto made = std::make_unique<TTempzbTables>();
  // Loaded before it is attached, so a failing Load leaves the task without a half-loaded
  // attachment.
  made->Load(task);
  // Taken before the move, after which `made` is null; the object itself does not move, so the
  // reference stays good under its new owner.
  TTempzbTables &tables = *made;
  task.AddAttachment(std::move(made));
  return tables;
}

void InstallTempzbAttachment() {
  // The static flag makes repeated calls harmless: only the first registers the factory.
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  taskmodel::RegisterTaskAttachment([] { return std::make_unique<TTempzbTables>(); });
}

std::string ProposedTempzbName(int menuEntries) {
  // Two entries give the number 2, three also give 2, and five give 4.
  return TempzbNewNameText + std::to_string(menuEntries > 2 ? menuEntries - 1 : menuEntries);
}

} // namespace totals

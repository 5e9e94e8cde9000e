// The temporary indicator tables of an open task ("临时指标表"): named,
// saved copies of a list query's rows, one row per unit, that a clerk
// adjusts, exchanges as text and writes back into the returns.
//
// Files, in the task folder's "tempzb\" (made when missing): the report
// "<report name>.rpf" (a list report whose alias is the table's name) and
// its table "<report name>.Dbf" with ".cdx". Report names are "tempzb_<n>",
// the first n that no report, dynamic analysis or index entry of the task
// has. A table's rows carry the list key ("1900----", "Addition", "0", ISHJ
// "0") and are unique by the unit-code cell (the cell linked to ID() or
// USERID()), which ends the main key.
//
// Life cycle: the task owns one TTempzbTables (an attachment, loaded when
// the task opens or on first use); every ".rpf" of the folder that reads
// as a list report is one table, files that do not are passed over. The
// tables' reports and tables go with the task.
//
// Invariants: no two tables have the same name; every table has its report,
// marked as a temporary indicator table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "taskmodel/task/task_attachments.h"

namespace lib {
class IProgress;
}
namespace taskmodel {
class TReport;
class TReportTable;
class TRpDataset;
class TTask;
class TTaskReport;
} // namespace taskmodel

namespace totals {

inline constexpr const char *TempzbFolderName = "tempzb";
inline constexpr const char *TempzbReportPrefix = "tempzb_";
inline constexpr const char *TempzbExistsText = "%s已存在!";
inline constexpr const char *TempzbNewNameText = "新建临时指标表";

class TTempzbTable {
public:
  TTempzbTable(std::string name, std::unique_ptr<taskmodel::TTaskReport> entry);
  ~TTempzbTable();
  TTempzbTable(const TTempzbTable &) = delete;
  TTempzbTable &operator=(const TTempzbTable &) = delete;

  const std::string &Name() const { return name_; }
  taskmodel::TReport &Report() const;
  // The table in the "tempzb" folder, opened (made when missing, brought
  // to the report's layout) on first use.
  taskmodel::TReportTable &Table();
  void CloseTable();

private:
  friend class TTempzbTables;
  std::string name_;
  std::unique_ptr<taskmodel::TTaskReport> entry_;
};

class TTempzbTables : public taskmodel::TTaskAttachment {
public:
  static constexpr const char *kAttachmentName = "TempzbTables";

  std::string Name() const override { return kAttachmentName; }
  void Clear() override;
  void Load(taskmodel::TTask &task) override;
  // The report names of the tables, so that no other report takes one.
  bool HasObjectNamed(const std::string &name) const override;

  int Count() const { return static_cast<int>(tables_.size()); }
  TTempzbTable &TableAt(int index) const { return *tables_.at(static_cast<std::size_t>(index)); }
  // Exact (case-sensitive) names; nullptr when none.
  TTempzbTable *Find(const std::string &name) const;
  bool Exists(const std::string &name) const { return Find(name) != nullptr; }
  // By report name, any case; -1 when none.
  int IndexOfReportName(const std::string &reportName) const;
  // "<task folder>tempzb\", made when missing.
  std::string FolderPath() const;
  // The names of the tables whose layout matches the report's, in order.
  std::vector<std::string> SameLayoutNames(const taskmodel::TReport &report) const;

  // A new table of the name from a list report with a unit-code cell,
  // filled from the report's rows (`rows`, its table). Raises
  // TempzbExistsText for a name in use; refuses a protected task, a
  // read-only login or data set before anything is written. A failure
  // after the report was saved removes its files again.
  TTempzbTable &Create(const std::string &name, taskmodel::TReport &source,
                       taskmodel::TRpDataset &rows, lib::IProgress *progress = nullptr);
  // The table and its report take the name; the report file is saved again
  // under its own report name. Refuses an empty name and one another table
  // has (own name: accepted).
  void Rename(TTempzbTable &table, const std::string &newName);
  // Removes the table with its report file and table files; an empty or
  // unknown name does nothing.
  void Delete(const std::string &name);

private:
  TTempzbTable &Adopt(std::unique_ptr<taskmodel::TTaskReport> entry);
  void CheckInvariants() const;

  taskmodel::TTask *task_ = nullptr;
  std::vector<std::unique_ptr<TTempzbTable>> tables_;
};

// The task's tables (attached and loaded on first use when the program did
// not register the attachment).
TTempzbTables &TempzbTables(taskmodel::TTask &task);
// Every task made afterwards loads its temporary indicator tables when it
// opens. Once per program.
void InstallTempzbAttachment();

// The name offered for a new table: "新建临时指标表<n>", n the number of
// entries the menu has, one less when it has more than two.
std::string ProposedTempzbName(int menuEntries);

} // namespace totals

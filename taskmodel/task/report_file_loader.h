// The program's report loader: makes every report of a task from its
// report file (report_file.h) and gives the task its report objects.
//
// Each TFileTaskReport owns one report and stands for the task towards it
// (IReportTask, IReportFileTask): names of the task's other reports, the
// unit-list report, the task file's version, the option "DbVersion", the
// task's report groups and its code groups. The task owns the TFileTaskReport objects and
// outlives them. A data report's table (report_table.h) opens in the data
// set folder the task names, through the engine of the loader that made
// the report; a report made without one keeps no table.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

class TReportContext;

class TFileTaskReport : public TTaskReport {
public:
  explicit TFileTaskReport(TTask &task);
  // Takes over a report built for the task (a generated sheet): it reaches
  // the task through this object from now on.
  TFileTaskReport(TTask &task, std::unique_ptr<TReport> report);
  ~TFileTaskReport() override;

  TReport &Report() { return *report_; }
  const TReport &Report() const { return *report_; }
  TTask &Task() const { return task_; }

  std::string Name() const override { return report_->Name; }
  int Kind() const override { return report_->Kind; }
  bool IsChanged() const override { return report_->DefinitionChanged; }
  void SetChanged(bool changed) override { report_->DefinitionChanged = changed; }
  bool IsTemporary() const override { return report_->IsTemporary; }
  bool IsSubReport() const override { return report_->LinkSource != nullptr; }
  std::string StructureHash() const override { return report_->StructureHash(); }
  // What lists and the index show: the file's own detailed name, alias,
  // group and visibility, as the design program wrote them.
  bool IsVisible() const override { return report_->IsVisible; }
  void SetVisible(bool visible) override { report_->IsVisible = visible; }
  std::string Alias() const override { return report_->Alias; }
  std::string Caption() const override { return report_->DetailName; }
  std::string GroupCaption() const override { return report_->Groupname; }
  // Writes through a temporary file; what the file's form reduces is left
  // in LastSaveWarnings.
  void SaveToFile(const std::string &path) override;
  // The main table at TablePath, created or brought to the report's layout.
  void OpenTable(const std::string &dataSetFolder) override;
  // "<folder><name>.Dbf"; a temporary-indicator report's lies in the task's
  // "tempzb\" folder and a same-unit comparison report's in its
  // "tempsamebbh\" folder, whatever the data set.
  std::string TablePath(const std::string &dataSetFolder) const;
  void CloseTable() override;
  // The task context's view of the report and its table (report_context.h).
  IContextReport *ContextReport() override;
  // The engine report tables open through; null: no tables.
  void SetTableEngine(xbase::Code4 *engine) { engine_ = engine; }
  // The report's table in the current data set; null before OpenTable.
  TReportTable *Table() { return table_.get(); }
  // The report's table in a data set by name: the main table for "" and
  // "main" (any case); another set's table is kept under its name (any
  // case) once opened. With create, a set's table not kept yet is opened in
  // "<data root><set>\<name>.Dbf", created or brought to the report's
  // layout; the engine's message passes on when that fails. nullptr when
  // there is none.
  TRpDataset *DatasetOf(const std::string &set, bool create);
  // "<data root>国税\<name>.Dbf" for "国税" ("地税", "外税" alike; any case),
  // the office's folder made when missing; empty for another name.
  std::string TaxOfficeTablePath(const std::string &office) const;
  // The report's table of a tax-office set at TaxOfficeTablePath, kept
  // under the set's name: opened, created when missing, or created anew
  // with recreate; an open one stays as it is unless recreate is asked.
  // nullptr for another name or a report that keeps no table; the engine's
  // message passes on when the table cannot be opened.
  TRpDataset *OpenTaxOfficeTable(const std::string &office, bool recreate);
  // The report's table of the main data set: the main table while "main"
  // is current, else "<data root>main\<name>.Dbf", opened (created when
  // missing) on first use and kept until the report's table closes.
  // nullptr for a report that keeps no table.
  TRpDataset *MainSetTable();
  // Closes and forgets the kept table of the set; false when none is kept.
  bool DropDataset(const std::string &set);
  // Closes the kept tables of every set but the task's current one.
  void CloseExtraTables() override;

  std::vector<std::string> LastSaveWarnings;

  // While apart, the report is being read on another thread: what it has
  // for the task (the report groups its file names) waits, and Join hands
  // it over on the task's thread.
  void SetApart();
  void Join();
  // Closes the tables and drops the task context's view: the rest is the
  // report's own and may be freed on another thread.
  void ReleaseShared();

private:
  class TaskSide;
  TTask &task_;
  std::unique_ptr<TaskSide> taskSide_;
  std::unique_ptr<TReport> report_;
  xbase::Code4 *engine_ = nullptr;
  std::unique_ptr<TReportTable> table_;
  std::map<std::string, std::unique_ptr<TReportTable>> setTables_; // by upper-cased set name
  std::unique_ptr<TReportContext> context_;

  TReportTableOptions TableOptions() const;
};

// The report of a task by name when it was made by this loader.
TReport *FileReportOf(const TTask &task, std::string_view name);

// Registers a report built for the task under its name: it joins the
// task's report list (data reports among DataReports, the others among
// OtherReports) and its report index, is saved with the task, and opens
// its tables through the engine of the task's loader when that is this
// file loader. The task owns it from now on.
TReport &AddBuiltReport(TTask &task, std::unique_ptr<TReport> report);

class TReportFileLoader : public IReportLoader {
public:
  std::unique_ptr<TTaskReport> LoadReport(TTask &task, const std::string &name,
                                          const std::string &path) override;
  std::unique_ptr<TTaskReport> LoadReportBytes(TTask &task, const std::string &name,
                                               const std::string &path, std::string bytes) override;
  bool PeekReportKind(const std::string &path, int &kind) override;
  bool ReadsSideBySide() const override { return true; }
  std::unique_ptr<TTaskReport> NewReportApart(TTask &task) override;
  void ReadReportApart(TTaskReport &report, const std::string &path, std::string &bytes) override;
  void AdoptReport(TTaskReport &report) override;
  bool ReadyToFreeApart(TTaskReport &report) override;

  // The engine the reports' tables open through; it outlives the tasks
  // that use this loader.
  xbase::Code4 &Engine() { return engine_; }

private:
  // A report of the task with this loader's table engine.
  std::unique_ptr<TFileTaskReport> NewReport(TTask &task);

  xbase::Code4 engine_;
};

} // namespace taskmodel

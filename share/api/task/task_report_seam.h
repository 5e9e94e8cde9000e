// What the task asks of its reports, and the loader it is given to read
// report files. The report classes implement TTaskReport; the program
// hands the task an IReportLoader that makes them from "_Reports\<name>.RPF"
// (tests hand it a fake). The task owns every report object it holds.
#pragma once

#include <memory>
#include <string>

namespace taskmodel {

class IContextReport;
class TTask;

class TTaskReport {
public:
  virtual ~TTaskReport() = default;

  virtual std::string Name() const = 0;
  // Report kind 0..7; 0 and 1 are data reports.
  virtual int Kind() const = 0;
  bool IsDataReport() const { return Kind() <= 1; }

  // The definition changed since it was read or saved.
  virtual bool IsChanged() const = 0;
  virtual void SetChanged(bool changed) = 0;
  // Built for the session only, or part of another report: never listed in
  // the task file.
  virtual bool IsTemporary() const { return false; }
  virtual bool IsSubReport() const { return false; }
  // Keeps its values in cell properties and holds some not yet saved.
  virtual bool HoldsUnsavedCellValues() const { return false; }
  virtual void ClearUnsavedCellValues() {}

  // Writes the report file; raises with the user's message on failure and
  // then leaves the old file as it was.
  virtual void SaveToFile(const std::string &path) = 0;

  // Report tables of data reports: open the report's table in a data-set
  // folder ("...\data\<set>\"), also the main set's table beside a
  // tax-office set, and close what is open. Raise on failure.
  virtual void OpenTable(const std::string &dataSetFolder) = 0;
  virtual void OpenMainSetTable(const std::string &mainSetFolder) { (void)mainSetFolder; }
  virtual void CloseTable() = 0;

  // The report as the task context reads it; nullptr while the report
  // model does not offer one.
  virtual IContextReport *ContextReport() { return nullptr; }

  // What report lists and the report index show of it.
  virtual bool IsVisible() const { return true; }
  virtual void SetVisible(bool visible) { (void)visible; }
  virtual std::string Alias() const { return std::string(); }
  virtual std::string Caption() const { return std::string(); }
  // The group it lists under (an analysis report's group name).
  virtual std::string GroupCaption() const { return std::string(); }

  // Work the task hands to each report; the report model does it on its
  // data cells and tables.
  // Clears the query condition and its compiled form of every data cell.
  virtual void ClearQueryConditions() {}
  // Recomputes every data cell's display text from its stored value.
  virtual void RefreshDisplays() {}
  // Loads the prior-period reference values of a unit's record.
  virtual void LoadHistoryValues(const std::string &bbq, const std::string &unitId,
                                 const std::string &btype) {
    (void)bbq;
    (void)unitId;
    (void)btype;
  }
  // Frees the tables of named data sets other than the current one.
  virtual void CloseExtraTables() {}
  // The digest of the report's data structure; empty while unknown.
  virtual std::string StructureHash() const { return std::string(); }
};

class IReportLoader {
public:
  virtual ~IReportLoader() = default;
  // Reads a report file of the task. Raises with the user's message when
  // the file cannot be read.
  virtual std::unique_ptr<TTaskReport> LoadReport(TTask &task, const std::string &name,
                                                  const std::string &path) = 0;
  // The same from the file's bytes, which the task has read already; by
  // default the file is read again.
  virtual std::unique_ptr<TTaskReport> LoadReportBytes(TTask &task, const std::string &name,
                                                       const std::string &path, std::string bytes) {
    (void)bytes;
    return LoadReport(task, name, path);
  }
  // The kind stored at the head of a report file; false when it cannot be
  // read.
  virtual bool PeekReportKind(const std::string &path, int &kind) = 0;

  // Reading side by side. A loader that can read several report files of
  // one task at once says so; the task then makes every report first
  // (NewReportApart, on the task's thread), has ReadReportApart fill them on
  // threads of its own, each report on one thread, and takes each over with
  // AdoptReport on the task's thread again, in the order of its list.
  // ReadReportApart changes nothing but its report, and raises with the
  // user's message as LoadReport does; what the report has for the task
  // (AdoptReport) waits until it is taken over. It reads the file's bytes
  // from `bytes` and leaves the buffer there for the next file (its
  // contents unspecified).
  virtual bool ReadsSideBySide() const { return false; }
  virtual std::unique_ptr<TTaskReport> NewReportApart(TTask &task) {
    (void)task;
    return nullptr;
  }
  virtual void ReadReportApart(TTaskReport &report, const std::string &path, std::string &bytes) {
    (void)report;
    (void)path;
    (void)bytes;
  }
  virtual void AdoptReport(TTaskReport &report) { (void)report; }
  // Readies a report it made for being freed on another thread: what it
  // shares with other reports (tables, views) goes now, on the task's
  // thread. False for a report it did not make, which the task frees on
  // its own thread.
  virtual bool ReadyToFreeApart(TTaskReport &report) {
    (void)report;
    return false;
  }
};

} // namespace taskmodel

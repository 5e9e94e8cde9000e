// The reports of an opened task (TTask::Reports()): finding them by name,
// opening their files through the task's report loader (side by side on
// helper threads when the loader can), the work the task hands to every
// report, and the task's report index and history.
//
// The report names and objects live in the task's DataReports and
// OtherReports; this object owns the loader's use, the index and the
// history, and frees the reports the loader made side by side when the
// task goes.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/task/report_index.h"
#include "taskmodel/task/task_report_seam.h"

namespace taskmodel {

class TTask;

// Names with the report objects the task owns (an object may be missing:
// the report is listed but not opened).
class TReportList {
public:
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string &Name(int index) const {
    return entries_.at(static_cast<std::size_t>(index)).Name;
  }
  TTaskReport *Report(int index) const {
    return entries_.at(static_cast<std::size_t>(index)).Report.get();
  }
  // Without regard to ASCII case; -1 when none.
  int IndexOf(const std::string &name) const;
  void Add(const std::string &name, std::unique_ptr<TTaskReport> report = nullptr);
  // Room for that many entries (a list made from a known count).
  void Reserve(int count) { entries_.reserve(static_cast<std::size_t>(count < 0 ? 0 : count)); }
  void SetReport(int index, std::unique_ptr<TTaskReport> report);
  std::unique_ptr<TTaskReport> Extract(int index);
  void Delete(int index);
  void Clear() { entries_.clear(); }

private:
  struct Entry {
    std::string Name;
    std::unique_ptr<TTaskReport> Report;
  };
  std::vector<Entry> entries_;
};

// Parts of the item texts of ListReports.
enum : int { lrName = 1, lrAlias = 2, lrCaption = 4 };
struct TListedReport {
  std::string Text;
  TTaskReport *Report = nullptr;
};

class TTaskReports {
public:
  // The loader may be null for tasks that never open reports.
  TTaskReports(TTask &task, IReportLoader *reportLoader);
  ~TTaskReports();
  TTaskReports(const TTaskReports &) = delete;
  TTaskReports &operator=(const TTaskReports &) = delete;

  TTaskReport *DataReport(int index) const;
  // Data reports, then other reports (ASCII case ignored); nullptr when none.
  TTaskReport *ReportByName(const std::string &name) const;
  TTaskReport *FindReport(const std::string &name) const { return ReportByName(name); }
  TTaskReport *UnitReport() const;
  bool IsUnitReportName(const std::string &name) const;
  TTaskReport *SecondDataReport() const;
  // The open data reports in list order.
  std::vector<TTaskReport *> LoadedDataReports() const;
  // Opens "_Reports\<name>.RPF" of every name of the list through the
  // loader; a missing file asks whether to go on (no cancels silently).
  // A loader that reads side by side has the files read on several threads
  // at once; the questions, steps and messages come in list order all the
  // same.
  void OpenReports(TReportList &names);
  void AddReport(std::unique_ptr<TTaskReport> report);
  // Moves the analysis reports (kind 2 and above) to OtherReports.
  void SplitOtherReports();
  // Once the reports are open: when the task has no notes report yet, asks
  // the registered maker for one and lists it among the data reports under
  // AuditNoteReportName (never in the task file, the index or a save).
  void EnsureAuditNote();
  // The notes report; nullptr when the task keeps none.
  TTaskReport *AuditNoteReport() const;
  // The loader the task reads its report files through; may be null.
  IReportLoader *ReportLoader() const { return reportLoader_; }
  // Every open report of DataReports, then of OtherReports, whose kind is
  // in the set, with a text of the parts asked (lrName, lrAlias: each after
  // a blank; lrCaption: joined on), one leading blank taken off.
  std::vector<TListedReport> ListReports(std::bitset<8> kinds, int parts) const;
  // The name made safe for a file name, then with 0, 1, ... appended until
  // no report, dynamic analysis or index entry has it.
  std::string UniqueRptName(const std::string &name) const;
  // A report, dynamic analysis or index entry of the task has the name
  // (ASCII case ignored).
  bool HasReportOrAnalysisNamed(const std::string &name) const;
  // Every open data report and every open other report that is not
  // temporary is visible exactly when its name is in the list (ASCII case
  // ignored); a report whose flag changes is marked changed.
  void MarkReportsVisible(const std::vector<std::string> &names);

  // Every data report (or every report of the list) does the work named.
  void ClearQueryConditions();
  void RefreshDisplays(const std::vector<TTaskReport *> &reports);
  void LoadHistoryValues(const std::string &bbq, const std::string &unitId,
                         const std::string &btype);
  void CloseExtraDatasets();
  void OpenReportTables(const std::vector<TTaskReport *> &reports);
  void CloseTablesOf(const std::vector<TTaskReport *> &reports);
  // The digest other installations compare: the name, kind caption and
  // structure hash of every open data report but the check-note report.
  std::string StructureHash() const;

  // The index of the task's reports ("_Resource\analyse.conf") and the
  // report history ("his.sys"). The index learns every report the task
  // opens; with the option optimizeAnalyseOpen a full opening reads it and
  // leaves the analysis reports it lists closed until asked for.
  TReportInfos &ReportIndex() { return *reportIndex_; }
  const TReportInfos &ReportIndex() const { return *reportIndex_; }
  TReportHistories &ReportHistory() { return *reportHistory_; }
  // The open report of that name, or the one its index entry names,
  // opened now (recorded in the history of this opening); nullptr when the
  // index has no such entry. Raises the loader's message when the file
  // cannot be read.
  TTaskReport *OpenIndexedReport(const std::string &name);
  // The names TASK.PRJ lists, gathered from the report lists.
  void CollectReportNames(rtl::TStringList &names) const;

private:
  friend class TTask;
  class IndexHost;

  TTask &task_;
  IReportLoader *reportLoader_;
  std::unique_ptr<IndexHost> indexHost_;
  std::unique_ptr<TReportInfos> reportIndex_;
  std::unique_ptr<TReportHistories> reportHistory_;
  // The history was read by a full opening; only then is it saved.
  bool historyLoaded_ = false;

  void ReportOpenStep(const std::string &text);
  // Asks whether to open the task without the report of the missing file;
  // no raises rtl::ECancelException.
  void AskToGoOnWithout(const std::string &missingPath);
  void OpenReportsSideBySide(TReportList &names, unsigned helpers);
  void OpenReportsInTurn(TReportList &names);
  void FreeReports();
  void AddIndexEntry(const TTaskReport &report);
};

} // namespace taskmodel

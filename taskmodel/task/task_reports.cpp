/*
 * Opens, looks up, lists and frees the reports of a task, which the task itself holds in two
 * lists, DataReports and OtherReports. OpenReports fills a list of names either in turn or with
 * helper threads that read the files while the task's thread takes the reports over in order. Each
 * report opened this way is also entered in the report index, from which OpenIndexedReport can
 * later open one that is not loaded. A list entry may have a name and no report, so lookups can
 * return null for a listed name and loops over the lists test for it.
 */
#include "taskmodel/task/task_reports.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "common/files/file_paths.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/report_files/report_structure_hash.h"
#include "taskmodel/report_files/report_threads.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

namespace {

TAuditNoteMaker &AuditNoteMaker() {
  // Built at the first call, so a maker can be registered during static initialisation of another
  // source file. It stays empty until then, which EnsureAuditNote tests.
  static TAuditNoteMaker maker;
  return maker;
}

} // namespace

void RegisterAuditNoteMaker(TAuditNoteMaker maker) {
  AuditNoteMaker() = std::move(maker);
}

// What the report index and history read of their task.
class TTaskReports::IndexHost : public TReportIndexTask {
public:
  explicit IndexHost(TTask &task) : task_(task) {}
  std::string TaskFolder() const override { return task_.Paths().TaskFolder(); }
  rtl::TDateTime OpenTime() const override { return task_.OpenTime; }
  bool IsReportOpen(std::string_view name) const override {
    // Open means that the report object exists; a name listed without a report counts as closed.
    return task_.Reports().ReportByName(std::string(name)) != nullptr;
  }
  bool IsUnitListReport(std::string_view name) const override {
    return task_.Reports().IsUnitReportName(std::string(name)) && IsReportOpen(name);
  }

private:
  TTask &task_;
};

// Returns the first match with case ignored, or -1. Add does not look for duplicates, so a later
// entry of the same name would stay hidden from this search.
int TReportList::IndexOf(const std::string &name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (rtl::SameText(entries_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

void TReportList::Add(const std::string &name, std::unique_ptr<TTaskReport> report) {
  entries_.push_back({name, std::move(report)});
}

// A report already in this place is freed by the assignment, so pointers to it end here. A
// negative index turns into a huge unsigned one, and at() throws.
void TReportList::SetReport(int index, std::unique_ptr<TTaskReport> report) {
  entries_.at(static_cast<std::size_t>(index)).Report = std::move(report);
}

// Takes the report but leaves the entry with its name and a null report, so the other indexes stay
// valid. Use Delete to drop the entry itself.
std::unique_ptr<TTaskReport> TReportList::Extract(int index) {
  return std::move(entries_.at(static_cast<std::size_t>(index)).Report);
}

void TReportList::Delete(int index) {
  SYS_ASSERT(index >= 0 && index < Count());
  entries_.erase(entries_.begin() + index);
}

// The index and the history keep to the task through indexHost_, whose raw pointer they are given.
// Members are initialised in the order of their declaration, so the header must declare indexHost_
// before both.
TTaskReports::TTaskReports(TTask &task, IReportLoader *reportLoader)
    : task_(task), reportLoader_(reportLoader), indexHost_(std::make_unique<IndexHost>(task)),
      reportIndex_(std::make_unique<TReportInfos>(indexHost_.get())),
      reportHistory_(std::make_unique<TReportHistories>(indexHost_.get())) {}

TTaskReports::~TTaskReports() = default;

TTaskReport *TTaskReports::DataReport(int index) const {
  return task_.DataReports.Report(index);
}

std::vector<TTaskReport *> TTaskReports::LoadedDataReports() const {
  std::vector<TTaskReport *> reports;
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (task_.DataReports.Report(i) != nullptr)
      reports.push_back(task_.DataReports.Report(i));
  return reports;
}

TTaskReport *TTaskReports::UnitReport() const {
  return ReportByName(task_.UnitReportName);
}

// DataReports goes first and its answer is final: a name listed there without a report gives null,
// and OtherReports is not searched.
TTaskReport *TTaskReports::ReportByName(const std::string &name) const {
  int i = task_.DataReports.IndexOf(name);
  if (i >= 0)
    return task_.DataReports.Report(i);
  i = task_.OtherReports.IndexOf(name);
  return i >= 0 ? task_.OtherReports.Report(i) : nullptr;
}

bool TTaskReports::IsUnitReportName(const std::string &name) const {
  return rtl::SameText(name, task_.UnitReportName);
}

// The second place in the list, whose report may itself be null.
TTaskReport *TTaskReports::SecondDataReport() const {
  return task_.DataReports.Count() < 2 ? nullptr : task_.DataReports.Report(1);
}

namespace {

// A report file read by a helper thread.
struct TReportRead {
  std::string Path;
  std::unique_ptr<TTaskReport> Report;
  // The file gave no bytes: the task's thread finds out why.
  bool Unread = false;
  // What the read threw, kept so that the task's thread can throw it again when this report's turn
  // comes.
  std::exception_ptr Error;
  // Written and read under the reader's mutex when helpers run; the other fields may be used by
  // the task's thread once this is true.
  bool Done = false;
};

// Helper threads read the files of a task's reports side by side, first
// files first, while the task's thread takes the reports over in list
// order (Wait). Going, it stops them and waits for them: a report being
// read is finished, none is begun.
class TSideBySideReading {
public:
  // The crew may call Serve as soon as it is built, so it is initialised last, when the counters,
  // the mutex and the condition are ready. The reads must all be in place by then, and the vector
  // must not be resized while this object lives.
  TSideBySideReading(IReportLoader &loader, std::vector<TReportRead> &reads, unsigned helpers)
      : loader_(loader), reads_(reads), crew_([this] { Serve(); }, helpers) {}
  // The body runs before the members are destroyed, so the flag is up before the crew's destructor
  // waits for the helpers.
  ~TSideBySideReading() { stop_ = true; }
  TSideBySideReading(const TSideBySideReading &) = delete;
  TSideBySideReading &operator=(const TSideBySideReading &) = delete;

  // The read numbered i once it is done; without helpers it is done here.
  // Each read is taken once, in list order.
  TReportRead &Wait(std::size_t i) {
    SYS_ASSERT(i == taken_);
    ++taken_;
    if (crew_.Helpers() == 0) {
      Read(reads_[i]);
      return reads_[i];
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested under the mutex before sleeping, so a read that finished before this
    // call is not waited for in vain.
    done_.wait(lock, [&] { return reads_[i].Done; });
    return reads_[i];
  }

private:
  void Serve() {
    for (;;) {
      // The atomic step gives each index to one helper. With 3 reads and 2 helpers, they take 0
      // and 1, the first to finish takes 2, and the numbers 3 and 4 then send both home.
      const std::size_t i = next_.fetch_add(1);
      if (i >= reads_.size() || stop_.load())
        return;
      Read(reads_[i]);
      {
        // Setting the flag under the lock also makes the report, Unread and Error written by Read
        // visible to the thread in Wait.
        std::lock_guard<std::mutex> lock(mutex_);
        reads_[i].Done = true;
      }
      done_.notify_all();
    }
  }
  // Runs on a helper, or on the task's thread when there are none. Exceptions from reading or from
  // the loader end up in Error, as one leaving a helper's function would end the program.
  void Read(TReportRead &read) noexcept {
    std::string &bytes = ThreadReadBuffer();
    try {
      if (fs::ReadFileInto(read.Path, bytes))
        loader_.ReadReportApart(*read.Report, read.Path, bytes);
      else
        read.Unread = true;
    } catch (...) {
      read.Error = std::current_exception();
    }
    TrimThreadReadBuffer();
  }

  IReportLoader &loader_;
  std::vector<TReportRead> &reads_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  // Reads the task's thread took over; only it counts them.
  std::size_t taken_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  // Last: it waits for the helpers before the rest goes.
  TReportCrew crew_;
};

// Frees the reports on the calling thread and helper threads.
void FreeSideBySide(std::vector<std::unique_ptr<TTaskReport>> &reports) {
  EachSideBySide(reports.size(), [&reports](std::size_t i) { reports[i].reset(); });
}

} // namespace

// A large task's cells take long to free one after another: the reports
// the loader made go side by side once their tables are closed here.
void TTaskReports::FreeReports() {
  std::vector<std::unique_ptr<TTaskReport>> apart;
  // Going side by side needs a loader that supports it and at least one helper for the number of
  // listed reports. Otherwise nothing is done here and the lists free their reports themselves.
  const bool sideBySide = reportLoader_ && reportLoader_->ReadsSideBySide() &&
                          ReportHelpers(static_cast<std::size_t>(task_.DataReports.Count() +
                                                                 task_.OtherReports.Count())) > 0;
  if (!sideBySide)
    return;
  for (TReportList *list : {&task_.OtherReports, &task_.DataReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      bool ready = false;
      try {
        // Asked on this thread, one report after another, before helpers touch anything. A report
        // that is null, not ready or whose check throws stays in its list.
        ready = report && reportLoader_->ReadyToFreeApart(*report);
      } catch (...) {
        // Freed here with the list, as any other report.
      }
      if (ready)
        apart.push_back(list->Extract(i));
    }
  FreeSideBySide(apart);
}

void TTaskReports::OpenReports(TReportList &names) {
  const unsigned helpers = reportLoader_ && reportLoader_->ReadsSideBySide()
                               ? ReportHelpers(static_cast<std::size_t>(names.Count()))
                               : 0;
  if (helpers > 0)
    OpenReportsSideBySide(names, helpers);
  else
    OpenReportsInTurn(names);
  // Drops the names whose file was missing and which the user chose to go on without. Going
  // backwards keeps the indexes still to come valid: with gaps at 1 and 3, entry 3 goes first and
  // 1 has not moved.
  for (int i = names.Count() - 1; i >= 0; --i)
    if (names.Report(i) == nullptr)
      names.Delete(i);
}

// The files are read on other threads; questions, steps, messages and the
// reports' places in the task come on this one, in list order, as when
// read in turn.
void TTaskReports::OpenReportsSideBySide(TReportList &names, unsigned helpers) {
  // Sized once, because the helpers work on its elements by reference. It is declared before the
  // reader and so outlives it: when a cancel or a read error leaves this method, the helpers are
  // stopped and waited for before the reads are freed.
  std::vector<TReportRead> reads(static_cast<std::size_t>(names.Count()));
  for (int i = 0; i < names.Count(); ++i) {
    reads[i].Path = task_.Paths().ReportFilePath(names.Name(i));
    // The empty reports are made here, before the helpers start, so a helper just fills an object
    // that exists.
    reads[i].Report = reportLoader_->NewReportApart(task_);
  }
  TSideBySideReading reading(*reportLoader_, reads, helpers);
  for (int i = 0; i < names.Count(); ++i) {
    TReportRead &read = reading.Wait(static_cast<std::size_t>(i));
    // An unread file that does not exist leads to the question; one that exists goes on to the
    // loader below.
    if (read.Unread && !fs::FileExists(read.Path)) {
      AskToGoOnWithout(read.Path);
      continue;
    }
    ReportOpenStep(OpeningReportText + names.Name(i));
    if (read.Unread) {
      // There but not readable: the loader says why.
      names.SetReport(i, reportLoader_->LoadReport(task_, names.Name(i), read.Path));
    } else {
      // Thrown after the progress step, so the message names the report that failed, and after the
      // reports before it were taken over.
      if (read.Error)
        std::rethrow_exception(read.Error);
      // The report is adopted on the task's thread while this method still owns it, and placed in
      // the list after that.
      reportLoader_->AdoptReport(*read.Report);
      names.SetReport(i, std::move(read.Report));
    }
    AddIndexEntry(*names.Report(i));
  }
}

void TTaskReports::OpenReportsInTurn(TReportList &names) {
  for (int i = 0; i < names.Count(); ++i) {
    std::string path = task_.Paths().ReportFilePath(names.Name(i));
    // Found and read once. A file that is there but cannot be read goes to
    // the loader, which says why.
    std::optional<std::string> bytes = reportLoader_ ? fs::ReadFile(path) : std::nullopt;
    // Without a loader nothing is read, so each name leads to the question even if its file is
    // there.
    if (!bytes && (reportLoader_ == nullptr || !fs::FileExists(path))) {
      AskToGoOnWithout(path);
      continue;
    }
    ReportOpenStep(OpeningReportText + names.Name(i));
    names.SetReport(
        i, bytes ? reportLoader_->LoadReportBytes(task_, names.Name(i), path, std::move(*bytes))
                 : reportLoader_->LoadReport(task_, names.Name(i), path));
    AddIndexEntry(*names.Report(i));
  }
}

void TTaskReports::AddReport(std::unique_ptr<TTaskReport> report) {
  // The name is copied now, as the report is moved away in the call that adds it.
  std::string name = report->Name();
  AddIndexEntry(*report);
  (report->IsDataReport() ? task_.DataReports : task_.OtherReports).Add(name, std::move(report));
}

// Returning means that the user agreed to go on; a refusal leaves by ECancelException, which ends
// the whole opening.
void TTaskReports::AskToGoOnWithout(const std::string &missingPath) {
  if (!task_.Ask(ReportFileMissingText + missingPath + "\r\n" + ContinueQuestionText))
    throw rtl::ECancelException();
}

void TTaskReports::ReportOpenStep(const std::string &text) {
  if (task_.OpenProgress == nullptr)
    return;
  task_.OpenProgress->SetMessage(text);
  lib::StepProgress(task_.OpenProgress);
}

void TTaskReports::AddIndexEntry(const TTaskReport &report) {
  // The entry is filled from the report as it is now; later changes to its caption or visibility
  // do not pass through here.
  TReportInfoSource source;
  source.Kind = static_cast<std::uint8_t>(report.Kind());
  source.Temporary = report.IsTemporary();
  source.Name = report.Name();
  source.Visible = report.IsVisible();
  source.GroupCaption = report.GroupCaption();
  source.Alias = report.Alias();
  source.Caption = report.Caption();
  reportIndex_->AddReport(source);
}

// Returns the open report if there is one. Otherwise the name must be in the index, and the report
// comes from an attachment when dynamic or from its file when not. Null means an unknown name, no
// report from an attachment, or no loader. The lists own the result.
TTaskReport *TTaskReports::OpenIndexedReport(const std::string &name) {
  if (TTaskReport *open = ReportByName(name))
    return open;
  const TReportInfo *info = reportIndex_->Find(name);
  if (info == nullptr)
    return nullptr;
  reportHistory_->AddToCurrent(name);
  std::unique_ptr<TTaskReport> report;
  if (info->IsDynamic()) {
    for (const auto &attachment : task_.attachments_)
      if (attachment->HasObjectNamed(name)) {
        report = attachment->MakeReport(task_, name);
        // The first attachment that knows the name decides; later ones are not asked, even when it
        // makes no report.
        break;
      }
    if (!report)
      return nullptr;
  } else {
    if (reportLoader_ == nullptr)
      return nullptr;
    report = reportLoader_->LoadReport(task_, name, task_.Paths().ReportFilePath(name));
  }
  // The plain pointer is taken before the move below empties the unique_ptr.
  TTaskReport *opened = report.get();
  TReportList &list = report->IsDataReport() ? task_.DataReports : task_.OtherReports;
  int i = list.IndexOf(name);
  // A name listed without a report gets it in its old place, which keeps the list order and avoids
  // a second entry.
  if (i >= 0)
    list.SetReport(i, std::move(report));
  else
    list.Add(name, std::move(report));
  return opened;
}

std::vector<TListedReport> TTaskReports::ListReports(std::bitset<8> kinds, int parts) const {
  std::vector<TListedReport> listed;
  for (const TReportList *list : {&task_.DataReports, &task_.OtherReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      // Kinds outside 0 to 7 are skipped before the test, because bitset<8>::test throws for a
      // position of 8 or more.
      if (report == nullptr || report->Kind() < 0 || report->Kind() > 7 ||
          !kinds.test(static_cast<std::size_t>(report->Kind())))
        continue;
      std::string text;
      if (parts & lrName)
        text += " " + report->Name();
      if (parts & lrAlias)
        text += " " + report->Alias();
      if (parts & lrCaption)
        text += report->Caption();
      // Name and alias each bring a space in front, so the first one is cut: " R1 A1" becomes "R1
      // A1".
      if (!text.empty() && text[0] == ' ')
        text.erase(0, 1);
      listed.push_back({text, report});
    }
  return listed;
}

// Looks in both lists, the index and the attachments, so a name counts as taken even while its
// report is closed.
bool TTaskReports::HasReportOrAnalysisNamed(const std::string &name) const {
  if (task_.DataReports.IndexOf(name) >= 0 || task_.OtherReports.IndexOf(name) >= 0 ||
      reportIndex_->IndexOf(name) >= 0)
    return true;
  for (const auto &attachment : task_.attachments_)
    if (attachment->HasObjectNamed(name))
      return true;
  return false;
}

// A number is added even when the bare name is free: "Sum" gives "Sum0", or "Sum1" if that is
// taken. Invalid characters go first, so the name tested is the one returned.
std::string TTaskReports::UniqueRptName(const std::string &name) const {
  const std::string base = common::RemoveInvalidFileNameChars(name);
  for (int n = 0;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!HasReportOrAnalysisNamed(candidate))
      return candidate;
  }
}

void TTaskReports::MarkReportsVisible(const std::vector<std::string> &names) {
  auto listed = [&names](const std::string &name) {
    for (const auto &n : names)
      if (rtl::SameText(n, name))
        return true;
    return false;
  };
  for (const TReportList *list : {&task_.DataReports, &task_.OtherReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      // Temporary reports in OtherReports keep their visibility whether named or not; those in
      // DataReports follow the names.
      if (report == nullptr || (list == &task_.OtherReports && report->IsTemporary()))
        continue;
      bool visible = listed(list->Name(i));
      // Just a real switch marks the report as changed, so repeating the call with the same names
      // marks nothing.
      if (report->IsVisible() != visible) {
        report->SetVisible(visible);
        report->SetChanged(true);
      }
    }
}

// Moves loaded reports that are no data reports over to OtherReports, in their order. Entries
// without a report stay, since their kind cannot be asked.
void TTaskReports::SplitOtherReports() {
  for (int i = 0; i < task_.DataReports.Count();) {
    TTaskReport *report = task_.DataReports.Report(i);
    if (report != nullptr && !report->IsDataReport()) {
      // Extract empties the report but not the name, so the order in which the two arguments are
      // evaluated does not matter. The emptied entry is deleted next, and i stays because the
      // following entry has moved into its place.
      task_.OtherReports.Add(task_.DataReports.Name(i), task_.DataReports.Extract(i));
      task_.DataReports.Delete(i);
    } else {
      ++i;
    }
  }
}

// Does nothing when the note report is loaded or no maker is registered, so it may be called
// repeatedly. A maker that returns null leaves the list unchanged.
void TTaskReports::EnsureAuditNote() {
  if (AuditNoteReport() != nullptr || !AuditNoteMaker())
    return;
  if (std::unique_ptr<TTaskReport> notes = AuditNoteMaker()(task_)) {
    const int i = task_.DataReports.IndexOf(AuditNoteReportName);
    if (i >= 0)
      task_.DataReports.SetReport(i, std::move(notes));
    else
      task_.DataReports.Add(AuditNoteReportName, std::move(notes));
  }
}

TTaskReport *TTaskReports::AuditNoteReport() const {
  const int i = task_.DataReports.IndexOf(AuditNoteReportName);
  return i >= 0 ? task_.DataReports.Report(i) : nullptr;
}

void TTaskReports::CollectReportNames(rtl::TStringList &names) const {
  names.Clear();
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (!rtl::SameText(task_.DataReports.Name(i), AuditNoteReportName))
      names.Add(task_.DataReports.Name(i));
  for (int i = 0; i < task_.OtherReports.Count(); ++i) {
    TTaskReport *report = task_.OtherReports.Report(i);
    // A report that is not loaded cannot say whether it is temporary or a sub-report, so its name
    // is kept.
    if (report == nullptr || (!report->IsTemporary() && !report->IsSubReport()))
      names.Add(task_.OtherReports.Name(i));
  }
  // Analysis reports left closed by the index are still the task's.
  std::vector<std::string> listed(names.begin(), names.end());
  reportIndex_->AddAnalysisNames(listed);
  for (std::size_t i = static_cast<std::size_t>(names.Count()); i < listed.size(); ++i)
    names.Add(listed[i]);
}

void TTaskReports::ClearQueryConditions() {
  for (TTaskReport *report : LoadedDataReports())
    report->ClearQueryConditions();
}

// The pointers are used unchecked here and in the two table methods below, so callers must leave
// out nulls, as LoadedDataReports does.
void TTaskReports::RefreshDisplays(const std::vector<TTaskReport *> &reports) {
  for (TTaskReport *report : reports)
    report->RefreshDisplays();
}

void TTaskReports::LoadHistoryValues(const std::string &bbq, const std::string &unitId,
                                     const std::string &btype) {
  for (TTaskReport *report : LoadedDataReports())
    report->LoadHistoryValues(bbq, unitId, btype);
}

void TTaskReports::CloseExtraDatasets() {
  for (TTaskReport *report : LoadedDataReports())
    report->CloseExtraTables();
}

void TTaskReports::OpenReportTables(const std::vector<TTaskReport *> &reports) {
  // The path is asked for at each report and follows the task's current DataSetName, so tables
  // must be closed and opened again after a switch to another set.
  for (TTaskReport *report : reports)
    report->OpenTable(task_.Paths().DataSetPath());
}

void TTaskReports::CloseTablesOf(const std::vector<TTaskReport *> &reports) {
  for (TTaskReport *report : reports)
    report->CloseTable();
}

// Combines name, kind caption and own hash of each loaded data report, fed in list order. The
// audit note is left out, so adding it through EnsureAuditNote does not alter the hash. Reports
// that are not loaded do not count, so two hashes compare well just when the same reports were
// open.
std::string TTaskReports::StructureHash() const {
  TTaskStructureHash hash;
  for (int i = 0; i < task_.DataReports.Count(); ++i) {
    TTaskReport *report = task_.DataReports.Report(i);
    if (report == nullptr || !report->IsDataReport() ||
        rtl::SameText(task_.DataReports.Name(i), AuditNoteReportName))
      continue;
    hash.AddReport(task_.DataReports.Name(i), ReportKindCaption(report->Kind()),
                   report->StructureHash());
  }
  return hash.GetHash();
}

} // namespace taskmodel

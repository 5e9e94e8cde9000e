/*
 * Makes reports from report files and keeps, for each, the tables it has open in the task's data
 * sets. A loader hands its one table engine to its reports; the current set's table sits in
 * table_, the others in a map by upper-cased set name, opened on demand and owned there, so a
 * dataset pointer from the map lasts only until its entry is erased. A report reaches its task
 * through a small adapter that must exist before the report and outlive it. Reading on another
 * thread takes NewReportApart, ReadReportApart and AdoptReport in that order, with group names
 * queued in between.
 */
#include "taskmodel/task/report_file_loader.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/tables/report_context.h"
#include "taskmodel/tables/report_link_steps.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

// Answers the report from the task at each call and caches nothing, so a changed task setting
// shows at once. It holds the task by reference and must not outlive it.
class TFileTaskReport::TaskSide : public IReportTask, public IReportFileTask {
public:
  explicit TaskSide(TTask &task) : task_(task) {}

  // IReportTask
  std::string UnitReportName() const override { return task_.UnitReportName; }
  TReport *ReportByName(std::string_view name) const override { return FileReportOf(task_, name); }
  std::string DataSetName() const override { return task_.DataSetName; }
  std::string UnitNameCell() const override { return task_.UnitNameCell; }
  int ReservedDec() const override { return task_.ReservedDec; }
  const ICellCodeGroup *CodeGroup(std::string_view name) const override {
    return task_.LookupCodeGroup(name);
  }
  const TVisibilityExps *VisibilityConditions() const override {
    return &task_.Options().VisibilityExps;
  }
  int BalanceStateBits() const override { return task_.Context().BalanceState; }
  bool BalanceStateOn() const override { return task_.Context().BalanceState != 0; }
  int InputMode() const override { return task_.Context().InputMode; }
  bool IsQueryInputMode() const override { return task_.Context().IsQueryInputMode(); }
  std::string CurrentBtype() const override { return task_.Context().CurrentBtype; }
  // Data reports come first, then the others; entries of another class fail the cast and are left
  // out.
  std::vector<TReport *> TaskReports() const override {
    std::vector<TReport *> reports;
    for (const TReportList *list : {&task_.DataReports, &task_.OtherReports})
      for (int i = 0; i < list->Count(); ++i)
        if (auto *report = dynamic_cast<TFileTaskReport *>(list->Report(i)))
          reports.push_back(&report->Report());
    return reports;
  }
  void RefreshLink(TlinkInfor &link) override {
    if (task_.LinkBook)
      ShowLinkFromFirstRow(link, *task_.LinkBook);
  }
  bool LastSelectionInRangeMode() const override { return task_.RangeSelectMode; }
  void SetLastSelectionInRangeMode(bool rangeMode) override { task_.RangeSelectMode = rangeMode; }
  std::string AdjustStr() const override { return task_.Options().AdjustStr; }
  bool CrossReportSelection() const override { return task_.CrossReportSelection; }
  bool HighlightsBalanceRoots() const override { return task_.HighlightBalanceRoots; }
  std::string ExpandLabelMacros(std::string_view text, std::string_view cellAbbq) override {
    return task_.Context().ExpandLabelMacros(text, cellAbbq);
  }

  // IReportFileTask
  double TaskFileVersion() const override { return task_.Version; }
  int DbVersion() const override { return GetKeyInt(task_.OptionText, "DbVersion", 1); }
  // While apart, only this object's own list is touched, as task_.ReportGroups is shared with the
  // task's thread. Otherwise a group is added once: "Tax" after "TAX" finds the existing group,
  // and the first spelling stays.
  void NoteReportGroup(const std::string &name) override {
    if (apart_) {
      notedGroups_.push_back(name);
      return;
    }
    for (const auto &group : task_.ReportGroups)
      if (gbk::SameText(group->Name, name))
        return;
    auto group = std::make_unique<TRpfGroup>(name);
    group->Task = &task_;
    task_.ReportGroups.push_back(std::move(group));
  }

  void SetApart() { apart_ = true; }
  void Join() {
    // The flag must fall first, or the replay below would queue the names again. The swap empties
    // the queue, so a second Join adds nothing.
    apart_ = false;
    std::vector<std::string> noted;
    noted.swap(notedGroups_);
    for (const std::string &name : noted)
      NoteReportGroup(name);
  }

private:
  TTask &task_;
  bool apart_ = false;
  std::vector<std::string> notedGroups_;
};

void TFileTaskReport::SetApart() {
  taskSide_->SetApart();
}

void TFileTaskReport::Join() {
  taskSide_->Join();
}

// May run more than once: the destructor calls it again after ReadyToFreeApart and finds
// everything already empty.
void TFileTaskReport::ReleaseShared() {
  context_.reset();
  setTables_.clear();
  table_.reset();
}

// Members are initialised in the order the class declares them, and taskSide_ stands before
// report_ there. Swapping the two declarations would hand CreateReport a pointer that is not set
// yet.
TFileTaskReport::TFileTaskReport(TTask &task)
    : task_(task), taskSide_(std::make_unique<TaskSide>(task)),
      report_(CreateReport(taskSide_.get())) {}

TFileTaskReport::TFileTaskReport(TTask &task, std::unique_ptr<TReport> report)
    : task_(task), taskSide_(std::make_unique<TaskSide>(task)), report_(std::move(report)) {
  report_->Task = taskSide_.get();
}

TReport &AddBuiltReport(TTask &task, std::unique_ptr<TReport> report) {
  auto entry = std::make_unique<TFileTaskReport>(task, std::move(report));
  // With another kind of loader the entry's engine stays null, and OpenTable then returns without
  // a table.
  if (auto *loader = dynamic_cast<TReportFileLoader *>(task.Reports().ReportLoader()))
    entry->SetTableEngine(&loader->Engine());
  // Taken before the entry is moved into the task's list; the report lives on the heap, so the
  // move does not change its address.
  TReport &built = entry->Report();
  task.Reports().AddReport(std::move(entry));
  return built;
}

// The context's view goes first, then the tables, then the report, then
// the side that stands for its task.
TFileTaskReport::~TFileTaskReport() {
  ReleaseShared();
  report_.reset();
}

void TFileTaskReport::OpenTable(const std::string &dataSetFolder) {
  if (!engine_ || report_->HasNoTable())
    return;
  // The table object is made once and reused: changing the data set closes it and opens the same
  // object at the new path.
  if (!table_)
    table_ = std::make_unique<TReportTable>(*report_, *engine_, TableOptions());
  table_->Close();
  table_->Open(TablePath(dataSetFolder));
  table_->SetChangeLog(task_.Context().IsSdmsTask() ? task_.ChangeLog : nullptr);
}

// The folder must end in a backslash, since the name is simply appended: "D:\T\Q1\" and report
// "B01" give "D:\T\Q1\B01.Dbf". A report with both flags set goes to "tempzb\", which is tested
// first.
std::string TFileTaskReport::TablePath(const std::string &dataSetFolder) const {
  if (report_->IsTempIndicator)
    return task_.Paths().TaskFolder() + "tempzb\\" + report_->Name + ".Dbf";
  if (report_->IsSameUnit)
    return task_.Paths().TaskFolder() + "tempsamebbh\\" + report_->Name + ".Dbf";
  return dataSetFolder + report_->Name + ".Dbf";
}

TReportTableOptions TFileTaskReport::TableOptions() const {
  TReportTableOptions options;
  options.UnitCodeWidth = task_.Options().Option.UnitCodeWidth();
  options.DbVersion = task_.Options().DbVersion;
  return options;
}

// An empty name and the main name give table_, in whatever folder OpenTable last put it. While
// another set is current, the main set's own table comes from MainSetTable instead.
TRpDataset *TFileTaskReport::DatasetOf(const std::string &set, bool create) {
  if (set.empty() || TTaskDataSets::IsMainDataSetName(set))
    return table_ && table_->IsOpen() ? &table_->Table() : nullptr;
  const std::string key = gbk::UpperCase(set);
  if (auto kept = setTables_.find(key); kept != setTables_.end())
    return &kept->second->Table();
  if (!create || !engine_ || report_->HasNoTable())
    return nullptr;
  // The table joins the map only once it is open, so a failed or throwing Open leaves no entry
  // that a later call would take for a usable table.
  auto table = std::make_unique<TReportTable>(*report_, *engine_, TableOptions());
  table->Open(task_.Paths().DataRootPath() + set + "\\" + report_->Name + ".Dbf");
  if (!table->IsOpen())
    return nullptr;
  TRpDataset *opened = &table->Table();
  setTables_.emplace(key, std::move(table));
  return opened;
}

// Kinds count from 1 and the name array from 0, so kind 2 is compared with TaxOfficeSetNames[1].
// The empty result is what makes OpenTaxOfficeTable refuse an unknown name.
std::string TFileTaskReport::TaxOfficeTablePath(const std::string &office) const {
  for (int kind = 1; kind <= 3; ++kind)
    if (gbk::SameText(office, TaxOfficeSetNames[kind - 1]))
      return task_.Paths().TaxOfficeSetPath(kind) + report_->Name + ".Dbf";
  return std::string();
}

TRpDataset *TFileTaskReport::OpenTaxOfficeTable(const std::string &office, bool recreate) {
  const std::string path = TaxOfficeTablePath(office);
  if (path.empty() || !engine_ || report_->HasNoTable())
    return nullptr;
  // The subscript puts an empty slot into the map before anything is opened, which is why the
  // failure path below has to remove it.
  auto &kept = setTables_[gbk::UpperCase(office)];
  if (!kept)
    kept = std::make_unique<TReportTable>(*report_, *engine_, TableOptions());
  if (recreate || !kept->IsOpen()) {
    try {
      kept->Close();
      kept->Open(path, recreate);
    } catch (...) {
      // DatasetOf hands out any kept table without asking whether it is open, so a failed one must
      // not stay. The erase also ends the reference kept, which must not be used after it.
      setTables_.erase(gbk::UpperCase(office));
      throw;
    }
  }
  return &kept->Table();
}

namespace {
// The key the main set's table is kept under beside a tax-office set: no
// folder can have that name.
constexpr const char *kMainSetTableKey = "*MAIN";
} // namespace

// With another set current, the table is kept under its own key, so DatasetOf never finds it by a
// set name. The path goes through TablePath, so temporary-indicator and same-unit reports still
// use their special folders.
TRpDataset *TFileTaskReport::MainSetTable() {
  if (TTaskDataSets::IsMainDataSetName(task_.DataSetName))
    return DatasetOf(std::string(), false);
  if (auto kept = setTables_.find(kMainSetTableKey); kept != setTables_.end())
    return &kept->second->Table();
  if (!engine_ || report_->HasNoTable())
    return nullptr;
  auto table = std::make_unique<TReportTable>(*report_, *engine_, TableOptions());
  table->Open(TablePath(task_.Paths().DataRootPath() + MainDataSetName + "\\"));
  TRpDataset *opened = &table->Table();
  setTables_.emplace(kMainSetTableKey, std::move(table));
  return opened;
}

// Erasing destroys the table object, so pointers from DatasetOf for this set end here. The main
// set is never kept under its name, so asking for it gives false and leaves it open.
bool TFileTaskReport::DropDataset(const std::string &set) {
  return setTables_.erase(gbk::UpperCase(set)) > 0;
}

// The separately kept main table and the tax-office tables go too, unless their key is the current
// set's name; the next request opens them again.
void TFileTaskReport::CloseExtraTables() {
  const std::string current = gbk::UpperCase(task_.DataSetName);
  std::erase_if(setTables_, [&](const auto &kept) { return kept.first != current; });
}

// The view receives the table_ holder itself, not the table inside, so it can be made before
// OpenTable has created one.
IContextReport *TFileTaskReport::ContextReport() {
  if (!context_)
    context_ = std::make_unique<TReportContext>(*report_, table_);
  return context_.get();
}

// The table object itself stays for the next OpenTable, and the tables of other named sets stay
// open.
void TFileTaskReport::CloseTable() {
  setTables_.erase(kMainSetTableKey);
  if (table_)
    table_->Close();
}

void TFileTaskReport::SaveToFile(const std::string &path) {
  // Collected before writing, so the warnings are there even when the save raises.
  LastSaveWarnings = ReportFileLimitWarnings(*report_);
  SaveReportToFile(*report_, path);
}

TReport *FileReportOf(const TTask &task, std::string_view name) {
  // The cast gives null both for an unknown name and for a report of another class.
  auto *report = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName(std::string(name)));
  return report ? &report->Report() : nullptr;
}

std::unique_ptr<TFileTaskReport> TReportFileLoader::NewReport(TTask &task) {
  auto report = std::make_unique<TFileTaskReport>(task);
  report->SetTableEngine(&engine_);
  // The first report made also supplies the engine to the task's data sets; one set earlier is
  // left alone.
  if (!task.DataSets().TableEngine())
    task.DataSets().SetTableEngine(&engine_);
  return report;
}

std::unique_ptr<TTaskReport> TReportFileLoader::LoadReport(TTask &task, const std::string &name,
                                                           const std::string &path) {
  (void)name;
  auto report = NewReport(task);
  LoadReportFromFile(report->Report(), path);
  return report;
}

std::unique_ptr<TTaskReport> TReportFileLoader::LoadReportBytes(TTask &task,
                                                                const std::string &name,
                                                                const std::string &path,
                                                                std::string bytes) {
  (void)name;
  auto report = NewReport(task);
  LoadReportFromBytes(report->Report(), path, std::move(bytes));
  return report;
}

// NewReport may set the engine of the task's data sets, so this step belongs on the task's thread;
// only the reading moves elsewhere. The report must be apart before it is read.
std::unique_ptr<TTaskReport> TReportFileLoader::NewReportApart(TTask &task) {
  auto report = NewReport(task);
  report->SetApart();
  return report;
}

void TReportFileLoader::ReadReportApart(TTaskReport &report, const std::string &path,
                                        std::string &bytes) {
  // The cast is unchecked: the report must be one this loader made, as for AdoptReport.
  LoadReportFromBuffer(static_cast<TFileTaskReport &>(report).Report(), path, bytes);
}

void TReportFileLoader::AdoptReport(TTaskReport &report) {
  static_cast<TFileTaskReport &>(report).Join();
}

// Here a foreign report is possible and gets false. The tables use the loader's shared engine, so
// they are closed now, before another thread frees the report.
bool TReportFileLoader::ReadyToFreeApart(TTaskReport &report) {
  auto *made = dynamic_cast<TFileTaskReport *>(&report);
  if (made == nullptr)
    return false;
  made->ReleaseShared();
  return true;
}

bool TReportFileLoader::PeekReportKind(const std::string &path, int &kind) {
  return PeekReportFileKind(path, kind);
}

} // namespace taskmodel

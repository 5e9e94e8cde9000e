/*
 * Holds a task together: its header and options, its reports, and the data set whose tables those
 * reports have open. Opening reads the header into a list of bare names, lets the loader turn the
 * names into reports, sorts these into data and other reports, and lets FinishOpening derive the
 * rest; saving gathers options and names back into the header first. The flags opened_ and
 * openFailed_ keep a half-read task from being written. Switching data sets closes tables while
 * DataSetName still names the old set and opens them after it names the new one.
 */
#include "share/api/task/task.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "common/files/file_utils.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/system_path.h"
#include "platform/rtl/text_utils.h"
#include "share/api/audits/report_audits.h"
#include "share/api/model/model_constants.h"
#include "share/api/report_files/report_threads.h"
#include "share/api/reports/report.h"
#include "share/api/reports/report_structure_hash.h"

namespace shareapi {

namespace {

// A local static is made on first use, so a registration that runs during the program's static
// initialisation finds a live list.
std::vector<TTaskAttachmentMaker> &TaskAttachmentMakers() {
  static std::vector<TTaskAttachmentMaker> makers;
  return makers;
}

TAuditNoteMaker &AuditNoteMaker() {
  static TAuditNoteMaker maker;
  return maker;
}

TAreaCodeRule &TaskAreaCodeRule() {
  static TAreaCodeRule rule;
  return rule;
}

} // namespace

// The constructor runs the makers once, so a maker registered later reaches only tasks created
// after it.
void RegisterTaskAttachment(TTaskAttachmentMaker maker) {
  TaskAttachmentMakers().push_back(std::move(maker));
}

void RegisterAuditNoteMaker(TAuditNoteMaker maker) {
  AuditNoteMaker() = std::move(maker);
}

void RegisterAreaCodeRule(TAreaCodeRule rule) {
  TaskAreaCodeRule() = std::move(rule);
}

// What the report index and history read of their task.
class TTask::IndexHost : public TReportIndexTask {
public:
  explicit IndexHost(TTask &task) : task_(task) {}
  std::string TaskFolder() const override { return task_.TaskFolder(); }
  rtl::TDateTime OpenTime() const override { return task_.OpenTime; }
  bool IsReportOpen(std::string_view name) const override {
    return task_.ReportByName(std::string(name)) != nullptr;
  }
  bool IsUnitListReport(std::string_view name) const override {
    return task_.IsUnitReportName(std::string(name)) && IsReportOpen(name);
  }

private:
  TTask &task_;
};

// What the context reads of its task. A separate object, so that the
// task's own members keep their names beside the host's.
class TTask::ContextHost : public ITaskContextHost {
public:
  explicit ContextHost(TTask &task) : task_(task) {}

  int BbqKind() const override { return task_.BbqKind; }
  std::string PerfectBbq() const override { return task_.Options().PerfectBbq; }
  rtl::TStringList &BbqList() override { return task_.BbqList; }
  int UnitCodeWidth() const override { return task_.Options().Option.UnitCodeWidth(); }
  std::string TaskTag() const override { return task_.Options().TaskTag; }
  std::string TaskCaption() const override { return task_.TaskCaption; }
  std::string DataSetName() const override { return task_.DataSetName; }
  bool IsSameUnitComparisonSet() const override {
    return task_.IsSameUnitSetName(task_.DataSetName);
  }
  std::string UnitNameCell() const override { return task_.UnitNameCell; }
  IContextReport *UnitReport() override {
    TTaskReport *report = task_.UnitReport();
    return report ? report->ContextReport() : nullptr;
  }
  std::vector<IContextReport *> DataReports() override {
    std::vector<IContextReport *> reports;
    for (TTaskReport *report : task_.LoadedDataReports())
      if (IContextReport *context = report->ContextReport())
        reports.push_back(context);
    return reports;
  }
  // No value means that the name is unknown, which keeps it apart from an item whose compiled text
  // is empty.
  std::optional<std::string> CalcItemCompiled(std::string_view name) const override {
    int i = task_.CalcItemIndex(std::string(name));
    if (i < 0)
      return std::nullopt;
    return task_.CalcItems[static_cast<std::size_t>(i)].Compiled;
  }
  std::string OwnUnitCode() const override { return task_.RegInfo.UserId; }
  std::string OwnUnitName() const override { return task_.RegInfo.UserName; }
  int RegisterType() const override { return task_.RegInfo.RegisterType; }
  // Without a registered rule the area code is empty.
  std::string AreaCodeOf(std::string_view unitCode) const override {
    const TAreaCodeRule &rule = TaskAreaCodeRule();
    return rule ? rule(unitCode) : std::string();
  }
  std::string TaxTypeTag() const override { return task_.Options().TaxTypeTag; }
  void SetTaxTypeTag(const std::string &tag) override { task_.Options().TaxTypeTag = tag; }
  int TaxKindOverride() const override { return task_.TaxKindOverride; }
  std::string SelectSumTitles() const override { return task_.Options().SelectSumTitles; }
  void SetSelectSumTitles(const std::string &text) override {
    task_.Options().SelectSumTitles = text;
  }
  void MarkHeaderChanged() override { task_.HeaderChanged = true; }

private:
  TTask &task_;
};

// --- Report lists ------------------------------------------------------------

int TReportList::IndexOf(const std::string &name) const {
  // The first match counts, compared without regard to case, and -1 means not found.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (rtl::SameText(entries_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

// Does not look for an entry of the same name. A second one would stay hidden behind the first in
// IndexOf, so code that may meet a listed name asks IndexOf and uses SetReport instead.
void TReportList::Add(const std::string &name, std::unique_ptr<TTaskReport> report) {
  entries_.push_back({name, std::move(report)});
}

void TReportList::SetReport(int index, std::unique_ptr<TTaskReport> report) {
  entries_.at(static_cast<std::size_t>(index)).Report = std::move(report);
}

// Leaves the entry in place with its name and no report, so the positions of the others hold while
// a caller loops; Delete is a separate step.
std::unique_ptr<TTaskReport> TReportList::Extract(int index) {
  return std::move(entries_.at(static_cast<std::size_t>(index)).Report);
}

void TReportList::Delete(int index) {
  SYS_ASSERT(index >= 0 && index < Count());
  entries_.erase(entries_.begin() + index);
}

// --- Life cycle ----------------------------------------------------------------

TTask::TTask(IReportLoader *reportLoader)
    : OpenTime(rtl::Now()), options_(std::make_unique<TTaskOptions>()),
      contextHost_(std::make_unique<ContextHost>(*this)),
      context_(std::make_unique<TTaskContext>(*contextHost_)),
      indexHost_(std::make_unique<IndexHost>(*this)),
      reportIndex_(std::make_unique<TReportInfos>(indexHost_.get())),
      reportHistory_(std::make_unique<TReportHistories>(indexHost_.get())),
      codeDictionary_(std::make_unique<TCodeDictionary>()), reportLoader_(reportLoader) {
  // The dictionary belongs to the task, and the captured pointer relies on that: the evaluator
  // must not be called once the task is gone.
  codeDictionary_->SetEvaluator([this](const std::string &report, const std::string &expression) {
    return EvaluateCodeFormula(report, expression);
  });
  BbqList.SetSorted(true);
  BbqList.SetDuplicates(rtl::dupIgnore);
  SetAuditScope(0);
  for (const auto &maker : TaskAttachmentMakers())
    attachments_.push_back(maker());
}

TTask::~TTask() {
  try {
    SaveOnClosing();
  } catch (...) {
    // Each save is best effort; none stops the closing.
  }
  // Comes after the saves, which still need the task whole. Reports that are not freed here go
  // with their lists when the members are destroyed.
  FreeReports();
}

void TTask::SaveOnClosing() {
  // A task whose opening failed never read the period list: writing it
  // would replace the folder's list with an empty one.
  if (!opened_)
    return;
  // The three saves have a handler each, so that one failing file does not keep the next from
  // being written.
  try {
    SaveBbqList();
  } catch (const rtl::Exception &) {
    // Best effort at closing: the list is rebuilt from the unit table.
  }
  try {
    if (historyLoaded_)
      reportHistory_->SaveIfChanged();
  } catch (const rtl::Exception &) {
    // Best effort at closing: the history only offers recent reports.
  }
  try {
    if (taskUseInfo_ && taskUseInfoWhole_ && taskUseInfo_->Modified())
      taskUseInfo_->SaveToFile(TaskFolder() + "taskuseinf.ini");
  } catch (const rtl::Exception &) {
    // Best effort at closing, as the settings of a session.
  }
}

// Loaded on first use. taskUseInfoWhole_ is set when the file was read or does not exist;
// SaveOnClosing writes the map only with that flag set.
TStringMap &TTask::TaskUseInfo() {
  if (!taskUseInfo_) {
    taskUseInfo_ = std::make_unique<TStringMap>("\r\n", "=");
    std::string path = TaskFolder() + "taskuseinf.ini";
    try {
      if (fs::FindExisting(path))
        taskUseInfo_->LoadFromFile(path);
      taskUseInfoWhole_ = true;
    } catch (const rtl::Exception &) {
      // An unreadable file leaves the map empty; it is then never written
      // over the file.
      taskUseInfo_->Clear();
    }
    // Loading may have marked the map as modified. Clearing the mark here means that only entries
    // changed during the session make SaveOnClosing write the file.
    taskUseInfo_->SetModified(false);
  }
  return *taskUseInfo_;
}

// Two kinds of failure are told apart on a first opening: a file that is not there is reported as
// missing with its path, one that is there but gives no content as damaged. On a reload both end
// in one message that joins the damaged and the missing text. The caller's bytes are not touched
// when this throws.
void TTask::ReadTaskFileBytes(const std::string &path, std::string &bytes, bool reload) const {
  std::optional<std::string> content = fs::ReadFile(path);
  if (!content && !reload && !fs::FileExists(path))
    throw rtl::Exception(TaskFileMissingText + path + TaskFileMissingTail);
  if (!content)
    throw rtl::Exception(reload ? std::string(TaskFileDamagedText) + "\r\n" + TaskFileMissingText +
                                      path
                                : std::string(TaskFileDamagedText));
  bytes = std::move(*content);
}

void TTask::ReadHeader(rtl::TStream &stream) {
  // A fresh header and fresh options each time, so that reading again never
  // adds to the lists of the last reading, and a file whose options fail to
  // read leaves the task as it was.
  TTaskHeader fresh;
  auto options = ReadFreshHeader(stream, fresh, this);
  // Assigns the header part of the task and nothing else; the reports, the context and the index
  // are separate members and stay.
  static_cast<TTaskHeader &>(*this) = std::move(fresh);
  options_ = std::move(options);
  // Must come before the lists are cleared: the cell pointers it drops point into the reports that
  // the next lines destroy.
  ForgetReportObjects();
  DataReports.Clear();
  OtherReports.Clear();
  // Names without reports for now. OpenReports or Reload turns them into the real lists; until
  // then Report(i) is null, which the loops over the lists have to allow for.
  for (const auto &name : ReportNames)
    DataReports.Add(name);
}

// Touches nothing of the task by itself, so a failure here leaves the choice to the caller. The
// stored options are taken after the option text and so have the last word for the fields they
// cover.
std::unique_ptr<TTaskOptions> TTask::ReadFreshHeader(rtl::TStream &stream, TTaskHeader &fresh,
                                                     TTask *groupsTask) {
  ReadTaskHeader(stream, fresh, groupsTask);
  auto options = std::make_unique<TTaskOptions>();
  options->Apply(fresh.OptionText);
  TakeStoredOptions(fresh.StoredOptions, options->Option);
  return options;
}

void TTask::LoadPropertySnapshot(rtl::TStream &stream) {
  TTaskHeader fresh;
  auto options = ReadFreshHeader(stream, fresh, nullptr);
  // What describes the reports and their arrangement is carried over from the task, since the
  // report objects stay as they are; the snapshot supplies the other properties. The moves begin
  // only after the snapshot was read in full, so a stream that fails to read costs the task
  // nothing.
  fresh.UnitReportName = std::move(UnitReportName);
  fresh.UnitNameCell = std::move(UnitNameCell);
  fresh.ReportNames = std::move(ReportNames);
  fresh.CodeGroupDefs = std::move(CodeGroupDefs);
  fresh.ReportGroups = std::move(ReportGroups);
  fresh.Layout = std::move(Layout);
  static_cast<TTaskHeader &>(*this) = std::move(fresh);
  options_ = std::move(options);
  HeaderChanged = true;
}

void TTask::WriteHeader(rtl::TStream &stream) {
  // WriteTaskHeader is handed the header alone, so the three things kept elsewhere are put back
  // first: the option text, the stored options, and the report names, which may have changed since
  // the header was read.
  OptionText = options_->Build();
  PutStoredOptions();
  CollectReportNames(ReportNames);
  WriteTaskHeader(stream, *this);
}

void TTask::Open(const std::string &path, bool full) {
  // The task's folders are mapped dozens of times while it opens.
  rtl::TPathResolutionScope resolving;
  std::string bytes;
  ReadTaskFileBytes(path, bytes, false);
  rtl::TMemoryStream stream(std::move(bytes));
  // From here until the last lines the task counts as not opened. If something throws in between,
  // SaveOnClosing writes nothing and SaveToFile stops at its assertion, so a half-read task cannot
  // replace a good file. The file's bytes were read before this point, so a missing file does not
  // change the flags.
  opened_ = false;
  openFailed_ = true;
  ReadHeader(stream);
  SetTaskFile(path);
  if (full) {
    if (OpenProgress)
      OpenProgress->Start(DataReports.Count() + 7);
    reportIndex_->Clear();
    if (Options().OptimizeAnalyseOpen && fs::FileExists(reportIndex_->FilePath())) {
      // The analysis reports the index lists open when first asked for.
      reportIndex_->Load();
      std::vector<std::string> names;
      for (int i = 0; i < DataReports.Count(); ++i)
        names.push_back(DataReports.Name(i));
      reportIndex_->SortByList(names);
      // Takes the names of analysis reports out of the list to open now. They stay in the index,
      // where OpenIndexedReport finds them on demand and CollectReportNames gets them for the next
      // header.
      reportIndex_->RemoveAnalysisNames(names);
      DataReports.Clear();
      for (const auto &name : names)
        DataReports.Add(name);
    }
    try {
      reportHistory_->Load();
    } catch (const EReportIndexError &) {
      // A damaged history only loses the list of recent reports; it is
      // written anew when the task closes.
    }
    historyLoaded_ = true;
    OpenReports(DataReports);
    ReportOpenStep(PreparingFormulasText);
    // The header lists the names without their kinds, so every report is first opened into
    // DataReports and moved out here once its kind is known. The notes report is added afterwards,
    // straight into the data reports.
    SplitOtherReports();
    EnsureAuditNote();
  }
  LoadBbqList();
  FinishOpening(true);
  opened_ = true;
  openFailed_ = false;
}

// The path is set before the dictionary is opened because the task's folders are cut from
// TaskFile; in the other order the dictionary would look in the folder of the task before.
void TTask::SetTaskFile(const std::string &path) {
  TaskFile = path;
  codeDictionary_->Open(ResourcePath());
}

void TTask::OpenFolder(const std::string &folder, bool full) {
  Open(IncludeTrailingBackslash(folder) + TaskFileName, full);
}

void TTask::FinishOpening(bool opening) {
  RegInfo.LoadRegistration(TaskIniPath());
  RegInfo.LoadOwnUnit(MainUserInfoPath());
  // A header without code groups gets one for each .COD file in the resource folder, named after
  // the file: "AREA.COD" gives the group "AREA".
  if (CodeGroupDefs.empty()) {
    rtl::TStringList files;
    FindFilesByExt(ResourcePath(), files, ".COD", false);
    for (const auto &file : files) {
      TCodeDef def;
      def.Name = ChangeFileExt(ExtractFileName(file), "");
      CodeGroupDefs.push_back(def);
    }
  }
  if (ReportGroups.empty()) {
    auto group = std::make_unique<TRpfGroup>(DefaultReportGroupName);
    group->Task = this;
    ReportGroups.push_back(std::move(group));
  }
  // A reload skips this and keeps the tag the context has.
  if (opening)
    context_->DeriveTaxTypeTag();
  // Runs again on every reload, so the attachments are cleared before they load; without that
  // their objects could pile up.
  for (const auto &attachment : attachments_) {
    attachment->Clear();
    attachment->Load(*this);
  }
  context_->SuspectField.clear();
  context_->LoadReturnedDataFields();
  UnitCountCell = FindUnitCountCell();
  context_->TaxOfficeCell = FindTaxOfficeCell();
  ChooseAuditTagPrefix();
  // What the opening filled in is the task's state for a block the file
  // lacked: saving it unchanged leaves the block out again.
  RecordAbsentBaselines();
}

// These pointers belong to cells of the open reports and do not keep them alive. Whoever destroys
// the reports calls this first, and FinishOpening looks the cells up again.
void TTask::ForgetReportObjects() {
  UnitCountCell = nullptr;
  context_->TaxOfficeCell = nullptr;
  context_->ClearQbe();
}

IContextDataCell *TTask::FindUnitCountCell() const {
  TTaskReport *unitReport = UnitReport();
  IContextReport *report = unitReport ? unitReport->ContextReport() : nullptr;
  if (report == nullptr)
    return nullptr;
  for (IContextDataCell *cell : report->DataCells())
    if (cell->TypeLetter() == 'I' && rtl::Trim(cell->Title()) == "户数")
      return cell;
  return nullptr;
}

IContextDataCell *TTask::FindTaxOfficeCell() const {
  TTaskReport *unitReport = UnitReport();
  IContextReport *report = unitReport ? unitReport->ContextReport() : nullptr;
  if (report == nullptr)
    return nullptr;
  // The title can be set in the system configuration, with a built-in one to fall back on. It is
  // compared exactly, whereas the unit count's title is trimmed first.
  const std::string title =
      GetSystemConfig().ValueOf(TaxOfficeCellTitleKey, DefaultTaxOfficeCellTitle);
  for (IContextDataCell *cell : report->DataCells())
    if (cell->TypeLetter() == 'C' && cell->Title() == title)
      return cell;
  return nullptr;
}

void TTask::Reload(const std::string &path) {
  std::string bytes;
  ReadTaskFileBytes(path, bytes, true);
  rtl::TMemoryStream stream(std::move(bytes));
  ReadHeader(stream);
  SetTaskFile(path);
  // Sort the names by the kinds their files give; the callers open the
  // reports again.
  TReportList names;
  // The swap leaves DataReports empty, to be filled again in the same order with the names of
  // kinds 0 and 1 while the others go to OtherReports. The reports themselves are not loaded here,
  // only their kind is read.
  std::swap(names, DataReports);
  for (int i = 0; i < names.Count(); ++i) {
    int kind = 0;
    std::string file = ReportFilePath(names.Name(i));
    bool known = reportLoader_ != nullptr && fs::FileExists(file) &&
                 reportLoader_->PeekReportKind(file, kind);
    if (!known) {
      if (!Ask("报表:" + names.Name(i) + "无法打开,可能已被损坏," + ContinueQuestionText))
        throw rtl::ECancelException();
      // Going on without the file leaves the name out of both lists. Refusing throws, and the task
      // then holds the new header but only the names sorted so far.
      continue;
    }
    (kind <= 1 ? DataReports : OtherReports).Add(names.Name(i));
  }
  FinishOpening(false);
  opened_ = true;
}

void TTask::SaveToFile(const std::string &path) {
  SYS_ASSERT(!openFailed_);
  rtl::TMemoryStream stream;
  WriteHeader(stream);
  // The header is built in memory first, so an error while it is being put together leaves the
  // file on disk as it was.
  fs::ReplaceFile(path, std::string_view(stream.Memory(), static_cast<std::size_t>(stream.Size())));
  // Goes beside the path being written, not beside TaskFile, so a task saved to another folder has
  // its index there too.
  reportIndex_->SaveToFile(ExtractFilePath(path) + "_Resource\\analyse.conf");
}

void TTask::WriteTaskFile() {
  if (!TaskFile.empty())
    SaveToFile(TaskFile);
}

// Writes the data reports whether changed or not and leaves the change marks alone; the reports in
// OtherReports are not written. SaveChanges is the one that goes by the marks.
void TTask::SaveTaskAndReports() {
  WriteTaskFile();
  for (int i = 0; i < DataReports.Count(); ++i) {
    TTaskReport *report = DataReports.Report(i);
    // The notes report's definition belongs to the program, not the task.
    if (report != nullptr && report->IsDataReport() &&
        !rtl::SameText(DataReports.Name(i), AuditNoteReportName))
      report->SaveToFile(ReportFilePath(DataReports.Name(i)));
  }
}

void TTask::SaveChanges() {
  SYS_ASSERT(!openFailed_);
  if (HeaderChanged) {
    // The mark is taken off after the file is written. If the write throws, the mark stays and the
    // next SaveChanges tries again; the same order holds for the data reports below.
    SaveToFile(TaskFile);
    HeaderChanged = false;
  }
  for (int i = 0; i < DataReports.Count(); ++i) {
    TTaskReport *report = DataReports.Report(i);
    if (report == nullptr || !report->IsChanged() ||
        rtl::SameText(DataReports.Name(i), AuditNoteReportName))
      continue;
    report->SaveToFile(ReportFilePath(DataReports.Name(i)));
    report->SetChanged(false);
  }
  for (int i = 0; i < OtherReports.Count(); ++i) {
    TTaskReport *report = OtherReports.Report(i);
    if (report == nullptr || report->IsTemporary())
      continue;
    // Asked once and kept, because the answer is needed again after the report has been saved.
    // Reports of kind 4 are written for unsaved cell values only: a plain change mark on them is
    // dropped without a write.
    bool unsaved = report->HoldsUnsavedCellValues();
    if ((report->Kind() != 4 && report->IsChanged()) || unsaved)
      report->SaveToFile(ReportFilePath(OtherReports.Name(i)));
    report->SetChanged(false);
    if (unsaved)
      report->ClearUnsavedCellValues();
  }
}

bool TTask::IsChanged() const {
  if (HeaderChanged)
    return true;
  for (int i = 0; i < DataReports.Count(); ++i)
    if (DataReports.Report(i) != nullptr && DataReports.Report(i)->IsChanged())
      return true;
  // The same test by which SaveChanges writes these reports: a temporary one does not count, and
  // one of kind 4 counts only for its unsaved cell values. The two have to be altered together, or
  // the task would report changes that a save does not clear.
  for (int i = 0; i < OtherReports.Count(); ++i) {
    TTaskReport *report = OtherReports.Report(i);
    if (report != nullptr && !report->IsTemporary() &&
        ((report->Kind() != 4 && report->IsChanged()) || report->HoldsUnsavedCellValues()))
      return true;
  }
  return false;
}

void TTask::AddAttachment(std::unique_ptr<TTaskAttachment> attachment) {
  attachments_.push_back(std::move(attachment));
}

// Attachment names are compared exactly, unlike report names, and the first match is returned. The
// attachment stays owned by the task.
TTaskAttachment *TTask::Attachment(const std::string &name) const {
  for (const auto &attachment : attachments_)
    if (attachment->Name() == name)
      return attachment.get();
  return nullptr;
}

// --- Code groups -----------------------------------------------------------------

std::string TTask::EvaluateCodeFormula(const std::string &report, const std::string &expression) {
  // An empty report name means the unit list. Without a formula engine or an open report to
  // evaluate on, the result is empty rather than an error.
  IContextFormulaEngine *engine = context_->FormulaEngine();
  TTaskReport *target = report.empty() ? UnitReport() : ReportByName(report);
  IContextReport *on = target ? target->ContextReport() : nullptr;
  if (!engine || !on)
    return std::string();
  const std::string compiled = engine->CompileQuiet(*on, report, expression);
  // A formula that does not compile holds nothing.
  if (compiled.empty() || compiled == std::string(1, EvalErrorMark))
    return std::string();
  const std::string result = engine->Evaluate(*on, compiled);
  // The first character of the compiled text is handed on for the formatting; the check above has
  // made sure there is one. An empty result is returned as it is, unformatted.
  return result.empty() ? result : engine->FormatResult(*on, compiled[0], result);
}

// Depends on the code dictionary and, through the formulas, on the open reports, so it comes late
// in FinishOpening. Without the audit level group the prefix read with the options stays.
void TTask::ChooseAuditTagPrefix() {
  const TCode *levels = LookupCodeGroup(AuditLevelCodeGroupName);
  if (levels == nullptr)
    return;
  TagPrefixFromCodes(
      *levels, UnitReportName,
      [this](const std::string &report, const std::string &expression) {
        return EvaluateCodeFormula(report, expression);
      },
      options_->AuditTagPre);
}

TCode *TTask::LookupCodeGroup(std::string_view name) const {
  return codeDictionary_->LookupCodeGroup(name);
}

// A group that is not found makes the code invalid, so a missing code file shows up as refused
// codes and not as an error.
bool TTask::IsCodeValid(std::string_view group, std::string_view code) const {
  const TCode *found = LookupCodeGroup(group);
  return found && found->IsLeafCode(code);
}

std::string TTask::CodeCaption(std::string_view group, std::string_view code) const {
  const TCode *found = LookupCodeGroup(group);
  return found ? found->GetCodeField(code, 0) : std::string();
}

bool TTask::IsDirectChildCode(std::string_view group, std::string_view parent,
                              std::string_view code) const {
  const TCode *found = LookupCodeGroup(group);
  return found && found->HasCodeText(code) && found->ParentCode(code) == parent;
}

// --- Options -------------------------------------------------------------------

void TTask::TakeStoredOptions(const TStoredTaskOptions &stored, TTaskOption &option) {
  option.DefaultRegMode = stored.DefaultRegMode;
  option.UpLoadErrUserMode = stored.UpLoadErrUserMode;
  option.RecieveUnExistUserMode = stored.RecieveUnExistUserMode;
  option.AutoDoD2Table = stored.AutoDoD2Table != 0;
  option.DeleteNodeOpt = stored.DeleteNodeOpt;
  option.UserIdTitle = stored.UserIdTitle;
  option.UserNameTitle = stored.UserNameTitle;
}

void TTask::PutStoredOptions() {
  const TTaskOption &option = options_->Option;
  TStoredTaskOptions &stored = StoredOptions;
  stored.DefaultRegMode = option.DefaultRegMode;
  stored.UpLoadErrUserMode = option.UpLoadErrUserMode;
  stored.RecieveUnExistUserMode = option.RecieveUnExistUserMode;
  // A stored byte other than 0 and 1 stays while it still means the flag.
  if ((stored.AutoDoD2Table != 0) != option.AutoDoD2Table)
    stored.AutoDoD2Table = option.AutoDoD2Table ? 1 : 0;
  stored.DeleteNodeOpt = option.DeleteNodeOpt;
  stored.UserIdTitle = option.UserIdTitle;
  stored.UserNameTitle = option.UserNameTitle;
}

TTaskCheckItem TTask::UnitCodeCheck() const {
  return {UnitCodeCheckText, options_->UnitCodeNote, UnitCodeCheckIsWarning};
}

TTaskCheckItem TTask::ParentCodeCheck() const {
  return {ParentCodeCheckText, options_->ParentCodeNote, UnitCodeCheckIsWarning};
}

TTaskCheckItem TTask::CloseCheck() const {
  return {options_->CloseCheckText, std::string(), false};
}

// Takes over a chosen set of options, so an option added to TTaskOptions has to be added here as
// well if it is to be copied. The login user and password are not among the fields named here, and
// HeaderChanged is not set: a caller that wants the result stored sees to that.
void TTask::CopyOptionsFrom(const TTask *other) {
  if (other == nullptr)
    return;
  TTaskOptions &mine = *options_;
  const TTaskOptions &theirs = *other->options_;
  mine.Option.Assign(theirs.Option);
  mine.SubmitCheckTotalUnits = theirs.SubmitCheckTotalUnits;
  mine.AllowInputSubNodeData = theirs.AllowInputSubNodeData;
  mine.DynamicPageNumber = theirs.DynamicPageNumber;
  mine.AutoSaveInterval = theirs.AutoSaveInterval;
  ReservedDec = other->ReservedDec;
  mine.UnitCodeNote = theirs.UnitCodeNote;
  mine.PerfectBbq = theirs.PerfectBbq;
  TaskCaption = other->TaskCaption;
  mine.TaskTag = theirs.TaskTag;
  mine.AuditHash = theirs.AuditHash;
  mine.AuditTagPreSet = theirs.AuditTagPreSet;
  // Switched off here whatever the other task has.
  AutoAuditOnEntry = false;
}

// The login settings live in the options and reach the file through the option text that
// WriteHeader builds. The header is marked so that SaveChanges writes it; the two setters below do
// the same.
void TTask::SetRegUser(std::string_view user) {
  options_->SetLoginUser(user);
  HeaderChanged = true;
}

void TTask::SetRegPassword(std::string_view password) {
  options_->SetLoginPassword(password);
  HeaderChanged = true;
}

void TTask::SetPasswordNeeded(bool needed) {
  options_->SetPasswordNeeded(needed);
  HeaderChanged = true;
}

bool TTask::RegPasswordMatches(std::string_view typed) const {
  return options_->PasswordMatches(typed);
}

// --- Reports -------------------------------------------------------------------

TTaskReport *TTask::ReportByName(const std::string &name) const {
  // The data reports come first. A name listed there without a loaded report gives nullptr, and
  // the other reports are not asked.
  int i = DataReports.IndexOf(name);
  if (i >= 0)
    return DataReports.Report(i);
  i = OtherReports.IndexOf(name);
  return i >= 0 ? OtherReports.Report(i) : nullptr;
}

bool TTask::IsUnitReportName(const std::string &name) const {
  return rtl::SameText(name, UnitReportName);
}

TTaskReport *TTask::SecondDataReport() const {
  return DataReports.Count() < 2 ? nullptr : DataReports.Report(1);
}

namespace {

// A report file read by a helper thread.
struct TReportRead {
  std::string Path;
  // Made on the task's thread before the helpers start. One helper fills it, and the task's thread
  // moves it out after Done.
  std::unique_ptr<TTaskReport> Report;
  // The file gave no bytes: the task's thread finds out why.
  bool Unread = false;
  // What the read threw, kept so that the task's thread can throw it again when it reaches this
  // report.
  std::exception_ptr Error;
  // Written and read under the mutex. Once it is true the helper no longer touches this record, so
  // the task's thread may use it without the lock.
  bool Done = false;
};

// Helper threads read the files of a task's reports side by side, first
// files first, while the task's thread takes the reports over in list
// order (Wait). Going, it stops them and waits for them: a report being
// read is finished, none is begun.
class TSideBySideReading {
public:
  // The crew is started last, when the counters, the mutex and the condition that Serve uses
  // exist. The vector is held by reference: it must outlive this object and must not be resized
  // meanwhile, since the helpers work on its elements.
  TSideBySideReading(IReportLoader &loader, std::vector<TReportRead> &reads, unsigned helpers)
      : loader_(loader), reads_(reads), crew_([this] { Serve(); }, helpers) {}
  // Runs before the members are destroyed, so the helpers see the stop when crew_ then waits for
  // them.
  ~TSideBySideReading() { stop_ = true; }
  TSideBySideReading(const TSideBySideReading &) = delete;
  TSideBySideReading &operator=(const TSideBySideReading &) = delete;

  // The read numbered i once it is done; without helpers it is done here.
  // Each read is taken once, in list order.
  TReportRead &Wait(std::size_t i) {
    // A second call for the same number would hand out a record whose report has already been
    // moved away, and without helpers it would read the file again.
    SYS_ASSERT(i == taken_);
    ++taken_;
    // The crew may have no helpers even if some were asked for. Nobody would then set Done, and
    // waiting for it would never end, so the file is read on this thread.
    if (crew_.Helpers() == 0) {
      Read(reads_[i]);
      return reads_[i];
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return reads_[i].Done; });
    return reads_[i];
  }

private:
  void Serve() {
    for (;;) {
      // The counter gives each number to one thread only. With three reads and two helpers the
      // numbers 0, 1 and 2 are worked on, and 3 and 4 end the two loops.
      const std::size_t i = next_.fetch_add(1);
      if (i >= reads_.size() || stop_.load())
        return;
      Read(reads_[i]);
      {
        // Setting Done under the lock keeps the wake-up from falling between the waiting thread's
        // test and its sleep. It also makes the filled report visible to that thread.
        std::lock_guard<std::mutex> lock(mutex_);
        reads_[i].Done = true;
      }
      done_.notify_all();
    }
  }
  // An exception that left a helper thread would end the program, so whatever the read throws is
  // stored in the record. The buffer is used again for the thread's next file, which saves
  // allocating for each report.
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
    // A very large file's memory is not kept.
    if (bytes.capacity() > kKeptReadBuffer)
      std::string().swap(bytes);
  }

  // In bytes: 8 shifted left by 20 is 8,388,608, or 8 MiB.
  static constexpr std::size_t kKeptReadBuffer = 8 << 20;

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
  // Each thread draws the next number and frees that report until the numbers pass the end. The
  // vector keeps its size; its pointers end up null.
  std::atomic<std::size_t> next{0};
  const auto free = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < reports.size();)
      reports[i].reset();
  };
  const unsigned helpers = ReportHelpers(reports.size());
  // The calling thread does a share of the work, so the crew gets one fewer: if ReportHelpers
  // gives 3, two helpers and this thread free the reports. The crew is declared after the counter
  // and the function it uses and so goes before them.
  TReportCrew crew(free, helpers > 0 ? helpers - 1 : 0);
  free();
}

} // namespace

// A large task's cells take long to free one after another: the reports
// the loader made go side by side once their tables are closed here.
void TTask::FreeReports() {
  // Collects the reports that may be freed on other threads. When there is no loader that reads
  // side by side, or no helper to be had, nothing is taken out and the lists free their reports as
  // usual.
  std::vector<std::unique_ptr<TTaskReport>> apart;
  const bool sideBySide =
      reportLoader_ && reportLoader_->ReadsSideBySide() &&
      ReportHelpers(static_cast<std::size_t>(DataReports.Count() + OtherReports.Count())) > 0;
  if (!sideBySide)
    return;
  for (TReportList *list : {&OtherReports, &DataReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      bool ready = false;
      try {
        ready = report && reportLoader_->ReadyToFreeApart(*report);
      } catch (...) {
        // Freed here with the list, as any other report.
      }
      // Only reports the loader has declared ready leave their list. If it refuses or throws, the
      // report stays there and is freed on this thread later.
      if (ready)
        apart.push_back(list->Extract(i));
    }
  FreeSideBySide(apart);
}

void TTask::OpenReports(TReportList &names) {
  const unsigned helpers = reportLoader_ && reportLoader_->ReadsSideBySide()
                               ? ReportHelpers(static_cast<std::size_t>(names.Count()))
                               : 0;
  if (helpers > 0)
    OpenReportsSideBySide(names, helpers);
  else
    OpenReportsInTurn(names);
  // A name still without a report is one the user chose to go on without. Going from the back
  // keeps the positions not yet visited from shifting with each removal.
  for (int i = names.Count() - 1; i >= 0; --i)
    if (names.Report(i) == nullptr)
      names.Delete(i);
}

// The files are read on other threads; questions, steps, messages and the
// reports' places in the task come on this one, in list order, as when
// read in turn.
void TTask::OpenReportsSideBySide(TReportList &names, unsigned helpers) {
  // Sized once and filled before the helpers start, because they hold references to the elements.
  std::vector<TReportRead> reads(static_cast<std::size_t>(names.Count()));
  for (int i = 0; i < names.Count(); ++i) {
    reads[i].Path = ReportFilePath(names.Name(i));
    reads[i].Report = reportLoader_->NewReportApart(*this);
  }
  // Declared after the records, so it is destroyed before them. When a cancelled question or step
  // throws out of the loop below, the helpers are stopped and waited for while the records still
  // exist.
  TSideBySideReading reading(*reportLoader_, reads, helpers);
  for (int i = 0; i < names.Count(); ++i) {
    TReportRead &read = reading.Wait(static_cast<std::size_t>(i));
    // A missing file is asked about before the progress step, and the name keeps its empty slot
    // for OpenReports to remove.
    if (read.Unread && !fs::FileExists(read.Path)) {
      AskToGoOnWithout(read.Path);
      continue;
    }
    ReportOpenStep(OpeningReportText + names.Name(i));
    if (read.Unread) {
      // There but not readable: the loader says why.
      names.SetReport(i, reportLoader_->LoadReport(*this, names.Name(i), read.Path));
    } else {
      // Thrown again here and not when it happened, so the error that stops the opening is that of
      // the first bad report in list order, even if a later file failed sooner.
      if (read.Error)
        std::rethrow_exception(read.Error);
      reportLoader_->AdoptReport(*read.Report);
      names.SetReport(i, std::move(read.Report));
    }
    AddIndexEntry(*names.Report(i));
  }
}

void TTask::OpenReportsInTurn(TReportList &names) {
  for (int i = 0; i < names.Count(); ++i) {
    std::string path = ReportFilePath(names.Name(i));
    // Found and read once. A file that is there but cannot be read goes to
    // the loader, which says why.
    std::optional<std::string> bytes = reportLoader_ ? fs::ReadFile(path) : std::nullopt;
    // Without a loader no file is read, and each report is treated as missing.
    if (!bytes && (reportLoader_ == nullptr || !fs::FileExists(path))) {
      AskToGoOnWithout(path);
      continue;
    }
    ReportOpenStep(OpeningReportText + names.Name(i));
    names.SetReport(
        i, bytes ? reportLoader_->LoadReportBytes(*this, names.Name(i), path, std::move(*bytes))
                 : reportLoader_->LoadReport(*this, names.Name(i), path));
    AddIndexEntry(*names.Report(i));
  }
}

void TTask::AddReport(std::unique_ptr<TTaskReport> report) {
  // The name is copied and the index entry made while the report is still here; the last line
  // gives it away.
  std::string name = report->Name();
  AddIndexEntry(*report);
  (report->IsDataReport() ? DataReports : OtherReports).Add(name, std::move(report));
}

void TTask::AskToGoOnWithout(const std::string &missingPath) {
  if (!Ask(ReportFileMissingText + missingPath + "\r\n" + ContinueQuestionText))
    throw rtl::ECancelException();
}

void TTask::ReportOpenStep(const std::string &text) {
  // Without a progress display there is nobody to cancel, and the opening goes on. With one, a
  // false answer from Step ends the opening as a cancel.
  if (OpenProgress && !OpenProgress->Step(text))
    throw rtl::ECancelException();
}

void TTask::AddIndexEntry(const TTaskReport &report) {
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

TTaskReport *TTask::OpenIndexedReport(const std::string &name) {
  if (TTaskReport *open = ReportByName(name))
    return open;
  const TReportInfo *info = reportIndex_->Find(name);
  if (info == nullptr)
    return nullptr;
  reportHistory_->AddToCurrent(name);
  std::unique_ptr<TTaskReport> report;
  // A dynamic report is not read from a file: the first attachment that knows the name makes it.
  // An attachment that gives nothing ends the search, and the result is nullptr.
  if (info->IsDynamic()) {
    for (const auto &attachment : attachments_)
      if (attachment->HasObjectNamed(name)) {
        report = attachment->MakeReport(*this, name);
        break;
      }
    if (!report)
      return nullptr;
  } else {
    if (reportLoader_ == nullptr)
      return nullptr;
    report = reportLoader_->LoadReport(*this, name, ReportFilePath(name));
  }
  // Taken before the report is moved into a list, which owns it from then on; the caller gets a
  // pointer it must not free.
  TTaskReport *opened = report.get();
  TReportList &list = report->IsDataReport() ? DataReports : OtherReports;
  // The name may be listed without a report, as after Reload. Its slot is then filled, which keeps
  // its place in the order and avoids a second entry.
  int i = list.IndexOf(name);
  if (i >= 0)
    list.SetReport(i, std::move(report));
  else
    list.Add(name, std::move(report));
  return opened;
}

std::vector<TListedReport> TTask::ListReports(std::bitset<8> kinds, int parts) const {
  std::vector<TListedReport> listed;
  for (const TReportList *list : {&DataReports, &OtherReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      // The bounds are tested first because bitset::test throws for a position outside 0 to 7.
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
      // Name and alias bring a blank in front, the caption does not: name "R1" with alias "A"
      // gives "R1 A", while name "R1" with caption "Sales" gives "R1Sales". Only the blank at the
      // very front is removed.
      if (!text.empty() && text[0] == ' ')
        text.erase(0, 1);
      listed.push_back({text, report});
    }
  return listed;
}

// Looks in both lists, in the index, which also holds reports not opened yet, and among the
// objects of the attachments. A name is free only if none of them has it.
bool TTask::HasReportOrAnalysisNamed(const std::string &name) const {
  if (DataReports.IndexOf(name) >= 0 || OtherReports.IndexOf(name) >= 0 ||
      reportIndex_->IndexOf(name) >= 0)
    return true;
  for (const auto &attachment : attachments_)
    if (attachment->HasObjectNamed(name))
      return true;
  return false;
}

std::string TTask::UniqueRptName(const std::string &name) const {
  const std::string base = RemoveInvalidFileNameChars(name);
  // A number is added even when the bare name is free: "Sum" gives "Sum0", or "Sum1" if that is
  // taken. The name is not reserved, so a second call before the report is added returns the same
  // one.
  for (int n = 0;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!HasReportOrAnalysisNamed(candidate))
      return candidate;
  }
}

void TTask::MarkReportsVisible(const std::vector<std::string> &names) {
  auto listed = [&names](const std::string &name) {
    for (const auto &n : names)
      if (rtl::SameText(n, name))
        return true;
    return false;
  };
  for (const TReportList *list : {&DataReports, &OtherReports})
    for (int i = 0; i < list->Count(); ++i) {
      TTaskReport *report = list->Report(i);
      if (report == nullptr || (list == &OtherReports && report->IsTemporary()))
        continue;
      bool visible = listed(list->Name(i));
      // Only a report whose visibility really changes is marked, so SaveChanges does not rewrite
      // the files of the others.
      if (report->IsVisible() != visible) {
        report->SetVisible(visible);
        report->SetChanged(true);
      }
    }
}

void TTask::SplitOtherReports() {
  // The position moves on only when nothing was taken out. In the order data, other, data the
  // middle one leaves at position 1, the third moves up to 1 and is tested next. Entries without a
  // report stay where they are.
  for (int i = 0; i < DataReports.Count();) {
    TTaskReport *report = DataReports.Report(i);
    if (report != nullptr && !report->IsDataReport()) {
      OtherReports.Add(DataReports.Name(i), DataReports.Extract(i));
      DataReports.Delete(i);
    } else {
      ++i;
    }
  }
}

void TTask::EnsureAuditNote() {
  // Nothing to do when the notes are there already or no maker was registered. AuditNoteMaker()
  // gives the stored function; the second pair of brackets below calls it, and it may still return
  // no report.
  if (AuditNoteReport() != nullptr || !AuditNoteMaker())
    return;
  if (std::unique_ptr<TTaskReport> notes = AuditNoteMaker()(*this)) {
    const int i = DataReports.IndexOf(AuditNoteReportName);
    if (i >= 0)
      DataReports.SetReport(i, std::move(notes));
    else
      DataReports.Add(AuditNoteReportName, std::move(notes));
  }
}

TTaskReport *TTask::AuditNoteReport() const {
  const int i = DataReports.IndexOf(AuditNoteReportName);
  return i >= 0 ? DataReports.Report(i) : nullptr;
}

void TTask::CollectReportNames(rtl::TStringList &names) const {
  names.Clear();
  for (int i = 0; i < DataReports.Count(); ++i)
    if (!rtl::SameText(DataReports.Name(i), AuditNoteReportName))
      names.Add(DataReports.Name(i));
  // Temporary reports and sub-reports are left out of the header. An entry without a report cannot
  // be asked what it is, so its name is kept rather than lost from the task.
  for (int i = 0; i < OtherReports.Count(); ++i) {
    TTaskReport *report = OtherReports.Report(i);
    if (report == nullptr || (!report->IsTemporary() && !report->IsSubReport()))
      names.Add(OtherReports.Name(i));
  }
  // Analysis reports left closed by the index are still the task's.
  std::vector<std::string> listed(names.begin(), names.end());
  reportIndex_->AddAnalysisNames(listed);
  // The index is expected to add its names behind those passed in, so the new ones start at the
  // old count: with 5 names before and 7 after, positions 5 and 6 are added. The count is read
  // once, before the list grows.
  for (std::size_t i = static_cast<std::size_t>(names.Count()); i < listed.size(); ++i)
    names.Add(listed[i]);
}

void TTask::ClearQueryConditions() {
  for (TTaskReport *report : LoadedDataReports())
    report->ClearQueryConditions();
}

void TTask::RefreshDisplays(const std::vector<TTaskReport *> &reports) {
  for (TTaskReport *report : reports)
    report->RefreshDisplays();
}

void TTask::LoadHistoryValues(const std::string &bbq, const std::string &unitId,
                              const std::string &btype) {
  for (TTaskReport *report : LoadedDataReports())
    report->LoadHistoryValues(bbq, unitId, btype);
}

void TTask::CloseExtraDatasets() {
  for (TTaskReport *report : LoadedDataReports())
    report->CloseExtraTables();
}

void TTask::OpenReportTables(const std::vector<TTaskReport *> &reports) {
  for (TTaskReport *report : reports)
    report->OpenTable(DataSetPath());
}

void TTask::CloseTablesOf(const std::vector<TTaskReport *> &reports) {
  for (TTaskReport *report : reports)
    report->CloseTable();
}

std::string TTask::StructureHash() const {
  TTaskStructureHash hash;
  for (int i = 0; i < DataReports.Count(); ++i) {
    TTaskReport *report = DataReports.Report(i);
    // The notes report is passed over as in the saves, so its presence does not alter the task's
    // hash.
    if (report == nullptr || !report->IsDataReport() ||
        rtl::SameText(DataReports.Name(i), AuditNoteReportName))
      continue;
    hash.AddReport(DataReports.Name(i), ReportKindCaption(report->Kind()), report->StructureHash());
  }
  return hash.GetHash();
}

// --- Paths ---------------------------------------------------------------------

std::string TTask::TaskFolder() const {
  // The result ends with a backslash, and the paths built from it rely on that: they append their
  // folder names directly.
  return ExtractFilePath(TaskFile);
}

std::string TTask::ReportFilePath(const std::string &name) const {
  return TaskFolder() + "_Reports\\" + name + ReportFileExt;
}

std::string TTask::UserInfoPath(const std::string &set) const {
  if (IsMainDataSetName(set))
    return MainUserInfoPath();
  return DataRootPath() + set + "\\Userinfo.ini";
}

std::string TTask::TaxOfficeSetPath(int kind) const {
  // Kinds count from 1 and the names from 0, so kind 2 takes TaxOfficeSetNames[1]. A kind outside
  // 1 to 3 gives an empty path; otherwise the folder is created if it is not there, so asking for
  // the path also writes to the disk.
  if (kind < 1 || kind > 3)
    return std::string();
  std::string path = DataRootPath() + TaxOfficeSetNames[kind - 1] + "\\";
  fs::ForceDirectories(path);
  return path;
}

namespace {

// The first file of the folder (created when missing) that matches the
// mask; empty when none.
std::string FirstTaskFileMatching(const std::string &folder, const std::string &mask) {
  fs::ForceDirectories(folder);
  rtl::TStringList found;
  ListFolder(folder, mask, found);
  // The mask can match a subfolder as well, so each hit is checked to be a file.
  for (const auto &path : found)
    if (fs::FileExists(path))
      return path;
  return std::string();
}

} // namespace

std::string TTask::NoteFile() const {
  return FirstTaskFileMatching(TaskFolder() + "_resource\\Note\\",
                               std::string(NoteFileTitle) + ".*");
}

std::string TTask::IntroFile() const {
  return FirstTaskFileMatching(TaskFolder() + "_resource\\investigation\\",
                               std::string(IntroFileTitle) + ".*");
}

std::string TTask::RelatedTaskPath(const std::string &alias) const {
  const int index = RelatedTasks.IndexOfAlias(alias);
  // An unknown alias and a task without a registry both give an empty path, so a caller cannot
  // tell the two apart.
  if (index < 0 || taskRegistry_ == nullptr)
    return std::string();
  return taskRegistry_->TaskFileOfGuid(RelatedTasks.Item(index).Guid);
}

std::string TTask::ServerPackageName() const {
  std::string folder = TaskFolder();
  // The backslash has to go first, since there is no file name behind it: "D:\Tasks\Tax2\" becomes
  // "D:\Tasks\Tax2" and then "Tax2.WSK".
  if (!folder.empty() && folder.back() == '\\')
    folder.pop_back();
  return ChangeFileExt(ExtractFileName(folder), ".WSK");
}

// --- Data sets -----------------------------------------------------------------

bool TTask::IsMainDataSetName(const std::string &name) {
  return rtl::SameText(name, MainDataSetName);
}

std::vector<TTaskReport *> TTask::LoadedDataReports() const {
  std::vector<TTaskReport *> reports;
  for (int i = 0; i < DataReports.Count(); ++i)
    if (DataReports.Report(i) != nullptr)
      reports.push_back(DataReports.Report(i));
  return reports;
}

void TTask::CloseReportTables(const std::vector<TTaskReport *> &reports) {
  // A table that refuses to close may hold writes not yet on disk, so the
  // switch stops there rather than going on without them; what was closed
  // is opened again where it was.
  std::vector<TTaskReport *> closed;
  for (TTaskReport *report : reports) {
    try {
      report->CloseTable();
    } catch (const rtl::Exception &e) {
      // DataSetPath must still lead to the old set here. Callers therefore change DataSetName only
      // after this method has returned.
      for (TTaskReport *again : closed)
        again->OpenTable(DataSetPath());
      throw rtl::Exception(CloseTableFailedText + report->Name() + "\r\n" + e.Message);
    }
    closed.push_back(report);
  }
}

// Reads the file anew on each call, so a change on disk is seen at once, at the price of a file
// access for each question. A missing file gives an empty value.
std::string TTask::UserInfoValue(const std::string &set, std::string_view name) const {
  std::string path = UserInfoPath(set);
  if (!fs::FileExists(path))
    return std::string();
  rtl::TStringList lines;
  lines.LoadFromFile(path);
  return lines.Values(name);
}

// The main set is settled by its name and its file is not read. For the others only the exact text
// "true" counts.
bool TTask::IsSameUnitSetName(const std::string &set) const {
  return !IsMainDataSetName(set) && UserInfoValue(set, "SameBBH") == "true";
}

void TTask::SelectDataSet(const std::string &set) {
  if (IsSameUnitSetName(set)) {
    SelectSameUnitSet(set);
    return;
  }
  // The order matters: the tables are closed under the old name, so a failure can reopen them
  // there; the cached comparison tables are dropped; and only then does the name change and lead
  // DataSetPath to the new folder.
  std::vector<TTaskReport *> reports = LoadedDataReports();
  CloseReportTables(reports);
  ClearSameUnitSets();
  DataSetName = set;
  std::string mainFolder = DataRootPath() + MainDataSetName + "\\";
  bool taxOffice = IsTaxOfficeSetName(set);
  for (TTaskReport *report : reports) {
    report->OpenTable(DataSetPath());
    if (taxOffice)
      report->OpenMainSetTable(mainFolder);
  }
  RegInfo.LoadOwnUnit(UserInfoPath(set));
  // A set without its own unit falls back on the registration of the main set.
  if (RegInfo.UserId.empty())
    RegInfo.LoadOwnUnit(MainUserInfoPath());
}

std::string TTask::LinkedDataSetOf(const std::string &set) const {
  std::string linked = UserInfoValue(set, "LinkedDataset");
  return linked.empty() ? std::string(MainDataSetName) : linked;
}

void TTask::SelectSameUnitSet(const std::string &set) {
  const std::string linked = LinkedDataSetOf(set);
  // Tested before a table is closed or the cache is cleared, so a link to a missing folder leaves
  // the current set as it is.
  if (!fs::DirectoryExists(DataRootPath() + linked))
    return;
  ClearSameUnitSets();
  TTaskReport *unitReport = UnitReport();
  // Tells whether the unit table still has to be closed. With "main" current and a set linked to
  // "main", the data tables stay open and just the unit list is exchanged. Coming from another
  // set, all tables are closed, the data reports open in the linked set, and the unit list opens
  // further down.
  bool unitTableOpen = true;
  if (!rtl::SameText(DataSetName, linked)) {
    std::vector<TTaskReport *> reports = LoadedDataReports();
    CloseReportTables(reports);
    // The name stands for the linked set only while the data reports open, because DataSetPath
    // follows it; below it becomes the comparison set's own name.
    DataSetName = linked;
    for (TTaskReport *report : reports)
      if (report != unitReport)
        report->OpenTable(DataSetPath());
    unitTableOpen = false;
  }
  // The data reports read the linked set; the unit list comes from the
  // comparison set's own folder.
  DataSetName = set;
  RegInfo.LoadOwnUnit(UserInfoPath(set));
  if (unitReport == nullptr)
    return;
  if (unitTableOpen)
    CloseReportTables({unitReport});
  unitReport->OpenTable(DataSetPath());
}

void TTask::SwitchDataSetQuietly(const std::string &set) {
  // Quiet means that no table is opened in the new set and the registration is not read again; the
  // caller does that if it needs it. The name is compared exactly, so another spelling in case
  // still counts as a switch.
  if (DataSetName == set)
    return;
  for (int i = 0; i < DataReports.Count(); ++i)
    if (DataReports.Report(i) != nullptr)
      DataReports.Report(i)->CloseTable();
  ClearSameUnitSets();
  DataSetName = set;
}

void TTask::SetTableEngine(xbase::Code4 *engine) {
  if (engine == tableEngine_)
    return;
  // The cached tables were opened with the old engine, so they go before it is replaced. With no
  // engine there is no cache at all, which is why users of it test for null.
  sameUnitSets_.reset();
  tableEngine_ = engine;
  if (engine)
    sameUnitSets_ = std::make_unique<TSameBBHDataSetMgr>(*this, *engine);
}

void TTask::ClearSameUnitSets() {
  if (sameUnitSets_)
    sameUnitSets_->Clear();
}

// --- Periods and registration ----------------------------------------------------

void TTask::LoadBbqList() {
  // Cleared first, so a task without a list file starts with no periods and does not keep those
  // read before.
  BbqList.Clear();
  if (fs::FileExists(BbqListPath()))
    BbqList.LoadFromFile(BbqListPath());
}

void TTask::SaveBbqList() const {
  // The data folder is not created just for the list; a task without data writes none.
  if (fs::DirectoryExists(DataRootPath()))
    BbqList.SaveToFile(BbqListPath());
}

bool TTask::IsRegistrationIncomplete() const {
  return RegInfo.Guid.empty() || RegInfo.UserId.empty() || RegInfo.UserName.empty();
}

bool TTask::IsOwnUnitTotal(const std::string &unitId, const std::string &btype) const {
  return unitId == RegInfo.UserId && btype == "9";
}

TTaskReport *TTask::AuditDetailReport() const {
  const std::string &name = Options().AuditDetailRpt;
  return name.empty() ? nullptr : ReportByName(name);
}

bool TTask::NeedsAuditNotes() const {
  return HasAuditDetailReport() && Options().Option.NeedAuditNote;
}

void TTask::SetAuditScope(std::uint8_t mode) {
  AuditScope = mode;
  if (mode > 2)
    return;
  AuditKinds.reset();
  // Mode 0 sets kinds 1 to 5, mode 1 sets kind 0 alone, and mode 2 sets 0 to 5. A higher mode
  // returned above, with AuditKinds left as it was for the caller to fill.
  for (int kind = mode == 0 ? 1 : 0; kind <= (mode == 1 ? 0 : 5); ++kind)
    AuditKinds.set(static_cast<std::size_t>(kind));
}

std::string TTask::TaskIdentity() const {
  return RegInfo.Guid + RegInfo.MainVersion + RegInfo.SecondVersion;
}

} // namespace shareapi

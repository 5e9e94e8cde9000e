/*
 * Implements the task object: it reads a task file into header and options, opens the reports the
 * header names, evaluates code formulas, and writes changes back to the folder. A full opening
 * runs in a fixed order: header, task path, rollback of unit codes, report index and history,
 * reports, period list, and last FinishOpening, which works on what the earlier steps left. Reload
 * shares the header and finishing steps but only sorts the report names. The flags opened_ and
 * openFailed_ carry the outcome to the saving methods, so that a half-opened task never writes
 * over its folder.
 */
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_use_info.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/system_path.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/report_files/report_structure_hash.h"
#include "taskmodel/report_files/report_threads.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/recode_journal.h"

namespace taskmodel {

namespace {

// The list is built on the first call, so a registration made while other static objects are still
// being initialised finds it ready.
std::vector<TTaskAttachmentMaker> &TaskAttachmentMakers() {
  static std::vector<TTaskAttachmentMaker> makers;
  return makers;
}

TAreaCodeRule &TaskAreaCodeRule() {
  static TAreaCodeRule rule;
  return rule;
}

} // namespace

// The makers run in the TTask constructor, so a registration reaches only tasks created after it.
void RegisterTaskAttachment(TTaskAttachmentMaker maker) {
  TaskAttachmentMakers().push_back(std::move(maker));
}

// One rule serves all tasks, and a later registration replaces the earlier one. The rule is looked
// up at each call of AreaCodeOf, so tasks that already exist follow the new one too.
void RegisterAreaCodeRule(TAreaCodeRule rule) {
  TaskAreaCodeRule() = std::move(rule);
}

// What the context reads of its task. A separate object, so that the
// task's own members keep their names beside the host's.
class TTask::ContextHost : public ITaskContextHost {
public:
  // Holds only a reference and asks the task anew at each call. Header and options that a later
  // ReadHeader replaces are therefore seen without telling the context.
  explicit ContextHost(TTask &task) : task_(task) {}

  int BbqKind() const override { return task_.BbqKind; }
  std::string PerfectBbq() const override { return task_.Options().PerfectBbq; }
  rtl::TStringList &BbqList() override { return task_.BbqList; }
  int UnitCodeWidth() const override { return task_.Options().Option.UnitCodeWidth(); }
  std::string TaskTag() const override { return task_.Options().TaskTag; }
  std::string TaskCaption() const override { return task_.TaskCaption; }
  std::string DataSetName() const override { return task_.DataSetName; }
  bool IsSameUnitComparisonSet() const override {
    return task_.DataSets().IsSameUnitSetName(task_.DataSetName);
  }
  std::string UnitNameCell() const override { return task_.UnitNameCell; }
  // Null has two causes: the task has no unit report, or that report offers no context side.
  IContextReport *UnitReport() override {
    TTaskReport *report = task_.Reports().UnitReport();
    return report ? report->ContextReport() : nullptr;
  }
  std::vector<IContextReport *> DataReports() override {
    std::vector<IContextReport *> reports;
    for (TTaskReport *report : task_.Reports().LoadedDataReports())
      if (IContextReport *context = report->ContextReport())
        reports.push_back(context);
    return reports;
  }
  // An absent item gives nullopt, while an item whose compiled text is empty gives an empty
  // string, so the caller can tell the two apart.
  std::optional<std::string> CalcItemCompiled(std::string_view name) const override {
    int i = task_.CalcItemIndex(std::string(name));
    if (i < 0)
      return std::nullopt;
    return task_.CalcItems[static_cast<std::size_t>(i)].Compiled;
  }
  std::string OwnUnitCode() const override { return task_.RegInfo.UserId; }
  std::string OwnUnitName() const override { return task_.RegInfo.UserName; }
  int RegisterType() const override { return task_.RegInfo.RegisterType; }
  // An unset rule yields an empty area code; the test also keeps an empty function from being
  // called, which would throw.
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
  // This flag is what makes IsChanged report the header and SaveChanges write the task file. The
  // two setters above do not raise it themselves.
  void MarkHeaderChanged() override { task_.HeaderChanged = true; }

private:
  TTask &task_;
};

// --- Life cycle ----------------------------------------------------------------

TTask::TTask(IReportLoader *reportLoader)
    : OpenTime(rtl::Now()), options_(std::make_unique<TTaskOptions>()),
      contextHost_(std::make_unique<ContextHost>(*this)),
      context_(std::make_unique<TTaskContext>(*contextHost_)),
      paths_(std::make_unique<TTaskPaths>(*this)),
      reports_(std::make_unique<TTaskReports>(*this, reportLoader)),
      codeDictionary_(std::make_unique<TCodeDictionary>()),
      dataSets_(std::make_unique<TTaskDataSets>(*this)) {
  // Code formulas are evaluated by the task, not by the dictionary. The callback keeps the bare
  // task pointer, so the dictionary must not use it beyond the task's life.
  codeDictionary_->SetEvaluator([this](const std::string &report, const std::string &expression) {
    return EvaluateCodeFormula(report, expression);
  });
  // Ignoring duplicates works only on a sorted list, so both settings are needed for a period
  // added twice to appear once.
  BbqList.SetSorted(true);
  BbqList.SetDuplicates(rtl::dupIgnore);
  SetAuditScope(0);
  // Each task gets attachment objects of its own, in the order of registration. They stay unloaded
  // until FinishOpening.
  for (const auto &maker : TaskAttachmentMakers())
    attachments_.push_back(maker());
}

// Saving comes before FreeReports because it still uses the report container's index and history
// side. The outer catch matters since an exception leaving a destructor would end the program.
TTask::~TTask() {
  try {
    SaveOnClosing();
  } catch (...) {
    // Each save is best effort; none stops the closing.
  }
  reports_->FreeReports();
}

// Each save has its own try block, so a failing period list does not keep the history or the use
// info from being saved. Exceptions of other types pass through to the destructor and end the
// remaining saves.
void TTask::SaveOnClosing() {
  // A task whose opening failed never read the period list: writing it
  // would replace the folder's list with an empty one.
  if (!opened_)
    return;
  try {
    DataSets().SaveBbqListIfChanged();
  } catch (const rtl::Exception &) {
    // Best effort at closing: the list is rebuilt from the unit table.
  }
  // A task opened without its reports never read the history, and saving then would replace the
  // file's items with none. After a damaged history the flag is set all the same, which allows the
  // rewrite.
  try {
    if (reports_->historyLoaded_)
      Reports().ReportHistory().SaveIfChanged();
  } catch (const rtl::Exception &) {
    // Best effort at closing: the history only offers recent reports.
  }
  // Written only when the map was asked for in this session, was read without error, and was
  // modified since.
  try {
    if (taskUseInfo_ && taskUseInfoWhole_ && taskUseInfo_->Modified())
      taskUseInfo_->SaveToFile(Paths().TaskFolder() + TaskUseInfoFileName);
  } catch (const rtl::Exception &) {
    // Best effort at closing, as the settings of a session.
  }
}

// The map is read at the first request and then kept, so later calls return the same object and
// changes made through the reference are what SaveOnClosing writes.
common::TStringMap &TTask::TaskUseInfo() {
  if (!taskUseInfo_) {
    taskUseInfo_ = std::make_unique<common::TStringMap>("\r\n", "=");
    std::string path = Paths().TaskFolder() + TaskUseInfoFileName;
    try {
      if (fs::FindExisting(path))
        taskUseInfo_->LoadFromFile(path);
      // Also reached when no file exists: there is nothing to lose then, so the first values set
      // may create it.
      taskUseInfoWhole_ = true;
    } catch (const rtl::Exception &) {
      // An unreadable file leaves the map empty; it is then never written
      // over the file.
      taskUseInfo_->Clear();
    }
    // Filling or clearing the map is not a user's change; resetting the mark keeps the closing
    // from writing a file nobody altered.
    taskUseInfo_->SetModified(false);
  }
  return *taskUseInfo_;
}

// On opening, a missing file and an unreadable one get different messages; on reloading, one
// message with the path covers both. The output is assigned only after the read succeeded, so a
// failure leaves it as it was.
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
  // Only the TTaskHeader part is replaced. Both replacements wait until ReadFreshHeader has
  // returned, since a damaged file makes that call throw.
  static_cast<TTaskHeader &>(*this) = std::move(fresh);
  options_ = std::move(options);
  ForgetReportObjects();
  DataReports.Clear();
  OtherReports.Clear();
  // Every report name starts in DataReports. The full opening splits them later and Reload sorts
  // them by kind; an opening without reports leaves them all here.
  DataReports.Reserve(ReportNames.Count());
  for (const auto &name : ReportNames)
    DataReports.Add(name);
}

// Fills only the fresh header and a new options object, so an exception costs the caller nothing.
// The option text is applied first and the separately stored options after it, so for the fields
// both could set the stored ones win.
std::unique_ptr<TTaskOptions> TTask::ReadFreshHeader(rtl::TStream &stream, TTaskHeader &fresh,
                                                     TTask *groupsTask) {
  ReadTaskHeader(stream, fresh, groupsTask);
  auto options = std::make_unique<TTaskOptions>();
  options->Apply(fresh.OptionText);
  TakeStoredOptions(fresh.StoredOptions, options->Option);
  return options;
}

// Takes the properties from the stream but keeps the task's own unit report, report names, code
// groups, report groups and layout. These are moved into the fresh header before it replaces the
// present one. The reading must come first: after the moves the members are emptied, and a failure
// then would lose them. The report lists stay as they are.
void TTask::LoadPropertySnapshot(rtl::TStream &stream) {
  TTaskHeader fresh;
  auto options = ReadFreshHeader(stream, fresh, nullptr);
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

// Options, stored options and report names live outside the fields WriteTaskHeader writes, so they
// are gathered into the header first. Without these steps the file would get the values of the
// last reading.
void TTask::WriteHeader(rtl::TStream &stream) {
  OptionText = options_->Build();
  PutStoredOptions();
  Reports().CollectReportNames(ReportNames);
  WriteTaskHeader(stream, *this);
}

// With full false the header, period list and registration are read but no report is opened and
// neither index nor history is touched.
void TTask::Open(const std::string &path, bool full) {
  // The task's folders are mapped dozens of times while it opens.
  rtl::TPathResolutionScope resolving;
  std::string bytes;
  ReadTaskFileBytes(path, bytes, false);
  rtl::TMemoryStream stream(std::move(bytes));
  // Set before the first change to the task and turned back only by the last two lines. If any
  // step between throws, closing saves nothing and SaveToFile and SaveChanges refuse to run. A
  // file that cannot be read throws earlier and leaves both flags alone.
  opened_ = false;
  openFailed_ = true;
  ReadHeader(stream);
  SetTaskFile(path);
  // A change of unit codes that a stopped program left half done goes back
  // before anything reads the tables.
  RollBackUnitRecodes(Paths().TaskFolder());
  if (full) {
    if (OpenProgress)
      OpenProgress->SetRange(1, DataReports.Count() + 7, 1, 0);
    // Loading adds to the entries already there, so a task opened twice must start from an empty
    // index.
    Reports().ReportIndex().Clear();
    if (Options().OptimizeAnalyseOpen && fs::FileExists(Reports().ReportIndex().FilePath())) {
      // The analysis reports the index lists open when first asked for.
      Reports().ReportIndex().Load();
      // The index is sorted while the list is still complete, and only then loses its analysis
      // names; the other way round they would be missing from the list and keep their file order.
      // With reports A, B, C and B an analysis entry, B takes its place from the full list, and
      // only A and C are opened now.
      std::vector<std::string> names;
      for (int i = 0; i < DataReports.Count(); ++i)
        names.push_back(DataReports.Name(i));
      Reports().ReportIndex().SortByList(names);
      Reports().ReportIndex().RemoveAnalysisNames(names);
      DataReports.Clear();
      for (const auto &name : names)
        DataReports.Add(name);
    }
    try {
      Reports().ReportHistory().Load();
    } catch (const EReportIndexError &) {
      // A damaged history only loses the list of recent reports; it is
      // written anew when the task closes.
    }
    reports_->historyLoaded_ = true;
    Reports().OpenReports(DataReports);
    Reports().ReportOpenStep(PreparingFormulasText);
    Reports().SplitOtherReports();
    Reports().EnsureAuditNote();
  }
  DataSets().LoadBbqList();
  FinishOpening(true);
  opened_ = true;
  openFailed_ = false;
}

// The path is set first because the resource folder is asked for right after it. The dictionary
// must follow each change of path, or code groups would come from the former folder.
void TTask::SetTaskFile(const std::string &path) {
  TaskFile = path;
  codeDictionary_->Open(Paths().ResourcePath());
}

void TTask::OpenFolder(const std::string &folder, bool full) {
  Open(common::IncludeTrailingBackslash(folder) + TaskFileName, full);
}

// Shared end of Open and Reload: reads the registration, supplies defaults for empty group lists,
// loads the attachments and looks up the cells the task keeps. Only an opening derives the tax
// type tag; a reload leaves it.
void TTask::FinishOpening(bool opening) {
  RegInfo.LoadRegistration(Paths().TaskIniPath());
  RegInfo.LoadOwnUnit(Paths().MainUserInfoPath());
  if (CodeGroupDefs.empty()) {
    // The code dictionary listed the resource folder as the task file was
    // set; its listing serves unless the folder has moved since.
    std::optional<std::vector<std::string>> files;
    if (codeDictionary_->Folder() == common::IncludeTrailingBackslash(Paths().ResourcePath()))
      files = codeDictionary_->ListedFilesWithExt(".COD");
    // Only a missing listing leads to a search of the folder. A listing that is present but empty
    // counts as an answer: there are no such files.
    if (!files) {
      rtl::TStringList found;
      common::FindFilesByExt(Paths().ResourcePath(), found, ".COD", false);
      files.emplace(found.begin(), found.end());
    }
    // The bare file name becomes the group name, so HY.COD gives the group HY.
    for (const std::string &file : *files) {
      TCodeDef def;
      def.Name = common::ChangeFileExt(common::ExtractFileName(file), "");
      CodeGroupDefs.push_back(def);
    }
  }
  // A task always leaves here with at least one report group, tied to it by hand since it did not
  // come from the header.
  if (ReportGroups.empty()) {
    auto group = std::make_unique<TRpfGroup>(DefaultReportGroupName);
    group->Task = this;
    ReportGroups.push_back(std::move(group));
  }
  if (opening)
    context_->DeriveTaxTypeTag();
  // Cleared before loading, so that a reload does not add to what the last load left.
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

// Drops what refers to report objects before the report lists are emptied; FinishOpening looks the
// two cells up again. A new member that points into a report belongs here too.
void TTask::ForgetReportObjects() {
  UnitCountCell = nullptr;
  context_->TaxOfficeCell = nullptr;
  context_->ClearQbe();
}

IContextDataCell *TTask::FindUnitCountCell() const {
  TTaskReport *unitReport = Reports().UnitReport();
  IContextReport *report = unitReport ? unitReport->ContextReport() : nullptr;
  if (report == nullptr)
    return nullptr;
  for (IContextDataCell *cell : report->DataCells())
    if (cell->TypeLetter() == 'I' && rtl::Trim(cell->DetailName()) == "户数")
      return cell;
  return nullptr;
}

// Like the search above, but for type C and by the cell title, compared without trimming. The
// title comes from the system settings, with a default when the key is absent there.
IContextDataCell *TTask::FindTaxOfficeCell() const {
  TTaskReport *unitReport = Reports().UnitReport();
  IContextReport *report = unitReport ? unitReport->ContextReport() : nullptr;
  if (report == nullptr)
    return nullptr;
  const std::string title =
      common::system::GetSystemConfig().ValueOf(TaxOfficeCellTitleKey, DefaultTaxOfficeCellTitle);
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
  // A change of unit codes that a stopped program left half done goes back
  // before anything reads the tables.
  RollBackUnitRecodes(Paths().TaskFolder());
  // Sort the names by the kinds their files give; the callers open the
  // reports again.
  TReportList names;
  // The swap leaves DataReports empty, so the loop can hand each name to the list its kind belongs
  // to.
  std::swap(names, DataReports);
  // Kinds 0 and 1 go to the data reports and higher ones to the others, so a report of kind 3
  // lands in OtherReports.
  for (int i = 0; i < names.Count(); ++i) {
    int kind = 0;
    std::string file = Paths().ReportFilePath(names.Name(i));
    // The tests run from left to right: the loader is used only if there is one, and the kind
    // counts only if all three hold. Without a loader every report is therefore asked about.
    bool known = Reports().ReportLoader() != nullptr && fs::FileExists(file) &&
                 Reports().ReportLoader()->PeekReportKind(file, kind);
    // Agreeing to continue leaves the report out of both lists; refusing cancels the reload.
    if (!known) {
      if (!Ask("报表:" + names.Name(i) + "无法打开,可能已被损坏," + ContinueQuestionText))
        throw rtl::ECancelException();
      continue;
    }
    (kind <= 1 ? DataReports : OtherReports).Add(names.Name(i));
  }
  FinishOpening(false);
  opened_ = true;
}

// The header is built in memory first, so a failure while building it leaves the file untouched.
// The report index goes beside the path given, not to the task's present folder: D:\T\x gets
// D:\T\_Resource\analyse.conf. HeaderChanged stays as it is; SaveChanges clears it.
void TTask::SaveToFile(const std::string &path) {
  SYS_ASSERT(!openFailed_);
  rtl::TMemoryStream stream;
  WriteHeader(stream);
  fs::ReplaceFile(path, std::string_view(stream.Memory(), static_cast<std::size_t>(stream.Size())));
  Reports().ReportIndex().SaveToFile(common::ExtractFilePath(path) + "_Resource\\analyse.conf");
}

// A task without a file yet is passed over silently.
void TTask::WriteTaskFile() {
  if (!TaskFile.empty())
    SaveToFile(TaskFile);
}

// Writes every loaded data report, changed or not, and leaves the change marks alone, unlike
// SaveChanges. Names without a report object are skipped.
void TTask::SaveTaskAndReports() {
  WriteTaskFile();
  for (int i = 0; i < DataReports.Count(); ++i) {
    TTaskReport *report = DataReports.Report(i);
    // The notes report's definition belongs to the program, not the task.
    if (report != nullptr && report->IsDataReport() &&
        !rtl::SameText(DataReports.Name(i), AuditNoteReportName))
      report->SaveToFile(Paths().ReportFilePath(DataReports.Name(i)));
  }
}

// Each mark is cleared only after its write returned. If one report fails, it and those after it
// stay marked, and the next call tries them again.
void TTask::SaveChanges() {
  SYS_ASSERT(!openFailed_);
  if (HeaderChanged) {
    SaveToFile(TaskFile);
    HeaderChanged = false;
  }
  for (int i = 0; i < DataReports.Count(); ++i) {
    TTaskReport *report = DataReports.Report(i);
    if (report == nullptr || !report->IsChanged() ||
        rtl::SameText(DataReports.Name(i), AuditNoteReportName))
      continue;
    report->SaveToFile(Paths().ReportFilePath(DataReports.Name(i)));
    report->SetChanged(false);
  }
  // A report of kind 4 is written only for unsaved cell values; a change alone just has its mark
  // cleared. For the other kinds either reason is enough. Temporary reports are never written.
  for (int i = 0; i < OtherReports.Count(); ++i) {
    TTaskReport *report = OtherReports.Report(i);
    if (report == nullptr || report->IsTemporary())
      continue;
    // Remembered before the write, because the same answer decides afterwards whether the values
    // are marked as saved.
    bool unsaved = report->HoldsUnsavedCellValues();
    if ((report->Kind() != 4 && report->IsChanged()) || unsaved)
      report->SaveToFile(Paths().ReportFilePath(OtherReports.Name(i)));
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
  // Uses the same condition as the write in SaveChanges; a change to one must be made in the
  // other, or the task would report changes that are never saved, or miss some.
  for (int i = 0; i < OtherReports.Count(); ++i) {
    TTaskReport *report = OtherReports.Report(i);
    if (report != nullptr && !report->IsTemporary() &&
        ((report->Kind() != 4 && report->IsChanged()) || report->HoldsUnsavedCellValues()))
      return true;
  }
  return false;
}

// The task takes ownership. An attachment added after the opening is not loaded here; that happens
// at the next FinishOpening.
void TTask::AddAttachment(std::unique_ptr<TTaskAttachment> attachment) {
  attachments_.push_back(std::move(attachment));
}

// The name must match exactly, case included, and the first match wins. The task keeps ownership
// of the result.
TTaskAttachment *TTask::Attachment(const std::string &name) const {
  for (const auto &attachment : attachments_)
    if (attachment->Name() == name)
      return attachment.get();
  return nullptr;
}

// --- Code groups -----------------------------------------------------------------

std::string TTask::EvaluateCodeFormula(const std::string &report, const std::string &expression) {
  // An empty report name means the unit report. Without an engine, a report or its context side
  // the result is empty, the same as for a formula that does not compile.
  IContextFormulaEngine *engine = context_->FormulaEngine();
  TTaskReport *target = report.empty() ? Reports().UnitReport() : Reports().ReportByName(report);
  IContextReport *on = target ? target->ContextReport() : nullptr;
  if (!engine || !on)
    return std::string();
  const std::string compiled = engine->CompileQuiet(*on, report, expression);
  // A formula that does not compile holds nothing.
  if (compiled.empty() || compiled == std::string(1, EvalErrorMark))
    return std::string();
  const std::string result = engine->Evaluate(*on, compiled);
  // Reading the first character is allowed because an empty compiled text has returned above. An
  // empty result is passed on unformatted.
  return result.empty() ? result : engine->FormatResult(*on, compiled[0], result);
}

// Without the audit level code group the prefix stays as the options gave it. The codes' formulas
// are evaluated on reports, so this has to follow their opening.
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

// In an unknown group no code is valid, and in a known one only leaf codes are.
bool TTask::IsCodeValid(std::string_view group, std::string_view code) const {
  const TCode *found = LookupCodeGroup(group);
  return found && found->IsLeafCode(code);
}

std::string TTask::CodeCaption(std::string_view group, std::string_view code) const {
  const TCode *found = LookupCodeGroup(group);
  return found ? found->GetCodeField(code, 0) : std::string();
}

// The code must exist before its parent is compared; otherwise an unknown code could pass as a
// child of whatever ParentCode returns for it.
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
  // Any byte other than 0 reads as true; PutStoredOptions relies on the same reading.
  option.AutoDoD2Table = stored.AutoDoD2Table != 0;
  option.DeleteNodeOpt = stored.DeleteNodeOpt;
  option.UserIdTitle = stored.UserIdTitle;
  option.UserNameTitle = stored.UserNameTitle;
}

// Counterpart of TakeStoredOptions. For the flag, a stored 5 with the option on stays 5, with the
// option off becomes 0, and a stored 0 with the option on becomes 1.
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

// Shares its warning flag with the unit code check, so both are either warnings or not.
TTaskCheckItem TTask::ParentCodeCheck() const {
  return {ParentCodeCheckText, options_->ParentCodeNote, UnitCodeCheckIsWarning};
}

TTaskCheckItem TTask::CloseCheck() const {
  return {options_->CloseCheckText, std::string(), false};
}

// Copies a chosen set of options, not all of them, and does nothing for null. HeaderChanged is not
// raised, so SaveChanges will not write the copied values on this account.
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
  // Not taken from the other task but switched off, whatever it was there.
  AutoAuditOnEntry = false;
}

// Like the two setters below, changes only the options in memory; the raised mark lets the next
// SaveChanges write them.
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

// --- Periods and registration ----------------------------------------------------

bool TTask::IsRegistrationIncomplete() const {
  // Guid, unit code and unit name must all be filled; the version fields are not asked for.
  return RegInfo.Guid.empty() || RegInfo.UserId.empty() || RegInfo.UserName.empty();
}

bool TTask::IsOwnUnitTotal(const std::string &unitId, const std::string &btype) const {
  return unitId == RegInfo.UserId && btype == "9";
}

TTaskReport *TTask::AuditDetailReport() const {
  const std::string &name = Options().AuditDetailRpt;
  return name.empty() ? nullptr : Reports().ReportByName(name);
}

// The option alone does not suffice: without an audit detail report no notes are needed.
bool TTask::NeedsAuditNotes() const {
  return HasAuditDetailReport() && Options().Option.NeedAuditNote;
}

// Mode 0 selects kinds 1 to 5, mode 1 only kind 0, and mode 2 kinds 0 to 5. A mode above 2 is
// stored but leaves the selected kinds as they were.
void TTask::SetAuditScope(std::uint8_t mode) {
  AuditScope = mode;
  if (mode > 2)
    return;
  AuditKinds.reset();
  for (int kind = mode == 0 ? 1 : 0; kind <= (mode == 1 ? 0 : 5); ++kind)
    AuditKinds.set(static_cast<std::size_t>(kind));
}

// Joined without separators: Guid G with versions 2 and 1 gives G21. A change of either version
// therefore changes the identity.
std::string TTask::TaskIdentity() const {
  return RegInfo.Guid + RegInfo.MainVersion + RegInfo.SecondVersion;
}

} // namespace taskmodel

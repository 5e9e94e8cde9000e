/*
 * Runs the sheets of an open task: it creates a sheet per report, builds the tabs of the current
 * sheet group, and moves between sheets and units. ReloadSheets and ReloadSheetData bring the
 * current unit's data into the sheets; PostChanges takes it back to the tables through
 * WriteRecord. SelectTab, GoToUnit, CalcCurrentSheet and CalcAll post first, so edits are stored
 * under the unit they were typed for. The sheet list owns the sheets, while the tabs and the
 * previously shown sheet are plain pointers into it and must be dropped before a sheet is freed.
 * Window, questions and analysis are reached through optional callbacks and services.
 */
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/missing_values.h"

#include <algorithm>
#include <array>
#include <utility>

#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/book/book_links.h"
#include "sheet/model/book/book_sheet_wiring.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/model/grids/var_grid_task_host.h"
#include "sheet/model/sheet/document_cell.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/undo/undo_framework.h"
#include "taskmodel/units/unit_records.h"

namespace sheet::model {

namespace {

// None until the program puts one in (the window's pane, book_var_grid.h).
TPlanarGridFactory &BookGridFactory() {
  // A static inside the function is built at first use, so setting the factory does not depend on
  // the order in which files initialise their globals.
  static TPlanarGridFactory factory;
  return factory;
}

// These services are not owned: nothing here deletes them, so whoever sets one keeps it alive
// until it is replaced or set to null. Null means the service is absent.
IInitPlanSource *bookPlanSource = nullptr;
IAnalysisBuilder *bookAnalysisBuilder = nullptr;
ITaxOfficeSets *bookTaxOfficeSets = nullptr;

// Puts the task's position back on every way out of a walk over units.
class BookPositionScope {
public:
  explicit BookPositionScope(taskmodel::TTaskContext &context)
      : context_(context), saved_(context.CurrentKey()) {}
  // Runs also when an exception ends the walk. Copying is forbidden below because a copy would put
  // the position back a second time, at some later moment.
  ~BookPositionScope() {
    context_.CurrentBbq = saved_.Bbq;
    context_.CurrentUnitId = saved_.UnitId;
    context_.CurrentUpid = saved_.Upid;
    context_.CurrentBtype = saved_.Btype;
  }
  BookPositionScope(const BookPositionScope &) = delete;
  BookPositionScope &operator=(const BookPositionScope &) = delete;

private:
  taskmodel::TTaskContext &context_;
  taskmodel::TCurrentKey saved_;
};

bool BookIsSummaryType(const std::string &btype) {
  return rtl::Trim(btype) == SummaryUnitType;
}

} // namespace

void SetPlanarGridFactory(TPlanarGridFactory factory) {
  BookGridFactory() = std::move(factory);
}

const TPlanarGridFactory &PlanarGridFactory() {
  return BookGridFactory();
}

void SetInitPlanSource(IInitPlanSource *source) {
  bookPlanSource = source;
}

IInitPlanSource *InitPlanSource() {
  return bookPlanSource;
}

void SetAnalysisBuilder(IAnalysisBuilder *builder) {
  bookAnalysisBuilder = builder;
}

IAnalysisBuilder *AnalysisBuilder() {
  return bookAnalysisBuilder;
}

void SetTaxOfficeSets(ITaxOfficeSets *sets) {
  bookTaxOfficeSets = sets;
}

ITaxOfficeSets *TaxOfficeSets() {
  return bookTaxOfficeSets;
}

// The hub only carries the pointer as a handle. The object behind it is still a TBookSheet, so it
// has to go through BookSheetOf before it is used. Null stays null.
taskmodel::TRpSheet *HubSheet(TBookSheet *sheet) {
  return reinterpret_cast<taskmodel::TRpSheet *>(sheet);
}

TBookSheet *BookSheetOf(taskmodel::TRpSheet *sheet) {
  return reinterpret_cast<TBookSheet *>(sheet);
}

// 0 is a data report, 1 another report, 2 another report with AltAnalyseObj set. GroupReports
// sorts by the same flag, so the two must change together.
int SheetGroupOf(const taskmodel::TReport &report) {
  if (report.IsDataReport())
    return 0;
  return report.AltAnalyseObj ? 2 : 1;
}

// Being selected wins over the kind: a selected analysis tab shows "【title】", an unselected one
// "〖title〗", and an unselected data report the bare title.
std::string TabCaption(const taskmodel::TReport &report, int titleMode, bool selected) {
  const std::string title = report.TitleByMode(titleMode);
  if (selected)
    return "【" + title + "】";
  if (!report.IsDataReport())
    return "〖" + title + "〗";
  return title;
}

// An empty result means the file is accepted. Only the extension is looked at, without regard to
// case, so "a.PDF" passes; the content is not read.
std::string NoteFileRefusal(const std::string &path) {
  static constexpr std::array<const char *, 7> documentTypes{".txt", ".pdf",  ".doc", ".docx",
                                                             ".rtf", ".html", ".htm"};
  const std::string name = ::common::ExtractFileName(path);
  const std::string ext = ::common::ExtractFileExt(name);
  for (const char *type : documentTypes)
    if (gbk::SameText(ext, type))
      return std::string();
  return NoteNotDocumentText + name;
}

// --- TBookModel ---------------------------------------------------------------------------

TBookModel::TBookModel(taskmodel::TTask &task, calc::TTaskCalc &calc)
    : task_(task), calc_(calc), wiring_(std::make_unique<TBookSheetWiring>(task)),
      links_(std::make_unique<TBookLinks>(*this)) {
  // The undo factory and the task now hold pointers that depend on this model; the destructor
  // takes both back.
  taskmodel::GetUndoFactory().SetTask(&task_);
  task_.LinkBook = links_.get();
}

TBookModel::~TBookModel() {
  // Only this model's own links are taken out, since another model may have put its links in
  // meanwhile.
  if (task_.LinkBook == links_.get())
    task_.LinkBook = nullptr;
  taskmodel::GetUndoFactory().SetTask(nullptr);
}

// The state is put together anew at each call, so after a change of unit or mode it has to be
// asked for again.
TSheetEditState TBookModel::EditState() const {
  const taskmodel::TTaskContext &c = task_.Context();
  TSheetEditState state;
  state.Protected = task_.Options().InProtect;
  state.ReadonlyLogin = task_.IsReadonlyLogin();
  state.DataSetName = task_.DataSetName;
  state.SameUnitDataSet = c.IsSameUnitDataSet();
  state.QueryInput = c.IsQueryInputMode();
  state.RoundingBalance = c.BalanceState != 0;
  state.CurrentBbq = c.CurrentBbq;
  state.CurrentUnitId = c.CurrentUnitId;
  state.CurrentUnitType = c.CurrentBtype;
  state.CellNotes = wiring_->CellNotes;
  state.MoveDown = wiring_->MoveDown;
  state.AuditMarks = wiring_->AuditMarks;
  state.NoteLinefeedNum = wiring_->NoteLinefeedNum();
  return state;
}

taskmodel::ICodeCellTask *TBookModel::CodeCellTask() {
  return &wiring_->CodeCells();
}

TDocumentCell *TBookModel::DocumentOf(taskmodel::TDataCell &cell) {
  return wiring_->DocumentOf(cell);
}

// Null has two meanings: the report has no sheet, or its sheet has no grid. The sheet keeps the
// grid, so the pointer must not outlive it.
IPlanarGrid *TBookModel::PlanarGridOf(const taskmodel::TReport &report) {
  for (auto &sheet : sheets_)
    if (sheet->Report == &report)
      return sheet->Grid.get();
  return nullptr;
}

void TBookModel::RepaintCell(taskmodel::TReport &report, taskmodel::TMainCell &) {
  for (auto &sheet : sheets_)
    if (sheet->Report == &report && sheet->Shown)
      Repaint(*sheet);
}

void TBookModel::CellsPicked(const taskmodel::TCellRange &range) {
  // The shown sheet is the one clicked; a pick dialog hears of it.
  taskmodel::Messenger().NotifyCellsPicked(HubSheet(CurrentSheet()), range);
}

void TBookModel::InvalidateCurrentSheet() {
  if (TBookSheet *sheet = CurrentSheet())
    Repaint(*sheet);
}

void TBookModel::Repaint(TBookSheet &sheet) {
  if (OnSheetRepaint)
    OnSheetRepaint(sheet);
}

void TBookModel::TabsChanged() {
  if (OnTabsChanged)
    OnTabsChanged();
}

// The fallback is the answer when no window is attached. Posting passes true, so changes are still
// saved; the deletions pass false, so nothing is deleted without a question.
bool TBookModel::Ask(const std::string &text, const std::string &caption, bool fallback) {
  return AskYesNo ? AskYesNo(text, caption) : fallback;
}

taskmodel::TReport *TBookModel::UnitReport() const {
  return taskmodel::FileReportOf(task_, task_.UnitReportName);
}

std::string TBookModel::CurrentUnitName() const {
  return UnitNameOnSheet(task_);
}

// Filled by position: period, unit, type, parent, name. CreateOwnSummaryRecords fills the same
// struct in the same order.
taskmodel::TReportRecordKey TBookModel::CurrentKey() const {
  const taskmodel::TTaskContext &c = task_.Context();
  return {c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, c.CurrentUpid, CurrentUnitName()};
}

// Reports that are not data reports give null here, so callers test the result. CreateSheet opens
// the table of a list report by another way.
taskmodel::TReportTable *TBookModel::TableOf(taskmodel::TReport &report) {
  if (!report.IsDataReport())
    return nullptr;
  return calc_.Tables().TableOf(report);
}

std::string TBookModel::CurrentRowsRange() const {
  const taskmodel::TReportRecordKey key = CurrentKey();
  return taskmodel::MakeUnitKey(key.Bbq, key.UnitId, key.Btype,
                                calc_.Tables().Options().UnitCodeWidth) +
         "0";
}

taskmodel::ILinkWorkbook *TBookModel::LinkWorkbook() {
  return links_.get();
}

// --- Sheets ---------------------------------------------------------------------------------

void TBookModel::CheckInvariants() const {
  // The rules kept between public calls: each sheet has a report and a model, no two sheets share
  // a report, only the selected sheet may be marked shown, tabs are distinct sheets of the list,
  // the current index is -1 exactly when there are no tabs, and previous_ is null or a living
  // sheet. A missing grid is allowed.
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    SYS_ASSERT(sheets_[i] && sheets_[i]->Report && sheets_[i]->Model);
    for (std::size_t j = i + 1; j < sheets_.size(); ++j)
      SYS_ASSERT(sheets_[i]->Report != sheets_[j]->Report);
    SYS_ASSERT(!sheets_[i]->Shown || sheets_[i].get() == SelectedSheet());
  }
  const auto isSheet = [this](const TBookSheet *sheet) {
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [sheet](const std::unique_ptr<TBookSheet> &s) { return s.get() == sheet; });
  };
  for (auto tab = tabs_.begin(); tab != tabs_.end(); ++tab)
    SYS_ASSERT(isSheet(*tab) && std::find(tab + 1, tabs_.end(), *tab) == tabs_.end());
  SYS_ASSERT(tabs_.empty() ? currentTab_ == -1 : currentTab_ >= 0 && currentTab_ < TabCount());
  SYS_ASSERT(!previous_ || isSheet(previous_));
}

// The closing callback comes first, while the sheet still exists. Then the plain pointers in
// previous_ and tabs_ go, and the owning entry last; another order would leave pointers to a freed
// sheet.
void TBookModel::FreeSheet(TBookSheet *sheet) {
  if (OnSheetClosing)
    OnSheetClosing(*sheet);
  if (previous_ == sheet)
    previous_ = nullptr;
  // The current tab keeps its sheet when a tab before it goes.
  if (const auto tab = std::find(tabs_.begin(), tabs_.end(), sheet);
      tab != tabs_.end() && tab - tabs_.begin() < currentTab_)
    --currentTab_;
  std::erase(tabs_, sheet);
  // With tabs A, B, C and C current (index 2), freeing A has lowered the index to 1, still C.
  // Freeing C itself leaves 2, which is cut to 1 here and means B. Freeing the only tab gives -1.
  currentTab_ = std::min(currentTab_, TabCount() - 1);
  std::erase_if(sheets_,
                [sheet](const std::unique_ptr<TBookSheet> &s) { return s.get() == sheet; });
}

// FreeSheet erases from the list, so the loop takes the last sheet each time instead of iterating.
// Only data reports get their sheets here; sheets of the other groups are made when RebuildTabs
// first shows them.
void TBookModel::BuildSheets() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  while (!sheets_.empty())
    FreeSheet(sheets_.back().get());
  currentTab_ = -1;
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, task_.DataReports.Name(i)))
      CreateSheet(report, false);
  currentTab_ = sheets_.empty() ? -1 : 0;
  RebuildTabs();
}

// The order counts: the table must be open and the model must know its report before the grid is
// made, because the grid's context takes both. Without a table or a factory a planar report gets a
// sheet without a grid.
TBookSheet *TBookModel::CreateSheet(taskmodel::TReport *report, bool recreate) {
  if (!report)
    return nullptr;
  if (report->IsDataReport() && task_.Context().IsSdmsTopUnit() && TaxOfficeSets())
    TaxOfficeSets()->OpenReportTables(task_, *report, recreate);
  taskmodel::TReportTable *table = TableOf(*report);
  if (table && recreate)
    table->Open(task_.Paths().DataSetPath() + report->Name + ".dbf", true);
  // A list shows the rows its table holds under the template key.
  if (report->Kind == taskmodel::rkList)
    table = &calc_.Tables().OpenListTable(*report, false);
  auto sheet = std::make_unique<TBookSheet>();
  sheet->Report = report;
  sheet->Model = std::make_unique<TSheetModel>(*this);
  sheet->Model->SetReport(report);
  if (report->IsPlanar() && table && PlanarGridFactory()) {
    TPlanarGridContext context{task_, calc_, *report, *table, *sheet->Model, Audit};
    sheet->Grid = PlanarGridFactory()(context);
  }
  // Growing the list moves only the owning pointers, so the sheet addresses held in tabs_ and
  // previous_ stay valid.
  sheets_.push_back(std::move(sheet));
  return sheets_.back().get();
}

TBookSheet *TBookModel::FindSheet(taskmodel::TReport *report, bool create) {
  for (auto &sheet : sheets_)
    if (sheet->Report == report)
      return sheet.get();
  return create ? CreateSheet(report, false) : nullptr;
}

void TBookModel::HideCurrentSheet() {
  TBookSheet *sheet = CurrentSheet();
  if (!sheet)
    return;
  if (sheet->Report->IsUnitReportName()) {
    if (ShowInfo)
      ShowInfo(HideUnitReportText);
    return;
  }
  HideSheet(sheet);
}

// The sheet object stays in the list; its tab goes because GroupReports skips invisible reports.
// Visibility belongs to the report's definition, hence the mark for saving it.
void TBookModel::HideSheet(TBookSheet *sheet) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!sheet)
    return;
  sheet->Report->IsVisible = false;
  sheet->Report->DefinitionChanged = true;
  sheet->Shown = false;
  RebuildTabs();
}

// Hiding comes first, so that RebuildTabs has moved the selection to another tab before the sheet
// is destroyed. The report itself stays in the task, invisible.
void TBookModel::CloseSheet(TBookSheet *sheet) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!sheet)
    return;
  HideSheet(sheet);
  if (previous_ == sheet)
    previous_ = nullptr;
  std::erase_if(sheets_,
                [sheet](const std::unique_ptr<TBookSheet> &s) { return s.get() == sheet; });
  TabsChanged();
}

// --- Tabs and switching ---------------------------------------------------------------------

TBookSheet *TBookModel::TabSheet(int index) const {
  if (index < 0 || index >= TabCount())
    return nullptr;
  return tabs_[static_cast<std::size_t>(index)];
}

// The sheet that commands act on: the adjusting tool's sheet when it gives one, else the selected
// tab. Code that deals with tabs uses SelectedSheet, as this one need not be the selected tab.
TBookSheet *TBookModel::CurrentSheet() const {
  if (AdjustToolSheet)
    if (TBookSheet *tool = AdjustToolSheet())
      return tool;
  return SelectedSheet();
}

taskmodel::TReport *TBookModel::CurrentReport() const {
  TBookSheet *sheet = CurrentSheet();
  return sheet ? sheet->Report : nullptr;
}

std::vector<std::string> TBookModel::TabCaptions() const {
  std::vector<std::string> captions;
  for (int i = 0; i < TabCount(); ++i)
    captions.push_back(
        TabCaption(*tabs_[static_cast<std::size_t>(i)]->Report, TitleMode, i == currentTab_));
  return captions;
}

// An empty condition, or a task without a unit report, shows the report. The condition is
// evaluated against the unit report, and only "T" or "TRUE" in capitals counts as true.
bool TBookModel::IsDisplayConditionTrue(taskmodel::TReport &report) {
  if (rtl::Trim(report.dispcondition).empty())
    return true;
  taskmodel::TReport *units = UnitReport();
  if (!units)
    return true;
  // A condition that does not compile hides the report; an empty result and the single byte 3 both
  // count as not compiled.
  const std::string compiled = calc_.CompileQuiet(*units, report.dispcondition, "显示条件");
  if (compiled.empty() || compiled == "\x03")
    return false;
  const std::string result = rtl::Trim(calc_.EvaluateFormula(*units, compiled));
  return result == "T" || result == "TRUE";
}

std::vector<taskmodel::TReport *> TBookModel::GroupReports(int group) {
  const taskmodel::TReportList &list = group == 0 ? task_.DataReports : task_.OtherReports;
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < list.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, list.Name(i));
    // A definition whose calculated report is shown stands for it.
    if (!report || !report->IsVisible || report->LinkTarget)
      continue;
    // Group 2 takes the reports with the flag, the other groups those without. The display
    // condition is tested last, so formulas are evaluated only for reports that passed everything
    // else.
    if ((group == 2) != report->AltAnalyseObj || !IsDisplayConditionTrue(*report))
      continue;
    reports.push_back(report);
  }
  return reports;
}

// Builds the tabs again from the reports now visible and keeps the selected sheet if it still has
// a tab. It ends in SwitchSheet, so the sheet chosen is also loaded, unless loading is switched
// off.
void TBookModel::RebuildTabs() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  std::vector<taskmodel::TReport *> reports = GroupReports(sheetGroup_);
  bool fellBack = false;
  // An empty group falls back to the data reports. These may be empty too; then there are no tabs
  // and the index becomes -1.
  if (reports.empty() && sheetGroup_ != 0) {
    sheetGroup_ = 0;
    fellBack = true;
    reports = GroupReports(0);
  }
  TBookSheet *was = SelectedSheet();
  if (was)
    was->Shown = false;
  const int index = currentTab_ < 0 ? 0 : currentTab_;
  previous_ = nullptr;
  tabs_.clear();
  for (taskmodel::TReport *report : reports)
    tabs_.push_back(FindSheet(report, true));
  TBookSheet *wanted = was;
  // After the fall-back the old sheet belongs to the group just left, so the data report shown
  // last is looked for instead.
  if (fellBack && lastDataReport_)
    wanted = FindSheet(lastDataReport_, false);
  const auto found = std::find(tabs_.begin(), tabs_.end(), wanted);
  // When the wanted sheet has no tab, the old position is kept as far as it exists. Of A, B, C
  // with C hidden, index 2 is cut to 1 and B is shown; with B hidden, index 1 now means C.
  currentTab_ = found != tabs_.end() ? static_cast<int>(found - tabs_.begin())
                                     : (index < TabCount() ? index : TabCount() - 1);
  SwitchSheet();
}

// Name and path are copied first, since both are still needed for the index and the files after
// the report has left its list.
void TBookModel::RemoveReport(taskmodel::TReport *report) {
  const std::string name = report->Name;
  const std::string path = task_.Paths().DataSetPath() + name;
  if (TBookSheet *sheet = FindSheet(report, false))
    FreeSheet(sheet);
  if (lastDataReport_ == report)
    lastDataReport_ = nullptr;
  // The tables go before the report they belong to.
  calc_.ForgetReport(*report);
  if (const int at = task_.DataReports.IndexOf(name); at >= 0)
    task_.DataReports.Delete(at);
  else if (const int other = task_.OtherReports.IndexOf(name); other >= 0)
    task_.OtherReports.Delete(other);
  task_.HeaderChanged = true;
  task_.Reports().ReportIndex().Remove(name);
  // The data file goes together with its index and memo files.
  for (const char *ext : {".dbf", ".cdx", ".fpt"})
    fs::DeleteFile(path + ext);
}

void TBookModel::DeleteRpt(taskmodel::TReport *report) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!report)
    return;
  RemoveReport(report);
  RebuildTabs();
}

// The reports are collected before they are settled, because freeing a sheet changes tabs_. They
// are asked about from the last tab to the first.
void TBookModel::SettleTemporaryTables() {
  std::vector<taskmodel::TReport *> temporary;
  for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it)
    if ((*it)->Report->IsTemporary)
      temporary.push_back((*it)->Report);
  for (taskmodel::TReport *report : temporary) {
    std::string name = AnalysisBuilder() ? AnalysisBuilder()->TemporaryTableName(*report) : "";
    if (name.empty())
      name = report->Name;
    TBookAnswer answer = TBookAnswer::No;
    // A read-only login gets a notice instead of a question, and the answer stays No, so the
    // temporary table is dropped.
    if (task_.IsReadonlyLogin()) {
      const std::string text = ReadonlyLoginText + ("\"" + name + "\"") + CannotSaveText;
      if (Inform)
        Inform(text, ConfirmCaption);
      else if (ShowInfo)
        ShowInfo(text);
    } else {
      const std::string text = SaveTableQuestionText + ("\"" + name + "\"") + "?";
      // Without a way to ask, the table is kept.
      answer = AskYesNoCancel ? AskYesNoCancel(text, ConfirmCaption) : TBookAnswer::Yes;
    }
    // Cancel ends the command without a message.
    if (answer == TBookAnswer::Cancel)
      throw rtl::Exception(std::string());
    // Cleared for both answers, so the report is not asked about again. Tables settled before a
    // later Cancel keep the answer they got.
    report->IsTemporary = false;
    if (answer == TBookAnswer::Yes) {
      report->DefinitionChanged = true;
      task_.HeaderChanged = true;
      continue;
    }
    // When the builder deletes the analysis itself, only the sheet is left to free. When there is
    // no builder or it declines, RemoveReport below does the whole removal.
    if (report->AltAnalyseObj && AnalysisBuilder() &&
        AnalysisBuilder()->DeleteDynamicAnalysis(task_, *report)) {
      if (TBookSheet *sheet = FindSheet(report, false))
        FreeSheet(sheet);
      continue;
    }
    RemoveReport(report);
  }
}

// Several requests before the deferred call runs become one notification, as the flag stays off
// until then.
void TBookModel::PostSheetChanged() {
  if (!sheetChangedPostable_)
    return;
  sheetChangedPostable_ = false;
  // The flag is set again before the notification, so a listener may ask for another one. The
  // sheet is read when the call runs, not when it was posted. The call holds this model's address
  // and must not run after the model is gone.
  auto call = [this] {
    sheetChangedPostable_ = true;
    taskmodel::Messenger().NotifySheetChanged(HubSheet(previous_));
  };
  if (PostDeferred)
    PostDeferred(call);
  else
    call();
}

void TBookModel::TabChanging() {
  TBookSheet *sheet = CurrentSheet();
  if (sheet && sheet->Model->IsEditing())
    sheet->Model->EndEdit(false);
  CheckUnitNameFilled(sheet);
  // Read before posting, because a successful posting clears the mark.
  const bool modified = sheet && sheet->Report->RecordChanged;
  PostChanges(true, true);
  // Changes that AutoSave stored earlier leave PostChanges nothing to write, so it offers no
  // audit; the offer is made up for here. With changes still open, the offer is left to
  // PostChanges.
  if (!modified && AutoSavedWhileModified && OfferAuditAfterPost)
    OfferAuditAfterPost();
  AutoSavedWhileModified = false;
}

void TBookModel::SelectTab(int index) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (index == currentTab_ || !TabSheet(index))
    return;
  // A refused value, an empty unit name or a failed posting throws here, before the index moves,
  // so the user stays on the sheet.
  TabChanging();
  currentTab_ = index;
  SwitchSheet();
}

// The flag is taken back on both ways out; left on, it would keep later switches from loading
// their sheets.
void TBookModel::SwitchSheetWithoutLoad() {
  skipSheetLoad_ = true;
  try {
    SwitchSheet();
  } catch (...) {
    skipSheetLoad_ = false;
    throw;
  }
  skipSheetLoad_ = false;
}

// Shows the sheet at the current index, which the caller has set already. The old sheet loses its
// mark, the new one is loaded and marked, and only then are the window and the hub told, so
// listeners find the sheet ready.
void TBookModel::SwitchSheet() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  TBookSheet *sheet = SelectedSheet();
  if (previous_ && previous_ != sheet)
    previous_->Shown = false;
  previous_ = sheet;
  if (sheet) {
    taskmodel::TReport &report = *sheet->Report;
    const taskmodel::TTaskContext &c = task_.Context();
    if (!skipSheetLoad_) {
      // A sheet that cannot be loaded is shown with what it has.
      try {
        // The initial plans run before the load, so the load below also shows what they wrote.
        if (!NoCurrentUnit() && InitPlanSource() && InitPlanSource()->HasPlans(report))
          RunInitPlans(*sheet, c.CurrentBbq, c.CurrentUnitId, 1, CurrentUnitName(), c.CurrentBtype);
        ReloadSheetData(*sheet, true);
      } catch (const std::exception &) {
      }
    }
    sheet->Shown = true;
    // Remembered for RebuildTabs, which returns to this report when another group turns out empty.
    if (report.IsDataReport())
      lastDataReport_ = &report;
  }
  TabsChanged();
  if (OnSheetSwitched)
    OnSheetSwitched(sheet);
  taskmodel::Messenger().NotifySheetChanged(HubSheet(sheet));
  // The detail list of checks is current whenever it is shown.
  if (sheet && sheet->Report->IsAuditDetailReport() && !skipSheetLoad_)
    CalcCurrentSheet();
}

// Leaving a group settles its temporary tables first. A Cancel there throws before the group
// changes, so everything stays as it was shown.
void TBookModel::ActivateSheet(TBookSheet *sheet) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!sheet)
    return;
  const int group = SheetGroupOf(*sheet->Report);
  if (group != sheetGroup_) {
    SettleTemporaryTables();
    sheetGroup_ = group;
  }
  if (!task_.Context().IsQueryInputMode())
    RebuildTabs();
  // RebuildTabs keeps the old selection where it can, so the wanted sheet is looked up afterwards
  // and switched to only when it is not already current. A sheet without a tab is not selected.
  const auto found = std::find(tabs_.begin(), tabs_.end(), sheet);
  if (found != tabs_.end() && found - tabs_.begin() != currentTab_) {
    currentTab_ = static_cast<int>(found - tabs_.begin());
    SwitchSheet();
  }
}

void TBookModel::SetFrozenPanes(int rows, int cols) {
  taskmodel::TReport *report = CurrentReport();
  if (!report)
    return;
  report->FixRows = rows;
  report->FixCols = cols;
  report->DefinitionChanged = true;
  SwitchSheet();
}

// --- Loading -----------------------------------------------------------------------------------

void TBookModel::ReloadSheets(bool reloadData) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  taskmodel::TTaskContext &c = task_.Context();
  // A selective total ends with any reload. Were the mode left on, WriteRecord would go on
  // dropping changes and PostChanges would return early.
  c.SelectiveSumMode = false;
  if (OnPositionChanged)
    OnPositionChanged();
  TBookSheet *current = CurrentSheet();
  // The pivot tool's report stands for no unit: the unit report's sheet is
  // reloaded in its place.
  if (current && current->Report->IsPivotReport)
    if (taskmodel::TReport *units = UnitReport())
      current = FindSheet(units, false);
  // Adjusted values belong to the unit they were balanced for.
  if (current && !current->Report->IsBalancing())
    for (taskmodel::TDataCell *cell : current->Report->DataCells)
      cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue, {});
  for (TBookSheet *sheet : tabs_) {
    if (sheet->Report->IsPivotReport)
      continue;
    // With reloadData each tab reads the unit's data. Without it the other tabs only have their
    // grids read the rows again, and the current sheet alone is loaded in full below.
    if (reloadData)
      ReloadSheetData(*sheet, true);
    else if (sheet->Grid)
      sheet->Grid->ReloadRows();
  }
  if (current) {
    if (!reloadData)
      ReloadSheetData(*current, true);
    Repaint(*current);
  }
  // Balancing works on the values just loaded, so it comes last, and the planar grids then read
  // their rows once more.
  if (c.BalanceState != 0 && RoundBalanceUnit) {
    RoundBalanceUnit();
    ReloadPlanarRows();
  }
}

void TBookModel::ReloadPlanarRows() {
  for (TBookSheet *sheet : tabs_)
    if (sheet->Grid && sheet->Report->IsPlanar() && !sheet->Report->IsPivotReport)
      sheet->Grid->ReloadRows();
}

// Planar reports read their rows through the grid, the others one record into their cells.
// Calculating a view and refreshing link cells come after that, as both depend on the values
// loaded.
void TBookModel::ReloadSheetData(TBookSheet &sheet, bool clear) {
  taskmodel::TReport &report = *sheet.Report;
  if (report.IsPlanar()) {
    if (sheet.Grid)
      sheet.Grid->ReloadRows();
  } else if (taskmodel::TReportTable *table = TableOf(report); table && table->IsOpen()) {
    // With clear, unsaved changes are not reported to LoadRecord and the stored values replace
    // them. Whether a record was found is passed on, so the documents follow the same record.
    const bool found = table->LoadRecord(CurrentKey(), clear ? false : report.RecordChanged);
    wiring_->LoadDocuments(report, *table, found);
  }
  // Formulas now read the cells of the unit on the sheets.
  task_.Context().ValuesInCells = true;
  if (report.Kind == taskmodel::rkView)
    Recalculate(sheet);
  // Link cells start again at the first row of the unit now current: the
  // record they showed may be another unit's.
  if (!report.IsPlanar())
    taskmodel::RefreshLinkCells(report, *links_);
  Repaint(sheet);
}

void TBookModel::Recalculate(TBookSheet &sheet) {
  taskmodel::TReport &report = *sheet.Report;
  if (report.IsPlanar()) {
    if (sheet.Grid)
      sheet.Grid->Reload(true);
  } else {
    // The guard must have a name: it holds the setting to the end of the block, while an unnamed
    // one would end before the calculation starts.
    auto cells = task_.Context().WithValuesInCells(true);
    calc_.CalcReportFirstPhase(report, true);
    calc_.CalcReportSecondPhase(report, false, true);
    report.ValuesDirty = false;
  }
  Repaint(sheet);
}

// The builder's answer decides what follows. Rebuilt gives the model the report again and
// calculates, Done only reloads the data, and anything else calculates, which is also the case
// without a builder.
void TBookModel::RefreshAnalysis(TBookSheet &sheet) {
  TAnalysisRefresh how = TAnalysisRefresh::Recalculate;
  if (IAnalysisBuilder *builder = AnalysisBuilder()) {
    const auto build = [&] { how = builder->Refresh(task_, *sheet.Report, Progress); };
    // Only a table with analysis areas and a list walk the units (and
    // can be stopped there); the others would flash the window for nothing.
    const bool walks =
        !sheet.Report->AnalysisAreas.empty() || sheet.Report->Kind == taskmodel::rkList;
    if (Progress || !RunUnderWait || !walks)
      build();
    else
      RunUnderWait(AnalysisWaitCaption, build);
  }
  if (how == TAnalysisRefresh::Rebuilt)
    sheet.Model->SetReport(sheet.Report);
  if (how == TAnalysisRefresh::Done)
    ReloadSheetData(sheet, false);
  else
    Recalculate(sheet);
}

// A running edit is ended first, so that its value is part of the record. Without a current unit
// there is no key to write under, and nothing is stored.
void TBookModel::WriteRecord(TBookSheet &sheet) {
  if (sheet.Model->IsEditing())
    sheet.Model->EndEdit(false);
  if (NoCurrentUnit())
    return;
  taskmodel::TReport &report = *sheet.Report;
  if (task_.Context().SelectiveSumMode) {
    // A selective total is shown, not a return: what it shows is dropped.
    if (sheet.Grid)
      sheet.Grid->DropChanges();
    report.RecordChanged = false;
    return;
  }
  if (report.Kind == taskmodel::rkHoriList)
    return;
  if (report.IsPlanar()) {
    if (sheet.Grid) {
      // The row goes first, so that the totals record is written with the edited row already
      // posted.
      sheet.Grid->PostRow();
      sheet.Grid->WriteTotalsRecord();
    }
    return;
  }
  if (taskmodel::TReportTable *table = TableOf(report)) {
    // SaveRecord takes the mark off when it has stored the record. The documents are therefore
    // saved only for a record that was changed and really written.
    const bool changed = report.RecordChanged;
    table->SaveRecord(CurrentKey());
    if (changed && !report.RecordChanged) {
      try {
        wiring_->SaveDocuments(report, *table);
      } catch (...) {
        // The next posting writes the record again, documents and all.
        report.RecordChanged = true;
        throw;
      }
    }
  }
}

// Runs the plans for one unit and tells whether any of them changed something, which is when Run
// gives more than 0. A unit with no id, type or name at all is refused.
bool TBookModel::RunInitPlans(TBookSheet &sheet, const std::string &period,
                              const std::string &unitId, int occasion, const std::string &unitName,
                              const std::string &unitType) {
  taskmodel::TReport &report = *sheet.Report;
  IInitPlanSource *source = InitPlanSource();
  if (unitId.empty() && unitType.empty() && unitName.empty())
    return false;
  if (!source || !report.IsDataReport() || !source->HasPlans(report))
    return false;
  // Refuses one case: an auto-sum report that is not fixed, for a unit whose type is not "0".
  if (!(unitType == "0" || !report.IsAutoSum || report.Kind == taskmodel::rkFixed))
    return false;
  bool changed = false;
  taskmodel::TReportTable *table = TableOf(report);
  // Plans call back here for default values, calculated with formulas not reading the sheet's
  // cells; a record marked "1" in the total-row field is passed over. The function refers to the
  // local report and table, so it is valid only while the report exists.
  TInitPlanCall call{period, unitId, unitName, unitType, [this, &report, table] {
                       auto cells = task_.Context().WithValuesInCells(false);
                       if (table && table->TableFieldText(taskmodel::TotalRowField) != "1")
                         calc_.CalcDefaultValues(report, false);
                     }};
  try {
    for (const TInitPlan &plan : source->Plans(report, occasion)) {
      // A plan for empty tables must not run once the unit has rows. The break ends the whole
      // loop, so the plans after it are not run either. The scope puts the table's position back
      // after the search.
      if (report.Kind == taskmodel::rkPlanar && occasion == 1 && plan.OnlyEmptyTables && table) {
        taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
        if (taskmodel::SeekUnitKeyInTable(table->Table(), period, unitId, unitType,
                                          calc_.Tables().Options().UnitCodeWidth))
          break;
      }
      if (plan.Run && plan.Run(report, call) > 0)
        changed = true;
    }
  } catch (const rtl::Exception &e) {
    // The failure is shown and goes no further. Plans that ran before it keep their effect, and
    // the reload below still happens for them.
    if (ShowInfo)
      ShowInfo(FillPlaceholders(PlanFailedText, {report.Name, e.Message}));
  }
  if (changed) {
    ReloadSheetData(sheet, true);
    Recalculate(sheet);
  }
  return changed;
}

// --- Posting -------------------------------------------------------------------------------------

bool TBookModel::HasModifiedSheet() const {
  // Two marks count: RecordChanged for values in cells and the grid's own for rows. Only sheets
  // with a tab are looked at.
  for (TBookSheet *sheet : tabs_)
    if (sheet->Report->RecordChanged || (sheet->Grid && sheet->Grid->IsModified()))
      return true;
  return false;
}

// Gives true or throws; it never gives false, so callers need not test the result. Only the unit
// report is checked.
bool TBookModel::CheckUnitNameFilled(TBookSheet *sheet) {
  if (!sheet || NoCurrentUnit() || !sheet->Report->IsUnitReportName())
    return true;
  const taskmodel::TTaskContext &c = task_.Context();
  const taskmodel::TTaskOption &option = task_.Options().Option;
  if (rtl::Trim(CurrentUnitName()).empty())
    throw rtl::Exception(option.UserNameTitle + MustNotBeEmptyText);
  if (BookIsSummaryType(c.CurrentBtype) || !option.CheckXxbEmpty)
    return true;
  // Every empty cell is named at once, one line each, not one per try.
  std::string text;
  // Cell B3 with the caption "X" is listed as "X(B3)", without a caption as "B3表元". A document
  // cell counts as missing when its document is empty.
  for (const auto &[cellName, caption] :
       taskmodel::MissingValues(*sheet->Report, [this](taskmodel::TDataCell &cell) {
         const TDocumentCell *document = DocumentOf(cell);
         return document && document->IsEmpty();
       })) {
    if (!text.empty())
      text += "\r\n";
    text +=
        (caption.empty() ? cellName + "表元" : caption + "(" + cellName + ")") + MustNotBeEmptyText;
  }
  if (!text.empty())
    throw rtl::Exception(text);
  return true;
}

// Stores the changes of all tabs under the current unit. The checks that may refuse stand before
// the first record is written, then come the question and the recalculation of related reports,
// then the writing, and at the end the notices, the audit offer and the totals.
void TBookModel::PostChanges(bool auditAfter, bool askFirst) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // The undo history ends at every posting, even one that finds nothing to write.
  taskmodel::GetUndoFactory().Clear();
  TBookSheet *sheet = CurrentSheet();
  if (NoCurrentUnit() || !sheet)
    return;
  // A value the cell refuses raises here and nothing is written.
  if (sheet->Model->IsEditing())
    sheet->Model->EndEdit(false);
  taskmodel::TTaskContext &c = task_.Context();
  // Selective totals, balancing and input mode 1 show values that are not to be stored by this
  // way, so the posting ends here.
  if (c.SelectiveSumMode || c.BalanceState != 0 || c.InputMode == 1)
    return;
  if (sheet->Grid) {
    sheet->Grid->PostRow();
    sheet->Grid->WriteTotalsRecord();
  }
  if (!HasModifiedSheet())
    return;
  taskmodel::TReport &current = *sheet->Report;
  const bool currentModified = current.RecordChanged;
  if (currentModified)
    CheckUnitNameFilled(sheet);
  // A summary unit that names itself as its parent would close a loop in the unit tree, so it is
  // refused before anything is written.
  if (rtl::Trim(c.CurrentUnitId) == rtl::Trim(c.CurrentUpid) && BookIsSummaryType(c.CurrentBtype))
    throw rtl::Exception(UnitLoopText);
  if (currentModified) {
    if (askFirst && task_.Options().Option.PromptDataChanged && !current.IsAnalysisReport() &&
        !Ask(DataChangedQuestionText, SureCaption, true)) {
      // No: the sheet shows the stored values again; the command goes on.
      ReloadSheetData(*sheet, true);
      return;
    }
    calc_.RecalcRelatedReports(current);
  }
  const bool isUnitReport = currentModified && current.IsUnitReportName();
  bool newUnit = false;
  // This has to be asked before writing: afterwards the record exists and no unit would look new.
  if (isUnitReport)
    if (taskmodel::TReportTable *table = TableOf(current))
      newUnit = !table->LocateRecord(CurrentKey());
  taskmodel::TReport *units = UnitReport();
  // Read now because writing clears the unit report's mark. The request is used up here, so it
  // counts for this posting only.
  const bool totalsDue = units && units->RecordChanged && PendingTotals;
  PendingTotals = false;

  // Every sheet is written even when one fails: what could be written is
  // stored, what could not stays marked and is tried at the next posting.
  bool failed = false;
  std::string failure;
  for (TBookSheet *tab : tabs_) {
    try {
      WriteRecord(*tab);
    } catch (const rtl::Exception &e) {
      // A grid's refused row was shown already: its message is empty.
      if (failure.empty() && !e.Message.empty())
        failure = FillPlaceholders(SaveFailedText, {tab->Report->Name, e.Message});
      failed = true;
    }
  }
  taskmodel::Messenger().SetModified(this, HasModifiedSheet());
  if (isUnitReport && !current.RecordChanged)
    taskmodel::Messenger().NotifyUnitsChanged(&current, newUnit);
  // The text is empty when the grid had already shown its refusal; the exception then only ends
  // the command.
  if (failed)
    throw rtl::Exception(failure);
  if (!CalcAndAuditRunning && currentModified && auditAfter && OfferAuditAfterPost)
    OfferAuditAfterPost();
  // Totals are taken after the writing, so that they include the records just stored. The reload
  // then brings them to the sheets.
  if (totalsDue && SumUnitTree) {
    SumUnitTree(PendingTotalsOption1, PendingTotalsOption2);
    ReloadSheets(false);
  }
  if (units)
    if (taskmodel::TReportTable *table = TableOf(*units); table && table->IsOpen())
      table->Table().Flush();
  if (TaxOfficeSets())
    TaxOfficeSets()->OpenFlaggedSets(task_);
}

void TBookModel::ShowConditionInputChanged(taskmodel::TReport &shown) {
  (void)shown;
  // The user is still filling the unit report in: its required cells are
  // not asked for by this posting.
  struct TRequiredCellsOff {
    // This is a reference to the task's option itself, with the old value kept beside it, so the
    // destructor also restores it when the posting throws.
    bool &check;
    bool was;
    ~TRequiredCellsOff() { check = was; }
  } off{task_.Options().Option.CheckXxbEmpty, task_.Options().Option.CheckXxbEmpty};
  off.check = false;
  PostChanges(false, false);
  // Restored by hand because the guard lives to the end of the function, while RebuildTabs may
  // reach another posting that needs the check in force.
  off.check = off.was;
  RebuildTabs();
}

// Neither asks nor offers an audit. The flag lets TabChanging make the offer later, and it is set
// first because posting clears the mark it is read from.
void TBookModel::AutoSave() {
  if (taskmodel::TReport *report = CurrentReport(); report && report->RecordChanged)
    AutoSavedWhileModified = true;
  PostChanges(false, false);
}

void TBookModel::GoToUnit(const std::string &bbq, const std::string &unitId,
                          const std::string &btype, const std::string &upid) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // Must come before the key changes, otherwise the edits would be written under the new unit. If
  // it throws, the position stays on the old unit.
  PostChanges(true, true);
  taskmodel::TTaskContext &c = task_.Context();
  c.SetBbq(bbq);
  c.CurrentUnitId = unitId;
  c.CurrentBtype = btype;
  c.CurrentUpid = upid;
  ReloadSheets(true);
}

// --- Selection statistic ----------------------------------------------------------------------

std::string TBookModel::SelectionStatistic(int kind) {
  // The kind is the index: 1 average, 2 maximum, 3 minimum, 5 sum. 4 is the count, which needs no
  // formula and so has an empty name.
  static constexpr const char *functions[] = {"", "AVE", "Max", "Min", "", "SUM"};
  if (kind < 1 || kind > 5)
    return std::string();
  std::vector<taskmodel::TMainCell *> cells;
  for (TBookSheet *sheet : tabs_)
    for (int r = 0; r < sheet->Report->RowCount; ++r)
      for (int c = 0; c < sheet->Report->ColCount; ++c) {
        if (!sheet->Report->IsMainCellAt(r, c))
          continue;
        taskmodel::TMainCell *cell = sheet->Report->CellAt(r, c)->MainCell();
        taskmodel::TDataCell *data = cell && cell->Selected ? cell->DataCell() : nullptr;
        if (data && data->IsNumeric())
          cells.push_back(cell);
      }
  // A single numeric cell gives no statistic. Selected cells of all tabs count together, not just
  // those of the shown sheet.
  if (cells.size() < 2)
    return std::string();
  if (kind == 4)
    return std::to_string(cells.size());
  // Full names are used because the cells may come from different reports, while the formula is
  // compiled against the unit report. Kind 5 with cells a and b becomes SUM(a,b).
  std::string names;
  for (taskmodel::TMainCell *cell : cells)
    names += (names.empty() ? "" : ",") + cell->FullName();
  taskmodel::TReport *units = UnitReport();
  if (!units)
    return std::string();
  const std::string compiled =
      calc_.CompileQuiet(*units, std::string(functions[kind]) + "(" + names + ")");
  if (compiled.empty() || compiled == "\x03")
    return std::string();
  // The result takes the format of the first selected cell.
  return calc::FormatResultForDataCell(*cells.front()->DataCell(),
                                       calc_.EvaluateFormula(*units, compiled));
}

// --- Unit commands -------------------------------------------------------------------------------

bool TBookModel::NoCurrentUnit() const {
  return rtl::Trim(task_.Context().CurrentUnitId).empty();
}

void TBookModel::CalcCurrentSheet() {
  if (NoCurrentUnit())
    return;
  PostChanges(true, true);
  TBookSheet *sheet = CurrentSheet();
  if (!sheet)
    return;
  if (sheet->Report->IsPlainFormatCalc())
    RefreshAnalysis(*sheet);
  else
    Recalculate(*sheet);
}

// Gives 0 when there is no such record; record numbers in these tables start at 1. The scope
// restores the table's position, which the search moves.
long TBookModel::CurrentUnitRecord() {
  taskmodel::TReport *units = UnitReport();
  taskmodel::TReportTable *table = units ? TableOf(*units) : nullptr;
  if (!table || !table->IsOpen() || NoCurrentUnit())
    return 0;
  const taskmodel::TTaskContext &c = task_.Context();
  taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
  if (!taskmodel::SeekUnitKeyInTable(table->Table(), c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype,
                                     calc_.Tables().Options().UnitCodeWidth))
    return 0;
  return table->Table().RecordNumber();
}

// Takes all units of the period, else the units selected in the list, else the current unit if it
// has a record. The sorting does not apply to the first case.
std::vector<long> TBookModel::SelectedUnitRecords(bool allOfPeriod, bool sorted) {
  if (allOfPeriod)
    return task_.Context().FindUnitRecords(task_.Context().CurrentBbq);
  std::vector<int> selected;
  taskmodel::Messenger().GetSelectedUnits(selected);
  std::vector<long> records(selected.begin(), selected.end());
  if (records.empty())
    if (const long current = CurrentUnitRecord(); current > 0)
      records.push_back(current);
  taskmodel::TReport *units = UnitReport();
  taskmodel::TReportTable *table = units ? TableOf(*units) : nullptr;
  if (sorted && table && table->IsOpen()) {
    taskmodel::TRpDataset &t = table->Table();
    taskmodel::TRpPositionScope keep(t);
    std::vector<std::pair<std::string, long>> keyed;
    keyed.reserve(records.size());
    xbase::Field4 *fields[] = {&t.RequireField(taskmodel::BbqField),
                               &t.RequireField(taskmodel::UnitIdField),
                               &t.RequireField(taskmodel::BtypeField)};
    // The 2 stands for the two tabs between the three fields: lengths of 6, 10 and 1 make 19
    // bytes, reserved once per key.
    std::size_t keyBytes = 2;
    for (xbase::Field4 *field : fields)
      keyBytes += static_cast<std::size_t>(common::FieldLength(field));
    {
      // Only the keys are read, to order the records by.
      xbase::TStepReadScope steps(t);
      for (long record : records)
        if (t.GotoRecNo(record)) {
          std::string key;
          key.reserve(keyBytes);
          for (xbase::Field4 *field : fields) {
            if (field != fields[0])
              key += '\t';
            common::AppendFieldText(key, field);
          }
          keyed.emplace_back(std::move(key), record);
        }
    }
    // Pairs compare by key and then by record number, so equal keys come in record order. Records
    // that could not be reached have dropped out of the list.
    std::stable_sort(keyed.begin(), keyed.end());
    records.clear();
    for (const auto &entry : keyed)
      records.push_back(entry.second);
  }
  return records;
}

void TBookModel::CalcAll(const std::function<void()> &afterEach) {
  if (NoCurrentUnit())
    return;
  PostChanges(true, true);
  CalcUnits(SelectedUnitRecords(false, false), nullptr, afterEach);
}

void TBookModel::CalcReportForUnits(taskmodel::TReport &report, const std::vector<long> &records) {
  CalcUnits(records, &report);
}

// Without a single report given, this calculates the non-planar data reports, and the planar
// tables on tabs too when the task's option asks for it. Each record stands for one unit.
void TBookModel::CalcUnits(const std::vector<long> &records, taskmodel::TReport *only,
                           const std::function<void()> &afterEach) {
  taskmodel::TReport *units = UnitReport();
  taskmodel::TReportTable *table = units ? TableOf(*units) : nullptr;
  if (!table || !table->IsOpen() || records.empty())
    return;
  taskmodel::TTaskContext &c = task_.Context();
  // Fixed reports go through the calculation's batch; the rows of shown
  // variable-length tables through their grids.
  std::vector<taskmodel::TReport *> reports;
  std::vector<TBookSheet *> grids;
  if (only) {
    if (only->Kind == taskmodel::rkPlanar) {
      if (TBookSheet *sheet = FindSheet(only, false); sheet && sheet->Grid)
        grids.push_back(sheet);
    } else {
      reports.push_back(only);
    }
  } else {
    for (int i = 0; i < task_.DataReports.Count(); ++i)
      if (taskmodel::TReport *r = taskmodel::FileReportOf(task_, task_.DataReports.Name(i));
          r && r->IsDataReport() && !r->IsPlanar())
        reports.push_back(r);
    if (task_.Options().Option.AutoDoD2Table)
      for (TBookSheet *sheet : tabs_)
        if (sheet->Report->Kind == taskmodel::rkPlanar && sheet->Grid)
          grids.push_back(sheet);
  }
  const bool several = records.size() > 1;
  lib::IProgress *progress = several ? Progress : nullptr;
  if (progress) {
    progress->SetMessage(only ? std::string(CalculatingText)
                              : CalculatingUnitsText + std::to_string(records.size()) +
                                    CalculatingUnitsTail);
    progress->SetRange(0, static_cast<int>(records.size()), 1, 0);
  }
  // Noted before the walk, which moves the unit table from record to record.
  const long current = CurrentUnitRecord();
  bool currentCalculated = false;
  {
    // The callback below changes the current unit for the grids. The block ends before the reload,
    // so that the sheets are loaded for the user's own unit again.
    BookPositionScope position(c);
    taskmodel::TRpDataset &t = table->Table();
    calc_.CalculateUnitRecords(records, reports, [&] {
      if (!grids.empty()) {
        // Grids read the rows of the current unit, so the position is set from the record the unit
        // table stands on. With no grids this is not needed.
        c.CurrentBbq = t.GetFieldText(taskmodel::BbqField);
        c.CurrentUnitId = t.GetFieldText(taskmodel::UnitIdField);
        c.CurrentUpid = t.GetFieldText(taskmodel::UpidField);
        c.CurrentBtype = t.GetFieldText(taskmodel::BtypeField);
        for (TBookSheet *sheet : grids) {
          sheet->Grid->ReloadRows();
          sheet->Grid->Reload(only != nullptr);
        }
      }
      // Each unit is written before the next starts, so a stop leaves
      // every finished unit saved and the others as they were.
      calc_.FlushWrites();
      currentCalculated = currentCalculated || t.RecNo() == current;
      if (afterEach)
        afterEach();
      lib::StepProgress(progress);
    });
  }
  // Every sheet shows the unit's new values at once (the sheets keep no
  // mark to load later).
  if (currentCalculated)
    ReloadSheets(true);
}

// The user's own summary is the record of the current period with the user's id as unit code and
// the summary type.
bool TBookModel::OwnSummaryExists() {
  taskmodel::TReport *units = UnitReport();
  taskmodel::TReportTable *table = units ? TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return false;
  taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
  return taskmodel::SeekUnitKeyInTable(table->Table(), task_.Context().CurrentBbq,
                                       task_.RegInfo.UserId, SummaryUnitType,
                                       calc_.Tables().Options().UnitCodeWidth);
}

// Adds the summary record to every open, non-planar data report that lacks it. Reports that have
// one are passed over, so calling this again adds nothing.
void TBookModel::CreateOwnSummaryRecords() {
  taskmodel::TTaskContext &c = task_.Context();
  const taskmodel::TReportRecordKey key{c.CurrentBbq, task_.RegInfo.UserId, SummaryUnitType,
                                        task_.RegInfo.UpId, task_.RegInfo.UserName};
  for (int i = 0; i < task_.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, task_.DataReports.Name(i));
    if (!report || report->IsPlanar())
      continue;
    taskmodel::TReportTable *table = TableOf(*report);
    if (!table || !table->IsOpen() || table->LocateRecord(key))
      continue;
    taskmodel::TRpDataset &t = table->Table();
    t.AppendStart(true);
    table->SetKeyFields(key);
    if (report->IsUnitReportName() && t.FieldByName(taskmodel::UnitNameField))
      t.SetFieldText(taskmodel::UnitNameField, key.UnitName);
    t.Post();
    // The new record is not on the sheets, so formulas must not read the cells here; those still
    // belong to the current unit.
    auto cells = c.WithValuesInCells(false);
    calc_.CalcReportFirstPhase(*report, true);
    calc_.CalcDefaultValues(*report, false);
    calc_.FlushWrites();
  }
}

// Each case asks its own question, and a No returns false before anything is changed. Apart from a
// unit never saved, the cases only gather records, and the deletion itself happens at the end.
bool TBookModel::DeleteUnitsData() {
  std::vector<long> records = SelectedUnitRecords(false, false);
  const taskmodel::TTaskContext &c = task_.Context();
  taskmodel::TReport *current = CurrentReport();
  const std::string lead = current && current->Kind == taskmodel::rkPlanar
                               ? std::string(DeleteButtonNoteText)
                               : std::string();
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task_, task_.DataReports.Name(i)))
      reports.push_back(report);
  taskmodel::TReport *units = UnitReport();
  taskmodel::TReportTable *unitTable = units ? TableOf(*units) : nullptr;
  const int width = calc_.Tables().Options().UnitCodeWidth;

  if (records.empty()) {
    // A unit entered but never saved.
    if (NoCurrentUnit())
      return false;
    const bool yes = Ask(lead + DeleteNewUnitText, PromptCaption, false);
    if (yes)
      for (taskmodel::TReport *report : reports)
        if (taskmodel::TReportTable *table = TableOf(*report); table && table->IsOpen())
          taskmodel::DeleteUnitRecords(table->Table(), c.CurrentBbq, c.CurrentUnitId,
                                       c.CurrentBtype, width);
    return yes;
  }
  if (!unitTable)
    return false;
  taskmodel::TRpDataset &t = unitTable->Table();
  if (records.size() == 1) {
    if (!t.GotoRecNo(records.front()))
      return false;
    const std::string code = t.GetFieldText(taskmodel::UnitIdField);
    // The unit list keeps the name in USERNAME or in its name cell's field.
    const std::string name = t.GetFieldText(t.FieldByName(taskmodel::UnitNameField)
                                                ? std::string(taskmodel::UnitNameField)
                                                : task_.UnitNameCell);
    const std::string btype = t.GetFieldText(taskmodel::BtypeField);
    const std::string period = t.GetFieldText(taskmodel::BbqField);
    // The user's own summary is treated like an ordinary unit: only its own returns go, and its
    // lower units are left alone.
    const bool own = gbk::SameText(rtl::Trim(code), rtl::Trim(task_.RegInfo.UserId));
    if (!BookIsSummaryType(btype) || own) {
      if (!Ask(lead + "确定要删除\"" + name + "\"的全套报表吗？", ConfirmCaption, false))
        return false;
    } else if (task_.Options().Option.DeleteNodeOpt == 0) {
      if (!Ask(lead + "确定要删除\"" + name + "\"及其所有下级单位的全套报表吗？", ConfirmCaption,
               false))
        return false;
      std::vector<long> children;
      taskmodel::CollectChildUnitRecords(t, period, code, true, width, children);
      // The lower units join the list, so the same deletion below takes them along.
      records.insert(records.end(), children.begin(), children.end());
    } else {
      // Lower units move up to this unit's parent; only its own returns go.
      if (!Ask(lead + "确定要删除\"" + name + "\"的全套报表并将他的下级单位作为其上级的下级吗？",
               ConfirmCaption, false))
        return false;
      // If unit 02 lies under 01 and has the child 03, the parent stored in 03 becomes 01 before
      // 02 is deleted. The value is read now, while the table still stands on the unit itself.
      const std::string parent = t.GetFieldText(taskmodel::UpidField);
      std::vector<long> children;
      taskmodel::CollectChildUnitRecords(t, period, code, false, width, children);
      taskmodel::TRpPositionScope keep(t);
      for (long child : children)
        if (t.GotoRecNo(child)) {
          // The lock is held until the change is flushed, so others can lock the record only once
          // the new parent is written.
          t.RecordLock();
          t.SetFieldText(taskmodel::UpidField, parent);
          t.Post();
          t.Handle()->FlushRecord();
          t.Unlock();
        }
    }
  } else if (!Ask(lead + "确定要删除选择的" + std::to_string(records.size()) +
                      "个报表户的全套报表吗？",
                  ConfirmCaption, false)) {
    return false;
  }
  // The tax office data goes first, because it is found by record numbers that the second step
  // deletes.
  const auto remove = [&] {
    if (task_.Context().IsSdmsTopUnit() && TaxOfficeSets())
      TaxOfficeSets()->DeleteUnitData(task_, records, Progress);
    DeleteUnitRecords(records, reports);
  };
  // Lower units added above count here, so deleting one summary unit with children also runs under
  // the wait window.
  if (Progress || !RunUnderWait || records.size() < 2)
    remove();
  else
    RunUnderWait(DeletingCaption, remove);
  return true;
}

void TBookModel::DeleteUnitRecords(const std::vector<long> &records,
                                   const std::vector<taskmodel::TReport *> &reports) {
  taskmodel::TReport *units = UnitReport();
  taskmodel::TReportTable *unitTable = units ? TableOf(*units) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  const int width = calc_.Tables().Options().UnitCodeWidth;
  // The keys first: deleting the unit list's records moves its table.
  std::vector<std::array<std::string, 3>> keys;
  {
    // The block ends the scope before the deletion starts, so the position is not restored to a
    // record that has been deleted.
    taskmodel::TRpDataset &t = unitTable->Table();
    taskmodel::TRpPositionScope keep(t);
    for (long record : records)
      if (t.GotoRecNo(record))
        keys.push_back({t.GetFieldText(taskmodel::BbqField), t.GetFieldText(taskmodel::UnitIdField),
                        t.GetFieldText(taskmodel::BtypeField)});
  }
  lib::IProgress *progress = keys.size() > 1 ? Progress : nullptr;
  if (progress) {
    progress->SetMessage(DeletingUnitsText);
    progress->SetRange(0, static_cast<int>(keys.size()), 1, 0);
  }
  for (const auto &key : keys) {
    // Rows are deleted by period, unit and type in every report given; reports without an open
    // table are passed over.
    for (taskmodel::TReport *report : reports)
      if (taskmodel::TReportTable *table = TableOf(*report); table && table->IsOpen())
        taskmodel::DeleteUnitRecords(table->Table(), key[0], key[1], key[2], width);
    lib::StepProgress(progress);
  }
}

} // namespace sheet::model

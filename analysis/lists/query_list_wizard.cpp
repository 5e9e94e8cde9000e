/*
 * Holds what the list wizard's pages show and turns it into a list query and a definition. Start
 * fills everything from the query and, when an existing list is edited, from its report; the
 * setters then keep dependent switches consistent while the user works. CheckForm is meant to pass
 * before ApplyToQuery writes the result out. Changes to the columns are noted in Redefined, which
 * later decides between rebuilding the sheet and only applying options. CheckInvariants states
 * what must hold between calls: at least one row, a valid source, two grouping levels and a listed
 * template.
 */
#include "analysis/lists/query_list_wizard.h"

#include <algorithm>

#include "analysis/areas/indicator_rules.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_group.h"
#include "analysis/lists/list_objects.h"
#include "analysis/lists/list_values.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

// Stands between name, caption and method in the picker's lines, and between name and caption in
// the lines of PlanarRowCellsList.
constexpr char kWizardFieldSeparator = '\x02';

// The method as the grid shows it: 求和 is an empty cell.
std::string WizardMethodText(std::uint8_t code) {
  return code == lmSum ? std::string() : ListMethodName(code);
}

// Blanks around a name do not count, so a name typed with a trailing space still finds its row.
bool SameWizardName(const std::string &a, const std::string &b) {
  return gbk::SameText(rtl::Trim(a), rtl::Trim(b));
}

// The selection switch of the sheets put back on every way out.
class TGroupSelectionsOff {
public:
  // The old value is saved rather than assumed to be true, so nested use and an exception both
  // leave the switch as it was.
  TGroupSelectionsOff() : saved_(CollectGroupSelections) { CollectGroupSelections = false; }
  ~TGroupSelectionsOff() { CollectGroupSelections = saved_; }
  TGroupSelectionsOff(const TGroupSelectionsOff &) = delete;
  TGroupSelectionsOff &operator=(const TGroupSelectionsOff &) = delete;

private:
  bool saved_;
};

} // namespace

// The task reference points into own_, so own_ has to be initialised before task_.
TQueryListWizard::TQueryListWizard(calc::TTaskCalc &calc, taskmodel::TReport *report,
                                   taskmodel::TListQuery &query, bool isNew)
    : own_(CalcQueryListTask(calc)), task_(*own_), report_(report), query_(query), isNew_(isNew) {
  Start();
}

// Here own_ stays empty and the caller's task has to outlive the wizard.
TQueryListWizard::TQueryListWizard(IQueryListTask &task, taskmodel::TReport *report,
                                   taskmodel::TListQuery &query, bool isNew)
    : task_(task), report_(report), query_(query), isNew_(isNew) {
  Start();
}

// The order matters: switches and grouping first, then the sources, then the rows, from which the
// source may have to be found, then the template comparison, and the sort rule last. The query's
// switches are overwritten at once, the rest of the result only in ApplyToQuery.
void TQueryListWizard::Start() {
  taskmodel::TListQuery &query = query_;
  taskmodel::TReport *report = report_;
  const bool isNew = isNew_;
  // The list's own switches come from its report, not from the object.
  query.NeedSerial = false;
  query.NeedRowNumber = false;
  query.NeedTotalRow = true;
  query.Redefined = false;
  const taskmodel::TGroupDefCell *group = nullptr;
  // Editing needs an existing list report. A new list opened over some other report starts from
  // the defaults above.
  const bool editing = !isNew && report && report->Kind == taskmodel::rkList;
  if (editing) {
    for (taskmodel::TDataCell *cell : report->DataCells) {
      if (auto *basis = dynamic_cast<taskmodel::TGroupDefCell *>(cell->LinkedObject.get()))
        group = basis;
      if (cell->DetailName == SerialCellName)
        query.NeedSerial = true;
      else if (cell->DetailName == RowNumberCellName)
        query.NeedRowNumber = true;
    }
    query.NeedTotalRow = ListHasTotalsRow(*report);
  }
  // The working basis is a copy with at least two levels, so the dialogs can edit the second one
  // before it is in use and a cancelled wizard leaves the report's basis alone.
  workGroup_ = group ? group->Clone() : std::make_unique<taskmodel::TGroupDefCell>();
  if (!workGroup_->next)
    workGroup_->next = std::make_unique<taskmodel::TGroupDefCell>();

  NeedGroup = group != nullptr;
  // Asks the report's own basis, since the working copy has a second level in every case.
  NeedSubGroup = NeedGroup && group->NextLevel() != nullptr;
  NeedRowNumber = query.NeedRowNumber;
  NeedSerial = query.NeedSerial;
  NeedTotalRow = query.NeedTotalRow;
  OnlySubtotals = query.OnlyxjRow;

  FillSources();
  std::vector<std::string> names;
  if (!editing) {
    const std::vector<taskmodel::TReport *> reports = task_.AllReports();
    // The default title is checked against the captions of the task's reports through this
    // callback.
    Title = ListDefaultName(query.Title, [&reports](const std::string &caption) {
      return std::any_of(reports.begin(), reports.end(), [&caption](taskmodel::TReport *report) {
        return report->DetailName == caption;
      });
    });
    std::vector<std::unique_ptr<taskmodel::TZb>> picked;
    {
      // Collecting group selections is off only while the selected cells are read as indicators;
      // the old state returns at the closing brace.
      TGroupSelectionsOff off;
      task_.SelectedIndicators(picked, MakeRuleSet(ListSelectionLetters));
    }
    for (const auto &zb : picked) {
      rows_.push_back({zb->Name, zb->Caption, WizardMethodText(zb->Method)});
      names.push_back(zb->Name);
    }
  } else {
    for (const auto &[name, zb] : CollectIndicators(*report).Indicators) {
      rows_.push_back({name, zb->Caption, WizardMethodText(zb->Method)});
      names.push_back(name);
    }
    Title = report->DetailName;
    SortText = query.SortZbs;
    const int dataRow = report->DataRowIndex();
    // The indicator page is shown only for a data row index below 2: a single header row puts the
    // data in row 1, while two header rows put it in row 2 and hide the page.
    IndicatorPageVisible = dataRow < 2;
  }
  // The list's source: the table it names, else the one its indicators
  // all come from, else the unit report.
  std::string source = query.PlanarRpf;
  // Falls back to the unit report when no report is given. If that is missing too, the source can
  // only be looked up by its name.
  const taskmodel::TReport *base = report ? report : task_.ReportByName(task_.UnitReportName());
  SelectSource(base ? ResolveListSource(task_, *base, names, source)
                    : task_.ReportByName(source.empty() ? task_.UnitReportName() : source));

  if (editing) {
    // A list that shows a variable-length table's row as it stands opens
    // with that table as its template.
    taskmodel::TReport *selected = SelectedReport();
    if (selected && selected->Kind == taskmodel::rkPlanar) {
      std::vector<std::string> cells;
      PlanarRowCellsList(*selected, cells);
      // The list counts as a plain copy only if it has as many rows as the table has cells, with
      // the same names in the same order and no method on any row. Three matching cells with one
      // average among the rows do not qualify.
      bool same = cells.size() == rows_.size();
      for (std::size_t i = 0; same && i < cells.size(); ++i) {
        std::string name, caption;
        common::SplitAtChar(cells[i], name, caption, kWizardFieldSeparator);
        same = SameWizardName(name, rows_[i].Name) && rows_[i].Method.empty();
      }
      if (same)
        template_ = selected;
    }
  }
  // Added only after the comparison above, which would otherwise count the blank row as a column.
  if (rows_.empty())
    rows_.push_back({});

  TopRows = std::clamp<int>(query.ReturnRecords, 1, MaxListTopRows);
  // The query stores the opposite sense of this switch and of ShowAll; ApplyToQuery turns both
  // back.
  HideSmallGroups = !query.DisplayReturnRecords;
  SmallGroupLimit = query.DisplayReturnRecordsLimit;
  IgnoreNullRows = query.IgnoreGroupNullRow;
  ShowAll = !query.ReturnTop;
  Descending = query.Descending;
  // Needs SortText and ShowAll in place, so it follows both.
  FollowSortRule();
  CheckInvariants();
}

TQueryListWizard::~TQueryListWizard() = default;

void TQueryListWizard::CheckInvariants() const {
  SYS_ASSERT(!rows_.empty());
  // With no sources at all the index still has to be non-negative; SelectedReport then returns
  // nullptr.
  SYS_ASSERT(SourceIndex >= 0 &&
             (sources_.empty() || SourceIndex < static_cast<int>(sources_.size())));
  SYS_ASSERT(workGroup_ && workGroup_->next);
  SYS_ASSERT(!template_ ||
             std::any_of(sources_.begin(), sources_.end(),
                         [this](const TSourceEntry &e) { return e.Report == template_; }));
}

// The unit report goes first, so index 0 stands for it whenever the task has one. After it come
// only the variable-length data reports.
void TQueryListWizard::FillSources() {
  if (taskmodel::TReport *units = task_.ReportByName(task_.UnitReportName()))
    sources_.push_back({units, AllFromUnitReportText});
  for (taskmodel::TReport *report : task_.DataReports()) {
    if (report->Kind != taskmodel::rkPlanar)
      continue;
    std::string caption = report->Name;
    if (!report->DetailName.empty())
      caption += " (" + report->DetailName + ")";
    sources_.push_back({report, caption});
  }
}

void TQueryListWizard::SelectSource(const taskmodel::TReport *report) {
  // A report that is not listed, nullptr included, leaves the choice at the first entry.
  SourceIndex = 0;
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].Report == report)
      SourceIndex = static_cast<int>(i);
}

taskmodel::TReport *TQueryListWizard::SelectedReport() const {
  if (SourceIndex < 0 || SourceIndex >= static_cast<int>(sources_.size()))
    return nullptr;
  return sources_[static_cast<std::size_t>(SourceIndex)].Report;
}

// A source other than the unit report is used as it is. For the unit report the first data report
// that differs from it is offered instead, and the source itself only when there is no such
// report.
taskmodel::TReport *TQueryListWizard::PickingReport() const {
  const std::string units = task_.UnitReportName();
  taskmodel::TReport *source = SelectedReport();
  if (source && !gbk::SameText(source->Name, units))
    return source;
  for (taskmodel::TReport *other : task_.DataReports())
    if (!gbk::SameText(other->Name, units))
      return other;
  return source;
}

// --- Rows -----------------------------------------------------------------------

std::vector<std::string> TQueryListWizard::PickerLines() const {
  std::vector<std::string> lines;
  // Blank rows are left out, so the line numbers may differ from the row numbers.
  for (const TWizardColumn &row : rows_)
    if (!rtl::Trim(row.Name).empty())
      lines.push_back(row.Name + kWizardFieldSeparator + row.Caption + kWizardFieldSeparator +
                      row.Method);
  return lines;
}

void TQueryListWizard::TakePickerLines(const std::vector<std::string> &lines) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  Redefined = true;
  rows_.clear();
  for (const std::string &line : lines) {
    // Missing fields become empty strings, so a line with only a name is accepted.
    const common::TStringArray fields = common::SplitToArray(line, std::string(1, '\x02'));
    TWizardColumn row;
    row.Name = fields.empty() ? std::string() : fields[0];
    row.Caption = fields.size() > 1 ? fields[1] : std::string();
    row.Method = fields.size() > 2 ? fields[2] : std::string();
    // Sum is kept as an empty method, the same form that WizardMethodText gives.
    if (ListMethodOfName(row.Method) == lmSum)
      row.Method.clear();
    rows_.push_back(std::move(row));
  }
  if (rows_.empty())
    rows_.push_back({});
}

void TQueryListWizard::MoveRow(int from, int to) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  const int count = static_cast<int>(rows_.size());
  if (from < 0 || to < 0 || from >= count || to >= count || from == to)
    return;
  TWizardColumn row = std::move(rows_[static_cast<std::size_t>(from)]);
  // The target index is the row's final place, counted after the removal: moving row 0 to 2 in A B
  // C D gives B C A D.
  rows_.erase(rows_.begin() + from);
  rows_.insert(rows_.begin() + to, std::move(row));
  Redefined = true;
}

void TQueryListWizard::InsertRow(int at, TWizardColumn row) {
  // A lone blank row gives way to the first real one.
  if (rows_.size() == 1 && rtl::Trim(rows_[0].Name).empty())
    rows_.clear();
  // Clamped after the blank row may have gone: position 1 over a lone blank row becomes 0.
  at = std::clamp(at, 0, static_cast<int>(rows_.size()));
  rows_.insert(rows_.begin() + at, std::move(row));
  Redefined = true;
}

void TQueryListWizard::DeleteRow(int at) {
  // The index must be that of an existing row; nothing here checks it. SetNeedCode and SetNeedName
  // pass one they have just found. A blank row takes the place of the last one deleted.
  rows_.erase(rows_.begin() + at);
  if (rows_.empty())
    rows_.push_back({});
  Redefined = true;
}

int TQueryListWizard::CodeRowIndex() const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (SameWizardName(rows_[i].Name, "id()") || SameWizardName(rows_[i].Name, "userid()"))
      return static_cast<int>(i);
  return -1;
}

std::string TQueryListWizard::UnitNameCellName() const {
  return task_.UnitReportName() + "->" + task_.UnitNameCell();
}

int TQueryListWizard::NameRowIndex() const {
  const std::string cell = UnitNameCellName();
  // A name row may be written in three ways: either function or the unit report's name cell.
  // SetNeedName writes the last form.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (SameWizardName(rows_[i].Name, "name()") || SameWizardName(rows_[i].Name, "username()") ||
        SameWizardName(rows_[i].Name, cell))
      return static_cast<int>(i);
  return -1;
}

bool TQueryListWizard::HasCodeRow() const {
  return CodeRowIndex() >= 0;
}

bool TQueryListWizard::HasNameRow() const {
  return NameRowIndex() >= 0;
}

void TQueryListWizard::SetNeedCode(bool on) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // Switching on adds a row at the top only if there is none. Switching off deletes each match, as
  // both spellings or duplicates may be present; the loop ends because the blank row left behind
  // matches neither.
  if (on && !HasCodeRow())
    InsertRow(0, {UnitCodeRowName, UnitCodeRowCaption, {}});
  else if (!on)
    while (HasCodeRow())
      DeleteRow(CodeRowIndex());
}

void TQueryListWizard::SetNeedName(bool on) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (on && !HasNameRow()) {
    // CodeRowIndex gives -1 without a code row, so the name goes to row 0; with a code row in 0 it
    // goes to row 1.
    InsertRow(CodeRowIndex() + 1, {UnitNameCellName(), UnitNameRowCaption, {}});
  } else if (!on) {
    while (HasNameRow())
      DeleteRow(NameRowIndex());
  }
}

// Returns an empty string on success and otherwise the text to show. A refused report also drops
// the current template but leaves the rows as they are.
std::string TQueryListWizard::PressTemplate(taskmodel::TReport *shown) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (!shown || shown->Kind != taskmodel::rkPlanar) {
    template_ = nullptr;
    return NotPlanarReportText;
  }
  std::vector<std::string> cells;
  PlanarRowCellsList(*shown, cells);
  rows_.clear();
  for (const std::string &cell : cells) {
    TWizardColumn row;
    // Only name and caption are filled. The method stays empty, since the list is to show the
    // table's cells as they stand.
    common::SplitAtChar(cell, row.Name, row.Caption, kWizardFieldSeparator);
    rows_.push_back(std::move(row));
  }
  if (rows_.empty())
    rows_.push_back({});
  template_ = shown;
  Redefined = true;
  // The rows now refer to cells of this table, so the list has to read from it as well.
  SelectSource(shown);
  return std::string();
}

// --- Sorting and limits ------------------------------------------------------------

std::vector<std::pair<int, std::string>> TQueryListWizard::SortMenu() const {
  std::vector<std::pair<int, std::string>> entries;
  // Each entry pairs the row index, counted from 0, with a label counted from 1. Blank rows are
  // skipped without closing the gap: a blank second row leaves labels starting with 1 and 3.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!rtl::Trim(rows_[i].Name).empty())
      entries.emplace_back(static_cast<int>(i), std::to_string(i + 1) + " " + rows_[i].Caption);
  return entries;
}

void TQueryListWizard::AddSortIndicator(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    return;
  std::string text;
  // Drops blanks and control characters. The cast matters where char is signed: a GBK byte such as
  // 0xB0 would be -80 and be dropped with them.
  for (char c : SortText)
    if (static_cast<unsigned char>(c) > 32)
      text += c;
  const std::string &name = rows_[static_cast<std::size_t>(row)].Name;
  bool present = false;
  for (const std::string &entry : common::SplitToArray(text, ";"))
    present = present || SameWizardName(entry, name);
  if (!present) {
    // Avoids a doubled separator: both "a;b" and "a;b;" become "a;b;c". A name already present is
    // not added again, though the text is still stored without its blanks.
    if (!text.empty() && text.back() != ';')
      text += ';';
    text += name;
  }
  SetSortText(text);
}

void TQueryListWizard::SetSortText(const std::string &text) {
  SortText = text;
  FollowSortRule();
}

void TQueryListWizard::SetShowAll(bool on) {
  ShowAll = on;
  FollowSortRule();
}

void TQueryListWizard::SetTopRows(int rows) {
  TopRows = std::clamp(rows, 1, MaxListTopRows);
  // A limit of 0 counts as not set and takes the first row count chosen: 10 makes it 10, and a
  // later 20 leaves it there.
  if (SmallGroupLimit == 0)
    SmallGroupLimit = TopRows;
}

void TQueryListWizard::FollowSortRule() {
  // Without a sort indicator the top rows mean nothing: all are shown.
  if (!ShowAll && !TopRowsEnabled())
    ShowAll = true;
}

// --- Grouping ------------------------------------------------------------------------

bool TQueryListWizard::SetNeedGroup(bool on) {
  NeedGroup = on;
  // Row numbers and the second level depend on grouping and go off with it. The totals row is not
  // switched back on.
  if (!on) {
    NeedRowNumber = false;
    NeedSubGroup = false;
    return false;
  }
  // Grouped lists have subtotal rows instead.
  NeedTotalRow = false;
  return true;
}

bool TQueryListWizard::SetNeedSubGroup(bool on) {
  NeedSubGroup = on && NeedGroup;
  return NeedSubGroup;
}

void TQueryListWizard::SetNeedTotalRow(bool on) {
  NeedTotalRow = on;
  // The totals row and grouping exclude each other from this side too. SetNeedGroup(false) does
  // not touch NeedTotalRow, so the value just set stays.
  if (on && NeedGroup)
    SetNeedGroup(false);
}

std::unique_ptr<taskmodel::TGroupDefCell> TQueryListWizard::GroupCopy(bool secondary) const {
  const taskmodel::TGroupDefCell &level = secondary ? *workGroup_->next : *workGroup_;
  std::unique_ptr<taskmodel::TGroupDefCell> copy = level.Clone();
  // One level is edited: the deeper ones stay with the working basis.
  copy->next.reset();
  return copy;
}

void TQueryListWizard::TakeGroup(bool secondary, const taskmodel::TGroupDefCell &edited) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  taskmodel::TGroupDefCell &level = secondary ? *workGroup_->next : *workGroup_;
  // The edited copy carries only one level, so the deeper ones are taken aside before Assign and
  // put back after it, whatever Assign does to next.
  std::unique_ptr<taskmodel::TGroupDefCell> deeper = std::move(level.next);
  level.Assign(&edited);
  level.next = std::move(deeper);
  if (!workGroup_->next)
    workGroup_->next = std::make_unique<taskmodel::TGroupDefCell>();
}

void TQueryListWizard::GroupDialogCancelled(bool secondary, bool fromCheckBox) {
  // The switch is undone only when ticking the box opened the dialog. After any other way in,
  // cancelling leaves grouping as it was.
  if (!fromCheckBox)
    return;
  if (secondary)
    SetNeedSubGroup(false);
  else
    SetNeedGroup(false);
}

bool TQueryListWizard::ReportsStillOpen() const {
  // Pointers are compared, never followed: a report that went is freed.
  const std::vector<taskmodel::TReport *> open = task_.AllReports();
  const auto isOpen = [&open](const taskmodel::TReport *report) {
    // A nullptr counts as open, since no template or no report is an ordinary state.
    return !report || std::find(open.begin(), open.end(), report) != open.end();
  };
  // A new list read its shown report only when the wizard opened.
  return (isNew_ || isOpen(report_)) && isOpen(template_) &&
         std::all_of(sources_.begin(), sources_.end(),
                     [&](const TSourceEntry &entry) { return isOpen(entry.Report); });
}

// --- Checks and the result --------------------------------------------------------------

std::vector<TQueryListColumn> TQueryListWizard::GridToIndicators() const {
  std::vector<TQueryListColumn> columns;
  for (const TWizardColumn &row : rows_)
    if (!rtl::Trim(row.Name).empty())
      columns.push_back(
          {rtl::Trim(row.Name), rtl::Trim(row.Caption), ListMethodOfName(row.Method)});
  return columns;
}

// Returns the first refusal found, or an empty string when the form can be applied. Without a
// source, the compile checks of the indicators and the grouping are skipped.
std::string TQueryListWizard::CheckForm() const {
  const std::vector<TQueryListColumn> columns = GridToIndicators();
  if (columns.empty())
    return NoListIndicatorsText;
  taskmodel::TReport *source = SelectedReport();
  if (source) {
    std::vector<TIndicatorRecord> records;
    for (const TQueryListColumn &column : columns)
      records.push_back({column.Name, std::string()});
    if (std::string refusal = CheckIndicatorRefs(
            task_.UnitReport(), *source, records,
            [this](taskmodel::TReport &report, const std::string &text, const std::string &title) {
              return task_.CompileTitled(report, text, title);
            });
        !refusal.empty())
      return refusal;
  }
  for (const std::string &piece : common::SplitToArray(SortText, ";")) {
    const std::string entry = rtl::Trim(piece);
    // A sort entry must name one of the list's rows; blank rows cannot match.
    const bool known = std::any_of(rows_.begin(), rows_.end(), [&](const TWizardColumn &row) {
      return !rtl::Trim(row.Name).empty() && SameWizardName(row.Name, entry);
    });
    if (!known)
      return BadSortIndicatorText + entry;
  }
  if (NeedGroup && source) {
    // CompileGroupExp takes a group it may change, so a probe is compiled and the working basis
    // stays untouched.
    taskmodel::TGroupDefCell probe;
    probe.Assign(workGroup_.get());
    if (std::string refusal = CompileGroupExp(task_, *source, probe); !refusal.empty())
      return refusal;
  }
  return std::string();
}

void TQueryListWizard::ApplyToQuery(TQueryListDefinition &definition) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  taskmodel::TListQuery &query = query_;
  query.Title = Title;
  definition.Columns.clear();
  // With a template the columns stay empty, because the factory copies the template's layout
  // instead of reading them.
  if (!template_)
    definition.Columns = GridToIndicators();
  query.SortZbs = rtl::Trim(SortText);
  query.Descending = Descending;
  definition.PlanarTemplate = template_;
  query.ReturnTop = !ShowAll;
  query.ReturnRecords = TopRows;
  query.DisplayReturnRecords = !HideSmallGroups;
  query.DisplayReturnRecordsLimit = SmallGroupLimit;
  taskmodel::TReport *source = SelectedReport();
  // Only a variable-length source is named. For the unit report the name stays empty, and the next
  // opening finds the source from the indicators.
  query.PlanarRpf = source && source->Kind == taskmodel::rkPlanar ? source->Name : std::string();
  if (NeedGroup) {
    definition.GroupDef = workGroup_->Clone();
    // The working basis always has a second level, so it is cut off here unless a second grouping
    // was asked for.
    if (!NeedSubGroup)
      definition.GroupDef->next.reset();
    query.NeedTotalRow = false;
  } else {
    definition.GroupDef.reset();
    query.NeedTotalRow = NeedTotalRow;
  }
  query.IgnoreGroupNullRow = IgnoreNullRows;
  query.NeedRowNumber = NeedRowNumber;
  query.NeedSerial = NeedSerial;
  query.OnlyxjRow = OnlySubtotals;
  // A new list is always built. An edited one is rebuilt only after a change to its columns;
  // otherwise MakeQueryListReport applies just the options and keeps the sheet.
  query.Redefined = isNew_ || Redefined;
}

} // namespace analysis

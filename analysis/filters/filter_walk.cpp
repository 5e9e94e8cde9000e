/*
 * Walks the units that an option's range, periods and unit types select, and runs a step for each
 * one its condition accepts. ForEachUnit binds the key fields and compiles the condition,
 * WalkUnits chooses an index and key prefixes, VisitUnit tests each unit, and RowStep goes on to
 * the rows of a variable-length source. The tables' current records are shared state: steps and
 * nested walks move them, so positions are saved and put back around such calls. The remaining
 * classes serve the same walk by holding read scopes, finding records from sorted listings instead
 * of seeks, and building a key from the inputs an expression reads.
 */
#include "analysis/filters/filter_walk.h"

#include <algorithm>
#include <cstring>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_read.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/data4.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/formula/function_catalogue.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// Keys are joined from fixed-width parts, so each part must fill its width or the next would sit
// at the wrong place. At width 4, "12" becomes "12" and two blanks, and "12345" becomes "1234". A
// negative width counts as zero.
std::string PadTo(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

// Text that isn't a number gives -1, which matches none of the unit types tested here.
int TypeNumber(const std::string &btype) {
  // A unit type is one digit: read at every unit of a walk.
  if (btype.size() == 1 && btype[0] >= '0' && btype[0] <= '9')
    return btype[0] - '0';
  int value = 0;
  return rtl::TryStrToInt(btype, value) ? value : -1;
}

taskmodel::TRpDataset &TableOfReport(calc::TTaskCalc &calc, taskmodel::TReport &report) {
  taskmodel::TReportTable *table = calc.Tables().TableOf(report);
  if (!table)
    throw rtl::Exception("报表" + report.Name + "没有数据表");
  return table->Table();
}

// Puts a table back on its record under its tag on every way out.
class TWalkPositionBack {
public:
  // The record is noted here, but the tag is the caller's choice: the table may be left under a
  // tag other than the one it had.
  TWalkPositionBack(taskmodel::TRpDataset &table, std::string tag)
      : table_(table), tag_(std::move(tag)), recNo_(table.RecNo()) {}
  // Nothing may be thrown from here, since an exception leaving a destructor ends the program.
  // With no positive record number, just the tag is set.
  ~TWalkPositionBack() {
    try {
      table_.SetTag(tag_);
      if (recNo_ > 0)
        table_.GotoRecNo(recNo_);
    } catch (...) {
      // The table stays where it is; the run's own failure passes on.
    }
  }
  TWalkPositionBack(const TWalkPositionBack &) = delete;
  TWalkPositionBack &operator=(const TWalkPositionBack &) = delete;

private:
  taskmodel::TRpDataset &table_;
  std::string tag_;
  long recNo_;
};

// A key field's text as common::FieldToText gives it, taken straight off
// the record into `out` for the character fields keys are (no new text:
// the walk reads three of them at every unit).
void AssignKeyFieldText(std::string &out, xbase::Field4 *field) {
  // A missing, null or non-character field takes the general route below.
  if (field && field->type == 'C' && !xbase::f4null(field)) {
    const std::string_view raw = field->data->Raw(*field);
    std::size_t end = raw.size();
    // Blanks and control bytes go, as rtl::TrimRight takes them.
    while (end > 0 && static_cast<unsigned char>(raw[end - 1]) <= ' ')
      --end;
    // assign can reuse the memory `out` already has, which is why the caller passes the same
    // strings for each unit.
    out.assign(raw.data(), end);
    return;
  }
  out = common::FieldToText(field);
}

} // namespace

// A null source means the unit report also serves as the condition's source. If the task has no
// unit report, ForEachUnit returns without a step.
TFilterWalk::TFilterWalk(const TFilterOption &option, calc::TTaskCalc &calc,
                         taskmodel::TReport *source, std::function<std::vector<long>()> selected)
    : option_(option), calc_(calc), task_(calc.Task()), selected_(std::move(selected)) {
  unitReport_ = taskmodel::FileReportOf(task_, task_.UnitReportName);
  source_ = source ? source : unitReport_;
  codeWidth_ = calc_.Tables().Options().UnitCodeWidth;
}

TFilterWalk::~TFilterWalk() = default;

// Compiles the condition once for the whole walk; Accepts then evaluates the tokens at each
// record. The old state is cleared first, so a second run can't keep an earlier condition. A
// result that isn't logical throws before any unit is visited.
void TFilterWalk::Prepare() {
  hasCondition_ = false;
  condition_ = calc::TExpList();
  if (!source_)
    return;
  const std::string &text = option_.FilterExp.zzexp;
  // A text at or below a single blank means no condition.
  if (!(text > std::string(" ")))
    return;
  const std::string compiled = calc_.CompileQuiet(*source_, text, "过滤条件");
  if (compiled.empty() || compiled[0] != 'L')
    throw rtl::Exception(std::string(FilterInvalidText) + "\r\n" + text);
  condition_ = calc::TokenizeCompiledFormula(calc_.Adapter(*source_), compiled);
  hasCondition_ = true;
}

// Suspect units are refused even without a condition. The unit code comes from at_, so VisitUnit
// must have filled it for the current unit first.
bool TFilterWalk::Accepts(taskmodel::TReport &report) {
  if (!unitReport_ || !units_)
    return false;
  if (task_.Context().IsSuspectUnit(at_.UnitCode))
    return false;
  if (!hasCondition_)
    return true;
  return calc_.TokensHold(report, condition_);
}

// Type 0 passes for boBasicUser, type 9 for boHzUser, and both for the remaining options. A type
// such as 5 is refused under each of them.
bool TFilterWalk::TypeInSet(const std::string &btype) const {
  const int n = TypeNumber(btype);
  switch (option_.BtypeOption) {
  case boBasicUser:
    return n == 0;
  case boHzUser:
    return n == 9;
  default:
    return n == 0 || n == 9;
  }
}

// Unsorted, the records come back in the order given. Sorted, they follow period, unit and type,
// the layout of the main index keys; the stable sort keeps the given order for equal keys, and
// records that can't be reached drop out. Fewer than two records are returned untested.
std::vector<long> TFilterWalk::SelectedRecords(bool sorted) {
  std::vector<long> records = selected_ ? selected_() : std::vector<long>();
  if (!sorted || records.size() < 2)
    return records;
  std::vector<std::pair<std::string, long>> keyed;
  {
    // The inner block ends before the sort, which puts the unit table back on its record and tag.
    TWalkPositionBack back(*units_, units_->TagName());
    for (long record : records)
      if (units_->GotoRecNo(record))
        keyed.emplace_back(PadTo(units_->GetFieldText(taskmodel::BbqField), 8) +
                               PadTo(units_->GetFieldText(taskmodel::UnitIdField), codeWidth_) +
                               PadTo(units_->GetFieldText(taskmodel::BtypeField), 1),
                           record);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  records.clear();
  for (const auto &[key, record] : keyed)
    records.push_back(record);
  return records;
}

// Everything the visits rely on is set here before the first one: units_, the three key fields,
// the parent width and the condition.
void TFilterWalk::ForEachUnit(const std::function<void(taskmodel::TReport &)> &step) {
  if (!unitReport_)
    return;
  units_ = &TableOfReport(calc_, *unitReport_);
  bbqField_ = &units_->RequireField(taskmodel::BbqField);
  unitField_ = &units_->RequireField(taskmodel::UnitIdField);
  typeField_ = &units_->RequireField(taskmodel::BtypeField);
  if (xbase::Field4 *upid = units_->FieldByName(taskmodel::UpidField))
    parentWidth_ = static_cast<int>(common::FieldLength(upid));
  Prepare();
  // A variable-length source hands its own rows to the step. With any other source the step
  // receives the unit report, and the source serves just for the condition.
  if (source_ != unitReport_ && source_->IsPlanar()) {
    HasSumRow = source_->HasPlanarSumRow();
    // Asking for sum rows from a source that has none ends the run before the first unit, with an
    // exception that carries no text.
    if (!HasSumRow && option_.PlanarOption == poSum)
      throw rtl::Exception(std::string());
    WalkUnits([&] { RowStep(step); });
    return;
  }
  WalkUnits([&] { step(*unitReport_); });
}

// Fills at_ from the current record before any test. Descend relies on this, as it reads at_ even
// for units refused here.
void TFilterWalk::VisitUnit(const std::function<void()> &unitStep) {
  AssignKeyFieldText(at_.Period, bbqField_);
  AssignKeyFieldText(at_.UnitCode, unitField_);
  AssignKeyFieldText(at_.UnitType, typeField_);
  if (!TypeInSet(at_.UnitType))
    return;
  // Rows of a variable-length source are tested one by one in RowStep.
  if (source_->IsPlanar() ? task_.Context().IsSuspectUnit(at_.UnitCode) : !Accepts(*source_))
    return;
  unitStep();
}

void TFilterWalk::WalkUnits(const std::function<void()> &unitStep) {
  const std::vector<std::string> periods = option_.PeriodList(PeriodEnvOf(task_));
  auto cells = task_.Context().WithValuesInCells(false);
  // Several selected units are walked unit by unit, with the periods inside. One or none goes on
  // to the loop below, where the periods are outermost.
  if (option_.BBhRange == brSelected) {
    const std::vector<long> selected = SelectedRecords(false);
    if (selected.size() > 1) {
      WalkSelected(selected, periods, unitStep);
      return;
    }
  }
  TWalkPositionBack back(*units_, taskmodel::MainIndexTag);
  // This relies on the numeric order of the range codes. The ranges of the default case below
  // search by parent code, so they must not lie below brSubNodesOfCurrentNode.
  const bool tree = option_.BBhRange >= brSubNodesOfCurrentNode;
  units_->SetTag(tree ? taskmodel::TreeIndexTag : taskmodel::MainIndexTag);
  for (const std::string &period : periods) {
    const std::string bbq = PadTo(period, 8);
    switch (option_.BBhRange) {
    // The period alone is the prefix, so all of its units match. No descent follows, hence the
    // empty set.
    case brAllBBH: {
      std::set<std::string> none;
      WalkPrefix(bbq, false, none, unitStep);
      break;
    }
    case brSelected:
      // The selected record supplies the unit and type, and the seek finds that unit in the period
      // at hand. A unit without a record there is passed over.
      for (long record : SelectedRecords(true)) {
        if (!units_->GotoRecNo(record))
          continue;
        const std::string key = bbq +
                                PadTo(units_->GetFieldText(taskmodel::UnitIdField), codeWidth_) +
                                PadTo(units_->GetFieldText(taskmodel::BtypeField), 1);
        if (units_->Seek(key))
          VisitUnit(unitStep);
      }
      break;
    default: {
      // The direct subnodes of the root hang under the task's registered unit, the other ranges
      // under the current unit.
      const std::string parent = option_.BBhRange == brDirectNodeofRoot
                                     ? task_.RegInfo.UserId
                                     : task_.Context().CurrentUnitId;
      // The starting unit counts as entered, so a subnode that leads back to it is reported as a
      // cycle. It is trimmed because the codes compared with it are read without trailing blanks.
      std::set<std::string> entered{rtl::Trim(parent)};
      WalkPrefix(bbq + PadTo(parent, parentWidth_), option_.BBhRange == brAllsubNodesofCurrentNode,
                 entered, unitStep);
      break;
    }
    }
  }
}

// Visits the entries whose key begins with the prefix, from a listing of record numbers when steps
// only read, otherwise by seeking. `entered` holds the units on the path down to here.
void TFilterWalk::WalkPrefix(const std::string &prefix, bool descend,
                             std::set<std::string> &entered,
                             const std::function<void()> &unitStep) {
  // Without a scope the entries under the prefix are those the seeks
  // would meet (a scope would end the seeks at its first key outside).
  if (StepsOnlyRead && units_->Scope() == std::pair<std::string, std::string>()) {
    // One listing a depth of the descent, kept from period to period.
    if (listings_.size() <= entered.size())
      listings_.resize(entered.size() + 1);
    // The depth is the size of `entered`: 1 below the starting unit, 2 one level further down. A
    // nested walk thus fills another listing and leaves this one intact. It may also resize
    // listings_, but the entries are held by pointer, so the reference below stays valid.
    if (!listings_[entered.size()])
      listings_[entered.size()] = std::make_unique<xbase::TKeyedRecords>();
    xbase::TKeyedRecords &entries = *listings_[entered.size()];
    units_->RecordNumbersByPrefix(units_->TagName(), prefix, entries);
    const bool skipDeleted = units_->Engine().SkipDeleted;
    // Each turn goes to its record by number, so nothing has to be put back after a step or a
    // descent.
    for (long record : entries.recNos) {
      // A record deleted by another clerk since is passed as a seek would.
      if (!units_->GotoRecNo(record) || (skipDeleted && units_->Handle()->Deleted()))
        continue;
      VisitUnit(unitStep);
      Descend(prefix, descend, entered, unitStep);
    }
    return;
  }
  for (bool found = units_->Seek(prefix); found; found = units_->SeekNext(prefix)) {
    // SeekNext goes on from the current record, so the table must stand here again before the next
    // turn.
    const long at = units_->RecNo();
    VisitUnit(unitStep);
    // A step mostly leaves the unit table where it stood: going back to the
    // record would read it again for nothing.
    if (units_->RecNo() != at)
      units_->GotoRecNo(at);
    if (Descend(prefix, descend, entered, unitStep))
      units_->GotoRecNo(at);
  }
}

// True means a nested walk ran and moved the unit table, so a seeking caller must go back to its
// record. Units of type 9 are entered even if VisitUnit refused them: their subnodes are judged on
// their own.
bool TFilterWalk::Descend(const std::string &prefix, bool descend, std::set<std::string> &entered,
                          const std::function<void()> &unitStep) {
  if (!descend || TypeNumber(at_.UnitType) != 9)
    return false;
  // A copy is needed, because the nested visits overwrite at_.
  const std::string code = at_.UnitCode;
  // A unit already on the path would recurse without end: A over B over A stops here. The code is
  // erased after its subtree, so the same unit may still occur in another branch.
  if (!entered.insert(code).second)
    throw rtl::Exception(std::string(UnitTreeCycleText) + code);
  // The first 8 characters are the padded period and stay; the parent code after them is replaced
  // by this unit's.
  WalkPrefix(prefix.substr(0, 8) + PadTo(code, parentWidth_), true, entered, unitStep);
  entered.erase(code);
  return true;
}

void TFilterWalk::WalkSelected(const std::vector<long> &records,
                               const std::vector<std::string> &periods,
                               const std::function<void()> &unitStep) {
  TWalkPositionBack back(*units_, taskmodel::MainIndexTag);
  units_->SetTag(taskmodel::MainIndexTag);
  for (long record : records) {
    if (!units_->GotoRecNo(record))
      continue;
    // Unit and type are copied before the period loop, because the seeks in it move the table off
    // the selected record.
    const std::string code = PadTo(units_->GetFieldText(taskmodel::UnitIdField), codeWidth_);
    const std::string type = PadTo(units_->GetFieldText(taskmodel::BtypeField), 1);
    for (const std::string &period : periods) {
      // The selected record is taken to be the current period's, so it is reached by number. Other
      // periods are sought by the same unit and type.
      const bool found = period == task_.Context().CurrentBbq
                             ? units_->GotoRecNo(record)
                             : units_->Seek(PadTo(period, 8) + code + type);
      if (found)
        VisitUnit(unitStep);
    }
  }
}

// Runs the step for each source row of the current unit. The unit's period, code and type form the
// prefix under which its rows are sought.
void TFilterWalk::RowStep(const std::function<void(taskmodel::TReport &)> &step) {
  taskmodel::TRpDataset &rows = TableOfReport(calc_, *source_);
  std::string key = PadTo(units_->GetFieldText(taskmodel::BbqField), 8) +
                    PadTo(units_->GetFieldText(taskmodel::UnitIdField), codeWidth_) +
                    PadTo(units_->GetFieldText(taskmodel::BtypeField), 1);
  // The digit added narrows the prefix to "0" rows or "1" rows. For poAll with sum rows nothing is
  // added, so both kinds match.
  if (option_.PlanarOption == poSingle || (option_.PlanarOption == poAll && !HasSumRow))
    key += "0";
  else if (option_.PlanarOption == poSum)
    key += "1";
  TWalkPositionBack back(rows, taskmodel::MainIndexTag);
  rows.SetTag(taskmodel::MainIndexTag);
  for (bool found = rows.Seek(key); found; found = rows.SeekNext(key)) {
    // The condition or the step may move the row table, and SeekNext needs it back on this row.
    const long at = rows.RecNo();
    // Without the field the flag is empty and the row counts as an ordinary one. Rows whose flag
    // begins with '1' pass just when IncludeMultiRow is set.
    const std::string flag = rows.FieldByName(taskmodel::OptionField)
                                 ? rows.GetFieldText(taskmodel::OptionField)
                                 : std::string();
    if (Accepts(*source_) && (option_.IncludeMultiRow || flag.empty() || flag[0] != '1'))
      step(*source_);
    rows.GotoRecNo(at);
  }
}

// Opens a read scope on the unit table and on the table of each report the token lists name. The
// scopes are held in scopes_ and so last as long as this object.
TWalkStepReads::TWalkStepReads(calc::TTaskCalc &calc,
                               const std::vector<const calc::TExpList *> &lists) {
  std::set<const calc::IFormulaReport *> named;
  for (const calc::TExpList *list : lists)
    for (const calc::TExpItem &item : list->Items)
      if (item.Report)
        named.insert(item.Report);
  taskmodel::TTask &task = calc.Task();
  // Reports are matched by the address of their adapter, as the tokens hold it. Tables that aren't
  // open get no scope.
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (!report || !(report->IsUnitReportName() || named.count(&calc.Adapter(*report))))
      continue;
    if (taskmodel::TReportTable *table = calc.Tables().TableOf(*report); table && table->IsOpen())
      scopes_.push_back(std::make_unique<xbase::TStepReadScope>(table->Table()));
  }
}

TWalkStepReads::~TWalkStepReads() = default;

struct TWalkListedRecords::TListing {
  // Off is final: once set, Find declines the table for the rest of this object's life. Listed can
  // be cleared and set again.
  bool Listed = false, Off = false;
  std::string Tag, Period;
  xbase::TKeyedRecords Entries;
  std::size_t At = 0; // where the next return's entry is looked for first
  long Finds = 0, Hits = 0;
  std::uint32_t Generation = 0; // the table's files as the listing found them
};

namespace {

// A walk's return keys begin with the period, this wide.
constexpr std::size_t kKeyPeriodWidth = 8;
// Fewer returns than this between two listings of a table: the walk goes
// from period to period (selected units), and seeks serve it better.
constexpr long kFindsPerListing = 64;

// The entry's key, cut to the sought key's length, against the key.
int CompareEntry(const xbase::TKeyedRecords &entries, std::size_t i, std::string_view key) {
  // The keys lie end to end, keyLen bytes each: with 20-byte keys, entry 3 begins at byte 60. The
  // sought key must not be longer than keyLen, which Find checks beforehand.
  return std::memcmp(entries.keys.data() + i * entries.keyLen, key.data(), key.size());
}

} // namespace

// With another kind of context no finder is installed and this object does nothing. The finder
// captures `this`, so the object must stay in place until its destructor takes the finder away.
TWalkListedRecords::TWalkListedRecords(calc::TTaskCalc &calc)
    : context_(dynamic_cast<calc::TTaskEvalContext *>(&calc.Context())) {
  if (context_)
    context_->SetBatchRecordFinder(
        [this](taskmodel::TRpDataset &table, const std::string &key) { return Find(table, key); });
}

TWalkListedRecords::~TWalkListedRecords() {
  if (context_)
    context_->SetBatchRecordFinder(nullptr);
}

// True means the table stands on the key's one record. False doesn't say the key is missing, just
// that the listing can't settle it; the table may have been moved by then.
bool TWalkListedRecords::Find(taskmodel::TRpDataset &table, const std::string &key) {
  TListing *listing = nullptr;
  for (auto &[listed, held] : listings_)
    if (listed == &table)
      listing = held.get();
  if (!listing) {
    listings_.emplace_back(&table, std::make_unique<TListing>());
    listing = listings_.back().second.get();
  }
  TListing &l = *listing;
  if (l.Off || key.size() < kKeyPeriodWidth)
    return false;
  const std::string_view period(key.data(), kKeyPeriodWidth);
  // Files another clerk rebuilt since give records other numbers.
  const std::uint32_t generation = table.Handle()->RewriteGeneration();
  // Clearing Listed forces a fresh listing below, and it also skips the test for too few finds,
  // which judges listings that are still valid.
  if (l.Listed && generation != l.Generation)
    l.Listed = false;
  if (!l.Listed || period != l.Period) {
    // Entries past a scope's end would be passed by a seek's landing.
    std::string tag = table.TagName();
    // A listing is given up if the period before it served too little: 63 finds are too few, and
    // so are 100 finds without a hit.
    if (tag.empty() || table.Scope() != std::pair<std::string, std::string>() ||
        (l.Listed && (l.Finds < kFindsPerListing || l.Hits == 0))) {
      l.Off = true;
      return false;
    }
    table.RecordNumbersByPrefix(tag, std::string(period), l.Entries);
    const xbase::TKeyedRecords &e = l.Entries;
    // Only a tag in rising key order is passed in step.
    for (std::size_t i = 1; i < e.size() && !l.Off; ++i)
      l.Off = std::memcmp(e.keys.data() + (i - 1) * e.keyLen, e.keys.data() + i * e.keyLen,
                          e.keyLen) > 0;
    if (l.Off)
      return false;
    // Set after the order check, since the binary search below needs rising keys.
    l.Listed = true;
    l.Generation = generation;
    l.Tag = std::move(tag);
    l.Period.assign(period);
    l.At = 0;
    l.Finds = l.Hits = 0;
  }
  // Failed finds count too, so the test at the next period sees how often the listing was asked.
  ++l.Finds;
  const xbase::TKeyedRecords &e = l.Entries;
  const std::size_t n = e.size();
  if (key.size() > e.keyLen)
    return false;
  // The first entry not below the key, as the seek's descent finds it:
  // mostly the one after the last return's.
  auto lowerBound = [&](std::size_t from, std::size_t to) {
    // Searches from `from` up to but not including `to`, and returns `to` when each entry there is
    // below the key.
    while (from < to) {
      const std::size_t mid = from + (to - from) / 2;
      if (CompareEntry(e, mid, key) < 0)
        from = mid + 1;
      else
        to = mid;
    }
    return from;
  };
  // The last position is tried first. With keys 10, 20, 30, 40 and At on 30, a search for 30 needs
  // no halving. For 40 the entry at At is too small, so the part after it is searched; for 10 the
  // entry before At isn't below the key, so the part before it is.
  std::size_t at = std::min(l.At, n);
  if (at < n && CompareEntry(e, at, key) < 0)
    at = lowerBound(at + 1, n);
  else if (at > 0 && CompareEntry(e, at - 1, key) >= 0)
    at = lowerBound(0, at - 1);
  // Kept even when the find fails below, so the next search starts nearby.
  l.At = at;
  // Several entries of the key: the seek chooses among them.
  if (at >= n || CompareEntry(e, at, key) != 0 || (at + 1 < n && CompareEntry(e, at + 1, key) == 0))
    return false;
  // Returns mostly come in key order, so the following entry is the best first guess.
  l.At = at + 1;
  // A record deleted since: the seek passes on to what follows.
  if (!table.GotoRecNo(e.recNos[at]) || (table.Engine().SkipDeleted && table.Handle()->Deleted()))
    return false;
  ++l.Hits;
  return true;
}

namespace {

// A compiled call's catalogue number: a short run of digits.
int CallNumber(const calc::TExpItem &item) {
  // Text longer than four characters, or with anything but digits, gives -1. The limit keeps the
  // number below 10000, so the sum can't overflow.
  if (item.Kind != calc::TExpItem::Constant || item.Text.empty() || item.Text.size() > 4)
    return -1;
  int n = 0;
  for (char c : item.Text) {
    if (c < '0' || c > '9')
      return -1;
    // "127" grows as 1, 12, 127.
    n = n * 10 + (c - '0');
  }
  return n;
}

// The length goes first, in three bytes with the lowest first, so neighbouring inputs can't run
// together: "AB" then "C" differs from "A" then "BC". A length of 300 is written as 44, 1, 0.
void AppendInput(std::string &key, std::string_view text) {
  const std::size_t n = text.size();
  key += static_cast<char>(n & 0xff);
  key += static_cast<char>((n >> 8) & 0xff);
  key += static_cast<char>((n >> 16) & 0xff);
  key.append(text);
}

} // namespace

// Finds out whether an expression depends on nothing but the period, the unit code and fields of
// the unit table, and notes which of them it reads. keyed_ is set after the last token has passed,
// so any early return leaves the expression without a key.
TWalkInputs::TWalkInputs(calc::TTaskCalc &calc, const calc::TExpList &list) : calc_(&calc) {
  using taskmodel::FuncNumber;
  using taskmodel::TFunc;
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = units ? calc.Tables().TableOf(*units) : nullptr;
  if (!table || !table->IsOpen() || list.Items.empty())
    return;
  const calc::IFormulaReport *unitsAdapter = &calc.Adapter(*units);
  const std::vector<calc::TExpItem> &items = list.Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const calc::TExpItem &item = items[i];
    switch (item.Kind) {
    case calc::TExpItem::Open:
    case calc::TExpItem::Constant:
      break;
    case calc::TExpItem::Close: {
      // The call's number is the constant just before its closing token. Trim adds no input of its
      // own, because its argument's tokens are checked in their turn; any other function ends the
      // check.
      const int n = i > 0 ? CallNumber(items[i - 1]) : -1;
      if (n == FuncNumber(TFunc::Bbq) || n == FuncNumber(TFunc::T))
        period_ = true;
      else if (n == FuncNumber(TFunc::UserId) || n == FuncNumber(TFunc::Id))
        unit_ = true;
      else if (n != FuncNumber(TFunc::Trim))
        return;
      break;
    }
    case calc::TExpItem::Cell: {
      // KeyAt reads the unit table's record, so a cell of another report can't be covered by the
      // key.
      if (item.Report != unitsAdapter)
        return;
      taskmodel::TCell *cell = units->CellByRef(item.CellName);
      taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
      if (!main || main->Kind != taskmodel::ckData)
        return;
      const taskmodel::TDataCell &data = *main->DataCell();
      if (std::string_view("CDILN").find(data.TypeLetter()) == std::string_view::npos)
        return;
      xbase::Field4 *field = table->Table().FieldByName(data.FieldName());
      if (!field)
        return;
      // The pointer is kept, not the value: KeyAt reads whatever record the unit table stands on
      // then. A cell used twice is added twice, which lengthens the key without changing what it
      // tells apart.
      fields_.push_back(field);
      break;
    }
    default:
      return; // operators, earlier periods, arrays, aggregates
    }
  }
  keyed_ = true;
}

// The unit table must stand on the record that `at` describes, as the field bytes are taken from
// it. Each false return comes before anything is added, so the key is then empty.
bool TWalkInputs::KeyAt(const calc::TReturnKey &at, std::string &key) const {
  key.clear();
  if (!keyed_)
    return false;
  if (period_) {
    // BBQ reads the source's own table's period under that switch.
    if (calc_->Task().Context().OwnTablePeriod)
      return false;
    AppendInput(key, at.Period);
  }
  if (unit_)
    AppendInput(key, at.UnitCode);
  for (xbase::Field4 *field : fields_) {
    // The mark keeps a null field apart from one that holds the same bytes as a real value.
    key += xbase::f4null(field) ? '\1' : '\0';
    AppendInput(key, field->data->Raw(*field));
  }
  return true;
}

} // namespace analysis

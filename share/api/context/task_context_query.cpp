// Query by example over unit records, the task-kind and tax-office tests of
// tax-survey tasks, and the titles of selective sums.
#include "taskmodel/context/task_context.h"

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of failing.
bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool HoldsText(std::string_view text, std::string_view part) {
  return gbk::Find(text, part) != std::string_view::npos;
}

// A compiled formula that reports a failed compile.
bool IsFailedCompile(std::string_view code) {
  // The cast matters where char is signed: the lead byte of a double-byte character would be
  // negative and pass for a control character, making good code look failed.
  return code.empty() || static_cast<unsigned char>(code[0]) < ' ';
}

constexpr const char *kSelectiveSumKey = "SelectiveSum";

// Puts a report's current row back to none on every way out.
class TCurrentRowScope {
public:
  // The destructor sets -1 rather than the row found here, so two scopes on the same report must
  // not be nested.
  TCurrentRowScope(IContextReport &report, int row) : report_(report) { report.SetCurrentRow(row); }
  ~TCurrentRowScope() { report_.SetCurrentRow(-1); }
  TCurrentRowScope(const TCurrentRowScope &) = delete;
  TCurrentRowScope &operator=(const TCurrentRowScope &) = delete;

private:
  IContextReport &report_;
};

} // namespace

bool IsTaxOfficeSetName(std::string_view set) {
  for (const char *name : TaxOfficeSetNames)
    if (rtl::SameText(set, name))
      return true;
  return false;
}

// --- Tax-survey tasks ---------------------------------------------------------

bool TTaskContext::IsSdmsTask() const {
  return BeginsWith(host_.TaskTag(), "SD");
}

bool TTaskContext::IsSdmfTask() const {
  // Besides the SDMF tag, another SD task counts as well when its BbqKind is 0.
  return BeginsWith(host_.TaskTag(), "SDMF") || (IsSdmsTask() && host_.BbqKind() == 0);
}

bool TTaskContext::IsRegionalTask() const {
  const std::string tag = host_.TaskTag();
  return BeginsWith(tag, "SDDQ") || BeginsWith(tag, "SDJT") || BeginsWith(tag, "SDMC");
}

bool TTaskContext::IsSddqTask() const {
  return BeginsWith(host_.TaskTag(), "SDDQ");
}

bool TTaskContext::IsTjTask() const {
  return BeginsWith(host_.TaskTag(), "TJ");
}

bool TTaskContext::IsAccountingMonthlyTask() const {
  if (IsTjTask() || BeginsWith(host_.TaskTag(), "KT"))
    return true;
  const std::string caption = host_.TaskCaption();
  const std::size_t at = gbk::Find(caption, "会统");
  // The first phrase takes 4 bytes in GBK, so the second is searched for right behind it; a
  // caption with the two in reverse order does not match.
  return at != std::string::npos && gbk::Find(caption, "月报", at + 4) != std::string::npos;
}

int TTaskContext::TaxKind() const {
  const std::string tag = host_.TaxTypeTag();
  const int forced = host_.TaxKindOverride();
  // Tag and override are tested together for each kind, so the lower kind wins when they disagree:
  // a tag of kind 3 with an override of 2 gives 2. 0 means neither matched.
  for (int kind = 1; kind <= 3; ++kind)
    if ((!tag.empty() && rtl::SameText(tag, TaxTypeTags[kind])) || forced == kind)
      return kind;
  return 0;
}

bool TTaskContext::IsSdmsTopUnit() const {
  return IsSdmsTask() && TaxOfficeCell && host_.AreaCodeOf(host_.OwnUnitCode()) == "000000";
}

bool TTaskContext::TaxOfficeSetsApply() const {
  // Regional tags begin with SD too, so they must be ruled out before the top-unit test, which
  // would accept them.
  if (IsRegionalTask() || !IsSdmsTopUnit())
    return false;
  const std::string set = host_.DataSetName();
  return rtl::SameText(set, "main") || IsTaxOfficeSetName(set);
}

bool TTaskContext::IsSameUnitDataSet() const {
  if (IsSdmsTopUnit() && IsTaxOfficeSetName(host_.DataSetName()))
    return true;
  return host_.IsSameUnitComparisonSet();
}

// Derives the kind from the unit's name, only while no tag is set, so an existing tag is never
// overwritten. The top area code 000000 gets none.
void TTaskContext::DeriveTaxTypeTag() {
  const std::string name = host_.OwnUnitName();
  if (!IsSdmsTask() || name.empty() || !host_.TaxTypeTag().empty() ||
      host_.AreaCodeOf(host_.OwnUnitCode()) == "000000")
    return;
  int kind = 0;
  if (HoldsText(name, "国税") || HoldsText(name, "国家税务"))
    kind = 1;
  // Tested independently of the first pair, so a name holding words of both kinds ends as 2.
  if (HoldsText(name, "地税") || HoldsText(name, "地方税务"))
    kind = 2;
  if (kind)
    host_.SetTaxTypeTag(TaxTypeTags[kind]);
}

std::string TTaskContext::TaxOfficeFlags() {
  return TaxOfficeCell ? rtl::Trim(TaxOfficeCell->Value()) : std::string();
}

// Reads the flags from the given table's current record, whereas TaxOfficeFlags takes them from
// the cell's own value.
std::string TTaskContext::TaxOfficeFlagsOfRecord(const IUnitTable &table) const {
  return TaxOfficeCell ? table.FieldText(TaxOfficeCell->FieldName()) : std::string();
}

void TTaskContext::SetTaxOfficeFlagsOfRecord(IUnitTable &table, std::string_view text) {
  if (TaxOfficeCell && table.HasField(TaxOfficeCell->FieldName()))
    table.SetFieldText(TaxOfficeCell->FieldName(), text);
}

std::string TTaskContext::FormatTaxOfficeValue(const std::string &value) const {
  return TaxOfficeCell ? TaxOfficeCell->FormatValue(value) : std::string();
}

// --- Query by example -------------------------------------------------------

void TTaskContext::BuildQbeFromCells(TQBECollections &collection) {
  if (!engine_)
    return;
  for (IContextReport *report : host_.DataReports())
    for (IContextDataCell *cell : report->DataCells()) {
      const std::string condition = cell->QueryCondition();
      if (condition.empty())
        continue;
      // A condition that does not compile is left out and the remaining cells are still collected.
      // Added items keep the defaults: executed, and joined with "and".
      std::string compiled = engine_->CompileQuiet(*report, cell->FullName(), condition);
      if (IsFailedCompile(compiled))
        continue;
      TQBEItem &item = collection.Add();
      item.Report = report;
      item.Condition = std::move(compiled);
      item.SourceText = condition;
      item.CellName = cell->FullName();
      item.Title = cell->Title();
    }
}

void TTaskContext::SetQueryText(IContextReport &report, const std::string &text) {
  if (text.empty())
    return;
  // Placed at the front, the item becomes the starting result in MatchesQbe, where its own join
  // byte has no effect; the join byte of the next executed item decides how the two combine.
  TQBEItem &item = QbeItems.Insert(0);
  item.Report = &report;
  // Other text is stored without compiling, so it must already be a special word or a compiled
  // condition.
  if (text != QbeCheckQuery) {
    item.Condition = text;
    item.SourceText = text;
    return;
  }
  if (CheckQbe.Caption.empty() || !engine_) {
    // Takes the item just inserted out again, leaving the list as it was; the reference to it is
    // dead from here on.
    QbeItems.Delete(0);
    return;
  }
  item.SourceText = CheckQbe.Caption;
  item.Title = CheckQbe.Caption;
  item.CellName = "公式";
  item.JoinByte = CheckQbe.JoinByte;
  item.Condition = engine_->CompileQuiet(report, CheckQbe.Caption, CheckQbe.Formula);
}

void TTaskContext::BuildCheckQbeCells() {
  if (IContextReport *report = UnitReport(); report && engine_)
    engine_->BuildCheckQueryCells(*report, CheckQbe.Formula);
}

// Special words are compared exactly, case included, before the engine is tried; whatever equals
// none of them is evaluated as a compiled condition. CheckTag matches units whose first flag is
// not set, while WCheckTag matches those whose second flag is set.
bool TTaskContext::QbeItemMatches(const TQBEItem &item) {
  const std::string &condition = item.Condition;
  if (condition == QbeCheckTag) {
    // In sheet mode a unit report without a current record has no mark.
    return !(ValuesInCells ? IsUnitFirstFlagSetIfActive() : IsUnitFirstFlagSet());
  }
  if (condition == QbeSecondCheckTag)
    return ValuesInCells ? IsUnitSecondFlagSetIfActive() : IsUnitSecondFlagSet();
  if (condition == QbeZeroRecordType) {
    const IUnitTable *table = UnitTable();
    int type = -1;
    // Without a unit table, or with a type that is not a number, the item does not match.
    return table && rtl::TryStrToInt(rtl::Trim(table->FieldText(BtypeField)), type) && type == 0;
  }
  // An item without a report is evaluated on the unit report.
  IContextReport *report = item.Report ? item.Report : UnitReport();
  return engine_ && report && engine_->EvaluateQueryCondition(*report, condition);
}

// Collects record numbers in key order. A row with an empty type is skipped without ending the
// walk, but the total row ends it: two typed rows around an untyped one, then the total, give two
// records.
std::vector<long> UnitRowRecords(IUnitTable &table, std::string_view key) {
  TTablePositionScope keep(table, MainIndexTag);
  std::vector<long> rows;
  for (bool on = table.Seek(key); on; on = table.SeekNext(key)) {
    if (table.FieldText(TotalRowField) == "1")
      break;
    if (!table.FieldText(BtypeField).empty())
      rows.push_back(table.RecNo());
  }
  return rows;
}

int TTaskContext::CountUnitRows(IContextReport &report) {
  const IUnitTable *unitTable = UnitTable();
  IUnitTable *table = report.Table();
  if (!unitTable || !table)
    return 0;
  // The key comes from the unit table's current record, so only the rows of the unit being tested
  // are counted.
  const std::string key =
      MakeRecordKey(unitTable->FieldText(BbqField), unitTable->FieldText(UnitIdField),
                    unitTable->FieldText(BtypeField));
  return static_cast<int>(UnitRowRecords(*table, key).size());
}

bool TTaskContext::MatchesQbe(const TQBECollections &collection) {
  const IUnitTable *unitTable = UnitTable();
  // Records of type 9 fail before any item is looked at, unless WidenToTotals is set.
  if (!CheckQbe.WidenToTotals && unitTable && unitTable->FieldText(BtypeField) == "9")
    return false;
  // Stays true when the list is empty or no item is executed, so such a query accepts the unit.
  bool result = true;
  bool first = true;
  // Rows are counted once for a run of items on the same report.
  IContextReport *countedReport = nullptr;
  int rows = 0;
  for (int i = 0; i < collection.Count(); ++i) {
    const TQBEItem &item = collection.ItemAt(i);
    if (!item.Execute)
      continue;
    IContextReport *report = item.Report;
    // Only consecutive items share a count; coming back to a report after another one counts its
    // rows again.
    if (report != countedReport) {
      countedReport = report;
      rows = report && IsVariableLengthKind(report->Kind()) ? CountUnitRows(*report) : 0;
    }
    bool matched = false;
    // Also taken for a variable-length report without rows: the item is still tested once, with no
    // row set.
    if (rows == 0) {
      matched = QbeItemMatches(item);
    } else {
      // Every item of a run is tested on each row, not only the first one.
      for (int row = 0; row < rows && !matched; ++row) {
        // One matching row is enough. The scope ends with each pass, so the report has no current
        // row when the next item starts, and two items joined with "and" may be met by different
        // rows.
        TCurrentRowScope onRow(*report, row);
        matched = QbeItemMatches(item);
      }
    }
    // Items are joined strictly left to right, without precedence for "and": true, or false, and
    // false gives (true or false) and false, which is false. Later items are evaluated even when
    // the result can no longer change.
    if (first)
      result = matched;
    else if (item.JoinByte == 1)
      result = result && matched;
    else
      result = result || matched;
    first = false;
  }
  return result;
}

// An entry must be exactly one digit: "7,3" passes through its 3, while "13" does not.
bool TTaskContext::HasKindFromOneToFive(std::string_view list) {
  rtl::TStringList items;
  items.SetCommaText(list);
  for (const std::string &item : items)
    if (item.size() == 1 && item[0] >= '1' && item[0] <= '5')
      return true;
  return false;
}

// --- Selective sums ---------------------------------------------------------

std::string TTaskContext::SelectiveSumTitle() const {
  // In selective-sum mode the title is stored under one fixed key, otherwise under the current
  // period and unit joined together.
  const std::string titles = host_.SelectSumTitles();
  return SelectiveSumMode ? GetKeyValue(titles, kSelectiveSumKey)
                          : GetKeyValue(titles, CurrentBbq + CurrentUnitId);
}

void TTaskContext::SetSelectiveSumTitle(std::string_view bbq, std::string_view unitId) {
  std::string titles = host_.SelectSumTitles();
  // Copies the title now in effect to the given period and unit, leaving the entries under other
  // keys in place.
  SetKeyValue(titles, std::string(bbq) + std::string(unitId), SelectiveSumTitle());
  host_.SetSelectSumTitles(titles);
  host_.MarkHeaderChanged();
}

void TTaskContext::SetSelectiveSumPeriods(int i, int j) {
  const rtl::TStringList &periods = BbqList();
  if (i < 0 || i >= periods.Count())
    return;
  // Equal indexes give a single caption, different ones two joined by "--", in the order passed.
  // An index outside the list returns before anything is stored, so the old title stays.
  std::string title = BbqCaption(periods[i]);
  if (j != i) {
    if (j < 0 || j >= periods.Count())
      return;
    title += "--" + BbqCaption(periods[j]);
  }
  std::string titles = host_.SelectSumTitles();
  SetKeyValue(titles, kSelectiveSumKey, title);
  host_.SetSelectSumTitles(titles);
  host_.MarkHeaderChanged();
}

bool TTaskContext::IsSelectiveSumView() const {
  return SelectiveSumMode || rtl::SameText(host_.DataSetName(), "Main_ss");
}

} // namespace taskmodel

// Small stand-ins for what the task context reads: an in-memory unit table
// with a main index on BBQ + USERID + BTYPE, reports with data cells, the
// task's parameters and a formula engine whose conditions are test
// callbacks.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"

namespace taskmodel::testing {

// Records live in append order and are numbered from 1. Nothing deletes a record, so a number
// returned by Append stays valid for the table's life. A current record number of 0 means that no
// record is current.
class FakeTable : public IUnitTable {
public:
  // Fields with their widths; the main index keys on BBQ(8) + USERID(width)
  // + BTYPE(1).
  FakeTable(std::map<std::string, int> widths, int unitWidth = 4)
      : widths_(std::move(widths)), unitWidth_(unitWidth) {}

  // Appends a record; returns its record number.
  long Append(std::map<std::string, std::string> values) {
    // Names and values go in exactly as given, with no upper-casing and no cut to the width, so
    // callers must pass upper-case names. The current record does not move.
    records_.push_back(std::move(values));
    return static_cast<long>(records_.size());
  }
  std::string Stored(long recNo, const std::string &field) const {
    // Record 1 sits at index 0. A number outside the table makes at() throw, while a field the
    // record lacks reads as empty. No trimming happens here, so tests can see the exact stored
    // text.
    auto &record = records_.at(static_cast<std::size_t>(recNo - 1));
    auto it = record.find(field);
    return it == record.end() ? std::string() : it->second;
  }
  int Posts = 0;
  // Set: every move raises, as a broken table would.
  bool FailMoves = false;

  bool HasField(std::string_view name) const override {
    return widths_.count(rtl::UpperCase(name)) > 0;
  }
  std::string FieldText(std::string_view name) const override {
    // Reading is lenient: no current record or an unknown field gives an empty text, where writing
    // the same field raises.
    if (recNo_ <= 0 || !HasField(name))
      return {};
    return rtl::TrimRight(Stored(recNo_, rtl::UpperCase(name)));
  }
  void SetFieldText(std::string_view name, std::string_view value) override {
    if (recNo_ <= 0 || !HasField(name))
      throw rtl::Exception("严重数据库错误(非法字段:" + std::string(name) + ")!");
    const std::string field = rtl::UpperCase(name);
    // The value is cut by bytes to the field's width without an error, so "12" written to a field
    // of width 1 is kept as "1". The width lookup needs the upper-cased name.
    records_[static_cast<std::size_t>(recNo_ - 1)][field] =
        std::string(value.substr(0, static_cast<std::size_t>(widths_.at(field))));
  }
  void Post() override { ++Posts; }
  long RecNo() const override { return recNo_; }
  bool GotoRecNo(long recNo) override {
    Move();
    // A number out of range leaves the current record where it was.
    if (recNo < 1 || recNo > static_cast<long>(records_.size()))
      return false;
    recNo_ = recNo;
    return true;
  }
  std::string SetTag(const std::string &name) override {
    // The previous tag goes back to the caller, who can pass it to SetTag again to restore the
    // order.
    std::string previous = tag_;
    tag_ = name;
    return previous;
  }
  std::string TagName() const override { return tag_; }
  bool Seek(std::string_view key) override {
    Move();
    // The key is compared as a prefix, so "202403--A" finds the first record of that period whose
    // unit starts with A, and an empty key matches the first record in order. A miss leaves the
    // position alone.
    for (long r : Order())
      if (Key(r).compare(0, key.size(), key) == 0) {
        recNo_ = r;
        return true;
      }
    return false;
  }
  bool SeekNext(std::string_view key) override {
    Move();
    const std::vector<long> order = Order();
    auto it = std::find(order.begin(), order.end(), recNo_);
    // Only the very next record is looked at, so a run of equal prefixes is walked completely only
    // under the main index, where such records are neighbours. Without a current record the find
    // fails and the iterator is not advanced.
    if (it == order.end() || ++it == order.end() || Key(*it).compare(0, key.size(), key) != 0)
      return false;
    recNo_ = *it;
    return true;
  }
  bool First() override {
    Move();
    const std::vector<long> order = Order();
    // An empty table ends with no current record, whereas Next at the last record stays on it.
    recNo_ = order.empty() ? 0 : order.front();
    return recNo_ > 0;
  }
  bool Next() override {
    Move();
    const std::vector<long> order = Order();
    auto it = std::find(order.begin(), order.end(), recNo_);
    if (it == order.end() || ++it == order.end())
      return false;
    recNo_ = *it;
    return true;
  }

private:
  void Move() const {
    // Callers run this before they change anything, so a raised move leaves the position as it
    // was. SetTag and TagName do not pass through here and still work on a broken table.
    if (FailMoves)
      throw rtl::Exception("table is broken");
  }
  std::string Key(long r) const {
    auto pad = [](std::string s, int n) {
      // The resize pads short parts and cuts long ones, which keeps the parts at fixed offsets:
      // "202401--", "A1" and "0" with unit width 4 give "202401--A1  0".
      s.resize(static_cast<std::size_t>(n), ' ');
      return s;
    };
    return pad(Stored(r, "BBQ"), 8) + pad(Stored(r, "USERID"), unitWidth_) +
           pad(Stored(r, "BTYPE"), 1);
  }
  std::vector<long> Order() const {
    std::vector<long> order;
    for (long r = 1; r <= static_cast<long>(records_.size()); ++r)
      order.push_back(r);
    // Any tag other than the main index means record-number order. The stable sort keeps records
    // with equal keys in append order.
    if (rtl::SameText(tag_, "MainIndex"))
      std::stable_sort(order.begin(), order.end(),
                       [this](long a, long b) { return Key(a) < Key(b); });
    return order;
  }

  std::map<std::string, int> widths_;
  int unitWidth_;
  std::vector<std::map<std::string, std::string>> records_;
  std::string tag_;
  long recNo_ = 0;
};

// The cell holds its own value and does not read the table, so moving to another record does not
// change what it shows.
class FakeCell : public IContextDataCell {
public:
  FakeCell(std::string report, std::string name, std::string title, char letter = 'C',
           int width = 10)
      : report_(std::move(report)), name_(std::move(name)), title_(std::move(title)),
        letter_(letter), width_(width) {}
  std::string Value_;
  std::string Query;
  std::string Label;
  std::string Title() const override { return title_; }
  std::string DetailName() const override { return Label; }
  char TypeLetter() const override { return letter_; }
  std::string FieldName() const override { return name_; }
  std::string FullName() const override { return report_ + "->" + name_; }
  int Width() const override { return width_; }
  std::string Value() const override { return Value_; }
  void SetInput(const std::string &text) override { Value_ = text; }
  // The brackets let a test tell a formatted value from a raw one; an empty value becomes "[]".
  std::string FormatValue(const std::string &value) const override { return "[" + value + "]"; }
  std::string QueryCondition() const override { return Query; }

private:
  std::string report_, name_, title_;
  char letter_;
  int width_;
};

// The table is borrowed and must outlive the report. The cells are owned through pointers, so a
// reference returned by AddCell stays valid when more cells are added.
class ContextFakeReport : public IContextReport {
public:
  ContextFakeReport(std::string name, int kind, IUnitTable *table)
      : name_(std::move(name)), kind_(kind), table_(table) {}
  FakeCell &AddCell(std::string name, std::string title, char letter = 'C', int width = 10) {
    cells_.push_back(
        std::make_unique<FakeCell>(name_, std::move(name), std::move(title), letter, width));
    return *cells_.back();
  }
  std::map<std::string, std::string> Labels;
  // A value of -1 means no row; the fake only records what SetCurrentRow was given.
  int CurrentRow = -1;
  int PriorTakes = 0;

  std::string Name() const override { return name_; }
  int Kind() const override { return kind_; }
  bool IsAnalysis() const override { return kind_ >= 2; }
  IUnitTable *Table() override { return table_; }
  std::vector<IContextDataCell *> DataCells() override {
    std::vector<IContextDataCell *> cells;
    for (auto &cell : cells_)
      cells.push_back(cell.get());
    return cells;
  }
  IContextDataCell *DataCellByName(std::string_view name) override {
    for (auto &cell : cells_)
      if (rtl::SameText(cell->FieldName(), name))
        return cell.get();
    return nullptr;
  }
  bool HasCurrentRecord() const override { return table_ && table_->RecNo() > 0; }
  std::optional<std::string> CellReferenceText(std::string_view name) override {
    // Labels are matched by exact name and win over a data cell of the same name. Nullopt, unlike
    // an empty text, tells the caller that the name is unknown here.
    auto it = Labels.find(std::string(name));
    if (it != Labels.end())
      return it->second;
    if (IContextDataCell *cell = DataCellByName(name))
      return cell->FormatValue(cell->Value());
    return std::nullopt;
  }
  void SetCurrentRow(int row) override { CurrentRow = row; }
  void TakePriorPeriodValues() override { ++PriorTakes; }

private:
  std::string name_;
  int kind_;
  IUnitTable *table_;
  std::vector<std::unique_ptr<FakeCell>> cells_;
};

// The answers are plain public fields that a test may change between calls. The report pointers
// are borrowed, and the setters write to the same fields the getters read.
class FakeHost : public ITaskContextHost {
public:
  int Kind = 1;
  std::string Perfect;
  rtl::TStringList Periods;
  int Width = 4;
  std::string Tag;
  std::string Caption;
  std::string DataSet = "main";
  bool SameUnitSet = false;
  std::string NameCell = "DWMC";
  ContextFakeReport *Unit = nullptr;
  std::vector<ContextFakeReport *> Reports;
  std::map<std::string, std::string> CalcItems;
  std::string OwnCode, OwnName;
  int RegType = 0;
  std::string TaxTag;
  int TaxOverride = 0;
  std::string SumTitles;
  int HeaderChanges = 0;

  int BbqKind() const override { return Kind; }
  std::string PerfectBbq() const override { return Perfect; }
  rtl::TStringList &BbqList() override { return Periods; }
  int UnitCodeWidth() const override { return Width; }
  std::string TaskTag() const override { return Tag; }
  std::string TaskCaption() const override { return Caption; }
  std::string DataSetName() const override { return DataSet; }
  bool IsSameUnitComparisonSet() const override { return SameUnitSet; }
  std::string UnitNameCell() const override { return NameCell; }
  IContextReport *UnitReport() override { return Unit; }
  std::vector<IContextReport *> DataReports() override { return {Reports.begin(), Reports.end()}; }
  std::optional<std::string> CalcItemCompiled(std::string_view name) const override {
    auto it = CalcItems.find(std::string(name));
    return it == CalcItems.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::string OwnUnitCode() const override { return OwnCode; }
  std::string OwnUnitName() const override { return OwnName; }
  int RegisterType() const override { return RegType; }
  // Area codes are the first six characters here.
  std::string AreaCodeOf(std::string_view code) const override {
    // A code shorter than six characters comes back whole.
    return std::string(code.substr(0, 6));
  }
  std::string TaxTypeTag() const override { return TaxTag; }
  void SetTaxTypeTag(const std::string &tag) override { TaxTag = tag; }
  int TaxKindOverride() const override { return TaxOverride; }
  std::string SelectSumTitles() const override { return SumTitles; }
  void SetSelectSumTitles(const std::string &text) override { SumTitles = text; }
  void MarkHeaderChanged() override { ++HeaderChanges; }
};

// Conditions are keys of a table of callbacks, evaluated on the report.
class FakeEngine : public IContextFormulaEngine {
public:
  std::map<std::string, std::function<bool(IContextReport &)>> Conditions;
  std::map<std::string, std::string> Results;
  std::string BuiltFor;

  std::string CompileQuiet(IContextReport &, std::string_view, std::string_view text) override {
    // The text "bad" plays a formula that does not compile and yields "\x03". Other texts get a
    // "C" in front, so "AMT>100" becomes "CAMT>100" and a test can tell compiled from source text.
    if (text == "bad")
      return "\x03";
    return "C" + std::string(text);
  }
  std::string Evaluate(IContextReport &, std::string_view compiled) override {
    // A compiled text without a prepared result gives the same "\x03" as a failed compilation.
    auto it = Results.find(std::string(compiled));
    return it == Results.end() ? "\x03" : it->second;
  }
  std::string FormatResult(IContextReport &, char letter, std::string_view result) override {
    return std::string(1, letter) + ":" + std::string(result);
  }
  void BuildCheckQueryCells(IContextReport &report, std::string_view formula) override {
    BuiltFor = report.Name() + ":" + std::string(formula);
  }
  bool EvaluateQueryCondition(IContextReport &report, std::string_view condition) override {
    // An unknown condition is simply false, so a misspelt key in a test shows up as a failed match
    // and not as an error.
    auto it = Conditions.find(std::string(condition));
    return it != Conditions.end() && it->second(report);
  }
};

} // namespace taskmodel::testing

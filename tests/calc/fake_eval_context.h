// A small evaluation context for evaluator tests: cell values by report and
// grid position for the current return and for other periods, rows of
// variable-length tables, a monthly period calendar, a unit list of summary
// units and a settable clock.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval_context.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "tests/calc/fake_formula_report.h"

namespace calctest {

// Values are kept as text under a place made of report, row and column. Readings are built in At,
// which looks in the current return unless override_ points to another set. AtReturn and
// WalkPlanarRows set that pointer around their callback, so a ReadCell made inside it sees another
// period or a table row without knowing of the switch.
class TFakeEvalContext : public calc::IFormulaEvalContext {
public:
  using TPlace = std::tuple<const calc::IFormulaReport *, int, int>;
  using TValues = std::map<TPlace, std::string>;

  // A value of the current return (address as in TFakeReport::Cell).
  void Set(TFakeReport &r, const std::string &address, const std::string &value) {
    // Place resolves the address through the report's own lookup, so a named alias and its cell,
    // or A01 and A1, share one value.
    current_[Place(r, address)] = value;
  }
  // A value of the current unit's return in another period.
  void SetAt(const std::string &period, TFakeReport &r, const std::string &address,
             const std::string &value) {
    periods_[period][Place(r, address)] = value;
  }
  void Decimals(TFakeReport &r, const std::string &address, int decimals) {
    decimals_[Place(r, address)] = decimals;
  }
  // One row of a variable-length table for the current unit and period.
  void AddRow(TFakeReport &r, std::map<std::string, std::string> cells) {
    // A row holds only the cells given here. A cell left out reads as empty during the walk and
    // does not fall back to the current return.
    TValues row;
    for (const auto &[address, value] : cells)
      row[Place(r, address)] = value;
    rows_[&r].push_back(row);
  }

  // Variable cells and unknown names give a default reading. A main cell without a value still
  // gets its kind, letter and decimals.
  calc::TCellReading ReadCell(calc::IFormulaReport &report, std::string_view name) override {
    calc::TCellInfo info = report.LookupCell(name);
    if (info.Kind != calc::TCellInfo::MainCell)
      return {};
    return At(report, info.Row, info.Col, info.Letter);
  }
  // The cast needs every report passed in to be a TFakeReport, since CellAt is not part of the
  // report interface.
  calc::TCellReading ReadCellAt(calc::IFormulaReport &report, int row, int col) override {
    auto cell = static_cast<TFakeReport &>(report).CellAt(row, col);
    return cell ? At(report, row, col, cell->Letter) : calc::TCellReading{};
  }
  // Here n counts periods back: with the key at 202403-- and n = 1 the value comes from 202402--.
  // A period with no values at all gives a default reading, while a known period that lacks this
  // cell gives a typed reading with an empty value.
  calc::TCellReading ReadPriorCell(calc::IFormulaReport &report, std::string_view name,
                                   int n) override {
    calc::TCellInfo info = report.LookupCell(name);
    auto p = periods_.find(PeriodAfter(Key.Period, -n));
    if (info.Kind != calc::TCellInfo::MainCell || p == periods_.end())
      return {};
    auto v = p->second.find({&report, info.Row, info.Col});
    // At supplies kind, letter and decimals. The value it finds belongs to the current return or
    // the active override, so the next line replaces it.
    calc::TCellReading r = At(report, info.Row, info.Col, info.Letter);
    r.Value = v == p->second.end() ? std::string() : v->second;
    return r;
  }
  // References are logged as "RPT->A1", and only while Collect is set, so tests that ignore them
  // need not clear Notes.
  void NoteReference(calc::IFormulaReport &report, std::string_view name) override {
    if (Collect)
      Notes.push_back(report.Name() + "->" + std::string(name));
  }
  std::optional<std::string> CurrentCellValue() override { return Self; }
  calc::TFormulaCompiler *Compiler() override { return compiler_; }
  rtl::TDateTime LocalNow() override { return Now; }

  calc::TReturnKey CurrentKey() override { return Key; }
  std::string CurrentParentCode() override { return Parent; }
  std::string CurrentUnitName() override { return UnitName; }
  // Monthly codes "yyyymm--".
  std::string PeriodAfter(std::string_view period, int n) override {
    int y = std::stoi(std::string(period.substr(0, 4)));
    // The month is made zero-based before n is added. From 202403-- with n = -3 it becomes -1, the
    // year drops by (11 + 1) / 12 = 1 and the month wraps to 12, which gives 202312--.
    int m = std::stoi(std::string(period.substr(4, 2))) - 1 + n;
    // Integer division truncates toward zero, so negative months need a branch of their own that
    // rounds down: -12 is still one year back (23 / 12 = 1), while -13 is two.
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    return std::to_string(y) + (m < 10 ? "0" : "") + std::to_string(m) + "--";
  }
  // Only the unit code and the period are compared, not the unit type. Another unit, or a period
  // without SetAt values, returns false and read is not called. Values given by Set do not count
  // here, even for the current period.
  bool AtReturn(const calc::TReturnKey &key, const std::function<void()> &read) override {
    auto p = periods_.find(key.Period);
    if (key.UnitCode != Key.UnitCode || p == periods_.end())
      return false;
    // The previous pointer is put back instead of null, so a read nested in another one returns to
    // the outer set. Key stays as it is, so CurrentKey still names the current return during the
    // callback.
    const TValues *saved = override_;
    override_ = &p->second;
    read();
    override_ = saved;
    return true;
  }
  std::optional<std::pair<std::string, std::string>> SummaryUnit(std::string_view code) override {
    auto it = SummaryUnits.find(std::string(code));
    if (it == SummaryUnits.end())
      return std::nullopt;
    return std::make_pair(it->first, it->second);
  }
  // Rows come in the order they were added, and the period prefix is ignored. A report without
  // rows gets an empty list and no callback. The callback must not add rows to the same report,
  // because the loop holds references into that vector.
  void WalkPlanarRows(calc::IFormulaReport &report, const calc::TPeriodPrefix &,
                      const std::function<void()> &row) override {
    const TValues *saved = override_;
    for (const TValues &r : rows_[&report]) {
      override_ = &r;
      row();
    }
    override_ = saved;
  }
  // The query is recorded for the test to inspect, and the answer is the same text whatever is
  // asked.
  std::string TableFieldValue(const calc::TTableFieldQuery &q) override {
    Queries.push_back(q);
    return FieldAnswer;
  }

  bool ValuesInCells() override { return Sheet; }
  bool CheckTag() override { return Tagged; }
  bool ParentCodeExists() override { return ParentExists; }
  std::string RegisteredUnitCode(bool own) override { return own ? "OWN" : "OWNPARENT"; }
  std::string RegisteredUnitName() override { return "own unit"; }
  std::optional<std::string> ShownReportName() override { return Shown; }
  std::optional<std::string> CodeCaption(std::string_view group, std::string_view code,
                                         int column) override {
    auto it =
        Codes.find(std::string(group) + "/" + std::string(code) + "/" + std::to_string(column));
    if (it == Codes.end())
      return std::nullopt;
    return it->second;
  }
  bool HasData(calc::IFormulaReport &report) override { return Filled.count(report.Name()) > 0; }
  bool IsTotalRow(calc::IFormulaReport &) override { return TotalRow; }
  // The field NOSUCH plays the unknown field and raises the error. Other names are echoed as
  // "RPT.FIELD", which shows the test which report and field were asked for.
  std::string FieldText(calc::IFormulaReport &report, std::string_view field) override {
    if (field == "NOSUCH")
      throw rtl::Exception("严重数据库错误(非法字段:NOSUCH)!");
    return report.Name() + "." + std::string(field);
  }
  // The answer is fixed and the arguments go to Calls: cell A2 on the main index with shift -1 is
  // logged as "same A2 main -1".
  std::string SameRowValue(calc::IFormulaReport &report, std::string_view cell, bool mainIndex,
                           int shift) override {
    Calls.push_back("same " + std::string(cell) + (mainIndex ? " main " : " aux ") +
                    std::to_string(shift));
    return "7.00";
  }
  // With a key the log ends in period, unit code and unit type, as in "total MX->A2 202402-- U1
  // 0". Without one it stops after the cell, so the two forms can be told apart.
  std::string TotalRowLiteral(calc::IFormulaReport &report, std::string_view cell,
                              const std::optional<calc::TReturnKey> &key) override {
    Calls.push_back("total " + report.Name() + "->" + std::string(cell) +
                    (key ? " " + key->Period + " " + key->UnitCode + " " + key->UnitType : ""));
    return "9.00";
  }
  std::optional<std::string> GroupTotalValue(calc::IFormulaReport &report,
                                             std::string_view cell) override {
    Calls.push_back("group " + std::string(cell));
    return "4";
  }

  // The compiler is not owned and must outlive its use here. Until one is set, Compiler() returns
  // null.
  void UseCompiler(calc::TFormulaCompiler *c) { compiler_ = c; }

  calc::TReturnKey Key{"202403--", "U1", "0"};
  std::string Parent = "P1";
  std::string UnitName = "unit one";
  std::map<std::string, std::string> SummaryUnits; // code -> parent code
  // Empty means that there is no current cell value, which differs from a current cell holding an
  // empty text.
  std::optional<std::string> Self;
  rtl::TDateTime Now = 0;
  bool Collect = false;
  std::vector<std::string> Notes;
  std::vector<calc::TTableFieldQuery> Queries;
  std::string FieldAnswer = "NULL";
  bool Sheet = true;
  bool Tagged = false;
  bool ParentExists = false;
  bool TotalRow = false;
  std::optional<std::string> Shown;
  std::map<std::string, std::string> Codes; // "group/code/column" -> caption
  std::set<std::string> Filled;             // reports with data
  std::vector<std::string> Calls;

private:
  static TPlace Place(TFakeReport &r, const std::string &address) {
    calc::TCellInfo info = r.LookupCell(address);
    return {&r, info.Row, info.Col};
  }
  // A blank letter marks a label, any other letter a data cell. Decimals are 2 unless set for the
  // place, and a place without a value leaves the reading's value as it was constructed.
  calc::TCellReading At(calc::IFormulaReport &report, int row, int col, char letter) {
    calc::TCellReading r;
    r.Kind = letter == ' ' ? calc::TCellReading::Label : calc::TCellReading::Data;
    r.Letter = letter;
    auto d = decimals_.find({&report, row, col});
    r.Decimals = d == decimals_.end() ? 2 : d->second;
    // An override replaces the current return as a whole; the two are not merged.
    const TValues &values = override_ ? *override_ : current_;
    auto v = values.find({&report, row, col});
    if (v != values.end())
      r.Value = v->second;
    return r;
  }

  TValues current_;
  std::map<std::string, TValues> periods_;
  std::map<TPlace, int> decimals_;
  std::map<const calc::IFormulaReport *, std::vector<TValues>> rows_;
  // Null selects current_. Otherwise it points into periods_ or rows_ for the length of one
  // callback and owns nothing.
  const TValues *override_ = nullptr;
  calc::TFormulaCompiler *compiler_ = nullptr;
};

} // namespace calctest

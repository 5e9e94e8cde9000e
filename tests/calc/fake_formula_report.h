// Small in-memory reports and tasks for compiler tests: cells by address or
// name with a type letter and grid position, reports by name, calculation
// items by name, and a sink that collects messages.
#pragma once

#include "tests/support/numbered.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calc/compiler/formula_context.h"
#include "platform/gbk/gbk.h"

namespace calctest {

class TFakeReport : public calc::IFormulaReport {
public:
  TFakeReport(std::string name, int kind) : name_(std::move(name)), kind_(kind) {}

  std::string Name() const override { return name_; }
  int Kind() const override { return kind_; }
  calc::IFormulaTask *Task() const override { return task_; }

  // A registered name, else column letter and row number (A01 is A1).
  calc::TCellInfo LookupCell(std::string_view upperName) const override {
    auto it = cells_.find(std::string(upperName));
    if (it == cells_.end() && upperName.size() > 1 && upperName[0] >= 'A' && upperName[0] <= 'Z' &&
        upperName.find_first_not_of("0123456789", 1) == std::string_view::npos)
      it = cells_.find(upperName[0] + std::to_string(std::stoi(std::string(upperName.substr(1)))));
    return it == cells_.end() ? calc::TCellInfo{} : it->second;
  }
  char DataCellLetterAt(int row, int col) const override {
    for (const auto &[name, cell] : cells_) {
      if (cell.Kind == calc::TCellInfo::MainCell && cell.Row == row && cell.Col == col)
        return cell.Letter == ' ' ? 0 : cell.Letter;
    }
    return 0;
  }

  std::optional<std::string> CellCompiledFormula(std::string_view upperName) const override {
    auto it = formulas_.find(std::string(upperName));
    if (it == formulas_.end())
      return std::nullopt;
    return it->second;
  }
  bool CellNeedsAdjust(std::string_view upperName) const override {
    return adjust_.count(std::string(upperName)) > 0;
  }
  std::vector<std::string> MainCellNames() const override {
    std::vector<std::pair<std::pair<int, int>, std::string>> cells;
    for (const auto &[name, cell] : cells_)
      if (cell.Kind == calc::TCellInfo::MainCell && !aliases_.count(name))
        cells.push_back({{cell.Row, cell.Col}, name});
    std::sort(cells.begin(), cells.end());
    std::vector<std::string> names;
    for (const auto &c : cells)
      names.push_back(c.second);
    return names;
  }
  // The compiled formula of a cell, and whether it takes part in the
  // rounding balance.
  TFakeReport &Formula(const std::string &address, const std::string &compiled,
                       bool adjust = false) {
    formulas_[address] = compiled;
    if (adjust)
      adjust_.insert(address);
    return *this;
  }

  // The main cell whose top-left corner is at the position.
  std::optional<calc::TCellInfo> CellAt(int row, int col) const {
    for (const auto &[name, cell] : cells_)
      if (cell.Kind == calc::TCellInfo::MainCell && cell.Row == row && cell.Col == col)
        return cell;
    return std::nullopt;
  }

  // Cells A1.. of a block of `rows` x `cols`, all of one letter.
  TFakeReport &Grid(int rows, int cols, char letter) {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c)
        Cell(testsupport::Numbered(std::string(1, char('A' + c - 1)), r), letter);
    return *this;
  }
  // A main cell by its address (column letter and row), with a letter
  // (blank for a label cell).
  TFakeReport &Cell(const std::string &address, char letter) {
    calc::TCellInfo info;
    info.Kind = calc::TCellInfo::MainCell;
    info.Letter = letter;
    info.Col = address[0] - 'A' + 1;
    info.Row = std::stoi(address.substr(1));
    cells_[address] = info;
    return *this;
  }
  // A named alias of an existing main cell.
  TFakeReport &Named(const std::string &name, const std::string &address) {
    cells_[gbk::UpperCase(name)] = cells_.at(address);
    aliases_.insert(gbk::UpperCase(name));
    return *this;
  }
  TFakeReport &Variable(const std::string &name, char letter) {
    calc::TCellInfo info;
    info.Kind = calc::TCellInfo::VariableCell;
    info.Letter = letter;
    cells_[gbk::UpperCase(name)] = info;
    return *this;
  }

  calc::IFormulaTask *task_ = nullptr;

private:
  std::string name_;
  int kind_;
  std::map<std::string, calc::TCellInfo> cells_;
  std::set<std::string> aliases_;
  std::map<std::string, std::string> formulas_;
  std::set<std::string> adjust_;
};

class TFakeTask : public calc::IFormulaTask {
public:
  TFakeReport &AddReport(const std::string &name, int kind) {
    reports_.push_back(std::make_unique<TFakeReport>(name, kind));
    reports_.back()->task_ = this;
    return *reports_.back();
  }
  calc::IFormulaReport *FindReport(std::string_view name) const override {
    for (const auto &r : reports_)
      if (gbk::SameText(r->Name(), name))
        return r.get();
    return nullptr;
  }
  calc::IFormulaReport *UnitReport() const override { return unitReport_; }
  int ReportCount() const override { return int(reports_.size()); }
  std::optional<std::string> CalcItemFormula(std::string_view name) const override {
    auto it = items_.find(gbk::UpperCase(name));
    if (it == items_.end())
      return std::nullopt;
    return it->second;
  }

  bool SingleReportTask() const override { return single_; }
  void SetUnitReport(calc::IFormulaReport *r) { unitReport_ = r; }
  void SetSingleReportTask(bool single) { single_ = single; }
  void AddItem(const std::string &name, const std::string &formula) {
    items_[gbk::UpperCase(name)] = formula;
  }

private:
  std::vector<std::unique_ptr<TFakeReport>> reports_;
  calc::IFormulaReport *unitReport_ = nullptr;
  std::map<std::string, std::string> items_;
  bool single_ = false;
};

// The reports evaluator tests work on: CUR, a fixed report of numbers
// A1..C4, texts E1 and E2, the integer F1, dates G1 and G2, the label H1
// and the logical L1; RPT, a fixed report of numbers A1..B2; MX, a
// variable-length table of the numbers A2 and B2 and the text C2.
struct TEvalReports {
  explicit TEvalReports(TFakeTask &task)
      : Cur(task.AddReport("CUR", calc::kReportFixed)),
        Rpt(task.AddReport("RPT", calc::kReportFixed)),
        Mx(task.AddReport("MX", calc::kReportPlanar)) {
    Cur.Grid(4, 3, 'N')
        .Cell("E1", 'C')
        .Cell("E2", 'C')
        .Cell("F1", 'I')
        .Cell("G1", 'D')
        .Cell("G2", 'D')
        .Cell("H1", ' ')
        .Cell("L1", 'L');
    Rpt.Grid(2, 2, 'N');
    Mx.Cell("A2", 'N').Cell("B2", 'N').Cell("C2", 'C');
  }
  TFakeReport &Cur, &Rpt, &Mx;
};

class TCollectingSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    Messages.emplace_back(caption, text);
  }
  std::vector<std::pair<std::string, std::string>> Messages;
};

} // namespace calctest

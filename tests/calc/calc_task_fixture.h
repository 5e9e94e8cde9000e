// A small monthly task made through the system's own writers for the
// calculation and check tests: the unit list XXB (a text cell at A2, a
// numeric cell at B2), the fixed reports ZCB (52 numeric cells A2..AZ2)
// and LRB (4 numeric cells A2..D2), and the variable-length table MXB
// (a text and a numeric cell), and SHMX, a variable-length table laid out
// as an audit detail report, opened as a calculating task. Formulas are
// set by the tests and compiled with the task's compiler.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/path.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/task_prj_builder.h"
#include "tests/support/temp_dir.h"

namespace calctest {

inline testsupport::RpfPosition CalcTaskLabel(const std::string &text) {
  testsupport::RpfPosition p;
  p.main.props = testsupport::CanonicalCellStyleProps();
  p.main.text = text;
  return p;
}

// A label row over one row of data cells of the types given (3 character,
// 1 numeric, 0 integer, 2 logical, 4 date), with titles and widths when
// given; a variable-length table is keyed by `keys`.
inline std::string CalcTaskReportFile(std::uint8_t kindCode, const std::vector<std::uint8_t> &types,
                                      bool unitList = false,
                                      const std::vector<std::string> &titles = {},
                                      const std::vector<std::uint8_t> &widths = {},
                                      const std::string &keys = "A2") {
  testsupport::RpfFields f;
  f.kindCode = kindCode;
  f.extProps = {testsupport::CanonicalExtProps(kindCode == 1) +
                (kindCode == 1 ? ";D2mainindexdef=" + keys : "")};
  f.fontNames = {"宋体"};
  f.rows = 2;
  f.cols = static_cast<std::uint16_t>(types.size());
  for (std::size_t c = 0; c < types.size(); ++c)
    f.positions.push_back(CalcTaskLabel("项目"));
  for (std::size_t c = 0; c < types.size(); ++c) {
    testsupport::RpfPosition p;
    p.main.kind = 0;
    p.main.props = testsupport::CanonicalDataCellProps(types[c], unitList);
    p.main.data.id = static_cast<std::int32_t>(c + 1);
    p.main.data.type = types[c];
    if (c < titles.size())
      p.main.data.dbFieldName = titles[c];
    if (c < widths.size())
      p.main.data.width = widths[c];
    f.positions.push_back(p);
  }
  return testsupport::BuildRpf(f);
}

class CalcTaskFixture : public ::testing::Test {
protected:
  CalcTaskFixture()
      : host(MakeCalcTask(dir.path()), &sink), task(host.task.get()), tables(host.tables.get()),
        calc(host.calc.get()), compiler(host.compiler) {
    calc->OnMessage = [this](const std::string &m) { messages.push_back(m); };
    task->Context().CurrentBbq = "202403--";
    task->Context().CurrentUnitId = "U1";
    task->Context().CurrentBtype = "0";
    task->Context().ValuesInCells = true;
  }
  // The task folder "CALC" under the root.
  static std::filesystem::path MakeCalcTask(const std::filesystem::path &root) {
    testsupport::PrjFields prj;
    prj.reports = {"XXB", "ZCB", "LRB", "MXB", "SHMX"};
    prj.unitNameCell = "A2";
    prj.bbqKind = 1;
    auto folder = testsupport::MakeTaskFolder(root, "CALC", testsupport::BuildTaskPrj(prj), {});
    const std::pair<const char *, std::string> files[] = {
        {"XXB", CalcTaskReportFile(0, {3, 1}, true)},
        {"ZCB", CalcTaskReportFile(0, std::vector<std::uint8_t>(52, 1))},
        {"LRB", CalcTaskReportFile(0, {1, 1, 1, 1})},
        {"MXB", CalcTaskReportFile(1, {3, 1})},
        {"SHMX", CalcTaskReportFile(
                     1, {3, 3, 3, 3, 3, 3}, false,
                     {"RPNAME", "PLANARKEY", "AUDITTAG", "AUDITEXP", "AUDITNOTE", "AUDITINFO"},
                     {4, 10, 50, 60, 60, 60}, "A2,B2,C2")},
    };
    for (const auto &[name, bytes] : files)
      testsupport::WriteFileBytes(folder / "_Reports" / (std::string(name) + ".RPF"), bytes);
    return folder;
  }

  calc::TCalcReport &Report(const std::string &name) { return host.Report(name); }
  taskmodel::TDataCell &Cell(const std::string &report, const std::string &name) {
    return *Report(report).DataCellByRef(name);
  }
  std::string Value(const std::string &report, const std::string &name) {
    return Cell(report, name).Value();
  }
  // Sets the formulas (compiled on the report) and the order text.
  void SetFormulas(const std::string &report,
                   const std::vector<std::pair<std::string, std::string>> &formulas,
                   const std::string &order) {
    calc::TCalcReport &r = Report(report);
    for (const auto &[cell, text] : formulas) {
      taskmodel::TDataCell &c = Cell(report, cell);
      c.FormulaZz = text;
      c.FormulaHz = compiler.CompileFormulaText(&calc->Adapter(r), "", text);
      EXPECT_TRUE(sink.Messages.empty()) << text;
      sink.Messages.clear();
    }
    r.CalcOrder = order;
    r.BuildEvaluationLists();
  }
  void Append(const std::string &report,
              const std::vector<std::pair<std::string, std::string>> &fields) {
    taskmodel::TRpDataset &t = host.Table(report);
    t.BeginAppend();
    for (const auto &[name, value] : fields)
      t.SetFieldText(name, value);
    t.Post();
  }
  // The field of a unit's March record; nothing when it has none.
  std::optional<std::string> Field(const std::string &report, const std::string &unit,
                                   const std::string &field) {
    taskmodel::TRpDataset &t = host.Table(report);
    taskmodel::TRpPositionScope keep(t, "MainIndex");
    if (!t.Seek(taskmodel::MakeUnitKey("202403--", unit, "0", tables->Options().UnitCodeWidth)))
      return std::nullopt;
    return t.GetFieldText(field);
  }

  testsupport::TempDir dir;
  TCollectingSink sink;
  testsupport::CalcTaskHost host;
  taskmodel::TTask *task;
  calc::TTaskReportTables *tables;
  calc::TTaskCalc *calc;
  calc::TFormulaCompiler &compiler;
  std::vector<std::string> messages;
};

} // namespace calctest

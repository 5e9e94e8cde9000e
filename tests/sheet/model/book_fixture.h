// A small monthly task for the workbook's tests, made by the task builder:
// the unit list DWXX (name, head), the fixed reports ZB1 (income, cost,
// profit = income - cost) and ZB2 (staff), two units with a return each in
// January 2024, opened (BookSession, which opens any built task) with
// calculating reports, its tables, a TTaskCalc and a workbook on unit 0001.
// The workbook has no grid for variable-length tables unless the test
// binary installs one (book_fixture.h of the windows' tests does).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/run_command.h"
#include "tests/support/shared_task.h"
#include "tests/support/temp_dir.h"

namespace booktest {

inline constexpr const char *BookPeriod = "202401--";

inline samples::builder::BuiltTask BookTask() {
  using samples::builder::BuiltCell;
  samples::builder::BuiltTask task;
  task.name = "BOOK";
  task.caption = "工作簿测试";
  task.reports = {
      {"DWXX",
       "单位信息",
       taskmodel::rkFixed,
       {{"单位名称", taskmodel::dtChar, 40, 0, "", ""},
        {"负责人", taskmodel::dtChar, 10, 0, "", ""}},
       {}},
      {"ZB1",
       "收支表",
       taskmodel::rkFixed,
       {{"收入", taskmodel::dtNumeric, 14, 2, "", ""},
        {"成本", taskmodel::dtNumeric, 14, 2, "", ""},
        {"利润", taskmodel::dtNumeric, 14, 2, "B2-B3", ""}},
       {}},
      {"ZB2", "人员表", taskmodel::rkFixed, {{"人数", taskmodel::dtNumeric, 10, 0, "", ""}}, {}},
  };
  task.units = {{"0001", "甲厂", "", "0"}, {"0002", "乙厂", "", "0"}};
  task.periods = {BookPeriod};
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    const bool first = unit.code == "0001";
    if (report.name == "DWXX")
      return {unit.name, "张三"};
    if (report.name == "ZB1")
      return first ? std::vector<std::string>{"100", "40", "60"}
                   : std::vector<std::string>{"200", "50", "150"};
    return {first ? "7" : "8"};
  };
  return task;
}

// BookTask with a variable-length report MX of taxes paid (payer A3,
// amount B3), which starts without rows.
inline samples::builder::BuiltTask BookTaskWithTaxList() {
  samples::builder::BuiltTask task = BookTask();
  task.reports.push_back({"MX",
                          "纳税明细",
                          taskmodel::rkPlanar,
                          {{"纳税人", taskmodel::dtChar, 20, 0, "", ""},
                           {"税额", taskmodel::dtNumeric, 14, 2, "", ""}},
                          {}});
  const samples::builder::BuiltValues values = task.values;
  task.values = [values](const samples::builder::BuiltReport &report,
                         const samples::builder::BuiltUnit &unit, const std::string &bbq) {
    return report.name == "MX" ? std::vector<std::string>{} : values(report, unit, bbq);
  };
  return task;
}

// The task of the layout in a folder of the parent. A layout given a shared
// name is built once per test program and copied for each caller.
inline std::filesystem::path BuildBookTask(const std::filesystem::path &parent,
                                           const samples::builder::BuiltTask &layout,
                                           const std::string &sharedAs) {
  return testsupport::CopyOfSharedTask(parent, layout, sharedAs);
}

// A built task opened with calculating reports, its tables, a TTaskCalc
// and a workbook (sheets not built yet).
class BookSession {
public:
  explicit BookSession(const samples::builder::BuiltTask &layout,
                       const std::string &sharedAs = {}) {
    Open(BuildBookTask(dir.path(), layout, sharedAs));
  }
  // A task folder built before, opened again (the caller keeps it).
  explicit BookSession(const std::filesystem::path &built) { Open(built); }
  void Open(const std::filesystem::path &built) {
    folder = built;
    calc::InstallCalcReportFactory();
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    taskmodel::SetReportFactory(nullptr);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    tables = std::make_unique<calc::TTaskReportTables>(*task, engine);
    calc = std::make_unique<calc::TTaskCalc>(*task, *tables, compiler);
    book = std::make_unique<sheet::model::TBookModel>(*task, *calc);
  }
  ~BookSession() {
    book.reset();
    calc.reset();
    tables.reset();
  }
  BookSession(const BookSession &) = delete;
  BookSession &operator=(const BookSession &) = delete;

  // The unit's return of the period becomes the current one.
  void SelectReturn(const samples::builder::BuiltUnit &unit, const std::string &period) {
    task->Context().CurrentBbq = period;
    task->Context().CurrentUnitId = unit.code;
    task->Context().CurrentBtype = unit.btype;
  }

  // The table's records as python3-dbf reads them, one line each.
  std::string PeerRows(const std::string &report) {
    const std::filesystem::path data = folder / "data" / "main";
    std::filesystem::path file;
    for (const auto &entry : std::filesystem::directory_iterator(data))
      if (gbk::SameText(entry.path().filename().string(), report + ".dbf"))
        file = entry.path();
    return testsupport::DbfPeerOutput("dbf", file.string());
  }
  // The line of the unit's record in PeerRows.
  std::string PeerRecord(const std::string &report, const std::string &unit) {
    const std::string rows = PeerRows(report);
    std::size_t at = 0;
    while (at < rows.size()) {
      std::size_t end = rows.find('\n', at);
      if (end == std::string::npos)
        end = rows.size();
      const std::string line = rows.substr(at, end - at);
      if (line.find("|" + unit + "|") != std::string::npos && line[0] != '*')
        return line;
      at = end + 1;
    }
    return "no record of " + unit + " in: " + rows;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  xbase::Code4 engine;
  calctest::TCollectingSink sink;
  calc::TFormulaCompiler compiler{&sink};
  std::unique_ptr<calc::TTaskReportTables> tables;
  std::unique_ptr<calc::TTaskCalc> calc;
  std::unique_ptr<sheet::model::TBookModel> book;
};

class BookFixture : public ::testing::Test, public BookSession {
protected:
  BookFixture() : BookFixture(BookTask(), "BookTask") {}
  explicit BookFixture(const samples::builder::BuiltTask &layout, const std::string &sharedAs = {})
      : BookSession(layout, sharedAs) {
    SetPosition("0001");
    book->AskYesNo = [this](const std::string &text, const std::string &caption) {
      Questions.push_back(caption + ":" + text);
      return Answer;
    };
    book->ShowInfo = [this](const std::string &text) { Infos.push_back(text); };
    book->BuildSheets();
  }

  void SetPosition(const std::string &unit, const std::string &btype = "0") {
    taskmodel::TTaskContext &c = task->Context();
    c.CurrentBbq = BookPeriod;
    c.CurrentUnitId = unit;
    c.CurrentBtype = btype;
    c.CurrentUpid.clear();
  }
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(*task, name);
  }
  sheet::model::TBookSheet &SheetOf(const std::string &name) {
    return *book->FindSheet(&Report(name), true);
  }
  std::string Value(const std::string &report, const char *cell) {
    return Report(report).DataCellByRef(cell)->Value();
  }
  // Types the text into the cell of the report's sheet; with `end` the
  // edit is ended as Enter would.
  void Type(const std::string &report, const char *cell, const std::string &text, bool end = true) {
    sheet::model::TSheetModel &model = *SheetOf(report).Model;
    model.SetCurrentCellByName(cell);
    model.TypeText(text);
    if (end)
      model.EndEdit(false);
  }
  bool HasRecord(const std::string &report, const std::string &unit) {
    taskmodel::TRpDataset &t = tables->TableOf(Report(report))->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    return taskmodel::SeekUnitKeyInTable(t, BookPeriod, unit, "0", tables->Options().UnitCodeWidth);
  }

  std::vector<std::string> Questions;
  std::vector<std::string> Infos;
  bool Answer = true;
};

} // namespace booktest

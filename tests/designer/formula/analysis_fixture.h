// The analysis tests' task for the design program: the list analyses' task
// (UL the units' names, FIX their income, numeric, and head count, integer;
// a summary unit over eight basic ones) opened with its calculation, the
// designer's compiler over it, and statistics sheets of numeric cells.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_install.h"
#include "designer/formula/design_compiler.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace designertest {

class AnalysisSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

class DesignerAnalysisFixture : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), listtest::ListTask()), &sink);
    host->task->Context().CurrentBbq = listtest::kListPeriod;
    host->task->RegInfo.UserId = "R";
    designer = std::make_unique<designer::formula::TDesignCompiler>(*host->task, &sink);
  }
  void TearDown() override {
    designer.reset();
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }

  // A statistics sheet of numeric data cells.
  std::unique_ptr<taskmodel::TReport> StatSheet(const std::string &name, std::uint8_t kind,
                                                int rows, int cols) {
    auto sheet = std::make_unique<taskmodel::TReport>(host->Report("UL").Task);
    sheet->Name = name;
    sheet->Kind = kind;
    sheet->SetGridSize(rows, cols);
    sheet->AnalyseObj = taskmodel::CreateAnalysisObject(kind, sheet.get(), host->task.get());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        taskmodel::TDataCell *cell = sheet->CellAt(r, c)->MainCell()->DataCell();
        cell->DataType = taskmodel::dtNumeric;
        cell->Len = 16;
        cell->Dec = 2;
      }
    sheet->AfterLoad();
    return sheet;
  }

  testsupport::TempDir dir;
  AnalysisSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<designer::formula::TDesignCompiler> designer;
};

} // namespace designertest

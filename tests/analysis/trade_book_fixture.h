// The workbook of the tax list whose payer column (A3 of MX) takes codes of
// the trade group HY, with the analysis part installed for each test.
#pragma once

#include "analysis/analysis_install.h"
#include "tests/sheet/model/book_fixture.h"

namespace analysistest {

inline samples::builder::BuiltTask TaxListWithTrades() {
  samples::builder::BuiltTask task = booktest::BookTaskWithTaxList();
  task.reports.back().rows[0].codeGroup = "HY";
  task.codeGroups = {
      {"HY", {2, 2}, {{"01", "农业"}, {"0101", "种植"}, {"0102", "养殖"}, {"02", "工业"}}}};
  return task;
}

class TradeBookFixture : public booktest::BookFixture {
protected:
  TradeBookFixture() : BookFixture(TaxListWithTrades(), "TaxListWithTrades") {
    analysis::InstallAnalysis();
  }
  ~TradeBookFixture() override {
    sheet::model::SetInitPlanSource(nullptr);
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
};

} // namespace analysistest

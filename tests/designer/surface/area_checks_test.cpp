// The analysis step of a sheet's check before saving, with the task's
// compiler.
#include "designer/surface/area_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/formula/project_sheets.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/surface/sheet_surface.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {
namespace {

class AreaChecks : public ::testing::Test {
protected:
  void SetUp() override {
    model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      boxes.push_back(text);
    };
    model::SetShellSeams(seams);
  }
  void TearDown() override { model::SetShellSeams({}); }

  model::TRpProject task;
  std::vector<std::string> boxes;
};

// Statistics sheets without an area are refused; an area the rows took
// away entirely is removed with its message, one the grid cuts is refused,
// one left inside but empty is refused as defined wrongly.
TEST_F(AreaChecks, AreasOutOfTheGridAreRemovedOrRefused) {
  struct Case {
    const char *name;
    int kind;
    taskmodel::TRect area; // Left, Top, Right, Bottom; none when Left is 0
    bool passes;
    std::string message;
    std::size_t areasLeft;
  };
  const Case cases[] = {
      {"float", model::skFloatStat, {0, 0, 0, 0}, false, "统计分析表B1至少要有一个分析区!", 0},
      {"below", model::skBasic, {1, 6, 2, 8}, true, "报表B1分析区域不可见,已被删除!", 0},
      {"cut", model::skBasic, {2, 3, 5, 4}, false, "报表B1分析区域非法!", 1},
      {"empty", model::skBasic, {1, 1, 2, 2}, false, "报表B1的分析区定义有误!", 1},
      {"none", model::skBasic, {0, 0, 0, 0}, true, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    std::unique_ptr<model::TRPForm> sheet = task.NewSheet("B1", c.kind, 4, 3);
    taskmodel::TReport &report = sheet->Report();
    if (c.area.Left) {
      auto area = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
      area->FxqRect = c.area;
      report.AnalysisAreas.push_back(std::move(area));
    }
    TSheetSurface surface(*sheet, "");
    formula::TProjectSheets sheets(task);
    formula::TProjectMessages messages;
    formula::TDesignCompiler compiler(sheets, &messages);
    EXPECT_EQ(CheckAnalysisAreas(surface, compiler), c.passes);
    ASSERT_FALSE(c.message.empty() && !boxes.empty()) << boxes.front();
    if (!c.message.empty()) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back(), c.message);
    }
    EXPECT_EQ(report.AnalysisAreas.size(), c.areasLeft);
  }
}

} // namespace
} // namespace designer::surface

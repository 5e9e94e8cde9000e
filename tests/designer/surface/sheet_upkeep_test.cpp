// The checks a sheet passes before it is saved that need no compiler: the
// information table's unit-name cell, offered when it is not set right,
// and the field names of its data cells.
#include "designer/surface/sheet_upkeep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/surface/sheet_surface.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {
namespace {

class SheetUpkeep : public ::testing::Test {
protected:
  void SetUp() override {
    model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      boxes.push_back(text);
    };
    seams.AskYesNo = [this](const std::string &text) {
      boxes.push_back("?" + text);
      return yes;
    };
    model::SetShellSeams(seams);
  }
  void TearDown() override { model::SetShellSeams({}); }

  // An information table of one column: A1 numeric, A2 character, A3
  // character captioned "单位名称" in the model's captions.
  model::TRPForm &InfoSheet() {
    auto sheet = task.NewSheet("XXB", model::skInfoTable, 3, 1);
    model::TRPForm &info = *sheet;
    task.AddSheet(std::move(sheet));
    Data(info, 0).DataType = taskmodel::dtNumeric;
    Data(info, 1).DataType = taskmodel::dtChar;
    Data(info, 2).DataType = taskmodel::dtChar;
    return info;
  }
  static taskmodel::TDataCell &Data(model::TRPForm &sheet, int row, int col = 0) {
    return *sheet.Report().CoveringMainCellAt(row, col)->DataCell();
  }

  model::TRpProject task;
  std::vector<std::string> boxes;
  bool yes = false;
};

TEST_F(SheetUpkeep, TheUnitNameCellMustBeACharacterCellAndIsOffered) {
  model::TRPForm &info = InfoSheet();
  struct Case {
    const char *cell;
    bool yes;
    const char *error;
    const char *after;
  } cases[] = {
      {"A2", false, "", "A2"},
      {"A1", false, UnitNameCellTypeText, "A1"},
      {"", false, UnitNameCellMissingText, ""},
      {"", true, "", "A1"}, // no caption holds the word: the first data cell
      {"Z9", true, "", "A1"},
  };
  for (const Case &c : cases) {
    task.Header.UnitNameCell = c.cell;
    yes = c.yes;
    boxes.clear();
    // A1 offered and, being numeric, refused after Yes: make it character.
    Data(info, 0).DataType = c.yes ? taskmodel::dtChar : taskmodel::dtNumeric;
    EXPECT_EQ(CheckUnitNameCell(info), c.error) << c.cell;
    EXPECT_EQ(task.Header.UnitNameCell, c.after) << c.cell;
    const bool asked = std::string(c.error) != "" || c.yes;
    EXPECT_EQ(!boxes.empty(), asked) << c.cell;
    if (asked) {
      EXPECT_EQ(boxes[0], "?未正确设置单位名称表元,您需要系统自动将A1设为单位名称表元吗?");
    }
  }
  // A sheet that is no information table offers nothing.
  auto basic = task.NewSheet("B1", model::skBasic, 1, 1);
  EXPECT_EQ(FindUnitNameCandidate(*basic), nullptr);
}

TEST_F(SheetUpkeep, FieldNamesMustBeValidAndDifferIgnoringCase) {
  auto sheet = task.NewSheet("B1", model::skBasic, 3, 1);
  struct Case {
    std::vector<const char *> names;
    bool ok;
    const char *message;
  } cases[] = {
      {{"amt", "", "qty"}, true, ""},
      {{"amt", "x", "AMT"}, false, "B1->A3字段名:AMT与B1->A1字段名重复！"},
      {{"1ab", "", ""},
       false,
       "B1->A1字段名1ab不合法，字段名只能是字母,"
       "下划线和数字组合，且只能以字母开头，长度不能超过30。"},
      {{"a234567890123456789012345678901", "", ""}, false, nullptr},
      {{"a23456789012345678901234567890", "", ""}, true, ""},
  };
  for (const Case &c : cases) {
    boxes.clear();
    for (int row = 0; row < 3; ++row)
      Data(*sheet, row).EditExtras().DBFieldName = c.names[static_cast<std::size_t>(row)];
    EXPECT_EQ(CheckFieldNames(*sheet, true), c.ok) << c.names[0];
    if (c.message) {
      EXPECT_EQ(boxes, c.ok ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    boxes.clear();
    EXPECT_EQ(CheckFieldNames(*sheet, false), c.ok);
    EXPECT_TRUE(boxes.empty()) << "no message unless asked";
  }
}

// Both run as steps of the sheet's validity check.
TEST_F(SheetUpkeep, TheStepsStopTheSheetsCheck) {
  model::TRPForm &info = InfoSheet();
  TSheetSurface surface(info, "");
  TValiditySteps steps;
  AddUpkeepSteps(steps);
  task.Header.UnitNameCell = "A1";
  EXPECT_FALSE(CheckValidity(surface, steps));
  EXPECT_EQ(boxes.back(), UnitNameCellTypeText);
  task.Header.UnitNameCell = "A2";
  Data(info, 1).EditExtras().DBFieldName = "dup";
  Data(info, 2).EditExtras().DBFieldName = "DUP";
  boxes.clear();
  EXPECT_FALSE(CheckValidity(surface, steps));
  EXPECT_EQ(boxes, std::vector<std::string>{"XXB->A3字段名:DUP与XXB->A2字段名重复！"});
  Data(info, 2).EditExtras().DBFieldName = "other";
  EXPECT_TRUE(CheckValidity(surface, steps));
}

} // namespace
} // namespace designer::surface

#include "designer/model/task_interfaces.h"

#include <gtest/gtest.h>

#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"

namespace designer::model {
namespace {

// Adds a blank sheet of that kind and size to the task.
TRPForm &AddSheet(TRpProject &task, const std::string &code, int kind, int rows = 3, int cols = 4) {
  std::unique_ptr<TRPForm> sheet = task.NewSheet(code, kind, rows, cols);
  TRPForm *raw = sheet.get();
  task.AddSheet(std::move(sheet));
  return *raw;
}

TEST(DesignerTaskInterfaces, SheetsListedDataKindsFirst) {
  TRpProject task;
  for (const auto &[code, kind] : std::vector<std::pair<std::string, int>>{{"T2", skStandardStat},
                                                                           {"T0", skBasic},
                                                                           {"T4", skInfoTable},
                                                                           {"T5", skListQuery},
                                                                           {"T1", skVarLength}})
    AddSheet(task, code, kind);
  TTaskImpl &intf = task.TaskIntf();
  EXPECT_EQ(&intf, &task.TaskIntf());
  std::vector<std::string> order;
  for (int i = 0; i < intf.GetReportCount(); ++i)
    order.push_back(intf.GetReport(i)->GetName());
  EXPECT_EQ(order, (std::vector<std::string>{"T0", "T4", "T1", "T2", "T5"}));
  EXPECT_EQ(intf.DataReportCount(), 3);
  // Outside the list: nothing, as the runtime's access objects answer.
  EXPECT_EQ(intf.GetReport(-1), nullptr);
  EXPECT_EQ(intf.GetReport(5), nullptr);

  // Codes in any case; a sheet added later is found, an unknown code not.
  ASSERT_NE(intf.GetReportByName("t1"), nullptr);
  EXPECT_TRUE(intf.GetReportByName("t1")->IsPlanar());
  EXPECT_FALSE(intf.GetReportByName("T0")->IsPlanar());
  AddSheet(task, "LATE", skBasic);
  ASSERT_NE(intf.GetReportByName("late"), nullptr);
  EXPECT_EQ(intf.GetReportByName("NONE"), nullptr);
  // Inert operations answer their neutral values.
  EXPECT_EQ(intf.GetTaskGuid(), "");
  EXPECT_EQ(intf.GetUserList(), nullptr);
}

TEST(DesignerTaskInterfaces, DataCellsThenHeaderVariables) {
  TRpProject task;
  TRPForm &sheet = AddSheet(task, "B1", skBasic, 3, 4);
  // Only C3 and D3 stay data cells.
  for (int row = 1; row <= 3; ++row)
    for (int col = 1; col <= 4; ++col)
      if (row != 3 || col < 3)
        sheet.Grid().Cell(row, col)->MakeFixed("项目", false);
  auto variable = TRPDataHead::Create("HH1", hkDataItem, {10, 10, 110, 40}, sheet);
  auto text = TRPDataHead::Create("HH2", hkText, {10, 50, 110, 80}, sheet);

  exchange::IRpReport *report = task.TaskIntf().GetReportByName("b1");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->GetReportObject(), &sheet.Report());
  ASSERT_EQ(report->GetDataCellCount(), 3);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i)
    names.push_back(report->GetDataCell(i)->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"C3", "D3", "HH1"}));
  EXPECT_EQ(report->GetDataCell(0)->GetCellId(), sheet.Grid().Cell(3, 3)->Data().CellId());
  EXPECT_EQ(report->GetDataCell(2)->GetCellId(), variable->Data().CellId());
  EXPECT_EQ(report->GetDataCell(3), nullptr);
  EXPECT_EQ(report->GetDataCell(-1), nullptr);

  // By name: grid cells of any kind, prefixed with the own code or not.
  ASSERT_NE(report->GetCellByName("a1"), nullptr);
  EXPECT_EQ(report->GetCellByName("A1")->GetCellId(), -1);
  EXPECT_EQ(report->GetCellByName("B1->d3")->GetName(), "D3");
  EXPECT_EQ(report->GetCellByName("hh1")->GetName(), "HH1");
  for (const char *name : {"E9", "Z1", "B2->C3", "", "HH2x"})
    EXPECT_EQ(report->GetCellByName(name), nullptr) << name;

  // A snapshot: a cell made fixed afterwards stays listed.
  sheet.Grid().Cell(3, 4)->MakeFixed("", false);
  EXPECT_EQ(report->GetDataCellCount(), 3);
  EXPECT_EQ(task.TaskIntf().GetReportByName("B1")->GetDataCellCount(), 2);
}

TEST(DesignerTaskInterfaces, DrawingInterfaces) {
  TRpProject task;
  AddSheet(task, "V1", skVarLength);
  AddSheet(task, "B1", skBasic);
  exchange::IRpReport *planar = task.TaskIntf().GetReportByName("V1");
  exchange::IReportDraw *draw = planar->GetDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(dynamic_cast<exchange::IReportDraw2 *>(draw), planar->GetDraw2());
  EXPECT_EQ(draw->CellIndexAt(5, 5), -1);

  exchange::IRpReport *basic = task.TaskIntf().GetReportByName("B1");
  exchange::IReportDraw *plain = basic->GetDraw();
  EXPECT_EQ(plain, basic->GetDraw());
  EXPECT_EQ(dynamic_cast<exchange::IReportDraw2 *>(plain), nullptr);
  // The variable-length drawing is its own object there, kept as well.
  ASSERT_NE(basic->GetDraw2(), nullptr);
  EXPECT_EQ(basic->GetDraw2(), basic->GetDraw2());
  EXPECT_NE(static_cast<exchange::IReportDraw *>(basic->GetDraw2()), plain);
}

} // namespace
} // namespace designer::model

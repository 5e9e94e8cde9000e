// A variable-length sheet shown before a data-set switch shows the rows of
// the new set afterwards: its grid keeps its table, which follows the set.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"

namespace runtime {
namespace {

// The products one unit lists in a set: the main set one row, the
// rounding-balance set two.
samples::builder::BuiltRows ProductRows(std::vector<std::string> names) {
  return [names](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &,
                 const std::string &) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string &name : names)
      rows.push_back({name, "1", "2"});
    return rows;
  };
}

class DataSetSheets : public testing::TCommandFixture {
protected:
  DataSetSheets() { demo.planarRows = ProductRows({"主集产品"}); }

  void SetUp() override {
    samples::builder::BuiltTask balance = demo;
    balance.planarRows = ProductRows({"平衡产品甲", "平衡产品乙"});
    const std::filesystem::path built = samples::builder::BuildTask(dir.path() / "ph", balance);
    TCommandFixture::SetUp();
    std::filesystem::copy(built / "data" / "main", folder / "data" / "Main_PH");
    GoToFirm();
  }

  // The product sheet shown, its rows' first column.
  std::vector<std::string> ShownProducts() {
    Show("CPMX");
    QCoreApplication::processEvents();
    auto *grid = dynamic_cast<sheet::TBookVarGrid *>(Book().CurrentSheet()->Grid.get());
    EXPECT_NE(grid, nullptr);
    std::vector<std::string> names;
    if (!grid || !grid->Pane())
      return names;
    sheet::model::TRpDBGrid &rows = grid->Pane()->Grid();
    for (int row = 0; row < rows.RowCount(); ++row)
      if (std::string name = rows.GetCellText(row, 0); !name.empty())
        names.push_back(name);
    return names;
  }
};

TEST_F(DataSetSheets, AShownVariableLengthSheetFollowsTheDataSet) {
  const std::string unit = Task().Context().CurrentUnitId;
  EXPECT_EQ(ShownProducts(), std::vector<std::string>{"主集产品"});

  Act("aChangeDataset").trigger();
  ASSERT_EQ(Task().DataSetName, "Main_PH");
  ASSERT_EQ(Task().Context().CurrentUnitId, unit);
  EXPECT_EQ(ShownProducts(), (std::vector<std::string>{"平衡产品甲", "平衡产品乙"}));

  Act("AChangedirMain").trigger();
  EXPECT_EQ(ShownProducts(), std::vector<std::string>{"主集产品"});
  // The table the grid reads is the one the calculation keeps for the set.
  taskmodel::TReport *products = taskmodel::FileReportOf(Task(), "CPMX");
  taskmodel::TReportTable *table = form.Session().Calc().Tables().TableOf(*products);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->IsOpen());
}

} // namespace
} // namespace runtime

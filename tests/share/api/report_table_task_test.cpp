#include "share/api/report_file_loader.h"

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/task_prj_builder.h"
#include "tests/support/temp_dir.h"

namespace shareapi {
namespace {

using namespace testsupport;

// A fixed report of one row: a label, then a numeric and a text cell.
RpfFields OneRowFixedReport() {
  RpfFields f;
  f.kindCode = 0;
  f.extProps = {CanonicalExtProps(false)};
  f.fontNames = {"宋体"};
  f.rows = 1;
  f.cols = 3;
  RpfPosition label;
  label.main.props = CanonicalCellStyleProps();
  label.main.text = "金额";
  f.positions.push_back(label);
  for (std::uint8_t type : {std::uint8_t(1), std::uint8_t(3)}) {
    RpfPosition data;
    data.main.kind = 0;
    data.main.props = CanonicalDataCellProps(type);
    data.main.data.id = static_cast<std::int32_t>(f.positions.size());
    data.main.data.type = type;
    f.positions.push_back(data);
  }
  return f;
}

TEST(ReportTablesOfATask, DataReportsOpenTheirTablesInTheCurrentDataSet) {
  TempDir dir;
  PrjFields prj;
  prj.reports = {"ZCB"};
  prj.unitReport = "ZCB";
  auto folder = MakeTaskFolder(dir.path(), "TEST", BuildTaskPrj(prj), {});
  WriteFileBytes(folder / "_Reports" / "ZCB.RPF", BuildRpf(OneRowFixedReport()));
  TReportFileLoader loader;
  TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
  auto *zcb = dynamic_cast<TFileTaskReport *>(task.ReportByName("ZCB"));
  ASSERT_NE(zcb, nullptr);

  task.SelectDataSet("main");
  ASSERT_TRUE(zcb->Table() && zcb->Table()->IsOpen());
  EXPECT_TRUE(fs::FileExists(task.DataRootPath() + "main\\ZCB.Dbf"));
  TReportRecordKey key{"202401--", "U1", "0", "", ""};
  TReport &report = zcb->Report();
  ASSERT_EQ(report.DataCells.size(), 2u);
  report.DataCells[0]->SetValue("12.5");
  zcb->Table()->SaveRecord(key);

  // Another data set has a table of its own, without the unit's record.
  task.SelectDataSet("DS2");
  EXPECT_TRUE(fs::FileExists(task.DataRootPath() + "DS2\\ZCB.Dbf"));
  EXPECT_FALSE(zcb->Table()->LocateRecord(key));
  task.SelectDataSet("main");
  ASSERT_TRUE(zcb->Table()->LoadRecord(key));
  EXPECT_EQ(report.DataCells[0]->Value(), "12.5");
}

} // namespace
} // namespace shareapi

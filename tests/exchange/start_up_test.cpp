// What the exchange installs as the program starts, reached the way the
// program reaches it.
#include "exchange/start_up.h"

#include <gtest/gtest.h>

#include "exchange/packages/package10.h"
#include "exchange/packages/package30.h"
#include "exchange/packages/unit_source.h"
#include "platform/fs/path.h"
#include "tests/exchange/access_fixture.h"
#include "units/registry/task_search.h"

namespace exchangetest {
namespace {

// Holds an open task and a folder tree to search. The session is declared first because the other
// two members are taken from it.
struct ExchangeStartUp : ::testing::Test {
  AccessSession session{AccessTask()};
  exchange::ITask &task = session.Access();
  std::filesystem::path scanned = session.dir.path() / "scanned";

  void SetUp() override { std::filesystem::create_directories(scanned / "sub"); }
  // The head reader is registered for the whole process, so it is removed again; otherwise the
  // search that expects no reader could find one.
  void TearDown() override { units::RegisterDataPackageHeadReader(nullptr); }

  // Gives the record number of unit 0001 in the first period, the one unit both packages carry.
  std::vector<int> Records() {
    std::vector<int> records;
    exchange::IRpReportData *info = task.GetUnitReport()->GetData();
    EXPECT_TRUE(info->Locate(AccessPeriod1, "0001", "0"));
    records.push_back(info->GetRecNo());
    return records;
  }
};

TEST_F(ExchangeStartUp, TheTaskSearchListsDataPackagesByTheirHeads) {
  // These registration values differ from the packed unit 0001, so the 9000 found later shows that
  // the head names the sender and not the unit inside.
  session.task->RegInfo.UserId = "9000";
  session.task->RegInfo.UserName = "汇总局";
  exchange::packages::TPackage10Writer writer;
  writer.Task = &task;
  ASSERT_EQ(writer.Write(fs::FromNative((scanned / "sub" / "UP.PAT").string()), Records()), 1);
  // A 3.0 package under the same extension has another head: not listed.
  std::vector<int> records = Records();
  exchange::packages::TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
  exchange::packages::TRpMakeDataPackage maker;
  maker.Task = &task;
  maker.Units = &units;
  maker.SaveToFile(fs::FromNative((scanned / "NEW.PAT").string()));

  units::TTaskSearch search;
  search.Mode = units::smDataPackages;
  ASSERT_TRUE(search.Search(fs::FromNative(scanned.string())));
  EXPECT_TRUE(search.Found().empty()) << "no reader before the start-up";

  // The folder and the search object stay the same, so the install call alone explains the
  // different result of the second search.
  exchange::InstallExchangeHooks();
  ASSERT_TRUE(search.Search(fs::FromNative(scanned.string())));
  ASSERT_EQ(search.Found().size(), 1u);
  const units::TFoundItem &found = search.Found()[0];
  // The name comes without its extension, and the folder is the subfolder, which shows that the
  // search goes below the folder it is given.
  EXPECT_EQ(found.Name, "UP");
  EXPECT_EQ(found.Folder, fs::FromNative((scanned / "sub").string()));
  EXPECT_EQ(found.UnitName, "汇总局");
  EXPECT_EQ(found.UnitCode, "9000");
  EXPECT_EQ(found.TaskCaption, "交换测试");
  EXPECT_EQ(search.ResultText(), "共搜索到1个数据包！");
}

} // namespace
} // namespace exchangetest

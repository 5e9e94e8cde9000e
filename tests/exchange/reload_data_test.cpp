// A summary unit that reports again: its old records and those of the
// units below it go, but only once its package has been read whole; the
// tax-kind texts and flag values.
#include "exchange/load/reload_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/load_fixture.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/zlib_bytes.h"

namespace exchangetest {
namespace {

using exchange::IRpReportData;
using exchange::load::TSombrinLoadData;

TEST(ReloadData, TaxKindTextsAndFlagValues) {
  using exchange::load::TaxKindBits;
  using exchange::load::TaxKindsText;
  EXPECT_EQ(TaxKindBits("010"), 2);
  EXPECT_EQ(TaxKindBits(" 111 "), 7);
  EXPECT_EQ(TaxKindBits("011", true), 2) << "highest only";
  EXPECT_EQ(TaxKindBits("1000000001"), 1) << "the last eight characters";
  EXPECT_EQ(TaxKindsText(2, 3), "010");
  EXPECT_EQ(TaxKindsText(5, 3), "101");
  EXPECT_EQ(TaxKindsText(4, 2), "00") << "a bit beyond the width";
  EXPECT_EQ(TaxKindsText(7, 12), "00000111");
  struct Case {
    const char *main, *set, *merged;
  } cases[] = {{"10", "01", "A1"}, {"10", "10", "10"}, {"01", "10", "1A"},
               {"", "01", "01"},   {"10", "", "10"},   {"1", "01", "1"}};
  for (const Case &c : cases)
    EXPECT_EQ(exchange::load::MergeFlagValues(c.main, c.set), c.merged) << c.main << "+" << c.set;
}

struct ReReport : ::testing::Test {
  // The lower level: summary unit 9000 now over 0001 only. The upper: a
  // summary installation below the top holding 9000 over 0001 and 0002.
  AccessSession lower{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
  AccessSession upper{AccessTask()};
  std::string file = fs::FromNative((lower.dir.path() / "R.PAT").string());
  int questions = 0;

  void SetUp() override {
    exchange::ITask &task = lower.Access();
    task.SetOwnUserId("9000");
    task.SetOwnUserName("汇总局");
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    writer.SubmitOptions = "OverwriteAll=true";
    std::vector<int> records;
    IRpReportData *units = task.GetUnitReport()->GetData();
    for (const auto &[code, type] : {std::pair{"9000", "9"}, {"0001", "0"}}) {
      ASSERT_TRUE(units->Locate(AccessPeriod1, code, type));
      records.push_back(units->GetRecNo());
    }
    ASSERT_EQ(writer.Write(file, records), 2);
    upper.task->Options().TaskTag = "SDXX";
    upper.Access().SetRegisterType(0);
    upper.Access().SetOwnUserId("9900");
  }

  bool Load(const std::string &package) {
    TSombrinLoadData loader;
    loader.SetTask(&upper.Access());
    loader.Ask = [this](const std::string &question, const std::vector<std::string> &buttons,
                        bool &) {
      if (buttons.front() == "是")
        return 2; // the change log is not taken over
      ++questions;
      EXPECT_NE(question.find("9000(汇总局)的重报数据"), std::string::npos);
      EXPECT_EQ(buttons, (std::vector<std::string>{"自动处理", "忽略"}));
      return 1;
    };
    exchange::load::GetReloadData().ResetQuestions();
    bool goOn = false;
    loader.BeginPackage(package, &upper.Access(), goOn);
    return loader.LoadFile(nullptr, package);
  }
};

TEST_F(ReReport, TheUnitsNoLongerReportedBelowTheUnitAreRemoved) {
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(questions, 1);
  exchange::ITask &task = upper.Access();
  IRpReportData *units = task.GetUnitReport()->GetData();
  EXPECT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_TRUE(units->Locate(AccessPeriod1, "9000", "9"));
  EXPECT_FALSE(units->Locate(AccessPeriod1, "0002", "0")) << "left the summary unit";
  EXPECT_FALSE(task.GetReportByName("ZB")->GetData()->Locate(AccessPeriod1, "0002", "0"));
  EXPECT_TRUE(units->Locate(AccessPeriod2, "0002", "0")) << "another period stays";
}

TEST_F(ReReport, ACutPackageRemovesNothing) {
  std::ifstream in(fs::ToNative(file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  // The same package stored plain and cut before its last unit ends.
  const std::size_t body = bytes.find("\r\n", 11) + 2;
  std::string head = bytes.substr(0, body);
  head.replace(head.find("format=bin"), 10, "format=txt");
  const std::string text = InflateBytes(bytes.substr(body));
  std::ofstream(fs::ToNative(file), std::ios::binary | std::ios::trunc)
      << head + text.substr(0, text.find("end of 0001"));
  const auto before = TaskFiles(upper.folder);
  EXPECT_THROW(Load(file), rtl::Exception);
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(TaskFiles(upper.folder) == before);
  EXPECT_TRUE(upper.Access().GetUnitReport()->GetData()->Locate(AccessPeriod1, "0002", "0"));
}

TEST_F(ReReport, A30PackageRemovesTheOldUnitsOnlyOnceReadWhole) {
  const std::string package = fs::FromNative((lower.dir.path() / "R.WDT").string());
  SavePackage30(lower.Access(), {"9000", "0001"}, package, false, "OverwriteAll=true");
  std::ifstream in(fs::ToNative(package), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();

  std::ofstream(fs::ToNative(package), std::ios::binary | std::ios::trunc)
      << bytes.substr(0, bytes.rfind("</user>"));
  const auto before = TaskFiles(upper.folder);
  EXPECT_THROW(Load(package), rtl::Exception);
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(TaskFiles(upper.folder) == before);

  std::ofstream(fs::ToNative(package), std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_TRUE(Load(package));
  EXPECT_EQ(questions, 1);
  IRpReportData *loaded = upper.Access().GetUnitReport()->GetData();
  EXPECT_TRUE(loaded->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_FALSE(loaded->Locate(AccessPeriod1, "0002", "0")) << "left the summary unit";
  EXPECT_TRUE(loaded->Locate(AccessPeriod2, "0002", "0")) << "another period stays";
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// At the top level a national-tax package marks its units' tax kind and
// keeps a copy in "国税"; a local-tax package for a unit already holding
// national-tax data is refused.
TEST(TaxPackages, AKindMarksTheUnitAndALowerKindIsRefused) {
  AccessSession lower{AccessTask()};
  samples::builder::BuiltTask spec = AccessTask();
  spec.reports[0].rows.push_back({"监控", share::api::dtChar, 3, 0, "", "监控属性"});
  spec.codeGroups = {{"监控属性", {3}, {{"010", "国税"}}}};
  AccessSession upper{spec};
  exchange::ITask &top = upper.Access();
  upper.task->Options().TaskTag = "SDXX";
  top.SetRegisterType(0);
  top.SetOwnUserId("000000");
  ASSERT_TRUE(top.GetDataSetMgr()->AddDataSet("国税", "000000", "省局", "--"));
  int width = 0;
  const int taxCell = exchange::load::FindTaxKindCell(top, width);
  ASSERT_GE(taxCell, 0);

  exchange::ITask &task = lower.Access();
  task.SetOwnUserId("0001");
  IRpReportData *units = task.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  const int record = units->GetRecNo();
  auto load = [&](const char *name) {
    const std::string file = fs::FromNative((lower.dir.path() / name).string());
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    EXPECT_EQ(writer.Write(file, {record}), 1);
    TSombrinLoadData loader;
    loader.SetTask(&top);
    bool goOn = false;
    loader.BeginPackage(file, &top, goOn);
    return loader.LoadFile(nullptr, file);
  };
  ASSERT_TRUE(load("0001G.PAT"));
  IRpReportData *main = top.GetUnitReport()->GetData();
  ASSERT_TRUE(main->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(main->GetValue(taxCell), "010");
  IRpReportData *national = top.GetReportByName("ZB")->GetDataOf("国税");
  ASSERT_NE(national, nullptr);
  ASSERT_TRUE(national->Locate(AccessPeriod1, "0001", "0")) << "a copy in the tax set";
  EXPECT_EQ(national->GetValue(0), "100.5");
  EXPECT_TRUE(top.GetUnitReport()->GetDataOf("国税")->Locate(AccessPeriod1, "000000", "9"))
      << "the own unit in the tax set";

  IRpReportData *zb = top.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  zb->SetValue(0, "1");
  ASSERT_TRUE(load("0001D.PAT"));
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(0), "1") << "a local-tax package does not replace national data";
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

TEST(TaxPackages, ProvinceLevelSummaryUnitsKeepTheirShortName) {
  AccessSession upper{AccessTask()};
  exchange::ITask &top = upper.Access();
  upper.task->Options().TaskTag = "SDXX";
  top.SetRegisterType(0);
  top.SetOwnUserId("000000");
  struct Case {
    const char *code, *name, *stored;
  } cases[] = {
      {"370000", "山东省济南市国税局", "山东省济南市"}, // "市" is tried first
      {"450000", "广西壮族自治区国税局", "广西壮族自治区"},
      {"370000", "山东国税", "山东国税"},
      {"370101", "山东省历下区局", "山东省历下区局"}, // not a province-level organ
  };
  for (const Case &c : cases) {
    const std::string file = fs::FromNative((upper.dir.path() / "S.PAT").string());
    std::ofstream(fs::ToNative(file), std::ios::binary | std::ios::trunc)
        << "<package>\r\nid=quill mark data package version 1.0;format=txt;bbq=202401--\r\n"
           "<structure>\r\n</structure>\r\n<data>\r\nuserid="
        << c.code << ";username=" << c.name << ";btype=9;upid=--\r\nend of " << c.code
        << "\r\n</data>\r\n</package>\r\n";
    TSombrinLoadData loader;
    loader.SetTask(&top);
    bool goOn = false;
    loader.BeginPackage(file, &top, goOn);
    ASSERT_TRUE(loader.LoadFile(nullptr, file));
    IRpReportData *units = top.GetUnitReport()->GetData();
    ASSERT_TRUE(units->Locate(AccessPeriod1, c.code, "9")) << c.name;
    EXPECT_EQ(units->GetUserName(), c.stored) << c.name;
  }
}

} // namespace
} // namespace exchangetest

// The bytes of data packages of both versions made from builder-made tasks
// of several shapes, held against packages the makers wrote before their
// walk over the tables changed (fixtures/packages): units in key order and
// out of it, units missing from reports, variable-length tables of none to
// several rows, a report left out, cells of every stored kind, a value
// event, an admission that changes or passes over units.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "common/tables/xbase_field_read.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/package10.h"
#include "exchange/packages/package30.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/data4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/zlib_bytes.h"
#include "tests/support/stop_progress.h"

namespace exchangetest {
namespace {

std::string PackageBytesFixture(const std::string &name) {
  std::ifstream in(std::string(SYS_SOURCE_DIR) + "/tests/exchange/fixtures/packages/" + name,
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Everything after the head, whose task identity the builder makes anew.
std::string PackageBody(const std::string &package) {
  const std::string end = "</head>\r\n";
  const std::size_t at = package.find(end);
  return at == std::string::npos ? package : package.substr(at + end.size());
}

// The value event of the cases that have one: marks the second cell of
// every report, fixed and variable-length.
void MarkSecondCells(const std::string &, const std::string &, const std::string &,
                     const std::string &report, const std::string &, int index,
                     std::string &value) {
  if (index == 1)
    value = "<" + report + ":" + value + ">";
}

// A value event that changes nothing: the maker then reads every cell the
// general way.
void LeaveValuesAlone(const std::string &, const std::string &, const std::string &,
                      const std::string &, const std::string &, int, std::string &) {}

std::string PackUnits(exchange::ITask &task, const std::vector<int> &records, bool compress,
                      const std::string &leftOut = std::string(),
                      exchange::packages::TRpMakeDataPackage::TCellValueEvent event = nullptr) {
  exchange::packages::TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
  exchange::packages::TRpMakeDataPackage maker;
  maker.Task = &task;
  maker.Units = &units;
  maker.UnitCount = static_cast<int>(records.size());
  maker.CompressBody = compress;
  if (!leftOut.empty())
    maker.OnReportFilter = [leftOut](exchange::IRpReport &report, bool &exclude) {
      exclude = report.GetName() == leftOut;
    };
  maker.OnCellValue = event;
  rtl::TMemoryStream out;
  maker.Write(out);
  return std::string(static_cast<const char *>(out.Memory()), static_cast<std::size_t>(out.Size()));
}

// Every unit-list record of the current period in the order the unit
// report walks them.
std::vector<int> WalkedUnitRecords(exchange::ITask &task) {
  std::vector<int> records;
  exchange::IRpReportData *units = task.GetUnitReport()->GetData();
  for (bool more = units->First(); more; more = units->Next())
    if (units->GetBbq() == task.GetCurrentBbq())
      records.push_back(units->GetRecNo());
  return records;
}

// Forty units appended out of code order, a summary unit sharing a code
// with an enterprise, returns missing here and there and none to three
// rows a unit.
samples::builder::BuiltTask ScatteredTask() {
  samples::builder::BuiltTask task = AccessTask();
  task.units = {{"9000", "汇总局", "", "9"}};
  for (int i = 0; i < 40; ++i) {
    const int code = (i * 17) % 40;
    char text[8];
    std::snprintf(text, sizeof text, "%04d", code);
    task.units.push_back({text, "企业" + std::string(text), "9000", "0"});
  }
  task.units.push_back({"0007", "汇总七", "9000", "9"});
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    const int code = std::stoi(unit.code);
    if (report.name == "DWXX")
      return {unit.name, code % 3 ? "" : "负责" + unit.code};
    if (bbq != AccessPeriod1 || code % 5 == 3)
      return {};
    return {std::to_string(code) + ".25", code % 2 ? "备注," + unit.code : "",
            code % 4 ? "" : "说明\r\n" + unit.code};
  };
  task.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::vector<std::string>> {
    std::vector<std::vector<std::string>> rows;
    const int code = std::stoi(unit.code);
    if (bbq == AccessPeriod1)
      for (int r = 0; r < code % 4; ++r)
        rows.push_back({"纳税人\"" + unit.code + "-" + std::to_string(r), std::to_string(r * 10)});
    return rows;
  };
  return task;
}

// Cells of every kind the tables store, with numbers at their limits,
// texts that need escapes and quotes, and unit names holding a blank or a
// leading quote, which the user line quotes.
samples::builder::BuiltTask KindsTask() {
  samples::builder::BuiltTask task = AccessTask({{"9000", "汇总 局", "", "9"},
                                                 {"0001", "\"甲厂", "9000", "0"},
                                                 {"0002", "乙=厂", "9000", "0"},
                                                 {"0003", "丙厂", "9000", "0"}});
  task.reports.push_back({"LX",
                          "类型",
                          taskmodel::rkFixed,
                          {{"整数", taskmodel::dtInteger, 10, 0, "", ""},
                           {"金额", taskmodel::dtNumeric, 14, 2, "", ""},
                           {"比率", taskmodel::dtNumeric, 12, 4, "", ""},
                           {"件数", taskmodel::dtNumeric, 8, 0, "", ""},
                           {"是否", taskmodel::dtLogical, 1, 0, "", ""},
                           {"日期", taskmodel::dtDate, 8, 0, "", ""},
                           {"说明", taskmodel::dtChar, 16, 0, "", ""}},
                          {}});
  const auto base = task.values;
  task.values = [base](const samples::builder::BuiltReport &report,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::string> {
    if (report.name != "LX")
      return base(report, unit, bbq);
    if (bbq != AccessPeriod1)
      return {};
    if (unit.code == "9000")
      return {"2147483647", "-0.5", "0.0001", "0", "T", "20240131", "a b,\"c\"\td"};
    if (unit.code == "0001")
      return {"-42", "12345678901.34", "-12.3400", "99999999", "F", "", "反斜\\线 中文"};
    if (unit.code == "0002")
      return {"0", "8.50", "0", "-7", "", "19991231", "  前后空格  "};
    return {"", "", "", "", "", "", ""};
  };
  return task;
}

TEST(PackageBytes, PackagesHoldTheBytesTheMakerWroteBefore) {
  AccessSession access{AccessTask()};
  AccessSession scattered{ScatteredTask()};
  AccessSession kindsTask{KindsTask()};
  exchange::ITask &small = access.Access();
  exchange::ITask &many = scattered.Access();
  exchange::ITask &kinds = kindsTask.Access();
  struct Case {
    const char *fixture;
    exchange::ITask &task;
    std::vector<std::string> codes; // empty: every unit as the unit report walks them
    std::string leftOut;
    bool marked = false; // with a value event
  };
  const Case cases[] = {
      {"key-order.txt", small, {"9000", "0001", "0002"}, ""},
      {"reverse-order.txt", small, {"0002", "0001", "9000"}, ""},
      {"twice.txt", small, {"0001", "0001", "0002"}, ""},
      {"scattered.txt", many, {}, ""},
      {"scattered-without-zb.txt", many, {}, "ZB"},
      {"scattered-marked.txt", many, {}, "", true},
      {"kinds.txt", kinds, {}, ""},
      {"kinds-marked.txt", kinds, {"0003", "0001", "9000"}, "DWXX", true},
  };
  for (const Case &c : cases) {
    const std::vector<int> records =
        c.codes.empty() ? WalkedUnitRecords(c.task) : UnitRecords(c.task, c.codes);
    const auto event = c.marked ? MarkSecondCells : nullptr;
    const std::string plain = PackUnits(c.task, records, false, c.leftOut, event);
    EXPECT_EQ(PackageBody(plain), PackageBytesFixture(c.fixture)) << c.fixture;
    const std::string zipped = PackUnits(c.task, records, true, c.leftOut, event);
    const std::string zipHead = zipped.substr(0, zipped.find("</head>\r\n") + 9);
    EXPECT_EQ(InflateBytes(zipped.substr(zipHead.size())), PackageBody(plain)) << c.fixture;
    EXPECT_EQ(zipped.substr(zipHead.size()), ZlibBytes(PackageBody(plain))) << c.fixture;
  }

  // The second period: no returns and no rows, every unit still written.
  small.SetCurrentBbq(AccessPeriod2);
  access.task->Context().CurrentBbq = AccessPeriod2;
  std::vector<int> records;
  exchange::IRpReportData *units = small.GetUnitReport()->GetData();
  for (const char *code : {"9000", "0001", "0002"}) {
    ASSERT_TRUE(units->Locate(AccessPeriod2, code, code == std::string("9000") ? "9" : "0"));
    records.push_back(units->GetRecNo());
  }
  EXPECT_EQ(PackageBody(PackUnits(small, records, false)), PackageBytesFixture("period2.txt"));
}

// A version 1.0 package of the units: its head line and its inflated body;
// the compressed body must be zlib's own bytes for that text.
struct TPackage10Made {
  std::string head, body;
};

TPackage10Made PackUnits10(exchange::ITask &task, const std::filesystem::path &folder,
                           const std::vector<int> &records,
                           exchange::packages::TRpMakeDataPackage::TCellValueEvent event = nullptr,
                           exchange::packages::TPackage10Writer::TAdmitEvent admit = nullptr) {
  exchange::packages::TPackage10Writer writer;
  writer.Task = &task;
  writer.OnCellValue = event;
  writer.Admit = admit;
  const std::string file = fs::FromNative((folder / "BYTES.PAT").string());
  writer.Write(file, records);
  std::ifstream in(fs::ToNative(file), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::size_t at = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
  TPackage10Made made{bytes.substr(0, at), InflateBytes(bytes.substr(at))};
  EXPECT_EQ(bytes.substr(at), ZlibBytes(made.body));
  return made;
}

TEST(PackageBytes, Version10PackagesHoldTheBytesTheWriterWroteBefore) {
  AccessSession access{AccessTask()};
  AccessSession scattered{ScatteredTask()};
  AccessSession kindsTask{KindsTask()};
  exchange::ITask &small = access.Access();
  exchange::ITask &many = scattered.Access();
  exchange::ITask &kinds = kindsTask.Access();
  // Summary units go as base units, every fifth enterprise stays home.
  const exchange::packages::TPackage10Writer::TAdmitEvent admit =
      [](exchange::packages::TPackageUnit &unit, const std::string &) {
        if (unit.BType == "9")
          unit.BType = "0";
        return unit.UserId.back() != '5';
      };
  struct Case {
    const char *fixture;
    AccessSession &session;
    exchange::ITask &task;
    std::vector<std::string> codes; // empty: every unit as the unit report walks them
    bool marked = false;            // with a value event
    bool admitted = false;          // with an admission
    bool balanced = false;          // the balanced view on: fixed cells as the report shows them
  };
  const Case cases[] = {
      {"10-key-order.txt", access, small, {"9000", "0001", "0002"}},
      {"10-reverse-order.txt", access, small, {"0002", "0001", "9000"}},
      {"10-twice.txt", access, small, {"0001", "0001", "0002"}},
      {"10-scattered.txt", scattered, many, {}},
      {"10-scattered-marked.txt", scattered, many, {}, true},
      {"10-scattered-admitted.txt", scattered, many, {}, false, true},
      {"10-kinds.txt", kindsTask, kinds, {}},
      {"10-kinds-marked.txt", kindsTask, kinds, {"0003", "0001", "9000"}, true},
      {"10-kinds-balanced.txt", kindsTask, kinds, {"0003", "0001", "9000"}, false, false, true},
  };
  for (const Case &c : cases) {
    const std::vector<int> records =
        c.codes.empty() ? WalkedUnitRecords(c.task) : UnitRecords(c.task, c.codes);
    c.session.task->Context().BalanceState = c.balanced ? 1 : 0;
    const TPackage10Made made =
        PackUnits10(c.task, c.session.dir.path(), records, c.marked ? MarkSecondCells : nullptr,
                    c.admitted ? admit : nullptr);
    c.session.task->Context().BalanceState = 0;
    EXPECT_EQ(made.body, PackageBytesFixture(c.fixture)) << c.fixture;
    EXPECT_EQ(made.head.substr(0, 11), "<package>\r\n") << c.fixture;
  }

  // The second period: no returns and no rows, every unit still written.
  small.SetCurrentBbq(AccessPeriod2);
  access.task->Context().CurrentBbq = AccessPeriod2;
  std::vector<int> records;
  exchange::IRpReportData *units = small.GetUnitReport()->GetData();
  for (const char *code : {"9000", "0001", "0002"}) {
    ASSERT_TRUE(units->Locate(AccessPeriod2, code, code == std::string("9000") ? "9" : "0"));
    records.push_back(units->GetRecNo());
  }
  EXPECT_EQ(PackUnits10(small, access.dir.path(), records).body,
            PackageBytesFixture("10-period2.txt"));
}

// Number cells whose stored bytes are not a number (another program's
// writing) are written as the value-event path writes them: "err" as an
// empty cell, anything else as it reads.
TEST(PackageBytes, StoredBytesThatAreNoNumberPackAsWithAValueEvent) {
  AccessSession session{AccessTask()};
  exchange::ITask &task = session.Access();
  const std::vector<int> records = UnitRecords(task, {"9000", "0001", "0002"});
  for (const char *stored : {"err", "ERR", "1.2.3", "--5", "**", " 12 "}) {
    for (const char *name : {"ZB", "MX"}) {
      const bool fixed = name == std::string("ZB");
      exchange::IRpReportData *data =
          fixed ? task.GetReportByName(name)->GetData() : task.GetReportByName(name)->GetData2();
      if (fixed)
        ASSERT_TRUE(data->Locate(AccessPeriod1, "0001", "0"));
      else
        ASSERT_TRUE(
            task.GetReportByName(name)->GetData2()->LocateEx(AccessPeriod1, "0001", "0", true) &&
            task.GetReportByName(name)->GetData2()->FirstRow());
      exchange::TRpDataCellInfo cell;
      ASSERT_TRUE(task.GetReportByName(name)->GetDataCellInfo(fixed ? 0 : 1, cell));
      xbase::Code4 clerk;
      xbase::Data4 *other = xbase::d4open(&clerk, data->GetTable()->Handle()->FileName());
      ASSERT_NE(other, nullptr) << clerk.errorText;
      ASSERT_EQ(xbase::d4go(other, data->GetRecNo()), 0);
      xbase::f4assign(xbase::d4field(other, cell.FieldName), stored);
      ASSERT_EQ(xbase::d4flush(other), 0);
      xbase::d4close(other);
    }
    const std::string plain = PackageBody(PackUnits(task, records, false));
    const std::string evented = PackageBody(PackUnits(task, records, false, "", LeaveValuesAlone));
    EXPECT_EQ(plain, evented) << stored;
    EXPECT_EQ(PackUnits10(task, session.dir.path(), records).body,
              PackUnits10(task, session.dir.path(), records, LeaveValuesAlone).body)
        << stored;
    if (std::string(stored) == "err" || std::string(stored) == "ERR") {
      EXPECT_EQ(plain.find(stored), std::string::npos);
    }
  }
}

// Reports whose cells are all numbers, with a long text among them, and a
// variable-length table of numbers only: lines whose values all come
// straight from the record are written as the value-event path writes them,
// in both package versions.
TEST(PackageBytes, LinesOfNumbersOnlyPackAsWithAValueEvent) {
  samples::builder::BuiltTask spec = AccessTask();
  spec.reports.push_back({"SZ",
                          "数字",
                          taskmodel::rkFixed,
                          {{"金额", taskmodel::dtNumeric, 14, 2, "", ""},
                           {"说明", taskmodel::dtMemo, 10, 0, "", ""},
                           {"件数", taskmodel::dtNumeric, 8, 0, "", ""},
                           {"比率", taskmodel::dtNumeric, 12, 4, "", ""}},
                          {}});
  spec.reports.push_back({"SM",
                          "数字明细",
                          taskmodel::rkPlanar,
                          {{"额一", taskmodel::dtNumeric, 14, 2, "", ""},
                           {"额二", taskmodel::dtNumeric, 10, 0, "", ""}},
                          {}});
  const auto values = spec.values;
  spec.values = [values](const samples::builder::BuiltReport &report,
                         const samples::builder::BuiltUnit &unit,
                         const std::string &bbq) -> std::vector<std::string> {
    if (report.name != "SZ")
      return values(report, unit, bbq);
    if (unit.code == "0001")
      return {"-12345.60", "长说明", "7", "0.0125"};
    if (unit.code == "0002")
      return {"0", "", "-99999999", "1"};
    return {"", "", "", ""}; // nulls: no number read straight
  };
  const auto rows = spec.planarRows;
  spec.planarRows = [rows](const samples::builder::BuiltReport &report,
                           const samples::builder::BuiltUnit &unit,
                           const std::string &bbq) -> std::vector<std::vector<std::string>> {
    if (report.name != "SM")
      return rows(report, unit, bbq);
    if (unit.code == "9000")
      return {};
    return {{"1.50", "2"}, {"-0.25", "0"}, {"", "3"}};
  };
  AccessSession session{spec};
  exchange::ITask &task = session.Access();
  const std::vector<int> records = UnitRecords(task, {"9000", "0001", "0002"});
  const std::string plain = PackageBody(PackUnits(task, records, false));
  EXPECT_EQ(plain, PackageBody(PackUnits(task, records, false, "", LeaveValuesAlone)));
  EXPECT_NE(plain.find("<report name=SZ type=basic shtag=>\r\n-12345.6,,7,0.0125,\r\n"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("<report name=SM type=planar>\r\n1.5,2,"), std::string::npos) << plain;
  const std::string plain10 = PackUnits10(task, session.dir.path(), records).body;
  EXPECT_EQ(plain10, PackUnits10(task, session.dir.path(), records, LeaveValuesAlone).body);
  EXPECT_NE(plain10.find("reportName=SZ\r\n-12345.6,"), std::string::npos) << plain10;
  EXPECT_NE(plain10.find("reportName=SM\r\n1.5,2,"), std::string::npos) << plain10;
}

// Version 1.0 lines made from the record's bytes hold what the value-event
// path writes: a memo far longer than its field, texts that need escapes
// and quotes (a GBK character whose second byte is "\\" among them), blank
// and null cells, and rows whose check tag, total flag and option go in
// unescaped.
TEST(PackageBytes, Version10LinesReadFromTheRecordPackAsWithAValueEvent) {
  AccessSession session{AccessTask()};
  exchange::ITask &task = session.Access();
  std::string memo;
  for (int i = 0; i < 300; ++i)
    memo += "第" + std::to_string(i) + "行,\"引\"\\\xB1\x5C\r\n";
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  zb->SetValue(1, "a,b");
  zb->SetValue(2, memo);
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0002", "0"));
  zb->SetValue(0, "-0.5");
  zb->SetValue(1, "");
  exchange::IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0001", "0", true) && mx->FirstRow());
  mx->SetShTag(",");
  mx->SetOption("10");
  mx->SetValue(0, "c\\d\r\ne");
  ASSERT_TRUE(mx->NextRow());
  mx->SetIshj("1");
  mx->SetValue(1, "");
  const std::vector<int> records = UnitRecords(task, {"9000", "0001", "0002", "0001"});
  const std::string plain = PackUnits10(task, session.dir.path(), records).body;
  EXPECT_EQ(plain, PackUnits10(task, session.dir.path(), records, LeaveValuesAlone).body);
  std::string escaped;
  for (int i = 0; i < 300; ++i)
    escaped += "第" + std::to_string(i) + "行,\"\"引\"\"\\\\\xB1\x5C\x5C\\r\\n";
  EXPECT_NE(plain.find("reportName=ZB\r\n100.5,\"a,b\",\"" + escaped + "\",\r\n"),
            std::string::npos)
      << plain.substr(0, 2000);
  EXPECT_NE(plain.find("reportName=ZB\r\n-0.5,,,\r\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("reportName=MX\r\nc\\\\d\\r\\ne,10,,,0,10\r\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("\r\n纳税人乙,,,1,\r\nend of MX\r\n"), std::string::npos) << plain;
}

// Number cells of every width and places count holding every kind of
// stored bytes (another program's writing): zeros, numbers below 1, a
// minus zero, leading zeros, control bytes, 15 and 16 digits, a full
// field, no number at all, a null cell), and rows whose check tag and
// option hold blanks and control bytes: the lines a version 1.0 package
// makes from the record's bytes are what the value-event path writes.
TEST(PackageBytes, Version10NumbersOfEveryStoredShapePackAsWithAValueEvent) {
  samples::builder::BuiltTask spec = AccessTask();
  samples::builder::BuiltReport shapes{"XS", "形状", taskmodel::rkFixed, {}, {}};
  const std::pair<int, int> widths[] = {{3, 1},  {10, 1}, {12, 3}, {14, 2}, {16, 8},
                                        {17, 2}, {20, 6}, {10, 8}, {16, 4}, {11, 5}};
  for (const auto &[width, places] : widths)
    shapes.rows.push_back({"数" + std::to_string(width) + "_" + std::to_string(places),
                           taskmodel::dtNumeric, width, places, "", ""});
  spec.reports.push_back(shapes);
  const auto values = spec.values;
  spec.values = [values](const samples::builder::BuiltReport &report,
                         const samples::builder::BuiltUnit &unit,
                         const std::string &bbq) -> std::vector<std::string> {
    if (report.name != "XS")
      return values(report, unit, bbq);
    return std::vector<std::string>(10, "1.5");
  };
  AccessSession session{spec};
  exchange::ITask &task = session.Access();
  const std::vector<int> records = UnitRecords(task, {"9000", "0001", "0002"});
  exchange::IRpReportData *xs = task.GetReportByName("XS")->GetData();
  ASSERT_TRUE(xs->Locate(AccessPeriod1, "0001", "0"));
  const int xsRecord = xs->GetRecNo();
  exchange::IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0001", "0", true) && mx->FirstRow());
  const int mxRecord = mx->GetRecNo();
  // Each stored text right-aligned in every number field (its last bytes
  // where it is wider), the check tag and option as they come.
  const std::string stored[] = {"",
                                "0",
                                "-0",
                                "0.0",
                                "-0.00",
                                "0.00000000",
                                "0.25",
                                "-0.25",
                                "0.0001",
                                "-0.0001",
                                "0.00001",
                                "007.50",
                                "12.50",
                                "-12.5",
                                "10.00000000",
                                "9.99999999",
                                "1234567890123.45",
                                "12345678901234.5",
                                "123456789012345.6",
                                "99999999999999999999",
                                "1.2.3",
                                "abc",
                                "\x01\x01"
                                "5.5",
                                std::string("5.5\0", 4),
                                "- 5.5",
                                "+5.5",
                                ".5",
                                "5."};
  for (const std::string &text : stored) {
    // The lines as the general reading makes them from the stored bytes:
    // each value's general text, encoded; a row's columns as they read.
    std::string expected[2];
    xbase::Code4 clerk;
    for (int r = 0; r < 2; ++r) {
      exchange::IRpReportData *data = r == 0 ? xs : mx;
      exchange::IRpReport &report = *task.GetReportByName(r == 0 ? "XS" : "MX");
      xbase::Data4 *other = xbase::d4open(&clerk, data->GetTable()->Handle()->FileName());
      ASSERT_NE(other, nullptr) << clerk.errorText;
      ASSERT_EQ(xbase::d4go(other, r == 0 ? xsRecord : mxRecord), 0);
      for (int f = 1; f <= xbase::d4numFields(other); ++f) {
        xbase::Field4 *field = xbase::d4fieldJ(other, f);
        std::string bytes = text;
        if (field->type == 'N') {
          const std::size_t width = static_cast<std::size_t>(field->len);
          bytes = bytes.size() >= width ? bytes.substr(bytes.size() - width)
                                        : std::string(width - bytes.size(), ' ') + bytes;
        } else if (field->name == "SHTAG" || field->name == "OPTION") {
          bytes = text.substr(0, std::min<std::size_t>(text.size(), std::size_t(field->len)));
        } else {
          continue;
        }
        ASSERT_EQ(other->AssignBytes(*field, bytes), 0) << field->name;
      }
      // A null cell among them, holding a number as another program may
      // leave it (written over the file's bytes below).
      xbase::Field4 *last = xbase::d4fieldJ(other, xbase::d4numFields(other));
      if (text.empty()) {
        ASSERT_EQ(other->AssignNull(*last), 0);
      }
      const std::string file = other->NativeFileName();
      const std::streamoff lastAt =
          other->HeaderLength() +
          std::streamoff(xbase::d4recWidth(other)) * ((r == 0 ? xsRecord : mxRecord) - 1) +
          last->offset + last->len - 4;
      for (int i = 0; i < report.GetDataCellCount(); ++i) {
        exchange::TRpDataCellInfo info;
        ASSERT_TRUE(report.GetDataCellInfo(i, info));
        expected[r] += exchange::packages::EncodePackage10Value(
                           common::FieldToText(xbase::d4field(other, info.FieldName))) +
                       ",";
      }
      if (r == 1)
        for (const char *name : {"SHTAG", "ISHJ", "OPTION"}) {
          if (name != std::string("SHTAG"))
            expected[r] += ",";
          common::AppendFieldText(expected[r], xbase::d4field(other, name));
        }
      ASSERT_EQ(xbase::d4flush(other), 0);
      xbase::d4close(other);
      if (text.empty()) {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(lastAt);
        bytes.write("2.50", 4);
        ASSERT_TRUE(bytes.good());
      }
    }
    const std::string plain = PackUnits10(task, session.dir.path(), records).body;
    const std::size_t unit = plain.find("userid=0001;");
    ASSERT_NE(unit, std::string::npos);
    EXPECT_NE(plain.find("reportName=XS\r\n" + expected[0] + "\r\n", unit), std::string::npos)
        << testing::PrintToString(expected[0]) << "\n"
        << plain.substr(unit, 400);
    EXPECT_NE(plain.find("reportName=MX\r\n" + expected[1] + "\r\n", unit), std::string::npos)
        << testing::PrintToString(expected[1]) << "\n"
        << plain.substr(unit, 400);
    EXPECT_EQ(plain, PackUnits10(task, session.dir.path(), records, LeaveValuesAlone).body)
        << testing::PrintToString(text);
  }
}

// A value event that makes each second cell a few kilobytes of text deflate
// cannot shrink much, so that a package's body is many blocks.
void LengthenSecondCells(const std::string &, const std::string &unit, const std::string &,
                         const std::string &report, const std::string &, int index,
                         std::string &value) {
  if (index != 1)
    return;
  unsigned seed = static_cast<unsigned>(std::hash<std::string>()(unit + report));
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    value += static_cast<char>('a' + (seed >> 16) % 26);
  }
}

// Each unit's part of a package's data, by the line that opens it (a
// unit's own line, unique in a period): from one opening line to the next,
// or to the end of the data.
std::map<std::string, std::string> UnitParts(const std::string &body, const std::string &opening) {
  const std::size_t from = body.find("<data>\r\n") + 8, to = body.find("</data>\r\n");
  std::map<std::string, std::string> parts;
  for (std::size_t at = body.find(opening, from); at < to;) {
    std::size_t next = body.find("\r\n" + opening, at);
    next = next == std::string::npos || next > to ? to : next + 2;
    const std::string part = body.substr(at, next - at);
    parts[part.substr(0, part.find("\r\n"))] = part;
    at = next;
  }
  return parts;
}

// A few units of many: every table is sought unit by unit instead of
// listed, which a package of every unit does. Each unit's part must be
// what the package of every unit holds for it, whatever the order, with
// returns missing, records deleted, a summary unit sharing a code with an
// enterprise and several rows of one unit in the variable-length table.
TEST(PackageBytes, UnitsSoughtOneByOnePackAsTheSameUnitsListed) {
  AccessSession scattered{ScatteredTask()};
  exchange::ITask &task = scattered.Access();
  // 0022 has a return and two rows, 0002 two rows, 0033 no return.
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0022", "0"));
  zb->Delete();
  exchange::IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0002", "0", true) && mx->FirstRow());
  mx->Delete();

  const std::vector<int> every = WalkedUnitRecords(task);
  std::vector<int> few;
  exchange::IRpReportData *units = task.GetUnitReport()->GetData();
  for (const char *code : {"0033", "0007", "0022", "0002", "0000"})
    for (const int record : every) {
      ASSERT_TRUE(units->GotoRecNo(record));
      if (units->GetUserId() == code)
        few.push_back(record);
    }
  ASSERT_EQ(few.size(), 6U) << "0007 is an enterprise and a summary";
  for (int r = 0; r < task.GetReportCount(); ++r)
    ASSERT_LT(static_cast<long>(few.size()) * 2,
              task.GetReport(r)->GetData()->GetTable()->KnownRecordCount())
        << task.GetReport(r)->GetName() << " would be listed";

  struct Version {
    const char *opening;
    std::function<std::string(const std::vector<int> &)> pack;
  };
  const Version versions[] = {
      {"<user id=",
       [&](const std::vector<int> &records) {
         return PackageBody(PackUnits(task, records, false));
       }},
      {"userid=",
       [&](const std::vector<int> &records) {
         return PackUnits10(task, scattered.dir.path(), records).body;
       }},
  };
  for (const Version &version : versions) {
    const std::map<std::string, std::string> listed =
        UnitParts(version.pack(every), version.opening);
    const std::string sought = version.pack(few);
    const std::map<std::string, std::string> parts = UnitParts(sought, version.opening);
    ASSERT_EQ(parts.size(), few.size()) << sought;
    for (const auto &[opening, part] : parts) {
      ASSERT_TRUE(listed.count(opening)) << opening;
      EXPECT_EQ(part, listed.at(opening)) << opening;
    }
    // In the order asked for, not the index's.
    EXPECT_LT(sought.find(version.opening + std::string("0033")),
              sought.find(version.opening + std::string("0000")));
  }
}

// Another clerk changes the rows of units a package of many units has not
// reached yet, after it listed their table: a row's value rewritten, a row
// deleted, a row given to a unit that had none. They pack as the clerk left
// them, as a package made afterwards holds them. The unit lines take the
// columns as the records hold them: blanks around a name, a GBK name whose
// second byte is a backslash, an empty parent.
TEST(PackageBytes, RowsAnotherClerkChangesAfterTheListingPackAsTheClerkLeftThem) {
  AccessSession scattered{ScatteredTask()};
  exchange::ITask &task = scattered.Access();
  exchange::IRpReportData *units = task.GetUnitReport()->GetData();
  const struct {
    const char *code, *name, *upId;
  } columns[] = {{"0001", "  企业 一\t ", " 9000"}, {"0003", "\xB1\x5C厂", ""}, {"0010", "", ""}};
  for (const auto &unit : columns) {
    ASSERT_TRUE(units->Locate(AccessPeriod1, unit.code, "0")) << unit.code;
    units->SetUserName(unit.name);
    units->SetUpId(unit.upId);
  }
  units->GetTable()->Flush();
  // Every unit twice: more than half the unit list's records of both
  // periods, the tables are listed.
  const std::vector<int> once = WalkedUnitRecords(task);
  std::vector<int> every = once;
  every.insert(every.end(), once.begin(), once.end());
  ASSERT_GT(static_cast<long>(every.size()) * 2, units->GetTable()->KnownRecordCount());

  // Units near the end of the walk: one of two rows or more, one of none.
  std::string many, none;
  for (auto record = every.rbegin(); record != every.rend(); ++record) {
    ASSERT_TRUE(units->GotoRecNo(*record));
    const std::string code = units->GetUserId();
    if (units->GetBType() != "0")
      continue;
    if (many.empty() && std::stoi(code) % 4 >= 2)
      many = code;
    if (none.empty() && std::stoi(code) % 4 == 0)
      none = code;
  }
  ASSERT_FALSE(many.empty() || none.empty());
  exchange::IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
  exchange::TRpDataCellInfo name;
  ASSERT_TRUE(task.GetReportByName("MX")->GetDataCellInfo(0, name));
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, many, "0", true) && mx->FirstRow());
  const long rewritten = mx->GetRecNo();
  ASSERT_TRUE(mx->NextRow());
  const long deleted = mx->GetRecNo();
  ASSERT_FALSE(mx->LocateEx(AccessPeriod1, none, "0", true) && mx->FirstRow());
  const std::string file = mx->GetTable()->Handle()->FileName();

  testsupport::StopProgress progress;
  progress.OnStep = [&] {
    if (progress.steps != 1)
      return;
    xbase::Code4 clerk;
    xbase::Data4 *other = xbase::d4open(&clerk, file);
    ASSERT_NE(other, nullptr) << clerk.errorText;
    ASSERT_EQ(xbase::d4go(other, rewritten), 0);
    xbase::f4assign(xbase::d4field(other, name.FieldName), "改过的行");
    ASSERT_EQ(xbase::d4go(other, deleted), 0);
    ASSERT_EQ(xbase::d4delete(other), 0);
    ASSERT_EQ(xbase::d4appendStart(other, 0), 0);
    ASSERT_EQ(xbase::d4blank(other), 0);
    xbase::f4assign(xbase::d4field(other, "BBQ"), AccessPeriod1);
    xbase::f4assign(xbase::d4field(other, "USERID"), none);
    xbase::f4assign(xbase::d4field(other, "BTYPE"), "0");
    xbase::f4assign(xbase::d4field(other, name.FieldName), "新给的行");
    ASSERT_EQ(xbase::d4append(other), 0);
    ASSERT_EQ(xbase::d4flush(other), 0);
    xbase::d4close(other);
  };
  exchange::packages::TPackage10Writer writer;
  writer.Task = &task;
  writer.Progress = &progress;
  const std::string path = fs::FromNative((scattered.dir.path() / "CLERK.PAT").string());
  writer.Write(path, every);
  ASSERT_GT(progress.steps, 1);
  std::ifstream in(fs::ToNative(path), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string body =
      InflateBytes(bytes.substr(bytes.find("\r\n", bytes.find("\r\n") + 2) + 2));
  EXPECT_EQ(body, PackUnits10(task, scattered.dir.path(), every).body);
  EXPECT_NE(body.find("改过的行"), std::string::npos);
  EXPECT_NE(body.find("新给的行"), std::string::npos);
  EXPECT_NE(body.find("userid=0001;username=企业 一;bbq=" + std::string(AccessPeriod1) +
                      ";btype=0;upid= 9000\r\n"),
            std::string::npos)
      << body.substr(0, 3000);
}

// A target that refuses to grow past a size.
class PackageFullTarget : public rtl::TMemoryStream {
public:
  explicit PackageFullTarget(std::int64_t room) : room_(room) {}
  std::int64_t Write(const void *buffer, std::int64_t count) override {
    if (Size() + count > room_)
      throw rtl::EWriteError("磁盘空间不足");
    return TMemoryStream::Write(buffer, count);
  }

private:
  std::int64_t room_;
};

// The body is deflated on its own thread while the lines are made: the
// bytes are still zlib's, and a stop (of either version's maker) or a
// failed write on either side ends the pack with its own message and
// leaves no file.
TEST(PackageBytes, ABodyDeflatedBesideTheLinesIsZlibsAndAStopOrFailureLeavesNoPackage) {
  AccessSession scattered{ScatteredTask()};
  exchange::ITask &task = scattered.Access();
  const std::vector<int> records = WalkedUnitRecords(task);
  const std::string plain = PackUnits(task, records, false, "", LengthenSecondCells);
  ASSERT_GT(plain.size(), 500000U);
  const std::string zipped = PackUnits(task, records, true, "", LengthenSecondCells);
  const std::size_t head = zipped.find("</head>\r\n") + 9;
  EXPECT_EQ(zipped.substr(head), ZlibBytes(PackageBody(plain)));

  const auto maker = [&](exchange::packages::TBmlistBbhIterator &units) {
    auto made = std::make_unique<exchange::packages::TRpMakeDataPackage>();
    made->Task = &task;
    made->Units = &units;
    made->UnitCount = static_cast<int>(records.size());
    made->OnCellValue = LengthenSecondCells;
    return made;
  };
  // Stopped by the clerk half-way, in a package file and in a whole file.
  for (const char *name : {"STOP.WDT", "STOP.CDT"}) {
    exchange::packages::TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
    auto made = maker(units);
    testsupport::StopProgress progress;
    progress.OnStep = [&progress] {
      if (progress.steps == 30)
        throw rtl::ECancelException();
    };
    made->Progress = &progress;
    const std::string file = (scattered.dir.path() / name).string();
    EXPECT_THROW(made->SaveToFile(fs::FromNative(file)), rtl::ECancelException) << name;
    EXPECT_FALSE(std::filesystem::exists(file)) << name;
  }
  // A version 1.0 package stopped half-way, its body deflated beside it.
  {
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    writer.OnCellValue = LengthenSecondCells;
    testsupport::StopProgress progress;
    progress.OnStep = [&progress] {
      if (progress.steps == 30)
        throw rtl::ECancelException();
    };
    writer.Progress = &progress;
    const std::string file = (scattered.dir.path() / "STOP.PAT").string();
    EXPECT_THROW(writer.Write(fs::FromNative(file), records), rtl::ECancelException);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // The target full at the start of the body, in its middle, and at the end.
  for (const std::int64_t room :
       {static_cast<std::int64_t>(head) + 1, static_cast<std::int64_t>(zipped.size() / 2),
        static_cast<std::int64_t>(zipped.size() - 1)}) {
    exchange::packages::TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
    auto made = maker(units);
    PackageFullTarget target(room);
    try {
      made->Write(target);
      ADD_FAILURE() << "a full target went unnoticed at " << room;
    } catch (const rtl::EWriteError &e) {
      EXPECT_EQ(e.Message, "磁盘空间不足") << room;
    }
  }
}

} // namespace
} // namespace exchangetest

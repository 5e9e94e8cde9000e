// Loading a submission that one builder-made installation packed into
// another: records overwritten or appended, rows replaced, and a cut or
// damaged package leaving every table file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/text/name_value_text.h"
#include "exchange/access/task_access.h"
#include "exchange/load/package_loader.h"
#include "exchange/load/store_batch.h"
#include "exchange/load/text_loader.h"
#include "exchange/load/unit_key_bounds.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/index4.h"
#include "taskmodel/context/task_context.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/load_fixture.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/zlib_bytes.h"
#include "tests/support/held_table.h"
#include "tests/support/run_command.h"
#include "units/logs/unit_logs.h"

namespace exchangetest {
namespace {

using exchange::IRpReportData;
using exchange::IRpReportData2;
using exchange::load::TSombrinLoadData;

std::string Bytes(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct PackageLoad : ::testing::Test {
  // The lower level: the builder's task whose enterprise 0001 changed
  // its return; the upper level holds the summary unit and 0001 only.
  AccessSession lower{AccessTask()};
  AccessSession upper{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
  std::string file = fs::FromNative((lower.dir.path() / "L.PAT").string());

  void SetUp() override {
    exchange::ITask &task = lower.Access();
    IRpReportData *zb = task.GetReportByName("ZB")->GetData();
    ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    zb->SetValue(0, "777");
    zb->SetValue(1, "新,\"备注\"");
    IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
    ASSERT_TRUE(mx->Locate(AccessPeriod1, "0001", "0"));
    mx->DeleteUnitRows();
    ASSERT_TRUE(mx->AppendRow(AccessPeriod1, "0001", "0"));
    mx->SetValue(0, "新纳税人");
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    std::vector<int> records;
    IRpReportData *units = task.GetUnitReport()->GetData();
    for (const char *code : {"0001", "0002"}) {
      ASSERT_TRUE(units->Locate(AccessPeriod1, code, "0"));
      records.push_back(units->GetRecNo());
    }
    ASSERT_EQ(writer.Write(file, records), 2);
  }

  bool Load(const std::string &package) {
    TSombrinLoadData loader;
    loader.SetTask(&upper.Access());
    bool goOn = false;
    loader.BeginPackage(package, &upper.Access(), goOn);
    return loader.LoadFile(nullptr, package);
  }

  // The same units as a ".WDT" package.
  std::string Make30(bool compress) {
    const std::string path = fs::FromNative((lower.dir.path() / "L.WDT").string());
    SavePackage30(lower.Access(), {"0001", "0002"}, path, compress);
    return path;
  }

  struct Damage {
    const char *what;
    std::string bytes, message;
  };
  // Each damaged package, written to `damaged`, is refused with its message
  // and leaves every file of the upper task as it was.
  template <std::size_t N>
  void ExpectRefused(const Damage (&cases)[N], const std::string &damaged, bool located) {
    const auto before = TaskFiles(upper.folder);
    for (const Damage &c : cases) {
      std::ofstream(fs::ToNative(damaged), std::ios::binary | std::ios::trunc) << c.bytes;
      try {
        Load(damaged);
        ADD_FAILURE() << c.what << ": reported as loaded";
      } catch (const rtl::Exception &e) {
        if (!located)
          EXPECT_EQ(e.Message, c.message) << c.what;
        else
          EXPECT_TRUE(e.Message.starts_with("数据包 " + damaged + " 第") &&
                      e.Message.ends_with("行：" + c.message))
              << c.what << ": " << e.Message;
      }
      EXPECT_TRUE(TaskFiles(upper.folder) == before) << c.what << ": a table changed";
    }
  }

  // What a loaded package of 0001 and 0002 leaves in the task.
  void ExpectUnitsAsTheLowerLevelHoldsThem(exchange::ITask &task) {
    for (const char *unit : {"0001", "0002"})
      EXPECT_EQ(UnitValues(task, unit), UnitValues(lower.Access(), unit)) << unit;
    EXPECT_EQ(UnitRowNames(task, "0001"), (std::vector<std::string>{"新纳税人/0"}))
        << "the unit's old rows are replaced";
    IRpReportData *units = task.GetUnitReport()->GetData();
    ASSERT_TRUE(units->Locate(AccessPeriod1, "0002", "0")) << "a new unit is appended";
    EXPECT_EQ(units->GetUserName(), "乙厂");
    EXPECT_EQ(units->GetUpId(), "9000");
    EXPECT_EQ(units->GetOption().substr(1), "1") << "marked as loaded";
  }

  // The units 0001 and 0002 as a text package of a "KT" task.
  std::string MakeText() {
    const std::string path = fs::FromNative((lower.dir.path() / "KT24019000.txt").string());
    exchange::packages::TPackage10Writer writer;
    writer.Task = &lower.Access();
    EXPECT_EQ(writer.WriteText(path, UnitRecords(lower.Access(), {"0001", "0002"})), 2);
    upper.task->Options().TaskTag = "KT";
    return path;
  }

  // The package's head and its inflated body.
  std::pair<std::string, std::string> Parts() {
    const std::string bytes = Bytes(fs::ToNative(file));
    const std::size_t body = bytes.find("\r\n", 11) + 2;
    return {bytes.substr(0, body), InflateBytes(bytes.substr(body))};
  }
};

TEST_F(PackageLoad, ASubmissionOverwritesRecordsReplacesRowsAndAddsUnits) {
  // The replaced rows are packed away once the package's units are stored,
  // however few they are, and the units stored before the pack stay found.
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(upper.Access().GetReportByName("MX")->GetData()->GetTable()->RecordCount(), 1)
      << "the old rows are packed away";
  exchange::ITask &task = upper.Access();
  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(0), "777");
  EXPECT_EQ(zb->GetValue(1), "新,\"备注\"");
  ExpectUnitsAsTheLowerLevelHoldsThem(task);
  IRpReportData *units = task.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0002", "0"));
  EXPECT_EQ(units->GetShTag(), "1");
  EXPECT_EQ(units->GetOption(), " 1");
  EXPECT_EQ(task.GetReportByName("DWXX")->GetData()->GetRecordCount(), 5)
      << "two units in two periods and the new one";
}

// The rows python3-dbf reads in a report's table for the first period's
// units (0001 and 0002 unless named), without the flag columns a load sets
// itself.
std::vector<std::string>
PeerRowsOfSentUnits(exchange::ITask &task, const std::string &report, std::size_t flagColumns,
                    const std::vector<std::string> &units = {"0001", "0002"}) {
  const std::string table = task.GetReportByName(report)->GetData()->GetTable()->FileName();
  std::vector<std::string> rows;
  std::istringstream lines(testsupport::DbfPeerOutput("dbf", fs::ToNative(table)));
  for (std::string line; std::getline(lines, line);) {
    const auto isSent = [&](const std::string &unit) {
      const std::string key = std::string(AccessPeriod1) + "|" + unit;
      return line.starts_with(key) && line.size() > key.size() &&
             (line[key.size()] == ' ' || line[key.size()] == '|');
    };
    if (line.starts_with("*") || std::none_of(units.begin(), units.end(), isSent))
      continue;
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t bar = line.find('|', at);
      fields.push_back(line.substr(at, bar - at));
      if (bar == std::string::npos)
        break;
      at = bar + 1;
    }
    std::string kept;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (i < 3 || i >= 3 + flagColumns)
        kept += fields[i] + "|";
    rows.push_back(kept);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Either version of the package, loaded into a task of its own.
TEST_F(PackageLoad, LoadedTablesHoldWhatWasSentAsAnotherProgramReadsThem) {
  for (const bool version30 : {false, true}) {
    SCOPED_TRACE(version30 ? "WDT" : "PAT");
    AccessSession fresh{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
    TSombrinLoadData loader;
    loader.SetTask(&fresh.Access());
    const std::string package = version30 ? Make30(true) : file;
    bool goOn = false;
    loader.BeginPackage(package, &fresh.Access(), goOn);
    ASSERT_TRUE(loader.LoadFile(nullptr, package));
    // OPTION and SHTAG, and the total-row flag of variable-length rows, are
    // the load's own marks.
    for (const auto &[report, flags] : {std::pair<const char *, std::size_t>{"ZB", 2}, {"MX", 3}}) {
      const std::vector<std::string> sent = PeerRowsOfSentUnits(lower.Access(), report, flags);
      EXPECT_FALSE(sent.empty()) << report;
      EXPECT_EQ(PeerRowsOfSentUnits(fresh.Access(), report, flags), sent) << report;
    }
  }
}

// A package's units arrive in any order, beside units the tables hold and
// after them, one of them twice: each is stored once, with the values and
// rows of its last block, and every index agrees with its table.
TEST(UnitStore, EachUnitIsStoredOnceWhereverItsKeyFallsBesideTheHeldOnes) {
  const std::vector<std::string> codes = {"0001", "0002", "0003", "0004", "0005"};
  samples::builder::BuiltTask lowerSpec = AccessTask({{"9000", "汇总局", "", "9"},
                                                      {"0001", "甲厂", "9000", "0"},
                                                      {"0002", "乙厂", "9000", "0"},
                                                      {"0003", "丙厂", "9000", "0"},
                                                      {"0004", "丁厂", "9000", "0"},
                                                      {"0005", "戊厂", "9000", "0"}});
  lowerSpec.values = [](const samples::builder::BuiltReport &report,
                        const samples::builder::BuiltUnit &unit,
                        const std::string &) -> std::vector<std::string> {
    if (report.name == "DWXX")
      return {unit.name, "负责" + unit.code};
    return {unit.code.substr(3) + ".5", "备注" + unit.code, ""};
  };
  lowerSpec.planarRows = [](const samples::builder::BuiltReport &,
                            const samples::builder::BuiltUnit &unit,
                            const std::string &) -> std::vector<std::vector<std::string>> {
    return {{"纳税人" + unit.code, "1"}, {"第二" + unit.code, "2"}};
  };
  AccessSession lower{lowerSpec};
  // The upper level holds 0003 of this period only: 0004 and 0005 sort
  // after every key its tables hold, 0001 and 0002 before.
  samples::builder::BuiltTask upperSpec = AccessTask({{"0003", "丙厂", "9000", "0"}});
  upperSpec.periods = {AccessPeriod1};
  upperSpec.planarRows = [](const samples::builder::BuiltReport &,
                            const samples::builder::BuiltUnit &,
                            const std::string &) -> std::vector<std::vector<std::string>> {
    return {{"旧行", "9"}};
  };
  const std::vector<std::string> sent = {"0004", "0001", "0005", "0003", "0005", "0002"};
  for (const char *kind : {"PAT", "WDT"}) {
    SCOPED_TRACE(kind);
    AccessSession upper{upperSpec};
    exchange::ITask &task = upper.Access();
    const std::string package =
        fs::FromNative((lower.dir.path() / (std::string("K.") + kind)).string());
    if (kind == std::string("PAT")) {
      exchange::packages::TPackage10Writer writer;
      writer.Task = &lower.Access();
      ASSERT_EQ(writer.Write(package, UnitRecords(lower.Access(), sent)),
                static_cast<int>(sent.size()));
    } else {
      SavePackage30(lower.Access(), sent, package, true);
    }
    TSombrinLoadData loader;
    loader.SetTask(&task);
    bool goOn = false;
    loader.BeginPackage(package, &task, goOn);
    ASSERT_TRUE(loader.LoadFile(nullptr, package));

    for (const std::string &code : codes)
      EXPECT_EQ(UnitValues(task, code), UnitValues(lower.Access(), code)) << code;
    for (const auto &[report, flags] : {std::pair<const char *, std::size_t>{"ZB", 2}, {"MX", 3}})
      EXPECT_EQ(PeerRowsOfSentUnits(task, report, flags, codes),
                PeerRowsOfSentUnits(lower.Access(), report, flags, codes))
          << report << ": one record or two rows for each unit";
    EXPECT_EQ(PeerRowsOfSentUnits(task, "DWXX", 3, codes).size(), codes.size());
    for (int r = 0; r < task.GetReportCount(); ++r) {
      xbase::Data4 *table = task.GetReport(r)->GetData()->GetTable()->Handle();
      EXPECT_EQ(table->Index()->Check(), 0) << task.GetReport(r)->GetName();
    }
  }
}

// The store pass seeks only where a unit may be held: above the greatest
// key it knows of, and on a tag keyed on the unit first. A record appended
// behind its back, or another tag selected, makes it look again.
TEST(UnitStore, KeyBoundsAnswerOnlyWhatTheTableCannotHold) {
  samples::builder::BuiltTask spec = AccessTask({{"0003", "丙厂", "", "0"}});
  spec.periods = {AccessPeriod1};
  AccessSession upper{spec};
  exchange::ITask &task = upper.Access();
  const auto key = [&](const char *code) {
    return taskmodel::MakeUnitKey(AccessPeriod1, code, "0", task.GetUserIdLength());
  };
  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  exchange::load::TUnitKeyBounds bounds;
  struct Case {
    const char *code;
    bool lacks;
  } held[] = {{"0003", false}, {"0001", false}, {"0004", true}};
  for (const Case &c : held)
    EXPECT_EQ(bounds.Lacks(*zb, key(c.code)), c.lacks) << c.code;
  EXPECT_FALSE(bounds.Lacks(*zb, "short")) << "a key of another length";

  zb->Append(AccessPeriod1, "0005", "0", "戊厂"); // not told
  EXPECT_FALSE(bounds.Lacks(*zb, key("0005")));
  EXPECT_TRUE(bounds.Lacks(*zb, key("0006")));
  zb->Append(AccessPeriod1, "0006", "0", "己厂");
  bounds.Appended(*zb, key("0006"));
  EXPECT_FALSE(bounds.Lacks(*zb, key("0006")));
  EXPECT_TRUE(bounds.Lacks(*zb, key("0007")));
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0006", "0"));
  zb->Delete();
  EXPECT_FALSE(bounds.Lacks(*zb, key("0006"))) << "a deleted key is sought";

  IRpReportData *units = task.GetUnitReport()->GetData();
  EXPECT_TRUE(bounds.Lacks(*units, key("0009")));
  units->UseTreeIndex();
  EXPECT_FALSE(bounds.Lacks(*units, key("0009"))) << "the tree tag is not keyed on the unit";
  units->UseMainIndex();
  EXPECT_TRUE(bounds.Lacks(*units, key("0009")));
}

// A package line longer than any record can make is refused when the
// bound is reached.
const std::string kLineTooLong = "数据中的一行超过了1048576字节的上限";

TEST_F(PackageLoad, ACutOrDamagedPackageLeavesEveryTableAsItWas) {
  const auto [head, body] = Parts();
  const std::string zipped = ZlibBytes(body);
  auto replaced = [&body = body](const std::string &from, const std::string &to) {
    std::string text = body;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string plainHead = head.substr(0, head.find("format=bin")) + "format=txt" +
                                head.substr(head.find("format=bin") + 10);
  const Damage cases[] = {
      {"cut in its last unit", head + zipped.substr(0, zipped.size() - 12),
       "数据包的压缩数据已损坏或不完整"},
      {"without its closing line", plainHead + replaced("</package>\r\n", ""), "Eof"},
      {"the last unit not closed", plainHead + replaced("end of 0002\r\n", ""), "Eof"},
      {"a report of an unknown type", plainHead + replaced("reportType=planar", "reportType=grid"),
       "Unsurported report type :grid"},
      {"another version", "x\r\n<package>\r\nid=quill mark data package version 9.0\r\n" + zipped,
       "非法数据包！"},
      {"a line past the bound",
       head + ZlibBytes(
                  replaced("end of 0002\r\n", std::string(3 << 20, '1') + "\r\nend of 0002\r\n")),
       kLineTooLong},
      {"a head line past the bound", "<package>\r\n" + std::string(3 << 20, 'h') + "\r\n" + zipped,
       kLineTooLong},
  };
  const std::string damaged = fs::FromNative((lower.dir.path() / "D.PAT").string());
  const auto before = TaskFiles(upper.folder);
  ExpectRefused(cases, damaged, false);
  // The same package whole loads.
  std::ofstream(fs::ToNative(damaged), std::ios::binary | std::ios::trunc) << plainHead + body;
  EXPECT_TRUE(Load(damaged));
  EXPECT_FALSE(TaskFiles(upper.folder) == before);
}

TEST_F(PackageLoad, A30PackageLoadsAsTheLowerLevelHoldsIt) {
  for (const bool compress : {true, false}) {
    AccessSession target{AccessTask({{"9000", "汇总局", "", "9"}, {"0001", "甲厂", "9000", "0"}})};
    TSombrinLoadData loader;
    loader.SetTask(&target.Access());
    const std::string package = Make30(compress);
    ASSERT_TRUE(loader.IsPackageFile(package));
    bool goOn = false;
    loader.BeginPackage(package, &target.Access(), goOn);
    ASSERT_TRUE(loader.LoadFile(nullptr, package));
    EXPECT_EQ(loader.UnitsWritten(), 2);
    SCOPED_TRACE(compress);
    ExpectUnitsAsTheLowerLevelHoldsThem(target.Access());
  }
}

TEST_F(PackageLoad, ATextPackageLoadsAsTheLowerLevelHoldsIt) {
  const std::string text = MakeText();
  TSombrinLoadData loader;
  loader.SetTask(&upper.Access());
  ASSERT_TRUE(loader.IsPackageFile(text));
  ASSERT_TRUE(Load(text));
  ExpectUnitsAsTheLowerLevelHoldsThem(upper.Access());
}

TEST_F(PackageLoad, ACutOrBadTextPackageLeavesEveryTableAsItWas) {
  const std::string text = Bytes(fs::ToNative(MakeText()));
  const std::string second = text.substr(text.find("ID=0002"));
  const std::string first = text.substr(0, text.find("ID=0002"));
  // Each fault stands after the first unit, which a load that stopped
  // there would have stored.
  const Damage cases[] = {
      {"cut inside its last line", text.substr(0, text.rfind("ZB:") + 5),
       exchange::load::TextPackageCutText},
      {"cut inside a line end", text.substr(0, text.size() - 1),
       exchange::load::TextPackageCutText},
      {"a unit without period", first + "ID=0003\r\nBBQ=\r\n\r\nZB:1,\r\n", "不合法的数据包！"},
      {"a line that is neither head nor report", first + "多余的一行\r\n" + second,
       "不合法的数据包！"},
      {"a line past the bound", first + "ZB:" + std::string(3 << 20, '1') + "\r\n" + second,
       kLineTooLong},
  };
  const std::string damaged = fs::FromNative((lower.dir.path() / "KT24019000.TXT").string());
  ExpectRefused(cases, damaged, false);
}

// Write, read, write: the second package holds the bytes of the first, in
// both forms. The unit's name begins with blanks and a unit value holds a
// comma inside its quotes.
TEST_F(PackageLoad, APackageReadBackIsWrittenAsItWasSent) {
  IRpReportData *units = lower.Access().GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  units->SetUserName("  甲厂");
  units->SetValue(1, "张,三");
  const std::vector<std::string> codes{"0001", "0002"};
  // The body of a package: the text form whole, the 1.0 form inflated after
  // its head (which names the installation).
  auto write = [&](exchange::ITask &task, bool text, const std::string &path) {
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    EXPECT_EQ(text ? writer.WriteText(path, UnitRecords(task, codes))
                   : writer.Write(path, UnitRecords(task, codes)),
              2);
    const std::string bytes = Bytes(fs::ToNative(path));
    return text ? bytes : InflateBytes(bytes.substr(bytes.find("\r\n", 11) + 2));
  };
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text" : "1.0");
    const std::string sent =
        fs::FromNative((lower.dir.path() / (text ? "KT24019000.txt" : "R.PAT")).string());
    const std::string first = write(lower.Access(), text, sent);
    upper.task->Options().TaskTag = text ? "KT" : "";
    ASSERT_TRUE(Load(sent));
    const std::string again =
        write(upper.Access(), text, fs::FromNative((upper.dir.path() / "again.txt").string()));
    EXPECT_EQ(again, first);
  }
}

// A hand-made text file of a "KT" task: the first unit without head lines
// takes its period and code from the name, an empty value does not wipe the
// unit's stored name, a report the task lacks is passed over, a report split
// over two parts takes one line's values in turn, and rows take their tags
// or the defaults.
TEST(TextPackageLoad, LinesFollowTheirRules) {
  samples::builder::BuiltTask spec = AccessTask();
  spec.reports.push_back(
      {"FB_1",
       "分表一",
       taskmodel::rkFixed,
       {{"甲", taskmodel::dtChar, 4, 0, "", ""}, {"乙", taskmodel::dtChar, 4, 0, "", ""}},
       {}});
  spec.reports.push_back(
      {"FB_2", "分表二", taskmodel::rkFixed, {{"丙", taskmodel::dtChar, 4, 0, "", ""}}, {}});
  AccessSession upper{spec};
  upper.task->Options().TaskTag = "KT";
  exchange::ITask &task = upper.Access();
  task.SetOwnUserId("9000");
  const std::string file = fs::FromNative((upper.dir.path() / "kt24010001.txt").string());
  std::ofstream(fs::ToNative(file), std::ios::binary) << "ZB:5,\"x\\\\y,z\",\r\n"
                                                         "DWXX:,新负责人,\r\n"
                                                         "QQ:1,\r\n"
                                                         "FB:a,b,c,\r\n"
                                                         "MX:丁,4\r\n"
                                                         "MX:戊,5, 0 ,1,Z\r\n"
                                                         "\r\n"
                                                         "ID=0003\r\nname=丙厂\r\nBtype=0\r\n\r\n"
                                                         "DWXX:丙厂,,\r\n"
                                                         "\r\n\r\n"
                                                         "ID=0004\r\nname=丁厂\r\n\r\n"
                                                         "DWXX:,\"新,负责人\",\r\n";
  TSombrinLoadData loader;
  loader.SetTask(&task);
  ASSERT_TRUE(loader.IsPackageFile(file));
  bool goOn = false;
  loader.BeginPackage(file, &task, goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, file));

  EXPECT_EQ(UnitValues(task, "0001"), "DWXX:甲厂,新负责人,|\n"
                                      "ZB:5,x\\y,z,长说明：第一行,|\n"
                                      "MX:丁,4,|戊,5,|\n"
                                      "FB_1:a,b,|\n"
                                      "FB_2:c,|\n");
  EXPECT_EQ(UnitRowNames(task, "0001"), (std::vector<std::string>{"丁/10", "戊/01Z"}));
  IRpReportData *units = task.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0003", "0"));
  EXPECT_EQ(units->GetUserName(), "丙厂");
  EXPECT_EQ(units->GetUpId(), "9000") << "below the own unit";
  // A comma inside quotes counts no field: the leading empty name stays put.
  EXPECT_EQ(UnitValues(task, "0004").substr(0, UnitValues(task, "0004").find('\n')),
            "DWXX:丁厂,新,负责人,|");
}

// New units' records whatever their unit report lines: one whose unit
// report comes twice keeps the second line's values (an empty name still
// wipes nothing), one without a unit report line is added from its head;
// both once, below the own unit, marked as loaded, indexes whole.
TEST(TextPackageLoad, ANewUnitsRecordTakesItsLastUnitLineAndItsMarks) {
  AccessSession upper{AccessTask()};
  upper.task->Options().TaskTag = "KT";
  exchange::ITask &task = upper.Access();
  task.SetOwnUserId("9000");
  IRpReportData *units = task.GetUnitReport()->GetData();
  const int before = units->GetRecordCount();
  const std::string file = fs::FromNative((upper.dir.path() / "kt24010001.txt").string());
  std::ofstream(fs::ToNative(file), std::ios::binary) << "ZB:5,\r\n"
                                                         "ID=0005\r\nname=戊厂\r\n\r\n"
                                                         "DWXX:戊厂,一,\r\n"
                                                         "ZB:7,\r\n"
                                                         "DWXX:,二,\r\n"
                                                         "\r\n"
                                                         "ID=0006\r\nname=己厂\r\n\r\n"
                                                         "ZB:8,\r\n";
  TSombrinLoadData loader;
  loader.SetTask(&task);
  bool goOn = false;
  loader.BeginPackage(file, &task, goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, file));
  EXPECT_EQ(units->GetRecordCount(), before + 2) << "each new unit once";
  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  struct Case {
    const char *unit, *name, *head, *income;
  } cases[] = {{"0005", "戊厂", "二", "7"}, {"0006", "己厂", "", "8"}};
  for (const Case &c : cases) {
    ASSERT_TRUE(units->Locate(AccessPeriod1, c.unit, "0")) << c.unit;
    EXPECT_EQ(units->GetUserName() + "|" + units->GetValue(1), std::string(c.name) + "|" + c.head)
        << c.unit;
    EXPECT_EQ(units->GetUpId(), "9000") << c.unit;
    EXPECT_EQ(units->GetOption() + "|" + units->GetShTag(), " 1|1") << c.unit;
    ASSERT_TRUE(zb->Locate(AccessPeriod1, c.unit, "0")) << c.unit;
    EXPECT_EQ(zb->GetValue(0), c.income) << c.unit;
  }
  for (int r = 0; r < task.GetReportCount(); ++r)
    EXPECT_EQ(task.GetReport(r)->GetData()->GetTable()->Handle()->Index()->Check(), 0)
        << task.GetReport(r)->GetName();
}

// A store that fails half-way (here a value refused in the second unit,
// after the first was stored) puts every table back: each file is as it
// was, and another program holding a table open reads it as before.
TEST_F(PackageLoad, AStoreThatFailsHalfWayLeavesEveryTableAsItWas) {
  exchange::ITask &task = upper.Access();
  const std::string zb = task.GetReportByName("ZB")->GetData()->GetTable()->FileName();
  const long records = task.GetReportByName("ZB")->GetData()->GetTable()->RecordCount();
  exchange::TRpDataCellInfo info;
  task.GetReportByName("ZB")->GetDataCellInfo(0, info);
  const std::string income = info.FieldName;
  const std::string packages[] = {file, Make30(true), MakeText()};
  for (const std::string &package : packages) {
    SCOPED_TRACE(package);
    const auto before = TaskFiles(upper.folder);
    // The other program finds 0001's income as it was before any load.
    testsupport::THeldTable other(zb, [records, income](xbase::Data4 *d) {
      std::string found;
      for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
        if (rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) == "0001" &&
            rtl::Trim(xbase::f4str(xbase::d4field(d, "BBQ"))) == AccessPeriod1)
          found = rtl::Trim(xbase::f4str(xbase::d4field(d, income)));
      return xbase::d4recCount(d) == records && found == "100.50";
    });
    ASSERT_TRUE(other.Holding());
    TSombrinLoadData loader;
    loader.SetTask(&task);
    loader.SetCellCallback([](const exchange::load::TLoadUnit &unit, const std::string &,
                              const std::string &, int, std::string &, bool &) {
      if (unit.UserId == "0002")
        throw rtl::Exception("磁盘已满");
    });
    bool goOn = false;
    loader.BeginPackage(package, &task, goOn);
    try {
      loader.LoadFile(nullptr, package);
      ADD_FAILURE() << "reported as loaded";
    } catch (const rtl::Exception &e) {
      EXPECT_TRUE(e.Message.ends_with("磁盘已满")) << e.Message;
    }
    EXPECT_TRUE(TaskFiles(upper.folder) == before) << "a table changed";
    EXPECT_TRUE(other.Finish()) << "the other program reads another table";
  }
  // The tables are still usable: the package loads whole.
  ASSERT_TRUE(Load(file));
  ExpectUnitsAsTheLowerLevelHoldsThem(task);
}

// Another program holding a lock in a table the package writes: the
// package is refused before anything is written, so it cannot be left half
// stored.
// Either version of the package.
TEST_F(PackageLoad, ATableLockedByAnotherProgramRefusesThePackageWhole) {
  exchange::ITask &task = upper.Access();
  taskmodel::TRpDataset &table = *task.GetReportByName("MX")->GetData()->GetTable();
  for (const std::string &package : {Make30(true), file}) {
    SCOPED_TRACE(package);
    const auto before = TaskFiles(upper.folder);
    testsupport::THeldTable other(table.FileName(), {}, testsupport::THeldTable::LockRecord(1));
    ASSERT_TRUE(other.Holding());
    xbase::Code4 &engine = table.Engine();
    const int attempts = engine.LockAttempts;
    engine.LockAttempts = 1;
    try {
      Load(package);
      ADD_FAILURE() << "reported as loaded";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, exchange::load::StoreTableBusyText + table.FileName());
    }
    engine.LockAttempts = attempts;
    EXPECT_TRUE(TaskFiles(upper.folder) == before);
    EXPECT_TRUE(other.Finish());
    ASSERT_TRUE(Load(package)) << "loads once the other program let go";
    ExpectUnitsAsTheLowerLevelHoldsThem(task);
  }
}

TEST_F(PackageLoad, ACutOrDamaged30PackageLeavesEveryTableAsItWas) {
  const std::string zipped = Bytes(fs::ToNative(Make30(true)));
  const std::string plain = Bytes(fs::ToNative(Make30(false)));
  auto replaced = [&plain](const std::string &from, const std::string &to) {
    std::string text = plain;
    const std::size_t at = text.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const Damage cases[] = {
      {"cut in its last unit", zipped.substr(0, zipped.size() - 12),
       "数据包的压缩数据已损坏或不完整"},
      {"without its closing line", replaced("</data>\r\n", ""), "Eof"},
      {"the last unit not closed", replaced("</user>\r\n", ""), "Eof"},
      {"a report of another type", replaced("type=planar", "type=grid"), "report type not match!"},
      {"an unknown escape", replaced("新纳税人", "\\q"), "数据中有不能识别的转义符:\\q"},
  };
  const std::string damaged = fs::FromNative((lower.dir.path() / "D.WDT").string());
  const auto before = TaskFiles(upper.folder);
  // The ".WDT" reader names the package and the line it stood on.
  ExpectRefused(cases, damaged, true);
  std::ofstream(fs::ToNative(damaged), std::ios::binary | std::ios::trunc) << plain;
  EXPECT_TRUE(Load(damaged));
  EXPECT_FALSE(TaskFiles(upper.folder) == before);
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

std::string FieldNames(exchange::IRpReport &report) {
  std::string names;
  for (int i = 0; i < report.GetDataCellCount(); ++i) {
    exchange::TRpDataCellInfo info;
    report.GetDataCellInfo(i, info);
    names += info.FieldName + ",";
  }
  return names;
}

TEST_F(PackageLoad, UnitsAndRowsFollowTheirRules) {
  exchange::ITask &task = upper.Access();
  // A plain package whose data section carries its structure (columns by
  // field name, one the task lacks); a report the task lacks; a unit line
  // without period or type; rows with every kind of tag.
  const std::string package = fs::FromNative((lower.dir.path() / "H.PAT").string());
  std::ofstream(fs::ToNative(package), std::ios::binary)
      << "<package>\r\nid=quill mark data package version 1.0;format=txt;bbq=202401--\r\n"
         "<data>\r\n"
         "reportName=ZB;reportType=basic;fieldCount=4;uniqueIDs=;fieldNames=NOSUCH,"
      << FieldNames(*task.GetReportByName("ZB"))
      << "\r\n"
         "reportName=MX;reportType=planar;fieldCount=2;uniqueIDs=;fieldNames="
      << FieldNames(*task.GetReportByName("MX"))
      << "\r\n"
         "reportName=QQ;reportType=basic;fieldCount=1;uniqueIDs=;fieldNames=A,\r\n"
         "</structure>\r\n"
         "userid=0001;username=甲厂新名\r\n"
         "reportName=QQ\r\n1,\r\n"
         "reportName=ZB\r\nx,5,a\\\\b,多行\\r\\n说明,\r\n"
         "reportName=MX\r\n"
         "甲,1,1,1,Z,\r\n"
         "乙,2,x,,ab,\r\n"
         "丙,3\r\n"
         "\"丁,\"\"引号\"\"\",4,0,0,7,\r\n"
         "end of MX\r\n"
         "end of 0001\r\n"
         "</data>\r\n</package>\r\n";
  TSombrinLoadData loader;
  loader.SetTask(&task);
  bool goOn = false;
  loader.BeginPackage(package, &task, goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, package));

  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(0), "5");
  EXPECT_EQ(zb->GetValue(1), "a\\b");
  EXPECT_EQ(zb->GetValue(2), "多行\r\n说明");
  // The total row comes last.
  EXPECT_EQ(UnitRowNames(task, "0001"),
            (std::vector<std::string>{"乙/0", "丙/0", "丁,\"引号\"/007", "甲/11Z"}));
  IRpReportData *units = task.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(units->GetUserName(), "甲厂新名");
  EXPECT_EQ(units->GetUpId(), "9000") << "the stored parent stays";
}

// A unit whose key or a value cannot be stored as sent is refused with a
// message naming it, and the report and cell; the package's other units
// load, and nothing of a refused unit is cut, zeroed or overwritten.
TEST_F(PackageLoad, AUnitThatCannotBeStoredAsSentIsRefusedAndTheOthersLoad) {
  exchange::ITask &task = upper.Access();
  const std::string before = UnitValues(task, "0001");
  const std::string longCode(static_cast<std::size_t>(task.GetUserIdLength()) + 1, '1');
  struct Case {
    std::string unitLine, zbLine, message;
  } cases[] = {
      {"userid=0001;username=甲厂", "abc,x,", "单位0001(甲厂)的ZB表B2表元的数据\"abc\"不是数值"},
      {"userid=0003;username=丙厂", "1e400,x,",
       "单位0003(丙厂)的ZB表B2表元的数据\"1e400\"不是数值"},
      {"userid=0004;username=丁厂", "123456789012345,x,",
       "单位0004(丁厂)的ZB表B2表元的数据123456789012345超出了它的宽度14"},
      {"userid=0005;username=戊厂", "1," + std::string(21, 'x') + ",",
       "单位0005(戊厂)的ZB表B3表元的数据长度21大于它的宽度20"},
      {"userid=;username=无代码", "1,,", "单位(无代码)的代码为空或带有空格"},
      {"userid=../../x;username=x", "1,,", "单位../../x(x)的代码中有路径符号"},
      {"userid=" + longCode + ";username=长", "1,,",
       "单位" + longCode + "(长)的代码长度超过报表户代码宽度" +
           std::to_string(task.GetUserIdLength())},
      {"userid=0006;username=己厂;bbq=202401--X", "1,,",
       "单位0006(己厂)的报表期\"202401--X\"不是8位的报表期代码"},
  };
  std::string body = "<package>\r\nid=quill mark data package version 1.0;format=txt;bbq=" +
                     std::string(AccessPeriod1) +
                     "\r\n<structure>\r\n"
                     "reportName=ZB;reportType=basic;fieldCount=3;uniqueIDs=;fieldNames=" +
                     FieldNames(*task.GetReportByName("ZB")) + "\r\n</structure>\r\n<data>\r\n";
  auto unit = [&](const std::string &line, const std::string &zb) {
    body += line + "\r\nreportName=ZB\r\n" + zb + "\r\nend of " +
            common::FetchParamValue(line, "userid") + "\r\n";
  };
  for (const Case &c : cases)
    unit(c.unitLine, c.zbLine);
  unit("userid=0002;username=乙厂", "5,好,");
  body += "</data>\r\n</package>\r\n";
  const std::string package = fs::FromNative((lower.dir.path() / "BAD.PAT").string());
  std::ofstream(fs::ToNative(package), std::ios::binary) << body;

  TSombrinLoadData loader;
  loader.SetTask(&task);
  bool goOn = false;
  loader.BeginPackage(package, &task, goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, package));
  std::vector<std::string> expected;
  for (const Case &c : cases)
    expected.push_back(c.message + "，没有装入该单位！");
  EXPECT_EQ(loader.RefusedUnits(), expected);
  EXPECT_EQ(UnitValues(task, "0001"), before) << "a refused unit keeps its records";
  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0002", "0")) << "the sound unit loads";
  EXPECT_EQ(zb->GetValue(1), "好");
  for (const char *code : {"0003", "0004", "0005", "0006", "", "../../x"}) {
    EXPECT_FALSE(zb->Locate(AccessPeriod1, code, "0")) << code;
    EXPECT_FALSE(task.GetUnitReport()->GetData()->Locate(AccessPeriod1, code, "0")) << code;
  }
  EXPECT_FALSE(zb->Locate(AccessPeriod1, longCode.substr(0, longCode.size() - 1), "0"));

  // The text form checks the same.
  upper.task->Options().TaskTag = "KT";
  const std::string text = fs::FromNative((upper.dir.path() / "kt24010001.txt").string());
  std::ofstream(fs::ToNative(text), std::ios::binary)
      << "ID=0007\r\nname=庚厂\r\n\r\nZB:abc,,\r\n\r\nID=0008\r\nname=辛厂\r\n\r\nZB:7,,\r\n";
  loader.BeginPackage(text, &task, goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, text));
  EXPECT_EQ(loader.RefusedUnits(),
            std::vector<std::string>{
                "单位0007(庚厂)的ZB表B2表元的数据\"abc\"不是数值，没有装入该单位！"});
  EXPECT_FALSE(zb->Locate(AccessPeriod1, "0007", "0"));
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0008", "0"));
  EXPECT_EQ(zb->GetValue(0), "7");
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// The change log travels with the units: loading it twice keeps one copy
// of each entry.
TEST(PackageLoadLog, TheChangeLogIsTakenOverOnRequest) {
  AccessSession lower{AccessTask()};
  AccessSession upper{AccessTask()};
  exchange::ITask &task = lower.Access();
  task.SetRegisterType(0);
  task.SetOwnUserId("110100");
  units::TTaskChangeLog kept(*lower.task, lower.loader.Engine());
  lower.task->ChangeLog = &kept;
  kept.Append({AccessPeriod1, "0001", "0", "9000", "甲厂"}, "ZB", {{"ZB->B2", "7", "100.5"}});
  units::TTaskChangeLog log(*upper.task, upper.loader.Engine());
  upper.task->ChangeLog = &log;

  const std::string file = fs::FromNative((lower.dir.path() / "C.PAT").string());
  exchange::packages::TPackage10Writer writer;
  writer.Task = &task;
  IRpReportData *units = task.GetUnitReport()->GetData();
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  ASSERT_EQ(writer.Write(file, {units->GetRecNo()}), 1);
  for (int round = 0; round < 2; ++round) {
    TSombrinLoadData loader;
    loader.SetTask(&upper.Access());
    int asked = 0;
    loader.Ask = [&](const std::string &question, const std::vector<std::string> &, bool &) {
      ++asked;
      EXPECT_EQ(question, "您需要导入数据变更日志吗?");
      return 1;
    };
    bool goOn = false;
    loader.BeginPackage(file, &upper.Access(), goOn);
    ASSERT_TRUE(loader.LoadFile(nullptr, file));
    EXPECT_EQ(asked, 1);
  }
  exchange::ITable *table = upper.Access().GetUpdateLog();
  ASSERT_NE(table, nullptr);
  int entries = 0;
  for (table->First(); !table->Eof(); table->Next())
    if (rtl::Trim(table->GetFieldText("USERID")) == "0001") {
      ++entries;
      EXPECT_EQ(rtl::Trim(table->GetFieldText("REGID")), "110100");
    }
  EXPECT_EQ(entries, 1);
  lower.task->ChangeLog = nullptr;
  upper.task->ChangeLog = nullptr;
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// Loads a plain package of units without reports into the task.
void LoadUnitLines(exchange::ITask &task, const std::filesystem::path &folder,
                   const std::string &unitLines, bool dataSetImport, std::int64_t submitDate = 0) {
  const std::string file = fs::FromNative((folder / "U.PAT").string());
  std::ofstream(fs::ToNative(file), std::ios::binary | std::ios::trunc)
      << "<package>\r\nid=quill mark data package version 1.0;format=txt;bbq=202401--\r\n"
         "<structure>\r\n</structure>\r\n<data>\r\n"
      << unitLines << "</data>\r\n</package>\r\n";
  TSombrinLoadData loader;
  loader.SetTask(&task);
  loader.DataSetImport = dataSetImport;
  bool goOn = false;
  loader.BeginPackage(file, &task, goOn, submitDate);
  ASSERT_TRUE(loader.LoadFile(nullptr, file));
}

std::string UnitLine(const std::string &code, const std::string &type, const std::string &up) {
  return "userid=" + code + ";username=单位" + code + ";btype=" + type + ";upid=" + up +
         "\r\nend of " + code + "\r\n";
}

TEST(UnitStore, ADataSetImportTakesOnlyUnitsBelowTheOwnOrAHeldSummaryUnit) {
  struct Case {
    const char *code, *type, *up;
    bool imported; // taken by a data-set import
  } cases[] = {
      {"9000", "9", "--", true},   // the own unit
      {"0003", "0", "9000", true}, // below the own unit
      {"0004", "0", "9100", true}, // below a summary unit the task holds
      {"0005", "0", "8000", false}, {"0006", "0", "--", false},
  };
  for (const bool dataSetImport : {false, true}) {
    AccessSession upper{AccessTask({{"9000", "汇总局", "", "9"}, {"9100", "分局", "9000", "9"}})};
    exchange::ITask &task = upper.Access();
    task.SetOwnUserId("9000");
    std::string lines;
    for (const Case &c : cases)
      lines += UnitLine(c.code, c.type, c.up);
    LoadUnitLines(task, upper.dir.path(), lines, dataSetImport);
    IRpReportData *units = task.GetUnitReport()->GetData();
    for (const Case &c : cases)
      EXPECT_EQ(units->Locate(AccessPeriod1, c.code, c.type), c.imported || !dataSetImport)
          << c.code << " " << dataSetImport;
  }
}

TEST(UnitStore, ASummaryUnitReportingToTheOwnUnitGetsItsSubmissionDate) {
  samples::builder::BuiltTask spec = AccessTask();
  spec.reports[0].rows.push_back({"上报日期", taskmodel::dtDate, 8, 0, "", ""});
  AccessSession upper{spec};
  upper.task->Options().TaskTag = "SDXX";
  exchange::ITask &task = upper.Access();
  task.SetOwnUserId("9900");
  std::tm date{};
  date.tm_year = 2024 - 1900;
  date.tm_mon = 2;
  date.tm_mday = 5;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  LoadUnitLines(task, upper.dir.path(),
                UnitLine("9000", "9", "--") + UnitLine("9100", "9", "9000") +
                    UnitLine("0001", "0", "--"),
                false, static_cast<std::int64_t>(std::mktime(&date)));
  IRpReportData *units = task.GetUnitReport()->GetData();
  const int cell = task.GetUnitReport()->GetDataCellCount() - 1;
  struct Case {
    const char *code, *type, *date;
  } cases[] = {{"9000", "9", "20240305"}, {"9100", "9", ""}, {"0001", "0", ""}};
  for (const Case &c : cases) {
    ASSERT_TRUE(units->Locate(AccessPeriod1, c.code, c.type)) << c.code;
    EXPECT_EQ(units->GetValue(cell), c.date) << c.code;
  }
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// A number field of every width and places a task may define, holding its
// largest value and its most negative one (within the 15 digits a number
// keeps), goes through each form of package and comes back as it was sent.
TEST(PackageBoundaryValues, TheWidestValueOfEveryNumberFieldTravelsWhole) {
  struct Field {
    int width, places;
    std::string largest, lowest;
  };
  std::vector<Field> fields;
  for (int places = 0; places <= 10; ++places)
    for (int width = places > 0 ? places + 2 : 1; width <= 20; ++width) {
      const int room = width - (places > 0 ? places + 1 : 0);
      const std::string decimals = places > 0 ? "." + std::string(std::size_t(places), '9') : "";
      const int whole = std::min(room, 15 - places);
      Field field{width, places, std::string(std::size_t(whole), '9') + decimals, ""};
      if (room > 1)
        field.lowest = "-" + std::string(std::size_t(std::min(room - 1, whole)), '9') + decimals;
      fields.push_back(field);
    }
  samples::builder::BuiltTask spec = AccessTask();
  spec.reports.resize(1);
  samples::builder::BuiltReport numbers{"SZ", "数值", taskmodel::rkFixed, {}, {}};
  for (const Field &f : fields)
    numbers.rows.push_back({"N" + std::to_string(f.width) + "_" + std::to_string(f.places),
                            taskmodel::dtNumeric, f.width, f.places, "", "", ""});
  spec.reports.push_back(numbers);
  spec.periods = {AccessPeriod1};
  spec.values = [&fields](const samples::builder::BuiltReport &report,
                          const samples::builder::BuiltUnit &unit,
                          const std::string &) -> std::vector<std::string> {
    if (report.name == "DWXX")
      return {unit.name, ""};
    std::vector<std::string> values;
    for (const Field &f : fields)
      values.push_back(unit.code == "0001" ? f.largest : unit.code == "0002" ? f.lowest : "");
    return values;
  };
  spec.planarRows = nullptr;
  AccessSession lower{spec};
  // The values stand in the lower task as the fields' own texts.
  exchange::IRpReportData *sent = lower.Access().GetReportByName("SZ")->GetData();
  ASSERT_TRUE(sent->Locate(AccessPeriod1, "0001", "0"));
  for (std::size_t i = 0; i < fields.size(); ++i)
    ASSERT_EQ(std::stod(sent->GetValue(int(i))), std::stod(fields[i].largest))
        << "N(" << fields[i].width << "," << fields[i].places << ")";

  const std::string dir = fs::FromNative(lower.dir.path().string()) + "\\";
  const std::vector<std::string> codes = {"0001", "0002"};
  exchange::packages::TPackage10Writer writer;
  writer.Task = &lower.Access();
  ASSERT_EQ(writer.Write(dir + "N.PAT", UnitRecords(lower.Access(), codes)), 2);
  ASSERT_EQ(writer.WriteText(dir + "KT24019000.txt", UnitRecords(lower.Access(), codes)), 2);
  SavePackage30(lower.Access(), codes, dir + "N.WDT", true);
  for (const char *package : {"N.PAT", "KT24019000.txt", "N.WDT"}) {
    SCOPED_TRACE(package);
    AccessSession upper{spec};
    upper.task->Options().TaskTag = "KT";
    TSombrinLoadData loader;
    loader.SetTask(&upper.Access());
    bool goOn = false;
    loader.BeginPackage(dir + package, &upper.Access(), goOn);
    ASSERT_TRUE(loader.LoadFile(nullptr, dir + package));
    EXPECT_EQ(loader.RefusedUnits(), std::vector<std::string>{});
    for (const std::string &code : codes)
      EXPECT_EQ(UnitValues(upper.Access(), code), UnitValues(lower.Access(), code)) << code;
  }
}

} // namespace
} // namespace exchangetest

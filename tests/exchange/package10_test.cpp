// Submission packages of version 1.0: the bytes written, checked against a
// package put together line by line from the format, and the head reader.
#include "exchange/packages/package10.h"

#include <gtest/gtest.h>

#include <fstream>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/zlib_bytes.h"
#include "units/logs/unit_logs.h"

namespace exchangetest {
namespace {

using exchange::IRpReport;
using exchange::ITask;
using exchange::packages::TPackage10Writer;

// Binary mode matters here: the packages end lines with CR LF and hold a compressed body, and a
// text-mode read could translate those bytes on some platforms.
std::string FileBytes(const std::string &file) {
  std::ifstream in(fs::ToNative(file), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each id and name is followed by a comma, the last one too, so ids 1 and 2 would give
// "uniqueIDs=1,2,". The reports have no separator beyond the closing CR LF.
std::string StructureLine(IRpReport &report) {
  std::string ids, names;
  for (int i = 0; i < report.GetDataCellCount(); ++i) {
    exchange::TRpDataCellInfo info;
    report.GetDataCellInfo(i, info);
    ids += std::to_string(info.Id) + ",";
    names += info.FieldName + ",";
  }
  return "reportName=" + report.GetName() + ";reportType=" + report.GetReportType() +
         ";fieldCount=" + std::to_string(report.GetDataCellCount()) + ";uniqueIDs=" + ids +
         ";fieldNames=" + names + "\r\n";
}

struct Package10 : ::testing::Test {
  // The order of these members counts: task is taken from session, and file is built from the
  // session's directory, so session must be constructed first.
  AccessSession session{AccessTask()};
  ITask &task = session.Access();
  std::string file = fs::FromNative((session.dir.path() / "A.PAT").string());

  // Locate moves the report's cursor and GetRecNo then reads the record number at it, so the two
  // calls must stay paired. The result keeps the order of the units given, which is the order they
  // are packed in.
  std::vector<int> Records(const std::vector<std::pair<std::string, std::string>> &units) {
    std::vector<int> records;
    exchange::IRpReportData *info = task.GetUnitReport()->GetData();
    for (const auto &[code, btype] : units) {
      EXPECT_TRUE(info->Locate(AccessPeriod1, code, btype)) << code;
      records.push_back(info->GetRecNo());
    }
    return records;
  }
};

TEST_F(Package10, APackageHoldsTheBytesOfOneWrittenByHand) {
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  // The simple escape works on bytes: the "\" that is the second byte of
  // a GBK character is doubled too, and comes back whole.
  zb->SetValue(1, "x,\"y\"\\\xB1\x5C");
  // A line break without a comma or quotes needs no quoting: it is written as the four characters
  // \r\n inside the bare value.
  zb->SetValue(2, "a b\r\nc");

  TPackage10Writer writer;
  writer.Task = &task;
  writer.UploadOption = 4;
  writer.SubmitOptions = "OverwriteAll=true";
  // The packer's admission: the summary unit goes as a base unit.
  writer.Admit = [](exchange::packages::TPackageUnit &unit, const std::string &) {
    // A change made to the unit here reaches the package: unit 9000 is located with btype 9 below
    // but is written with btype=0.
    if (unit.BType == "9")
      unit.BType = "0";
    // Returning false leaves the unit out, so three records go in and Write counts two, 0001 and
    // 9000.
    return unit.UserId != "0002";
  };
  EXPECT_EQ(writer.Write(file, Records({{"0001", "0"}, {"0002", "0"}, {"9000", "9"}})), 2);

  // The head is plain text. UploadOption 4 comes out as upSelected, and SubmitOptions follows it
  // unchanged after a semicolon.
  const std::string head =
      "<package>\r\nid=quill mark data package version 1.0;guid=" + task.GetTaskGuid() +
      ";majorVersion=" + task.GetMajorVersion() + ";userid=" + task.GetOwnUserId() +
      ";username=" + task.GetOwnUserName() + ";btype=" + (task.GetRegisterType() ? "0" : "9") +
      ";upid=" + task.GetOwnUpId() +
      ";caption=交换测试;bbq=202401--;format=bin;cellOrder=id;"
      "UpLoadOption=upSelected;OverwriteAll=true\r\n";
  const std::string bytes = FileBytes(file);
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  // Unit 0002 leaves no trace in the body. The summary unit has an empty upid, empty positions for
  // ZB and no block for MX, whereas 0001 closes its MX rows with "end of MX".
  const std::string body =
      "<structure>\r\n" + StructureLine(*task.GetUnitReport()) +
      StructureLine(*task.GetReportByName("ZB")) + StructureLine(*task.GetReportByName("MX")) +
      "</structure>\r\n"
      "<data>\r\n"
      "userid=0001;username=甲厂;bbq=202401--;btype=0;upid=9000\r\n"
      "reportName=DWXX\r\n甲厂,张三,\r\n"
      "reportName=ZB\r\n100.5,\"x,\"\"y\"\"\\\\\xB1\x5C\x5C\",a b\\r\\nc,\r\n"
      "reportName=MX\r\n纳税人甲,10,,0,\r\n纳税人乙,20,,0,\r\n纳税人丙,30,,0,\r\nend of MX\r\n"
      "end of 0001\r\n"
      "userid=9000;username=汇总局;bbq=202401--;btype=0;upid=\r\n"
      "reportName=DWXX\r\n汇总局,,\r\n"
      "reportName=ZB\r\n,,,\r\n"
      "end of 9000\r\n"
      "</data>\r\n"
      "</package>\r\n";
  // What follows the plain head is one zlib stream holding the structure and the data together.
  EXPECT_EQ(InflateBytes(bytes.substr(head.size())), body);

  exchange::packages::TDataPackageHeader header;
  exchange::packages::ReadDataPackageHeader(file, header);
  EXPECT_EQ(header.Id, "quill mark data package version 1.0");
  EXPECT_EQ(header.Caption, "交换测试");
  EXPECT_EQ(header.Bbq, AccessPeriod1);
  EXPECT_EQ(header.Format, "bin");
  // HeadLine is the second line without its CR LF, so putting back the tag and the line end must
  // rebuild the whole head.
  EXPECT_EQ("<package>\r\n" + header.HeadLine + "\r\n", head);
}

TEST_F(Package10, NoUnitsAnUnreachableUnitAndForeignFilesAreRefused) {
  TPackage10Writer writer;
  writer.Task = &task;
  struct Case {
    const char *what;
    std::vector<int> records;
    const char *message;
  } cases[] = {
      {"no unit", {}, "没有报表单位的数据可以上报"},
      {"a record beyond the table", {Records({{"0001", "0"}})[0], 9999}, "Can Not Locate User !"}};
  // The second case starts with a record that does exist, so the refusal comes from 9999 alone.
  for (const Case &c : cases) {
    try {
      writer.Write(file, c.records);
      ADD_FAILURE() << c.what;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(fs::ToNative(file))) << c.what << ": no half package";
  }

  exchange::packages::TDataPackageHeader header;
  for (const char *text : {"<head>\r\nID=x\r\n", "\r\n<package>\r\nid=other\r\n"}) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(fs::ToNative(file), std::ios::binary) << text;
    EXPECT_THROW(
        try {
          exchange::packages::ReadDataPackageHeader(file, header);
        } catch (const rtl::Exception &e) {
          // The message is checked inside and the exception thrown again, so that EXPECT_THROW
          // still sees its type.
          EXPECT_EQ(e.Message, "this is not a valid package.");
          throw;
        },
        rtl::Exception);
  }
}

TEST_F(Package10, ACityOrganSendsTheChangeLogOfThePackedUnits) {
  task.SetRegisterType(0);
  task.SetOwnUserId("110100");
  // The task holds only a pointer to this local log, which ends before the fixture's session does;
  // the last line of the test therefore detaches it.
  units::TTaskChangeLog kept(*session.task, session.loader.Engine());
  session.task->ChangeLog = &kept;
  // One entry belongs to the packed unit and period, one to another unit and one to another
  // period. Only the first may reach the package.
  kept.Append({AccessPeriod1, "0001", "0", "9000", "甲厂"}, "ZB", {{"ZB->B2", "7", "100.5"}});
  kept.Append({AccessPeriod1, "0002", "0", "9000", "乙厂"}, "ZB", {{"ZB->B3", "x", ""}});
  kept.Append({AccessPeriod2, "0001", "0", "9000", "甲厂"}, "ZB", {{"ZB->B4", "y", ""}});

  TPackage10Writer writer;
  writer.Task = &task;
  writer.Write(file, Records({{"0001", "0"}}));
  const std::string bytes = FileBytes(file);
  // "<package>" with its CR LF takes 11 bytes, so the search from 11 finds the end of the head
  // line, and the zlib stream begins two bytes after that.
  const std::string body = InflateBytes(bytes.substr(bytes.find("\r\n", 11) + 2));
  const std::size_t log = body.find("</data>\r\n<datalog>\r\n<field>\r\n");
  ASSERT_NE(log, std::string::npos);
  const std::string section = body.substr(log);
  EXPECT_NE(section.find("<field>\r\nBBQ,USERID,BTYPE,REGID,USERNAME,"), std::string::npos);
  // The own user id set above, 110100, appears in the REGID column.
  EXPECT_NE(section.find("\r\n202401--,0001,0,110100,甲厂,"), std::string::npos);
  EXPECT_NE(section.find(",ZB->B2,"), std::string::npos);
  EXPECT_EQ(section.find("ZB->B3"), std::string::npos) << "a unit not packed";
  EXPECT_EQ(section.find("ZB->B4"), std::string::npos) << "another period";
  EXPECT_NE(section.find("</value>\r\n</datalog>\r\n</package>\r\n"), std::string::npos);
  session.task->ChangeLog = nullptr;
}

} // namespace
} // namespace exchangetest

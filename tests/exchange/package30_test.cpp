// Data packages of version 3.0: the bytes the maker writes, checked against
// packages put together line by line from the format; what the reader
// stores; and the damaged and hostile packages it refuses.
#include "exchange/packages/package30.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "exchange/access/task_access.h"
#include "exchange/load/package_loader.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/zlib_bytes.h"

namespace exchangetest {
namespace {

using exchange::IRpReport;
using exchange::ITask;
using exchange::TRpDataCellInfo;
using exchange::packages::TBmlistBbhIterator;
using exchange::packages::TPackageUnit;
using exchange::packages::TRpLoadDataPackage;
using exchange::packages::TRpMakeDataPackage;

// A GBK character whose second byte is "\" and one whose second byte is
// "|": neither may be escaped or split.
const std::string kBackslashTrail = "\xB1\x5C";
const std::string kBarTrail = "\xB1\x7C";

// The size is passed explicitly because compressed packages can contain zero bytes, at which a
// plain C string would stop.
std::string Bytes(rtl::TMemoryStream &stream) {
  return std::string(static_cast<const char *>(stream.Memory()),
                     static_cast<std::size_t>(stream.Size()));
}

// "name/kind/width/id" for every data cell, as the structure section lists
// them.
std::string CellList(IRpReport &report) {
  // Commas stand between the cells and not after the last one, unlike the data rows, where each
  // value is followed by a comma.
  std::string list;
  for (int i = 0; i < report.GetDataCellCount(); ++i) {
    TRpDataCellInfo info;
    report.GetDataCellInfo(i, info);
    list += (i ? "," : "") + info.FieldName + "/" + std::string(1, info.DataType) + "/" +
            std::to_string(info.Width) + "/" + std::to_string(info.Id);
  }
  return list;
}

std::string HeadLines(ITask &task, const std::string &format, int count) {
  return "<head>\r\n"
         "ID={8289FDC7-3AA6-4EF6-85FE-5B94A234BA0A}\r\n"
         "version=3.0\r\n"
         "format=" +
         format + "\r\nguid=" + task.GetTaskGuid() + "\r\nmajorVersion=" + task.GetMajorVersion() +
         "\r\nuserid=" + task.GetOwnUserId() + "\r\nusername=" + task.GetOwnUserName() +
         "\r\nupid=" + task.GetOwnUpId() +
         "\r\ncaption=交换测试\r\nbbq=202401--\r\nbbhcount=" + std::to_string(count) +
         "\r\n</head>\r\n";
}

std::string StructureLines(ITask &task) {
  std::string text = "<structure>\r\n";
  // The reports are listed in the task's own order, and each carries the structure hash by which
  // the reader decides whether its layout matches.
  for (int r = 0; r < task.GetReportCount(); ++r) {
    IRpReport &report = *task.GetReport(r);
    text += "<report name=" + report.GetName() + " type=" + report.GetReportType() +
            ">\r\nhash=" + report.GetStructureHash() + "\r\ncells=" + CellList(report) +
            "\r\n</report>\r\n";
  }
  return text + "</structure>\r\n";
}

// The unit record numbers of the unit report for the period, by code.
// The first unit's texts made awkward for every encoding: a blank, a comma,
// quotes, a backslash, CR LF, and GBK characters whose second byte looks
// like ASCII.
void MakeTextsAwkward(ITask &task) {
  // The function has to return void for the ASSERT macros to compile, and a failed one leaves only
  // this helper, not the test that called it.
  exchange::IRpReportData *info = task.GetUnitReport()->GetData();
  ASSERT_TRUE(info->Locate(AccessPeriod1, "0001", "0"));
  info->SetValue(1, "a b");
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  zb->SetValue(1, "x,\"y\"\\" + kBackslashTrail + kBarTrail);
  zb->SetValue(2, "长说明\r\n第二行" + kBackslashTrail);
}

// Make and Load work on the same task, so a test packs its state, changes some values and loads
// the bytes to see the old state return. Load gives a refusal back as text, which lets tests
// compare messages directly.
struct Package30 : ::testing::Test {
  // task refers into session and must stay declared after it.
  AccessSession session{AccessTask()};
  ITask &task = session.Access();

  std::string Make(const std::vector<std::string> &codes, bool compress, bool whole = false) {
    std::vector<int> records = UnitRecords(task, codes);
    // The maker is given a plain pointer to this iterator, so the iterator has to live until Write
    // returns.
    TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
    TRpMakeDataPackage maker;
    maker.Task = &task;
    maker.Units = &units;
    maker.UnitCount = static_cast<int>(codes.size());
    maker.CompressBody = compress;
    maker.WholeFile = whole;
    rtl::TMemoryStream out;
    maker.Write(out);
    return Bytes(out);
  }

  // Loads the bytes, overwriting existing units; returns the message of a
  // refusal, empty when it loaded.
  std::string Load(const std::string &bytes, std::int64_t limit = 0, bool whole = false) {
    TRpLoadDataPackage reader;
    reader.Task = &task;
    reader.WholeFile = whole;
    // Zero leaves the reader's own bound in place; only the tests about inflating too far set a
    // smaller one.
    if (limit)
      reader.MaxInflatedSize = limit;
    // The test task already holds most of the units being loaded. Without this answer an existing
    // unit would keep its old values.
    reader.OnUnitRecordExists = [](TRpLoadDataPackage &, const std::string &, const std::string &,
                                   bool &, bool &overwrite) { overwrite = true; };
    rtl::TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Writing left the position at the end of the stream, and the reader starts from the current
    // position.
    in.SetPosition(0);
    try {
      reader.Load(in, "T.WDT");
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string();
  }

  std::string Value(const std::string &report, const std::string &code, int cell) {
    exchange::IRpReportData *data = task.GetReportByName(report)->GetData();
    // Records are found by period, code and btype together. The two summary codes used in these
    // tests are kept under btype 9 and the others under 0.
    const bool summary = code == "9000" || code == "8000";
    return data->Locate(AccessPeriod1, code, summary ? "9" : "0") ? data->GetValue(cell) : "<none>";
  }

  // Each row is reduced to its first two cells joined by a bar, so a row with only the first
  // filled reads "stray|". A unit that can't be located and a unit without rows both give an empty
  // list.
  std::vector<std::string> Rows(const std::string &code) {
    exchange::IRpReportData2 *rows = task.GetReportByName("MX")->GetData2();
    std::vector<std::string> out;
    if (!rows->LocateEx(AccessPeriod1, code, "0", true))
      return out;
    for (bool more = rows->FirstRow(); more; more = rows->NextRow())
      out.push_back(rows->GetValue(0) + "|" + rows->GetValue(1));
    return out;
  }
};

// The data section of unit 0001 after MakeTextsAwkward, written by hand.
std::string AwkwardUnitLines(ITask &task) {
  const std::string memo = "长说明\r\n第二行" + kBackslashTrail;
  exchange::IRpReportData *info = task.GetUnitReport()->GetData();
  info->Locate(AccessPeriod1, "0001", "0");
  // The tag is taken from the record because its value comes from the task and can't be written
  // down by hand.
  const std::string shtag = info->GetShTag();
  return "<user id=0001 name=甲厂 bbq=202401-- type=0 upid=9000 shtag=0 shtag2=0>\r\n"
         "<report name=DWXX type=xxb shtag=" +
         shtag +
         ">\r\n"
         "甲厂,a\\u20b,\r\n"
         "</report>\r\n"
         "<report name=ZB type=basic shtag=>\r\n"
         "100.5,\"x,\"\"y\"\"\\\\" +
         kBackslashTrail + kBarTrail +
         "\",,\r\n"
         "<cell name=B4 length=" +
         std::to_string(memo.size()) + ">\r\n" + memo +
         "\r\n"
         "</cell>\r\n"
         "</report>\r\n"
         "<report name=MX type=planar>\r\n"
         "纳税人甲,10,,0,\r\n"
         "纳税人乙,20,,0,\r\n"
         "纳税人丙,30,,0,\r\n"
         "</report>\r\n"
         "</user>\r\n";
}

TEST_F(Package30, EachFormHoldsTheBytesOfAPackageWrittenByHand) {
  MakeTextsAwkward(task);
  const std::string body =
      StructureLines(task) + "<data>\r\n" + AwkwardUnitLines(task) + "</data>\r\n";
  EXPECT_EQ(Make({"0001"}, false), HeadLines(task, "txt", 1) + body) << "plain text";

  // The two heads differ only in the format line. The whole-file form below also says zip,
  // although its body has no compression of its own.
  const std::string zipHead = HeadLines(task, "zip", 1);
  const std::string zipped = Make({"0001"}, true);
  ASSERT_EQ(zipped.substr(0, zipHead.size()), zipHead) << "the head stays plain";
  // Inflating everything after the head must yield the same body as the plain form, which shows
  // that compression is applied after the encoding and doesn't alter it.
  EXPECT_EQ(InflateBytes(zipped.substr(zipHead.size())), body) << "one zlib stream for the body";

  EXPECT_EQ(InflateBytes(Make({"0001"}, true, true)), zipHead + body)
      << "whole file: one stream, the body not compressed twice";
}

TEST_F(Package30, AUnitWithoutRecordsWritesEmptyPositionsAndNoUnitMeansNoPackage) {
  // 0002 has a record of nulls in ZB and no rows; 0001 before it has rows.
  std::string text = Make({"0001", "0002"}, false);
  // The text is cut at the second unit so that the blocks of 0001 can't satisfy the searches that
  // follow.
  text = text.substr(text.find("<user id=0002"));
  // ZB has three cells and a null still takes its position, hence three commas. A report with
  // rows, such as MX, writes nothing between its tags instead.
  EXPECT_NE(text.find("<report name=ZB type=basic shtag=>\r\n,,,\r\n</report>"), std::string::npos);
  EXPECT_NE(text.find("<report name=MX type=planar>\r\n</report>"), std::string::npos);

  task.SetCurrentBbq(AccessPeriod2);
  session.task->Context().CurrentBbq = AccessPeriod2;
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  EXPECT_FALSE(zb->Locate(AccessPeriod2, "0001", "0"));

  // An empty record list gives an iterator with no units. The maker refuses only after it has been
  // asked to save, so the test also checks that no file stays behind.
  std::vector<int> none;
  TBmlistBbhIterator units(none, *task.GetUnitReport()->GetData());
  TRpMakeDataPackage maker;
  maker.Task = &task;
  maker.Units = &units;
  const std::string file = (session.dir.path() / "EMPTY.WDT").string();
  try {
    maker.SaveToFile(fs::FromNative(file));
    FAIL() << "a package without units was written";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "没有数据被打包!");
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "the unfinished package is removed";
}

TEST_F(Package30, ACharacterValueCutInsideACharacterLosesTheHalfCharacter) {
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  // The table keeps 20 bytes: the lead byte of the last character, whose
  // second byte was cut off, goes.
  zb->SetValue(1, std::string(19, 'x') + "甲");
  // The value is 19 single bytes plus a two-byte character, 21 in all. Cutting to 20 leaves the
  // lone lead byte, and the maker drops it, so just the 19 remain. The second comma closes the
  // empty position of the long text.
  EXPECT_NE(Make({"0001"}, false).find("100.5," + std::string(19, 'x') + ",,"), std::string::npos);
}

TEST_F(Package30, EveryFormReadsBackWhatWasWritten) {
  MakeTextsAwkward(task);
  struct Form {
    const char *what;
    bool compress, whole;
  } forms[] = {{"plain", false, false}, {"zip body", true, false}, {"whole file", true, true}};
  for (const Form &form : forms) {
    // The package has to be made before the values are changed. Later passes pack what the
    // previous load restored, so a loss in one form would also show in the next.
    const std::string bytes = Make({"0001", "0002"}, form.compress, form.whole);
    exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
    ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    zb->SetValue(0, "1");
    zb->SetValue(1, "changed");
    zb->SetValue(2, "");
    exchange::IRpReportData2 *mx = task.GetReportByName("MX")->GetData2();
    // Unit 0002 had no rows when it was packed. This extra row proves that loading an empty block
    // removes rows and doesn't merely add none.
    ASSERT_TRUE(mx->AppendRow(AccessPeriod1, "0002", "0"));
    mx->SetValue(0, "stray");
    ASSERT_EQ(Rows("0002"), std::vector<std::string>{"stray|"});

    EXPECT_EQ(Load(bytes, 0, form.whole), "") << form.what;
    EXPECT_EQ(Value("DWXX", "0001", 1), "a b") << form.what;
    EXPECT_EQ(Value("ZB", "0001", 0), "100.5") << form.what;
    EXPECT_EQ(Value("ZB", "0001", 1), "x,\"y\"\\" + kBackslashTrail + kBarTrail) << form.what;
    EXPECT_EQ(Value("ZB", "0001", 2), "长说明\r\n第二行" + kBackslashTrail) << form.what;
    EXPECT_EQ(Rows("0001"), (std::vector<std::string>{"纳税人甲|10", "纳税人乙|20", "纳税人丙|30"}))
        << form.what;
    EXPECT_TRUE(Rows("0002").empty()) << form.what << ": a block without rows leaves none";
  }
}

TEST_F(Package30, AStrayLeadByteBeforeAnEscapedByteComesBackAsSent) {
  // Written bare, the lead byte paired with the backslash of the escape after
  // it and the value came back as lead byte, "\", "t".
  const std::string values[] = {"a\xB1\tb", "\xB1\r\nc", "\xB1" + kBackslashTrail};
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  // In the first two values the byte after B1 is a control character, which can't complete a GBK
  // character. In the third, B1 B1 is a complete character read from the left, so the 5C after it
  // is a plain backslash that needs its escape.
  for (const std::string &value : values) {
    ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    zb->SetValue(1, value);
    const std::string sent = Make({"0001"}, false);
    // Packing reads through the same report data, so the record is located again before it is
    // written to.
    ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    zb->SetValue(1, "changed");
    ASSERT_EQ(Load(sent), "") << value;
    EXPECT_EQ(Value("ZB", "0001", 1), value);
    // Packing the loaded value again must give identical bytes, which also catches a change that
    // reading the value alone might miss.
    EXPECT_EQ(Make({"0001"}, false), sent) << value;
  }
}

// A hand-made package around the data lines of one unit of ZB.
std::string ZbPackage(ITask &task, const std::string &zbLines,
                      const std::string &bbq = "202401--") {
  IRpReport &zb = *task.GetReportByName("ZB");
  IRpReport &info = *task.GetUnitReport();
  return HeadLines(task, "txt", 1) +
         "<structure>\r\n<report name=DWXX type=xxb>\r\nhash=" + info.GetStructureHash() +
         "\r\ncells=" + CellList(info) +
         "\r\n</report>\r\n<report name=ZB type=basic>\r\nhash=" + zb.GetStructureHash() +
         "\r\ncells=" + CellList(zb) + "\r\n</report>\r\n</structure>\r\n<data>\r\n" +
         "<user id=0001 name=甲厂 bbq=" + bbq +
         " type=0 upid=9000 shtag=1 shtag2=0>\r\n"
         "<report name=DWXX type=xxb>\r\n甲厂,李四,\r\n</report>\r\n"
         "<report name=ZB type=basic>\r\n" +
         zbLines + "</report>\r\n</user>\r\n</data>\r\n";
}

TEST_F(Package30, BadPackagesAreRefusedNamingFileAndLineAndChangeNothing) {
  struct Case {
    const char *what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"unknown escape", ZbPackage(task, "7,a\\qb,,\r\n"),
       "数据包 T.WDT 第30行：数据中有不能识别的转义符:a\\qb"},
      {"cut escape", ZbPackage(task, "7,a\\u2,,\r\n"),
       "数据包 T.WDT 第30行：数据中有不能识别的转义符:a\\u2"},
      {"wider than the cell", ZbPackage(task, "7," + std::string(21, 'x') + ",,\r\n"),
       "数据包 T.WDT 第30行：ZB表的B3表元的数据长度21大于它的宽度20"},
      {"long text past the end",
       ZbPackage(task, "7,,,\r\n<cell name=B4 length=99999>\r\nabc\r\n</cell>\r\n"),
       "数据包 T.WDT 第31行：长文本的长度99999超出了数据包的剩余部分"},
      {"long text of no length",
       ZbPackage(task, "7,,,\r\n<cell name=B4 length=-1>\r\nabc\r\n</cell>\r\n"),
       "数据包 T.WDT 第31行：长文本的长度不正确:-1"},
      {"ends inside the data", ZbPackage(task, "7,,,\r\n").substr(0, 600), ""},
      {"bad cell list",
       HeadLines(task, "txt", 1) + "<structure>\r\n<report name=ZB type=basic>\r\nhash=x\r\n"
                                   "cells=B2/N/14\r\n</report>\r\n</structure>\r\n",
       "数据包 T.WDT 第17行：报表ZB的表元说明不正确:B2/N/14"},
      {"other version",
       "<head>\r\nID={8289FDC7-3AA6-4EF6-85FE-5B94A234BA0A}\r\nversion=2.0\r\n</head>\r\n",
       "数据包 T.WDT 第4行：数据包版本不正确!"},
      {"not a package", "hello\r\nworld\r\n", "数据包 T.WDT 第2行：非法数据包格式!"},
      {"a line past the bound", ZbPackage(task, "7," + std::string(3 << 20, 'x') + ",,\r\n"),
       "数据包 T.WDT 第30行：数据中的一行超过了1048576字节的上限"},
  };
  for (const Case &c : cases) {
    const std::string message = Load(c.bytes);

    // The package cut at 600 bytes has no fixed message, because the place of the cut depends on
    // the lengths of the hashes and names. Only the naming of file and line is checked there.
    if (c.message.empty())
      EXPECT_NE(message.find("数据包 T.WDT 第"), std::string::npos) << c.what << ": " << message;
    else
      EXPECT_EQ(message, c.message) << c.what;
    // All the cases run against one task, so this also ensures that no earlier case has altered
    // the record the next one relies on.
    EXPECT_EQ(Value("ZB", "0001", 0), "100.5") << c.what << ": the record is untouched";
  }
  // The hand-made package itself loads.
  EXPECT_EQ(Load(ZbPackage(task, "7,\\u20x,,\r\n")), "");
  EXPECT_EQ(Value("ZB", "0001", 0), "7");
  EXPECT_EQ(Value("ZB", "0001", 1), " x");
  EXPECT_EQ(Value("DWXX", "0001", 1), "李四");
}

// Through the program's loader a value that cannot be stored as sent
// refuses its unit, naming unit, report and cell; the other units load.
TEST_F(Package30, TheLoaderRefusesAUnitWhoseValueCannotBeStoredAndLoadsTheRest) {
  // The cases cover a text in a number cell, a number too large for a double, a bad number in a
  // row of MX and a text of 21 bytes in a cell of 20.
  struct Case {
    std::string code, zbLine, mxRow, message;
  } cases[] = {
      {"0003", "abc,,,", "", "单位0003(厂0003)的ZB表B2表元的数据\"abc\"不是数值"},
      {"0004", "1e400,,,", "", "单位0004(厂0004)的ZB表B2表元的数据\"1e400\"不是数值"},
      {"0005", "1,,,", "甲,x1,,0,", "单位0005(厂0005)的MX表B3表元的数据\"x1\"不是数值"},
      {"0006", "1," + std::string(21, 'x') + ",,", "",
       "单位0006(厂0006)的ZB表B3表元的数据长度21大于它的宽度20"},
  };
  std::string data;
  // The ZB line is passed without its line end, and an empty mx gives an MX block with no rows.
  // The DWXX block comes first, so the unit's own record is read before the faulty value is met.
  auto unit = [&](const std::string &code, const std::string &zb, const std::string &mx) {
    data += "<user id=" + code + " name=厂" + code +
            " bbq=202401-- type=0 upid=9000 shtag=0 shtag2=0>\r\n"
            "<report name=DWXX type=xxb>\r\n厂" +
            code + ",,\r\n</report>\r\n<report name=ZB type=basic>\r\n" + zb +
            "\r\n</report>\r\n<report name=MX type=planar>\r\n" + (mx.empty() ? "" : mx + "\r\n") +
            "</report>\r\n</user>\r\n";
  };
  for (const Case &c : cases)
    unit(c.code, c.zbLine, c.mxRow);
  // The sound unit is placed last, so it can only load if the loader carries on after all four
  // refusals. With it the count in the head is five.
  unit("0002", "5,好,,", "乙,2,,0,");
  const std::string file = fs::FromNative((session.dir.path() / "BAD.WDT").string());
  std::ofstream(fs::ToNative(file), std::ios::binary)
      << HeadLines(task, "txt", 5) + StructureLines(task) + "<data>\r\n" + data + "</data>\r\n";

  exchange::load::TSombrinLoadData loader;
  loader.SetTask(&task);
  bool goOn = false;
  // BeginPackage is called with the same file and task before LoadFile.
  loader.BeginPackage(file, &task, goOn);
  ASSERT_TRUE(loader.LoadFile(nullptr, file));
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    expected.push_back(c.message + "，没有装入该单位！");
    // Nothing of a refused unit may remain, not even its unit record, although that block was
    // correct and came earlier in the package.
    EXPECT_EQ(Value("DWXX", c.code, 0), "<none>") << c.code;
  }
  // The refusals are compared as a whole list, so their order has to follow the order of the units
  // in the package.
  EXPECT_EQ(loader.RefusedUnits(), expected);
  EXPECT_EQ(Value("ZB", "0002", 0), "5") << "the sound unit loads";
  EXPECT_EQ(Value("ZB", "0002", 1), "好");
  EXPECT_EQ(Rows("0002"), std::vector<std::string>{"乙|2"});
}

TEST_F(Package30, CompressedBodiesThatAreCutOrInflateTooFarAreRefused) {
  const std::string head = HeadLines(task, "zip", 1);
  const std::string zipped = Make({"0001"}, true);
  EXPECT_EQ(Load(zipped.substr(0, zipped.size() - 10)),
            "数据包 T.WDT 第13行：数据包的压缩数据已损坏或不完整");
  EXPECT_EQ(Load(head + "not zlib at all"), "数据包 T.WDT 第13行：数据包的压缩数据已损坏或不完整");

  // 64 MiB of blanks in a few kilobytes.
  const std::string bomb = head + ZlibBytes("<structure>\r\n" + std::string(64 << 20, ' '));
  // This confirms that the test package is small as sent, so only the bound on the inflated size
  // can refuse it.
  ASSERT_LT(bomb.size(), 200000u);
  // The body is read as it inflates: the message names the line it was on.
  EXPECT_EQ(Load(bomb, 1 << 20), "数据包 T.WDT 第15行：数据包解压后超过了1048576字节的上限");
  EXPECT_EQ(Load(ZlibBytes(std::string(64 << 20, ' ')), 1 << 20, true),
            "数据包 T.WDT 第1行：数据包解压后超过了1048576字节的上限")
      << "a whole-file package is bounded as well";
}

// A compressed package is read as it inflates, a piece at a time: a long
// text several pieces long and the lines after it come back whole, and a
// long text running past the end is refused as in a plain package.
TEST_F(Package30, CompressedBodiesAreReadWholeAcrossTheirPieces) {
  std::string memo;
  // The running number makes each piece different, so a part lost, repeated or out of order would
  // change the result. The backslash and line break in each must come back as they are, since long
  // text is not escaped.
  for (int i = 0; memo.size() < 300000; ++i)
    memo += "第" + std::to_string(i) + "行\\\r\n";
  // The whole form compresses the head as well. The other keeps the head readable and changes its
  // format line, without which the reader would take the body for plain text.
  auto compressed = [&](const std::string &plain, bool whole) {
    if (whole)
      return ZlibBytes(plain);
    const std::size_t body = plain.find("<structure>");
    std::string head = plain.substr(0, body);
    head.replace(head.find("format=txt"), 10, "format=zip");
    return head + ZlibBytes(plain.substr(body));
  };
  const std::string good =
      ZbPackage(task, "7,a,,\r\n<cell name=B4 length=" + std::to_string(memo.size()) + ">\r\n" +
                          memo + "\r\n</cell>\r\n");
  const std::string past =
      ZbPackage(task, "7,,,\r\n<cell name=B4 length=99999999>\r\nabc\r\n</cell>\r\n");
  for (const bool whole : {false, true}) {
    EXPECT_EQ(Load(compressed(good, whole), 0, whole), "") << whole;
    EXPECT_EQ(Value("ZB", "0001", 0), "7") << whole;
    EXPECT_EQ(Value("ZB", "0001", 1), "a") << whole;
    EXPECT_EQ(Value("ZB", "0001", 2), memo) << whole;
    // The line is 31, as for the plain package, so compression doesn't shift the count.
    EXPECT_EQ(Load(compressed(past, whole), 0, whole),
              "数据包 T.WDT 第31行：长文本的长度99999999超出了数据包的剩余部分")
        << whole;
  }
}

TEST_F(Package30, ARowThatCannotBeStoredIsReportedAndLeavesNoHalfRow) {
  const std::string bytes = Make({"0001"}, false);
  TRpLoadDataPackage reader;
  reader.Task = &task;
  reader.OnUnitRecordExists = [](TRpLoadDataPackage &, const std::string &, const std::string &,
                                 bool &, bool &overwrite) { overwrite = true; };
  int stored = 0;
  reader.OnReportStored = [&](TRpLoadDataPackage &, IRpReport &report) {
    // The name is tested first, so only stored rows of MX are counted and the exception is thrown
    // at the second of them.
    if (report.GetName() == "MX" && ++stored == 2)
      throw rtl::Exception("磁盘已满");
  };
  rtl::TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  in.SetPosition(0);
  try {
    reader.Load(in, "T.WDT");
    FAIL() << "the failed row was dropped in silence";
  } catch (const rtl::Exception &e) {
    const int line =
        static_cast<int>(
            std::count(bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(bytes.find("纳税人乙")), '\n')) +
        1;
    EXPECT_EQ(e.Message, "数据包 T.WDT 第" + std::to_string(line) + "行：数据行不能保存:磁盘已满");
  }
  // The first row was complete and stays, the second is taken out again after the failure, and the
  // third is never reached.
  EXPECT_EQ(Rows("0001"), (std::vector<std::string>{"纳税人甲|10"}));
}

TEST_F(Package30, StructuresAreMatchedByHashAndUniqueId) {
  IRpReport &zb = *task.GetReportByName("ZB");
  // Only the ids of these two cells tie the changed layout to the task. Position can't, because
  // their order is reversed and a foreign cell stands between them.
  TRpDataCellInfo number, note;
  zb.GetDataCellInfo(0, number);
  zb.GetDataCellInfo(1, note);
  // Another layout of ZB: its two cells swapped and one the task lacks.
  const std::string cells = "cells=" + note.FieldName + "/C/20/" + std::to_string(note.Id) +
                            ",GONE/N/8/999999," + number.FieldName + "/N/14/" +
                            std::to_string(number.Id);
  const std::string changed =
      HeadLines(task, "txt", 1) + "<structure>\r\n<report name=DWXX type=xxb>\r\nhash=" +
      task.GetUnitReport()->GetStructureHash() + "\r\ncells=" + CellList(*task.GetUnitReport()) +
      "\r\n</report>\r\n<report name=ZB type=basic>\r\nhash=other\r\n" + cells +
      "\r\n</report>\r\n</structure>\r\n<data>\r\n"
      "<user id=0001 name=甲厂 bbq=-------- type=0 upid=9000 shtag=1 shtag2=0>\r\n"
      "<report name=DWXX type=xxb>\r\n甲厂,李四,\r\n</report>\r\n"
      "<report name=ZB type=basic>\r\n新备注,5,9,\r\n</report>\r\n</user>\r\n</data>\r\n";
  // The order of the answers matters: skipping has to be tested while ZB still holds 100.5, before
  // mapping overwrites it on the same task.
  for (int answer :
       {TRpLoadDataPackage::scSkip, TRpLoadDataPackage::scMap, TRpLoadDataPackage::scCancel}) {
    TRpLoadDataPackage reader;
    reader.Task = &task;
    reader.OnUnitRecordExists = [](TRpLoadDataPackage &, const std::string &, const std::string &,
                                   bool &, bool &overwrite) { overwrite = true; };
    std::vector<std::string> asked;
    reader.OnStructureChanged = [&](TRpLoadDataPackage &, const std::string &package,
                                    const std::string &own, int &reply) {
      asked.push_back(package + ">" + own);
      reply = answer;
    };
    rtl::TMemoryStream in;
    in.WriteBuffer(changed.data(), static_cast<std::int64_t>(changed.size()));
    in.SetPosition(0);
    if (answer == TRpLoadDataPackage::scCancel) {
      // Cancelling ends the load with an exception of its own type, so a caller can tell it from a
      // damaged package.
      EXPECT_THROW(reader.Load(in, "T.WDT"), rtl::ECancelException);
      continue;
    }
    reader.Load(in, "T.WDT");
    // DWXX carries the task's own hash and raises no question; only ZB, whose hash reads "other",
    // does.
    EXPECT_EQ(asked, std::vector<std::string>{"ZB>ZB"}) << "asked once, before the units";
    if (answer == TRpLoadDataPackage::scSkip) {
      EXPECT_EQ(Value("ZB", "0001", 0), "100.5");
      EXPECT_EQ(Value("DWXX", "0001", 1), "李四") << "the unit report still loads";
    } else {
      // The row is 新备注,5,9, in the package's order, so the third value goes to the task's first
      // cell and the first value to its second. The 5 belongs to the cell the task lacks and is
      // dropped.
      EXPECT_EQ(Value("ZB", "0001", 0), "9") << "by unique id";
      EXPECT_EQ(Value("ZB", "0001", 1), "新备注");
      EXPECT_EQ(Value("ZB", "0001", 2), "长说明：第一行") << "a cell not carried keeps its value";
    }
  }
}

TEST_F(Package30, UnitsAreNormalisedAndAskedBeforeTheirRecordsAreOverwritten) {
  // No structure section: the task's own cell order; a new summary unit
  // named as its own parent; a period of dashes.
  const std::string bytes =
      HeadLines(task, "txt", 2) +
      "<data>\r\n"
      "<user id=0001 name=甲厂 bbq=-------- type=0 upid=9000 shtag=1 shtag2=0>\r\n"
      "<report name=DWXX type=xxb>\r\n甲厂,王五,\r\n</report>\r\n</user>\r\n"
      "<user id=8000 name=新局 bbq= type=9 upid=8000 shtag=0 shtag2=0>\r\n"
      "<report name=DWXX type=xxb>\r\n新局,赵六,\r\n</report>\r\n"
      "<report name=ZB type=basic>\r\n3,,,\r\n</report>\r\n</user>\r\n</data>\r\n";
  // An empty function leaves the handler unset, which is a case of its own. The returned list
  // holds the codes that were asked about, in order.
  auto load = [&](std::function<void(bool &, bool &)> answer) {
    TRpLoadDataPackage reader;
    reader.Task = &task;
    std::vector<std::string> asked;
    if (answer)
      reader.OnUnitRecordExists = [&](TRpLoadDataPackage &, const std::string &code,
                                      const std::string &, bool &again, bool &overwrite) {
        asked.push_back(code);
        answer(again, overwrite);
      };
    rtl::TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    in.SetPosition(0);
    reader.Load(in, "T.WDT");
    return asked;
  };
  // Unit 0001 exists and keeps its values, while 8000 is new and is added without a question. From
  // here on both exist, which the second load depends on.
  load(nullptr);
  EXPECT_EQ(Value("DWXX", "0001", 1), "张三") << "without a handler nothing is overwritten";
  EXPECT_EQ(Value("DWXX", "8000", 1), "赵六");
  EXPECT_EQ(Value("ZB", "8000", 0), "3");
  exchange::IRpReportData *info = task.GetUnitReport()->GetData();
  ASSERT_TRUE(info->Locate(AccessPeriod1, "8000", "9"));
  // A unit named as its own parent is stored with no parent.
  EXPECT_EQ(info->GetUpId(), "");

  // Both units now exist, yet only 0001 is asked about: clearing the flag there applies the
  // overwrite to 8000 too.
  EXPECT_EQ(load([](bool &again, bool &overwrite) {
              again = false;
              overwrite = true;
            }),
            std::vector<std::string>{"0001"})
      << "a cleared ask-again flag keeps the answer for the next units";
  EXPECT_EQ(Value("DWXX", "0001", 1), "王五");
  ASSERT_TRUE(info->Locate(AccessPeriod1, "0001", "0"));
  // The package sends shtag=1 for this unit, which shows as the first character of its option
  // text.
  EXPECT_EQ(info->GetOption().substr(0, 1), "1") << "the check flag follows shtag";
}

TEST_F(Package30, FilesOfEveryNameReadBackAndTheirHeadsAreRead) {
  for (const char *name : {"A.WDT", "b.cdt"}) {
    const std::string file = fs::FromNative((session.dir.path() / name).string());
    std::vector<int> records = UnitRecords(task, {"0001"});
    TBmlistBbhIterator units(records, *task.GetUnitReport()->GetData());
    exchange::packages::TMyTRpMakeDataPackage maker;
    maker.Task = &task;
    maker.Units = &units;
    // The line is given without a line end, and the maker places it on a line of its own in the
    // head.
    maker.OnHeadLines = [](TRpMakeDataPackage &, std::string &lines) { lines = "mode=test"; };
    maker.SaveToFile(file);
    std::ifstream in(fs::ToNative(file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The form follows the file name: the .WDT file starts with a readable tag, while the .cdt
    // file doesn't, its head being compressed too.
    EXPECT_EQ(bytes.substr(0, 1) == "<", std::string(name) == "A.WDT") << name;

    exchange::packages::TPackageHead30 head;
    ASSERT_TRUE(exchange::packages::ReadPackageFileHead30(file, head)) << name;
    // This maker puts the structure hash where HeadLines expects the task's major version from the
    // base maker.
    EXPECT_EQ(head.MajorVersion, task.GetStructureHash()) << name;
    EXPECT_EQ(head.Caption, "交换测试");
    EXPECT_EQ(head.Bbq, AccessPeriod1);
    EXPECT_NE(head.Text.find("\r\nmode=test"), std::string::npos) << name;

    TRpLoadDataPackage reader;
    reader.Task = &task;
    reader.OnUnitRecordExists = [](TRpLoadDataPackage &, const std::string &, const std::string &,
                                   bool &, bool &overwrite) { overwrite = true; };
    // The reader isn't told which form to expect; WholeFile is left alone for both names.
    reader.LoadFile(file);
    EXPECT_EQ(Value("ZB", "0001", 2), "长说明：第一行") << name;
  }
}

} // namespace
} // namespace exchangetest

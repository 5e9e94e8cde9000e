/*
 * Exercises the text format in which audit formulas are exchanged: writing it, reading it back,
 * and reading damaged or hand-typed versions of it. Items go in through Add and SaveToFile, or a
 * text goes straight into ParseText, and they come out per report through ReportNames and
 * TakeItems. Report names are grouped without regard to letter case, under the spelling met first.
 * A parse error arrives as rtl::Exception and leaves the items read ahead of it in the list. The
 * last test drives the grouping list alone.
 */
#include "calc/audits/audit_import_export.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace {

using calc::TAuditImportExport;
using taskmodel::TAuditItem;

// Sets the three texts that ReadBack prints and leaves the other fields at their defaults, so a
// test that needs kind, level or the rest must assign them itself.
TAuditItem ExchangeItem(const std::string &tag, const std::string &formula,
                        const std::string &note) {
  TAuditItem item;
  item.SetTag(tag);
  item.zz = formula;
  item.note = note;
  return item;
}

// Reads the text and gives "report: tag|formula|note" per item.
std::vector<std::string> ReadBack(const std::string &text) {
  TAuditImportExport file;
  file.ParseText(text);
  std::vector<std::string> lines;
  // Follows the order of ReportNames, so an expected list checks the order of reports as well as
  // the order of items within a report.
  for (const std::string &name : file.ReportNames())
    for (const auto &item : file.TakeItems(name))
      lines.push_back(name + ": " + item->audittag + "|" + item->zz + "|" + item->note);
  return lines;
}

// Has an id line but no guid line; the layout test relies on that gap when it expects an empty
// Guid.
const std::string kExchangeHead = "<head>\r\n\tid=G1\r\n\tcaption=T\r\n</head>\r\n";

TEST(AuditExchangeFile, EveryFieldAndAwkwardNameSurvivesTheRoundTrip) {
  // The formula holds quotes and the note is empty, which covers both the escaping of quotes and
  // an entry without a value.
  TAuditItem full = ExchangeItem("SH00000001", "A1=B1+\"x\"\"y\"", "");
  full.kind = true;
  full.level = 3;
  full.canEditAuditNote = true;
  // The semicolon, equals sign and quotes inside this value are also the marks that separate and
  // wrap entries in the file.
  full.infodetail = "金额=A1;名称=\"a;b\"";
  full.refcells = "A1,B1";
  const TAuditItem plain = ExchangeItem("HL00000002", "C1>0", "提示;有分号");

  testsupport::TempDir dir;
  const std::string path = dir.file("audit.txt");
  TAuditImportExport out;
  taskmodel::TAuditTaskIdentity identity;
  identity.Registration = "G120";
  identity.Caption = "任务 \"甲\"";
  identity.AuditHash = "HASH=1";
  out.SetTaskIdentity(identity);
  out.SetGuid("G1");
  out.SetMainVersion("2");
  // Apart from ZCB, these names hold characters that the tag syntax itself uses or could stop at:
  // a blank, an equals sign, quotes and a slash.
  const std::vector<std::string> names = {"ZCB", "利润 表", "A=B", "\"Q\"", "X/"};
  for (const std::string &name : names)
    out.Add(name, name == "ZCB" ? full : plain);
  // Must join the ZCB group rather than open a sixth one; the comparison of ReportNames with names
  // further down would fail otherwise.
  out.Add("zcb", plain); // same report, another case
  out.SaveToFile(path, true);

  const std::string bytes = testsupport::ReadFileBytes(path);
  // A plain name is written bare, while the name with a blank on the next line is wrapped in
  // quotes.
  EXPECT_NE(bytes.find("<rpt name=ZCB>\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<rpt name=\"利润 表\">\r\n"), std::string::npos) << bytes;
  // A value with quotes is wrapped and each inner quote doubled, so the pair "" in the formula
  // becomes four quotes in the file.
  EXPECT_NE(bytes.find("zzExp=\"A1=B1+\"\"x\"\"\"\"y\"\"\""), std::string::npos) << bytes;
  // An empty note still gets its prompt entry, and a true kind is written as 1.
  EXPECT_NE(bytes.find(";prompt=;kind=1;"), std::string::npos) << bytes;
  // The head starts at byte 0, so no byte order mark may come before it.
  EXPECT_EQ(bytes.substr(0, 8), "<head>\r\n");

  TAuditImportExport in;
  in.LoadFromFile(path);
  EXPECT_EQ(in.Caption(), "任务 \"甲\"");
  EXPECT_EQ(in.AuditHash(), "HASH=1");
  EXPECT_EQ(in.Id(), "G120");
  EXPECT_EQ(in.MainVersion(), "2");
  ASSERT_EQ(in.ReportNames(), names);
  const auto zcb = in.TakeItems("ZCB");
  // Two items: full, added as ZCB, and then plain, added as zcb, in the order of the Add calls.
  ASSERT_EQ(zcb.size(), 2u);
  const TAuditItem &got = *zcb[0];
  // ExchangeItem never fills ReportName, so this value has to come from the report the item was
  // filed under.
  EXPECT_EQ(got.ReportName, "ZCB");
  EXPECT_EQ(got.audittag, "SH00000001");
  EXPECT_EQ(got.TagPrefix, "SH");
  EXPECT_EQ(got.zz, full.zz);
  EXPECT_EQ(got.note, "");
  EXPECT_TRUE(got.kind);
  EXPECT_EQ(got.level, 3);
  EXPECT_TRUE(got.canEditAuditNote);
  EXPECT_EQ(got.infodetail, full.infodetail);
  EXPECT_EQ(got.refcells, "A1,B1");
  EXPECT_EQ(zcb[1]->note, "提示;有分号");
  for (const std::string &name : names) {
    if (name != "ZCB") {
      EXPECT_EQ(in.TakeItems(name).size(), 1u) << name;
    }
  }
}

TEST(AuditExchangeFile, HandMadeFilesReadAsTheLayoutSays) {
  struct Case {
    std::string body;
    std::vector<std::string> items;
  } cases[] = {
      // Two blocks of one name join in file order; stray lines are ignored.
      {"junk\r\n<rpt name=A>\r\n\t<item>auditTag=SH1;zzExp=\"A1=1\"</item>\r\n</rpt>\r\nx\r\n"
       "<rpt name=B>\r\n</rpt>\r\n<rpt name=a>\r\n\t<item>zzExp=B1>0;prompt=p</item>\r\n</rpt>\r\n",
       {"A: SH1|A1=1|", "A: |B1>0|p"}},
      // A bare name with a blank is cut at the blank, as older files read.
      {"<rpt name=A B>\r\n\t<item>zzExp=C1>0</item>\r\n</rpt>\r\n", {"A: |C1>0|"}},
      // Empty names and empty items add nothing; several items on a line.
      {"<rpt name=>\r\n\t<item>zzExp=1</item>\r\n</rpt>\r\n"
       "<rpt name=Z>\r\n\t<item></item><item>prompt=\"a\"\"b\"</item>\r\n</rpt>\r\n",
       {"Z: ||a\"b"}},
      // Unknown entries, malformed numbers and a missing head value.
      {"<rptx name=Q>\r\n<rpt name=R>\r\n\t<item>kind=x;level=2.6;what=1</item>\r\n</rpt>\r\n",
       {"R: ||"}},
  };
  // The case body follows a valid head, so a mismatch comes from the report blocks and not from
  // the head.
  for (const Case &c : cases)
    EXPECT_EQ(ReadBack(kExchangeHead + c.body), c.items) << c.body;

  TAuditImportExport file;
  // ReadBack does not print kind and level, so the malformed numbers of the last case are parsed
  // again to look at the fields themselves.
  file.ParseText(kExchangeHead + "<rpt name=R>\r\n\t<item>kind=x;level=2.6</item>\r\n</rpt>\r\n");
  const auto items = file.TakeItems("R");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0]->kind);
  // The level 2.6 is rounded to 3, not cut to 2, while the unreadable kind above falls back to
  // false.
  EXPECT_EQ(items[0]->level, 3);
  // The head's id=G1 must not stand in for the absent guid.
  EXPECT_EQ(file.Guid(), "");
}

// Each text stops or goes wrong at a different point. An unfinished item is not counted: in the
// third case the item of A is complete and stays, while the one opened in B is lost with the
// error.
TEST(AuditExchangeFile, BrokenFilesRaiseAndKeepWhatWasRead) {
  struct Case {
    std::string text;
    std::string message;
    int itemsBefore;
  } cases[] = {
      {"", "Eof", 0},
      {"<head>\r\n\tid=1\r\n", "Eof", 0},
      {kExchangeHead +
           "<rpt name=A>\r\n\t<item>zzExp=1</item>\r\n</rpt>\r\n<rpt name=B>\r\n\t<item>",
       "Eof", 1},
      {kExchangeHead + "<rpt name=A>\r\n\t<item>zzExp=1</item>\r\nrest\r\n</rpt>\r\n",
       "not find <item>!", 1},
      {kExchangeHead + "<rpt name=A>\r\n\t<item>zzExp=1\r\n</rpt>\r\n", "not find </item>!", 0},
  };
  for (const Case &c : cases) {
    TAuditImportExport file;
    try {
      file.ParseText(c.text);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message) << c.text;
    }
    // ItemsOf gives null for a report that was never listed, as with the empty text, and the next
    // line counts that as 0 items.
    const auto *items = file.List().ItemsOf("A");
    EXPECT_EQ(items ? static_cast<int>(items->size()) : 0, c.itemsBefore) << c.text;
  }
}

TEST(AuditExchangeFile, ExistingFileIsReplacedOnlyWhenAllowed) {
  testsupport::TempDir dir;
  const std::string path = dir.file("old.txt");
  testsupport::WriteFileBytes(path, "old");
  TAuditImportExport file;
  std::string asked;
  bool answer = false;
  // Captures by reference, so changing answer later alters the reply of the same callback.
  file.AskOverwrite = [&](const std::string &text) {
    asked = text;
    return answer;
  };
  file.SaveToFile(path, false);
  // A refused overwrite leaves the old bytes as they were, and SaveToFile returns without raising.
  EXPECT_EQ(testsupport::ReadFileBytes(path), "old");
  EXPECT_EQ(asked, "该文件" + path + "已存在，是否覆盖");
  answer = true;
  file.SaveToFile(path, false);
  // Nothing was added to this object, yet a head is written.
  EXPECT_EQ(testsupport::ReadFileBytes(path).substr(0, 6), "<head>");

  TAuditImportExport missing;
  // Loading a file that does not exist raises nothing and leaves the list empty.
  missing.LoadFromFile(dir.file("none.txt"));
  EXPECT_EQ(missing.List().ReportCount(), 0);
}

// AddItem returns the index of the report's group, not of the item, and -1 when the name is empty
// or the item is null. The refused calls create no group, which is why the first accepted one gets
// index 0.
TEST(AuditExchangeFile, GroupedListAnswersOutOfRangeAndAbsentNames) {
  calc::TFormatAuditLIst list;
  const TAuditItem item;
  EXPECT_EQ(list.AddItem("", &item), -1);
  EXPECT_EQ(list.AddItem("A", nullptr), -1);
  EXPECT_EQ(list.AddItem("A", &item), 0);
  EXPECT_EQ(list.AddItem("b", &item), 1);
  // B falls into the group opened by b, so the index stays 1 and that group then holds 2 items.
  EXPECT_EQ(list.AddItem("B", &item), 1);
  EXPECT_EQ(list.ReportName(2), "");
  EXPECT_EQ(list.ReportName(-1), "");
  EXPECT_EQ(list.IndexOfReport("C"), -1);
  EXPECT_EQ(list.ItemsOf("C"), nullptr);
  EXPECT_EQ(list.ItemsOf("b")->size(), 2u);
  list.Clear();
  EXPECT_EQ(list.ReportCount(), 0);
}

} // namespace

/*
 * Builds the bytes of a binary task file from a set of fields, reads them into a TTaskHeader, and
 * compares the values, the bytes written back or the refusal message. Small helpers carry the data
 * between byte strings and headers through memory streams. Besides its values, a header keeps a
 * Layout with the flag bytes and the blocks that its file had, so what gets written depends on
 * whether the header was read or made new. The last test leaves the header aside and checks the
 * list of related tasks with its own stream form and look-ups.
 */
#include "taskmodel/task_files/task_prj.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/task_prj_builder.h"

namespace taskmodel {
namespace {

using testsupport::BuildTaskPrj;
using testsupport::FullPrjFields;
using testsupport::PrjFields;

// Writing leaves the position behind the last byte, so it is set back to 0; otherwise a reader
// would start at the end and find nothing.
rtl::TMemoryStream StreamOf(const std::string &bytes) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// Exceptions from the reader pass through, so a caller can test for the header as well as for the
// refusal.
void ReadBytes(const std::string &bytes, TTaskHeader &header) {
  rtl::TMemoryStream stream = StreamOf(bytes);
  ReadTaskHeader(stream, header, nullptr);
}

std::string WriteBytes(const TTaskHeader &header) {
  rtl::TMemoryStream out;
  WriteTaskHeader(out, header);
  return out.DataString();
}

// Gives the message of the refusal, or an empty string when the file was read. Only rtl::Exception
// is caught; an exception of another kind reaches the test framework and fails the test.
std::string ReadError(const std::string &bytes) {
  TTaskHeader header;
  try {
    ReadBytes(bytes, header);
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  return std::string();
}

TEST(TaskPrj, HandMadeFileReadsEveryItem) {
  TTaskHeader h;
  ReadBytes(BuildTaskPrj(FullPrjFields()), h);
  EXPECT_EQ(h.Version, 2.2);
  EXPECT_EQ(h.TaskName, "TESTTASK");
  EXPECT_EQ(h.TaskCaption, "测试任务");
  EXPECT_FALSE(h.UnitCodeCheckIsWarning);
  EXPECT_EQ(h.UnitReportName, "XXB");
  EXPECT_EQ(h.UnitNameCell, "B2");
  EXPECT_EQ(h.BbqKind, 1);
  // Counts are asserted rather than expected before an index is used: a list that is too short
  // ends the test here instead of being read past its end.
  ASSERT_EQ(h.ReportNames.Count(), 3);
  EXPECT_EQ(h.ReportNames[2], "LRB");
  ASSERT_EQ(h.CalcItems.size(), 1u);
  EXPECT_EQ(h.CalcItems[0].Name, "ZB1");
  EXPECT_EQ(h.CalcItems[0].Formula, "[A1]+1");
  EXPECT_EQ(h.CalcItems[0].Mode, 0);
  EXPECT_EQ(h.CalcItems[0].Compiled, "compiled");
  EXPECT_EQ(h.CalcItems[0].Group, "默认分组");
  EXPECT_EQ(h.StoredBits, 5);
  EXPECT_EQ(h.UnitCodeSources.Count(), 1);
  EXPECT_EQ(h.TableFormat, 3);
  EXPECT_EQ(h.UseridIsIdc, 1);
  ASSERT_EQ(h.RelatedTasks.Count(), 1);
  EXPECT_EQ(h.RelatedTasks.Item(0).Caption(), "上年任务");
  EXPECT_EQ(h.RelatedTasks.Item(0).MajorVersion(), "2");
  EXPECT_EQ(h.RelatedTasks.IndexOfAlias("上年"), 0);
  EXPECT_EQ(h.StoredOptions.UpLoadErrUserMode, 1);
  EXPECT_EQ(h.StoredOptions.DeleteNodeOpt, 0);
  EXPECT_EQ(h.StoredOptions.UserIdTitle, "纳税人识别号");
  ASSERT_EQ(h.CodeGroupDefs.size(), 2u);
  EXPECT_EQ(h.CodeGroupDefs[0].Spare, "spare");
  EXPECT_EQ(h.AdjustRate, 1000.0);
  EXPECT_EQ(h.ReservedDec, 2);
  ASSERT_EQ(h.ReportGroups.size(), 1u);
  EXPECT_EQ(h.ReportGroups[0]->Name, "分析报表");
  EXPECT_EQ(h.ReportGroups[0]->Option(3)->FromBBQ, "202401--");
  // The cast is unchecked and relies on option 3 being a TListQueryOption. Another index needs the
  // type that belongs to it.
  EXPECT_EQ(static_cast<TListQueryOption *>(h.ReportGroups[0]->Option(3))->QueryType, 2);
  EXPECT_EQ(h.ReportGroups[0]->Option(3)->Kind, 3);
  // An option points back to the group that holds it, so reading has to set this pointer to the
  // final group object and not to a temporary one.
  EXPECT_EQ(h.ReportGroups[0]->Option(3)->Group, h.ReportGroups[0].get());
  EXPECT_EQ(h.OptionText, "TaskTag=SD01;DbVersion=2");
  EXPECT_TRUE(h.AutoAuditOnEntry);
}

// Each hand-made file, read and written back unchanged, gives its bytes.
TEST(TaskPrj, FilesReadAndWrittenBackKeepEveryByte) {
  std::vector<std::pair<const char *, PrjFields>> cases;
  cases.emplace_back("full", FullPrjFields());
  PrjFields bare;
  cases.emplace_back("no optional item, no closing text", bare);
  PrjFields designer = FullPrjFields();
  // Without the closing text, the file ends after the option text. The writer must not add the
  // text by itself, or the result would be longer than the input.
  designer.autoAudit.reset();
  cases.emplace_back("design program's file", designer);
  // These values are read in a normalised form but must be written as they were stored. A rate of
  // 0.0, for example, reads as 1.0, so the header has to keep the stored form beside the value.
  PrjFields odd = FullPrjFields();
  odd.valid = 2;
  odd.severity = 7;
  odd.autoAudit = "true";
  odd.adjust = std::make_pair(0.0, 1);
  // The bits 0x18 and 0x05 are not among those a new header writes (0xE2 and 0xF8). Flag bytes
  // worked out afresh from the blocks would lose them.
  odd.flagAExtra = 0x18;
  odd.flagBExtra = 0x05;
  // The literals are split after \x02 because a hex escape takes every hex digit that follows:
  // "\x02f" would be the single character 0x2F, not the separator and an "f". The separated parts
  // are name, formula, mode, compiled form and group.
  odd.calcItems = {std::string("A\x02"
                               "f\x02"
                               "2\x02"
                               "x\\u01y\x02"
                               " g "),
                   "NOFIELDS",
                   std::string("B\x02\x02"
                               "0\x02\x02\x02"
                               "extra")};
  odd.codeDefs = std::vector<testsupport::PrjCodeDef>{{"E", 1, "", ""}};
  cases.emplace_back("odd but readable values", odd);
  PrjFields some = bare;
  some.useridIsIdc = 0;
  some.adjust = std::make_pair(1.0, 0);
  some.autoAudit = "FALSE";
  cases.emplace_back("some blocks", some);
  // More than 255 names, so a list whose length does not fit one byte must also come back
  // unchanged.
  PrjFields many = FullPrjFields();
  many.reports.clear();
  for (int i = 0; i < 300; ++i)
    many.reports.push_back("R" + std::to_string(i));
  cases.emplace_back("300 reports", many);

  for (const auto &[label, fields] : cases) {
    SCOPED_TRACE(label);
    std::string bytes = BuildTaskPrj(fields);
    TTaskHeader h;
    ReadBytes(bytes, h);
    EXPECT_EQ(WriteBytes(h), bytes);
  }
}

// Covers both sides of the optional blocks: the defaults a header shows when its file lacks them,
// and how unusual stored values are interpreted.
TEST(TaskPrj, ReadingFollowsTheFlags) {
  TTaskHeader bare;
  PrjFields f;
  // Bytes 0 and 3 get values of their own, so a reader that starts at the wrong place would show
  // up in DefaultRegMode or AutoDoD2Table.
  f.optionBytes[0] = 9;
  f.optionBytes[3] = 0;
  ReadBytes(BuildTaskPrj(f), bare);
  // Flag A 0: the four option bytes follow item 15 directly.
  EXPECT_EQ(bare.StoredOptions.DefaultRegMode, 9);
  EXPECT_EQ(bare.StoredOptions.AutoDoD2Table, 0);
  EXPECT_EQ(bare.StoredOptions.UserIdTitle, "单位代码");
  EXPECT_EQ(bare.AdjustRate, 1.0);
  EXPECT_FALSE(bare.AutoAuditOnEntry);

  PrjFields odd = FullPrjFields();
  odd.adjust = std::make_pair(0.0, 1);
  odd.autoAudit = "true";
  odd.calcItems = {"NOFIELDS", std::string("A\x02\x02"
                                           "0\x02"
                                           "x\\u01y\x02"
                                           " g ")};
  // The two names differ only in case and count as one: the first definition stays and the second
  // is dropped.
  odd.codeDefs =
      std::vector<testsupport::PrjCodeDef>{{"HY", 1, "first", ""}, {"hy", 1, "second", ""}};
  TTaskHeader h;
  ReadBytes(BuildTaskPrj(odd), h);
  EXPECT_EQ(h.AdjustRate, 1.0);
  EXPECT_TRUE(h.AutoAuditOnEntry);
  EXPECT_EQ(h.CalcItems[0].Name, "NOFIELDS");
  EXPECT_EQ(h.CalcItems[0].Mode, 1);
  EXPECT_EQ(h.CalcItems[1].Mode, 0);
  EXPECT_EQ(h.CalcItems[1].Compiled, "x\x01y");
  EXPECT_EQ(h.CalcItems[1].Group, "g");
  ASSERT_EQ(h.CodeGroupDefs.size(), 1u);
  EXPECT_EQ(h.CodeGroupDefs[0].Expression, "first");

  // A list of more than 255 items keeps every item.
  PrjFields many;
  for (int i = 0; i < 300; ++i)
    many.reports.push_back("R" + std::to_string(i));
  TTaskHeader m;
  ReadBytes(BuildTaskPrj(many), m);
  // The list was not cleared before the loop, so one name stands before the 300 added ones: 1 +
  // 300 = 301, and R299 has index 300.
  ASSERT_EQ(m.ReportNames.Count(), 301);
  EXPECT_EQ(m.ReportNames[300], "R299");
}

TEST(TaskPrj, RefusedFilesGiveTheirMessages) {
  PrjFields f = FullPrjFields();
  // The newest accepted version lies between the two values tried here: 2.201 still reads and
  // 2.202 is refused as too new.
  f.version = 2.201;
  EXPECT_EQ(ReadError(BuildTaskPrj(f)), "");
  f.version = 2.202;
  EXPECT_EQ(ReadError(BuildTaskPrj(f)), TaskFileTooNewText);
  // The same fields are used again, so the version goes back to an accepted value; otherwise the
  // refusal for the version could hide the one for the signature.
  f.version = 1.0;
  f.signature = "A9E3AD01-7820-11D6-993C-0000E8D31B63";
  EXPECT_EQ(ReadError(BuildTaskPrj(f)), TaskFileSignatureText);
  f.signature = PrjFields().signature;
  f.valid = 0;
  TTaskHeader h;
  EXPECT_THROW(ReadBytes(BuildTaskPrj(f), h), ETASKERROR);
  EXPECT_EQ(ReadError(BuildTaskPrj(f)), TaskInvalidText);
  EXPECT_EQ(ReadError(""), TaskFileDamagedText);
}

// Every cut of a file is refused as damaged, except the cut right after
// the option text, where the design program's files end.
TEST(TaskPrj, TruncatedFilesAreDamaged) {
  PrjFields f = FullPrjFields();
  std::string bytes = BuildTaskPrj(f);
  f.autoAudit.reset();
  // Building the same fields without the closing text gives a file whose size is the offset of the
  // one permitted cut.
  std::size_t designerEnd = BuildTaskPrj(f).size();
  // The loop starts with the empty file and stops one byte short of the whole, which would read
  // without an error.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadError(bytes.substr(0, n)), n == designerEnd ? "" : TaskFileDamagedText);
  }
}

TEST(TaskPrj, CountsBeyondTheFileAreDamagedBeforeAnythingIsMade) {
  // No related task follows the count, only the four option bytes. So even the small count of 2
  // promises more than the file holds, and the largest one must not lead to a huge allocation.
  for (std::int32_t count : {0x7FFFFFFF, 1000, 2}) {
    PrjFields f;
    f.related = std::vector<testsupport::PrjRelatedTask>{};
    std::string bytes = BuildTaskPrj(f);
    // The related-task count stands right before the four option bytes.
    std::size_t at = bytes.size() - 8;
    // The count is stored with its lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
    EXPECT_EQ(ReadError(bytes), TaskFileDamagedText) << count;
  }
}

// A negative count would read as an empty list and be written back as 0:
// the file is refused instead, for every counted block.
TEST(TaskPrj, NegativeCountsAreDamaged) {
  PrjFields related;
  related.related = std::vector<testsupport::PrjRelatedTask>{};
  PrjFields codeDefs;
  codeDefs.codeDefs = std::vector<testsupport::PrjCodeDef>{};
  PrjFields groups;
  groups.groups = std::vector<testsupport::PrjGroup>{};
  // Where the count stands, from the end of the file.
  const std::pair<PrjFields, std::size_t> cases[] = {{related, 8}, {codeDefs, 4}, {groups, 4}};
  // The smallest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit an
  // int, and the minus sign is applied only after the literal has its type.
  for (const auto &[fields, fromEnd] : cases)
    for (std::int32_t count : {-1, -2147483647 - 1}) {
      std::string bytes = BuildTaskPrj(fields);
      TTaskHeader h;
      // The file is read once before it is changed. That must succeed, so the refusal below can
      // come only from the patched count.
      ReadBytes(bytes, h);
      const std::size_t at = bytes.size() - fromEnd;
      for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
      EXPECT_EQ(ReadError(bytes), TaskFileDamagedText) << fromEnd << " " << count;
    }
}

TEST(TaskPrj, MutatedFilesGiveAMessageNeverACrash) {
  std::string bytes = BuildTaskPrj(FullPrjFields());
  // The fixed seed gives the same numbers in the next run, so a failing round can be repeated; its
  // number is printed with the failure.
  std::mt19937 random(20240601);
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::string mutated = bytes;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = random() % mutated.size();
      // An edit overwrites one byte, removes up to 8 bytes or inserts 1 to 4 equal ones. A removal
      // near the end stops at the end of the string.
      switch (random() % 3) {
      case 0:
        mutated[at] = static_cast<char>(random());
        break;
      case 1:
        mutated.erase(at, 1 + random() % 8);
        break;
      default:
        mutated.insert(at, 1 + random() % 4, static_cast<char>(random()));
      }
      // The next edit takes a remainder by the size, which must not be zero.
      if (mutated.empty())
        mutated = "x";
    }
    TTaskHeader h;
    try {
      ReadBytes(mutated, h);
    } catch (const rtl::Exception &e) {
      // Refusing is a correct outcome as long as it explains itself. Any other exception type is
      // not caught here and fails the test.
      EXPECT_FALSE(e.Message.empty());
      ++refused;
      continue;
    }
    // What was read can be written, and what was written reads back to the
    // same file.
    const std::string written = WriteBytes(h);
    TTaskHeader again;
    ASSERT_NO_THROW(ReadBytes(written, again)) << round;
    // The yardstick is the first written file, not the mutated bytes: an accepted mutation need
    // not come back byte for byte, but the writer's own output must.
    EXPECT_EQ(WriteBytes(again), written) << round;
  }
  // Makes sure the edits did reach the checks; if every round were accepted, the message test
  // above would never have run.
  EXPECT_GT(refused, 0);
}

// A header that was not read from a file has no earlier layout to follow, so it writes its
// optional blocks even where they hold only defaults.
TEST(TaskPrj, NewHeaderWritesEveryBlock) {
  TTaskHeader h;
  h.TaskName = "T";
  h.StoredBits = 2;
  std::string bytes = WriteBytes(h);
  TTaskHeader back;
  ReadBytes(bytes, back);
  EXPECT_EQ(back.Layout.FlagA, 0xE2);
  EXPECT_EQ(back.Layout.FlagB, 0xF8);
  EXPECT_TRUE(back.Layout.Present[tbAutoAudit]);
  EXPECT_EQ(back.TaskName, "T");
  EXPECT_EQ(back.StoredOptions.UserNameTitle, "单位名称");
}

// The file read here has none of the optional blocks. On writing, a block is added once its
// content differs from the defaults, while untouched blocks stay out.
TEST(TaskPrj, ChangesToBlocksAFileLackedAreWritten) {
  TTaskHeader h;
  ReadBytes(BuildTaskPrj(PrjFields()), h);
  h.AutoAuditOnEntry = true;
  h.RelatedTasks.Items.push_back({"{G}", "alias", ""});
  // Caption and version share one text, joined by a TAB, so they are set together and "cap" with
  // "3" is stored as "cap\t3".
  h.RelatedTasks.Items[0].SetCaptionAndVersion("cap", "3");
  h.CodeGroupDefs.push_back({"HY", "", "only spare", false});
  TTaskHeader back;
  ReadBytes(WriteBytes(h), back);
  EXPECT_TRUE(back.AutoAuditOnEntry);
  ASSERT_EQ(back.RelatedTasks.Count(), 1);
  EXPECT_EQ(back.RelatedTasks.Item(0).MajorVersion(), "3");
  // A spare text without an expression survives.
  ASSERT_EQ(back.CodeGroupDefs.size(), 1u);
  EXPECT_EQ(back.CodeGroupDefs[0].Spare, "only spare");
  // Still absent: the rounding rate and groups kept their defaults.
  EXPECT_FALSE(back.Layout.Present[tbAdjust]);
  EXPECT_FALSE(back.Layout.Present[tbReportGroups]);

  // A changed value is written plainly; an unchanged one keeps its bytes.
  TTaskHeader odd;
  PrjFields f = FullPrjFields();
  f.adjust = std::make_pair(0.0, 1);
  f.autoAudit = "true";
  ReadBytes(BuildTaskPrj(f), odd);
  // The stored rate 0.0 was read as 1.0. Setting 10 differs from the value read, so the stored 0.0
  // must no longer be used; the same holds for the stored text "true" below.
  odd.AdjustRate = 10;
  odd.AutoAuditOnEntry = false;
  odd.CalcItems[0].Mode = 1;
  TTaskHeader oddBack;
  std::string written = WriteBytes(odd);
  ReadBytes(written, oddBack);
  EXPECT_EQ(oddBack.AdjustRate, 10);
  EXPECT_EQ(oddBack.Layout.AutoAuditText, "FALSE");
  EXPECT_EQ(oddBack.CalcItems[0].Mode, 1);
}

// The first 254 items of a list may hold a line break or be empty. From index 254 on neither can
// be stored, and writing raises an error instead of changing the list.
TEST(TaskPrj, ListsThatCannotBeStoredAreRefusedAtWriting) {
  TTaskHeader h;
  for (int i = 0; i < 300; ++i)
    h.ReportNames.Add("R" + std::to_string(i));
  EXPECT_NO_THROW(WriteBytes(h));
  // Among the first 254 items CR LF is kept.
  TCalcItem item;
  item.Name = "A";
  item.Formula = "1\r\n+2";
  h.CalcItems.push_back(item);
  std::string bytes = WriteBytes(h);
  TTaskHeader back;
  ReadBytes(bytes, back);
  EXPECT_EQ(back.CalcItems[0].Formula, "1\r\n+2");

  h.CalcItems.clear();
  item.Formula = "1";
  for (int i = 0; i < 300; ++i)
    h.CalcItems.push_back(item);
  h.CalcItems[260].Formula = "1\r\n+2";
  // The message is compared as well as the type: it ends with the name of the list at fault, so a
  // user can tell which one to shorten.
  try {
    WriteBytes(h);
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(TaskFileListLimitText) + "计算指标");
  }
  // Cutting to 255 items drops the bad one at index 260 and leaves index 254 as the only item
  // beyond the free range. With a name and no line break, it can be stored.
  h.CalcItems.resize(255);
  h.CalcItems[254] = TCalcItem();
  h.CalcItems[254].Name = "x";
  EXPECT_NO_THROW(WriteBytes(h));
  // The calculated items can be written by now, so the error has to come from this list, whose
  // last item, at index 254, is empty.
  h.UnitCodeSources.Clear();
  for (int i = 0; i < 255; ++i)
    h.UnitCodeSources.Add(i == 254 ? "" : "s");
  EXPECT_THROW(WriteBytes(h), rtl::Exception);
}

} // namespace
} // namespace taskmodel

namespace taskmodel {
namespace {

TEST(RelatedTasks, StreamFormAndLookUps) {
  TRelTaskList list;
  testsupport::ByteStream empty;
  list.SaveToStream(empty);
  EXPECT_EQ(empty.DataString(), std::string(4, '\0'));

  list.Add("{G}", "ABC", "年报", "1");
  list.Add("{G}", "jb", "季报\t旧", "2");
  list.Add("{G}", "yb", "月报", "3");
  // The three entries share one guid, so the version alone decides which is found. Look-ups by
  // alias, further down, ignore case.
  EXPECT_EQ(list.IndexOf("{G}", "1"), 0);
  EXPECT_EQ(list.IndexOf("{G}", "3"), 2);
  EXPECT_EQ(list.IndexOf("{G}", "4"), -1);
  ASSERT_NE(list.Find("abc"), nullptr);
  EXPECT_EQ(list.Find("abc")->Caption(), "年报");
  EXPECT_EQ(list.IndexOfName("JB"), 1);
  EXPECT_EQ(list.Find("none"), nullptr);

  list.Delete(2);
  testsupport::ByteStream stream;
  list.SaveToStream(stream);
  // The count comes first, then guid, alias, and caption with version. The TAB inside the second
  // caption is written as it is, which is why that entry reads back differently.
  EXPECT_EQ(stream.DataString(), testsupport::StreamBytes()
                                     .Int(2)
                                     .Str("{G}")
                                     .Str("ABC")
                                     .Str("年报\t1")
                                     .Str("{G}")
                                     .Str("jb")
                                     .Str("季报\t旧\t2")
                                     .bytes);
  stream.SetPosition(0);
  TRelTaskList back;
  back.LoadFromStream(stream);
  ASSERT_EQ(back.Count(), 2);
  // A caption holding a TAB is cut there; the rest reads as the version.
  EXPECT_EQ(back.Item(1).Caption(), "季报");
  EXPECT_EQ(back.Item(1).MajorVersion(), "旧\t2");
  EXPECT_EQ(back.IndexOf("{G}", "2"), -1);
  // Deleting index 0 leaves one entry, "jb", which moves to the front; index 5 lies beyond the end
  // and is ignored.
  back.Delete(0);
  back.Delete(5);
  EXPECT_EQ(back.Count(), 1);
  // The copy has to own its entries, since the source is cleared before the copy is looked at.
  TRelTaskList copy = back;
  back.Clear();
  EXPECT_EQ(copy.Item(0).Alias, "jb");
}

} // namespace
} // namespace taskmodel

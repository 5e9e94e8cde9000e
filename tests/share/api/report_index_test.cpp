/*
 * Checks the report index kept in analyse.conf and the history of openings kept in his.sys, both
 * below a temporary task folder. IndexTestTask gives the tested classes their folder, opening
 * time, open reports and unit list name. Some tests write the file by hand and load it, others
 * fill an object, save it and load a second one, so reading is also checked without relying on the
 * writer. Describe and Times turn entries into short strings for comparison. The tests of damaged
 * files fill the object first, to see that a failed load leaves it as it was.
 */
#include "taskmodel/task/report_index.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/fs/path.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/string_list.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A task answered from public fields, so a test can change an answer between two calls on the same
// index.
class IndexTestTask : public TReportIndexTask {
public:
  std::string TaskFolder() const override { return fs::FromNative(dir.path().string()) + "\\"; }
  rtl::TDateTime OpenTime() const override { return openTime; }
  bool IsReportOpen(std::string_view name) const override { return open.count(std::string(name)); }
  bool IsUnitListReport(std::string_view name) const override { return name == unitList; }

  // Native forms of the paths that the tested classes build from TaskFolder, used to read and
  // write the bytes directly.
  std::string IndexNative() const { return dir.file("_Resource/analyse.conf"); }
  std::string HistoryNative() const { return dir.file("his.sys"); }

  testsupport::TempDir dir;
  // A fixed time lets the history entry of the current opening be compared exactly.
  rtl::TDateTime openTime = rtl::EncodeDateTime(2024, 3, 1, 9, 30, 0, 0);
  std::set<std::string> open;
  std::string unitList;
};

// The order here is not that of the SetInfo arguments, which are kind, name, visible, group,
// alias, caption: SetInfo(3, "a", false, "g1", "x", "y") is described as "3|a|y|x|g1|0".
std::string Describe(const TReportInfo &i) {
  return std::to_string(i.Kind) + "|" + i.Name + "|" + i.Caption + "|" + i.Alias + "|" + i.Group +
         "|" + (i.Visible ? "1" : "0");
}

std::vector<std::string> DescribeAll(const TReportInfos &index) {
  std::vector<std::string> out;
  for (int i = 0; i < index.Count(); ++i)
    out.push_back(Describe(index.Item(i)));
  return out;
}

// With no exception the result is a text that has none of the expected fragments, so the caller's
// checks fail. Exceptions of another type pass through.
std::string LoadError(TReportInfos &index, const std::string &path) {
  try {
    index.LoadFromFile(path);
  } catch (const EReportIndexError &e) {
    return e.Message;
  }
  return "no error";
}

// A file as the runtime lays it out, read key by key.
TEST(ReportIndex, ReadsHandWrittenFileAndMapsTypesToKinds) {
  IndexTestTask task;
  std::string text;
  // Codes 0 to 2 keep their number as the kind, 3 and 4 both give kind 0, and 5 to 8 give kinds 3
  // to 6. The kind is therefore not enough to tell which code was read.
  for (int type = 0; type <= 8; ++type) {
    const std::string n = "R" + std::to_string(type);
    text += "[" + n + "]\r\nname=" + n + "\r\ncaption=表" + n + "\r\nalias=a" + n +
            "\r\ntype=" + std::to_string(type) + "\r\ngroup=组\r\nvisible=0\r\n";
  }
  // Keys missing: group empty (analysis gets the default), visible true.
  text += "[Q]\r\nname=Q\r\ntype=6\r\n";
  WriteFileBytes(task.IndexNative(), text);

  TReportInfos index(&task);
  index.Load();
  EXPECT_EQ(
      DescribeAll(index),
      (std::vector<std::string>{"0|R0|表R0|aR0|组|0", "1|R1|表R1|aR1|组|0", "2|R2|表R2|aR2|组|0",
                                "0|R3|表R3|aR3|组|0", "0|R4|表R4|aR4|组|0", "3|R5|表R5|aR5|组|0",
                                "4|R6|表R6|aR6|组|0", "5|R7|表R7|aR7|组|0", "6|R8|表R8|aR8|组|0",
                                "4|Q|||分析报表|1"}));
}

TEST(ReportIndex, SavesAnalysisEntriesOnlyAndReadsThemBack) {
  IndexTestTask task;
  TReportInfos index(&task);
  index.SetInfo(0, "Base", true, "基本报表", "", "基本");
  // Kinds 2, 4 and 6 are visible and 3 and 5 hidden, so both values pass through the file.
  for (std::uint8_t kind = 2; kind <= 6; ++kind)
    index.SetInfo(kind, "K" + std::to_string(kind), kind % 2 == 0, "", "al", "表");
  index.SetInfo(DynamicAnalysisKind, "Dyn", true, "", "", "");
  task.unitList = "K3";
  index.SaveToFile(index.FilePath());

  rtl::TIniFile ini(index.FilePath());
  rtl::TStringList sections, keys;
  ini.ReadSections(sections);
  // Seven entries went in; kind 0 and the dynamic one are not written, which leaves five. The
  // assertion also guards the indexing below.
  ASSERT_EQ(sections.Count(), 5);
  EXPECT_EQ(sections[0], "K2");
  ini.ReadSection("K2", keys);
  ASSERT_EQ(keys.Count(), 6);
  const char *order[] = {"name", "caption", "alias", "type", "group", "visible"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(keys[i], order[i]);
  // Written type codes of kinds 2..6: the unit-list report keeps its kind's
  // code, since 4 would read back as a data table and drop it from the index.
  const int types[] = {2, 5, 6, 7, 8};
  // The default of -1 is no type code, so a missing key cannot pass as a match.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(ini.ReadInteger(sections[i], "type", -1), types[i]) << sections[i];

  // With the unit list name cleared, kind 3 of K3 must come from code 5 in the file alone.
  task.unitList.clear();
  TReportInfos back(&task);
  back.Load();
  ASSERT_EQ(back.Count(), 5);
  // The group was given as empty and comes back as the default group of analysis reports.
  EXPECT_EQ(Describe(back.Item(0)), "2|K2|表|al|分析报表|1");
  EXPECT_EQ(Describe(back.Item(1)), "3|K3|表|al|分析报表|0");
  EXPECT_EQ(Describe(back.Item(4)), "6|K6|表|al|分析报表|1");

  // What was written reads back to the same file.
  task.unitList = "K3";
  // The second save starts from loaded entries, with the group filled in; the byte comparison
  // needs the same unit list name as the first save.
  const std::string first = ReadFileBytes(task.IndexNative());
  back.SaveToFile(back.FilePath());
  EXPECT_EQ(ReadFileBytes(task.IndexNative()), first);
}

// Neither entry is of a stored kind, so nothing is left to write, and the old section must go too
// instead of being merged.
TEST(ReportIndex, IndexWithoutAnalysisEntriesReplacesFileWithEmptyOne) {
  IndexTestTask task;
  WriteFileBytes(task.IndexNative(), "[Old]\r\nname=Old\r\ntype=2\r\n");
  TReportInfos index(&task);
  index.SetInfo(1, "Data", true, "", "", "");
  index.SetInfo(DynamicAnalysisKind, "Dyn", true, "", "", "");
  index.SaveToFile(index.FilePath());
  EXPECT_EQ(ReadFileBytes(task.IndexNative()), "");
}

TEST(ReportIndex, SaveCreatesTheResourceFolder) {
  IndexTestTask task;
  // No file is put in place first, so the save itself has to make the _Resource folder.
  TReportInfos index(&task);
  index.SetInfo(2, "A", true, "", "", "");
  index.SaveToFile(index.FilePath());
  TReportInfos back(&task);
  back.Load();
  EXPECT_EQ(back.Count(), 1);
}

TEST(ReportIndex, FailedSaveLeavesTheOldFile) {
  IndexTestTask task;
  const std::string old = "[Old]\r\nname=Old\r\ntype=2\r\n";
  WriteFileBytes(task.IndexNative(), old);
  TReportInfos index(&task);
  // The valid entry comes first: a save that wrote to the file as it went along would have changed
  // it before reaching the bad name.
  index.SetInfo(2, "Good", true, "", "", "");
  index.SetInfo(2, "Bad]Name", true, "", "", ""); // cannot be a section name
  EXPECT_THROW(index.SaveToFile(index.FilePath()), rtl::Exception);
  EXPECT_EQ(ReadFileBytes(task.IndexNative()), old);
}

TEST(ReportIndex, DamagedFileRaisesAndChangesNothing) {
  // The cases are a code above the highest known one, 8, a missing type, a type that is no number,
  // and a missing name. In the first two a valid [A] comes before the damage, so a load that added
  // entries while reading would leave A behind.
  const struct {
    const char *text, *section;
  } cases[] = {
      {"[A]\r\nname=A\r\ntype=2\r\n[B]\r\nname=B\r\ntype=9\r\n", "[B] type"},
      {"[A]\r\nname=A\r\ntype=2\r\n[B]\r\nname=B\r\n", "[B] type"},
      {"[A]\r\nname=A\r\ntype=x\r\n", "[A] type"},
      {"[A]\r\ncaption=c\r\ntype=2\r\n", "[A] name"},
  };
  for (const auto &c : cases) {
    IndexTestTask task;
    WriteFileBytes(task.IndexNative(), c.text);
    TReportInfos index(&task);
    // This entry must survive alone, which rules out both clearing the index before the check and
    // adding part of the file.
    index.SetInfo(3, "Kept", true, "g", "", "");
    const std::string message = LoadError(index, index.FilePath());
    // The message has to lead the user to the spot: it says the file is damaged and gives the file
    // name, the section and the key.
    EXPECT_NE(message.find("文件已损坏"), std::string::npos) << c.text;
    EXPECT_NE(message.find("analyse.conf"), std::string::npos) << message;
    EXPECT_NE(message.find(c.section), std::string::npos) << message;
    EXPECT_EQ(DescribeAll(index), std::vector<std::string>{"3|Kept|||g|1"});
  }
}

// A missing file is a normal state, not an error: the load returns without raising.
TEST(ReportIndex, MissingFileAddsNothing) {
  IndexTestTask task;
  TReportInfos index(&task);
  index.Load();
  EXPECT_EQ(index.Count(), 0);
}

TEST(ReportIndex, LookupSortAndNameLists) {
  IndexTestTask task;
  TReportInfos index(&task);
  index.SetInfo(2, "A", true, "g1", "", "");
  index.SetInfo(0, "b", true, "基本报表", "", "");
  index.SetInfo(DynamicAnalysisKind, "C", true, "G1", "", "");
  // Same name in other case updates the entry in place.
  index.SetInfo(3, "a", false, "g1", "x", "y");
  EXPECT_EQ(index.Count(), 3);
  EXPECT_EQ(Describe(index.Item(0)), "3|a|y|x|g1|0");
  EXPECT_EQ(index.IndexOf("B"), 1);
  EXPECT_EQ(index.Find("zz"), nullptr);

  // Groups are matched without regard to case, so "G1" finds the entry in "g1" as well, in index
  // order.
  const auto group = index.EntriesOfGroup("G1");
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[1]->Name, "C");

  std::vector<std::string> names{"b", "X"};
  index.AddAnalysisNames(names); // the dynamic analysis is not a stored name
  EXPECT_EQ(names, (std::vector<std::string>{"b", "X", "a"}));
  names = {"A", "b", "c", "X"};
  // Removal also covers the dynamic analysis C, which the call above does not add. The name b
  // stays because its entry is of kind 0, and X because it has no entry.
  index.RemoveAnalysisNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "X"}));

  // Removing A and setting it again puts it behind b and C, with the fields of the new call.
  index.Remove("A");
  index.SetInfo(2, "A", true, "", "", "");
  // Entries A, b, C sorted by C, A: names outside the list come first.
  index.SortByList({"c", "A"});
  ASSERT_EQ(index.Count(), 3);
  EXPECT_EQ(index.Item(0).Name, "b");
  EXPECT_EQ(index.Item(1).Name, "C");
  EXPECT_EQ(index.Item(2).Name, "A");
}

TEST(ReportIndex, AddReportTakesTemporaryReportsAsDynamic) {
  IndexTestTask task;
  TReportInfos index(&task);
  // The fields of a row are kind, temporary, name, visible, group, alias and caption. The
  // temporary report becomes dynamic whatever its kind, here 4, and its empty group becomes the
  // default one.
  index.AddReports(
      {{4, true, "T", true, "", "", ""}, {0, false, "D", false, "基本报表", "al", "c"}});
  EXPECT_TRUE(index.Item(0).IsDynamic());
  EXPECT_EQ(index.Item(0).Group, "分析报表");
  EXPECT_EQ(Describe(index.Item(1)), "0|D|c|al|基本报表|0");
  EXPECT_FALSE(index.Item(1).IsOpen());
  // IsOpen asks the task at each call, so an entry follows the opening of its report without being
  // updated.
  task.open.insert("D");
  EXPECT_TRUE(index.Item(1).IsOpen());
}

// --- history -----------------------------------------------------------------

rtl::TDateTime Day(int d) {
  // The milliseconds are zero because the history file holds whole seconds; otherwise a loaded
  // time would not equal the one that was saved.
  return rtl::EncodeDateTime(2024, 5, d, 8, 15, 30, 0);
}

// Each day is followed by a blank, also the last, which is why the expected texts end in one.
std::string Times(const TReportHistories &h) {
  std::string out;
  for (int i = 0; i < h.Count(); ++i) {
    int y, m, d, hh, mm, ss, ms;
    rtl::DecodeDateTime(h.Item(i).Time(), y, m, d, hh, mm, ss, ms);
    out += std::to_string(d) + " ";
  }
  return out;
}

TEST(ReportHistory, OrderAndMaxItems) {
  // The oldest opening drops out first. With a limit of 3 and openings 1, 2, 1, 3, 4 the second 1
  // finds its entry, giving 1 2 3, and then 4 pushes out 1.
  const struct {
    int maxItems;
    std::vector<int> openings; // days, in order of opening
    const char *kept;
  } cases[] = {
      {7, {1, 2}, "1 2 "},
      {7, {1, 2, 3, 4, 5, 6, 7, 8}, "2 3 4 5 6 7 8 "},
      {3, {1, 2, 1, 3, 4}, "2 3 4 "}, // a known time is found, not added again
      {0, {1, 2}, "2 "},              // below 1 keeps the item being added
  };
  for (const auto &c : cases) {
    IndexTestTask task;
    TReportHistories h(&task);
    h.SetMaxItems(c.maxItems);
    for (int d : c.openings)
      h.AddReportTo(Day(d), "R");
    EXPECT_EQ(Times(h), c.kept) << c.maxItems;
  }
}

// The three calls share the task's opening time, so they make one entry, and "a" counts as the "A"
// already in it. Removing ignores case in the same way.
TEST(ReportHistory, OneOpeningRecordsAReportOnce) {
  IndexTestTask task;
  TReportHistories h(&task);
  h.AddToCurrent("A");
  h.AddToCurrent("b");
  h.AddToCurrent("a");
  ASSERT_EQ(h.Count(), 1);
  EXPECT_EQ(h.Item(0).Time(), task.openTime);
  EXPECT_EQ(h.Item(0).NameCount(), 2);
  EXPECT_TRUE(h.Item(0).RemoveName("B"));
  EXPECT_FALSE(h.Item(0).RemoveName("B"));
  // With false as the second argument an unknown time gives null and no entry is made.
  EXPECT_EQ(h.Find(Day(9), false), nullptr);
}

TEST(ReportHistory, ReadsHandWrittenFileAndKeepsTheLastMaxItems) {
  IndexTestTask task;
  // The limit in the file applies to the file's own items: of days 1 to 5 the last three stay, so
  // Item(2) is the section item4.
  std::string text = "[option]\r\nmaxItem=3\r\n";
  for (int i = 0; i < 5; ++i)
    text += "[item" + std::to_string(i) + "]\r\ntime=2024-05-0" + std::to_string(i + 1) +
            " 08:15:30\r\nreports=表" + std::to_string(i) + ",B\r\n";
  WriteFileBytes(task.HistoryNative(), text);
  TReportHistories h(&task);
  h.Load();
  EXPECT_EQ(h.MaxItems(), 3);
  EXPECT_EQ(Times(h), "3 4 5 ");
  ASSERT_EQ(h.Item(2).NameCount(), 2);
  EXPECT_EQ(h.Item(2).NameAt(0), "表4");
  EXPECT_EQ(h.Item(2).NameAt(1), "B");
}

TEST(ReportHistory, SaveAndLoadRoundTrip) {
  IndexTestTask task;
  TReportHistories h(&task);
  h.SetMaxItems(5);
  h.AddReportTo(Day(1), "A");
  h.AddReportTo(Day(2), "表二");
  h.AddReportTo(Day(2), "C");
  // The entry is made though it has no names, and it must come back from the file as day 3 with a
  // name count of 0.
  h.Find(Day(3), true); // an opening that recorded nothing
  h.Save();

  rtl::TIniFile ini(h.FilePath());
  // Sections are numbered from 0 in order of time, and the names of one opening are joined by
  // commas.
  EXPECT_EQ(ini.ReadString("item1", "reports", ""), "表二,C");
  EXPECT_EQ(ini.ReadString("item0", "time", ""), "2024-05-01 08:15:30");

  TReportHistories back(&task);
  back.Load();
  EXPECT_EQ(back.MaxItems(), 5);
  EXPECT_EQ(Times(back), "1 2 3 ");
  EXPECT_EQ(back.Item(1).NameAt(1), "C");
  EXPECT_EQ(back.Item(2).NameCount(), 0);
}

// Closing a task writes the history only when an opening recorded a
// report or the file is missing; a file left alone keeps its own form.
TEST(ReportHistory, SaveIfChangedWritesOnlyAChangeOrAMissingFile) {
  IndexTestTask task;
  // The comment line and the exact layout mark this file as hand-written, so equal bytes
  // afterwards show that nothing was saved over it.
  const std::string handWritten = "; kept\r\n[option]\r\nmaxItem=3\r\n[item0]\r\n"
                                  "time=2024-05-01 08:15:30\r\nreports=A\r\n";
  WriteFileBytes(task.HistoryNative(), handWritten);
  TReportHistories h(&task);
  h.Load();
  // Asking to create an entry for a time that is already known changes nothing, so this must not
  // count as a change.
  h.Find(Day(1), true); // the opening of that time again
  h.SaveIfChanged();
  EXPECT_EQ(ReadFileBytes(task.HistoryNative()), handWritten);

  // A new name in a known opening does count, and it is added behind A in the same item.
  h.AddReportTo(Day(1), "B");
  h.SaveIfChanged();
  rtl::TIniFile ini(h.FilePath());
  EXPECT_EQ(ini.ReadString("item0", "reports", ""), "A,B");

  // Nothing has changed since the last save, so only the missing file can make this call write.
  std::filesystem::remove(task.HistoryNative());
  h.SaveIfChanged();
  EXPECT_TRUE(std::filesystem::exists(task.HistoryNative()));
}

TEST(ReportHistory, DamagedFileRaisesAndChangesNothing) {
  // The three values are no date, no text, and the zero day of TDateTime, which is not accepted as
  // an opening time either.
  for (const char *time : {"yesterday", "", "1899-12-30"}) {
    IndexTestTask task;
    // The limit and item0 are valid and come before the damage, so a load that applied values
    // while reading would leave a limit of 2 and day 1 behind.
    WriteFileBytes(task.HistoryNative(), "[option]\r\nmaxItem=2\r\n[item0]\r\ntime=2024-05-01 "
                                         "08:15:30\r\nreports=A\r\n[item1]\r\ntime=" +
                                             std::string(time) + "\r\nreports=B\r\n");
    TReportHistories h(&task);
    h.AddReportTo(Day(9), "X");
    try {
      h.Load();
      // Reached only when Load raises nothing, which would otherwise let the test pass without a
      // check.
      ADD_FAILURE() << time;
    } catch (const EReportIndexError &e) {
      EXPECT_NE(e.Message.find("his.sys"), std::string::npos) << e.Message;
      EXPECT_NE(e.Message.find("[item1] time"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(h.MaxItems(), TReportHistories::DefaultMaxItems);
    EXPECT_EQ(Times(h), "9 ");
  }
}

} // namespace
} // namespace taskmodel

/*
 * Follows the audit items of a report from their stored lines to compiled formulas and back.
 * RebuildAuditItems parses the lines into report.AuditItems behind a built-in check, PrepareAudits
 * compiles and splits the formulas and links batch items to their expansions, and AuditItemLines
 * writes the stored form again. Further tests cover tag numbering, prefix sets, hashes, export and
 * import, and the choice of a tag prefix from a code group. Fakes take the place of the task, the
 * formula engine and the audit file, so that expected strings can be worked out by hand.
 */
#include "taskmodel/report_files/report_audits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/gbk/gbk.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/reports/report.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

// The two fields steer a rebuild: Prefix goes into the tags given to untagged items, where an
// empty one yields "SH", and AccountingMonthly decides whether NULL operands become 0 in the
// compiled formula.
class AuditsFakeTask : public IReportTask {
public:
  std::string Prefix;
  bool AccountingMonthly = false;
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
  std::string AuditTagPre() const override { return Prefix; }
  bool IsAccountingMonthlyTask() const override { return AccountingMonthly; }
};

// Batch formulas hold "[": each expands into two formulas "<source>#1" and
// "#2" under its tag; a plain item expands into a copy of itself. Sources
// compile to "C:" + source ("bad" fails), and split at ">".
class FakeAuditEngine : public IAuditFormulaEngine {
public:
  // Logs the sources in the order they were compiled, which lets a test see both what was compiled
  // and that a second preparation compiles nothing.
  std::vector<std::string> Compiled;
  bool IsBatchFormula(std::string_view source) override {
    return source.find('[') != std::string_view::npos;
  }
  std::string CompileQuiet(TReport &, std::string_view source) override {
    Compiled.emplace_back(source);
    // A failed compile is told by the single character \x03 instead of a formula, so callers must
    // look at the text itself.
    return source == "bad" ? std::string(1, '\x03') : "C:" + std::string(source);
  }
  void SplitComparison(TReport &, TAuditItem &item) override {
    const std::size_t op = item.zz.find('>');
    if (op == std::string::npos)
      return;
    item.lzz = item.zz.substr(0, op);
    item.rzz = item.zz.substr(op + 1);
  }
  void ExpandItem(TReport &, const TAuditItem &item, int, TAuditItemList &target) override {
    const int copies = IsBatchFormula(item.zz) ? 2 : 1;
    for (int n = 1; n <= copies; ++n) {
      auto copy = std::make_unique<TAuditItem>(item);
      // The copy constructor also copies the links to expansions; an expansion must not carry
      // those of the item it came from.
      copy->Children.clear();
      if (copies > 1) {
        copy->zz += "#" + std::to_string(n);
        // The compiled text belongs to the batch source, so an expansion starts without one and
        // gets compiled on its own. A plain copy keeps its compiled text.
        copy->hz.clear();
        copy->Expanded = true;
      }
      target.Add(std::move(copy));
    }
  }
  std::string CompileAuditFormula(TReport &report, std::string_view source) override {
    return CompileQuiet(report, source);
  }
};

rtl::TStringList Lines(std::initializer_list<const char *> lines) {
  rtl::TStringList list;
  for (const char *line : lines)
    list.Add(line);
  return list;
}

// The order of the members matters: report takes the address of task, so task must be built before
// it and destroyed after it.
struct AuditFixture {
  AuditsFakeTask task;
  TReport report{&task};
  FakeAuditEngine engine;
  AuditFixture() { report.Name = "GDZC"; }
  // Index 0 is the built-in check after a rebuild, so the first stored line is found at 1.
  TAuditItem &Item(int i) { return *report.AuditItems.At(i); }
};

// The second character holds both kind and level: "00" sets kind with level 0, "05" gives level 5
// without kind, and a non-digit as in "1x" gives level 0 without kind. The fields after the
// compiled formula are optional and are told apart by their content, so a lone last field is the
// note.
TEST(AuditLine, FieldsAreReadFromTheStoredLine) {
  struct Case {
    const char *line;
    bool kind;
    int level;
    const char *zz, *hz, *tag, *detail, *note;
    bool canEdit;
  } cases[] = {
      {"11A1>0\t#h\tSH00000012\ttrue\tinfodetail=\"a=B1;b=B2\"\t数值不符", false, 1, "A1>0", "#h",
       "SH00000012", "a=B1;b=B2", "数值不符", true},
      {"00A1>0\t#h\t提示", true, 0, "A1>0", "#h", "", "", "提示", false},
      {"13A1>0\t#h\tSH000003\t", false, 3, "A1>0", "#h", "SH000003", "", "", false},
      // Not an audit id: the field is taken for the flag.
      {"12A1>0\t#h\tSHABCDEFGH\tnote", false, 2, "A1>0", "#h", "", "", "note", false},
      {"1xA1>0\t#h\tTrue\t\tnote", false, 0, "A1>0", "#h", "", "", "note", true},
      {"05A1>0", false, 5, "A1>0", "", "", "", "", false},
      {"0", false, 0, "", "", "", "", "", false},
  };
  for (const Case &c : cases) {
    TAuditItem item;
    ParseAuditLine(c.line, item);
    EXPECT_EQ(item.kind, c.kind) << c.line;
    EXPECT_EQ(item.level, c.level) << c.line;
    EXPECT_EQ(item.zz, c.zz) << c.line;
    EXPECT_EQ(item.hz, c.hz) << c.line;
    EXPECT_EQ(item.audittag, c.tag) << c.line;
    // The prefix is not stored in the line but derived from the tag while parsing, and is empty
    // when there is no tag.
    EXPECT_EQ(item.TagPrefix, AuditTagPrefix(c.tag)) << c.line;
    EXPECT_EQ(item.infodetail, c.detail) << c.line;
    EXPECT_EQ(item.note, c.note) << c.line;
    EXPECT_EQ(item.canEditAuditNote, c.canEdit) << c.line;
  }
}

// Reading and writing must be exact inverses for these lines. The detail is quoted when it holds
// "=" and ";" but not when it is a bare "x", and a false flag is written out where a detail
// follows it.
TEST(AuditLine, WrittenLinesReadBackAndKeepTheStoredForms) {
  for (const char *line :
       {"11A1>0\t#h\tSH00000012\ttrue\tinfodetail=\"a=B1;b=B2\"\t数值不符", "10A1>0\t#h\t提示",
        "05A1>0\t#h\tSH000003\t", "14A1>0\t#h\tfalse\tinfodetail=x\tnote"}) {
    TAuditItem item;
    ParseAuditLine(line, item);
    EXPECT_EQ(FormatAuditLine(item), line);
  }
  TAuditItem item;
  item.zz = "A1 > B1";
  item.hz = "C:A1>0";
  // The stored compiled text takes precedence over hz when the line is written, so changes made to
  // hz in memory do not reach the file.
  item.StoredCompiled = "C:A1>NULL";
  item.level = 7;
  EXPECT_EQ(FormatAuditLine(item), "01A1 > B1\tC:A1>NULL\t");
  EXPECT_EQ(item.level, 1) << "a level out of range is written and kept as 1";
  // The stored source takes precedence over zz in the same way: "A1>B1" is written, not "A1 > B1".
  item.StoredSource = "A1>B1";
  // With kind set the level digit is written as 0, although level itself is 1 by now.
  item.kind = true;
  EXPECT_EQ(FormatAuditLine(item), "00A1>B1\tC:A1>NULL\t");
}

// Operands are separated by \x01. Only a whole operand equal to NULL, in either letter case, is
// replaced; the same letters inside quotes or as part of a longer name stay.
TEST(AuditLine, NullToZeroTurnsOnlyNullOperandsIntoZero) {
  struct Case {
    std::string hz, expected;
  } cases[] = {
      {"L\x01"
       "A2\x01"
       "NULL\x01=",
       "L\x01"
       "A2\x01"
       "0\x01="},
      {"L\x01"
       "null\x01"
       "B2\x01=",
       "L\x01"
       "0\x01"
       "B2\x01="},
      {"L\x01"
       "A2\x01\"NULL\"\x01=",
       "L\x01"
       "A2\x01\"NULL\"\x01="}, // a quoted text
      {"L\x01"
       "A2\x01\"IS NULL\"\x01=",
       "L\x01"
       "A2\x01\"IS NULL\"\x01="},
      {"L\x01"
       "NULLS\x01"
       "A2\x01=",
       "L\x01"
       "NULLS\x01"
       "A2\x01="}, // a cell name
  };
  for (const Case &c : cases) {
    TAuditItem item;
    item.hz = c.hz;
    item.NullToZero();
    EXPECT_EQ(item.hz, c.expected);
    // The text from before the replacement is kept, even where nothing changed, so that the line
    // can still be written in its old form.
    EXPECT_EQ(item.StoredCompiled, c.hz);
  }
}

TEST(ReportAudits, AnEmptyListStillHoldsTheBuiltinCheckAndWritesNothing) {
  AuditFixture f;
  // Set beforehand to show that a rebuild clears the mark, without which a later PrepareAudits
  // would skip the new items.
  f.report.AuditPrepared = true;
  RebuildAuditItems(f.report, Lines({}));
  ASSERT_EQ(f.report.AuditItems.Count(), 1);
  EXPECT_FALSE(f.report.AuditPrepared);
  const TAuditItem &builtin = f.Item(0);
  EXPECT_EQ(builtin.zz, "检查非空表元!");
  EXPECT_EQ(builtin.hz, "-");
  EXPECT_EQ(builtin.note, "至少有一个非空表元为空!");
  EXPECT_EQ(builtin.audittag, "SH00000000");
  EXPECT_EQ(builtin.level, 1);
  EXPECT_FALSE(builtin.kind);
  EXPECT_FALSE(builtin.inform);
  // The old entry shows that the target list is emptied first and that the built-in check is left
  // out of the lines.
  rtl::TStringList lines = Lines({"old"});
  AuditItemLines(f.report, lines);
  EXPECT_EQ(lines.Count(), 0);
}

TEST(ReportAudits, RebuiltItemsGetLineNumbersAndFreeTags) {
  AuditFixture f;
  f.task.Prefix = "JC";
  // The empty second line makes no item but still counts, which is why the line numbers below are
  // 1, 3 and 4.
  const rtl::TStringList lines =
      Lines({"11A1>0\t#a\tJC000002\tn1", "", "11B1>0\t#b\tn2", "11C1>NULL\tA>NULL\tn3"});
  RebuildAuditItems(f.report, lines);
  ASSERT_EQ(f.report.AuditItems.Count(), 4);
  EXPECT_EQ(f.Item(1).LineNumber, 1);
  EXPECT_EQ(f.Item(2).LineNumber, 3);
  EXPECT_EQ(f.Item(3).LineNumber, 4);
  // Counting from the items read so far + 1, past the used JC000002.
  EXPECT_EQ(f.Item(2).audittag, "JC000003");
  EXPECT_EQ(f.Item(3).audittag, "JC000004") << "the list held two items when the third was read";
  EXPECT_EQ(f.Item(3).hz, "A>NULL") << "NULL stays for other tasks";

  rtl::TStringList written;
  AuditItemLines(f.report, written);
  EXPECT_EQ(written[0], lines[0]);
  // The tag given during the rebuild becomes part of the written line, so the item keeps it from
  // then on.
  EXPECT_EQ(written[1], "11B1>0\t#b\tJC000003\tn2");

  // The same kind of formula is now read for a task that computes with 0 in place of NULL: hz
  // changes, the written line does not.
  f.task.AccountingMonthly = true;
  const std::string stored = "11C1>NULL\tL\x01"
                             "A\x01"
                             "NULL\x01"
                             "null\x01+\x01>\tSH000001\tn3";
  RebuildAuditItems(f.report, Lines({stored.c_str()}));
  EXPECT_EQ(f.Item(1).hz, "L\x01"
                          "A\x01"
                          "0\x01"
                          "0\x01+\x01>");
  AuditItemLines(f.report, written);
  EXPECT_EQ(written[0], stored) << "the file keeps its form";
}

TEST(ReportAudits, NewTagsCountFromTheItemsAndSkipUsedOnes) {
  AuditFixture f;
  RebuildAuditItems(f.report, Lines({"11A\t#\tSH000005\t", "11B\t#\tSH000004\t"}));
  EXPECT_EQ(f.report.AuditItems.Count(), 3);
  // The count of 3 includes the built-in check, so the search starts at 4; 4 and 5 are used and 6
  // is free. After the removal 2 items are left and 3 is free at once.
  EXPECT_EQ(NewAuditTag(f.report), "SH000006");
  RemoveAuditTag(f.report, "sh000004");
  EXPECT_EQ(NewAuditTag(f.report), "SH000003");
  f.task.Prefix = "TJ";
  EXPECT_EQ(NewAuditTag(f.report), "TJ000003");
}

TEST(ReportAudits, PreparingCompilesPlainItemsAndGivesBatchItemsTheirExpansions) {
  AuditFixture f;
  RebuildAuditItems(f.report, Lines({"11A1>B1\t\tSH000001\t", "11[A1:A3]>0\t\tSH000002\t",
                                     "11C1>D1\tC:kept\tSH000003\t"}));
  ExpandAudits(f.report, f.engine);
  // Five items: one each for the built-in check and the two plain lines, and two for the batch
  // line. The expansions of the batch line therefore sit at 2 and 3.
  EXPECT_EQ(f.report.AuditItemsExpanded.Count(), 5);
  PrepareAudits(f.report, f.engine);
  EXPECT_TRUE(f.report.AuditPrepared);
  EXPECT_EQ(f.Item(0).hz, "-");
  EXPECT_EQ(f.Item(0).lzz, "") << "the built-in check is neither compiled nor split";
  EXPECT_EQ(f.Item(1).hz, "C:A1>B1");
  EXPECT_EQ(f.Item(1).lzz, "A1");
  EXPECT_EQ(f.Item(1).rzz, "B1");
  EXPECT_EQ(f.Item(3).hz, "C:kept");
  EXPECT_EQ(f.Item(2).hz, "") << "a batch item is not compiled itself";
  ASSERT_EQ(f.Item(2).Children.size(), 2u);
  // Children point at the very items of the expanded list and do not own copies, so they are valid
  // only as long as that list is.
  EXPECT_EQ(f.Item(2).Children[0], f.report.AuditItemsExpanded.At(2));
  EXPECT_EQ(f.Item(2).Children[1]->hz, "C:[A1:A3]>0#2");
  EXPECT_EQ(f.Item(2).Children[1]->rzz, "0#2");
  // "C1>D1" is missing because its line already had a compiled text, and "A1>B1" occurs once
  // although the expanded list holds a copy of it.
  EXPECT_EQ(f.engine.Compiled, (std::vector<std::string>{"A1>B1", "[A1:A3]>0#1", "[A1:A3]>0#2"}));

  f.engine.Compiled.clear();
  PrepareAudits(f.report, f.engine);
  EXPECT_TRUE(f.engine.Compiled.empty()) << "prepared once until the list is rebuilt";

  // Clearing removes the built-in check as well; only a rebuild brings it back.
  ClearAudits(f.report);
  EXPECT_EQ(f.report.AuditItems.Count(), 0);
  EXPECT_EQ(f.report.AuditItemsExpanded.Count(), 0);
}

TEST(ReportAudits, TagPrefixesFormulasAndIds) {
  AuditFixture f;
  RebuildAuditItems(f.report,
                    Lines({"11A\t#\tJC000001\t", "11B\t#\tSH000002\t", "11A1 > 0\t#\tJC000003\t"}));
  // "SH" comes first because the built-in check heads the list. The result is also kept in the
  // report's auditTagPreSet.
  EXPECT_EQ(CollectTagPrefixes(f.report), "SH,JC");
  EXPECT_EQ(f.report.auditTagPreSet, "SH,JC");
  // Letter case is ignored when formulas are compared, but blanks count: "a1 > 0" is found and
  // "A1>0" is not.
  EXPECT_TRUE(HasAuditFormula(f.report, "a1 > 0"));
  EXPECT_FALSE(HasAuditFormula(f.report, "A1>0"));
  EXPECT_TRUE(HasValidAuditId(f.report));
  RemoveAuditTag(f.report, "jc000001");
  RemoveAuditTag(f.report, "SH000002");
  RemoveAuditTag(f.report, "JC000003");
  EXPECT_EQ(f.report.AuditItems.Count(), 1);
  EXPECT_FALSE(HasValidAuditId(f.report)) << "the built-in id does not count";
}

TEST(ReportAudits, TaskMergesPrefixSetsAndHashesTheReportsAuditHashes) {
  AuditsFakeTask task;
  TReport first(&task), second(&task);
  first.Name = "GDZC";
  first.auditHash = "h1";
  second.Name = "mx";
  RebuildAuditItems(first, Lines({"11A\t#\tJC000001\t"}));
  RebuildAuditItems(second, Lines({"11A\t#\tKT000001\t", "11A\t#\tJC000002\t"}));
  const std::vector<TReport *> reports{&first, &second};
  std::string taskSet = "old";
  // The old content of taskSet is replaced. Reports are merged in their given order, so "KT"
  // follows the "JC" of the first report although the second report holds them the other way
  // round.
  EXPECT_EQ(CollectAuditTagPreSet(reports, taskSet), "SH,JC,KT");
  EXPECT_EQ(taskSet, "SH,JC,KT");
  EXPECT_EQ(second.auditTagPreSet, "SH,KT,JC");

  // Lines "GDZC<TAB>h1" and "mx<TAB>" sorted, each with CR LF, worked out
  // apart from this code.
  std::string taskHash;
  EXPECT_EQ(ComputeAuditHash(reports, taskHash), "27bcb87a7fdd8ca33021e79238e7875f");
  EXPECT_EQ(taskHash, "27bcb87a7fdd8ca33021e79238e7875f");

  ClearAllAudits(reports);
  EXPECT_EQ(first.AuditItems.Count() + second.AuditItems.Count(), 0);
}

// Plays both sides of an audit file: the writer part records formatted lines, and the reader part
// parses items from the lines a test puts into Stored. Nothing touches the disk here.
class FakeAuditFile : public IAuditFileWriter, public IAuditFileReader {
public:
  TAuditTaskIdentity Identity;
  std::vector<std::pair<std::string, std::string>> Written; // report, line
  std::string WrittenFile;
  std::map<std::string, std::vector<std::string>> Stored; // report -> lines
  void SetTaskIdentity(const TAuditTaskIdentity &identity) override { Identity = identity; }
  void Add(const std::string &reportName, const TAuditItem &item) override {
    // Formatting may correct the level of the item it is given, so it works on a copy of the const
    // one.
    TAuditItem copy = item;
    Written.emplace_back(reportName, FormatAuditLine(copy));
  }
  void Write(const std::string &file, bool) override { WrittenFile = file; }
  void Read(const std::string &) override {}
  std::vector<std::string> ReportNames() const override {
    std::vector<std::string> names;
    for (const auto &entry : Stored)
      names.push_back(entry.first);
    return names;
  }
  std::vector<std::unique_ptr<TAuditItem>> TakeItems(const std::string &reportName) override {
    std::vector<std::unique_ptr<TAuditItem>> items;
    for (const std::string &line : Stored[reportName]) {
      items.push_back(std::make_unique<TAuditItem>());
      ParseAuditLine(line, *items.back());
    }
    return items;
  }
};

TEST(ReportAudits, ExportWritesTheItemsOfMatchingPrefixes) {
  AuditFixture f;
  RebuildAuditItems(f.report, Lines({"11A\t#\tJC000001\t", "11B\t#\tKT000002\t"}));
  CollectTagPrefixes(f.report);
  const std::vector<TReport *> reports{&f.report};
  FakeAuditFile file;
  EXPECT_FALSE(
      ExportAudits(reports, "SH,JC,KT", {"T", "任务", "h", ""}, file, "a.txt", "JC", false));
  EXPECT_EQ(file.WrittenFile, "a.txt");
  EXPECT_EQ(file.Identity.Caption, "任务");
  ASSERT_EQ(file.Written.size(), 1u);
  // The stored line began with "11" but the exported one begins with "01"; the level digit stays.
  EXPECT_EQ(file.Written[0], (std::pair<std::string, std::string>{"GDZC", "01A\t#\tJC000001\t"}));

  for (const char *filter : {"", "*"}) {
    FakeAuditFile all;
    ExportAudits(reports, "SH,JC,KT", {}, all, "a.txt", filter, false);
    // Without a real filter the built-in check is exported too, which makes three items with the
    // two stored ones.
    EXPECT_EQ(all.Written.size(), 3u) << filter;
  }
  FakeAuditFile none;
  // Nothing is written when the task's prefix set lacks the filter prefix, nor, in the next call,
  // when the file name is empty.
  ExportAudits(reports, "SH,KT", {}, none, "a.txt", "JC", false);
  ExportAudits(reports, "SH,JC,KT", {}, none, "", "JC", false);
  EXPECT_TRUE(none.WrittenFile.empty());
}

TEST(ReportAudits, ImportReplacesTagsAndPassesOverKnownFormulas) {
  testsupport::TempDir dir;
  const std::string path = dir.file("sh_gdzc.txt");
  { std::ofstream(path) << "x"; }
  AuditFixture f;
  RebuildAuditItems(f.report, Lines({"11A1>0\t#\tJC000001\t", "11B1>0\t#\tJC000002\told"}));
  FakeAuditFile file;
  // The report name is matched without regard to letter case, and so is the formula "a1>0", which
  // adds no item.
  file.Stored["gdzc"] = {"11a1>0\t#\tJC000009\t",    // known formula, whatever its tag
                         "12B1>1\t#\tJC000002\tnew", // replaces the item of its tag
                         "11bad\t#\tJC000003\t",     // does not compile
                         "11C1>0\t#\tKT000001\t"};   // prefix not asked for
  // No report has this name, so its item is passed over without a message.
  file.Stored["NOSUCH"] = {"11D1>0\t#\tJC000001\t"};
  rtl::TStringList messages;
  EXPECT_FALSE(ImportAudits({&f.report}, file, f.engine, path, "JC", &messages, false, nullptr));
  // Four items: the built-in check, the untouched first one, the replaced second one and the
  // formula that does not compile. The last is still taken in and only reported in messages.
  ASSERT_EQ(f.report.AuditItems.Count(), 4);
  EXPECT_EQ(f.Item(1).zz, "A1>0");
  EXPECT_EQ(f.Item(2).zz, "B1>1");
  EXPECT_EQ(f.Item(2).note, "new");
  EXPECT_EQ(f.Item(3).zz, "bad");
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages[0], "GDZC\t0\tJC000003\tbad");

  std::vector<std::string> told;
  const auto tell = [&](const std::string &text) { told.push_back(text); };
  // The flag before the last argument silences the message about a missing file; with false the
  // callback gets it. Either way the items stay as they are.
  ImportAudits({&f.report}, file, f.engine, dir.file("none.txt"), "JC", nullptr, true, tell);
  EXPECT_TRUE(told.empty());
  ImportAudits({&f.report}, file, f.engine, "none.txt", "JC", nullptr, false, tell);
  EXPECT_EQ(told, (std::vector<std::string>{"文件none.txt不存在"}));
  EXPECT_EQ(f.report.AuditItems.Count(), 4);
}

TEST(ReportAudits, TheFirstHoldingCodeOfTwoCharactersBecomesTheTagPrefix) {
  rtl::TStringList lines;
  // The first line gives the code length, here 2. A code line holds the code, its caption and the
  // condition that is evaluated.
  lines.SetText("2\r\nAA\t甲\tc1\r\nKT\t乙\tc2\r\nTJ\t丙\tc3\r\n");
  TCode group;
  group.LoadFromLines(lines, AuditLevelCodeGroupName, false);
  std::map<std::string, std::string> results;
  std::vector<std::string> asked;
  const TCodeEvaluator evaluate = [&](const std::string &report, const std::string &expression) {
    asked.push_back(report + ":" + expression);
    // An expression without a result yields an empty text, which does not count as holding.
    return results[expression];
  };
  // Conditions are tried in order, so "F", "TRUE", "T" picks KT and not TJ. "T", "TRUE" and "True"
  // hold, a lower-case "t" and \x03 do not. The return value tells only whether the prefix
  // changed, so picking the AA already set gives false.
  struct Case {
    const char *c1, *c2, *c3, *before, *after;
  } cases[] = {{"F", "TRUE", "T", "SH", "KT"},
               {"", "", "t", "SH", "SH"},
               {"", "", "True", "SH", "TJ"},
               {"T", "T", "T", "AA", "AA"},
               {"\x03", "FALSE", "", "SH", "SH"}};
  for (const Case &c : cases) {
    results = {{"c1", c.c1}, {"c2", c.c2}, {"c3", c.c3}};
    std::string prefix = c.before;
    const bool changed = TagPrefixFromCodes(group, "DWXX", evaluate, prefix);
    EXPECT_EQ(changed, std::string(c.after) != c.before);
    EXPECT_EQ(prefix, c.after) << c.c1 << c.c2 << c.c3;
  }
  EXPECT_EQ(asked.front(), "DWXX:c1");

  // Now codes may have 3 characters. Both conditions hold, but the search ends at ABC and does not
  // go on to DE.
  lines.SetText("3\r\nABC\t甲\tc1\r\nDE\t乙\tc2\r\n");
  group.LoadFromLines(lines, AuditLevelCodeGroupName, false);
  results = {{"c1", "T"}, {"c2", "T"}};
  std::string prefix = "SH";
  EXPECT_FALSE(TagPrefixFromCodes(group, "DWXX", evaluate, prefix))
      << "the first holding code decides even when it cannot be a prefix";
  EXPECT_EQ(prefix, "SH");
}

} // namespace
} // namespace taskmodel

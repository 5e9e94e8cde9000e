// A summary unit that reports again: its old records and those of the
// units below it go, but only once its package has been read whole; the
// tax-kind texts and flag values.
#include "exchange/load/reload_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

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
  // The text is read as binary digits with the lowest bit last, so "010" is 2 and surrounding
  // blanks are ignored. With the flag set only the highest bit stays: "011" would be 3 and becomes
  // 2.
  EXPECT_EQ(TaxKindBits("010"), 2);
  EXPECT_EQ(TaxKindBits(" 111 "), 7);
  EXPECT_EQ(TaxKindBits("011", true), 2) << "highest only";
  EXPECT_EQ(TaxKindBits("1000000001"), 1) << "the last eight characters";
  // The reverse way pads with zeros to the width and drops bits that do not fit: 4 needs three
  // digits, so width 2 gives "00". A width of 12 still gives eight characters, matching the eight
  // that are read.
  EXPECT_EQ(TaxKindsText(2, 3), "010");
  EXPECT_EQ(TaxKindsText(5, 3), "101");
  EXPECT_EQ(TaxKindsText(4, 2), "00") << "a bit beyond the width";
  EXPECT_EQ(TaxKindsText(7, 12), "00000111");
  // Flags merge character by character. Equal characters stay, a 1 only in the set gives 1, and a
  // 1 only in main becomes A, so "10" with "01" gives "A1". If one side is empty the other is
  // taken, and with unequal lengths, as "1" with "01", main stays.
  struct Case {
    const char *main, *set, *merged;
  } cases[] = {{"10", "01", "A1"}, {"10", "10", "10"}, {"01", "10", "1A"},
               {"", "01", "01"},   {"10", "", "10"},   {"1", "01", "1"}};
  for (const Case &c : cases)
    EXPECT_EQ(exchange::load::MergeFlagValues(c.main, c.set), c.merged) << c.main << "+" << c.set;
}

// Writes a package at a lower level and loads it at an upper one that still holds an older state
// of the same summary unit. Unit 0002 is the one to watch: the upper task has it below 9000, the
// package does not.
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
    // The package holds both units of the lower task, the summary unit and 0001, and carries the
    // option to overwrite everything. The count returned by Write makes sure that no unit was left
    // out.
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    writer.SubmitOptions = "OverwriteAll=true";
    ASSERT_EQ(writer.Write(file, UnitRecords(task, {"9000", "0001"})), 2);
    upper.task->Options().TaskTag = "SDXX";
    upper.Access().SetRegisterType(0);
    // The upper installation reports as 9900, a unit other than the reporting 9000, so the package
    // comes from below and is not its own.
    upper.Access().SetOwnUserId("9900");
  }

  bool Load(const std::string &package) {
    TSombrinLoadData loader;
    loader.SetTask(&upper.Access());
    // Answers are the 1-based numbers of the buttons. Questions starting with "是" are turned down
    // with 2 and not counted; the remaining one must be the question about the repeated report and
    // gets 1, automatic handling.
    loader.Ask = [this](const std::string &question, const std::vector<std::string> &buttons,
                        bool &) {
      if (buttons.front() == "是")
        return 2; // the change log is not taken over
      ++questions;
      EXPECT_NE(question.find("9000(汇总局)的重报数据"), std::string::npos);
      EXPECT_EQ(buttons, (std::vector<std::string>{"自动处理", "忽略"}));
      return 1;
    };
    // The reload data is reached through a function and not owned by the loader, so its questions
    // are reset before each load; an earlier answer must not decide this one.
    exchange::load::GetReloadData().ResetQuestions();
    bool goOn = false;
    // BeginPackage has to come before LoadFile, as it prepares the loader for this package and
    // this task.
    loader.BeginPackage(package, &upper.Access(), goOn);
    return loader.LoadFile(nullptr, package);
  }
};

TEST_F(ReReport, TheUnitsNoLongerReportedBelowTheUnitAreRemoved) {
  ASSERT_TRUE(Load(file));
  // One question covers the whole summary unit, not one for each unit in the package.
  EXPECT_EQ(questions, 1);
  exchange::ITask &task = upper.Access();
  IRpReportData *units = task.GetUnitReport()->GetData();
  EXPECT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_TRUE(units->Locate(AccessPeriod1, "9000", "9"));
  EXPECT_FALSE(units->Locate(AccessPeriod1, "0002", "0")) << "left the summary unit";
  // The unit's data in the other reports goes along with its unit record.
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
  // The head must say txt once the body is stored inflated, otherwise the loader would try to
  // inflate plain text and fail for the wrong reason.
  head.replace(head.find("format=bin"), 10, "format=txt");
  // Cutting before "end of 0001" leaves 9000 complete and the last unit open, so the fault shows
  // only after good data has been read.
  const std::string text = InflateBytes(bytes.substr(body));
  std::ofstream(fs::ToNative(file), std::ios::binary | std::ios::trunc)
      << head + text.substr(0, text.find("end of 0001"));
  // Taken before the load, so the comparison covers every file of the task and not just the
  // records looked up below.
  const auto before = TaskFiles(upper.folder);
  EXPECT_THROW(Load(file), rtl::Exception);
  // No question was asked: the package is read to its end before the user is bothered or a record
  // removed.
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

  // Everything from the last "</user>" on is missing, so the final unit never closes.
  std::ofstream(fs::ToNative(package), std::ios::binary | std::ios::trunc)
      << bytes.substr(0, bytes.rfind("</user>"));
  const auto before = TaskFiles(upper.folder);
  EXPECT_THROW(Load(package), rtl::Exception);
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(TaskFiles(upper.folder) == before);

  // The complete bytes go back under the same name and load into the same task. This also shows
  // that the failed attempt left nothing behind that blocks a later one.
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
  // The unit report gets a three-character cell tied to the code group "监控属性", whose code 010
  // stands for national tax. FindTaxKindCell must find this cell, as the tax kind is written
  // there.
  spec.reports[0].rows.push_back({"监控", taskmodel::dtChar, 3, 0, "", "监控属性"});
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
  // The same record is written both times, so the two packages differ in their file names alone.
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
  // The G before the extension marks national tax, the D further down local tax; the kind is taken
  // from the name.
  ASSERT_TRUE(load("0001G.PAT"));
  IRpReportData *main = top.GetUnitReport()->GetData();
  ASSERT_TRUE(main->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(main->GetValue(taxCell), "010");
  IRpReportData *national = top.GetReportByName("ZB")->GetDataOf("国税");
  ASSERT_NE(national, nullptr);
  ASSERT_TRUE(national->Locate(AccessPeriod1, "0001", "0")) << "a copy in the tax set";
  EXPECT_EQ(national->GetValue(0), "100.5");
  // The tax set also receives the installation's own unit, 000000 of type 9, although no package
  // brought it.
  EXPECT_TRUE(top.GetUnitReport()->GetDataOf("国税")->Locate(AccessPeriod1, "000000", "9"))
      << "the own unit in the tax set";

  IRpReportData *zb = top.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  // A replaced record would hold 100.5 again, so the 1 reveals whether the second package was
  // stored.
  zb->SetValue(0, "1");
  // The refusal is not reported as an error: LoadFile still returns true and the unit is passed
  // over.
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
  // The name of a province-level unit ends after "市" or, failing that, after a word such as "自治区".
  // "山东省济南市国税局" therefore becomes "山东省济南市" and not "山东省", and a name without such a word stays
  // whole.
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
    // A package in plain text written by hand, with one summary unit and no report data, since
    // only the stored name matters here.
    std::ofstream(fs::ToNative(file), std::ios::binary | std::ios::trunc)
        << "<package>\r\nid=quill mark data package version 1.0;format=txt;bbq=202401--\r\n"
           "<structure>\r\n</structure>\r\n<data>\r\nuserid="
        << c.code << ";username=" << c.name << ";btype=9;upid=--\r\nend of " << c.code
        << "\r\n</data>\r\n</package>\r\n";
    TSombrinLoadData loader;
    // The cases share one task, and 370000 comes twice. Its second name replaces the one stored by
    // the first case.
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

namespace exchangetest {
namespace {

// A top-level installation of a tax task: the unit report has a tax-kind
// cell and a flag cell that ZB names; province 370000 holds 0001 and 0002.
struct TaxMerge : ::testing::Test {
  std::unique_ptr<AccessSession> top;
  int flagCell = -1, taxCell = -1;

  static samples::builder::BuiltTask TopTask() {
    samples::builder::BuiltTask spec = AccessTask({{"370000", "山东省局", "", "9"},
                                                   {"0001", "甲厂", "370000", "0"},
                                                   {"0002", "乙厂", "370000", "0"}});
    // The order of the two added rows matters, because Open takes the flag cell by its fixed index
    // 3.
    spec.reports[0].rows.push_back({"监控", taskmodel::dtChar, 3, 0, "", "监控属性"});
    spec.reports[0].rows.push_back({"标志", taskmodel::dtChar, 2, 0, "", ""});
    spec.codeGroups = {{"监控属性", {3}, {{"010", "国税"}}}};
    return spec;
  }

  // A fresh installation of the task tagged so.
  void Open(const char *tag) {
    // Loads and merges change the task's files, so a test that runs several cases opens a new
    // session for each of them.
    top = std::make_unique<AccessSession>(TopTask());
    top->task->Options().TaskTag = tag;
    exchange::ITask &task = Top();
    task.SetRegisterType(0);
    task.SetOwnUserId("000000");
    // The tax sets have to exist before a package is loaded, as its copy is stored in one of them.
    for (const char *set : {"国税", "地税"})
      ASSERT_TRUE(task.GetDataSetMgr()->AddDataSet(set, "000000", "省局", "--"));
    int width = 0;
    taxCell = exchange::load::FindTaxKindCell(task, width);
    flagCell = 3;
    ASSERT_GE(taxCell, 0);
    // The cell's name is stored as a property of ZB, which links the report to its flag. The cast
    // leads from the general report interface to the object that holds these properties.
    auto *zb = dynamic_cast<taskmodel::TFileTaskReport *>(top->task->Reports().ReportByName("ZB"));
    zb->Report().ExtProps.SetValues("JLCELLNAME",
                                    task.GetUnitReport()->GetDataCell(flagCell)->GetName());
  }
  exchange::ITask &Top() { return top->Access(); }

  // A unit's records in a data set: its unit record (tax kind and flag),
  // ZB's first value and one row.
  void Put(const std::string &set, const std::string &code, const std::string &type,
           const std::string &parent, const std::string &kind, const std::string &flag,
           const std::string &zb, const std::string &row) {
    exchange::ITask &task = Top();
    IRpReportData *units = task.GetUnitReport()->GetDataOf(set);
    // The unit is appended only when it is missing, so the same call can build a new unit or
    // change an existing one.
    if (!units->Locate(AccessPeriod1, code, type))
      units->Append(AccessPeriod1, code, type, code == "0001" ? "甲厂" : "省局");
    units->SetUpId(parent);
    units->SetValue(taxCell, kind);
    units->SetValue(flagCell, flag);
    // An empty first value means a unit record without report data, as used for the province
    // itself.
    if (zb.empty())
      return;
    IRpReportData *data = task.GetReportByName("ZB")->GetDataOf(set);
    if (!data->Locate(AccessPeriod1, code, type))
      data->Append(AccessPeriod1, code, type, "");
    data->SetValue(0, zb);
    exchange::IRpReportData2 *rows = task.GetReportByName("MX")->GetData2Of(set);
    // Old rows of the unit are dropped first, so that it ends up with exactly one row whatever was
    // there before.
    if (rows->Locate(AccessPeriod1, code, type))
      rows->DeleteUnitRows();
    rows->AppendRow(AccessPeriod1, code, type);
    rows->SetValue(0, row);
  }

  // The province's national-tax package of itself and 0001.
  std::unique_ptr<AccessSession> lower;
  std::string ProvincePackage() {
    // The session is kept in a member because the package lies in its folder and must stay
    // readable after this method returns.
    lower = std::make_unique<AccessSession>(
        AccessTask({{"370000", "山东省局", "", "9"}, {"0001", "甲厂", "370000", "0"}}));
    exchange::ITask &task = lower->Access();
    task.SetOwnUserId("370000");
    task.SetOwnUserName("山东省局");
    // The name is part of the data: it carries the unit code in brackets and the G for national
    // tax.
    const std::string file = fs::FromNative((lower->dir.path() / "SD202401(370000)G.PAT").string());
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    EXPECT_EQ(writer.Write(file, UnitRecords(task, {"370000", "0001"}, "370000")), 2);
    return file;
  }

  std::string Main(const std::string &report, const std::string &code, int cell) {
    IRpReportData *data = Top().GetReportByName(report)->GetData();
    // Only units of type 0 are looked up, and "(none)" keeps a missing unit apart from an empty
    // value.
    return data->Locate(AccessPeriod1, code, "0") ? data->GetValue(cell) : "(none)";
  }
};

TEST_F(TaxMerge, TheMergeQuestionDecidesHowAProvincePackageLoads) {
  const std::string file = ProvincePackage();
  const std::string plain =
      "\"山东省局\"是否进入国地税合并处理流程?\r\n选择\"国地税合并\"则按业务规则进行国地税的合并!"
      "\r\n选择\"简单追加\"则数据追加读入到系统中!";
  // The meaning of an answer depends on the list shown: 2 appends with the first list but ignores
  // with the second, and stopping is 4 in one and 3 in the other. An answer of 0 counts as
  // ignoring in both.
  const std::vector<std::string> plainButtons{"国地税合并", "简单追加", "忽略", "终止"};
  const std::vector<std::string> sddqButtons{"合并", "忽略", "终止"};
  // What an answer does: the package loads with the old units gone
  // (merge) or kept (append), is passed over, or the load stops.
  enum Outcome { Merged, Appended, Ignored, Stopped };
  struct Case {
    const char *tag;
    int answer;
    Outcome outcome;
  } cases[] = {{"SDXX", 1, Merged},  {"SDXX", 2, Appended}, {"SDXX", 3, Ignored},
               {"SDXX", 0, Ignored}, {"SDXX", 4, Stopped},  {"SDDQ", 1, Merged},
               {"SDDQ", 2, Ignored}, {"SDDQ", 0, Ignored},  {"SDDQ", 3, Stopped}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.answer));
    Open(c.tag);
    const bool sddq = std::string(c.tag) == "SDDQ";
    TSombrinLoadData loader;
    loader.SetTask(&Top());
    int asked = 0;
    loader.Ask = [&](const std::string &question, const std::vector<std::string> &buttons, bool &) {
      if (buttons.front() == "是")
        return 2; // the change log is not taken over
      ++asked;
      EXPECT_EQ(question, sddq ? "\"山东省局\"数据已经存在，是否合并?" : plain);
      EXPECT_EQ(buttons, sddq ? sddqButtons : plainButtons);
      return c.answer;
    };
    exchange::load::TPackageIdentity identity;
    // Identifying the file comes first; the unit named in the question is the one found here.
    ASSERT_TRUE(loader.IdentifyFile(file, identity));
    bool goOn = false;
    // Stopping is reported by an exception with an empty message, whereas ignoring returns
    // normally with goOn false.
    try {
      loader.BeginPackage(file, &Top(), goOn);
      EXPECT_NE(c.outcome, Stopped);
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(c.outcome, Stopped);
      EXPECT_EQ(e.Message, "");
      continue;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(goOn, c.outcome != Ignored);
    if (!goOn)
      continue;
    ASSERT_TRUE(loader.LoadFile(nullptr, file));
    IRpReportData *units = Top().GetUnitReport()->GetData();
    EXPECT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
    // 0002 belongs to the province in the task but is not in the package, so it tells a merge,
    // which clears the province first, from an append, which leaves it.
    EXPECT_EQ(units->Locate(AccessPeriod1, "0002", "0"), c.outcome == Appended)
        << "a merge replaces the province's units";
    // The copy in the national-tax set is made for a merge and for an append alike.
    EXPECT_TRUE(Top().GetReportByName("ZB")->GetDataOf("国税")->Locate(AccessPeriod1, "0001", "0"));
  }
  // The check box keeps the answer ("忽略") for the loader's life.
  Open("SDDQ");
  TSombrinLoadData loader;
  loader.SetTask(&Top());
  int asked = 0;
  // A second question would be answered with 1, a merge, and would turn goOn true. The variable
  // starts as true as well, so the false must come from BeginPackage in both rounds.
  loader.Ask = [&](const std::string &, const std::vector<std::string> &, bool &dontAsk) {
    dontAsk = true;
    return ++asked == 1 ? 2 : 1;
  };
  exchange::load::TPackageIdentity identity;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(loader.IdentifyFile(file, identity));
    bool goOn = true;
    loader.BeginPackage(file, &Top(), goOn);
    EXPECT_FALSE(goOn);
  }
  EXPECT_EQ(asked, 1);
}

// A national-tax merge at the top of an SDDQ task: "main" loses the
// province's units, takes them back from "地税" and then from "国税",
// asking before a report "main" holds is overwritten; a declined report
// keeps "main"'s flag, the others' flags merge.
TEST_F(TaxMerge, AnSDDQMergeBuildsMainAgainFromTheTaxSets) {
  // The flag follows from the order of the steps: main first takes "01" from the local set, then
  // meets "10" from the national one. If ZB is overwritten, the two merge to "1A"; if it is
  // declined, "01" stays. MX is always answered with 1, so its row is the national one in each
  // case that finishes.
  struct Case {
    int zbAnswer;
    bool dontAsk;
    std::vector<std::string> asked;
    const char *zb, *rows, *flag;
  } cases[] = {
      {2, false, {"ZB", "MX"}, "1", "国税行", "01"},
      {1, false, {"ZB", "MX"}, "2", "国税行", "1A"},
      {1, true, {"ZB"}, "2", "国税行", "1A"},
      {3, false, {"ZB"}, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.zbAnswer);
    Open("SDDQ");
    // The 9 and the old row occur in neither tax set, so finding them afterwards would mean that
    // main was not cleared.
    Put("main", "0001", "0", "370000", "", "", "9", "旧行");
    Put("地税", "370000", "9", "000000", "001", "", "", "");
    Put("地税", "0001", "0", "370000", "001", "01", "1", "地税行");
    exchange::load::TReloadDataClass reload;
    std::vector<std::string> asked;
    reload.Ask = [&](const std::string &question, const std::vector<std::string> &buttons,
                     bool &dontAsk) {
      EXPECT_EQ(buttons, (std::vector<std::string>{"覆盖", "忽略", "中止"}));
      // The reports are asked about in a fixed order, ZB before MX, so the number of earlier
      // questions tells which one is due.
      const std::string report = asked.empty() ? "ZB" : "MX";
      EXPECT_EQ(question, "报表户：\"甲厂(0001)\"的" + report + "表数据已存在，是覆盖？");
      asked.push_back(report);
      dontAsk = c.dontAsk;
      return asked.size() == 1 ? c.zbAnswer : 1;
    };
    reload.SetTask(&Top());
    reload.SetUnit(AccessPeriod1, "370000", "山东省局", false, true, false);
    // The removal runs before the package's data is stored and CopyToTaxSets after it. In the
    // other order the newly stored records would be removed too.
    reload.RemoveResubmittedUnit();
    ASSERT_TRUE(reload.Handled());
    // What the national package brought, in "main" and its copy.
    for (const char *set : {"main", "国税"}) {
      // The province arrives without a parent, "--"; the check at the end expects the merge to
      // hang it below the own unit 000000.
      Put(set, "370000", "9", "--", "010", "", "", "");
      Put(set, "0001", "0", "370000", "010", "10", "2", "国税行");
    }
    if (!c.zb) {
      EXPECT_THROW(reload.CopyToTaxSets(), rtl::ECancelException);
      continue;
    }
    reload.CopyToTaxSets();
    // With the box ticked the answer for ZB also holds for MX, so only one question is recorded
    // and both reports are overwritten.
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Main("ZB", "0001", 0), c.zb);
    EXPECT_EQ(UnitRowNames(Top(), "0001"), std::vector<std::string>{std::string(c.rows) + "/0"});
    // The tax kinds are united bit by bit: 001 from the local set and 010 from the national one
    // give 011.
    EXPECT_EQ(Main("DWXX", "0001", taxCell), "011");
    EXPECT_EQ(Main("DWXX", "0001", flagCell), c.flag);
    IRpReportData *units = Top().GetUnitReport()->GetData();
    ASSERT_TRUE(units->Locate(AccessPeriod1, "370000", "9"));
    EXPECT_EQ(units->GetUpId(), "000000") << "below the own unit";
    EXPECT_FALSE(units->Locate(AccessPeriod1, "0002", "0"));
  }
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// "中止" at the overwrite question of a merge that runs after the package
// was stored stops the load and leaves every table as it was.
TEST_F(TaxMerge, StoppingTheMergeLeavesEveryTableAsItWas) {
  // The local set holds 0001 with data and so does the package, which is what makes the merge ask
  // about overwriting.
  const std::string file = ProvincePackage();
  Open("SDDQ");
  Put("地税", "370000", "9", "000000", "001", "", "", "");
  Put("地税", "0001", "0", "370000", "001", "01", "1", "地税行");
  // Every table of the three sets and the change log exist and hold what
  // was written to them.
  for (int i = 0; i < Top().GetReportCount(); ++i)
    for (const char *set : {"main", "国税", "地税", "外税"})
      Top().GetReport(i)->GetDataOf(set)->GetTable()->Flush();
  ASSERT_NE(Top().GetUpdateLog(), nullptr);
  const auto before = TaskFiles(top->folder);
  TSombrinLoadData loader;
  loader.SetTask(&Top());
  int overwrites = 0;
  loader.Ask = [&](const std::string &, const std::vector<std::string> &buttons, bool &) {
    // Only the overwrite question is counted and answered with 3, stop; the questions before it
    // are answered so that the load gets that far.
    if (buttons.front() == "覆盖")
      return ++overwrites, 3;
    return buttons.front() == "是" ? 2 : 1; // merge, no change log
  };
  exchange::load::GetReloadData().ResetQuestions();
  exchange::load::TPackageIdentity identity;
  ASSERT_TRUE(loader.IdentifyFile(file, identity));
  bool goOn = false;
  loader.BeginPackage(file, &Top(), goOn);
  ASSERT_TRUE(goOn);
  EXPECT_THROW(loader.LoadFile(nullptr, file), rtl::ECancelException);
  // The first stop ends the load, with no further report asked about.
  EXPECT_EQ(overwrites, 1);
  // By then the package's records had been stored and main rebuilt in part, so equal files mean
  // that all of it was taken back.
  EXPECT_TRUE(TaskFiles(top->folder) == before);
}

} // namespace
} // namespace exchangetest

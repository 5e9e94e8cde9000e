/*
 * Tests how a task opens, saves, reloads and closes its folder, with report objects replaced by
 * fakes. MakeFolder writes a small task folder, FakeLoader turns each report file into a
 * TaskFakeReport whose kind is the file's first digit, and the TTask under test works on the
 * result. The fakes append their table and refresh calls to the global gReportLog, which is how
 * the order of calls is checked. Many tests close a task by leaving an inner scope and then
 * compare files, because closing can write files too. The last tests need no folder and check
 * audit scopes and path building on a bare TTask.
 */
#include "taskmodel/task/task.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "common/crypto/des_cipher.h"
#include "platform/fs/path.h"
#include "taskmodel/report_files/report_structure_hash.h"
#include "tests/support/stop_progress.h"
#include "tests/support/task_prj_builder.h"
#include "tests/taskmodel/context/task_context_fakes.h"

namespace taskmodel {
namespace {

namespace sfs = std::filesystem;
using testsupport::BuildTaskPrj;
using testsupport::PrjFields;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// What the fake reports did, in order.
std::vector<std::string> gReportLog;

// A report whose kind is the first byte of its file ("0".."7").
class TaskFakeReport : public TTaskReport {
public:
  TaskFakeReport(std::string name, int kind) : name_(std::move(name)), kind_(kind) {}
  std::string Name() const override { return name_; }
  int Kind() const override { return kind_; }
  bool IsChanged() const override { return changed; }
  void SetChanged(bool value) override { changed = value; }
  // The kind digit comes first, so a saved report can be opened again with the same kind: kind 2
  // writes "2saved", which PeekReportKind reads as 2. With failSave set it throws before the file
  // is touched.
  void SaveToFile(const std::string &path) override {
    if (failSave)
      throw rtl::Exception("磁盘已满");
    WriteFileBytes(fs::ToNative(path), std::to_string(kind_) + "saved");
  }
  void OpenTable(const std::string &folder) override {
    gReportLog.push_back("open " + name_ + " " + folder);
  }
  void OpenMainSetTable(const std::string &folder) override {
    gReportLog.push_back("main " + name_ + " " + folder);
  }
  void CloseTable() override {
    // The throw comes before the log entry, so a close that failed leaves no line in the log.
    if (failClose)
      throw rtl::Exception("不能写入");
    gReportLog.push_back("close " + name_);
  }

  // Null unless FakeLoader found an entry for this name. The report does not own the object, so
  // the test has to keep it alive.
  IContextReport *ContextReport() override { return context; }
  bool IsVisible() const override { return visible; }
  void SetVisible(bool value) override { visible = value; }
  bool IsTemporary() const override { return temporary; }
  std::string Alias() const override { return "别名" + name_; }
  std::string Caption() const override { return "表" + name_; }
  void ClearQueryConditions() override { gReportLog.push_back("clear " + name_); }
  void RefreshDisplays() override { gReportLog.push_back("refresh " + name_); }
  void LoadHistoryValues(const std::string &bbq, const std::string &unitId,
                         const std::string &btype) override {
    gReportLog.push_back("history " + name_ + " " + bbq + unitId + btype);
  }
  void CloseExtraTables() override { gReportLog.push_back("extra " + name_); }
  std::string StructureHash() const override { return "hash" + name_; }

  // The fail flags stay in force until a test resets them, so a repeated save or close fails
  // again.
  bool changed = false, failSave = false, failClose = false;
  bool visible = true, temporary = false;
  IContextReport *context = nullptr;

private:
  std::string name_;
  int kind_;
};

class FakeLoader : public IReportLoader {
public:
  std::unique_ptr<TTaskReport> LoadReport(TTask &, const std::string &name,
                                          const std::string &path) override {
    int kind = 0;
    // The result is not checked. A file without a kind digit leaves kind at 0, so it loads as a
    // data report.
    PeekReportKind(path, kind);
    auto report = std::make_unique<TaskFakeReport>(name, kind);
    // Names are matched exactly here, and an entry has to be in the map before the task opens,
    // since it is read only while a report is being made.
    auto it = contexts.find(name);
    if (it != contexts.end())
      report->context = it->second;
    return report;
  }
  // Looks only at the first byte. An empty file or a first byte outside '0' to '7' gives false and
  // leaves kind as the caller set it.
  bool PeekReportKind(const std::string &path, int &kind) override {
    std::string bytes = ReadFileBytes(fs::ToNative(path));
    if (bytes.empty() || bytes[0] < '0' || bytes[0] > '7')
      return false;
    kind = bytes[0] - '0';
    return true;
  }
  // The context side of the reports it makes, by name.
  std::map<std::string, IContextReport *> contexts;
};

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const sfs::path &folder) {
  // Directories are entered with a marker in place of bytes, so a folder that was created or
  // removed counts as a difference too.
  std::map<std::string, std::string> files;
  for (const auto &entry : sfs::recursive_directory_iterator(folder))
    files[entry.path().string()] = entry.is_regular_file() ? ReadFileBytes(entry.path()) : "<dir>";
  return files;
}

struct TaskFolderTest : ::testing::Test {
  // The log is global and would otherwise carry lines over from the test before.
  TaskFolderTest() { gReportLog.clear(); }

  // A folder with the unit-list report XXB (kind 0), a data report LRB and
  // an analysis report FX (kind 2), a period list and a registration.
  sfs::path MakeFolder(const PrjFields &fields) {
    sfs::path folder = testsupport::MakeTaskFolder(dir.path(), "TEST", BuildTaskPrj(fields), {});
    WriteFileBytes(folder / "_Reports" / "XXB.RPF", "0");
    WriteFileBytes(folder / "_Reports" / "LRB.RPF", "0");
    WriteFileBytes(folder / "_Reports" / "FX.RPF", "2");
    // The later period comes first on purpose, so a test can tell a sorted list from one kept in
    // file order.
    WriteFileBytes(folder / "data" / "BBqList.LST", "202402--\r\n202401--\r\n");
    WriteFileBytes(folder / "task.ini", "[任务注册信息]\r\nGuid={ABC}\r\nMainVersion=1\r\n"
                                        "SecondVersion=2\r\nRegisterType=1\r\n");
    WriteFileBytes(folder / "Userinfo.ini", "UpId=--\r\nUserId=110\r\nUserName=本单位\r\n");
    return folder;
  }
  static PrjFields Fields() {
    PrjFields f;
    // The analysis report FX stands between the two data reports, which makes a change of order on
    // saving visible.
    f.reports = {"XXB", "FX", "LRB"};
    f.autoAudit = "FALSE";
    return f;
  }
  static std::string SystemPath(const sfs::path &p) { return fs::FromNative(p.string()); }

  TempDir dir;
  FakeLoader loader;
};

TEST_F(TaskFolderTest, OpensAFolderAndSavesItBackToTheSameBytes) {
  for (const PrjFields &fields : {Fields(), testsupport::FullPrjFields()}) {
    // The loop variable is const, so the report list is replaced in a copy, to match the three
    // files MakeFolder writes.
    PrjFields f = fields;
    f.reports = {"XXB", "FX", "LRB"};
    sfs::path folder = MakeFolder(f);
    TTask task(&loader);
    task.OpenFolder(SystemPath(folder), true);
    EXPECT_EQ(task.Paths().TaskFolder(), SystemPath(folder) + "\\");
    // XXB and LRB have kind 0 and stay here; FX has kind 2 and goes to OtherReports.
    ASSERT_EQ(task.DataReports.Count(), 2);
    EXPECT_EQ(task.DataReports.Name(1), "LRB");
    ASSERT_EQ(task.OtherReports.Count(), 1);
    EXPECT_EQ(task.Reports().ReportByName("fx")->Kind(), 2);
    EXPECT_EQ(task.Reports().UnitReport()->Name(), "XXB");
    EXPECT_EQ(task.BbqList.Count(), 2);
    // The file lists 202402 first, so the list has been sorted while it was read.
    EXPECT_EQ(task.BbqList[0], "202401--");
    // The identity is the Guid followed by the main version 1 and the second version 2 from
    // task.ini.
    EXPECT_EQ(task.TaskIdentity(), "{ABC}12");
    EXPECT_EQ(task.RegInfo.RegisterType, 1);
    EXPECT_EQ(task.RegInfo.UserName, "本单位");
    EXPECT_FALSE(task.IsRegistrationIncomplete());
    EXPECT_FALSE(task.ReportGroups.empty());
    EXPECT_FALSE(task.IsChanged());

    // Analysis reports are listed after the data reports once sorted.
    task.SaveToFile(task.TaskFile);
    f.reports = {"XXB", "LRB", "FX"};
    EXPECT_EQ(ReadFileBytes(folder / "TASK.PRJ"), BuildTaskPrj(f));
    // The next round builds a folder of the same name below dir, so this one has to go first.
    sfs::remove_all(folder);
  }
}

TEST_F(TaskFolderTest, ANotFullOpeningSavesEveryReportName) {
  sfs::path folder = MakeFolder(Fields());
  std::string original = ReadFileBytes(folder / "TASK.PRJ");
  TTask task(&loader);
  task.Open(SystemPath(folder / "TASK.PRJ"), false);
  // Without a full opening no report objects are made, and the three names stay together in
  // DataReports, FX included.
  EXPECT_EQ(task.DataReports.Count(), 3);
  EXPECT_EQ(task.DataReports.Report(0), nullptr);
  // The mark is set by hand to make SaveChanges write the parameter file at all.
  task.HeaderChanged = true;
  task.SaveChanges();
  EXPECT_FALSE(task.HeaderChanged);
  // The names were never split by kind, so FX keeps its place between XXB and LRB and the bytes
  // come out the same.
  EXPECT_EQ(ReadFileBytes(folder / "TASK.PRJ"), original);
}

TEST_F(TaskFolderTest, FailedOpeningsGiveTheMessageAndChangeNothing) {
  struct Case {
    const char *label;
    std::string prj;
    std::string message;
  };
  PrjFields tooNew = Fields();
  tooNew.version = 3;
  std::string good = BuildTaskPrj(Fields());
  // The cases are a good file cut in half, a whole file with version 3, and text that is no task
  // file at all.
  std::vector<Case> cases = {
      {"damaged", good.substr(0, good.size() / 2), TaskFileDamagedText},
      {"too new", BuildTaskPrj(tooNew), TaskFileTooNewText},
      {"garbage", "not a task file", TaskFileDamagedText},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    sfs::path folder = MakeFolder(Fields());
    WriteFileBytes(folder / "TASK.PRJ", c.prj);
    // Taken after the bad file has been written, so the later comparison shows only what the
    // opening and closing did.
    auto before = Snapshot(folder);
    {
      TTask task(&loader);
      try {
        task.OpenFolder(SystemPath(folder), true);
        // ADD_FAILURE, unlike FAIL, does not leave the test, so the folder is still removed and
        // the remaining cases run.
        ADD_FAILURE() << "opened";
      } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.Message, c.message);
      }
    }
    EXPECT_EQ(Snapshot(folder), before);
    sfs::remove_all(folder);
  }

  TTask task(&loader);
  std::string missing = SystemPath(dir.path() / "MISSING.QRP" / "TASK.PRJ");
  try {
    task.Open(missing, true);
    ADD_FAILURE() << "opened";
  } catch (const rtl::Exception &e) {
    // The message carries the full path between its two fixed texts.
    EXPECT_EQ(e.Message, TaskFileMissingText + missing + TaskFileMissingTail);
  }
}

TEST_F(TaskFolderTest, AMissingReportFileAsksWhetherToGoOn) {
  sfs::path folder = MakeFolder(Fields());
  sfs::remove(folder / "_Reports" / "LRB.RPF");
  auto before = Snapshot(folder);
  std::vector<std::string> asked;
  {
    TTask task(&loader);
    task.AskYesNo = [&](const std::string &text) {
      asked.push_back(text);
      // The answer No ends the opening with ECancelException, as a stop by the user would.
      return false;
    };
    EXPECT_THROW(task.OpenFolder(SystemPath(folder), true), rtl::ECancelException);
  }
  // The task has been closed by now, so neither the cancelled opening nor the closing after it may
  // write anything.
  EXPECT_EQ(Snapshot(folder), before);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::string(ReportFileMissingText) + SystemPath(folder) +
                          "\\_Reports\\LRB.RPF\r\n" + ContinueQuestionText);

  // Yes drops the report; the next save does not list it.
  TTask task(&loader);
  task.AskYesNo = [](const std::string &) { return true; };
  task.OpenFolder(SystemPath(folder), true);
  EXPECT_EQ(task.Reports().ReportByName("LRB"), nullptr);
  task.SaveToFile(task.TaskFile);
  TTask again(&loader);
  again.OpenFolder(SystemPath(folder), false);
  ASSERT_EQ(again.DataReports.Count(), 2);
  // Opened without its reports, the task puts the listed names into DataReports, so FX follows XXB
  // at index 1 once LRB is gone.
  EXPECT_EQ(again.DataReports.Name(1), "FX");
}

TEST_F(TaskFolderTest, AFailedSaveKeepsTheOldFileAndTheMarks) {
  sfs::path folder = MakeFolder(Fields());
  std::string original = ReadFileBytes(folder / "TASK.PRJ");
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  // The cast is valid because FakeLoader makes nothing but TaskFakeReport objects.
  auto *lrb = static_cast<TaskFakeReport *>(task.Reports().ReportByName("LRB"));
  auto *xxb = static_cast<TaskFakeReport *>(task.Reports().ReportByName("XXB"));
  xxb->changed = true;
  lrb->changed = true;
  lrb->failSave = true;
  EXPECT_THROW(task.SaveChanges(), rtl::Exception);
  // XXB comes before LRB and is saved before LRB throws. Its mark is cleared at once, while LRB
  // and the task stay marked for a later try.
  EXPECT_FALSE(xxb->changed);
  EXPECT_TRUE(lrb->changed);
  EXPECT_TRUE(task.IsChanged());

  // The parameter file cannot be written: the old one stays, so does the
  // mark.
  lrb->failSave = false;
  task.TaskName = "NEW";
  task.HeaderChanged = true;
  std::string taskFile = task.TaskFile;
  task.TaskFile = SystemPath(folder / "nosuchdir" / "TASK.PRJ");
  EXPECT_THROW(task.SaveChanges(), rtl::Exception);
  EXPECT_TRUE(task.HeaderChanged);
  // LRB no longer fails by itself, yet it keeps its mark because the save as a whole did not get
  // through.
  EXPECT_TRUE(lrb->changed);
  // The task's paths follow TaskFile, so it has to be put back before the last save can reach the
  // real folder.
  task.TaskFile = taskFile;
  EXPECT_EQ(ReadFileBytes(folder / "TASK.PRJ"), original);
  task.SaveChanges();
  EXPECT_FALSE(task.IsChanged());
  TTask back(&loader);
  back.OpenFolder(SystemPath(folder), false);
  EXPECT_EQ(back.TaskName, "NEW");
}

TEST_F(TaskFolderTest, OptionsAreReadIntoTheTaskAndSavedBackUnchangedOrChanged) {
  PrjFields f = testsupport::FullPrjFields();
  f.reports = {"XXB", "LRB", "FX"};
  f.optionBytes[3] = 5; // AutoDoD2Table stored as 5
  const std::string pinfo = common::EncryptToHexText("00000000\x02张三\x02t\x02secret\x02"
                                                     "000000000000");
  // The text mixes an unknown name, a quoted value with a semicolon inside, odd letter case and an
  // encrypted entry. A reader that split at each semicolon would break "a;b" in two.
  f.optionText = "Unknown=\"a;b\";forbidencalc=True;CheckUserCodeNote=代码说明;"
                 "CheckUpCodeNote=上级说明;closeaudit=[A1]>0;pinfo=" +
                 pinfo + ";TaskTag=KT01;rowvisible.zz=x;DbVersion=3.0";
  sfs::path folder = MakeFolder(f);
  const std::string original = ReadFileBytes(folder / "TASK.PRJ");
  {
    TTask task(&loader);
    task.OpenFolder(SystemPath(folder), true);
    // The text says forbidencalc=True and DbVersion=3.0, yet the task shows false and 1, so these
    // two entries are kept as text without taking effect.
    EXPECT_FALSE(task.Options().ForbidCalc);
    EXPECT_EQ(task.Options().DbVersion, 1);
    EXPECT_EQ(task.Options().TaskTag, "KT01");
    EXPECT_EQ(task.Options().Option.UserIdTitle, "纳税人识别号");
    // The stored byte 5 counts as true. It also has to be written back as 5, which the byte
    // comparison below checks.
    EXPECT_TRUE(task.Options().Option.AutoDoD2Table);
    EXPECT_EQ(task.UnitCodeCheck().Note, "代码说明");
    EXPECT_EQ(task.ParentCodeCheck().Note, "上级说明");
    EXPECT_EQ(task.CloseCheck().Text, "[A1]>0");
    EXPECT_EQ(task.RegUser(), "张三");
    EXPECT_TRUE(task.IsPasswordNeeded());
    EXPECT_TRUE(task.RegPasswordMatches("secret"));
    // One letter differs only in case, so the password comparison is case-sensitive.
    EXPECT_FALSE(task.RegPasswordMatches("secreT"));
    // Read and written back unchanged: the same bytes, odd spellings and
    // the other installation's cipher text included.
    task.SaveToFile(task.TaskFile);
    EXPECT_EQ(ReadFileBytes(folder / "TASK.PRJ"), original);

    task.Options().TaskTag = "SD02";
    task.Options().Option.UserIdTitle = "代码";
    task.Options().Option.AutoDoD2Table = false;
    task.SetRegPassword("新密码");
    // The test does not set the mark itself; it comes from the changes made above.
    EXPECT_TRUE(task.HeaderChanged);
    task.SaveChanges();
  }
  const std::string saved = ReadFileBytes(folder / "TASK.PRJ");
  // Neither the new password nor the user name may stand in the file as plain text.
  EXPECT_EQ(saved.find("新密码"), std::string::npos);
  EXPECT_EQ(saved.find("张三"), std::string::npos);
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  EXPECT_EQ(task.Options().TaskTag, "SD02");
  EXPECT_EQ(task.Options().Option.UserIdTitle, "代码");
  EXPECT_FALSE(task.Options().Option.AutoDoD2Table);
  EXPECT_TRUE(task.RegPasswordMatches("新密码"));
  EXPECT_EQ(task.RegUser(), "张三");
  const std::string &text = task.OptionText;
  // Entries the task does not use keep their spelling and their place at the front, even after
  // other options were changed.
  EXPECT_EQ(text.rfind("Unknown=\"a;b\";forbidencalc=True;", 0), 0u) << text;
  task.SaveToFile(task.TaskFile);
  // Opening and saving once more gives the same bytes, so a save of unchanged options is stable.
  EXPECT_EQ(ReadFileBytes(folder / "TASK.PRJ"), saved);
}

TEST_F(TaskFolderTest, OptionsThatFailToReadLeaveTheReloadedTaskAsItWas) {
  sfs::path folder = MakeFolder(Fields());
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  // This value exists only in memory. It would be lost if the reload cleared or replaced the
  // options before the error came up.
  task.Options().TaskTag = "KEEP";
  PrjFields bad = Fields();
  bad.name = "OTHER";
  // "abc" cannot be read as a number, which makes the reload fail inside the options although the
  // rest of the file is well formed.
  bad.optionText = "DefaultLen=abc";
  WriteFileBytes(folder / "TASK.PRJ", BuildTaskPrj(bad));
  try {
    task.Reload(task.TaskFile);
    ADD_FAILURE() << "reloaded";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "\"abc\"不是有效的整数");
  }
  // The file now names the task OTHER, so keeping TESTTASK shows that a failed reload takes over
  // nothing from it.
  EXPECT_EQ(task.TaskName, "TESTTASK");
  EXPECT_EQ(task.Options().TaskTag, "KEEP");
}

TEST(TaskOptionsCopy, CopiesTheSettingsAnotherTaskCarriesOver) {
  TTask from, to;
  from.Options().Option.CheckUserName = false;
  from.Options().Option.NoteLinefeedNum = "9";
  from.Options().AutoSaveInterval = 3;
  from.Options().TaskTag = "SD01";
  from.Options().ForbidCalc = true;
  from.TaskCaption = "来源";
  from.ReservedDec = 2;
  // Set to the opposite of what is expected afterwards, so the check at the end proves that the
  // copy changed it.
  to.AutoAuditOnEntry = true;
  to.CopyOptionsFrom(&from);
  // A null source is accepted and changes nothing, so the values of the first call are what the
  // checks see.
  to.CopyOptionsFrom(nullptr);
  EXPECT_FALSE(to.Options().Option.CheckUserName);
  // NoteLinefeedNum and ForbidCalc were set on the source but do not arrive: the copy is a
  // selection of settings, not the whole record.
  EXPECT_EQ(to.Options().Option.NoteLinefeedNum, "");
  EXPECT_EQ(to.Options().AutoSaveInterval, 3);
  EXPECT_EQ(to.Options().TaskTag, "SD01");
  EXPECT_FALSE(to.Options().ForbidCalc);
  EXPECT_EQ(to.TaskCaption, "来源");
  EXPECT_EQ(to.ReservedDec, 2);
  EXPECT_FALSE(to.AutoAuditOnEntry);
}

TEST_F(TaskFolderTest, TheTaskAnswersThroughItsOneContext) {
  PrjFields f = Fields();
  f.optionText = "TaskTag=SD01;PerfectBBQ=202405--;useridlen=4";
  // The literals are split because a hex escape takes in the hex digits that follow it: "\x020"
  // would be read as one character instead of the separator and a "0".
  f.calcItems = {std::string("ZB1\x02[A1]\x02") + "0\x02" + "Nzb1\x02组"};
  sfs::path folder = MakeFolder(f);
  WriteFileBytes(folder / "Userinfo.ini", "UserId=110\r\nUserName=某某国税局\r\n");
  testing::FakeTable table({{"BBQ", 8}, {"USERID", 4}, {"BTYPE", 1}, {"USERNAME", 20}});
  table.Append({{"BBQ", "202403--"}, {"USERID", "A1"}, {"BTYPE", "0"}, {"USERNAME", "甲"}});
  testing::ContextFakeReport unitReport("XXB", 0, &table);
  unitReport.AddCell("USERNAME", "单位名称");
  // The count cell is known by its row's label, not by its title.
  unitReport.AddCell("HT", "户数", 'I');
  // The blanks around the label must not prevent the match. HT carries the same words as its
  // title, and HS is still the cell expected below.
  unitReport.AddCell("HS", "HS", 'I').Label = " 户数 ";
  unitReport.AddCell("BU", "BACKUSER");
  // Has to be set before OpenFolder, since the loader looks the context up while it makes the
  // report.
  loader.contexts["XXB"] = &unitReport;
  testing::FakeEngine engine;
  engine.Results["Nzb1"] = "7";

  // The table, the unit report and the engine are declared earlier, so they are still alive when
  // the task and its context are destroyed.
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  TTaskContext &context = task.Context();
  context.SetFormulaEngine(&engine);
  // Read at opening: the tax kind from the own unit's name, the returned
  // data cell and the unit count cell of the unit-list report.
  EXPECT_EQ(task.Options().TaxTypeTag, TaxTypeTags[1]);
  EXPECT_EQ(context.TaxKind(), 1);
  task.TaxKindOverride = 2;
  // The override has been set to 2 by now, and the context still answers with the kind found at
  // opening.
  EXPECT_EQ(context.TaxKind(), 1);
  EXPECT_EQ(context.BackUserField, "BU");
  ASSERT_NE(task.UnitCountCell, nullptr);
  EXPECT_EQ(task.UnitCountCell->FieldName(), "HS");

  // Period, unit width, macros and calculated items come from the task.
  context.SetBbq("202403--");
  EXPECT_EQ(context.SystemMacroValue("", "%MONTH%"), "三");
  // The key is period, unit id and type in a row. The id is padded to its width of 4, so "A1"
  // becomes "A1" and two blanks before the "0".
  EXPECT_EQ(context.MakeRecordKey("202403--", "A1", "0"), "202403--A1  0");
  // The engine has a result only for "Nzb1", the fourth part of the calculated item ZB1, so the 7
  // shows that the item was looked up by name and that part was evaluated.
  EXPECT_EQ(context.ResolveUnitReportReference("", "ZB1"), "N:7");
  table.GotoRecNo(1);
  context.LoadBbqListFromUnitTable();
  // The period file gave two periods; loading from the table replaces them with the one period of
  // its only record.
  ASSERT_EQ(task.BbqList.Count(), 1);
  EXPECT_EQ(task.BbqList[0], "202403--");
  table.GotoRecNo(1);
  context.LoadCurrentKeys();
  EXPECT_EQ(context.CurrentUnitId, "A1");

  // What the context changes is the task's and is saved with it.
  context.SetSelectiveSumPeriods(0, 0);
  EXPECT_TRUE(task.HeaderChanged);
  task.SaveChanges();
  TTask back(&loader);
  back.OpenFolder(SystemPath(folder), false);
  EXPECT_EQ(back.Options().SelectSumTitles, task.Options().SelectSumTitles);
  EXPECT_EQ(back.Options().TaxTypeTag, TaxTypeTags[1]);

  // A reload drops the report objects and all that pointed into them.
  context.SetQueryText(unitReport, "X");
  task.Reload(task.TaskFile);
  EXPECT_EQ(task.UnitCountCell, nullptr);
  EXPECT_EQ(context.QbeItems.Count(), 0);
}

// Records the steps of an opening; stops at the step numbered stopAt.
struct RecordingProgress : testsupport::StopProgress {
  void SetMessage(const std::string &text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

TEST_F(TaskFolderTest, IndexedAnalysisReportsOpenWhenFirstAskedFor) {
  PrjFields f = Fields();
  f.optionText = "optimizeAnalyseOpen=true";
  sfs::path folder = MakeFolder(f);
  // The index describes FX well enough to list it, so the opening can leave its report file
  // unread.
  WriteFileBytes(folder / "_Resource" / "analyse.conf",
                 "[FX]\r\nname=FX\r\ncaption=分析\r\nalias=\r\ntype=2\r\ngroup=\r\n"
                 "visible=1\r\n");
  RecordingProgress progress;
  // Kept outside the scope because the second task compares it with the time in the stored
  // history.
  rtl::TDateTime firstOpening;
  {
    TTask task(&loader);
    task.OpenProgress = &progress;
    task.OpenFolder(SystemPath(folder), true);
    firstOpening = task.OpenTime;
    EXPECT_EQ(progress.GetMax(0), 3 + 7);
    std::vector<std::string> steps = {std::string(OpeningReportText) + "XXB",
                                      std::string(OpeningReportText) + "LRB",
                                      PreparingFormulasText};
    EXPECT_EQ(progress.texts, steps);
    // ReportByName finds opened reports only and does not load FX, although the index already
    // knows it.
    EXPECT_EQ(task.Reports().ReportByName("FX"), nullptr);
    EXPECT_EQ(task.Reports().ReportIndex().Count(), 3);

    // Still the task's report when saved while closed.
    task.SaveToFile(task.TaskFile);
    f.reports = {"XXB", "LRB", "FX"};
    // FX has no report object at this point, so its name has to reach the file from the index.
    EXPECT_EQ(ReadFileBytes(folder / "TASK.PRJ"), BuildTaskPrj(f));

    TTaskReport *fx = task.Reports().OpenIndexedReport("FX");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->Kind(), 2);
    // A second request, in other letter case, returns the same object and does not load the file
    // again.
    EXPECT_EQ(task.Reports().OpenIndexedReport("fx"), fx);
    EXPECT_EQ(task.OtherReports.Count(), 1);
    EXPECT_EQ(task.Reports().OpenIndexedReport("NONE"), nullptr);
    ASSERT_EQ(task.Reports().ReportHistory().Count(), 1);
    // FX was asked for twice in this opening and appears in its history once.
    EXPECT_EQ(task.Reports().ReportHistory().Item(0).NameCount(), 1);
  }
  // The history of that opening was kept when the task closed.
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  ASSERT_EQ(task.Reports().ReportHistory().Count(), 1);
  // A TDateTime counts days, so 1.0 / 86400 allows a difference of one second for the stored time.
  EXPECT_NEAR(task.Reports().ReportHistory().Item(0).Time(), firstOpening, 1.0 / 86400);
  EXPECT_EQ(task.Reports().ReportHistory().Item(0).NameAt(0), "FX");
}

TEST_F(TaskFolderTest, TheProgressCanStopTheOpening) {
  sfs::path folder = MakeFolder(Fields());
  auto before = Snapshot(folder);
  RecordingProgress progress;
  // The second message is still recorded before the stop takes effect, so two texts are expected.
  progress.stopAt = 2;
  {
    TTask task(&loader);
    task.OpenProgress = &progress;
    EXPECT_THROW(task.OpenFolder(SystemPath(folder), true), rtl::ECancelException);
  }
  EXPECT_EQ(progress.texts.size(), 2u);
  EXPECT_EQ(Snapshot(folder), before);
}

// Stands for the dynamic analyses: one object "DT1" with a report built in
// memory.
class FakeAnalyses : public TTaskAttachment {
public:
  std::string Name() const override { return "analyses"; }
  void Clear() override {}
  // Entering DT1 in the report index makes it known by name without a file; MakeReport builds the
  // object when it is asked for.
  void Load(TTask &task) override {
    task.Reports().ReportIndex().SetInfo(DynamicAnalysisKind, "DT1", true, "动态分析表", "", "");
  }
  bool HasObjectNamed(const std::string &name) const override { return rtl::SameText(name, "DT1"); }
  std::unique_ptr<TTaskReport> MakeReport(TTask &, const std::string &name) override {
    auto report = std::make_unique<TaskFakeReport>(name, DynamicAnalysisKind);
    // Temporary reports are treated apart when visibility marks are set.
    report->temporary = true;
    return report;
  }
};

TEST_F(TaskFolderTest, ReportListsNamesAndVisibility) {
  sfs::path folder = MakeFolder(Fields());
  TTask task(&loader);
  // Attached before the opening, so that its Load runs as part of it and DT1 is in the index
  // below.
  task.AddAttachment(std::make_unique<FakeAnalyses>());
  task.OpenFolder(SystemPath(folder), true);
  TTaskReport *dynamic = task.Reports().OpenIndexedReport("DT1");
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(task.OtherReports.Count(), 2);

  struct Case {
    unsigned kinds;
    int parts;
    std::vector<std::string> texts;
  };
  // Bit n of kinds selects reports of kind n: 0x01 gives the kind 0 reports XXB and LRB, and 0x04
  // gives FX. 0x84 is 0x80 + 0x04 and adds DT1, so the dynamic analysis has kind 7.
  for (const Case &c : std::vector<Case>{
           {0x01, lrName, {"XXB", "LRB"}},
           {0x84, lrName | lrAlias, {"FX 别名FX", "DT1 别名DT1"}},
           {0x04, lrAlias | lrCaption, {"别名FX表FX"}},
           {0x04, lrCaption, {"表FX"}},
       }) {
    std::vector<std::string> texts;
    for (const auto &item : task.Reports().ListReports(std::bitset<8>(c.kinds), c.parts))
      texts.push_back(item.Text);
    EXPECT_EQ(texts, c.texts) << c.kinds << " " << c.parts;
  }

  // Names taken by a report, an index entry or a dynamic analysis.
  EXPECT_EQ(task.Reports().UniqueRptName("a"), "a0");
  // Only an index entry is made here, without a report, and that is enough to take the name a0.
  task.Reports().ReportIndex().SetInfo(DynamicAnalysisKind, "a0", true, "", "", "");
  EXPECT_EQ(task.Reports().UniqueRptName("a"), "a1");
  EXPECT_EQ(task.Reports().UniqueRptName("DT"), "DT0");
  task.OtherReports.Add("DT0");
  // The '*' is dropped, which leaves "DT". DT0 is taken by the list entry just added and DT1 by
  // the analysis, so the first free number is 2.
  EXPECT_EQ(task.Reports().UniqueRptName("D*T"), "DT2");

  // The names given become visible and the others hidden. A report is marked changed where its
  // flag really flips: LRB is, XXB was visible already and is not.
  task.Reports().MarkReportsVisible({"xxb", "DT1"});
  auto *xxb = static_cast<TaskFakeReport *>(task.Reports().ReportByName("XXB"));
  auto *lrb = static_cast<TaskFakeReport *>(task.Reports().ReportByName("LRB"));
  auto *fx = static_cast<TaskFakeReport *>(task.Reports().ReportByName("FX"));
  auto *dt1 = static_cast<TaskFakeReport *>(dynamic);
  EXPECT_TRUE(xxb->visible);
  EXPECT_FALSE(xxb->changed);
  EXPECT_FALSE(lrb->visible);
  EXPECT_TRUE(lrb->changed);
  EXPECT_FALSE(fx->visible);
  EXPECT_TRUE(dt1->visible); // temporary reports keep their flag
  EXPECT_FALSE(dt1->changed);

  // The dynamic analysis is never listed in the task file.
  task.OtherReports.Delete(task.OtherReports.IndexOf("DT0"));
  task.SaveToFile(task.TaskFile);
  TTask back(&loader);
  back.OpenFolder(SystemPath(folder), false);
  EXPECT_EQ(back.DataReports.IndexOf("DT1"), -1);
  EXPECT_EQ(back.DataReports.Count(), 3);
}

TEST_F(TaskFolderTest, ResourceFilesAndTheCheckDetailReport) {
  PrjFields f = Fields();
  f.optionText = "AuditDetailRpt=lrb;NeedAuditNote=true;UpLoadOption=2";
  sfs::path folder = MakeFolder(f);
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  // The option says "lrb" and still finds LRB, so the name is matched without regard to case.
  EXPECT_EQ(task.AuditDetailReport(), task.Reports().ReportByName("LRB"));
  EXPECT_TRUE(task.NeedsAuditNotes());
  EXPECT_EQ(task.UploadOption(), 2);
  task.Options().AuditDetailRpt = "NONE";
  // NeedAuditNote is still true, but the detail report named no longer exists. Both are needed for
  // notes to be asked for.
  EXPECT_FALSE(task.NeedsAuditNotes());

  const std::string root = SystemPath(folder) + "\\";
  // No note file exists yet, which gives an empty path, while the folder for it is there.
  EXPECT_EQ(task.Paths().NoteFile(), "");
  EXPECT_TRUE(sfs::is_directory(folder / "_resource" / "Note"));
  for (const char *file :
       {"Note\\填报说明.txt", "investigation\\其他.doc", "investigation\\调查说明.doc"})
    WriteFileBytes(fs::ToNative(root + "_resource\\" + file), "x");
  EXPECT_EQ(task.Paths().NoteFile(), root + "_resource\\Note\\填报说明.txt");
  // Two documents lie in the folder, and the one with the expected name is chosen over the other.
  EXPECT_EQ(task.Paths().IntroFile(), root + "_resource\\investigation\\调查说明.doc");

  EXPECT_EQ(task.Paths().TaxOfficeSetPath(2), root + "data\\地税\\");
  EXPECT_TRUE(sfs::is_directory(fs::ToNative(root + "data\\地税")));
  // An index without a tax office gives an empty path instead of a folder.
  EXPECT_EQ(task.Paths().TaxOfficeSetPath(4), "");
}

TEST_F(TaskFolderTest, ReportWideWorkReachesTheDataReports) {
  sfs::path folder = MakeFolder(Fields());
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  // Has the kind of a data report, yet the expected hash below is built without it, so its
  // presence must not change the structure hash.
  task.Reports().AddReport(std::make_unique<TaskFakeReport>("auditnote_sys", 0));
  TTaskStructureHash expected;
  expected.AddReport("XXB", "基本表", "hashXXB");
  expected.AddReport("LRB", "基本表", "hashLRB");
  EXPECT_EQ(task.Reports().StructureHash(), expected.GetHash());

  // Starts the log afresh, so the expected lines cover only the calls made below.
  gReportLog.clear();
  task.Reports().AddReport(std::make_unique<TaskFakeReport>("LRB2", 1));
  task.Reports().ClearQueryConditions();
  task.Reports().LoadHistoryValues("202401--", "A1", "0");
  task.Reports().CloseExtraDatasets();
  TTaskReport *fx = task.Reports().ReportByName("FX");
  task.Reports().RefreshDisplays({fx});
  task.Reports().OpenReportTables({fx});
  task.Reports().CloseTablesOf({fx});
  const std::string set = SystemPath(folder) + "\\data\\main\\";
  // The first three calls reach the data reports in list order, LRB2 of kind 1 included, and pass
  // over FX. The last three work on just the list they are given.
  std::vector<std::string> expectedLog = {"clear XXB",
                                          "clear LRB",
                                          "clear auditnote_sys",
                                          "clear LRB2",
                                          "history XXB 202401--A10",
                                          "history LRB 202401--A10",
                                          "history auditnote_sys 202401--A10",
                                          "history LRB2 202401--A10",
                                          "extra XXB",
                                          "extra LRB",
                                          "extra auditnote_sys",
                                          "extra LRB2",
                                          "refresh FX",
                                          "open FX " + set,
                                          "close FX"};
  EXPECT_EQ(gReportLog, expectedLog);
}

// Stands for the chart definitions: one entry per ".cht" file.
class FakeCharts : public TTaskAttachment {
public:
  std::string Name() const override { return "charts"; }
  // Load only appends, so without this step a reload would list the chart files twice.
  void Clear() override { names.clear(); }
  void Load(TTask &task) override {
    for (const auto &entry : sfs::directory_iterator(fs::ToNative(task.Paths().ChartPath())))
      names.push_back(entry.path().filename().string());
  }
  std::vector<std::string> names;
};

TEST_F(TaskFolderTest, ReloadReplacesTheParametersWithoutDuplicates) {
  PrjFields f = testsupport::FullPrjFields();
  f.reports = {"XXB", "FX", "LRB"};
  sfs::path folder = MakeFolder(f);
  WriteFileBytes(folder / "_Chart" / "a.cht", "");
  TTask task(&loader);
  task.AddAttachment(std::make_unique<FakeCharts>());
  task.OpenFolder(SystemPath(folder), true);
  auto *charts = static_cast<FakeCharts *>(task.Attachment("charts"));
  ASSERT_NE(charts, nullptr);
  EXPECT_EQ(charts->names.size(), 1u);
  auto groups = task.ReportGroups.size();
  auto defs = task.CodeGroupDefs.size();
  auto items = task.CalcItems.size();
  // Two reloads in a row: anything added without clearing first would show in the counts below.
  task.Reload(task.TaskFile);
  task.Reload(task.TaskFile);
  EXPECT_EQ(task.ReportGroups.size(), groups);
  EXPECT_EQ(task.CodeGroupDefs.size(), defs);
  EXPECT_EQ(task.CalcItems.size(), items);
  EXPECT_EQ(task.RelatedTasks.Count(), 1);
  ASSERT_EQ(task.DataReports.Count(), 2);
  ASSERT_EQ(task.OtherReports.Count(), 1);
  EXPECT_EQ(task.OtherReports.Name(0), "FX");
  // The groups are made anew by the reload and have to point back to this task.
  EXPECT_EQ(task.ReportGroups[0]->Task, &task);
  EXPECT_EQ(charts->names.size(), 1u);
}

TEST_F(TaskFolderTest, SelectingADataSetMovesTheTables) {
  sfs::path folder = MakeFolder(Fields());
  WriteFileBytes(fs::ToNative(SystemPath(folder) + "\\data\\国税\\Userinfo.ini"),
                 "UserId=220\r\nUserName=国税局\r\n");
  TTask task(&loader);
  task.OpenFolder(SystemPath(folder), true);
  std::string root = SystemPath(folder) + "\\data\\";
  gReportLog.clear();
  task.DataSets().SelectDataSet("国税");
  EXPECT_EQ(task.DataSetName, "国税");
  EXPECT_EQ(task.RegInfo.UserId, "220");
  // Both tables are closed before the first one opens in the new set. Each report then opens its
  // own table, followed by its table in the main set.
  std::vector<std::string> expected = {"close XXB",
                                       "close LRB",
                                       "open XXB " + root + "国税\\",
                                       "main XXB " + root + "main\\",
                                       "open LRB " + root + "国税\\",
                                       "main LRB " + root + "main\\"};
  EXPECT_EQ(gReportLog, expected);

  // A same-unit comparison set: the data reports stay on its linked set,
  // the unit list moves to the set's own folder.
  WriteFileBytes(folder / "data" / "TB" / "Userinfo.ini",
                 "SameBBH=true\r\nLinkedDataset=main\r\nUserId=330\r\n");
  // Gives the linked set main a folder with a file in it.
  WriteFileBytes(folder / "data" / "main" / "x.dbf", "");
  WriteFileBytes(folder / "data" / "NOLINK" / "Userinfo.ini",
                 "SameBBH=true\r\nLinkedDataset=NONE\r\n");
  gReportLog.clear();
  task.DataSets().SelectDataSet("NOLINK");
  // The linked set NONE does not exist, so the switch is refused before any table is closed and
  // the old set stays selected.
  EXPECT_EQ(task.DataSetName, "国税");
  EXPECT_TRUE(gReportLog.empty());
  task.DataSets().SelectDataSet("TB");
  EXPECT_EQ(task.DataSetName, "TB");
  EXPECT_EQ(task.RegInfo.UserId, "330");
  // LRB opens on the linked set main and XXB on TB itself. The data reports come first this time,
  // and no main set tables are opened.
  expected = {"close XXB", "close LRB", "open LRB " + root + "main\\", "open XXB " + root + "TB\\"};
  EXPECT_EQ(gReportLog, expected);
  task.DataSets().SelectDataSet("国税");

  // A table that cannot be closed stops the switch, and what was closed is
  // opened again where it was.
  static_cast<TaskFakeReport *>(task.Reports().ReportByName("LRB"))->failClose = true;
  gReportLog.clear();
  try {
    task.DataSets().SelectDataSet("main");
    ADD_FAILURE() << "switched";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(CloseTableFailedText) + "LRB\r\n不能写入");
  }
  EXPECT_EQ(task.DataSetName, "国税");
  // XXB was closed before LRB failed, so it alone is opened again in the old set. LRB never closed
  // and needs no reopening.
  expected = {"close XXB", "open XXB " + root + "国税\\"};
  EXPECT_EQ(gReportLog, expected);
}

TEST_F(TaskFolderTest, TaskUseInfoIsWrittenBackOnlyWhenReadWholeAndChanged) {
  sfs::path folder = MakeFolder(Fields());
  WriteFileBytes(folder / "taskuseinf.ini", "a=1\r\nb=2");
  {
    TTask task(&loader);
    task.OpenFolder(SystemPath(folder), false);
    EXPECT_EQ(task.TaskUseInfo().ValueOf("b"), "2");
  }
  // The last line has no line break; its absence after closing shows that the file was not
  // rewritten.
  EXPECT_EQ(ReadFileBytes(folder / "taskuseinf.ini"), "a=1\r\nb=2");
  {
    TTask task(&loader);
    task.OpenFolder(SystemPath(folder), false);
    task.TaskUseInfo().SetValue("c", "3");
  }
  // The new pair goes to the end, with a line break added between it and the old last line.
  EXPECT_EQ(ReadFileBytes(folder / "taskuseinf.ini"), "a=1\r\nb=2\r\nc=3");

  // A file that cannot be read is never replaced by the empty map.
  sfs::remove(folder / "taskuseinf.ini");
  // A folder in place of the file makes the read fail while the name still exists.
  sfs::create_directory(folder / "taskuseinf.ini");
  {
    TTask task(&loader);
    task.OpenFolder(SystemPath(folder), false);
    EXPECT_EQ(task.TaskUseInfo().GetCount(), 0);
    // Changes the map, so the file would be due for writing if it had been read.
    task.TaskUseInfo().SetValue("c", "3");
  }
  EXPECT_TRUE(sfs::is_directory(folder / "taskuseinf.ini"));
}

// Closing writes the period list only where its bytes would change: a list
// read in another order is written sorted, a changed list is written, and
// an unchanged one (or an empty one where there is no file) is left as it
// stands, another program's copy included.
TEST_F(TaskFolderTest, ClosingWritesThePeriodListOnlyWhenItsBytesChange) {
  // An empty before means that there is no period file at the start. The flag untouched says that
  // closing must not write, even if the file has changed meanwhile.
  struct Case {
    std::optional<std::string> before;
    std::string added;
    std::optional<std::string> after; // nullopt: no file
    bool untouched;
  };
  const std::vector<Case> cases = {
      {"202402--\r\n202401--\r\n", "", "202401--\r\n202402--\r\n", false},
      {"202401--\r\n202402--\r\n", "", "202401--\r\n202402--\r\n", true},
      {"202401--\r\n", "202403--", "202401--\r\n202403--\r\n", false},
      {"202401--", "", "202401--\r\n", false},
      {std::nullopt, "", std::nullopt, true},
      {std::nullopt, "202403--", "202403--\r\n", false},
  };
  for (const Case &c : cases) {
    sfs::path folder = MakeFolder(Fields());
    const sfs::path list = folder / "data" / "BBqList.LST";
    // MakeFolder has written a list of its own, which each case replaces or leaves out.
    sfs::remove(list);
    if (c.before)
      WriteFileBytes(list, *c.before);
    {
      TTask task(&loader);
      task.OpenFolder(SystemPath(folder), false);
      if (!c.added.empty())
        task.BbqList.Add(c.added);
      // Changes the file while the task is open. The text survives only if closing leaves the file
      // alone, which comparing equal bytes could not show.
      if (c.untouched && c.before)
        WriteFileBytes(list, "another program's");
    }
    const std::optional<std::string> expected =
        c.untouched && c.before ? std::optional<std::string>("another program's") : c.after;
    EXPECT_EQ(sfs::exists(list), expected.has_value()) << c.before.value_or("none");
    if (expected) {
      EXPECT_EQ(ReadFileBytes(list), *expected) << c.before.value_or("none");
    }
    sfs::remove_all(folder);
  }
}

TEST(TaskAuditScope, ModesSelectTheCheckKinds) {
  TTask task;
  // 0x3E has bits 1 to 5 set, so a new task selects those check kinds and leaves out kind 0. Mode
  // 1 selects kind 0 alone, and mode 2 gives 0x3F, kinds 0 to 5 together.
  EXPECT_EQ(task.AuditKinds.to_ulong(), 0x3Eu);
  task.SetAuditScope(1);
  EXPECT_EQ(task.AuditKinds.to_ulong(), 0x01u);
  task.SetAuditScope(2);
  EXPECT_EQ(task.AuditKinds.to_ulong(), 0x3Fu);
  task.SetAuditScope(7);
  // An unlisted mode is stored as given and selects the same kinds as mode 2.
  EXPECT_EQ(task.AuditScope, 7);
  EXPECT_EQ(task.AuditKinds.to_ulong(), 0x3Fu);
  EXPECT_TRUE(task.IsAuditKindSelected(5));
  // Numbers outside the kinds, negative ones included, are answered with false instead of an
  // error.
  EXPECT_FALSE(task.IsAuditKindSelected(6));
  EXPECT_FALSE(task.IsAuditKindSelected(-1));
}

TEST(TaskPaths, FollowTheTaskFile) {
  TTask task;
  // The paths are built from this text alone; the folder does not have to exist.
  task.TaskFile = "D:\\T\\ABC.QRP\\TASK.PRJ";
  task.DataSetName = "set1";
  EXPECT_EQ(task.Paths().TaskFolder(), "D:\\T\\ABC.QRP\\");
  EXPECT_EQ(task.Paths().DataSetPath(), "D:\\T\\ABC.QRP\\data\\set1\\");
  // The main set has its user file in the task folder itself, while other sets keep theirs below
  // data.
  EXPECT_EQ(task.Paths().UserInfoPath("MAIN"), "D:\\T\\ABC.QRP\\Userinfo.ini");
  EXPECT_EQ(task.Paths().UserInfoPath("set1"), "D:\\T\\ABC.QRP\\data\\set1\\Userinfo.ini");
  EXPECT_EQ(task.Paths().ReportFilePath("LRB"), "D:\\T\\ABC.QRP\\_Reports\\LRB.RPF");
  EXPECT_EQ(task.Paths().ResourcePath(), "D:\\T\\ABC.QRP\\_Resource");
  // The package name is the task folder's name with its extension replaced.
  EXPECT_EQ(task.Paths().ServerPackageName(), "ABC.WSK");
}

class RelatedTaskRegistry : public ITaskRegistry {
public:
  std::string TaskFileOfGuid(const std::string &guid) const override {
    return guid == "{G1}" ? "D:\\T\\年报.QRP\\TASK.PRJ" : std::string();
  }
};

TEST(TaskRelatedTasks, PathsComeFromTheRegistryByTheAliasGuid) {
  TTask task;
  // Each item holds the guid, the alias and a caption. The lookup goes from alias to guid and then
  // through the registry to the path.
  task.RelatedTasks.Items = {{"{G1}", "NB", "年报\t1"}, {"{G2}", "JB", "季报\t1"}};
  // Without a registry nothing is installed.
  EXPECT_EQ(task.Paths().RelatedTaskPath("NB"), "");
  RelatedTaskRegistry registry;
  task.SetTaskRegistry(&registry);
  struct Case {
    const char *alias, *path;
  } cases[] = {{"NB", "D:\\T\\年报.QRP\\TASK.PRJ"},
               {"nb", "D:\\T\\年报.QRP\\TASK.PRJ"},
               {"JB", ""},  // not installed
               {"YB", ""}}; // no such alias
  // NB leads to {G1} and its path, in either letter case. JB leads to {G2}, which the registry
  // does not know, and YB has no item; both give an empty path.
  for (const Case &c : cases)
    EXPECT_EQ(task.Paths().RelatedTaskPath(c.alias), c.path) << c.alias;
}

} // namespace
} // namespace taskmodel

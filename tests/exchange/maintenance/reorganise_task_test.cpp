/*
 * Runs the task reorganiser and its wizard on a small task in a temporary folder and compares the
 * resulting table files with known bytes or row dumps. The fixture copies a shared task whose R1
 * table has been rewritten in an older layout, remembers that table's bytes and opens the task, so
 * a case can show either that the rows were converted or that the file was left untouched. The
 * progress object doubles as the trigger for trouble: its running row count decides when a run is
 * cancelled or the process killed. The wizard cases build on the same fixture and answer the
 * form's questions from a queue.
 */
#include "exchange/maintenance/reorganise_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <deque>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "controls/progress/wizard_progress.h"
#include "exchange/maintenance/reorganise_form.h"
#include "lib/class/interfaced_object.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/held_table.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/shared_task.h"
#include "tests/support/temp_dir.h"
#include "units/logs/unit_logs.h"

namespace reorganisetasktest {

namespace mt = exchange::maintenance;
namespace stdfs = std::filesystem;
using testsupport::ReadFileBytes;

// Counts the rows the copier reports; stops or kills at a given row.
class RowProgress : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  RowProgress() : TMyInterfacedObject(false) {}
  void SetCaption(const std::string &) override {}
  void SetMessage(const std::string &text) override { messages.push_back(text); }
  void SetDetail(const std::string &) override {}
  void SetRange(int32_t, int32_t, int32_t, int) override {}
  // Counts calls, not the amount passed in. The count goes up before the comparison, so killAt = 2
  // ends the process inside the second call. SIGKILL cannot be caught, so no destructor or handler
  // gets to tidy up.
  void Advance(int32_t, int) override {
    if (++rows == killAt)
      ::raise(SIGKILL);
  }
  void Step(int) override {}
  void SetPosition(int32_t, int) override {}
  int32_t GetMax(int) override { return 0; }
  int32_t GetPosition(int) override { return 0; }
  // Stays true once the count has reached stopAt, because rows only grows here; a case that uses
  // the object for a second run has to set rows back to 0 itself.
  bool IsCancelled() const override { return rows >= stopAt; }
  void CheckCancel() override {}
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  void ProcessMessages() override {}
  QWidget *GetHandle() override { return nullptr; }
  std::vector<std::string> messages;
  // The defaults switch both triggers off: the tables here come nowhere near 1 << 30 rows, and a
  // count that starts at 0 and rises does not meet -1.
  int rows = 0, stopAt = 1 << 30, killAt = -1;
};

samples::builder::BuiltTask ReorgTask() {
  samples::builder::BuiltTask task;
  task.name = "Reorg";
  task.caption = "整理任务";
  samples::builder::BuiltReport units{"FMB", "基本情况表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 40, 0, {}, {}}};
  samples::builder::BuiltReport money{"R1", "收入表", taskmodel::rkFixed, {}, {}};
  money.rows = {{"收入", taskmodel::dtNumeric, 16, 2, {}, {}},
                {"备注", taskmodel::dtChar, 20, 0, {}, {}}};
  task.reports = {units, money};
  task.units = {{"100", "总部", "", "9"}, {"101", "甲厂", "100"}, {"102", "乙厂", "100"}};
  task.periods = {"202401--"};
  // R1's "1" and "new" do not survive, since WriteOldR1 replaces the table. An amount such as
  // 300.50 in a result can therefore only have come from the old rows.
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "FMB")
      return {unit.name};
    return {"1", "new"};
  };
  task.userList = true;
  return task;
}

// The report's table file as it lies in the folder (any case).
stdfs::path TableFile(const stdfs::path &folder, const std::string &name) {
  // The comparison ignores case because the file system may tell R1.dbf from R1.Dbf. With no match
  // the name comes back as given, so removing an absent file does nothing and raises no error.
  for (const auto &entry : stdfs::directory_iterator(folder))
    if (gbk::SameText(entry.path().filename().string(), name))
      return entry.path();
  return folder / name;
}

class ReorganiseTaskTest : public ::testing::Test {
protected:
  // The task is built and R1 rewritten once per test program; every case
  // reorganises its own copy.
  void SetUp() override {
    folder = testsupport::CopyOfSharedTask(dir.path(), ReorgTask(), "reorganise", WriteOldR1);
    table = folder / "data" / "main" / "R1.Dbf";
    // Taken before the task is opened, so these are the bytes as WriteOldR1 left them and any
    // later write shows up as a difference.
    oldBytes = ReadFileBytes(table);
    OpenTask();
  }

  // R1 in an older layout, as a FoxPro 2 table: no OPTION or SHTAG, the
  // cells in another order and width, a field since dropped, a deleted
  // row and a unit code holding zero bytes.
  static void WriteOldR1(const stdfs::path &folder) {
    const stdfs::path main = folder / "data" / "main";
    // The index and memo files have to go with the table, or they would lie beside a new table
    // whose fields they do not match. A leftover R1.dbf would also be a second file answering to
    // the same name.
    for (const char *ext : {".dbf", ".cdx", ".fpt"})
      stdfs::remove(TableFile(main, std::string("R1") + ext));
    const stdfs::path table = main / "R1.Dbf";
    xbase::Code4 code;
    // Set before d4create, because the format is chosen when the table is made.
    code.Compatibility = 26;
    xbase::Data4 *old = xbase::d4create(&code, fs::FromNative(table.string()),
                                        {{"BBQ", 'C', 8, 0},
                                         {"USERID", 'C', 18, 0},
                                         {"BTYPE", 'C', 1, 0},
                                         {"B3", 'C', 10, 0},
                                         {"B2", 'N', 12, 2},
                                         {"OLDCOL", 'C', 5, 0}});
    if (!old)
      throw std::runtime_error("the old R1 could not be made");
    // The cells follow the first five fields: BBQ, USERID, BTYPE, B3, B2. The second unit code is
    // built with an explicit length of 5, since a plain literal would end at its first zero byte
    // and the case would be lost. The last two rows share one key; only the one marked as deleted
    // below may disappear.
    const std::vector<std::vector<std::string>> rows = {
        {"202401--", "100", "9", "总部备注", "300.50"},
        {"202401--", std::string("101\0\0", 5), "0", "甲", "100.25"},
        {"202401--", "102", "0", "删去", "9"},
        {"202401--", "102", "0", "乙", "-200.25"}};
    for (const auto &row : rows) {
      xbase::d4appendStart(old, 0);
      xbase::d4blank(old);
      // d4fieldJ counts fields from 1, hence j + 1. OLDCOL, the sixth, is filled separately by
      // name.
      for (int j = 0; j < 5; ++j)
        xbase::f4assign(xbase::d4fieldJ(old, j + 1), row[static_cast<std::size_t>(j)]);
      xbase::f4assign(xbase::d4field(old, "OLDCOL"), "gone");
      xbase::d4append(old);
      // The mark is set after d4append, when the row just added is the current one.
      if (row[3] == "删去")
        xbase::d4delete(old);
    }
    xbase::d4close(old);
  }

  // Also called in the middle of a case to read the folder afresh after a run. The assignment
  // destroys the previous task before the folder is opened again, so two tasks do not hold the
  // files at once.
  void OpenTask() {
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
  }

  // A change log of two rows, a unit code holding a zero byte.
  void WriteChangeLog() {
    xbase::Code4 code;
    units::TUpdatelogTable log(code);
    // TaskFolder() already ends in a separator, so the subfolder name is appended directly. The
    // task must be open before this is called.
    log.TableName = task->Paths().TaskFolder() + "_LOG\\ChangeLOG.DBF";
    log.Open();
    for (const char *value : {"5", "6"}) {
      log.BeginAppend();
      log.SetChangeLogBbq("202401--");
      log.SetChangeLogUserId(std::string("101\0", 4));
      log.SetChangeLogValue(value);
      log.Post();
    }
    log.Close();
  }

  // Returning a text for the case without an exception lets one comparison check both that the
  // action failed and with which message.
  std::string ErrorOf(const std::function<void()> &action) {
    try {
      action();
    } catch (const std::exception &e) {
      return e.what();
    }
    return "no error";
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  stdfs::path table;
  std::string oldBytes;
  // Members are destroyed in reverse order: the task goes before the loader it was given a pointer
  // to, and the temporary directory goes last.
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  RowProgress progress;
};

// R1's rows after a successful run. The two empty cells are columns the old table did not have,
// the amount now stands before the remark, and 300.50 reads 300.5000. Four old rows give three
// lines because the deleted one is dropped, and the zero bytes behind 101 are gone.
const char *const kReorganisedR1 = "202401--|100|9|||300.5000|总部备注\n"
                                   "202401--|101|0|||100.2500|甲\n"
                                   "202401--|102|0|||-200.2500|乙\n";

TEST_F(ReorganiseTaskTest, OldLayoutTablesComeBackInTheCurrentLayoutWithTheirValues) {
  WriteChangeLog();
  mt::TTaskReorganiser reorganiser(*task, &progress);
  reorganiser.PackSelected({{"main", "FMB"}, {"main", "R1"}, {"", ""}}, nullptr);

  // Deleted rows gone, the others in their order, values by field name,
  // keys without control characters, the dropped field gone.
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", table.string()), kReorganisedR1);
  // The replaced table is kept byte for byte in a subfolder named after its data set with a tilde
  // in front; the change log's copy lies beside the log under a tilde name instead.
  EXPECT_EQ(ReadFileBytes(folder / "data" / "main" / "~main" / "R1.Dbf"), oldBytes);
  EXPECT_TRUE(stdfs::exists(folder / "userlist" / "~userlist" / "userlist.dbf"));
  EXPECT_TRUE(stdfs::exists(folder / "_LOG" / "~ChangeLOG.DBF"));
  // Eight characters of period, a separator, three of unit code and another separator make 13. A
  // zero byte left behind 101 would push the last separator out of this prefix.
  EXPECT_EQ(
      testsupport::DbfPeerOutput("dbf", (folder / "_LOG" / "ChangeLOG.DBF").string()).substr(0, 13),
      "202401--|101|");
  // The last message names the change log, so it is rebuilt after the selected tables. The
  // cancelled run further down depends on this order.
  EXPECT_EQ(progress.messages.back(),
            "正在整理数据库文件：" + task->Paths().TaskFolder() + "_LOG\\ChangeLOG.DBF...");

  // The task opens its reorganised table as it stands.
  OpenTask();
  auto *r1 = dynamic_cast<taskmodel::TFileTaskReport *>(task->Reports().ReportByName("R1"));
  ASSERT_NE(r1, nullptr);
  r1->OpenTable(task->Paths().DataSetPath());
  EXPECT_EQ(r1->Table()->Table().RecordCount(), 3);
  // Looking a row up by its key shows that the rebuilt table can be searched, not just read. The
  // old table had two rows for 102, and the remark tells which one survived.
  EXPECT_TRUE(r1->Table()->LocateRecord({"202401--", "102", "0", {}, {}}));
  EXPECT_EQ(r1->Table()->TableFieldText("B3"), "乙");
}

TEST_F(ReorganiseTaskTest, ATableAnotherProgramHoldsIsRefusedAndNothingChanges) {
  // The condition confirms that the holder has the old table open: the record count includes the
  // deleted row, so it is 4, not 3.
  testsupport::THeldTable held(table.string(),
                               [](xbase::Data4 *d) { return xbase::d4recCount(d) == 4; });
  ASSERT_TRUE(held.Holding());
  mt::TTaskReorganiser reorganiser(*task, &progress);
  const std::string path = task->Paths().DataSetPath() + "R1.Dbf";
  EXPECT_EQ(ErrorOf([&] { reorganiser.PackReportTable("main", "R1"); }),
            "不能移动文件：" + path + "\r\n请确定此文件是否被其他应用程序打开！");
  EXPECT_EQ(ReadFileBytes(table), oldBytes);
  // The refusal comes early enough that not even the backup folder is left behind.
  EXPECT_FALSE(stdfs::exists(folder / "data" / "main" / "~main"));
  EXPECT_TRUE(held.Finish());
}

TEST_F(ReorganiseTaskTest, AStopLeavesTheTableInProgressAndTheChangeLogAsTheyWere) {
  WriteChangeLog();
  const stdfs::path log = folder / "_LOG" / "ChangeLOG.DBF";
  const std::string logBytes = ReadFileBytes(log);
  // R1 has four rows, so stopping at the second interrupts the copy halfway, before the table can
  // be replaced. The exception also ends the run before the change log's turn, which is why no
  // copy of the log may exist.
  progress.stopAt = 2;
  mt::TTaskReorganiser reorganiser(*task, &progress);
  EXPECT_THROW(reorganiser.PackSelected({{"main", "R1"}}, nullptr), rtl::ECancelException);
  EXPECT_EQ(ReadFileBytes(table), oldBytes);
  EXPECT_FALSE(stdfs::exists(folder / "_LOG" / "~ChangeLOG.DBF"));
  EXPECT_EQ(ReadFileBytes(log), logBytes);

  // A stop inside the change log's own rebuild leaves it as it was too.
  progress.rows = 0;
  progress.stopAt = 1;
  EXPECT_THROW(reorganiser.PackUpdateLog(), rtl::ECancelException);
  EXPECT_EQ(ReadFileBytes(log), logBytes);
  // No file with this marker in its name may stay in the data set folder after a stop.
  for (const auto &entry : stdfs::directory_iterator(folder / "data" / "main"))
    EXPECT_EQ(entry.path().filename().string().find("$rb"), std::string::npos);
}

TEST_F(ReorganiseTaskTest, AMissingTableIsCreatedEmptyWithoutBackup) {
  stdfs::remove(table);
  // The progress object is optional: a null pointer simply runs without reports.
  mt::TTaskReorganiser(*task, nullptr).PackReportTable("main", "R1");
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", table.string()), "");
  // There was no earlier file to preserve, so the backup folder must not appear either.
  EXPECT_FALSE(stdfs::exists(folder / "data" / "main" / "~main"));
}

// A unit list the upgrade cannot open is rebuilt from its rows with the
// reorganised task's own code width, so longer codes come back whole.
TEST_F(ReorganiseTaskTest, AnUnreadableUnitListIsRebuiltWithTheTasksCodeWidth) {
  const stdfs::path list = folder / "userlist" / "userlist.dbf";
  // The second code is exactly 20 characters long, so any narrower column would cut it and the
  // search below would fail.
  samples::builder::WriteUserList(
      list, {{"100", "总部", "", "9"}, {"12345678901234567890", "长代码厂", "100"}}, 20);
  std::string bytes = ReadFileBytes(list);
  bytes[8] = '\xFF'; // a header length past the end: no engine opens it
  // Bytes 8 and 9 of a DBF header give its length, low byte first, so two 0xFF bytes read as
  // 65535.
  bytes[9] = '\xFF';
  testsupport::WriteFileBytes(list, bytes);
  task->Options().Option.UserIdLen = 20;
  mt::TTaskReorganiser(*task, nullptr).PackUnitList();
  const std::string rows = testsupport::DbfPeerOutput("dbf", list.string());
  EXPECT_NE(rows.find("100|12345678901234567890|长代码厂|"), std::string::npos) << rows;
  // Even a list that cannot be opened is kept, with its damaged bytes unchanged.
  EXPECT_EQ(ReadFileBytes(folder / "userlist" / "~userlist" / "userlist.dbf"), bytes);
}

TEST_F(ReorganiseTaskTest, DataSetsBeginningWithATildeAreNotOffered) {
  stdfs::create_directories(folder / "data" / "~old");
  // Created through fs, because the name is in the program's own encoding while names on disk are
  // UTF-8.
  fs::ForceDirectories(fs::FromNative(folder.string()) + "\\data\\国税");
  std::vector<std::string> sets = mt::ReorganisableDataSets(fs::FromNative(folder.string()));
  // Directory order is not defined, so the names are sorted before the comparison.
  std::sort(sets.begin(), sets.end());
  EXPECT_EQ(sets, (std::vector<std::string>{"main", "国税"}));
}

TEST(ReorganiseKeyFields, ControlCharactersGoAndPeriodKind8GetsZeros) {
  testsupport::TempDir dir;
  xbase::Code4 code;
  xbase::Data4 *t =
      xbase::d4create(&code, fs::FromNative((dir.path() / "K.DBF").string()),
                      {{"BBQ", 'C', 8, 0}, {"USERNAME", 'C', 10, 0}, {"X", 'C', 4, 0}});
  ASSERT_NE(t, nullptr);
  // X is not a key field and must keep its control character, while the key fields lose theirs:
  // "a", zero, "b", tab, "c" becomes "abc". With kind8 set the dashes of 2024---- turn into zeros;
  // without it they stay.
  const struct {
    bool kind8;
    std::string bbq, name, x;
    std::string wantBbq, wantName, wantX;
  } cases[] = {
      {true, "2024----", std::string("a\0b\tc", 5), "\x01z", "20240000", "abc", "\x01z"},
      {false, "2024----", "名\x1f称", "x", "2024----", "名称", "x"},
  };
  for (const auto &c : cases) {
    xbase::d4appendStart(t, 0);
    xbase::d4blank(t);
    xbase::f4assign(xbase::d4field(t, "BBQ"), c.bbq);
    xbase::f4assign(xbase::d4field(t, "USERNAME"), c.name);
    xbase::f4assign(xbase::d4field(t, "X"), c.x);
    // Works on the record while it is still being built, between d4appendStart and d4append, so
    // the checks read the cleaned values before the row is added.
    mt::CleanKeyFields(*t, c.kind8);
    EXPECT_EQ(xbase::f4str(xbase::d4field(t, "BBQ")), c.wantBbq);
    // Character fields are padded with blanks to their width, so the shorter values are trimmed.
    // BBQ fills its eight characters and is compared as it is.
    EXPECT_EQ(rtl::TrimRight(xbase::f4str(xbase::d4field(t, "USERNAME"))), c.wantName);
    EXPECT_EQ(rtl::TrimRight(xbase::f4str(xbase::d4field(t, "X"))), c.wantX);
    xbase::d4append(t);
  }
  xbase::d4close(t);
}

// A reorganisation killed while it copies leaves every table old or new,
// whole, and the next run completes it.
class TaskReorganiseCrashTest : public ReorganiseTaskTest {};

TEST_F(TaskReorganiseCrashTest, KilledReorganisationLeavesTheOldTablesWhole) {
  const std::string fmbBytes = ReadFileBytes(TableFile(folder / "data" / "main", "FMB.dbf"));
  // Both passes use the same folder. The first leaves R1 as it was, so the second starts from the
  // same rows; each child begins with its own count of 0, and 7 is the second report within FMB,
  // after R1's five.
  for (const int killAt : {2, 7}) {
    SCOPED_TRACE(killAt);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RowProgress killer;
      killer.killAt = killAt;
      try {
        mt::TTaskReorganiser(*task, &killer)
            .PackSelected({{"main", "R1"}, {"main", "FMB"}}, nullptr);
      } catch (...) {
      }
      // Leaves the child without returning into the test runner or destroying the fixture, which
      // belongs to the parent. If no kill happened, the parent sees a normal exit and its signal
      // check fails.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Five reads go over R1 (four rows and the end mark): the first kill
    // is inside R1, the second inside FMB.
    if (killAt == 2)
      EXPECT_EQ(ReadFileBytes(table), oldBytes);
    else
      EXPECT_EQ(testsupport::DbfPeerOutput("dbf", table.string()), kReorganisedR1);
    // FMB comes second and neither pass gets to its end, so its file must be the old one both
    // times.
    EXPECT_EQ(ReadFileBytes(TableFile(folder / "data" / "main", "FMB.dbf")), fmbBytes);
  }
  OpenTask();
  mt::TTaskReorganiser(*task, nullptr).PackSelected({{"main", "R1"}, {"main", "FMB"}}, nullptr);
  // R1 was already converted by the second pass, so this also shows that reorganising a current
  // table again keeps its rows.
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", table.string()), kReorganisedR1);
  EXPECT_NE(
      testsupport::DbfPeerOutput("dbf", TableFile(folder / "data" / "main", "FMB.dbf").string()),
      "");
}

// The wizard on the same task: the task is closed when open, the tree
// offers each data set's data reports and the unit list, and an old
// database version takes every table.
class ReorganiseFormTest : public ReorganiseTaskTest {
protected:
  // The base set-up has to run first, since the callbacks use the folder and loader it prepares.
  void SetUp() override {
    ReorganiseTaskTest::SetUp();
    testsupport::EnsureApplication("reorganise");
    host.loader = &loader;
    host.ask = [this](const std::string &q) {
      asked.push_back(q);
      // An empty queue means yes, so a case lists answers only as far as the last one that
      // matters. The answer is read before it is removed.
      const bool yes = answers.empty() || answers.front();
      if (!answers.empty())
        answers.pop_front();
      return yes;
    };
    host.inform = [this](const std::string &text) { shown.push_back(text); };
    // Errors and plain messages share one list, so cases check the text and its order but not
    // which callback delivered it.
    host.error = [this](const std::string &text) { shown.push_back(text); };
    host.openTaskFile = [this] { return fs::FromNative(folder.string()) + "\\TASK.PRJ"; };
    host.closeOpenTask = [this] { closed = true; };
    host.backup = [this] { backedUp = true; };
  }

  // Flattens two levels of the tree into lines, a child marked by one leading blank, so that
  // contents and order are compared in one step.
  std::vector<std::string> Tree(const QTreeWidget &tree) {
    std::vector<std::string> lines;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
      lines.push_back(gbk::FromQString(tree.topLevelItem(i)->text(0)));
      for (int j = 0; j < tree.topLevelItem(i)->childCount(); ++j)
        lines.push_back(" " + gbk::FromQString(tree.topLevelItem(i)->child(j)->text(0)));
    }
    return lines;
  }

  mt::TPackTaskHost host;
  std::vector<std::string> asked, shown;
  std::deque<bool> answers;
  bool closed = false, backedUp = false;
};

TEST_F(ReorganiseFormTest, ChosenTaskIsClosedOfferedAndReorganisedWhole) {
  mt::TfrmPackTask form(host);
  form.SetTaskFolder(fs::FromNative(folder.string()));
  EXPECT_EQ(shown,
            std::vector<std::string>{"指定的任务不是活动任务或者不存在该任务，不能进行整理！"});
  // The refusal does not end the wizard: the same folder entered in the edit box is accepted by
  // the next step.
  form.edtTask->setText(gbk::ToQString(fs::FromNative(folder.string())));
  ASSERT_TRUE(testsupport::SavePicture(form, "reorganise_wizard_task"));

  answers = {true, false}; // close the open task; no backup
  form.NextTask();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(backedUp);
  ASSERT_EQ(form.PageIndex(), 1);
  EXPECT_EQ(Tree(*form.CheckTreeViewRpt),
            (std::vector<std::string>{"主数据集", " FMB(基本情况表):信息表", " R1(收入表):基本表",
                                      "报表户列表", " userlist.dbf"}));
  ASSERT_TRUE(testsupport::SavePicture(form, "reorganise_wizard_reports"));

  // An old database takes every table or none: No stays on the page.
  form.CheckAll(false);
  answers = {false};
  form.NextReport();
  EXPECT_EQ(form.PageIndex(), 1);
  EXPECT_EQ(asked.back(), mt::PackTaskOldDbText);
  EXPECT_EQ(ReadFileBytes(table), oldBytes);

  // The queue is empty again, so the question is answered with yes, and the whole task is
  // reorganised although every box was cleared above.
  form.NextReport();
  EXPECT_EQ(form.PageIndex(), 2);
  EXPECT_EQ(gbk::FromQString(form.Label7->text()), "整理完毕！");
  EXPECT_EQ(gbk::FromQString(form.Button4->text()), "关闭");
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", table.string()), kReorganisedR1);
  EXPECT_EQ(form.Progress()->ProgressBar2->value(), 3);
  ASSERT_TRUE(testsupport::SavePicture(form, "reorganise_wizard_progress"));
}

TEST_F(ReorganiseFormTest, WithoutAUnitListTheChangeLogIsStillRebuilt) {
  // Only the contents go; the folder itself stays. The tree must then leave out the unit list's
  // group altogether.
  for (const auto &entry : stdfs::directory_iterator(folder / "userlist"))
    stdfs::remove_all(entry.path());
  mt::TfrmPackTask form(host);
  form.edtTask->setText(gbk::ToQString(fs::FromNative(folder.string())));
  answers = {true, false, true}; // close, no backup, every table
  form.NextTask();
  EXPECT_EQ(
      Tree(*form.CheckTreeViewRpt),
      (std::vector<std::string>{"主数据集", " FMB(基本情况表):信息表", " R1(收入表):基本表"}));
  form.NextReport();
  EXPECT_EQ(gbk::FromQString(form.Label7->text()), "整理完毕！");
  EXPECT_TRUE(stdfs::exists(folder / "_LOG" / "ChangeLOG.DBF"));
}

TEST_F(ReorganiseFormTest, AnInvalidFolderIsRefusedOnTheFirstPage) {
  mt::TfrmPackTask form(host);
  // The ending looks like that of a task folder, but nothing exists under this path.
  form.edtTask->setText(gbk::ToQString(fs::FromNative((dir.path() / "none.QRP").string())));
  form.NextTask();
  EXPECT_EQ(shown, std::vector<std::string>{"您选择的任务不合法或者不存在！"});
  EXPECT_EQ(form.PageIndex(), 0);
  EXPECT_TRUE(form.Button3->isEnabled());
}

} // namespace reorganisetasktest

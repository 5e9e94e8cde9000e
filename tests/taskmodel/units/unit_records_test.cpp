#include "taskmodel/units/unit_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/file_io.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/report_row_copies.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/taskmodel/tables/report_table_fixture.h"

namespace taskmodel {
namespace {

using namespace tabletest;

constexpr int kWidth = 6;

// Data sets "main", "DS2" and "国税" under one data root, each with the
// unit list UNITS and the fixed report R1.
struct UnitRecordsTest : ::testing::Test {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TableTask task;
  std::unique_ptr<TReport> units = MakeReport(task, "UNITS", rkFixed, {{dtChar, 20, 0}});
  std::unique_ptr<TReport> r1 = MakeReport(task, "R1", rkFixed, {{dtNumeric, 10, 2}});
  std::string root = dir.file("data") + "\\";
  std::vector<std::string> sets{"main", "DS2", "国税"};

  std::string TablePath(const std::string &set, const std::string &name) {
    return root + set + "\\" + name + ".dbf";
  }

  // Unit, parent, type and R1's value for both periods of every set.
  void Populate(const std::vector<std::vector<std::string>> &rows) {
    for (const std::string &set : sets) {
      TReportTable unitTable(*units, engine, {kWidth});
      TReportTable r1Table(*r1, engine, {kWidth});
      unitTable.Open(TablePath(set, "UNITS"));
      r1Table.Open(TablePath(set, "R1"));
      for (const char *bbq : {"202401--", "202403--"})
        for (const auto &row : rows) {
          TReportRecordKey key{bbq, row[0], row[2], row[1], ""};
          units->DataCells[0]->SetValue("n" + row[0]);
          units->RecordChanged = true;
          unitTable.SaveRecord(key);
          if (row.size() > 3) {
            r1Table.LoadRecord(key);
            r1->DataCells[0]->SetValue(row[3]);
            r1Table.SaveRecord(key);
          }
        }
    }
  }

  // Every table of every set, and the unit lists among them.
  struct TOpenTables {
    std::vector<std::unique_ptr<TRpDataset>> all;
    std::vector<TRpDataset *> tables, unitTables;
  };
  TOpenTables OpenAll(xbase::Code4 &code) {
    TOpenTables open;
    for (const char *name : {"UNITS", "R1"})
      for (auto &t : OpenTablesOfAllDataSets(code, root, name))
        open.all.push_back(std::move(t));
    for (auto &t : open.all) {
      open.tables.push_back(t.get());
      if (t->FieldByName("UPID"))
        open.unitTables.push_back(t.get());
    }
    return open;
  }

  // The summary unit T becomes Z.
  static TUnitRecode TToZ() {
    TUnitRecode change;
    change.OldId = "T";
    change.NewId = "Z";
    change.Btype = "9";
    change.UnitCodeWidth = kWidth;
    change.BbqKind = Pro_Type_month;
    return change;
  }

  // "bbq unit btype upid value" of every record of every table, sorted.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> lines;
    for (const char *name : {"UNITS", "R1"}) {
      auto tables = OpenTablesOfAllDataSets(engine, root, name);
      for (auto &t : tables)
        for (t->GoTop(); !t->AtEnd(); t->NextRecord())
          lines.push_back(t->FileName() + " " + t->GetFieldText("BBQ") + " " +
                          t->GetFieldText("USERID") + " " + t->GetFieldText("BTYPE") + " " +
                          (t->FieldByName("UPID") ? t->GetFieldText("UPID") : "-") + " " +
                          t->GetFieldText("A1"));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

TEST_F(UnitRecordsTest, ChildrenAreCollectedDepthFirstOnceEach) {
  sets = {"main"};
  // T (summary) holds B (summary, holding D) and C; D's record claims T as
  // a child as well, which would loop.
  Populate({{"T", "", "9"}, {"B", "T", "9"}, {"C", "T", "0"}, {"D", "B", "9"}, {"T", "D", "9"}});
  TRpDataset table(engine);
  table.OpenFile(TablePath("main", "UNITS"));
  table.SetTag("MainIndex");
  table.GotoRecNo(2);

  std::vector<long> records;
  CollectChildUnitRecords(table, "202403--", "T", true, kWidth, records);
  EXPECT_EQ(table.RecordNumber(), 2);
  EXPECT_EQ(table.TagName(), "MAININDEX");
  std::vector<std::string> ids;
  for (long n : records) {
    table.GotoRecNo(n);
    ids.push_back(table.GetFieldText("USERID") + table.GetFieldText("BBQ").substr(4, 2));
  }
  // T is listed as D's child but not walked again.
  EXPECT_EQ(ids, (std::vector<std::string>{"B03", "D03", "T03", "C03"}));
}

TEST_F(UnitRecordsTest, PeriodsAreTheDistinctValidCodesWithoutLimit) {
  sets = {"main"};
  Populate({{"A", "", "0", "1"}});
  TRpDataset table(engine);
  table.OpenFile(TablePath("main", "R1"));
  rtl::TStringList list;
  CollectTablePeriods(table, Pro_Type_month, list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "202401--");
  EXPECT_EQ(list[1], "202403--");

  // Three thousand days of a daily task, and a code of another kind.
  auto daily = MakeReport(task, "R2", rkFixed, {{dtChar, 2, 0}});
  TReportTable dailyTable(*daily, engine, {kWidth});
  dailyTable.Open(TablePath("main", "R2"));
  std::string code = "20150101";
  for (int i = 0; i < 3000; ++i, code = BbqAfter(code, Pro_Type_Day, 1)) {
    dailyTable.Table().BeginAppend();
    dailyTable.Table().SetFieldText("BBQ", code);
    dailyTable.Table().SetFieldText("USERID", "A");
    dailyTable.Table().Post();
  }
  dailyTable.Table().BeginAppend();
  dailyTable.Table().SetFieldText("BBQ", "2015Q1--");
  dailyTable.Table().Post();
  rtl::TStringList days;
  CollectTablePeriods(dailyTable.Table(), Pro_Type_Day, days);
  EXPECT_EQ(days.Count(), 3000);
  EXPECT_EQ(days[2999], BbqAfter("20150101", Pro_Type_Day, 2999));

  xbase::Data4 *bare = xbase::d4create(&engine, dir.file("bare.dbf"), {{"X", 'C', 1, 0}});
  xbase::d4close(bare);
  TRpDataset noBbq(engine);
  noBbq.OpenFile(dir.file("bare.dbf"));
  try {
    CollectTablePeriods(noBbq, Pro_Type_month, list);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "Can not Find BBQ Field!");
  }
}

TEST_F(UnitRecordsTest, AUnitsRecordIsCopiedIntoAnotherDataSet) {
  sets = {"main"};
  Populate({{"A", "", "0", "5"}, {"B", "", "0", "6"}});
  TReportTable source(*r1, engine, {kWidth});
  TReportTable target(*r1, engine, {kWidth});
  source.Open(TablePath("main", "R1"));
  target.Open(TablePath("DS2", "R1"));
  TReportRecordKey a = Unit("A", "202401--");

  CopyUnitRecordToDataSet(*r1, source.Table(), target.Table(), a, kWidth);
  ASSERT_TRUE(target.LocateRecord(a));
  EXPECT_EQ(target.TableFieldText("A1"), "5");
  // A second copy updates the record in place.
  source.LoadRecord(a);
  r1->DataCells[0]->SetValue("7.5");
  source.SaveRecord(a);
  CopyUnitRecordToDataSet(*r1, source.Table(), target.Table(), a, kWidth);
  EXPECT_EQ(target.Table().CountRecords(), 1);
  ASSERT_TRUE(target.LocateRecord(a));
  EXPECT_EQ(target.TableFieldText("A1"), "7.5");
  // A unit the source lacks is removed from the target.
  DeleteUnitRecords(source.Table(), "202401--", "A", "0", kWidth);
  CopyUnitRecordToDataSet(*r1, source.Table(), target.Table(), a, kWidth);
  EXPECT_FALSE(target.LocateRecord(a));
  EXPECT_TRUE(target.Table().IsEmpty());

  // The rows of a variable table replace the target's.
  auto planar = MakeReport(task, "P1", rkPlanar, {{dtChar, 4, 0}});
  TReportTable from(*planar, engine, {kWidth});
  TReportTable to(*planar, engine, {kWidth});
  from.Open(TablePath("main", "P1"));
  to.Open(TablePath("DS2", "P1"));
  for (TRpDataset *t : {&from.Table(), &from.Table(), &to.Table()}) {
    t->BeginAppend();
    t->SetFieldText("BBQ", "202401--");
    t->SetFieldText("USERID", "A");
    t->SetFieldText("BTYPE", "0");
    t->SetFieldText("A1", t == &to.Table() ? "old" : "new");
    t->Post();
  }
  CopyUnitRecordToDataSet(*planar, from.Table(), to.Table(), a, kWidth);
  EXPECT_EQ(to.Table().CountRecords(), 2);
  to.Table().GoTop();
  EXPECT_EQ(to.Table().GetFieldText("A1"), "new");
}

// A re-code of T to Z in every table, run in a child process that is
// killed before its nth change to a file (or stops there and waits,
// `stop`); true when it ended that way.
struct UnitRecodeJournal : UnitRecordsTest {
  void SetUp() override {
    Populate({{"T", "", "9", "1"}, {"A", "T", "0", "2"}, {"B", "T", "0", "3"}});
    before = Snapshot();
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.file("data")))
      if (entry.is_regular_file())
        files[entry.path()] = testsupport::ReadFileBytes(entry.path());
  }
  void Restore() {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.file("data")))
      if (entry.is_regular_file() && !files.count(entry.path()))
        std::filesystem::remove(entry.path());
    for (const auto &[path, bytes] : files)
      testsupport::WriteFileBytes(path, bytes);
  }
  void Recode() {
    xbase::Code4 code;
    TOpenTables open = OpenAll(code);
    TUnitRecode change = TToZ();
    change.JournalFolder = root;
    RecodeUnitInTables(open.tables, open.unitTables, change);
  }
  // The changes to files a whole re-code makes.
  long CountChanges() {
    xbase::io::killBeforeChange = LONG_MAX;
    Recode();
    const long n = LONG_MAX - xbase::io::killBeforeChange;
    xbase::io::killBeforeChange = 0;
    after = Snapshot();
    Restore();
    return n;
  }
  bool RunKilled(long n) {
    const pid_t pid = fork();
    if (pid == 0) {
      xbase::io::killBeforeChange = n;
      Recode();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  std::vector<std::filesystem::path> Journals() {
    std::vector<std::filesystem::path> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir.file("data")))
      if (entry.path().filename().string().rfind(RecodeJournalPrefix, 0) == 0)
        found.push_back(entry.path());
    return found;
  }
  // Every record's key finds it in "MainIndex".
  void ExpectIndexesAgree() {
    for (const char *name : {"UNITS", "R1"})
      for (auto &t : OpenTablesOfAllDataSets(engine, root, name))
        for (long r = 1; r <= t->CountRecords(); ++r) {
          ASSERT_TRUE(t->GotoRecNo(r));
          const std::string bbq = t->GetFieldText("BBQ"), id = t->GetFieldText("USERID"),
                            type = t->GetFieldText("BTYPE");
          EXPECT_TRUE(SeekUnitKeyInTable(*t, bbq, id, type, kWidth)) << t->FileName() << " " << r;
        }
  }

  std::vector<std::string> before, after;
  std::map<std::filesystem::path, std::string> files;
};

TEST_F(UnitRecodeJournal, AStoppedRecodeIsRolledBackWhenTheTaskOpensAgain) {
  const long total = CountChanges();
  ASSERT_GT(total, 10);
  ASSERT_EQ(Snapshot(), before);
  // Stopped half way: some tables hold the new code, the journal says how
  // to go back. While its writer lives, nobody rolls it back.
  int signal[2];
  ASSERT_EQ(pipe(signal), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    xbase::io::stopSignalFd = signal[1];
    xbase::io::stopBeforeChange = total / 2;
    Recode();
    _exit(0);
  }
  char stopped = 0;
  ASSERT_EQ(read(signal[0], &stopped, 1), 1);
  ASSERT_EQ(Journals().size(), 1u);
  EXPECT_EQ(RollBackUnitRecodes(root), 0);
  EXPECT_EQ(Journals().size(), 1u);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(signal[0]);
  close(signal[1]);
  EXPECT_EQ(RollBackUnitRecodes(root), 1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Journals().empty());
  ExpectIndexesAgree();
  // A finished re-code leaves no journal and nothing to roll back.
  Recode();
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(RollBackUnitRecodes(root), 0);
  EXPECT_NE(Snapshot(), before);
  // A damaged journal is refused by name and stays.
  testsupport::WriteFileBytes(dir.path() / "data" / "UnitRecode-1-1.jnl",
                              "UNITRECODE 1\nE 1 4:main");
  try {
    RollBackUnitRecodes(root);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.rfind(RecodeJournalDamagedText, 0), 0u) << e.Message;
  }
  EXPECT_EQ(Journals().size(), 1u);
}

// Rows of a key replaced and the program stopped: opening again puts back
// the record the change deleted and takes away what it appended under the
// key past the count, while a record another program appended under
// another key stays; a second opening finds nothing to do.
TEST_F(UnitRecodeJournal, ReplacedRowsGoBackWholeAndOtherKeysAppendsStay) {
  {
    xbase::Code4 code;
    TRpDataset table(code);
    table.OpenFile(TablePath("main", "R1"));
    const std::vector<long> rowsOfA = UnitRecordNumbers(table, "202401--", "A", "0", kWidth);
    ASSERT_EQ(rowsOfA.size(), 1u);
    const TRecodeJournal journal(
        root, {}, {{table.FileName(), rowsOfA, table.RecordCount(), "202401--", "A", "0"}});
    table.GotoRecNo(rowsOfA[0]);
    RewriteCurrentRecord(table, [&] { table.DeleteRecord(); });
    // Two of the change's, then another program's under another key.
    for (const char *bbq : {"202401--", "202401--", "202402--"}) {
      StartKeyRecordAppend(table, {bbq, bbq[5] == '1' ? "A" : "B", "0", {}, {}}, {{"A1", "9"}});
      table.Post();
    }
  }
  EXPECT_EQ(RollBackUnitRecodes(root), 1);
  const std::vector<std::string> now = Snapshot();
  std::vector<std::string> added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  std::vector<std::string> lost;
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                      std::back_inserter(lost));
  EXPECT_TRUE(lost.empty()) << lost.front();
  ASSERT_EQ(added.size(), 1u) << (added.empty() ? "" : added.front());
  EXPECT_NE(added[0].find(" 202402-- B 0 - 9"), std::string::npos) << added[0];
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(RollBackUnitRecodes(root), 0);
  ExpectIndexesAgree();
}

// A journal that names a table outside its folder (one that came inside a
// package, say) is refused as damaged before any table is opened.
TEST_F(UnitRecodeJournal, AJournalNamingATableOutsideTheFolderIsRefused) {
  Recode();
  const std::filesystem::path outside = dir.path() / "outside";
  std::filesystem::create_directories(outside);
  for (const auto &entry : std::filesystem::directory_iterator(dir.path() / "data" / "main"))
    std::filesystem::copy_file(entry.path(), outside / entry.path().filename());
  const std::string before = testsupport::ReadFileBytes(outside / "R1.dbf");
  const std::string rooted = dir.file("outside") + "\\R1.dbf";
  for (const std::string &table : {std::string("..\\outside\\R1.dbf"), rooted}) {
    SCOPED_TRACE(table);
    const std::filesystem::path journal = dir.path() / "data" / "UnitRecode-1-1.jnl";
    testsupport::WriteFileBytes(journal, "UNITRECODE 1\nE 1 " + std::to_string(table.size()) + ":" +
                                             table + "6:USERID1:T1:Z\nEND\n");
    try {
      RollBackUnitRecodes(root);
      ADD_FAILURE();
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message.rfind(RecodeJournalDamagedText, 0), 0u) << e.Message;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(outside / "R1.dbf"), before);
    std::filesystem::remove(journal);
  }
}

// Sees which files the engine writes and, at each sync, whether a re-code
// journal is still there to roll the change back.
class RecodeSyncWatch : public xbase::io::IWriteWatch {
public:
  explicit RecodeSyncWatch(std::function<bool()> journalThere)
      : journalThere_(std::move(journalThere)) {
    xbase::io::writeWatch = this;
  }
  ~RecodeSyncWatch() override { xbase::io::writeWatch = nullptr; }
  RecodeSyncWatch(const RecodeSyncWatch &) = delete;
  RecodeSyncWatch &operator=(const RecodeSyncWatch &) = delete;
  void Wrote(int fd, const void *, size_t, int64_t) override {
    if (journalThere_())
      unsynced.insert(PathOf(fd));
  }
  void Truncated(int fd, int64_t) override { Wrote(fd, nullptr, 0, 0); }
  void Synced(int fd) override {
    if (journalThere_())
      unsynced.erase(PathOf(fd));
  }
  // Files written and not synced while the journal could still undo them.
  std::set<std::string> unsynced;

private:
  static std::string PathOf(int fd) {
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
  }
  std::function<bool()> journalThere_;
};

TEST_F(UnitRecodeJournal, EveryChangedTableReachesTheDiskBeforeTheJournalGoes) {
  std::set<std::string> written;
  {
    RecodeSyncWatch watch([&] { return !Journals().empty(); });
    Recode();
    written = watch.unsynced;
  }
  for (const std::string &file : written)
    EXPECT_EQ(file.find(".dbf"), std::string::npos) << file << " was not synced in time";
  EXPECT_TRUE(Journals().empty());
}

// The slow tier: a kill before every change in turn.
using UnitRecodeCrashTest = UnitRecodeJournal;

TEST_F(UnitRecodeCrashTest, KilledAtAnyWriteEveryTableHoldsAllOldOrAllNewCodesAfterReopening) {
  const long total = CountChanges();
  ASSERT_GT(total, 10);
  for (long n = 1; n <= total; ++n) {
    Restore();
    ASSERT_TRUE(RunKilled(n)) << "change " << n << " of " << total;
    RollBackUnitRecodes(root);
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(total));
    // All old; or all new, when only the tables' closing writes were left
    // once the journal had gone.
    const std::vector<std::string> now = Snapshot();
    ASSERT_TRUE(now == before || now == after);
    ASSERT_TRUE(Journals().empty());
    ExpectIndexesAgree();
    if (HasFailure())
      return;
  }
}

TEST_F(UnitRecordsTest, ARecodeChangesEveryDataSetAndPeriodOrNothing) {
  Populate({{"T", "", "9", "1"}, {"A", "T", "0", "2"}, {"B", "T", "0", "3"}});
  const std::vector<std::string> before = Snapshot();
  ASSERT_EQ(before.size(), 3u * 2u * 3u * 2u);

  TOpenTables open = OpenAll(engine);
  std::vector<TRpDataset *> &tables = open.tables, &unitTables = open.unitTables;
  TUnitRecode change = TToZ();

  // A failure after the first table puts everything back.
  int done = 0;
  change.OnTableDone = [&](TRpDataset &) {
    if (++done == 1)
      throw rtl::ECancelException();
  };
  EXPECT_THROW(RecodeUnitInTables(tables, unitTables, change), rtl::ECancelException);
  EXPECT_EQ(Snapshot(), before);

  // A record that another program holds: nothing changes.
  change.OnTableDone = nullptr;
  xbase::Code4 other;
  TRpDataset holder(other);
  holder.OpenFile(TablePath("DS2", "R1"));
  holder.GotoRecNo(1); // T's record of the first period
  holder.RecordLock();
  engine.LockAttempts = 1;
  EXPECT_THROW(RecodeUnitInTables(tables, unitTables, change), rtl::Exception);
  EXPECT_EQ(Snapshot(), before);
  holder.Unlock();

  // A code that already has records: refused.
  change.NewId = "A";
  change.Btype = "0";
  change.OldId = "B";
  try {
    RecodeUnitInTables(tables, unitTables, change);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, BbqCaption("202401--", Pro_Type_month) + "中A已存在");
  }
  EXPECT_EQ(Snapshot(), before);

  change.OldId = "T";
  change.NewId = "Z";
  change.Btype = "9";
  // Unit list and R1 in three sets, two periods; plus the two children's
  // parent codes in each unit list.
  EXPECT_EQ(RecodeUnitInTables(tables, unitTables, change), 2 * 3 * 2 + 2 * 3 * 2);
  open.all.clear();
  std::vector<std::string> after = before;
  for (std::string &line : after) {
    std::size_t at;
    while ((at = line.find(" T ")) != std::string::npos)
      line.replace(at, 3, " Z ");
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(Snapshot(), after);
}

} // namespace
} // namespace taskmodel

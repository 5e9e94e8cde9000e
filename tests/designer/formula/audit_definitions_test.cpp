// Check formulas as the designer edits them: tags of the run, the window's
// OK checks, export and import of "sh_<sheet>.txt", and a list saved into
// the task that the runtime's audit batch then runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "designer/formula/audit_definitions.h"
#include "designer/formula/formula_service.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/audits/audit_batch.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/reports/report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace designer::formula {
namespace {

using namespace samples::builder;

// R1: B2 income, B3 = B2 * 2; 21 and 42 for unit U1.
BuiltTask CheckTask() {
  BuiltTask task;
  task.name = "CHK";
  // The caption and the other texts are only labels; the tests rely on the names R1 and U1 and on
  // the values below.
  task.caption = "审核任务";
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  BuiltReport r1{"R1", "表一", taskmodel::rkFixed, {}, {}};
  r1.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}},
             {"两倍", taskmodel::dtNumeric, 14, 2, "B2*2"},
             {"名称", taskmodel::dtChar, 20, 0, {}}};
  r1.autoSum = true;
  task.reports = {units, r1};
  task.units = {{"U1", "单位一", "", "0"}};
  task.periods = {"202411--"};
  // One string is returned per row, in row order: DWB has one row, while R1 has three, which fill
  // B2 to B4.
  task.values = [](const BuiltReport &report, const BuiltUnit &, const std::string &) {
    if (report.name == "DWB")
      return std::vector<std::string>{"单位一"};
    return std::vector<std::string>{"21", "42", "x"};
  };
  return task;
}

// Each test works on a real task built in a temporary folder and opened by the designer, with
// dialogs replaced by callbacks and compiler messages collected.
class AuditDefinitions : public ::testing::Test {
protected:
  void SetUp() override {
    // Error boxes are collected and questions answered with no, so no test waits for a dialog.
    model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      boxes.push_back(text);
    };
    seams.AskYesNo = [](const std::string &) { return false; };
    model::SetShellSeams(seams);
    InstallFormulaService();
    folder = BuildTask(dir.path() / "t", CheckTask());
    ASSERT_TRUE(task.OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    sheets = std::make_unique<TProjectSheets>(task);
    compiler = std::make_unique<TDesignCompiler>(*sheets, &messages);
    // The tag counter is shared by the whole process. Without the reset, the tag numbers expected
    // below would depend on which tests ran before.
    AuditTagCounter().Reset();
  }
  void TearDown() override {
    // The error box callback captures this fixture, so it has to be taken out before the fixture
    // is destroyed.
    model::SetFormulaServiceFactory({});
    model::SetShellSeams({});
  }
  taskmodel::TReport &R1() { return task.SheetByName("R1")->Report(); }

  // Messages of the compiler, kept for the test.
  class TKept : public calc::IFormulaErrorSink {
  public:
    void ShowFormulaMessage(const std::string &, const std::string &text) override {
      texts.push_back(text);
    }
    std::vector<std::string> texts;
  };

  // The order of the members matters: they are destroyed from the last to the first, so the
  // compiler goes before the messages and sheets it refers to, these before the task, and the
  // folder last.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  model::TRpProject task;
  std::unique_ptr<TProjectSheets> sheets;
  TKept messages;
  std::unique_ptr<TDesignCompiler> compiler;
  std::vector<std::string> boxes;
};

TEST(AuditTags, CounterHandsOutEightDigitsAndTakesNumbersBack) {
  TAuditTagCounter counter;
  EXPECT_EQ(counter.NewTag("SH"), "SH00000001");
  // A noted tag raises the counter to its number whatever its prefix, so the next number is 42.
  // The short tag after it has no effect.
  counter.NoteUsed("ZJ00000041");
  counter.NoteUsed("ZJ0041"); // not a numbered tag
  EXPECT_EQ(counter.NewTag("ZJ"), "ZJ00000042");
  // Numbers are given back from the top: 42 less 2 leaves 40, and asking for 41 back is then
  // refused.
  EXPECT_EQ(counter.Release(2), 2);
  EXPECT_EQ(counter.Value(), 40);
  EXPECT_THROW(counter.Release(41), rtl::Exception);
  // The largest number of eight digits; one more would not fit the tag, so NewTag throws instead
  // of wrapping round.
  counter.Reset(99999999);
  EXPECT_THROW(counter.NewTag("SH"), rtl::Exception);
  for (const auto &[tag, numbered] : std::vector<std::pair<std::string, bool>>{
           {"SH00000001", true}, {"SH0000001", false}, {"SH0000000A", false}, {"", false}})
    EXPECT_EQ(IsNumberedAuditTag(tag), numbered) << tag;
}

// The window's OK checks in their order, and the values stored.
TEST_F(AuditDefinitions, TheWindowChecksAndStoresOneCheck) {
  TAuditEdit edit;
  edit.Message = "合计有误";
  edit.Tag = "SH00000007";
  struct Case {
    std::string expression;
    bool unique;
    int details;
    bool passes;
    std::string message;
  };
  // Each case gets past the checks before its own, which fixes their order: empty, repeated, too
  // many details, then the formula itself. Nine details are allowed and ten are not. For B3+B2 the
  // returned message is empty because the compiler's sink receives the text.
  for (const Case &c : std::vector<Case>{{" ", true, 0, false, AuditEmptyText},
                                         {"B3>=B2", false, 0, false, AuditDuplicateText},
                                         {"B3>=B2", true, 10, false, DetailTooManyText},
                                         {"B3+B2", true, 0, false, ""},
                                         {"B3>=B2", true, 9, true, ""}}) {
    edit.Expression = c.expression;
    // The same edit serves every case, so the details of the one before must go.
    edit.Details.clear();
    for (int i = 0; i < c.details; ++i)
      edit.Details.emplace_back("行" + std::to_string(i), "B2");
    // Whether the formula is unique is asked through the callback, so the check needs no access to
    // the list of items.
    const TAuditCheck check =
        CheckAuditEdit(*compiler, R1(), edit, [&c](const std::string &) { return c.unique; });
    EXPECT_EQ(check.Passed, c.passes) << c.expression;
    EXPECT_EQ(check.Message, c.message) << c.expression;
  }
  // A number is no check: the error box says so.
  EXPECT_NE(std::find(messages.texts.begin(), messages.texts.end(), AuditNotLogicalText),
            messages.texts.end());

  taskmodel::TAuditItem item;
  // The row with a blank label is dropped on storing, and labels ending in a colon or semicolon
  // come back unchanged.
  edit.Details = {{"左边:", "B3"}, {" ", "B2"}, {"右边;", "B2*2"}};
  StoreAuditEdit(edit, "Lcode", item);
  EXPECT_EQ(item.level, 1);
  // The prefix is taken from the tag SH00000007.
  EXPECT_EQ(item.TagPrefix, "SH");
  EXPECT_EQ(ParseAuditDetails(item.infodetail),
            (TAuditDetails{{"左边:", "B3"}, {"右边;", "B2*2"}}));
  // Storing the same edit as kind 1 forces the level to 0, replacing the 1 stored just before.
  edit.Kind = 1;
  StoreAuditEdit(edit, "Lcode", item);
  EXPECT_EQ(item.level, 0);
  EXPECT_EQ(taskmodel::FormatAuditLine(item).substr(0, 2), "10");

  TAuditDetails rows;
  ASSERT_TRUE(AutoDetailRows(*compiler, R1(), "B3>=B2*2", rows));
  // The comparison is split at its operator into left side, right side and difference. The right
  // side is put in parentheses, since B3-B2+1 would differ from B3-(B2+1).
  EXPECT_EQ(rows, (TAuditDetails{{"左边:", "B3"}, {"右边:", "B2*2"}, {"左右差额:", "B3-(B2*2)"}}));
  // A detail over a list of cells needs a check over a list too, and of the same length: two cells
  // against three is a mismatch.
  EXPECT_EQ(CheckDetailIndicator(*compiler, R1(), "B3>=B2", "[B2,B3]"), TDetailCheck::BatchOnPlain);
  EXPECT_EQ(CheckDetailIndicator(*compiler, R1(), "[B2,B3]>0", "[B2,B3,B4]+1"),
            TDetailCheck::RangeMismatch);
  EXPECT_EQ(CheckDetailIndicator(*compiler, R1(), "[B2,B3]>0", "[B2,B3]+1"), TDetailCheck::Ok);
}

// Import: the refusals by line, a four-field line gets a new tag, a tag
// repeated asks, a level 7 stays on the item until it is stored.
TEST_F(AuditDefinitions, ImportRefusesByLineAndAsksForRepeatedTags) {
  TAuditWorkLists lists(R1().AuditItems);
  ASSERT_EQ(lists.Kind(0).size() + lists.Kind(1).size(), 0u);
  const std::string text = "B3>=B2\t两倍不小于收入\t2\tSH00000005\ttrue\n"
                           "B3>=B2\t重复\t1\r\n"
                           "B3>=\t语法\t1\r\n"
                           "B3+1\t数值\t1\r\n"
                           "B2>0\t\t1\r\n"
                           "B2>=0\t收入非负\t7\tXX00000001\r\n"
                           "B3>0\t两倍为正\t0\tsh00000005\tFALSE\tA=B2\tB2,B3\r\n"
                           "B2<>1\t跳过\t1\tSH00000005\tfalse\r\n"
                           "B2<>2\t标记不合规\t1\tAB-1\tfalse\r\n"
                           "\r\n";
  std::vector<std::string> asked;
  const TImportResult result =
      lists.Import(*compiler, R1(), text, "SH", [&asked](const TImportQuestion &q, bool &reuse) {
        asked.push_back(ImportConflictText(q));
        reuse = true;
        return TImportAnswer::Keep;
      });
  EXPECT_EQ(result.Imported, 5);
  EXPECT_EQ(result.Errors, (std::vector<std::string>{"第2行审核公式\t公式重复\tB3>=B2",
                                                     "第3行审核公式\t语法错误\tB3>=",
                                                     "第4行审核公式\t不是逻辑型公式\tB3+1",
                                                     "第5行审核公式\t缺少提示信息"}));
  ASSERT_EQ(asked.size(), 1u); // the answer is kept for line 8
  EXPECT_NE(asked[0].find("审核标记sh00000005重复！\r\n要导入的合理性审核公式B3>0的"),
            std::string::npos);
  ASSERT_EQ(lists.Kind(0).size(), 4u);
  ASSERT_EQ(lists.Kind(1).size(), 1u);
  const taskmodel::TAuditItem &first = *lists.Kind(0)[0];
  EXPECT_EQ(first.audittag, "SH00000005");
  EXPECT_TRUE(first.canEditAuditNote);
  EXPECT_EQ(first.level, 2);
  // Four fields: the tag is not read, a new one is made.
  const taskmodel::TAuditItem &fourth = *lists.Kind(0)[1];
  EXPECT_EQ(fourth.level, 7);
  EXPECT_EQ(fourth.audittag, "SH00000006");
  const taskmodel::TAuditItem &reason = *lists.Kind(1)[0];
  EXPECT_EQ(reason.audittag, "SH00000007"); // kept: a new tag
  EXPECT_EQ(reason.infodetail, "A=B2");
  EXPECT_EQ(reason.refcells, "B2,B3");
  EXPECT_EQ(lists.Kind(0)[2]->audittag, "SH00000008");
  EXPECT_EQ(lists.Kind(0)[3]->audittag, "SH00000009");
  EXPECT_EQ(lists.AddedTags(), 4);

  // Export, import into an empty sheet list, export again: the same text.
  std::vector<taskmodel::TAuditItem *> all = lists.Shown(0);
  // Plain pointers for the export only; the lists still own the items.
  all.push_back(lists.Kind(1)[0].get());
  std::string refused;
  const std::string exported = TAuditWorkLists::ExportText(all, refused);
  EXPECT_TRUE(refused.empty());
  EXPECT_NE(exported.find("B3>0\t两倍为正\t0\tSH00000007\tfalse\tA=B2\tB2,B3\r\n"),
            std::string::npos);
  taskmodel::TAuditItemList none;
  TAuditWorkLists again(none);
  // The second list starts empty and the exported tags all differ, so no question comes up and an
  // empty callback will do.
  EXPECT_EQ(again.Import(*compiler, R1(), exported, "SH", {}).Imported, 5);
  std::vector<taskmodel::TAuditItem *> back = again.Shown(0);
  back.push_back(again.Kind(1)[0].get());
  EXPECT_EQ(TAuditWorkLists::ExportText(back, refused), exported);

  // A message holding a TAB cannot be read back: refused, named.
  lists.Kind(0)[0]->note = "两\t倍";
  // One item that cannot be exported stops the whole export: the text is empty and refused holds
  // that item's formula.
  EXPECT_EQ(TAuditWorkLists::ExportText(lists.Shown(0), refused), "");
  EXPECT_EQ(refused, "B3>=B2");

  // Not saved: the tags made are given back.
  const long long before = AuditTagCounter().Value();
  // Only the four tags made by this import go back to the counter, not SH00000005, which came from
  // the text.
  lists.Discard();
  EXPECT_EQ(AuditTagCounter().Value(), before - 4);
}

TEST_F(AuditDefinitions, ReorderAndKindChangesKeepEveryItem) {
  TAuditWorkLists lists(R1().AuditItems);
  for (const char *tag : {"SH00000001", "ZJ00000002", "SH00000003", "ZJ00000004"}) {
    auto item = std::make_unique<taskmodel::TAuditItem>();
    // The tag doubles as the formula, so the order can be read from the items.
    item->zz = tag;
    item->SetTag(tag);
    lists.Append(std::move(item));
  }
  // Shortens each item to its prefix and last digit, so SH00000003 reads as SH3.
  auto order = [&lists](int kind) {
    std::string text;
    for (const auto &item : lists.Kind(kind))
      text += item->zz.substr(0, 2) + item->zz.back();
    return text;
  };
  // Positions count only the items shown under the prefix: among SH1 and SH3, position 1 is SH3.
  // The ZJ items keep their order among themselves.
  lists.MoveShown(0, "SH", 1, 0); // moving up: SH3 before SH1
  EXPECT_EQ(order(0), "SH3SH1ZJ2ZJ4");
  lists.MoveShown(0, "", 0, 3); // moving down: after the target
  EXPECT_EQ(order(0), "SH1ZJ2ZJ4SH3");
  // The item moves to the other list rather than being copied, and its level becomes 0, as kind 1
  // requires.
  lists.ChangeKind(lists.Kind(0)[1].get(), 1);
  EXPECT_EQ(order(0), "SH1ZJ4SH3");
  EXPECT_EQ(order(1), "ZJ2");
  EXPECT_EQ(lists.Kind(1)[0]->level, 0);
}

// Saved into the sheet, written with the task and run by the runtime's
// audit batch: the check that does not hold fails the unit with its
// message, the one that holds does not.
TEST_F(AuditDefinitions, SavedChecksAreRunByTheRuntime) {
  // With B2 at 21 and B3 at 42, the first check below fails and the second holds.
  TAuditWorkLists lists(R1().AuditItems);
  const std::string text = "B3<B2\t两倍不能超过收入\t1\r\n"
                           "B3>=B2\t两倍不小于收入\t2\r\n";
  ASSERT_EQ(lists.Import(*compiler, R1(), text, "SH", {}).Imported, 2);
  // Until this call the imported checks exist only in the work lists; here they replace the items
  // of the report, behind the built-in one.
  lists.SaveTo(*compiler, R1());
  ASSERT_EQ(R1().AuditItems.Count(), 3); // the built-in check first
  EXPECT_EQ(R1().AuditItems.At(0)->audittag, taskmodel::BuiltinAuditId);
  EXPECT_EQ(R1().AuditItems.At(1)->hz.substr(0, 1), "L");
  // The items were changed on the report itself, so the sheet is marked for SaveTask to write it.
  task.SheetByName("R1")->SetModified(true);
  ASSERT_TRUE(task.SaveTask()) << (boxes.empty() ? "" : boxes[0]);

  const std::string period = "202411--";
  // The host opens the task from its folder, so the runtime sees only what SaveTask wrote there.
  testsupport::CalcTaskHost host(folder, nullptr, taskmodel::MainDataSetName);
  host.task->Context().CurrentBbq = period;
  // Calculation comes before the audit, so that the checks compare computed values.
  host.calc->CalculateUnits(period);
  sheet::model::TAuditBatch batch(*host.calc, *host.audit);
  sheet::model::TMultiUnitResults log;
  const sheet::model::TBatchAuditResult checked = batch.AuditUnits(period, true, log, nullptr);
  // U1 is the only unit, and the one failing check is enough to list it.
  EXPECT_EQ(checked.FailedUnits, std::vector<std::string>{"U1"});
  const std::vector<std::string> lines = log.TakeUnitFirst();
  // Looks for the message anywhere in a line, since log lines may hold more than the message.
  auto has = [&lines](const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&text](const std::string &line) {
      return line.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("两倍不能超过收入"));
  EXPECT_FALSE(has("两倍不小于收入"));
}

} // namespace
} // namespace designer::formula

/*
 * Exercises editing of a unit list held in one table, where the tree exists only through the
 * parent code stored in each record. The fixture writes a list with deliberate irregularities
 * (loops, an orphan, a child below a base unit), opens it in an editor and makes sure of the root.
 * Tests look up record numbers by code and type, pass them to the editing calls and read the tree
 * or the due counts again. Others cover the submission marks, the stored column widths and a
 * second process that has the same file open.
 */
#include "units/list/unit_list_editor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/tables/report_table.h"
#include "tests/support/temp_dir.h"

namespace units {
namespace {

using samples::builder::BuiltUnit;

// Root R00 with summary units A00 (children A10, A9, a summary unit S00
// with one child) and B00; a unit that is its own parent; two summary
// units L1 and L2 that name each other with a child; an orphan; a child of
// a base unit; names in GBK with brackets.
std::vector<BuiltUnit> EditorUnits() {
  return {{"R00", "总局", "", "9"},      {"A00", "一分局(东)", "R00", "9"},
          {"A9", "企业九", "A00", "0"},  {"A10", "企业(十)", "A00", "0"},
          {"S00", "稽查局", "A00", "9"}, {"S1", "稽查一", "S00", "0"},
          {"B00", "二分局", "R00", "9"}, {"SELF00", "自身", "SELF00", "9"},
          {"L100", "环一", "L200", "9"}, {"L200", "环二", "L100", "9"},
          {"LX", "环下", "L100", "0"},   {"O1", "孤儿", "NOBODY", "0"},
          {"UB", "基层下级", "A9", "0"}};
}

class UnitListEditor : public ::testing::Test {
protected:
  void SetUp() override {
    file = fs::FromNative((dir.path() / "userlist" / "userlist.dbf").string());
    samples::builder::WriteUserList(dir.path() / "userlist" / "userlist.dbf", EditorUnits(), 8);
    editor.Open(file);
    // The list is written with an empty parent for R00; this call gives it "--", which the tests
    // below rely on.
    editor.EnsureRoot("R00", "总局");
  }
  // Gives 0 when no record has this code and type, so the tests use it to check that a unit is
  // gone as well as to address one.
  long Rec(const std::string &code, const std::string &type) {
    return editor.Find(code, type).RecNo;
  }
  std::vector<std::string> Codes(const std::string &parent) {
    std::vector<std::string> codes;
    for (const TUnitRow &row : editor.Children(parent))
      codes.push_back(row.Code);
    return codes;
  }
  // Looks only at type "9", because due counts matter for summary units.
  int Due(const std::string &code) { return editor.Find(code, "9").Ysbhs; }
  // Builds a unit that passes the plain checks, so a test can spoil one field and expect just the
  // message for that field. The due count is text here, as typed in a form.
  TUnitFields Unit(const std::string &code, const std::string &parent, const std::string &type) {
    TUnitFields f;
    f.UserId = code;
    f.Upid = parent;
    f.UserName = "新单位（" + code + "）";
    f.Btype = type;
    f.Ysbhs = "0";
    return f;
  }

  testsupport::TempDir dir;
  std::string file;
  TUnitListEditor editor{8};
};

TEST_F(UnitListEditor, ReadsChildrenInByteOrderWithoutSelfParentsAndKeepsTheRoot) {
  // SELF00 and the units of the L loop are never reached from R00, so they do not show among its
  // children.
  EXPECT_EQ(Codes("R00"), (std::vector<std::string>{"A00", "B00"}));
  // Bytes are compared, not numbers: "1" sorts before "9", so A10 comes ahead of A9.
  EXPECT_EQ(Codes("A00"), (std::vector<std::string>{"A10", "A9", "S00"}));
  EXPECT_TRUE(Codes("SELF00").empty());
  EXPECT_EQ(editor.Find("A10", "0").Name, "企业(十)");
  EXPECT_EQ(editor.Find("R00", "9").Upid, "--");

  // A list without its root gets one from the own unit; a root with
  // another parent code is given "--".
  TUnitListEditor other(8);
  // No list was written at this path, so opening it has to produce an empty one.
  other.Open(fs::FromNative((dir.path() / "other" / "userlist.dbf").string()));
  const TUnitRow made = other.EnsureRoot("Q00", "新局");
  EXPECT_EQ(made.Code, "Q00");
  EXPECT_EQ(made.Type, "9");
  EXPECT_EQ(made.Upid, "--");
  // Calling it again must find the same record and not append a second root.
  TUnitRow again = other.EnsureRoot("Q00", "新局");
  EXPECT_EQ(again.RecNo, made.RecNo);
  // Spoils the root's parent through the underlying list, so that the next EnsureRoot has
  // something to repair.
  other.List().GotoRecNo(made.RecNo);
  other.List().SetUpid("A00");
  other.List().Post();
  EXPECT_EQ(other.EnsureRoot("Q00", "新局").Upid, "--");
}

TEST_F(UnitListEditor, ChecksTheFieldsOfAUnitBeforeSaving) {
  std::vector<std::string> warned;
  // Supplies a rule that passes codes shorter than 6 characters and collects warnings in the
  // shared vector. Every context writes to that same vector, so its check at the end of the test
  // also proves that no earlier case warned.
  auto context = [&](int inputType, int state) {
    TUnitCheckContext c;
    c.InputType = inputType;
    c.EditState = state;
    c.NodeLevel = 1;
    c.UnitCodeCaption = "纳税人识别号";
    c.CodeRule = "LEN(@Id)<6";
    c.RulePasses = [](const std::string &, const std::string &code) { return code.size() < 6; };
    c.Warn = [&](const std::string &text) { warned.push_back(text); };
    return c;
  };
  // Expected text is empty for a sound unit. Otherwise each failed check adds its message behind a
  // line break, in a fixed order, so one unit can collect several.
  struct Case {
    const char *what;
    TUnitFields fields;
    int inputType, state;
    std::string expected;
  };
  TUnitFields summary = Unit("C100", "R00", "9");
  summary.Ysbhs = "3";
  TUnitFields badDue = summary;
  badDue.Ysbhs = "3户";
  TUnitFields emptyDue = summary;
  emptyDue.Ysbhs = "";
  TUnitFields notZeroes = summary;
  notZeroes.UserId = "C101";
  TUnitFields ownParent = summary;
  // The shared code ends in "00", so the rule on summary codes stays quiet and only the clash with
  // the parent is reported.
  ownParent.UserId = ownParent.Upid = "C200";
  TUnitFields noName = Unit("C1", "R00", "0");
  noName.UserName = "  ";
  TUnitFields mail = Unit("C1", "R00", "0");
  mail.Email = "nobody.example";
  TUnitFields noType = Unit("C1", "R00", "");
  TUnitFields dashes = Unit("--", "R00", "0");
  // A valid credit code: its area code (characters 3-8) ends "00", its
  // own tail does not.
  TUnitFields credit = Unit("91110000600037341L", "R00", "9");
  credit.Ysbhs = "0";
  TUnitFields badCredit = credit;
  // A changed last character makes the code invalid. The "00" message then appears too, so the
  // area code does not help a code that fails its own check.
  badCredit.UserId = "91110000600037341X";
  const Case cases[] = {
      {"sound summary", summary, citText, 2, ""},
      {"due not a number", badDue, citText, 2, "\r\n汇总节点的应上报户数填写错误"},
      {"due empty", emptyDue, citText, 2, "\r\n汇总节点的应上报户数不能为空"},
      {"summary code not ending 00", notZeroes, citText, 2,
       "\r\n汇总单位的的代码最后两位必须为“00”！"},
      {"summary its own parent", ownParent, citText, 2, "\r\n汇总节点的用户代码不能和上级代码相同"},
      {"no name", noName, citText, 2, "\r\n报表户代码和报表户名称都不能为空！"},
      {"mail without @", mail, citText, 2, "\r\ne-Mail格式不正确！"},
      {"no type", noType, citText, 2, "\r\n节点类型必须选择！"},
      {"code of the root's parent", dashes, citText, 2,
       "\r\n下级节点的用户代码号不能和根节点的上级代码号相同！"},
      {"credit code by its area", credit, citCreditCode, 2,
       "\r\n纳税人识别号未通过审核！(审核公式：LEN(@Id)<6)"},
      {"credit code with a wrong check character", badCredit, citCreditCode, 2,
       "\r\n统一社会信用不符合规范请重新输入\r\n汇总单位的的代码最后两位必须为“00”！"
       "\r\n纳税人识别号未通过审核！(审核公式：LEN(@Id)<6)"},
      {"credit code too short", Unit("C1", "R00", "0"), citCreditCode, 2,
       "\r\n统一社会信用码长度必须为18\r\n统一社会信用不符合规范请重新输入"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(editor.CheckUnit(c.fields, context(c.inputType, c.state)), c.expected) << c.what;

  // A summary unit with children stays one; without children it may
  // become a base unit.
  TUnitCheckContext change = context(citText, 1);
  // S00 still has the child S1, so turning it into type "0" would leave S1 under a base unit,
  // outside the tree. B00 has no children and may change.
  change.NodeCode = "S00";
  change.NodeType = "9";
  change.NodeText = "稽查局(S00)";
  EXPECT_EQ(editor.CheckUnit(Unit("S00", "A00", "0"), change),
            "\r\n节点“稽查局(S00)” 有下级节点不能改变它的节点类型！");
  change.NodeCode = "B00";
  EXPECT_EQ(editor.CheckUnit(Unit("B00", "R00", "0"), change), "");

  // In an SDMS task a summary code need not end with "00"; a warning rule
  // shows its message and passes.
  TUnitCheckContext sdms = context(citText, 2);
  sdms.IsSdmsTask = true;
  sdms.CodeRuleIsWarning = true;
  sdms.CodeRuleNote = "代码须短于6位";
  TUnitFields longCode = summary;
  // C123456 would fail twice: it does not end in "00", and its 7 characters break the rule. The
  // first check is dropped for this task, the second only warns, so the result stays empty.
  longCode.UserId = "C123456";
  EXPECT_EQ(editor.CheckUnit(longCode, sdms), "");
  EXPECT_EQ(warned, (std::vector<std::string>{"纳税人识别号未通过审核！代码须短于6位"}));
}

TEST_F(UnitListEditor, SavesNewAndChangedUnitsRefusingTakenKeys) {
  // The returned record number addresses the new unit directly, without a search by key.
  const long added = editor.SaveNew(Unit("B1", "B00", "0"));
  EXPECT_EQ(editor.RowAt(added).Name, "新单位（B1）");
  EXPECT_EQ(Due("B00"), 1) << "the parent's due count rises to its children";
  try {
    editor.SaveNew(Unit("B1", "B00", "0"));
    ADD_FAILURE() << "a second record of a key was appended";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, DuplicateUnitText);
  }
  EXPECT_EQ(Codes("B00"), (std::vector<std::string>{"B1"}));

  // A summary unit's new code takes its children along; a base unit's
  // does not touch other records.
  TUnitFields s = editor.FieldsAt(Rec("S00", "9"));
  s.UserId = "T00";
  editor.SaveChanged(Rec("S00", "9"), s);
  EXPECT_EQ(Codes("T00"), (std::vector<std::string>{"S1"}));
  EXPECT_TRUE(Codes("S00").empty());
  // UB keeps the parent code A9 although no unit has that code any more, because base units are
  // not treated as parents to be followed.
  TUnitFields a9 = editor.FieldsAt(Rec("A9", "0"));
  a9.UserId = "A8";
  editor.SaveChanged(Rec("A9", "0"), a9);
  EXPECT_EQ(Codes("A9"), (std::vector<std::string>{"UB"}));

  // Changing a unit to another unit's key writes nothing.
  TUnitFields clash = editor.FieldsAt(Rec("A10", "0"));
  // A8 is taken since the step above renamed A9. The changed name shows that the refusal covers
  // the whole record and not just the code.
  clash.UserId = "A8";
  clash.UserName = "改名";
  EXPECT_THROW(editor.SaveChanged(Rec("A10", "0"), clash), rtl::Exception);
  EXPECT_EQ(editor.Find("A10", "0").Name, "企业(十)");
}

TEST_F(UnitListEditor, DeletesUnitsKeepingOrDroppingTheirSubtreesAndNeverTheRoot) {
  // Known starting counts, so that the deletions below have something to lower.
  editor.AddToDue("A00", 3);
  editor.AddToDue("R00", 2);
  // S1 moves up to A00, the parent of the deleted unit. A00's due count still drops from 3 to 2;
  // the child that moved up is not added to it.
  editor.DeleteKeepChildren(Rec("S00", "9"));
  EXPECT_EQ(Codes("A00"), (std::vector<std::string>{"A10", "A9", "S1"}));
  EXPECT_EQ(Due("A00"), 2) << "the former parent's due count falls by one";

  // The walk goes down through summary units: A10, A9 and S00's former child S1 go, while UB under
  // the base unit A9 stays. R00 loses one child and falls from 2 to 1.
  editor.DeleteWithSubtree(Rec("A00", "9"));
  EXPECT_EQ(Codes("R00"), (std::vector<std::string>{"B00"}));
  for (const char *gone : {"A10", "A9", "S1"})
    EXPECT_EQ(Rec(gone, "0"), 0) << gone;
  EXPECT_NE(Rec("UB", "0"), 0) << "a base unit's children are no descendants";
  EXPECT_EQ(Due("R00"), 1);

  // A loop of parent codes ends the walk; the root never goes.
  editor.DeleteWithSubtree(Rec("L100", "9"));
  EXPECT_EQ(Rec("L200", "9"), 0);
  EXPECT_EQ(Rec("LX", "0"), 0);
  // Both methods have the same signature, so one loop over member pointers checks the same refusal
  // for each.
  for (auto del : {&TUnitListEditor::DeleteKeepChildren, &TUnitListEditor::DeleteWithSubtree}) {
    try {
      (editor.*del)(Rec("R00", "9"));
      ADD_FAILURE() << "the root was deleted";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, RootNotDeletableText);
    }
  }
  EXPECT_THROW(editor.DeleteRecordOnly(Rec("R00", "9")), rtl::Exception);
  EXPECT_NE(Rec("R00", "9"), 0);
}

TEST_F(UnitListEditor, MovesUnitsOnlyBelowASummaryUnitOutsideTheirSubtrees) {
  // Record numbers are fetched once and stay usable after the move, since a move changes the
  // parent code and not the record's place.
  const long a = Rec("A00", "9"), s = Rec("S00", "9"), b = Rec("B00", "9");
  const long a9 = Rec("A9", "0");
  // The last argument is the current parent of the moved units. A00 below S00 would cut both off
  // from the root, as S00 itself hangs under A00.
  EXPECT_FALSE(editor.CanDropOn(s, {a}, "R00")) << "below one's own descendant";
  EXPECT_FALSE(editor.MoveUnits({a}, s, "R00"));
  EXPECT_EQ(editor.Find("A00", "9").Upid, "R00");
  EXPECT_FALSE(editor.CanDropOn(a, {a}, "R00")) << "onto itself";
  EXPECT_FALSE(editor.CanDropOn(a, {s}, "A00")) << "onto the current parent";
  EXPECT_FALSE(editor.CanDropOn(a9, {s}, "A00")) << "onto a base unit";
  EXPECT_FALSE(editor.CanDropOn(b, {Rec("R00", "9")}, "--")) << "the root stays";
  // Walking up from L100 gives L200 and then L100 again. B00 is not met before the loop closes, so
  // the drop is allowed.
  EXPECT_TRUE(editor.CanDropOn(Rec("L100", "9"), {b}, "R00")) << "a loop above ends the walk";

  // Several units can move at once when they share a parent; here both leave A00.
  EXPECT_TRUE(editor.MoveUnits({s, Rec("A10", "0")}, b, "A00"));
  EXPECT_EQ(Codes("B00"), (std::vector<std::string>{"A10", "S00"}));
  EXPECT_EQ(Codes("S00"), (std::vector<std::string>{"S1"})) << "a subtree moves along";
  // S00 now lies under B00, so B00 may no longer be dropped on it.
  EXPECT_FALSE(editor.CanDropOn(s, {b}, "R00"));
}

TEST_F(UnitListEditor, TellsUnitsOutsideTheTreeThroughChainsOfSummaryUnits) {
  struct Case {
    const char *code, *type;
    bool under;
  };
  // A unit counts as inside only if every step up to R00 is a summary unit: S1 goes by S00 and
  // A00. UB breaks at the base unit A9, O1 at a missing parent, LX and L100 at their loop.
  const Case cases[] = {{"A10", "0", true},   {"S1", "0", true},      {"B00", "9", true},
                        {"UB", "0", false},   {"O1", "0", false},     {"LX", "0", false},
                        {"L100", "9", false}, {"SELF00", "9", false}, {"NONE", "0", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(editor.IsUnderUnit("R00", c.code, c.type), c.under) << c.code;
    // The filter is the exact opposite of being under the root. Even NONE, which has no record, is
    // accepted as outside.
    EXPECT_EQ(ListFilterAccepts(lfNotInTree, editor, editor.Find(c.code, c.type), false), !c.under)
        << c.code;
  }
  // The root is not below itself, yet it must not be listed as outside the tree.
  EXPECT_FALSE(ListFilterAccepts(lfNotInTree, editor, editor.Find("R00", "9"), false));
  // The last argument says whether the unit has submitted; the two filters give opposite answers
  // for it.
  EXPECT_TRUE(ListFilterAccepts(lfSubmitted, editor, editor.Find("A10", "0"), true));
  EXPECT_FALSE(ListFilterAccepts(lfNotSubmitted, editor, editor.Find("A10", "0"), true));
  // The order runs from the nearest parent up to the root.
  EXPECT_EQ(editor.SummaryAncestors("S1", "0"), (std::vector<std::string>{"S00", "A00", "R00"}));
}

TEST_F(UnitListEditor, CountsSubmissionsOfAPeriodAndMarksNodes) {
  samples::builder::BuiltTask task;
  task.name = "SUB";
  task.caption = "上报";
  task.reports = {samples::builder::BuiltReport{
      "UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
  task.units = {{"R00", "总局", "", "9"},
                {"A00", "一分局", "R00", "9"},
                {"A1", "甲", "A00", "0"},
                {"A2", "乙", "A00", "0"},
                {"A3", "丙", "A00", "0"}};
  task.periods = {"202401--"};
  task.values = [](const samples::builder::BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    // Returning no values leaves A3 without a submission, so A00 has three children but a count of
    // 2.
    if (unit.code == "A3")
      return {};
    return {unit.name};
  };
  const auto folder = samples::builder::BuildTask(dir.path(), task);
  xbase::Code4 engine;
  taskmodel::TRpDataset table(engine);
  table.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
  taskmodel::TCBUnitTable directory(table);
  // The code width comes from the table itself, because it may differ from that of the unit list.
  const int width = table.FieldByName("USERID")->len;

  const TSubmitStatus summary = SubmitStatus(&directory, "202401--", true, "A00", width);
  EXPECT_EQ(summary.Count, 2);
  EXPECT_TRUE(SubmitStatus(&directory, "202401--", false, "A1", width).Submitted);
  EXPECT_FALSE(SubmitStatus(&directory, "202401--", false, "A3", width).Submitted);
  // Without a directory table nothing counts as submitted; the call must cope with null.
  EXPECT_FALSE(SubmitStatus(nullptr, "202401--", true, "A00", width).Submitted);
  // The period was never built, so the count is 0 and not an error.
  EXPECT_EQ(SubmitStatus(&directory, "202402--", true, "A00", width).Count, 0);

  struct Case {
    bool summary;
    int due, count;
    std::string suffix;
    int image;
    unsigned color;
  };
  // For a summary unit the suffix shows [due:count], with "?" for a due count of 0. With 5 due, 3
  // submitted gives image 18 and 0 gives 17; with 2 due, 3 submitted gives 9. A base unit has a
  // check mark or nothing.
  const Case cases[] = {{true, 0, 3, " [?:3]", 9, 0},         {true, 5, 3, " [5:3]", 18, 0xFF00FF},
                        {true, 5, 0, " [5:0]", 17, 0xC0C0C0}, {true, 2, 3, " [2:3]", 9, 0},
                        {false, 0, 1, "[√]", 13, 0},          {false, 0, 0, "", 15, 0xC0C0C0}};
  for (const Case &c : cases) {
    const TSubmitMark mark = SubmitMarkOf(c.summary, c.due, {c.count > 0, c.count});
    EXPECT_EQ(mark.Suffix, c.suffix);
    EXPECT_EQ(mark.Image, c.image) << c.suffix;
    EXPECT_EQ(mark.Color, c.color) << c.suffix;
  }
}

TEST_F(UnitListEditor, KeepsColumnWidthsAndReadsMissingOnesAs100) {
  const std::string widthFile = ColumnWidthFile(fs::FromNative(dir.path().string()));
  // The file does not exist yet, so each width takes the default.
  EXPECT_EQ(LoadColumnWidths(widthFile, 3), (std::vector<int>{100, 100, 100}));
  SaveColumnWidths(widthFile, {66, 114, 53});
  EXPECT_EQ(fs::ReadFile(widthFile).value_or(""), "66,114,53,");
  // Three widths are stored and five asked for, so the last two are filled with 100.
  EXPECT_EQ(LoadColumnWidths(widthFile, 5), (std::vector<int>{66, 114, 53, 100, 100}));
  // A bad or empty entry takes 100 but keeps its place, so the 7 still belongs to the fourth
  // column.
  fs::ReplaceFile(widthFile, "40,x,,7");
  EXPECT_EQ(LoadColumnWidths(widthFile, 4), (std::vector<int>{40, 100, 100, 7}));
}

// Another program holds the unit list open: a unit saved here is written
// to the shared file and read there.
TEST_F(UnitListEditor, SavesWhileAnotherProgramHoldsTheList) {
  // One pipe for each step: the child reports that it has the list open, the parent says that its
  // changes are made, the child reports what it read. This order guarantees that the file is open
  // elsewhere during the save.
  int ready[2], go[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens the list with an engine of its own instead of the one inherited through the
    // fork.
    TUserList list(8, new xbase::Code4);
    char byte = 1;
    try {
      list.Open(file, false);
    } catch (...) {
      byte = 0;
    }
    // A failed open is reported first, and the child then leaves with 2 without waiting for the
    // parent.
    if (write(ready[1], &byte, 1) != 1 || !byte || read(go[0], &byte, 1) != 1)
      _exit(2);
    // Records read before the parent's change may still be buffered, so they are refreshed before
    // the search.
    list.Table().Refresh();
    byte = list.Locate("B7", "0") && list.GetUserName() == "新单位（B7）" ? 1 : 0;
    if (write(done[1], &byte, 1) != 1)
      _exit(3);
    // Leaves without running destructors or the test framework's shutdown, which belong to the
    // parent; the folder must outlive the child.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  editor.SaveNew(Unit("B7", "B00", "0"));
  editor.DeleteKeepChildren(Rec("A10", "0"));
  // Sent only after both changes, since the child searches as soon as this byte arrives.
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  ASSERT_EQ(read(done[0], &byte, 1), 1);
  EXPECT_EQ(byte, 1) << "the other program reads the new unit";
  int status = 0;
  // Collects the child, so that its exit code can tell at which step it stopped: 2 for opening or
  // waiting, 3 for the answer.
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Due("B00"), 1);
  EXPECT_EQ(Rec("A10", "0"), 0);
}

} // namespace
} // namespace units

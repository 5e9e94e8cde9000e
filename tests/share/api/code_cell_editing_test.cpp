/*
 * Checks how a report's data cell is edited: which editor it gets, which choices are offered,
 * which typed text passes and what value a chosen item stores. A test builds a CellEditFixture,
 * sets the cell's fields, binds the cell to the rules and then asks them. The rules reach the
 * outside through two fakes, one giving the period and the input mode, the other a real dictionary
 * over code files in a temporary folder. A change of period or input mode shows in the next answer
 * without binding again.
 */
#include "taskmodel/task_tools/code_cell_editing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/reports/report.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::CodeFileLine;
using testsupport::WriteFileBytes;

// Bbq and QueryMode are plain fields so that a test can change them between two calls while the
// cell stays bound.
class CellEditFakeTask : public IReportTask {
public:
  std::string Bbq = "202401";
  bool QueryMode = false;
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
  std::string CurrentBbq() const override { return Bbq; }
  bool IsQueryInputMode() const override { return QueryMode; }
};

// The task side: a dictionary over a _Resource folder holding the leveled
// group HY (2-2), the flat group XB and the leveled group HY2 that a switch
// file can put in HY's place; subtree roots and evaluations by table.
class CellEditFakeCodes : public ICodeCellTask {
public:
  // The folder has to exist before the files are written, and the files before Open, which
  // collects the group names from the folder. HY has two segments, so 0101 and 0102 lie under 01
  // by their prefix.
  CellEditFakeCodes() {
    std::filesystem::create_directories(dir.path() / "_Resource");
    Write("HY.COD",
          testsupport::SegmentCodeFile(
              {2, 2},
              {{"01", {"农业"}}, {"0101", {"种植", "甲"}}, {"0102", {"养殖"}}, {"02", {"工业"}}}));
    Write("XB.COD", testsupport::SegmentCodeFile({1}, {{"1", {"男"}}, {"2", {"女"}}}));
    Write("HY2.COD", testsupport::SegmentCodeFile({2, 2}, {{"09", {"新"}}, {"0901", {"新一"}}}));
    dictionary.Open(Folder());
  }
  // Also called after construction: the switch file is written this way once the dictionary is
  // already open.
  void Write(const std::string &name, const std::string &bytes) {
    WriteFileBytes(dir.path() / "_Resource" / name, bytes);
  }
  std::string Folder() const { return fs::FromNative((dir.path() / "_Resource").string()); }

  TCodeDictionary *CodeDictionary() override { return &dictionary; }
  std::string ResourceFolder() const override { return Folder() + "\\"; }
  std::string SubtreeRootExpression(std::string_view group) const override {
    auto it = Roots.find(std::string(group));
    return it == Roots.end() ? std::string() : it->second;
  }
  // Each call is recorded as report:expression, so a test can check both what was asked and how
  // often. An expression absent from Results gives an empty string.
  std::string EvaluateOnReport(const std::string &report, const std::string &expression) override {
    Evaluated.push_back(report + ":" + expression);
    auto it = Results.find(expression);
    return it == Results.end() ? std::string() : it->second;
  }

  // Declared before the dictionary, so the folder object is built first and destroyed last.
  testsupport::TempDir dir;
  TCodeDictionary dictionary;
  std::map<std::string, std::string> Roots;
  std::map<std::string, std::string> Results;
  std::vector<std::string> Evaluated;
};

struct CellEditFixture {
  CellEditFixture() {
    report.Name = "R1";
    report.SetGridSize(2, 2, 20, 60);
    main = report.CellAt(0, 0)->MainCell();
    main->Kind = ckData;
    data = main->DataCell();
    data->DataType = dtChar;
    data->Len = 6;
  }
  // CodeBound is set even for an empty group name, and the table of kinds expects such a cell to
  // count as having no group. The drop-down mode leaves CellEdit as it is, so binding again after
  // imDropDownCheck keeps the earlier mode.
  void BindCode(const std::string &group, std::uint8_t inputMode = imDropDown) {
    data->CodeBound = true;
    data->CodeName = group;
    if (inputMode != imDropDown) {
      data->CellEdit = std::make_unique<TCellEditInfo>();
      data->CellEdit->InputMode = inputMode;
    }
    rules.BindCell(main);
  }
  CellEditFakeTask task;
  // The report is given a pointer to task and the rules one to codes, so each fake is declared
  // before its user and outlives it.
  TReport report{&task};
  CellEditFakeCodes codes;
  TRpEditorRules rules{&codes};
  TMainCell *main = nullptr;
  TDataCell *data = nullptr;
};

TEST(CellEditing, KindFollowsTheDataCell) {
  struct Case {
    const char *what;
    std::uint8_t type;
    bool enumInput;
    bool allowKey;
    const char *group;
    std::uint8_t inputMode;
    lib::TEditorKind kind;
  };
  // A missing group still gets the tree editor; the error comes later, from FillChoices. In the
  // last row the drop-down check mode overrides the combo that the flat group XB gets otherwise.
  const Case cases[] = {
      {"logical", dtLogical, false, false, "", imDropDown, lib::ekCombo},
      {"date", dtDate, false, false, "", imDropDown, lib::ekDate},
      {"memo", dtMemo, false, false, "", imDropDown, lib::ekMemo},
      {"enumerated, typing allowed", dtChar, true, true, "", imDropDown, lib::ekCombo},
      {"enumerated, list only", dtChar, true, false, "", imDropDown, lib::ekComboList},
      {"plain text", dtChar, false, false, "", imDropDown, lib::ekEdit},
      {"number", dtNumeric, false, false, "", imDropDown, lib::ekEdit},
      {"leveled group", dtChar, false, false, "HY", imDropDown, lib::ekCodeTree},
      {"flat group", dtChar, false, false, "XB", imDropDown, lib::ekCombo},
      {"missing group", dtChar, false, false, "NONE", imDropDown, lib::ekCodeTree},
      {"flat group, drop-down checks", dtChar, false, false, "XB", imDropDownCheck,
       lib::ekCheckedCodeTree},
  };
  for (const Case &c : cases) {
    CellEditFixture f;
    f.data->DataType = c.type;
    f.data->EnumInput = c.enumInput;
    f.data->AllowKey = c.allowKey;
    if (c.enumInput)
      f.data->EditExtras().Enums.Add("甲");
    f.BindCode(c.group, c.inputMode);
    EXPECT_EQ(f.rules.Kind(), c.kind) << c.what;
  }
}

TEST(CellEditing, InputBoxesAndLockedReportsTakeNoPickEditor) {
  CellEditFixture f;
  f.BindCode("HY");
  EXPECT_TRUE(UsesPickEditor(lib::ekCodeTree, true, *f.data));
  EXPECT_FALSE(UsesPickEditor(lib::ekCodeTree, false, *f.data));
  EXPECT_FALSE(UsesPickEditor(lib::ekMemo, true, *f.data));
  // The kind passed in is the tree that was accepted above, so the refusal comes from the cell's
  // input mode alone.
  for (std::uint8_t mode : {imCheckBoxes, imRadioButtons}) {
    f.data->CellEdit = std::make_unique<TCellEditInfo>();
    f.data->CellEdit->InputMode = mode;
    EXPECT_FALSE(UsesPickEditor(lib::ekCodeTree, true, *f.data)) << int(mode);
  }
}

TEST(CellEditing, SwitchFileReplacesTheGroupFromItsPeriodOn) {
  CellEditFakeCodes codes;
  const std::string folder = codes.ResourceFolder();
  EXPECT_EQ(CodeGroupInUse(folder, "HY", "202401"), "HY") << "no switch file";
  codes.Write(CodeGroupSwitchFileName,
              "[HY]\r\nNewCodeGroup=HY2\r\nUpdateBBQ=202401\r\n[XB]\r\nNewCodeGroup=HY2\r\n");
  // UpdateBBQ counts from its own period on: 202312 lies before 202401 and keeps HY, while 202401
  // and 202402 give HY2. The section XB names a new group but no period, so XB stays.
  const struct {
    const char *group, *bbq, *used;
  } cases[] = {
      {"HY", "202312", "HY"},  {"HY", "202401", "HY2"},
      {"HY", "202402", "HY2"}, {"XB", "202402", "XB"}, // no UpdateBBQ
      {"hy", "202402", "HY2"},                         // sections ignore ASCII case
  };
  for (const auto &c : cases)
    EXPECT_EQ(CodeGroupInUse(folder, c.group, c.bbq), c.used) << c.group << " " << c.bbq;
}

TEST(CellEditing, ChoicesOfLogicalFlatAndEnumeratedCells) {
  CellEditFixture f;
  f.data->DataType = dtLogical;
  f.data->LogicFormat = 1;
  f.rules.BindCell(f.main);
  // The false text comes first, so item 0 stands for F and item 1 for T. LogicFormat 1 selects
  // this pair; the combo test below uses the pair of the default format.
  EXPECT_EQ(f.rules.FillChoices().Items, (std::vector<std::string>{"假", "真"}));

  f.data->DataType = dtChar;
  f.data->CodeIndex = 0;
  f.BindCode("XB");
  TCellChoices flat = f.rules.FillChoices();
  EXPECT_FALSE(flat.Tree);
  EXPECT_EQ(flat.Items, (std::vector<std::string>{"1 男", "2 女"}));
  // Pointers are compared: the choices refer to the dictionary's own group object, not to a copy.
  EXPECT_EQ(flat.Group, f.codes.dictionary.LookupCodeGroup("XB"));

  CellEditFixture e;
  e.data->EnumInput = true;
  e.data->EditExtras().Enums.Add("甲");
  e.data->EditExtras().Enums.Add("乙");
  e.rules.BindCell(e.main);
  TCellChoices items = e.rules.FillChoices();
  EXPECT_EQ(items.Items, (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(items.Group, nullptr);
}

TEST(CellEditing, TreeChoicesTakeTheSubtreeRootAndTheSwitchedGroup) {
  CellEditFixture f;
  f.data->OnlyAcceptLeaf = true;
  f.data->CodeIndex = 1;
  // The root is found in two steps: HY gives the expression TOP(), and evaluating TOP() gives 01,
  // which becomes TopCode.
  f.codes.Roots["HY"] = "TOP()";
  f.codes.Results["TOP()"] = "01";
  f.BindCode("HY", imDropDownCheck);
  TCellChoices tree = f.rules.FillChoices();
  EXPECT_TRUE(tree.Tree);
  EXPECT_TRUE(tree.LeafOnly);
  EXPECT_TRUE(tree.CheckBoxes);
  EXPECT_EQ(tree.Column, 1);
  EXPECT_EQ(tree.TopCode, "01");
  EXPECT_EQ(tree.Report, "R1");
  EXPECT_EQ(tree.Cell, "A1");
  // One FillChoices evaluates the root once, on the cell's own report.
  EXPECT_EQ(f.codes.Evaluated, (std::vector<std::string>{"R1:TOP()"}));

  f.codes.Write(CodeGroupSwitchFileName, "[HY]\r\nNewCodeGroup=HY2\r\nUpdateBBQ=202401\r\n");
  f.BindCode("HY");
  // The period is still 202401, equal to UpdateBBQ, so HY2 answers. Moving the period back to
  // 202312 brings HY back on the next call.
  EXPECT_EQ(f.rules.FillChoices().Group, f.codes.dictionary.LookupCodeGroup("HY2"));
  f.task.Bbq = "202312";
  EXPECT_EQ(f.rules.FillChoices().Group, f.codes.dictionary.LookupCodeGroup("HY"));
}

TEST(CellEditing, MissingGroupRaisesItsName) {
  CellEditFixture f;
  // Binding a missing group raises nothing; the exception is due when the choices are filled.
  f.BindCode("NONE");
  try {
    f.rules.FillChoices();
    FAIL() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "不能打开代码组:NONE!");
  }
}

TEST(CellEditing, TypedTextChecks) {
  CellEditFixture f;
  f.data->DataType = dtNumeric;
  f.data->Len = 8;
  f.data->Dec = 2;
  f.rules.BindCell(f.main);
  // The check also judges unfinished input, so a text that is no number yet has to pass if it can
  // become one.
  EXPECT_TRUE(f.rules.AcceptsText("-")) << "a minus being typed";
  EXPECT_TRUE(f.rules.AcceptsText("12.5"));
  EXPECT_FALSE(f.rules.AcceptsText("12x"));

  CellEditFixture c;
  c.data->Len = 3;
  c.rules.BindCell(c.main);
  EXPECT_FALSE(c.rules.AcceptsText("ABCD"));
  EXPECT_EQ(c.rules.EditFieldSetup().MaxLength, 3);
  // Four characters exceed Len 3 and were refused above. Query mode lifts both the check and the
  // field's limit, which becomes 0.
  c.task.QueryMode = true;
  EXPECT_TRUE(c.rules.AcceptsText("ABCD")) << "query input takes any text";
  EXPECT_EQ(c.rules.EditFieldSetup().MaxLength, 0);
  EXPECT_EQ(c.rules.EditFieldSetup().BackColor, 0xFFFFFF);
}

TEST(CellEditing, ComboStateBecomesTheStoredValue) {
  CellEditFixture f;
  f.data->DataType = dtLogical;
  f.rules.BindCell(f.main);
  EXPECT_EQ(f.rules.ValueOfCombo("否", 0), "F");
  EXPECT_EQ(f.rules.ValueOfCombo("是", 1), "T");
  // Index -1 means that no item is chosen and stores an empty value. LogicalItemOf goes the other
  // way and gives -1 for a value it does not know.
  EXPECT_EQ(f.rules.ValueOfCombo("", -1), "");
  EXPECT_EQ(TRpEditorRules::LogicalItemOf("T"), 1);
  EXPECT_EQ(TRpEditorRules::LogicalItemOf("x"), -1);

  f.data->DataType = dtChar;
  f.BindCode("XB");
  EXPECT_EQ(f.rules.ValueOfCombo("2 女", 1), "2");
  // Set while the cell is still bound to XB: the enumeration wins, so the text is not cut at the
  // blank as it was just above.
  f.data->EnumInput = true;
  f.data->EditExtras().Enums.Add("2 女");
  EXPECT_EQ(f.rules.ValueOfCombo("2 女", 0), "2 女") << "enumerated items stay whole";
}

TEST(CellEditing, SearchKeepsCodesWhoseConditionHolds) {
  CellEditFixture f;
  f.BindCode("HY");
  f.rules.FillChoices();
  TCode *group = f.rules.CodeGroup();
  ASSERT_NE(group, nullptr);
  // The bare marker is replaced by the quoted code, so 0102 is asked as "0102"<>"0102" and gets F
  // from the evaluator below. The typed 01 occurs in 01, 0101 and 0102, which leaves two codes in
  // the result.
  group->GroupCondition = "@code<>\"0102\"";
  std::vector<std::string> asked;
  group->SetEvaluator([&](const std::string &report, const std::string &expression) {
    asked.push_back(report);
    return expression.find("\"0102\"<>") == 0 ? "F" : "T";
  });
  common::TStringMap found(";", "=");
  f.rules.SearchCodes("01", &found);
  EXPECT_EQ(found.GetCount(), 2);
  EXPECT_EQ(found.ValueOf("0101"), "种植");
  EXPECT_FALSE(found.HasName("0102"));
  EXPECT_EQ(asked.front(), "R1");
  f.rules.SearchCodes("01", nullptr); // no map: nothing happens
}

} // namespace
} // namespace taskmodel

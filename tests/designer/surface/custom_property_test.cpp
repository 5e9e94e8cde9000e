/*
 * Tests how sets of custom property declarations turn into text and back, and how storing them
 * changes a task that is open. The text tests need no task: they declare sets with Declare,
 * flatten them with Listed and compare the lists. The CustomPropertyTask tests build a two-report
 * task in a temporary folder, open it as a project, and then check which values, options and
 * modified marks are left after declarations or edited rows have been stored.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text/name_value_text.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/surface/custom_property.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::surface {
namespace {

// A declaration: level, name, caption, code group.
struct TDecl {
  const char *level, *name, *caption, *code;
};

// Appends in the given order to the list that the level word selects. The type is fixed at "C", so
// the saved text of each declared item carries a type line.
void Declare(TCustomPropery &props, const std::vector<TDecl> &decls) {
  for (const TDecl &d : decls) {
    auto item = std::make_unique<TPropertyItem>(d.name);
    item->SetCaption(d.caption);
    item->SetCodeGroup(d.code);
    item->SetType("C");
    props.Level(d.level)->Add(std::move(item));
  }
}

// Walks the levels in the fixed order cell, report, task, whatever order they were declared in, so
// two sets compare equal when each level holds the same items in the same order. One entry reads
// like "cell:hy|行业|HY|C".
std::vector<std::string> Listed(const TCustomPropery &props) {
  std::vector<std::string> out;
  for (const TPropertyItems *list : {&props.Cell, &props.Report, &props.Task})
    for (int i = 0; i < list->Count(); ++i) {
      const TPropertyItem &item = list->Items(i);
      out.push_back(item.LevelTag + ":" + item.Name + "|" + item.Caption() + "|" +
                    item.CodeGroup() + "|" + item.Type());
    }
  return out;
}

TEST(CustomPropertyText, DeclarationSetsReadBackAsWritten) {
  const std::vector<std::vector<TDecl>> sets = {
      {},
      {{"cell", "hy", "行业", "HY"}},
      {{"task", "t1", "任务一", ""}, {"report", "r1", "报表", "BB"}, {"cell", "c1", "表元", ""}},
      // Captions that the attribute text must quote.
      {{"report", "q", "他说\"好\"", ""}, {"report", "ml", "两\r\n行", ""}},
      {{"cell", "a", "", ""}, {"cell", "b", "二", ""}, {"cell", "c", "三", "C"}},
  };
  // The third set is declared task first, while the text is written cell first; the comparison
  // still holds because Listed orders by level.
  for (const std::vector<TDecl> &set : sets) {
    TCustomPropery written;
    Declare(written, set);
    const std::string text = written.SaveToText();
    SCOPED_TRACE(text);
    TCustomPropery read;
    read.LoadFromText(text);
    EXPECT_EQ(Listed(read), Listed(written));
    EXPECT_TRUE(read.Refused.empty());
    // Saving what was read must give the same text again, so quoting and line breaks inside
    // captions have to survive a full cycle and not just look right once.
    EXPECT_EQ(read.SaveToText(), text);
    TCustomPropery copy;
    copy.Assign(read);
    EXPECT_EQ(Listed(copy), Listed(written));
  }
  // The exact form of one declaration; nothing declared is no text.
  TCustomPropery one;
  // The empty report and task blocks are still written as soon as one level has a declaration, and
  // lines end in CR LF with none after the last mark.
  Declare(one, {{"cell", "hy", "行业", "HY"}});
  EXPECT_EQ(one.SaveToText(), "<customproperty>\r\n<cell>\r\n<property name=hy>\r\ncaption=行业\r\n"
                              "code=HY\r\ntype=C\r\n</property>\r\n</cell>\r\n<report>\r\n</report>"
                              "\r\n<task>\r\n</task>\r\n</customproperty>");
  EXPECT_EQ(TCustomPropery().SaveToText(), "");
}

TEST(CustomPropertyText, ReadingToleratesLayoutAndRefusesDamage) {
  TCustomPropery props;
  // Indented lines, a block opened with attributes, a quoted name, a
  // self-closing mark and lines outside every block.
  props.LoadFromText("junk\r\n  <cell level=1>\r\n <property name=\"甲\" x=1/>\r\ncaption=A\r\n"
                     "</property>\r\n<property name=B>\r\n</property>\r\n</cell>\r\n"
                     "<cellar>\r\n<task>\r\n<property name=b>\r\n</property>\r\n</task>");
  // The quotes and the closing slash are stripped from 甲, and the type stays empty because the
  // text has no type line. The cellar line does not count as a cell block and, being outside the
  // blocks, needs no closing mark. B and b may coexist because they belong to different levels.
  EXPECT_EQ(Listed(props), (std::vector<std::string>{"cell:甲|A||", "cell:B|||", "task:b|||"}));

  // A second name that differs only in case is refused by name.
  props.LoadFromText("<cell>\r\n<property name=Hy>\r\n</property>\r\n<property name=hY>\r\n"
                     "caption=x\r\n</property>\r\n</cell>");
  // Loading replaces what the object held: nothing of the first text is left. The refused item is
  // dropped together with its caption, and the earlier one stays as it was.
  EXPECT_EQ(Listed(props), (std::vector<std::string>{"cell:Hy|||"}));
  EXPECT_EQ(props.Refused, (std::vector<std::string>{"hY"}));

  // Each text lacks one closing mark, which the error message must name. In the last one the mark
  // is there but indented: opening lines may be indented, yet a closing mark counts only at the
  // start of its line.
  const struct {
    const char *text;
    const char *missing;
  } damaged[] = {
      {"<cell>\r\n<property name=a>\r\n</property>", "</cell>"},
      {"<report>\r\n<property name=a>\r\ncaption=x\r\n</report>", "</property>"},
      {"<task>\r\n<property name=a>\r\n</property>\r\n </task>", "</task>"},
  };
  for (const auto &d : damaged) {
    SCOPED_TRACE(d.text);
    TCustomPropery damagedProps;
    // Something is declared beforehand so that the empty list at the end proves that a failed load
    // also clears the old content.
    Declare(damagedProps, {{"cell", "old", "", ""}});
    try {
      damagedProps.LoadFromText(d.text);
      ADD_FAILURE() << "no error";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, std::string(CustomPropertyDamagedText) + d.missing);
    }
    EXPECT_TRUE(Listed(damagedProps).empty());
  }
}

TEST(CustomPropertyText, NamesTheTextCannotCarryAreRefused) {
  // An empty fault text means the name is accepted. Characters outside ASCII, the underscore and
  // the dot pass; a space, tab, quote, greater-than sign, equals sign or semicolon spoils a name.
  for (const char *good : {"hy", "行业代码", "a_1", "A.b"})
    EXPECT_EQ(CustomPropertyNameFault(good), "") << good;
  for (const char *bad : {"a b", "a>b", "a=b", "a;b", "a\"b", "a\tb"})
    EXPECT_EQ(CustomPropertyNameFault(bad), CustomPropertyBadNameText) << bad;
}

class CustomPropertyTask : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("designer_surface_tests"); }

  // Builds a task with the reports XXB and B1 on disk and opens it. The folder is passed with a
  // trailing backslash. The check is an EXPECT because a GoogleTest ASSERT cannot be used in a
  // function that returns a value.
  std::unique_ptr<model::TRpProject> OpenTask() {
    samples::builder::BuiltTask built;
    built.name = "CUST";
    built.caption = "自定义";
    for (const char *name : {"XXB", "B1"}) {
      samples::builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.rows.push_back({"项目"});
      built.reports.push_back(report);
    }
    const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), built);
    auto task = std::make_unique<model::TRpProject>();
    EXPECT_TRUE(task->OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    return task;
  }

  // Owned by the fixture, so the folder outlives the project, which is a local of the test body.
  testsupport::TempDir dir;
};

TEST_F(CustomPropertyTask, RemovedDeclarationsTakeTheirValuesAlong) {
  auto task = OpenTask();
  ASSERT_EQ(task->SheetCount(), 2);
  TCustomPropery props;
  Declare(props, {{"cell", "keep", "", ""},
                  {"cell", "gone", "", ""},
                  {"report", "rgone", "", ""},
                  {"task", "tgone", "", ""},
                  {"task", "tkeep", "", ""}});
  StoreTaskDeclarations(*task, props);
  // The values go to the second sheet, so the first one stays without values for the check of the
  // modified marks below.
  model::TRPForm &sheet = *task->Sheet(1);
  taskmodel::TMainCell &main = *sheet.Grid().Cell(1, 1)->Main();
  ::common::SetParamValue(main.EditPropertyText(), "keep", "1");
  ::common::SetParamValue(main.EditPropertyText(), "GONE", "2");
  // Report and task values are set through the sheet, like the cell values above. GONE was written
  // in another case than its declaration and must still be removed with it.
  SetExtensionValue(sheet, ReportLevel, "rgone", "3");
  SetExtensionValue(sheet, TaskLevel, "tgone", "4");
  SetExtensionValue(sheet, TaskLevel, "tkeep", "5");
  // The marks are cleared here so that those found later can only come from storing the smaller
  // set.
  for (int s = 0; s < task->SheetCount(); ++s)
    task->Sheet(s)->SetModified(false);
  task->Modified = false;

  TCustomPropery fewer;
  Declare(fewer, {{"cell", "keep", "", ""}, {"task", "tkeep", "", ""}});
  // The names missing from this set, one or two per level, lose their stored values; keep and
  // tkeep are declared in both sets and hold theirs.
  StoreTaskDeclarations(*task, fewer);
  std::string value;
  EXPECT_TRUE(::common::GetParamValue(main.PropertyText(), "keep", value));
  EXPECT_FALSE(::common::GetParamValue(main.PropertyText(), "gone", value));
  EXPECT_EQ(ExtensionValue(sheet, ReportLevel, "rgone"), "");
  EXPECT_EQ(ExtensionValue(sheet, TaskLevel, "tgone"), "");
  EXPECT_EQ(ExtensionValue(sheet, TaskLevel, "tkeep"), "5");
  // Every sheet is marked, also one without values.
  EXPECT_TRUE(task->Sheet(0)->Modified());
  EXPECT_TRUE(sheet.Modified());
  EXPECT_TRUE(task->Modified);
  // The option carries the text; an empty set an empty option.
  EXPECT_EQ(::common::FetchParamValue(task->Options().Build(), CustomPropertyOption),
            fewer.SaveToText());
  StoreTaskDeclarations(*task, TCustomPropery());
  // Starts non-empty, so the empty string below must come from the lookup. The option itself is
  // still present after an empty set is stored; it just has no text.
  std::string stored = "x";
  EXPECT_TRUE(::common::GetParamValue(task->Options().Build(), CustomPropertyOption, stored));
  EXPECT_EQ(stored, "");
}

TEST_F(CustomPropertyTask, ExtensionRowsStoreCodesAndChangedValuesOnly) {
  auto task = OpenTask();
  {
    // The inner scope closes the stream, so the code file is completely on disk before
    // ExtensionRows looks for it.
    std::ofstream out(fs::ToNative(task->CodeFolder() + "HY.COD"), std::ios::binary);
    out << testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}, {"02", {"工业"}}});
  }
  TCustomPropery props;
  // The report declarations cover a code group with a file, none at all, and one whose file does
  // not exist.
  Declare(props, {{"report", "hy", "行业", "HY"},
                  {"report", "memo", "备注", ""},
                  {"report", "nolist", "无", "MISSING"},
                  {"task", "t", "任务", ""}});
  model::TRPForm &sheet = *task->Sheet(1);
  SetExtensionValue(sheet, ReportLevel, "memo", "旧");
  std::vector<TExtensionRow> rows = ExtensionRows(sheet, ReportLevel, props);
  ASSERT_EQ(rows.size(), 3u);
  // A code group makes the row a choice list of "code name" entries joined by commas; without one
  // the row is free text. A missing code file gives an empty list and no error.
  EXPECT_EQ(rows[0].Type, "ENUMLIST");
  EXPECT_EQ(rows[0].List, "01 农业,02 工业");
  EXPECT_EQ(rows[1].Type, "STRING");
  EXPECT_EQ(rows[1].Value, "旧");
  EXPECT_EQ(rows[2].List, "");
  // The row holds the whole choice, but what gets stored is its code: "02 工业" ends up as "02".
  rows[0].Value = "02 工业";
  rows[0].Changed = true;
  rows[1].Value = "新"; // not marked changed: stays
  rows[2].Value = "  "; // an empty choice is skipped
  rows[2].Changed = true;
  StoreExtensionRows(sheet, ReportLevel, props, rows);
  EXPECT_EQ(ExtensionValue(sheet, ReportLevel, "hy"), "02");
  EXPECT_EQ(ExtensionValue(sheet, ReportLevel, "memo"), "旧");
  // The blank choice must not even leave an entry with an empty value, hence the lookup by name
  // has to fail.
  std::string missing;
  EXPECT_FALSE(::common::GetParamValue(sheet.Report().AddProps, "nolist", missing));

  std::vector<TExtensionRow> taskRows = ExtensionRows(sheet, TaskLevel, props);
  ASSERT_EQ(taskRows.size(), 1u);
  // The semicolon separates pairs in name-value text, so this value checks that it comes back
  // whole and is not cut at 值. Task values land in the options of the task, although the rows were
  // stored through a sheet.
  taskRows[0].Value = "值;带分号";
  taskRows[0].Changed = true;
  StoreExtensionRows(sheet, TaskLevel, props, taskRows);
  EXPECT_EQ(task->Options().ExtraProps.ValueOf("t"), "值;带分号");
}

} // namespace
} // namespace designer::surface

// The designer's side of analysis areas and lists that needs no compiler:
// macro expansion and placeholder coding, copies of areas and linked
// objects, the sort-indicator check, names of new lists, and damaged
// records refused by the one reader both programs share.
#include "designer/model/analysis_areas.h"
#include "designer/model/analysis_lists.h"

#include <gtest/gtest.h>

#include "analysis/areas/fxq_area.h"
#include "analysis/lists/list_segments.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task_files/task_report_groups.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model {
namespace {

// Exercises the designer's helpers for analysis areas, lists and query options against the
// taskmodel objects that store them. Typically an object is built by hand, sent through a helper
// or a write and read pair, and compared as text or bytes. The DesignerLists tests share a two-row
// sheet that SetUp builds anew for each test. Damaged streams are good ones cut short at the end.
// Macros keeps the order of its items, on which one-pass expansion depends.
taskmodel::TFXQMacros Macros(std::initializer_list<std::pair<const char *, const char *>> items) {
  taskmodel::TFXQMacros macros;
  for (const auto &[name, exp] : items)
    macros.push_back({name, exp, ""});
  return macros;
}

TEST(DesignerAreaMacros, ExpandCodeAndDecodeAsTheAreaPagesNeed) {
  // Replacements are bracketed, so a product applies to the whole macro: "$lx*2" becomes
  // "(A1+$Ly)*2" and then, as Ly comes later in the list, "(A1+(B2))*2". Names match without
  // regard to case.
  const taskmodel::TFXQMacros chain = Macros({{"Lx", "A1+$Ly"}, {"Ly", "B2"}});
  const taskmodel::TFXQMacros back = Macros({{"Lx", "A1"}, {"Ly", "$Lx+1"}});
  // One pass: a macro naming a later one is expanded with it, one naming
  // an earlier one is not.
  EXPECT_EQ(ExpandFxqMacros("$lx*2", &chain), "(A1+(B2))*2");
  // Lx has had its turn by the time Ly puts "$Lx" into the text, so it stays unexpanded inside the
  // brackets.
  EXPECT_EQ(ExpandFxqMacros("$Ly", &back), "($Lx+1)");
  EXPECT_EQ(ExpandFxqMacros("$lx", nullptr), "$lx");

  const taskmodel::TFXQMacros one = Macros({{"Lx", "A1"}});
  // Indicators and macros are told apart by where they fall around AreaPlaceholderBase: the first
  // indicator becomes the base minus 1, the first macro the base itself.
  const std::string coded = EncodeAreaRefs("$z1+$Lx", &one, 1);
  EXPECT_EQ(coded,
            std::to_string(AreaPlaceholderBase - 1) + "+" + std::to_string(AreaPlaceholderBase));
  EXPECT_EQ(DecodeAreaRefs(coded, &one, 1), "$z1+$Lx");
  // Ten indicators: "$z10" survives the round trip beside "$z1".
  EXPECT_EQ(DecodeAreaRefs(EncodeAreaRefs("$z1+$Z10", nullptr, 10), nullptr, 10), "$z1+$z10");

  // An empty error means that nothing may be thrown. If expected is empty as well, the exact text
  // is left open and need just keep a "$".
  struct Case {
    const char *name, *text, *expected, *error;
  } cases[] = {
      {"A", "$B+1", "", "宏A出现循环引用:$B+1"},
      {"S", "$T*2", "((C3)+1)*2", ""},
      // A "$" that no macro replaces, or a circle not through the macro
      // expanded, ends after the bounded passes and is left to the
      // compiler.
      {"S", "$Q+$z1", "$Q+$Z1", ""},
      {"S", "$M", "", ""},
  };
  // A and B form a circle through A, the macro being expanded, which raises the exception; M and N
  // circle between themselves. "$T*2" goes by way of "($U+1)*2" to "((C3)+1)*2".
  const taskmodel::TFXQMacros macros =
      Macros({{"A", "$B+1"}, {"B", "$A*2"}, {"T", "$U+1"}, {"U", "C3"}, {"M", "$N"}, {"N", "$M"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const std::string out = analysis::ExpandMacroFormula(c.name, c.text, macros);
      EXPECT_EQ(c.error, std::string());
      if (*c.expected)
        EXPECT_EQ(out, c.expected);
      else
        EXPECT_NE(out.find('$'), std::string::npos);
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.error);
    }
  }
}

TEST(DesignerAreas, CopiesKeepEverythingAndDamagedRecordsChangeNothing) {
  taskmodel::TReport sheet(nullptr);
  sheet.SetGridSize(4, 5);
  taskmodel::TFXQ area(&sheet, nullptr);
  // Left, top, right, bottom, counted from 1, hence the width 4-2+1 = 3 and the height 3-2+1 = 2.
  // CellAt counts from 0, so the corner is CellAt(1, 1) and offset 1, 2 lands on CellAt(2, 3).
  area.FxqRect = {2, 2, 4, 3};
  area.RowisCondition = false;
  area.CalcConditions.Add("A1>0");
  area.AddIndicator("B2", taskmodel::cmMax).ZbCondition = "B3>1";
  area.AddIndicator("$z1*2", taskmodel::cmPercent);
  area.exprpf = "MX";
  area.DeaultOption = false;
  const auto copy = CloneArea(area, &sheet, nullptr);
  EXPECT_EQ(taskmodel::AreaText(*copy), taskmodel::AreaText(area));
  EXPECT_EQ(AreaWidth(area), 3);
  EXPECT_EQ(AreaHeight(area), 2);
  // Indicators run down the rows when the conditions are columns.
  EXPECT_EQ(AreaCellAtOffset(sheet, area, 1, 2), sheet.CellAt(2, 3));
  EXPECT_EQ(AreaCellAtOffset(sheet, area, 5, 0), nullptr);

  const std::string text = taskmodel::AreaText(area);
  rtl::TMemoryStream stream;
  area.WriteToStream(stream);
  std::string bytes = stream.DataString();
  bytes.resize(bytes.size() - 4);
  taskmodel::TFXQ kept(&sheet, nullptr);
  // Filling kept first means an area emptied by the failed read would show in the text comparison.
  AssignArea(kept, area);
  rtl::TMemoryStream damaged(bytes);
  EXPECT_THROW(kept.ReadFromStream(damaged), rtl::EReadError);
  EXPECT_EQ(taskmodel::AreaText(kept), text);
}

// A list sheet: captions in row 1, data cells in row 2 with indicators;
// C2 is the row-number column, D2 groups.
class DesignerLists : public testing::ModelTest {
protected:
  // Builds by hand what reading a sheet would give, so the cells are bound to their main cells
  // before labels and linked objects go in.
  void SetUp() override {
    ModelTest::SetUp();
    sheet.SetGridSize(2, 4);
    // As reading binds them.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c)
        sheet.CellAt(r, c)->CoveringMainCell = sheet.CellAt(r, c)->MainCell();
    const char *captions[] = {"名称", "收入", "行次", "分组"};
    for (int c = 0; c < 4; ++c) {
      taskmodel::TMainCell *label = sheet.CellAt(0, c)->MainCell();
      label->Kind = taskmodel::ckText;
      label->Text = captions[c];
      taskmodel::TDataCell *data = sheet.CellAt(1, c)->MainCell()->DataCell();
      if (c == 3) {
        data->LinkedObject = std::make_unique<taskmodel::TGroupDefCell>();
        continue;
      }
      auto zb = std::make_unique<taskmodel::TZb>();
      // The names point to row 3 of MX while the cells stand in row 2 here: for c = 1 the
      // indicator MX->B3 sits in B2.
      zb->Name = std::string("MX->") + static_cast<char>('A' + c) + "3";
      data->LinkedObject = std::move(zb);
    }
    // C2 is the one cell here given a detail name, and the sort check refuses it as a sort
    // indicator.
    sheet.CellAt(1, 2)->MainCell()->DataCell()->DetailName = "行次";
  }
  taskmodel::TReport sheet{nullptr};
};

TEST_F(DesignerLists, SortIndicatorsAreTheirCellsAndRefusedWhenTheyCannotSort) {
  // SetUp gives the indicators no caption, so "收入" must come from the label in row 1 above B2.
  const auto indicators = RefreshIndicators(sheet);
  ASSERT_EQ(indicators.size(), 3u);
  EXPECT_EQ(indicators[1].first, "MX->B3");
  EXPECT_EQ(indicators[1].second->Caption, "收入");
  // The cells come in sheet order and without NONE: "MX->B3;MX->A3" gives "A2;B2". The message is
  // empty where the sort is accepted, an empty sort included.
  struct Case {
    const char *sort, *cells, *message;
  } cases[] = {
      {"NONE;MX->B3", "B2", ""},
      {"MX->B3;MX->A3", "A2;B2", ""},
      {"MX->C3", "C2", "非法排序指标:C2!\r\n行次不能参加排序!"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sort);
    EXPECT_EQ(SortZbNamesToCells(sheet, c.sort), c.cells);
    std::string message;
    EXPECT_EQ(CheckSortIndicators(sheet, c.sort, message), *c.message == 0);
    EXPECT_EQ(message, c.message);
  }
  std::string message;
  // The sheet has four columns, so 4 is the last start column accepted and 5 the first refused.
  EXPECT_TRUE(CheckStartColumn(sheet, 4, message));
  EXPECT_FALSE(CheckStartColumn(sheet, 5, message));
  EXPECT_EQ(message, StartColumnIllegalText);
}

TEST_F(DesignerLists, LinkedObjectsCopyAndGroupingsKeepTheirLevels) {
  // A method the table does not know shows as "求和" and stays stored.
  taskmodel::TZb method;
  method.ReadMethod("method=9");
  EXPECT_EQ(ZbMethodNames[ShownZbMethod(method)], std::string("求和"));
  EXPECT_EQ(method.Method, 9);
  EXPECT_EQ(ZbMethodIndex("标准差"), 7);
  EXPECT_EQ(ZbMethodIndex("众数"), 0);

  taskmodel::TSubCodeFloatZb floating;
  floating.Basis.zzexp = "LEFTID(4)";
  floating.Display.zzexp = "NAME()";
  floating.CodeGroup = "HY";
  floating.CodeFormat = 2;
  floating.NeedSort = true;
  floating.SortKey = 3;
  const auto copy = CloneLinkObj(floating);
  auto *same = dynamic_cast<taskmodel::TSubCodeFloatZb *>(copy.get());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->Display.zzexp, "NAME()");
  EXPECT_EQ(same->CodeGroup, "HY");
  EXPECT_EQ(same->CodeFormat, 2);
  EXPECT_TRUE(same->NeedSort);
  EXPECT_EQ(same->SortKey, 3);
  // A blank or non-numeric argument gives length 6, while an explicit 0 stays 0. Without LEFTID
  // the length is also 0, so LeftId has to be looked at first.
  struct LeftCase {
    const char *basis;
    bool leftId;
    int length;
  } lefts[] = {{"LEFTID(4)", true, 4},
               {"leftid( )", true, 6},
               {"LEFTID(0)", true, 0},
               {"LEFTID(x)", true, 6},
               {"ID()", false, 0}};
  for (const LeftCase &c : lefts) {
    floating.Basis.zzexp = c.basis;
    EXPECT_EQ(ParseLeftId(floating).LeftId, c.leftId) << c.basis;
    EXPECT_EQ(ParseLeftId(floating).Length, c.length) << c.basis;
  }

  taskmodel::TGroupDefCell group;
  group.CodeGroup = "HY";
  group.next = std::make_unique<taskmodel::TGroupDefCell>();
  group.next->CodeGroup = "DQ";
  group.next->Grouptype = taskmodel::gt_numfields;
  std::string message;
  // On success the text goes into Fields, where ParseDataBlocks finds two blocks. 100 lies in
  // neither, as both brackets next to it are round, and "~" as the upper end is read as 1E101.
  ASSERT_TRUE(SetNumericSegments(*group.next, "[0,100)(100,~]", message));
  const auto blocks = analysis::ParseDataBlocks(group.next->Fields);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[0].LowClosed);
  EXPECT_FALSE(blocks[0].HighClosed);
  EXPECT_EQ(blocks[1].High, 1E101);
  EXPECT_TRUE(blocks[1].HighClosed);
  // The missing closing bracket is refused and the segments set earlier stay in Fields.
  EXPECT_FALSE(SetNumericSegments(*group.next, "(5", message));
  EXPECT_EQ(message, "(不匹配!");
  EXPECT_EQ(group.next->Fields, "[0,100)(100,~]");

  taskmodel::TGroupDefCell read;
  read.LoadFromText(group.SaveToText());
  ASSERT_NE(read.NextLevel(), nullptr);
  EXPECT_EQ(read.NextLevel()->CodeGroup, "DQ");
  EXPECT_EQ(read.NextLevel()->Fields, "[0,100)(100,~]");
  const auto cloned = CloneLinkObj(group);
  EXPECT_EQ(dynamic_cast<taskmodel::TGroupDefCell &>(*cloned).SaveToText(), group.SaveToText());

  // A horizontal list's record cut short leaves the list as it was.
  taskmodel::THoriList hori(&sheet, nullptr);
  hori.KeyCell = "C2";
  hori.SortZbs = "MX->B3";
  rtl::TMemoryStream stream;
  hori.WriteToStream(stream);
  std::string bytes = stream.DataString();
  bytes.resize(bytes.size() - 3);
  taskmodel::THoriList kept(&sheet, nullptr);
  rtl::TMemoryStream damaged(bytes);
  EXPECT_THROW(kept.ReadFromStream(damaged), rtl::EReadError);
  // kept was newly made, so these are the constructor's values; both differ from hori's, and a
  // field taken over before the error would show.
  EXPECT_EQ(kept.KeyCell, "B1");
  EXPECT_EQ(kept.SortZbs, "");
}

TEST_F(DesignerLists, NewListsTakeTheFirstFreeNumber) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  // Numbers 1 and 3 are taken, so the gap at 2 is filled instead of going on to 4.
  task.Sheet(1)->Report().DetailName = "清单列表1";
  task.Sheet(2)->Report().DetailName = "清单列表3";
  EXPECT_EQ(DefaultListName(task, ""), "清单列表2");
  EXPECT_EQ(DefaultListName(task, "收入清单"), "收入清单");
}

TEST(DesignerReportGroups, OptionsTravelAsTextAndGroupsAsTheTaskFileHoldsThem) {
  taskmodel::TRpfGroup group("季度分析");
  taskmodel::TQueryOption &query = *group.Option(2);
  // static_cast checks nothing at run time: this relies on slot 3 being created as a
  // TListQueryOption.
  auto &list = static_cast<taskmodel::TListQueryOption &>(*group.Option(3));
  // A new option writes nothing but its current-period switch.
  EXPECT_EQ(taskmodel::QueryOptionText(*group.Option(5)).find("FromBBQ"), std::string::npos);
  list.FromBBQ = "202401--";
  list.ToBBQ = "202412--";
  list.CurrentBBQ = 0;
  // The second text holds a control byte, which the text form has to carry unchanged.
  list.Filter = {"FIX->B2>0", "L\x01code"};
  list.QueryType = 2;
  taskmodel::TListQueryOption read(&group, 3);
  taskmodel::LoadQueryOptionText(read, taskmodel::QueryOptionText(list));
  EXPECT_EQ(read.FromBBQ, "202401--");
  EXPECT_EQ(read.ToBBQ, "202412--");
  EXPECT_FALSE(read.UsesCurrentBbq());
  EXPECT_EQ(read.Filter.zzexp, "FIX->B2>0");
  EXPECT_EQ(read.Filter.hzexp, "L\x01code");
  EXPECT_EQ(read.QueryType, 2);
  taskmodel::LoadQueryOptionText(query, taskmodel::QueryOptionText(query));
  EXPECT_TRUE(query.UsesCurrentBbq());

  // The task file's form: written and read back byte for byte; cut short,
  // the list is left as it was.
  taskmodel::TRpfGroupList groups;
  groups.push_back(std::make_unique<taskmodel::TRpfGroup>("季度分析"));
  taskmodel::LoadQueryOptionText(*groups[0]->Option(3), taskmodel::QueryOptionText(list));
  rtl::TMemoryStream stream;
  taskmodel::WriteRpfGroups(stream, groups);
  const std::string bytes = stream.DataString();
  taskmodel::TRpfGroupList again;
  rtl::TMemoryStream whole(bytes);
  taskmodel::ReadRpfGroups(whole, nullptr, again);
  ASSERT_EQ(again.size(), 1u);
  rtl::TMemoryStream rewritten;
  taskmodel::WriteRpfGroups(rewritten, again);
  // Comparing whole streams covers whatever the format writes, beyond the fields checked one by
  // one above.
  EXPECT_EQ(rewritten.DataString(), bytes);
  taskmodel::TRpfGroupList damaged;
  rtl::TMemoryStream cut(bytes.substr(0, bytes.size() - 2));
  EXPECT_THROW(taskmodel::ReadRpfGroups(cut, nullptr, damaged), rtl::EReadError);
  EXPECT_TRUE(damaged.empty());
}

} // namespace
} // namespace designer::model

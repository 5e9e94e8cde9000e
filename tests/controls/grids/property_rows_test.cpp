/*
 * Tests the model behind a property grid: rows named by dotted paths that fold like a tree, with
 * typed values and a check before a change is accepted. Each row keeps its value in separate
 * shown, accepted and checked columns, and an edit passes from the shown one to the others once
 * the handler agrees. Leaving a row runs the same check again, so moving the selection can fail.
 * Names are looked up without regard to case. Rendering rules such as colours and fold box
 * positions are tested as static or free functions.
 */
#include "controls/grids/property_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

using namespace controls;

// Goes by PropCount, because an empty model still has one blank row that RowCount counts.
std::vector<bool> Shown(const TPropertyRows &rows) {
  std::vector<bool> shown;
  for (int row = 0; row < rows.PropCount(); ++row)
    shown.push_back(!rows.RowHidden(row));
  return shown;
}

TEST(PropertyRows, FoldingKeepsGrandchildrenOfAFoldedParentHidden) {
  TPropertyRows rows;
  for (const char *name : {"A", "A.B", "A.B.C", "A.B.C.D"})
    rows.AddProperty(name, name, "", "", "", "");
  // Rows start folded, so only the top level shows. The level is the number of dots in the name,
  // which makes "A.B.C.D" level 3.
  EXPECT_EQ(Shown(rows), (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(rows.HasChildren("A.B.C"));
  EXPECT_FALSE(rows.HasChildren("A.B.C.D"));
  EXPECT_EQ(rows.Level(3), 3);

  struct Step {
    int row;
    std::vector<bool> shown;
  };
  // The steps run in order on the same rows, and each expected list depends on the toggles before
  // it. The last one shows that folding A did not forget the state of A.B.
  const Step steps[] = {
      {0, {true, true, false, false}},  // unfold A
      {1, {true, true, true, false}},   // unfold A.B
      {2, {true, true, true, true}},    // unfold A.B.C
      {1, {true, true, false, false}},  // fold A.B
      {0, {true, false, false, false}}, // fold A
      {0, {true, true, false, false}},  // unfold A: A.B is still folded
  };
  for (const Step &step : steps) {
    rows.ToggleExpand(step.row);
    EXPECT_EQ(Shown(rows), step.shown) << "after toggling row " << step.row;
  }
  EXPECT_TRUE(rows.IsExpanded("a"));
  EXPECT_FALSE(rows.IsExpanded("A.B"));
  EXPECT_EQ(rows.GetAttributes("A.B"), "type=;hasChildren=true;expended=false");
}

TEST(PropertyRows, SiblingsOfAFoldedBranchShowWhenTheParentUnfolds) {
  TPropertyRows rows;
  for (const char *name : {"Font", "Font.Name", "Font.Name.Ext", "Font.Size"})
    rows.AddProperty(name, name, "", "", "", "");
  rows.ToggleExpand(0);
  // Font.Name stays folded and hides only its own child. Font.Size comes after that child but
  // belongs to Font, so the hiding has to end with the branch.
  EXPECT_EQ(Shown(rows), (std::vector<bool>{true, true, false, true}));
}

TEST(PropertyRows, DuplicateNameIsRefusedWithTheNameAndTheSecondCaption) {
  TPropertyRows rows;
  rows.AddProperty("字体", "addprops.Font", "", "", "", "");
  try {
    // Names clash even when only their case differs. The message drops the prefix "addprops." in
    // the second attempt, but this upper-case spelling is shown in full.
    rows.AddProperty("字体名", "ADDPROPS.FONT", "", "", "", "");
    FAIL() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "属性重复\r\n属性名：ADDPROPS.FONT\r\n属性中文名：字体名");
  }
  try {
    rows.AddProperty("字体名", "addprops.Font", "", "", "", "");
    FAIL() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "属性重复\r\n属性名：Font\r\n属性中文名：字体名");
  }
  // Both refusals happened without leaving a partly added row behind.
  EXPECT_EQ(rows.PropCount(), 1);
}

TEST(PropertyRows, AddedRowKeepsEveryColumn) {
  TPropertyRows rows;
  rows.AddProperty("宽度", "Width", "integer", "12", "a,b", "extra");
  // The value 12 appears three times, as the shown, accepted and checked copies. The type is
  // stored twice, by itself and inside the attribute text.
  const std::vector<std::string> expected = {"宽度", "12",           "Width", "12", "integer",
                                             "a,b",  "type=integer", "extra", "12"};
  for (int col = 0; col < kPropColumnCount; ++col)
    EXPECT_EQ(rows.Cells(col, 0), expected[static_cast<std::size_t>(col)]) << col;
  rows.Clear();
  EXPECT_EQ(rows.PropCount(), 0);
  // Clear leaves one blank row, so PropCount and not RowCount tells whether there are properties.
  // The next AddProperty reuses that row and must not pick up the old "extra".
  EXPECT_EQ(rows.RowCount(), 1);
  EXPECT_EQ(rows.Cells(pcCaption, 0), "");
  EXPECT_EQ(rows.FindRow("Width"), -1);
  rows.AddProperty("高度", "Height", "", "", "", "");
  EXPECT_EQ(rows.Cells(pcExtra, 0), "");
}

TEST(PropertyRows, ValuesReadOnlyAndOptionIndexes) {
  TPropertyRows rows;
  rows.AddProperty("可见", "Visible", "boolean", "是", "否,是", "");
  // Options are comma separated. Quotes keep a comma inside an option, and a doubled quote inside
  // them stands for one, so this text holds three options.
  rows.AddProperty("对齐", "Align", "enum", "b,c", "a,\"b,c\",\"say \"\"hi\"\"\"", "");
  rows.AddProperty("其他", "Other", "enum", "x", "a,b", "");
  EXPECT_EQ(rows.GetValueIndex("visible"), "1");
  EXPECT_EQ(rows.GetValueIndexNumber("Align"), 1);
  EXPECT_EQ(rows.Options(1), (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
  EXPECT_EQ(rows.GetValueIndex("Other"), "-1"); // not among the options
  EXPECT_EQ(rows.GetValueIndex("Missing"), "-1");
  EXPECT_EQ(rows.GetValue("Missing"), "");

  rows.SetValue("Visible", "否");
  // SetValue updates the accepted and checked copies at once, with no CommitValue needed.
  EXPECT_EQ(rows.Cells(pcAccepted, 0), "否");
  EXPECT_EQ(rows.Cells(pcChecked, 0), "否");
  rows.SetValue("Missing", "x"); // nothing happens

  rows.SetReadOnly("Align", true);
  EXPECT_TRUE(rows.IsReadOnly("Align"));
  rows.SetReadOnly("Align", false);
  // Turning read-only off brings back the type the row had before, so it must be remembered while
  // the row is locked.
  EXPECT_EQ(rows.Cells(pcEditType, 1), "enum");
  EXPECT_FALSE(rows.IsReadOnly("Missing"));
  EXPECT_EQ(TPropertyRows::ParentName("a.b.c"), "a.b");
  EXPECT_EQ(TPropertyRows::ParentName("abc"), "");
}

TEST(PropertyRows, ChangeCheckAcceptsRefusesAndOffersAgain) {
  TPropertyRows rows;
  rows.AddProperty("宽度", "Width", "integer", "10", "", "");
  rows.AddProperty("高度", "Height", "integer", "20", "", "");
  std::vector<std::string> asked;
  bool refuse = false;
  // Both value and canChange are references: the handler answers through them, and refuse can be
  // switched between calls.
  rows.OnValueChanged = [&](const std::string &name, std::string &value, bool &canChange) {
    asked.push_back(name + "=" + value);
    canChange = !refuse;
  };
  rows.SelectCell(1, 0);
  const std::string unchanged = "10";
  rows.CommitValue(&unchanged);
  EXPECT_TRUE(asked.empty()); // Enter on an unchanged value

  refuse = true;
  const std::string edited = "11";
  rows.CommitValue(&edited);
  EXPECT_EQ(asked, (std::vector<std::string>{"Width=11"}));
  // After a refusal the copies differ: 11 is shown and 10 is still accepted. That difference is
  // what makes SelectCell ask again before it leaves the row.
  EXPECT_EQ(rows.GetValue("Width"), "11"); // stays shown
  EXPECT_EQ(rows.Cells(pcAccepted, 0), "10");
  EXPECT_FALSE(rows.SelectCell(1, 1)); // offered again when leaving, refused again
  EXPECT_EQ(rows.Row(), 0);
  EXPECT_EQ(asked.size(), 2u);

  refuse = false;
  // Leaving the row asks a third time. Now the handler agrees, so 11 is accepted first and the
  // selection moves after that.
  EXPECT_TRUE(rows.SelectCell(1, 1));
  EXPECT_EQ(rows.Cells(pcAccepted, 0), "11");
  EXPECT_EQ(rows.Row(), 1);

  // The handler may put its own value in place.
  rows.OnValueChanged = [](const std::string &, std::string &value, bool &) { value = "30"; };
  const std::string typed = "25";
  rows.CommitValue(&typed);
  EXPECT_EQ(rows.GetValue("Height"), "30");
  EXPECT_EQ(rows.Cells(pcAccepted, 1), "30");
}

TEST(PropertyRows, WithoutAHandlerTheShownValueIsAccepted) {
  TPropertyRows rows;
  rows.CommitValue(nullptr); // no rows: nothing
  rows.AddProperty("宽度", "Width", "", "1", "", "");
  rows.SetCurValue("2");
  // A null pointer means that no editor text is supplied, and the value already shown is
  // committed, here the "2" from SetCurValue.
  rows.CommitValue(nullptr);
  EXPECT_EQ(rows.Cells(pcAccepted, 0), "2");
  EXPECT_EQ(rows.Cells(pcChecked, 0), "2");
}

TEST(PropertyRows, CaptionClickSelectsTheValueCellAndArrowsSkipHiddenRows) {
  TPropertyRows rows;
  for (const char *name : {"A", "A.B", "A.C", "D"})
    rows.AddProperty(name, name, "", "", "", "");
  // A false result does not always mean that the selection stayed. A click on the caption column
  // is turned down as such, but the value cell of the same row becomes current.
  EXPECT_FALSE(rows.SelectCell(0, 3));
  EXPECT_EQ(rows.Row(), 3);
  EXPECT_EQ(rows.Col(), 1);
  EXPECT_EQ(rows.NextShownRow(3, -1), 0); // A.B and A.C are folded
  EXPECT_EQ(rows.NextShownRow(0, -1), 0); // not beyond the first row
  // With no shown row in that direction the starting row is returned, so a caller never gets an
  // index outside the rows.
  EXPECT_EQ(rows.NextShownRow(3, 1), 3);
  rows.ToggleExpand(0);
  EXPECT_EQ(rows.NextShownRow(3, -1), 2);
}

TEST(PropertyRows, EditingTypes) {
  using enum TEditStyle;
  struct Case {
    const char *type;
    TEditStyle style;
    bool readOnly;
    TTyping typing;
    bool swatch;
  };
  // Type names match in any case. Style and ReadOnly are independent: boolean and enum both have a
  // pick list, but only boolean is read-only.
  const Case cases[] = {
      {"colorenum", esPickList, false, TTyping::Free, true},
      {"Color", esEllipsis, true, TTyping::Digits, true},
      {"custom", esEllipsis, true, TTyping::Free, false},
      {"BOOLEAN", esPickList, true, TTyping::Free, false},
      {"enum", esPickList, false, TTyping::Free, false},
      {"enumlist", esPickList, true, TTyping::Free, false},
      {"readonly", esSimple, true, TTyping::Free, false},
      {"integer", esSimple, false, TTyping::Digits, false},
      {"float", esSimple, false, TTyping::Decimal, false},
      {"text", esSimple, false, TTyping::Free, false},
  };
  for (const Case &c : cases) {
    const TPropertyTypeInfo info = PropertyTypeInfo(c.type);
    EXPECT_EQ(info.Style, c.style) << c.type;
    EXPECT_EQ(info.ReadOnly, c.readOnly) << c.type;
    EXPECT_EQ(info.Typing, c.typing) << c.type;
    EXPECT_EQ(info.Swatch, c.swatch) << c.type;
  }
  EXPECT_TRUE(PropertyTypeInfo("readonly").GridColor);
  EXPECT_TRUE(TypingAccepts(TTyping::Digits, '7'));
  // Character 8 is Backspace, which has to pass the digit filter or typed digits could not be
  // deleted.
  EXPECT_TRUE(TypingAccepts(TTyping::Digits, 8));
  EXPECT_FALSE(TypingAccepts(TTyping::Digits, '.'));
  EXPECT_TRUE(TypingAccepts(TTyping::Decimal, '.'));
  // The decimal filter takes a point but no minus sign.
  EXPECT_FALSE(TypingAccepts(TTyping::Decimal, '-'));
  EXPECT_TRUE(TypingAccepts(TTyping::Free, 'x'));
}

TEST(PropertyRows, ColourTexts) {
  // Red is the low byte, as in a Windows COLORREF. The text is plain hexadecimal without leading
  // zeros, so 0x0000FF becomes "FF" and black becomes "0".
  EXPECT_EQ(PropertyColorText(0x0000FF), "FF"); // pure red
  EXPECT_EQ(PropertyColorText(0xFF0000), "FF0000");
  EXPECT_EQ(PropertyColorText(0), "0");
  EXPECT_EQ(PropertyColor("FF"), 0x0000FFu);
  EXPECT_EQ(PropertyColor("80ff00"), 0x80FF00u);
  // Text that is not a hexadecimal number, the empty text included, gives white.
  EXPECT_EQ(PropertyColor("红色"), 0xFFFFFFu);
  EXPECT_EQ(PropertyColor(""), 0xFFFFFFu);
}

TEST(PropertyRows, FoldBoxSitsByLevel) {
  const TPropertyRows::TBox box = TPropertyRows::FoldBox(10, 50, 2);
  // Level 2 shifts the box by 20 from the left edge 10. The box is 9 by 9 with its top 4 above the
  // given 50, and the caption starts 3 after its right side: 39 + 3 = 42.
  EXPECT_EQ(box.Left, 30);
  EXPECT_EQ(box.Right, 39);
  EXPECT_EQ(box.Top, 46);
  EXPECT_EQ(box.Bottom, 55);
  EXPECT_EQ(TPropertyRows::CaptionLeft(10, 2), 42);
}

} // namespace

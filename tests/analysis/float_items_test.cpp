// Floating indicators: the entries of one floating by a code group's codes
// (under the parent its basis names, through the filter with the code as a
// constant, captioned as asked), compiling with each expression's caption,
// the LEFTID basis, and the settings kept in the cell's property text.
#include "analysis/floating/float_items.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/property_text.h"
#include "tests/analysis/trade_book_fixture.h"

namespace {

class FloatItemsTest : public analysistest::TradeBookFixture {
protected:
  // A floating indicator linked to the cell A3 of MX.
  template <class Link> Link &Linked() {
    auto link = std::make_unique<Link>();
    Link &held = *link;
    Report("MX").DataCellByRef("A3")->LinkedObject = std::move(link);
    return held;
  }
};

TEST_F(FloatItemsTest, CodeEntriesAreTheChildrenOfTheParentThatPassTheFilter) {
  struct Case {
    const char *basis;
    const char *filter;
    int format;
    std::vector<analysis::TFloatzbItem> items;
  } cases[] = {
      {"", "", 0, {{"01", "01"}, {"02", "02"}}},
      {"\"01\"", "", 1, {{"0101", "种植"}, {"0102", "养殖"}}},
      {"\"01\"", "%Code%<>\"0102\"", 4, {{"0101", "0101(种植)"}}},
      {"\"02\"", "", 2, {}},
      {"\"\"", "", 5, {{"01", "农业(01)"}, {"02", "工业(02)"}}},
  };
  auto &link = Linked<taskmodel::TSubCodeFloatZb>();
  link.CodeGroup = "HY";
  analysis::TFloatIndicator indicator(link);
  for (const Case &c : cases) {
    link.Basis.zzexp = c.basis;
    link.Filter.zzexp = c.filter;
    link.CodeFormat = static_cast<std::uint8_t>(c.format);
    indicator.Refresh(*calc, Report("MX"));
    EXPECT_EQ(indicator.Items, c.items) << c.basis << c.filter;
  }
  // An equality filter keeps one code; a group the task lacks gives none.
  link.Basis.zzexp = "\"01\"";
  link.Filter.zzexp = "%code%=\"0101\"";
  indicator.Refresh(*calc, Report("MX"));
  EXPECT_EQ(indicator.ItemCount(), 1);
  link.CodeGroup = "NONE";
  indicator.Refresh(*calc, Report("MX"));
  EXPECT_EQ(indicator.ItemCount(), 0);
}

TEST_F(FloatItemsTest, UnitEntriesAreKeyedByTheBasisEachKeyOnce) {
  struct Case {
    const char *basis;
    const char *filter;
    std::vector<analysis::TFloatzbItem> items;
  } cases[] = {
      {"USERID()", "", {{"0001", "0001"}, {"0002", "0002"}}},
      {"USERID()", "USERID()<>\"0001\"", {{"0002", "0002"}}},
      {"\"同\"", "", {{"同", "0001"}}},
      // The first three characters "000" name no unit under the
      // registered one.
      {"LEFTID(3)", "", {}},
  };
  auto &link = Linked<taskmodel::TFloatZb>();
  link.Display.zzexp = "USERID()";
  analysis::TFloatIndicator indicator(link);
  for (const Case &c : cases) {
    link.Basis.zzexp = c.basis;
    link.Filter.zzexp = c.filter;
    indicator.Refresh(*calc, Report("MX"));
    EXPECT_EQ(indicator.Items, c.items) << c.basis << c.filter;
  }

  // Child units: of the registered unit (both firms stand at the top),
  // or of the unit the parent expression names.
  auto &children = Linked<taskmodel::TSubNodeFloatZb>();
  children.Basis.zzexp = "USERID()";
  children.Display.zzexp = "USERID()";
  analysis::TFloatIndicator under(children);
  task->RegInfo.UserId.clear();
  under.Refresh(*calc, Report("MX"));
  EXPECT_EQ(under.Items, (std::vector<analysis::TFloatzbItem>{{"0001", "0001"}, {"0002", "0002"}}));
  children.ParentNode.zzexp = "\"0001\"";
  under.Refresh(*calc, Report("MX"));
  EXPECT_TRUE(under.Items.empty());
}

TEST_F(FloatItemsTest, CompilingNamesTheExpressionAndLeavesNoEntries) {
  auto &link = Linked<taskmodel::TFloatZb>();
  analysis::TFloatIndicator indicator(link);
  indicator.Items = {{"x", "x"}};
  link.Basis.zzexp = "LeftId(4)";
  link.Display.zzexp = "(((";
  indicator.Compile(*calc, Report("MX"));
  EXPECT_TRUE(indicator.LeftIdBasis);
  EXPECT_EQ(indicator.LeftIdLength, 4);
  EXPECT_EQ(link.Basis.hzexp, "LeftId(4)");
  EXPECT_EQ(link.Display.hzexp, ""); // not compiled with a LEFTID basis

  // The first bad expression stops the refresh with its caption named.
  auto refreshMessage = [&] {
    try {
      indicator.Refresh(*calc, Report("MX"));
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string("compiled");
  };
  link.Basis.zzexp = "A3";
  link.Filter.zzexp = "B3>";
  EXPECT_NE(refreshMessage().find(analysis::FloatDisplayCaption), std::string::npos);
  EXPECT_EQ(indicator.ItemCount(), 0);
  link.Display.zzexp = "A3";
  EXPECT_NE(refreshMessage().find(analysis::FloatFilterCaption), std::string::npos);
}

TEST_F(FloatItemsTest, SettingsTravelInTheCellsPropertyText) {
  auto &link = Linked<taskmodel::TSubCodeFloatZb>();
  link.CodeGroup = "HY";
  link.NeedSort = true;
  link.SortKey = 2;
  link.SortDescending = true;
  taskmodel::TDataCell &cell = *Report("MX").DataCellByRef("A3");
  std::string props = "x=1";
  cell.StoreProperties(props);

  auto read = std::make_unique<taskmodel::TSubCodeFloatZb>();
  read->CodeGroup = "RECORD";
  taskmodel::TSubCodeFloatZb &back = *read;
  cell.LinkedObject = std::move(read);
  cell.ApplyProperties(taskmodel::KeyEntries(props));
  EXPECT_TRUE(back.NeedSort);
  EXPECT_EQ(back.SortKey, 2);
  EXPECT_TRUE(back.SortDescending);
  // The code group travels in the cell's record, not in the text.
  EXPECT_EQ(back.CodeGroup, "RECORD");

  // Items read are taken out; a code group in the text is taken too.
  std::string text = "needSort=true\r\nCodeGroup=H;Y\r\nCodeFormat=3";
  back.LoadPropText(text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(back.SortKey, 0);
  EXPECT_EQ(back.CodeGroup, "H;Y");
  EXPECT_EQ(back.CodeFormat, 3);

  // A fresh indicator writes nothing; one read with settings writes its
  // key again even when they are back at the defaults.
  EXPECT_EQ(taskmodel::TFloatZb().SavePropText(), "");
  back.NeedSort = false;
  back.SortDescending = false;
  cell.StoreProperties(props);
  EXPECT_EQ(taskmodel::GetKeyValue(props, taskmodel::LinkPropTextKey), "");
  EXPECT_NE(props.find(taskmodel::LinkPropTextKey), std::string::npos);

  taskmodel::TSubNodeFloatZb node;
  std::string nodeText;
  taskmodel::SetPropExpPair(nodeText, "ParentNode", {"PARENT()", "x\r\ny"});
  node.LoadPropText(nodeText);
  EXPECT_EQ(node.ParentNode.zzexp, "PARENT()");
  EXPECT_EQ(node.ParentNode.hzexp, "x\r\ny");
}

} // namespace

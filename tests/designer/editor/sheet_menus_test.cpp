/*
 * Builds the sheet window's popup menus on small sheets and checks which items are shown, which
 * are enabled and what they run. The fixture stands in for the main frame: it holds a few named
 * actions and gives the menus a function that finds them by name. That function has to be set
 * before a menu is built and cleared before the actions go. An item's state is settled when its
 * menu is built, so each test changes the sheet or an action first and then builds a new menu to
 * look at.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <map>

#include "designer/editor/sheet_menus.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/editor/editor_fixture.h"

namespace designer::editor::testing {
namespace {

class SheetMenus : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    for (const char *name : {"AddRowAT", "SetObjPro", "SetRPAlign", "DelFxxAT", "copyfxq"})
      actions[name] = std::make_unique<QAction>(name);
    // Unknown names give null, which leaves the item disabled. Using find rather than the index
    // operator matters, as the latter would add an empty entry for each name asked. The lambda
    // holds this and must not outlive the fixture.
    SetSheetMenuActions([this](const std::string &name) -> QAction * {
      const auto it = actions.find(name);
      return it == actions.end() ? nullptr : it->second.get();
    });
    view = std::make_unique<TRPForm>(std::make_unique<surface::TSheetSurface>(
        surface::BuildNewSheet(nullptr, "B9", model::skBasic, 3, 3, 22, 72), ""));
  }
  void TearDown() override {
    SetSheetMenuActions(nullptr);
    EditorFixture::TearDown();
  }
  // Looks an item up by object name, in submenus too, and gives null when there is none.
  static QAction *Item(QMenu &menu, const char *name) {
    return menu.findChild<QAction *>(QString::fromLatin1(name));
  }

  std::map<std::string, std::unique_ptr<QAction>> actions;
  std::unique_ptr<TRPForm> view;
};

TEST_F(SheetMenus, ItemsRunTheFrameActionsAndFollowTheSheet) {
  surface::TMenuStates hidden;
  QMenu menu;
  BuildBlockMenu(*view, menu, hidden);
  ASSERT_TRUE(Item(menu, "blockproper"));
  EXPECT_EQ(Item(menu, "blockproper")->text(), gbk::ToQString("表元、对象属性(&P)..."));
  EXPECT_TRUE(Item(menu, "blockproper")->isEnabled());
  // An item without a frame action here stays disabled.
  EXPECT_FALSE(Item(menu, "N4")->isEnabled());
  // Nothing under the mouse: no stacking order.
  EXPECT_FALSE(Item(menu, "N3")->isEnabled());
  EXPECT_TRUE(Item(menu, "N10")->isVisible());
  EXPECT_FALSE(Item(menu, "copyfxqitem")->isVisible());
  int runs = 0;
  QObject::connect(actions["SetObjPro"].get(), &QAction::triggered, [&runs] { ++runs; });
  // Triggering the item must reach the frame's SetObjPro action exactly once.
  Item(menu, "blockproper")->trigger();
  EXPECT_EQ(runs, 1);
  // A frame action switched off switches its item off.
  actions["AddRowAT"]->setEnabled(false);
  QMenu again;
  BuildBlockMenu(*view, again, hidden);
  EXPECT_FALSE(Item(again, "N10a")->isEnabled());

  // An area under the selection offers its items.
  auto &areas = view->Sheet().Report().AnalysisAreas;
  // The area spans rows and columns 1 to 2 and the selection 2 to 3, so they share just cell (2,
  // 2); a partial overlap is enough.
  areas.emplace_back(std::make_unique<taskmodel::TFXQ>(&view->Sheet().Report(), nullptr))
      ->FxqRect = {1, 1, 2, 2};
  view->Sheet().Grid().SetSelection(2, 3, 2, 3);
  QMenu withAreas;
  BuildNewBlockMenu(*view, withAreas, hidden);
  EXPECT_TRUE(Item(withAreas, "N118")->isVisible());
  EXPECT_TRUE(Item(withAreas, "N34")->isVisible());
  EXPECT_TRUE(Item(withAreas, "N20")->isVisible());
  EXPECT_TRUE(Item(withAreas, "A3")->isVisible());
}

} // namespace
} // namespace designer::editor::testing

namespace designer::editor::testing {
namespace {

// "跨任务取数" is offered only over numeric data cells, "浮动设置" only on
// a floating sheet where the current cell may float.
TEST_F(SheetMenus, FetchAndFloatItemsFollowTheCells) {
  // Builds a fresh menu for each question, so the answer follows the current cell.
  const auto shown = [&](TRPForm &sheet, const char *item) {
    surface::TMenuStates hidden;
    QMenu menu;
    BuildBlockMenu(sheet, menu, hidden);
    return Item(menu, item)->isVisible();
  };
  view->Sheet().Grid().SetCurrent(2, 2);
  EXPECT_TRUE(shown(*view, "GetTaskCellMenuitem"));
  view->Sheet().Grid().Cell(2, 2)->MakeFixed("收入", false);
  EXPECT_FALSE(shown(*view, "GetTaskCellMenuitem"));
  EXPECT_FALSE(shown(*view, "N7"));

  TRPForm floating(std::make_unique<surface::TSheetSurface>(
      surface::BuildNewSheet(nullptr, "F9", model::skFloatStat, 3, 3, 22, 72), ""));
  floating.Sheet()
      .Report()
      .AnalysisAreas
      .emplace_back(std::make_unique<taskmodel::TFXQ>(&floating.Sheet().Report(), nullptr))
      ->FxqRect = {2, 2, 3, 3};
  // The area covers rows and columns 2 to 3. Cell (2, 1) lies beside it and gets the item; (1, 1)
  // shares neither row nor column with it and does not.
  floating.Sheet().Grid().SetCurrent(2, 1);
  EXPECT_TRUE(shown(floating, "N7"));
  floating.Sheet().Grid().SetCurrent(1, 1);
  EXPECT_FALSE(shown(floating, "N7"));
}

} // namespace
} // namespace designer::editor::testing

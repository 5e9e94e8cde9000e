#include "taskmodel/undo/undo_framework.h"

#include <gtest/gtest.h>

#include <vector>

#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/undo/undo_items.h"

namespace taskmodel {
namespace {

// A report of one row of two data cells; the program's factory emptied.
class UndoFixture : public ::testing::Test {
protected:
  UndoFixture() {
    report.Name = "ZCB";
    report.SetGridSize(1, 2);
    report.AfterLoad();
    GetUndoFactory().Clear();
  }
  ~UndoFixture() override { GetUndoFactory().Clear(); }
  TMainCell &Cell(int col) { return *report.CellAt(0, col)->MainCell(); }
  std::string Value(int col) { return Cell(col).DataCell()->Value(); }
  // One edit the way a sheet makes it: open, record, change, commit.
  void Edit(const std::string &value) {
    BeginUndoOperation("录入数据");
    RecordUndoState(Cell(0));
    Cell(0).DataCell()->SetValue(value);
    EndUndoOperation(true);
  }

  TReport report{nullptr};
};

TEST_F(UndoFixture, UndoAndRedoSequences) {
  struct Case {
    std::string steps; // digits edit to that value, u undo, r redo
    std::string value;
    int undos, redos;
  } cases[] = {
      {"12u", "1", 1, 1},   {"12uu", "", 0, 2},  {"12ur", "2", 2, 0},
      {"12uur", "1", 1, 1}, {"1u3r", "3", 1, 0}, // a new edit ends the undone history
      {"1uu", "", 0, 1},    {"r", "", 0, 0},     {"12uu3", "3", 1, 0},
  };
  for (const Case &c : cases) {
    GetUndoFactory().Clear();
    Cell(0).DataCell()->SetValue("");
    for (char step : c.steps) {
      if (step == 'u')
        GetUndoFactory().Undo();
      else if (step == 'r')
        GetUndoFactory().Redo();
      else
        Edit(std::string(1, step));
    }
    EXPECT_EQ(Value(0), c.value) << c.steps;
    EXPECT_EQ(GetUndoFactory().UndoCount(), c.undos) << c.steps;
    EXPECT_EQ(GetUndoFactory().RedoCount(), c.redos) << c.steps;
  }
}

// Steps of a report about to be freed go from both stacks; the others
// stay in their order, and the next step names the cell it writes back.
TEST_F(UndoFixture, DroppedStepsAreThoseOfTheGoneReport) {
  TReport other{nullptr};
  other.Name = "LRB";
  other.SetGridSize(1, 1);
  other.AfterLoad();
  TMainCell &gone = *other.CellAt(0, 0)->MainCell();
  const auto editGone = [&gone](const std::string &value) {
    BeginUndoOperation("录入数据");
    RecordUndoState(gone);
    gone.DataCell()->SetValue(value);
    EndUndoOperation(true);
  };
  Edit("1");
  editGone("x");
  Edit("2");
  editGone("y");
  GetUndoFactory().Undo(); // "y" goes to the redo stack
  ASSERT_EQ(GetUndoFactory().NextObjects(true).size(), 1u);
  EXPECT_EQ(GetUndoFactory().NextObjects(true).front().Cell, &Cell(0));
  EXPECT_EQ(GetUndoFactory().NextObjects(false).front().Cell, &gone);

  GetUndoFactory().DropSteps([&other](const TUndoObject &object) {
    return object.Cell && object.Cell->OwnerReport() == &other;
  });
  EXPECT_EQ(GetUndoFactory().UndoCount(), 2);
  EXPECT_EQ(GetUndoFactory().RedoCount(), 0);
  EXPECT_TRUE(GetUndoFactory().NextObjects(false).empty());
  GetUndoFactory().Undo();
  EXPECT_EQ(Value(0), "1");
  EXPECT_EQ(gone.DataCell()->Value(), "x") << "its steps are gone, not undone";
  GetUndoFactory().Undo();
  EXPECT_EQ(Value(0), "");
}

TEST_F(UndoFixture, StacksKeepTheNewestTwentyOperations) {
  for (int i = 1; i <= 21; ++i)
    Edit(std::to_string(i));
  EXPECT_EQ(GetUndoFactory().UndoCount(), kUndoLimit);
  for (int i = 0; i < 25; ++i)
    GetUndoFactory().Undo();
  EXPECT_EQ(Value(0), "1") << "the first edit's own undo was dropped";
  EXPECT_EQ(GetUndoFactory().RedoCount(), kUndoLimit);
}

TEST_F(UndoFixture, OperationsNeedADescriptionThatAClassServes) {
  RecordUndoState(Cell(0)); // no operation open: nothing recorded
  EndUndoOperation(true);
  EXPECT_EQ(GetUndoFactory().UndoCount(), 0);

  struct Case {
    std::string description, error;
  } cases[] = {
      {"", UndoNoDescriptionText},
      {"排序", std::string(UndoUnknownOperationText) + "排序"},
  };
  for (const Case &c : cases) {
    try {
      BeginUndoOperation(c.description);
      ADD_FAILURE() << c.description;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.error);
    }
    EXPECT_TRUE(GetUndoFactory().Description.empty());
  }

  // Several cells in one operation go back together; a cancelled one
  // leaves nothing.
  BeginUndoOperation("粘贴文字");
  RecordUndoState(Cell(0));
  RecordUndoState(Cell(1));
  Cell(0).DataCell()->SetValue("a");
  Cell(1).DataCell()->SetValue("b");
  EndUndoOperation(true);
  BeginUndoOperation("修改数据");
  RecordUndoState(Cell(0));
  EndUndoOperation(false);
  EXPECT_EQ(GetUndoFactory().UndoCount(), 1);
  GetUndoFactory().Undo();
  EXPECT_EQ(Value(0), "");
  EXPECT_EQ(Value(1), "");

  // The first registered class that serves a name gets it.
  TundoFactory factory;
  int other = 0;
  factory.RegisterItemClass({[](std::string_view) { return true; },
                             [&other] {
                               ++other;
                               return std::make_unique<TUndoCells>();
                             }});
  EXPECT_NE(factory.CreateItemFor("修改数据"), nullptr);
  EXPECT_EQ(other, 0);
  EXPECT_NE(factory.CreateItemFor("表元属性修改"), nullptr);
  EXPECT_EQ(other, 0) << "a name holding a served one";
  // One registered first is asked before them.
  int first = 0;
  factory.RegisterItemClass({[](std::string_view name) { return name == "修改任务属性"; },
                             [&first] {
                               ++first;
                               return std::make_unique<TUndoCells>();
                             }},
                            true);
  EXPECT_NE(factory.CreateItemFor("修改任务属性"), nullptr);
  EXPECT_EQ(first, 1);
  EXPECT_NE(factory.CreateItemFor("任务属性"), nullptr);
  EXPECT_EQ(first, 1) << "its own name only";
}

TEST_F(UndoFixture, UndoRestoresCellPropertiesAndRepaintsThroughTheHub) {
  class Book : public ITaskBook {
  public:
    void RepaintCell(TReport &, TMainCell &cell) override { painted.push_back(cell.GetName()); }
    void InvalidateCurrentSheet() override {}
    std::vector<std::string> painted;
  } book;
  Messenger().OnGetTaskBook = [&book] { return &book; };
  Cell(1).BkColor = 0x00FF00;
  Cell(1).DataCell()->FormulaZz = "A1*2";
  BeginUndoOperation("表元属性");
  RecordUndoState(Cell(1));
  Cell(1).BkColor = 0x0000FF;
  Cell(1).DataCell()->FormulaZz = "A1*3";
  EndUndoOperation(true);
  GetUndoFactory().Undo();
  EXPECT_EQ(Cell(1).BkColor, 0x00FF00);
  EXPECT_EQ(Cell(1).DataCell()->FormulaZz, "A1*2");
  EXPECT_EQ(book.painted, std::vector<std::string>{"B1"});
  GetUndoFactory().Redo();
  EXPECT_EQ(Cell(1).BkColor, 0x0000FF);
  Messenger().OnGetTaskBook = nullptr;
}

// A cell recorded more than once in one step, by its text alone or whole,
// comes back as it was before the step's first record; redo gives the
// step's end, and a second undo (from the inverse's records) the start.
TEST_F(UndoFixture, ACellRecordedTwiceInAStepComesBackAsItWasFirst) {
  struct Case {
    const char *what;
    bool firstTextOnly, secondTextOnly;
  } cases[] = {
      {"text, then whole", true, false},
      {"whole, then text", false, true},
      {"whole, then whole", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GetUndoFactory().Clear();
    TMainCell &cell = Cell(1);
    cell.Text = "甲";
    cell.BkColor = 1;
    const auto record = [&](bool textOnly) {
      if (textOnly)
        RecordUndoText(cell);
      else
        RecordUndoState(cell);
    };
    BeginUndoOperation("表元属性");
    record(c.firstTextOnly);
    cell.Text = "乙";
    if (!c.firstTextOnly)
      cell.BkColor = 2;
    record(c.secondTextOnly);
    cell.Text = "丙";
    if (!c.secondTextOnly)
      cell.BkColor = 3;
    EndUndoOperation(true);
    const std::int32_t end = cell.BkColor;
    GetUndoFactory().Undo();
    EXPECT_EQ(cell.Text, "甲");
    EXPECT_EQ(cell.BkColor, 1);
    GetUndoFactory().Redo();
    EXPECT_EQ(cell.Text, "丙");
    EXPECT_EQ(cell.BkColor, end);
    GetUndoFactory().Undo();
    EXPECT_EQ(cell.Text, "甲");
    EXPECT_EQ(cell.BkColor, 1);
  }
}

// A step of many cells keeps their texts beside one another: every text
// comes back whole, the empty ones, one longer than the store's blocks and
// those of cells recorded whole as well, in a step of more records than
// its first blocks hold. The first half is recorded cell by cell, the
// second at once, more cells than a block holds.
TEST_F(UndoFixture, AStepOfManyTextsPutsEveryTextBack) {
  TReport sheet{nullptr};
  sheet.Name = "ZCC";
  sheet.SetGridSize(60, 10);
  sheet.AfterLoad();
  const auto cell = [&sheet](int i) -> TMainCell & {
    return *sheet.CellAt(i / 10, i % 10)->MainCell();
  };
  const auto before = [](int i) {
    if (i % 97 == 0)
      return std::string();
    if (i == 301)
      return std::string(20000, 'x') + "尾";
    return "第" + std::to_string(i) + "项" + std::string(static_cast<std::size_t>(i % 40), 'a');
  };
  for (int i = 0; i < 600; ++i)
    cell(i).Text = before(i);
  BeginUndoOperation("修改数据");
  std::vector<TMainCell *> atOnce;
  for (int i = 300; i < 600; ++i)
    atOnce.push_back(&cell(i));
  for (int i = 0; i < 600; ++i) {
    if (i < 300)
      RecordUndoText(cell(i));
    else if (i == 300)
      RecordUndoTexts(atOnce);
    cell(i).Text = "新" + std::to_string(i);
    if (i % 50 == 7) {
      RecordUndoState(cell(i));
      cell(i).Text = "再" + std::to_string(i);
    }
  }
  EndUndoOperation(true);
  for (int round = 0; round < 2; ++round) {
    GetUndoFactory().Undo();
    for (int i = 0; i < 600; ++i)
      ASSERT_EQ(cell(i).Text, before(i)) << i << " round " << round;
    GetUndoFactory().Redo();
    for (int i = 0; i < 600; ++i)
      ASSERT_EQ(cell(i).Text, (i % 50 == 7 ? "再" : "新") + std::to_string(i)) << i;
  }
}

TEST_F(UndoFixture, PropertyOperationsPutReportAndTaskSnapshotsBack) {
  EXPECT_NE(dynamic_cast<TUndoPropertys *>(GetUndoFactory().CreateItemFor("修改报表属性").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TUndoCells *>(GetUndoFactory().CreateItemFor("修改数据").get()), nullptr);
  TTask task;
  TUndoPropertys item;
  for (int i = 0; i < 2; ++i) {
    item.AddState({nullptr, &report, nullptr});
    item.AddState({nullptr, nullptr, &task});
  }
  EXPECT_EQ(item.Count(), 2) << "an object is recorded once";
  try {
    item.AddState({&Cell(0), nullptr, nullptr});
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(UndoCannotAcceptText) + "TMainCell");
  }

  // A view report's alias; the unposted value of a cell outlives the undo.
  report.Kind = rkView;
  report.Alias = "旧";
  Cell(0).DataCell()->SetValue("7");
  report.RecordChanged = true;
  task.TaskCaption = "旧任务";
  task.Options().Option.UserIdTitle = "代码";
  int captions = 0;
  GetUndoFactory().OnPropertiesRestored = [&captions] { ++captions; };
  BeginUndoOperation("报表属性");
  RecordUndoState({nullptr, &report, nullptr});
  RecordUndoState({nullptr, nullptr, &task});
  report.Alias = "新";
  task.TaskCaption = "新任务";
  task.Options().Option.UserIdTitle = "编号";
  EndUndoOperation(true);
  GetUndoFactory().Undo();
  EXPECT_EQ(report.Alias, "旧");
  EXPECT_EQ(report.Kind, rkView);
  EXPECT_EQ(Value(0), "7");
  EXPECT_TRUE(report.RecordChanged);
  EXPECT_EQ(task.TaskCaption, "旧任务");
  EXPECT_EQ(task.Options().Option.UserIdTitle, "代码");
  EXPECT_TRUE(task.HeaderChanged);
  EXPECT_EQ(captions, 1);
  GetUndoFactory().Redo();
  EXPECT_EQ(report.Alias, "新");
  EXPECT_EQ(task.TaskCaption, "新任务");
  EXPECT_EQ(task.Options().Option.UserIdTitle, "编号");
  GetUndoFactory().OnPropertiesRestored = nullptr;
  GetUndoFactory().Clear();
}

TEST(Messenger, EventsWithoutHandlersDoNothingAndPickHandlersNest) {
  TMessenger hub;
  TReport report(nullptr);
  report.SetGridSize(1, 1);
  TDataCell &cell = *report.CellAt(0, 0)->MainCell()->DataCell();
  EXPECT_EQ(hub.GetTaskBook(), nullptr);
  EXPECT_EQ(hub.GetPlanarCellValue(report, cell), "");
  std::vector<int> units{1, 2};
  hub.GetSelectedUnits(units);
  EXPECT_EQ(units, (std::vector<int>{1, 2}));
  hub.NotifySheetChanged(nullptr);
  hub.SetModified(nullptr, true);

  int changed = 0;
  hub.OnSheetChanged = [&](TRpSheet *) { ++changed; };
  hub.Busy = true;
  hub.NotifySheetChanged(nullptr);
  hub.Busy = false;
  hub.NotifySheetChanged(nullptr);
  EXPECT_EQ(changed, 1);

  std::string picked;
  hub.SetCellPickHandler([&](TRpSheet *, TCellRange) { picked += "outer"; });
  TMessenger::TCellsPicked saved = hub.OnCellsPicked; // an inner dialog opens
  hub.SetCellPickHandler([&](TRpSheet *, TCellRange) { picked += "inner"; });
  hub.NotifyCellsPicked(nullptr, {});
  hub.SetCellPickHandler(saved); // and closes
  hub.ClearHandlers();           // a task closes: handlers stay
  hub.NotifyCellsPicked(nullptr, {});
  EXPECT_EQ(picked, "innerouter");

  hub.OnGetPlanarCellValue = [](TReport &, TDataCell &, std::string &v) { v = "7"; };
  EXPECT_EQ(hub.GetPlanarCellValue(report, cell), "7");
}

} // namespace
} // namespace taskmodel

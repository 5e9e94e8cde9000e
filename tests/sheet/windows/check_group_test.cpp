/*
 * Checks a cell shown as a group of check boxes or radio buttons, first alone and then on a sheet.
 * Alone, a group is bound to a cell and a code list, after which clicks and keys write the ticked
 * codes back into the cell as comma-separated text. Layout is given a line height and a
 * text-measuring function, so positions can be worked out by hand. On the sheet the same cell is
 * driven through the sheet model and a real widget, where read-only logins and keyboard focus come
 * in as well.
 */
#include "sheet/model/sheet/check_group.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/gui/font_service.h"
#include "platform/rtl/exception.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/windows/rp_sheet.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/sheet/rp_sheet_fixture.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

using taskmodel::TCode;
using taskmodel::TDataCell;

// Codes "01".."<count>" in one 2-digit level, captioned "项<code>".
void LoadCodes(TCode &group, int count) {
  // The list is written as code file text and loaded from it, so the group comes from the loader
  // and is not filled by hand. The padding gives two digits up to 99; a larger count would not fit
  // the 2-digit level.
  std::vector<testsupport::CodeFileLine> lines;
  for (int i = 1; i <= count; ++i) {
    std::string code = (i < 10 ? "0" : "") + std::to_string(i);
    lines.push_back({code, {"项" + code}});
  }
  rtl::TStringList text;
  text.SetText(testsupport::SegmentCodeFile({2}, lines));
  group.LoadFromLines(text, "G", false);
}

// A cell, its code list and the group of buttons over them. The buttons write to the cell after
// binding, so the cell and the list are declared first and outlive them.
struct GroupFixture {
  TCode group;
  TDataCell cell{nullptr};
  sheet::model::TCheckGroup box;
  explicit GroupFixture(int codes = 6, std::uint8_t mode = taskmodel::imCheckBoxes,
                        const std::string &value = "") {
    LoadCodes(group, codes);
    cell.DataType = taskmodel::dtChar;
    // Leaves room for long values: 60 two-digit codes with their commas take 60 * 3 - 1 = 179
    // characters.
    cell.Len = 254;
    cell.CodeName = "G";
    cell.CellEdit = std::make_unique<taskmodel::TCellEditInfo>();
    cell.CellEdit->InputMode = mode;
    cell.SetValue(value);
  }
  // Binding is a step of its own so that a test can first change the cell's edit settings, such as
  // the arrangement or the input mode.
  void Bind() { box.BindCodeCell(cell, &group); }
  // Gives the codes in the order of the buttons, not in that of the stored value, so "06,01" comes
  // back as 01, 06.
  std::vector<std::string> Ticked() const {
    std::vector<std::string> codes;
    for (const sheet::model::TGroupButton &b : box.Buttons())
      if (b.Ticked)
        codes.push_back(b.Code);
    return codes;
  }
};

TEST(CheckBoxGroup, EveryCodeIsAButtonAndClicksKeepCodesBeyondAnyLimit) {
  GroupFixture f(60, taskmodel::imCheckBoxes, "55,02,99");
  f.Bind();
  EXPECT_EQ(f.box.Buttons().size(), 60u);
  // Buttons count from 0, so 54 is code 55. The caption is the code itself and not the longer name
  // from the list.
  EXPECT_EQ(f.box.Buttons()[54].Caption, "55");
  EXPECT_EQ(f.Ticked(), (std::vector<std::string>{"02", "55"}));
  f.box.Click(0);
  // The ticks in group order, then the code the group does not list.
  EXPECT_EQ(f.cell.Value(), "01,02,55,99");
  // A second click takes the tick of 55 away again; the unlisted 99 still stays at the end.
  f.box.Click(54);
  EXPECT_EQ(f.cell.Value(), "01,02,99");
}

// A code counts only when it stands whole between commas: "2" and "0" are parts of "02" but tick
// nothing.
TEST(CheckBoxGroup, ValuesTickWholeCodesOnly) {
  struct Case {
    std::string value;
    std::vector<std::string> ticked;
  } cases[] = {
      {"02,05", {"02", "05"}}, {"2", {}}, {"", {}}, {"06,01", {"01", "06"}}, {"0", {}},
  };
  for (const Case &c : cases) {
    GroupFixture f;
    f.Bind();
    f.box.SetText(c.value);
    EXPECT_EQ(f.Ticked(), c.ticked) << c.value;
  }
}

TEST(CheckBoxGroup, OnlyCheckedListsFollowTheValue) {
  GroupFixture f(6, taskmodel::imCheckBoxes, "01");
  // Set before binding, because binding builds the list of buttons.
  f.cell.CellEdit->OnlyShowChecked = true;
  f.Bind();
  ASSERT_EQ(f.box.Buttons().size(), 1u);
  f.box.SetText("01,03");
  ASSERT_EQ(f.box.Buttons().size(), 2u);
  // The index counts the buttons shown, not the codes of the list: with 01 and 03 ticked, button 1
  // is 03, where the full list would have 02.
  EXPECT_EQ(f.box.Buttons()[1].Code, "03");
  EXPECT_EQ(f.Ticked(), (std::vector<std::string>{"01", "03"}));
}

TEST(CheckBoxGroup, RadioButtonsKeepOneTick) {
  GroupFixture f(4, taskmodel::imRadioButtons, "02");
  f.Bind();
  EXPECT_TRUE(f.box.SingleChoice());
  f.box.Click(1); // the ticked one stays ticked and stores again
  EXPECT_EQ(f.cell.Value(), "02");
  // Ticking 04 drops 02, so the value is replaced and not extended as with check boxes.
  f.box.Click(3);
  EXPECT_EQ(f.cell.Value(), "04");
  EXPECT_EQ(f.Ticked(), (std::vector<std::string>{"04"}));
}

TEST(CheckBoxGroup, NonLeafTicksAreDroppedWithAnError) {
  TCode tree;
  rtl::TStringList text;
  // The buttons follow this order, parents included: 0 is 01, 1 is its child 0101 and 2 is 02.
  text.SetText(testsupport::TreeCodeFile({{"01", {"一"}}, {"0101", {"一一"}, 1}, {"02", {"二"}}}));
  tree.LoadFromLines(text, "T", true);
  TDataCell cell(nullptr);
  cell.DataType = taskmodel::dtChar;
  cell.Len = 100;
  cell.CodeName = "T";
  cell.OnlyAcceptLeaf = true;
  cell.CellEdit = std::make_unique<taskmodel::TCellEditInfo>();
  cell.CellEdit->InputMode = taskmodel::imCheckBoxes;
  sheet::model::TCheckGroup box;
  box.BindCodeCell(cell, &tree);
  box.Click(2); // 02
  try {
    // The refused click must leave both sides as they were: the value keeps 02 and the button
    // shows no tick. The test catches the exception itself so that it can compare the message too.
    box.Click(0); // 01 has a child
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, sheet::model::InvalidTickText);
  }
  EXPECT_EQ(cell.Value(), "02");
  EXPECT_FALSE(box.Buttons()[0].Ticked);
}

TEST(CheckBoxGroup, CellsAreBoundOnlyWhenTheirStyleAsksAndTheGroupExists) {
  GroupFixture f;
  // The cell's style would be accepted here; it is the absent code list that makes binding throw.
  EXPECT_THROW(f.box.BindCodeCell(f.cell, nullptr), rtl::Exception);
  f.cell.CellEdit->InputMode = taskmodel::imDropDown;
  EXPECT_FALSE(sheet::model::TCheckGroup::AcceptsCell(f.cell));
  // Now the list is there but a drop-down cell does not take buttons, so binding throws although
  // AcceptsCell only answers false.
  EXPECT_THROW(f.Bind(), rtl::Exception);
}

TEST(CheckBoxGroup, LogicalCellsShowTheirDisplayPair) {
  TDataCell cell(nullptr);
  cell.DataType = taskmodel::dtLogical;
  cell.CellEdit = std::make_unique<taskmodel::TCellEditInfo>();
  cell.CellEdit->InputMode = taskmodel::imRadioButtons;
  cell.SetValue("F");
  sheet::model::TCheckGroup box;
  // A logical cell needs no code list: the first button stands for T and the second for F.
  box.BindLogicalCell(cell);
  ASSERT_EQ(box.Buttons().size(), 2u);
  EXPECT_EQ(box.Buttons()[0].Caption, "是");
  EXPECT_FALSE(box.Buttons()[0].Ticked);
  EXPECT_TRUE(box.Buttons()[1].Ticked);
  box.Click(0);
  EXPECT_EQ(cell.Value(), "T");
}

TEST(CheckBoxGroup, AnArrangementOfOneAndThreeGivesAFullRowAndThreeColumns) {
  GroupFixture f(4);
  // The numbers are the buttons of each row: one in row 0, which gets the whole width, and three
  // in row 1.
  f.cell.CellEdit->ButtonArrange = {1, 3};
  f.Bind();
  // 208 x 50: columns of (208 - 8) / 3 = 66, rows of (50 - 10) / 2 = 20.
  f.box.Layout(208, 50, 12, [](const std::string &s) { return int(s.size()) * 6; });
  const auto &b = f.box.Buttons();
  EXPECT_EQ(b[0].Left, 8);
  // Each button ends 5 pixels short of its space, so the full row of 200 runs from 8 to 203.
  EXPECT_EQ(b[0].Right, 8 + 208 - 8 - 5);
  EXPECT_EQ(b[1].Row, 1);
  EXPECT_EQ(b[1].Left, 8);
  EXPECT_EQ(b[2].Left, 66 + 8);
  EXPECT_EQ(b[3].Left, 132 + 8);
  // Rows start at 10, so row 1 stands at 10 + 20 = 30; its buttons are 20 - 5 = 15 high.
  EXPECT_EQ(b[3].Top, 30);
  EXPECT_EQ(b[3].Bottom, 30 + 15);
}

TEST(CheckBoxGroup, VerticalTextStacksButtonsInColumns) {
  GroupFixture f(5);
  f.Bind();
  f.box.HorizontalText = false;
  // 200 x 60, lines of 12: row gap max((60 - 10) / 5 - 12, 3) = 3, so
  // (60 - 10) / 15 = 3 buttons a column; top (60 + 3 - 45) / 2 = 9.
  f.box.Layout(200, 60, 12, [](const std::string &s) { return int(s.size()) * 6; });
  const auto &b = f.box.Buttons();
  const int width = 2 * 6 + 12 + 5; // caption "01" plus the mark
  struct Expect {
    int left, top, row;
  } expected[] = {
      {8, 9, 0}, {8, 24, 1}, {8, 39, 2}, {8 + width + 20, 9, 3}, {8 + width + 20, 24, 4}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(b[i].Left, expected[i].left) << i;
    EXPECT_EQ(b[i].Top, expected[i].top) << i;
    EXPECT_EQ(b[i].Row, expected[i].row) << i;
    EXPECT_EQ(b[i].Col, 0) << i;
  }
}

TEST(CheckBoxGroup, TextThatDoesNotFitShrinksUntilItDoes) {
  GroupFixture f(6);
  f.Bind();
  // 100 x 30 holds three rows of two buttons only at lines of 8 pixels
  // (12, then 10, leave no top margin).
  f.box.Layout(100, 30, 12, [](const std::string &s) { return int(s.size()) * 6; });
  EXPECT_EQ(f.box.LaidLineHeight(), 8);
  for (const sheet::model::TGroupButton &b : f.box.Buttons()) {
    EXPECT_LE(b.Bottom, 30);
    // The caption of 12 pixels becomes 12 * 8 / 12 = 8, the mark is as wide as the line is high,
    // and 5 are added.
    EXPECT_EQ(b.Right - b.Left, 8 + 8 + 5); // the caption scaled with the line
  }
  // Roomy cells keep the line.
  f.box.Layout(400, 80, 12, [](const std::string &s) { return int(s.size()) * 6; });
  // Shrinking starts afresh from the given line height at each layout, so the 8 from before does
  // not stick.
  EXPECT_EQ(f.box.LaidLineHeight(), 12);
}

// KeyDown returns true while the focus stays in the group; otherwise it names the direction in
// which to leave and the focus stays on its button. Enter walks through the buttons one by one and
// leaves only after the last.
TEST(CheckBoxGroup, KeysMoveTheFocusInsideTheGroupOrLeaveIt) {
  struct Step {
    sheet::model::TGroupKey key;
    int focused;           // after the key, while inside
    const char *direction; // nullptr: stays inside
  };
  struct Case {
    const char *what;
    // The buttons of each row, as in ButtonArrange; an empty list lets them flow.
    std::vector<std::uint8_t> arrange;
    bool horizontal;
    std::vector<Step> steps;
  } cases[] = {
      {"grid 1,3",
       {1, 3},
       true,
       {{sheet::model::TGroupKey::Down, 1, nullptr},
        {sheet::model::TGroupKey::Right, 2, nullptr},
        {sheet::model::TGroupKey::Right, 3, nullptr},
        {sheet::model::TGroupKey::Right, 3, "right"},
        {sheet::model::TGroupKey::Up, 0, nullptr}, // the first row has one column
        {sheet::model::TGroupKey::Up, 1, nullptr}, // wraps to the last row
        {sheet::model::TGroupKey::Left, 1, "left"},
        {sheet::model::TGroupKey::Enter, 2, nullptr}}},
      {"flow",
       {},
       true,
       {{sheet::model::TGroupKey::Right, 1, nullptr},
        {sheet::model::TGroupKey::Left, 0, nullptr},
        {sheet::model::TGroupKey::Left, 0, "left"},
        {sheet::model::TGroupKey::Down, 0, "down"},
        {sheet::model::TGroupKey::Enter, 1, nullptr},
        {sheet::model::TGroupKey::Enter, 2, nullptr},
        {sheet::model::TGroupKey::Enter, 3, nullptr},
        {sheet::model::TGroupKey::Enter, 3, ""}}},
      {"columns",
       {},
       false,
       {{sheet::model::TGroupKey::Down, 0, "down"}, {sheet::model::TGroupKey::Right, 0, "right"}}},
  };
  for (const Case &c : cases) {
    GroupFixture f(4);
    f.cell.CellEdit->ButtonArrange = c.arrange;
    f.Bind();
    f.box.HorizontalText = c.horizontal;
    // Laid out before any key, since the layout gives the buttons the rows and columns that the
    // arrows move by. HorizontalText has to be set by then.
    f.box.Layout(400, 80, 12, [](const std::string &s) { return int(s.size()) * 6; });
    for (const Step &s : c.steps) {
      // No step expects this mark, so a key that leaves without naming a direction fails the test.
      std::string direction = "?";
      const bool stays = f.box.KeyDown(s.key, direction);
      EXPECT_EQ(stays, s.direction == nullptr) << c.what;
      if (s.direction) {
        EXPECT_EQ(direction, s.direction) << c.what;
      }
      EXPECT_EQ(f.box.Focused(), s.focused) << c.what;
    }
  }
  // Space clicks the focused button.
  GroupFixture f(4);
  f.Bind();
  f.box.SetFocused(2);
  std::string direction;
  EXPECT_TRUE(f.box.KeyDown(sheet::model::TGroupKey::Space, direction));
  EXPECT_EQ(f.cell.Value(), "03");
}

} // namespace
} // namespace sheet

namespace sheet {
namespace {

// On a sheet: B2 is a check-box cell of `codes` codes, 180 x 40 pixels.
struct CheckCellOnSheet {
  // The model keeps to the host and the report, and the task holds a plain pointer to the code
  // list, so these members come before the model and go after it.
  gui::TScopedFixedMetrics metrics;
  sheettest::SheetReport r{3, 3};
  TCode group;
  sheettest::SheetFakeHost host;
  sheet::model::TSheetModel model{host};
  explicit CheckCellOnSheet(int codes) {
    testsupport::EnsureApplication("sheet_tests");
    LoadCodes(group, codes);
    // The cell finds its list by this name, which must match its CodeName below.
    r.task.Groups["G"] = &group;
    // Columns and rows count from 0, so 1 and 1 are those of B2.
    r.report.Geometry().SetColWidthPixels(1, 180);
    r.report.Geometry().SetRowHeightPixels(1, 40);
    TDataCell &data = *r["B2"]->DataCell();
    data.DataType = taskmodel::dtChar;
    data.Len = 50;
    data.CodeName = "G";
    data.CellEdit = std::make_unique<taskmodel::TCellEditInfo>();
    data.CellEdit->InputMode = taskmodel::imCheckBoxes;
    model.SetReport(&r.report);
    model.Geometry().SetClientSize(400, 300);
  }
};

TEST(CheckBoxGroupOnSheet, ClicksOnButtonsStoreCodesUnderTheEditRules) {
  CheckCellOnSheet f(3);
  sheettest::SheetReport &r = f.r;
  TDataCell &data = *r["B2"]->DataCell();
  sheettest::SheetFakeHost &host = f.host;
  sheet::model::TSheetModel &model = f.model;

  // A second group over the same cell, laid out like the sheet's own, serves only to tell where
  // the buttons are. The clicks themselves go to the model.
  sheet::model::TCheckGroup laid;
  ASSERT_TRUE(laid.BindCell(data));
  sheet::model::LayoutCheckGroup(laid, *r["B2"]);
  const taskmodel::TRect cell = r["B2"]->PixelRect();
  auto clickButton = [&](int i) {
    // Button positions are relative to the inside of the cell, which begins 3 pixels from its
    // edge; 2 more put the point within the button.
    const sheet::model::TGroupButton &b = laid.Buttons()[static_cast<std::size_t>(i)];
    const taskmodel::TPoint p{cell.Left + 3 + b.Left + 2, cell.Top + 3 + b.Top + 2};
    model.MouseDown(p, false);
    model.MouseUp(p, false, false);
  };
  clickButton(1);
  EXPECT_EQ(data.Value(), "02");
  clickButton(2);
  EXPECT_EQ(data.Value(), "02,03");
  // Typing never opens an editor over it.
  model.TypeText("5");
  EXPECT_FALSE(model.IsEditing());
  // A read-only login's click is refused and stores nothing.
  host.State.ReadonlyLogin = true;
  // The refusal comes as an exception, so the value is compared afterwards to show that the click
  // did not store first.
  EXPECT_THROW(clickButton(0), rtl::Exception);
  EXPECT_EQ(data.Value(), "02,03");

  // Painted: the ticked buttons' marks are filled.
  const QImage image = testsupport::Painted(
      300, 100, 0xFFFFFF, [&](QPainter &p) { sheet::model::PaintMainCell(p, *r["B2"], false); });
  const sheet::model::TGroupButton &ticked = laid.Buttons()[1];
  const sheet::model::TGroupButton &clear = laid.Buttons()[0];
  // A point 8 pixels into the button falls inside its mark. The clear button is probed at this
  // same height, so the check relies on both standing in one row.
  const int mx = cell.Left + 3 + ticked.Left + 8, my = cell.Top + 3 + ticked.Top + 8;
  EXPECT_EQ(testsupport::PixelValue(image, mx, my), 0x000000u);
  EXPECT_EQ(testsupport::PixelValue(image, cell.Left + 3 + clear.Left + 8, my), 0xFFFFFFu);

  // The cell's formatted box as the sheet shows it: its codes as buttons,
  // the stored ones ticked.
  TRpSheet view(model);
  view.resize(320, 110);
  view.Sync();
  EXPECT_TRUE(testsupport::SavePicture(view, "TFormatedBox"));
}

TEST(CheckBoxGroupOnSheet, KeysTickTheFocusedButtonAndLeaveToTheNextCell) {
  CheckCellOnSheet f(2);
  TDataCell &data = *f.r["B2"]->DataCell();
  f.model.SetCurrentCell(f.r["B2"]);
  // Making the cell current puts the focus on its first button, so a space ticks 01 without a key
  // before it.
  f.model.TypeText(" ");
  EXPECT_EQ(data.Value(), "01");
  // With a button still to the right the arrow moves inside the group, and the current cell stays
  // B2.
  f.model.KeyDown(sheet::model::TSheetKey::Right);
  EXPECT_EQ(f.model.CheckGroupFocus(), 1);
  f.model.TypeText(" ");
  EXPECT_EQ(data.Value(), "01,02");
  EXPECT_FALSE(f.model.IsEditing());
  // Enter after the last button leaves the group like Enter on the sheet.
  f.model.KeyDown(sheet::model::TSheetKey::Enter);
  EXPECT_EQ(f.model.CurrentCell(), f.r["C2"]);
  // A read-only login's keys are the sheet's again.
  f.model.SetCurrentCell(f.r["B2"]);
  f.host.State.ReadonlyLogin = true;
  // The same key from the same cell now skips the second button and goes straight to C2.
  f.model.KeyDown(sheet::model::TSheetKey::Right);
  EXPECT_EQ(f.model.CurrentCell(), f.r["C2"]);
  EXPECT_EQ(data.Value(), "01,02");
}

// The model is declared before the window and so outlives the view in it. Adding the view and the
// line edit to the layout makes them children of the window, which deletes them.
TEST(CheckBoxGroupOnSheet, AClickedButtonKeepsItsFocusShownAMomentThenTheSheetTakesTheKeys) {
  CheckCellOnSheet f(3);
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *view = new TRpSheet(f.model);
  auto *other = new QLineEdit;
  layout->addWidget(view);
  layout->addWidget(other);
  window.resize(420, 260);
  window.show();
  window.activateWindow();
  // Focus is given only within an active window, and activation comes later through the event
  // loop, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  sheet::model::TCheckGroup laid;
  ASSERT_TRUE(laid.BindCell(*f.r["B2"]->DataCell()));
  sheet::model::LayoutCheckGroup(laid, *f.r["B2"]);
  // A real mouse event takes pixels of the viewport, so the cell's rectangle is first turned into
  // device positions.
  const taskmodel::TRect cell = f.model.Geometry().ToDevice(f.r["B2"]->PixelRect());
  const sheet::model::TGroupButton &b = laid.Buttons()[1];
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint(cell.Left + 3 + b.Left + 2, cell.Top + 3 + b.Top + 2));
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "02");
  EXPECT_EQ(f.model.CheckGroupFocus(), 1);
  // Something else takes the focus at once: the button's focus still shows.
  other->setFocus();
  // Taken before events are processed again, since the wait below is what lets the sheet get the
  // focus back.
  const QImage held = sheettest::SheetPicture(*view);
  // Then the sheet takes the keys back.
  QTRY_VERIFY(view->hasFocus());
  // This time no click came before, so the sheet does not take the focus back and the button's
  // focus is no longer drawn; the two pictures must differ.
  other->setFocus();
  ASSERT_FALSE(view->hasFocus());
  const QImage elsewhere = sheettest::SheetPicture(*view);
  EXPECT_NE(held, elsewhere);
  // The keys the sheet takes go to the clicked button.
  view->setFocus();
  // The space acts on button 1, which the click left focused, and so unticks 02.
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "");
}

} // namespace
} // namespace sheet

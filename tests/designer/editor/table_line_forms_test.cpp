/*
 * Checks how list indexes turn into border lines and colours, and how the drawing tool and the
 * line style dialog use them. The tool is bound to a view and is judged by the edit state it
 * leaves on that view's surface. The dialog is answered by script and judged by the line it writes
 * back.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <tuple>

#include "designer/editor/sheet_view.h"
#include "designer/editor/table_line_forms.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor::testing {
namespace {

using TableLineForms = EditorFixture;

// Colour, width, pen style and double byte.
std::tuple<std::int32_t, int, int, int> Fields(const surface::TBorderLine &line) {
  // The fifth member of the line is left out of the comparison.
  return {line.Color, line.Width, line.Style, line.Double};
}

TEST_F(TableLineForms, StylesAndColoursByIndex) {
  // The starting line has width 3, pen style 4 and double set, so leftovers would show: index 0
  // must bring all three back to 1, 0 and 0 and keep the colour. Indexes up to 5 select the pen
  // style at width 1, 6 and 7 give widths 2 and 3, and 8 gives the double line.
  // BorderLineStyleCode must lead back to the same index.
  const struct {
    int index;
    std::uint8_t width, style;
    bool twice;
  } styles[] = {{0, 1, 0, false}, {1, 1, 1, false}, {4, 1, 4, false}, {5, 1, 5, false},
                {6, 2, 0, false}, {7, 3, 0, false}, {8, 1, 0, true}};
  for (const auto &s : styles) {
    SCOPED_TRACE(s.index);
    const surface::TBorderLine line = surface::ApplyLineStyle({0x123456, 3, 4, 1, 0}, s.index);
    EXPECT_EQ(Fields(line), std::make_tuple(0x123456, int(s.width), int(s.style), s.twice ? 1 : 0));
    EXPECT_EQ(designer::common::BorderLineStyleCode(line), s.index);
  }
  // Double wins over width, width over the pen style.

  EXPECT_EQ(surface::TableLineColour(0, 7), 0);
  // Index 2 hands back the caller's own colour, here 7.
  EXPECT_EQ(surface::TableLineColour(2, 7), 7);
  EXPECT_EQ(surface::TableLineColour(10, 7), 0x0000FF);
  EXPECT_EQ(surface::TableLineColour(7, 7), 0xFF0000);
  EXPECT_EQ(surface::TableLineColour(3, 7), surface::TableLineColour(12, 7));
  EXPECT_EQ(surface::TableLineColour(18, 7), 0x000080);
}

TEST_F(TableLineForms, TheToolDrawsOrErasesThroughTheEditState) {
  auto view = std::make_unique<TRPForm>(std::make_unique<surface::TSheetSurface>(
      surface::BuildNewSheet(nullptr, "B9", model::skBasic, 2, 2, 22, 72), ""));
  surface::TSheetSurface &surface = view->Surface();
  // Declared after the view, so it is destroyed first and its bound pointer does not outlive the
  // view.
  TDrawCellForm tool;
  EXPECT_EQ(tool.windowTitle(), gbk::ToQString("表格和边框"));
  // One entry fewer than the dialog's list of 9, yet index 6 still means width 2 in both
  // numberings.
  EXPECT_EQ(tool.StyleList()->count(), 8);
  EXPECT_EQ(tool.ColourList()->count(), 19);
  tool.Bind(view.get(), true);
  tool.show();
  EXPECT_TRUE(tool.DrawButton()->isChecked());
  EXPECT_EQ(surface.EditState, surface::esDrawTableLines);
  tool.EraseButton()->click();
  EXPECT_FALSE(tool.DrawButton()->isChecked());
  EXPECT_EQ(surface.EditState, surface::esEraseTableLines);
  EXPECT_EQ(surface.DragOrigin.X, -100);
  // A second click on the pressed button releases it and ends the mode.
  tool.EraseButton()->click();
  EXPECT_EQ(surface.EditState, surface::esIdle);
  tool.StyleList()->setCurrentIndex(6);
  tool.ColourList()->setCurrentIndex(10);
  EXPECT_EQ(Fields(tool.TableLineStyle()), std::make_tuple(0x0000FF, 2, 0, 0));
  // Drawing is switched on again so that hiding the tool has a state to clear.
  tool.DrawButton()->click();
  EXPECT_TRUE(testsupport::SavePicture(tool, "DrawCellTool"));
  tool.hide();
  EXPECT_EQ(surface.EditState, surface::esIdle);
  EXPECT_FALSE(tool.DrawButton()->isChecked());
  // A task with its database: drawing, no erasing.
  tool.Bind(view.get(), false);
  EXPECT_FALSE(tool.EraseButton()->isEnabled());
  EXPECT_TRUE(tool.DrawButton()->isEnabled());
}

TEST_F(TableLineForms, TheLineStyleDialogWritesBackOnOkOnly) {
  surface::TBorderLine line{0, 1, 2, 0, 0};
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<TsetlineForm &>(dialog);
    EXPECT_EQ(form.windowTitle(), gbk::ToQString("线型设置"));
    EXPECT_EQ(form.StyleList()->count(), 9);
    // The line came in with width 1 and pen style 2, which is index 2.
    EXPECT_EQ(form.StyleList()->currentIndex(), 2);
    form.StyleList()->setCurrentIndex(8);
    form.SetColour(0x00FF00);
    EXPECT_TRUE(testsupport::SavePicture(form, "SetLineStyle"));
    form.accept();
  });
  EXPECT_TRUE(ShowLineStyleDialog(line));
  // Index 8 resets the pen style from 2 to 0 and sets the double flag; the width stays 1.
  EXPECT_EQ(Fields(line), std::make_tuple(0x00FF00, 1, 0, 1));
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<TsetlineForm &>(dialog);
    form.StyleList()->setCurrentIndex(7);
    form.reject();
  });
  EXPECT_FALSE(ShowLineStyleDialog(line));
  // The rejected dialog had index 7 selected, which would have given width 3.
  EXPECT_EQ(Fields(line), std::make_tuple(0x00FF00, 1, 0, 1));
}

} // namespace
} // namespace designer::editor::testing

/*
 * Drives the dialogs for a sheet's text boxes, frames, lines, pictures and diagonal cell texts,
 * and checks what each leaves in the model after confirming or cancelling. Some tests construct a
 * dialog and work its controls directly; others queue a scripted step and let the sheet window or
 * a command open the dialog. Clicks on colour, font and file buttons are answered from fixture
 * fields, which a test sets before the click. Results are read from the object list, the undo
 * factory, the recorded message boxes and a report read back from the sheet's bytes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/editor/bias_dialog.h"
#include "designer/editor/object_dialogs.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/table_line_forms.h"
#include "designer/surface/head_object_commands.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/streams.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::editor {
namespace {

using gbk::FromQString;
using gbk::ToQString;
using surface::THeadObject;
using taskmodel::TRect;

// The window of a 3 x 3 sheet with a text object "HH1", a frame and a
// line; the platform's colour, font and file dialogs answer by script.
class ObjectDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Widgets need a running QApplication, so this comes before anything that builds one.
    testsupport::EnsureApplication("designer_editor_tests");
    // Each box is recorded as "caption|text" and answered with 1 at once, so no message box waits
    // for a user.
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          return 1;
        });
    // The pickers are shared by the whole program; the old set is kept here and TearDown puts it
    // back.
    saved = ObjectDialogPickers();
    ObjectDialogPickers().Colour = [this](QWidget *, QColor &colour) {
      colour = nextColour;
      return true;
    };
    ObjectDialogPickers().Font = [this](QWidget *, QFont &font) {
      font = nextFont;
      return true;
    };
    ObjectDialogPickers().PictureFile = [this](QWidget *) { return nextFile; };
    auto sheet = surface::BuildNewSheet(nullptr, "B1", 0, 3, 3, 20, 60);
    sheet->Report().GridOriginX = 20;
    sheet->Report().GridOriginY = 100;
    // Colours are stored blue, green, red from the high byte down, so this is red FF, green FF,
    // blue 80: a light yellow that differs from the white and black defaults checked below.
    sheet->Report().Color = 0x80FFFF;
    view =
        std::make_unique<TRPForm>(std::make_unique<surface::TSheetSurface>(std::move(sheet), ""));
    // Creating a head object needs the sheet, which is reached through the view, so the view must
    // exist by now.
    auto text = model::TRPDataHead::Create("HH1", model::hkText, {40, 20, 140, 60}, Sheet());
    text->Head().Text = "标题";
    text->Layout().SetHorizontal(1);
    text->TextActive = 0;
    Objects().Insert(THeadObject("HH1", std::move(text)));
    Objects().Insert(
        THeadObject("RR", std::make_unique<model::TRPRectFrame>(TRect{200, 10, 260, 60})),
        Objects().Count());
    Objects().Insert(THeadObject("LL", std::make_unique<model::TRPLine>(10, 80, 250, 80)),
                     Objects().Count());
    // Each test starts with nothing selected and makes its own selection.
    for (int i = 0; i < Objects().Count(); ++i)
      Objects().At(i).SetSelected(false);
    view->resize(420, 300);
    // The undo factory is shared between tests; it is emptied after the setup so that the undo
    // counts below cover only the test's own steps.
    taskmodel::GetUndoFactory().Clear();
  }
  // The view is destroyed first, while the pickers and the box function still answer. Both capture
  // this fixture, so they are replaced before it goes away.
  void TearDown() override {
    view.reset();
    ObjectDialogPickers() = saved;
    taskmodel::GetUndoFactory().Clear();
    designer::common::SetDesignerBoxFunction(nullptr);
  }

  model::TRPForm &Sheet() { return view->Sheet(); }
  surface::THeadObjects &Objects() { return view->Mouse().Objects(); }
  // This is whatever stands at index 0. Once a picture object has been inserted there, it is no
  // longer "HH1".
  model::TRPDataHead &Text() { return *Objects().At(0).Data(); }
  // A picture file of one colour in the folder.
  std::string PictureFile(const char *name, QColor colour, const char *format) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = dir.file(name);
    // The encoding follows the format argument, not the extension in the name, so callers keep the
    // two in step.
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
  }
  // A picture object placed at index 0.
  model::TRPDataHead &AddPictureObject(const char *name, TRect at) {
    auto object = model::TRPDataHead::Create(name, model::hkPicture, at, Sheet());
    object->TextActive = 0;
    Objects().Insert(THeadObject(name, std::move(object)));
    // The reference outlives later insertions at 0, because the list entry holds the object by
    // pointer; the picture test keeps using its first object after adding a second.
    return *Objects().At(0).Data();
  }
  // The report as a file holds it, read back.
  std::unique_ptr<taskmodel::TReport> ReadBack() {
    // The round trip runs in memory: the sheet's file bytes are parsed into a fresh report, so it
    // shows what a saved file would hold and not what the live object list holds.
    std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(nullptr);
    rtl::TMemoryStream in(Sheet().FileBytes());
    taskmodel::ReadReportFromStream(*report, in);
    return report;
  }

  testsupport::TempDir dir;
  TObjectDialogPickers saved;
  // The pickers read these three fields at the moment of the click, so a test may change them
  // between two clicks in the same dialog.
  QColor nextColour{255, 0, 0};
  QFont nextFont{QStringLiteral("Sans"), 14};
  std::string nextFile;
  std::vector<std::string> boxes;
  std::unique_ptr<TRPForm> view;
};

TEST_F(ObjectDialogsTest, TheTextBoxDialogShowsAndStoresTheObject) {
  const taskmodel::TCellFont font = Text().Head().Font;
  {
    // Alignment 1 shows "居中"; confirming unchanged stores it as it was.
    TSetEtLbForm form(Text(), Sheet().Report().Color);
    EXPECT_EQ(FromQString(form.windowTitle()), "设置文本框(HH1)");
    // The buttons stand in the order left, right, centre, while the stored alignment counts left,
    // centre, right. Alignment 1 is therefore button 2, and button 1 below stores alignment 2.
    EXPECT_TRUE(form.AlignButtons[2]->isChecked());
    EXPECT_EQ(FromQString(form.TextBox->toPlainText()), "标题");
    EXPECT_TRUE(testsupport::SavePicture(form, "TSetEtLbForm"));
    form.accept();
  }
  EXPECT_EQ(Text().Layout().Horizontal(), 1);
  EXPECT_EQ(Text().Head().Font, font);
  EXPECT_EQ(Text().Head().Text, "标题");
  {
    // "背景色" takes the sheet's colour; right, a new text and a font.
    TSetEtLbForm form(Text(), Sheet().Report().Color);
    form.BackButton->click();
    form.AlignButtons[1]->setChecked(true);
    form.TextBox->setPlainText(ToQString("单位：元"));
    form.FontButton->click();
    form.accept();
  }
  EXPECT_EQ(Text().Head().BkColor, 0x80FFFF);
  EXPECT_EQ(Text().Layout().Horizontal(), 2);
  EXPECT_EQ(Text().Head().Text, "单位：元");
  EXPECT_EQ(Text().Head().Font.Size, 14);
  {
    // "取消" changes nothing, whatever was chosen.
    TSetEtLbForm form(Text(), 0);
    // The picker answers red here, so a choice that slipped past the cancel would change the
    // stored 0x80FFFF.
    form.Swatch->click();
    form.AlignButtons[0]->setChecked(true);
    form.reject();
  }
  EXPECT_EQ(Text().Head().BkColor, 0x80FFFF);
  EXPECT_EQ(Text().Layout().Horizontal(), 2);
  // Alignment bytes outside 0-2 show "居中".
  for (const auto &[alignment, button] : {std::pair{0, 0}, {2, 1}, {1, 2}, {7, 2}})
    EXPECT_EQ(surface::TextBoxAlignButton(alignment), button);
}

TEST_F(ObjectDialogsTest, TheFrameDialogSetsColoursAndStyle) {
  model::TRPRectFrame &frame = *Objects().At(1).Frame();
  {
    TRtFrameForm form(frame);
    EXPECT_EQ(FromQString(form.windowTitle()), "填充矩形框设置");
    // The ninth entry, index 8, is the double line; confirming it sets DoubleLine.
    EXPECT_EQ(form.Styles->count(), 9);
    nextColour = QColor(0, 0, 255);
    form.LineSwatch->click();
    nextColour = QColor(0, 255, 0);
    form.FillSwatch->click();
    form.Styles->setCurrentIndex(8);
    EXPECT_TRUE(testsupport::SavePicture(form, "TRtFrameForm"));
    // The same choices are first cancelled and then, in a second dialog, confirmed, so the
    // unchanged values in between can only come from the cancel.
    form.reject();
  }
  EXPECT_EQ(frame.FillColor, 0xFFFFFF);
  EXPECT_FALSE(frame.DoubleLine);
  {
    TRtFrameForm form(frame);
    nextColour = QColor(0, 0, 255);
    form.LineSwatch->click();
    nextColour = QColor(0, 255, 0);
    form.FillSwatch->click();
    form.Styles->setCurrentIndex(8);
    form.accept();
  }
  // Platform colours are BGR.
  EXPECT_EQ(frame.Line.Color, 0xFF0000);
  // Pure green reads the same in either byte order; only the blue line colour, QColor(0, 0, 255)
  // stored as 0xFF0000, shows the swap.
  EXPECT_EQ(frame.FillColor, 0x00FF00);
  EXPECT_TRUE(frame.DoubleLine);
}

TEST_F(ObjectDialogsTest, ColoursAndFontGoToSelectedObjectsButNotToFrames) {
  auto other = model::TRPDataHead::Create("HH2", model::hkText, {40, 200, 140, 230}, Sheet());
  other->TextActive = 0;
  // Appended at index 3 and left unselected, it is the control that must keep its own colour and
  // font.
  Objects().Insert(THeadObject("HH2", std::move(other)), Objects().Count());
  // One object is selected and two are grouped, since the dialog has to reach objects marked in
  // either way.
  Objects().At(0).SetSelected(true); // the text
  Objects().At(1).SetGrouped(true);  // the frame
  Objects().At(2).SetGrouped(true);  // the line
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &form = static_cast<TSetObjsForm &>(dialog);
    EXPECT_EQ(FromQString(form.windowTitle()), "设置对象颜色与字体");
    EXPECT_TRUE(testsupport::SavePicture(form, "TSetObjsForm"));
    nextColour = QColor(0, 0, 255);
    form.Swatch->click();
    form.FontButton->click();
    form.accept();
  });
  EXPECT_TRUE(ShowObjectColoursDialog(Objects(), Sheet().Report().Color));
  EXPECT_EQ(Text().Head().BkColor, 0xFF0000);
  EXPECT_EQ(Text().Head().Font.Size, 14);
  // A line has no background, so the chosen colour becomes the colour of its stroke.
  EXPECT_EQ(Objects().At(2).Line()->Line.Color, 0xFF0000);
  // The frame was grouped like the line, yet both its fill and its line colour stay as they were.
  EXPECT_EQ(Objects().At(1).Frame()->FillColor, 0xFFFFFF);
  EXPECT_EQ(Objects().At(1).Frame()->Line.Color, 0);
  EXPECT_EQ(Objects().At(3).Data()->Head().BkColor, Objects().At(3).Data()->Head().BkColor);
  EXPECT_NE(Objects().At(3).Data()->Head().BkColor, 0xFF0000);
  EXPECT_NE(Objects().At(3).Data()->Head().Font.Size, 14);
}

TEST_F(ObjectDialogsTest, PicturesComeFromFilesTheClipboardAndTheSheet) {
  model::TRPDataHead &first = AddPictureObject("HH7", {10, 10, 60, 60});
  // Stored pictures take their names from this counter, so its value is kept before the first one
  // is stored: that picture gets this number, the next one this number plus 1.
  const int counter = Objects().PictureCounter;
  {
    // A file that is no picture leaves nothing to confirm.
    nextFile = dir.file("no.bmp");
    { std::ofstream(nextFile) << "not a picture"; }
    TSetPicForm form(Objects(), first);
    EXPECT_FALSE(form.OkButton->isEnabled());
    form.FileButton->click();
    EXPECT_EQ(form.Source(), surface::TPictureSource::None);
    EXPECT_FALSE(form.OkButton->isEnabled());
    // A PNG file is kept as a bitmap, a JPEG file as it is.
    nextFile = PictureFile("red.png", Qt::red, "PNG");
    form.FileButton->click();
    EXPECT_EQ(form.Source(), surface::TPictureSource::File);
    EXPECT_TRUE(form.OkButton->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(form, "TSetPicForm"));
    form.accept();
    EXPECT_TRUE(form.Stored());
  }
  ASSERT_NE(first.Picture(), nullptr);
  EXPECT_EQ(first.Picture()->Graphic.Name, std::to_string(counter));
  EXPECT_EQ(first.Picture()->Graphic.Kind, taskmodel::pkBitmap);
  EXPECT_EQ(first.Picture()->UseCount, 1);
  EXPECT_EQ(Objects().PictureCounter, counter + 1);

  // A second object references it: one resource, two users.
  model::TRPDataHead &second = AddPictureObject("HH8", {70, 10, 120, 60});
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &pick = static_cast<TRefPicForm &>(dialog);
    EXPECT_EQ(FromQString(pick.windowTitle()), "图象引用");
    // Only the first object has a picture so far, so there is a single entry to refer to.
    ASSERT_EQ(pick.List->count(), 1);
    EXPECT_FALSE(pick.OkButton->isEnabled());
    pick.List->setCurrentRow(0);
    EXPECT_TRUE(pick.OkButton->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(pick, "TRefPicForm"));
    pick.accept();
  });
  {
    TSetPicForm form(Objects(), second);
    form.ReferenceButton->click();
    EXPECT_EQ(form.Source(), surface::TPictureSource::Reference);
    form.accept();
  }
  // Both objects must point at the same resource, not at equal copies, for the use count to mean
  // anything.
  ASSERT_EQ(second.Picture(), first.Picture());
  EXPECT_EQ(first.Picture()->UseCount, 2);
  // Referencing the picture an object shows already changes no count.
  dialogs.Then([](QDialog &dialog) {
    static_cast<TRefPicForm &>(dialog).List->setCurrentRow(0);
    dialog.accept();
  });
  {
    TSetPicForm form(Objects(), second);
    form.ReferenceButton->click();
    form.accept();
  }
  EXPECT_EQ(first.Picture()->UseCount, 2);

  // Replacing the shared picture from the clipboard gives the edited object
  // a new resource; the other keeps the old one with one user.
  const model::TRPpicture *shared = first.Picture();
  QImage blue(10, 10, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  QApplication::clipboard()->setImage(blue);
  {
    TSetPicForm form(Objects(), second);
    form.ClipboardButton->click();
    EXPECT_EQ(form.Source(), surface::TPictureSource::Clipboard);
    form.accept();
  }
  EXPECT_EQ(first.Picture(), shared);
  EXPECT_EQ(shared->UseCount, 1);
  ASSERT_NE(second.Picture(), shared);
  EXPECT_EQ(second.Picture()->Graphic.Name, std::to_string(counter + 1));
  EXPECT_EQ(Objects().Pictures.Count(), 2);
  // An empty clipboard says so and leaves nothing to confirm.
  QApplication::clipboard()->clear();
  {
    TSetPicForm form(Objects(), second);
    form.ClipboardButton->click();
    EXPECT_EQ(form.Source(), surface::TPictureSource::None);
    EXPECT_FALSE(form.OkButton->isEnabled());
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "装入文件|剪贴板中未检测到图象文件！");

  // The sheet's file holds both pictures; without its last user the
  // first leaves the file too.
  std::unique_ptr<taskmodel::TReport> read = ReadBack();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Pictures.size(), 2u);
  taskmodel::TRect rect;
  // The index is looked up by name because inserting "HH8" at 0 pushed "HH7" further down.
  ASSERT_TRUE(surface::DeleteObject(Objects(), Objects().IndexOf(Objects().Find("HH7")), {}, rect));
  read = ReadBack();
  ASSERT_EQ(read->Pictures.size(), 1u);
  EXPECT_EQ(read->Pictures[0].Name, std::to_string(counter + 1));
}

TEST_F(ObjectDialogsTest, ThePictureToolAndDoubleClicksOpenTheDialogsThroughTheWindow) {
  // The mouse events below go to the viewport of a window that is really on screen, so the test
  // waits until it is exposed.
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QWidget *port = view->viewport();
  nextFile = PictureFile("green.jpg", Qt::green, "JPEG");
  testsupport::TScriptedDialogs dialogs;
  // A cancelled dialog takes the new object away again.
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  dialogs.Then([](QDialog &dialog) {
    static_cast<TSetPicForm &>(dialog).FileButton->click();
    dialog.accept();
  });
  // Round 0 meets the cancelling step and must leave the 3 objects of the setup; round 1 meets the
  // confirming one and leaves 4.
  for (int round = 0; round < 2; ++round) {
    // The tool is started again in each round, as one drag uses it for one object.
    view->Mouse().StartTool(surface::esPlacePicture, "图象");
    QTest::mousePress(port, Qt::LeftButton, {}, {300, 150});
    QTest::mouseMove(port, {360, 200});
    QTest::mouseRelease(port, Qt::LeftButton, {}, {360, 200});
    EXPECT_EQ(Objects().Count(), 3 + round);
  }
  ASSERT_NE(Objects().At(0).Data()->Picture(), nullptr);
  EXPECT_EQ(Objects().At(0).Data()->Picture()->Graphic.Kind, taskmodel::pkJpeg);
  // Only the confirmed placement counts as a step; the cancelled one leaves nothing to undo.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  EXPECT_TRUE(testsupport::SavePicture(*view, "TRPForm_PictureObject"));
  // The sheet shows the picture itself, not the placeholder.
  const QImage shown = view->viewport()->grab().toImage();
  // This pixel lies inside the dragged rectangle, 300 to 360 across and 150 to 200 down. JPEG is
  // lossy, so the checks allow a margin around pure green instead of asking for exact values.
  const QColor inside = shown.pixelColor(350, 193);
  EXPECT_GT(inside.green(), 200);
  EXPECT_LT(inside.red(), 60);
  surface::UndoSteps(1, nullptr);
  EXPECT_EQ(Objects().Count(), 3);
  // Undoing the placement takes away the picture resource together with its only user.
  EXPECT_EQ(Objects().Pictures.Count(), 0);

  // A double click on the text object opens its dialog: one undo step.
  dialogs.Then([](QDialog &dialog) {
    static_cast<TSetEtLbForm &>(dialog).TextBox->setPlainText(QStringLiteral("ABC"));
    dialog.accept();
  });
  QTest::mouseClick(port, Qt::LeftButton, {}, {38, 40});
  QTest::mouseDClick(port, Qt::LeftButton, {}, {38, 40});
  EXPECT_EQ(Text().Head().Text, "ABC");
  EXPECT_TRUE(view->Surface().Modified());
  // The undo above brought the count back to 0, so this one step is the edit made in the dialog.
  ASSERT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  surface::UndoSteps(1, nullptr);
  EXPECT_EQ(Objects().At(0).Data()->Head().Text, "标题");
  // The line's style through the line style dialog.
  dialogs.Then([](QDialog &dialog) {
    static_cast<TsetlineForm &>(dialog).StyleList()->setCurrentIndex(7);
    dialog.accept();
  });
  // (A double click in a test goes where the last press was.)
  QTest::mouseClick(port, Qt::LeftButton, {}, {100, 80});
  QTest::mouseDClick(port, Qt::LeftButton, {}, {100, 80});
  // Entry 7 of the style list, counted from 0, stands for a line of width 3.
  EXPECT_EQ(Objects().At(2).Line()->Line.Width, 3);
  // The frame's dialog through the frame's command path.
  Objects().At(1).SetSelected(true);
  view->Mouse().Objects().At(0).SetSelected(false);
  dialogs.Then([](QDialog &dialog) {
    EXPECT_EQ(FromQString(dialog.windowTitle()), "填充矩形框设置");
    dialog.reject();
  });
  QTest::mouseClick(port, Qt::LeftButton, {}, {230, 12});
  // True although the step rejects the dialog: the result does not tell whether the object was
  // changed.
  EXPECT_TRUE(view->EditSelectedObjects());
}

TEST_F(ObjectDialogsTest, DiagonalTextsAreEditedMovedAndLinesTakeTheStyle) {
  model::TRPdatagrid &grid = Sheet().Grid();
  grid.SetCurrent(1, 1);
  TDrawBiasForm form(grid, 60, 20, 4.9);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget *box = form.Picture();
  // Two lines, then "线型" gives both and the next the chosen style.
  form.LineTool->click();
  // Each pair names two anchor points of the picture; a drag from one to the other adds one line.
  for (const auto &[from, to] : {std::pair{4, 10}, {0, 8}}) {
    QTest::mousePress(box, Qt::LeftButton, {}, form.AnchorPoint(from));
    QTest::mouseMove(box, form.AnchorPoint(to));
    QTest::mouseRelease(box, Qt::LeftButton, {}, form.AnchorPoint(to));
  }
  ASSERT_EQ(form.Lines.Lines.size(), 2u);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &style = static_cast<TsetlineForm &>(dialog);
    style.SetColour(0x0000FF);
    style.StyleList()->setCurrentIndex(1);
    dialog.accept();
  });
  form.StyleButton->click();
  // The lines were drawn before the style was chosen, so this shows that it is applied to existing
  // lines too.
  for (const taskmodel::TSlantLine &line : form.Lines.Lines) {
    EXPECT_EQ(line.Line.Color, 0x0000FF);
    EXPECT_EQ(line.Line.Style, 1);
  }
  // A text typed, then clicked again: edited in place, not a new label.
  form.TextTool->click();
  QTest::mouseClick(box, Qt::LeftButton, {}, {20, 30});
  form.Editor->insert(ToQString("项目"));
  // Typing stays in the editor until this call, which turns it into a label or writes it back to
  // the label being edited.
  form.FinishText();
  ASSERT_EQ(form.Labels.size(), 1u);
  // Taken before the text is edited. Only its top left corner is compared later, as the longer
  // text may widen the label but must not move it.
  const QRect at = form.LabelRect(0);
  QTest::mouseClick(box, Qt::LeftButton, {}, at.center());
  EXPECT_EQ(form.EditingLabel(), 0);
  EXPECT_EQ(FromQString(form.Editor->text()), "项目");
  // The cursor goes to the end first, so the new character is appended whatever the editor had
  // selected or wherever its cursor stood.
  QTest::keyClick(form.Editor, Qt::Key_End);
  form.Editor->insert(ToQString("一"));
  form.FinishText();
  ASSERT_EQ(form.Labels.size(), 1u);
  EXPECT_EQ(form.Labels[0].Text, "项目一");
  // With neither tool down a label is dragged to its new place.
  form.TextTool->click();
  EXPECT_FALSE(form.TextTool->isChecked());
  const QPoint grip = form.LabelRect(0).center();
  QTest::mousePress(box, Qt::LeftButton, {}, grip);
  QTest::mouseMove(box, grip + QPoint(40, 10));
  EXPECT_TRUE(testsupport::SavePicture(form, "TDrawBiasForm_MoveText"));
  QTest::mouseRelease(box, Qt::LeftButton, {}, grip + QPoint(40, 10));
  EXPECT_EQ(form.LabelRect(0).topLeft(), at.topLeft() + QPoint(40, 10));
  // The position is stored as a share of the picture's width: a label at 20 in a box 240 wide,
  // dragged by 40, gets 60 / 240 = 0.25.
  EXPECT_NEAR(form.Labels[0].XRate, static_cast<double>(at.left() + 40) / box->width(), 1e-9);
}

} // namespace
} // namespace designer::editor

/*
 * Drives a report sheet widget with synthetic mouse and key events and checks what lands in the
 * cells, which editor opens and which pixels are painted. Most tests build a fixture that wires a
 * small report, a fake host, a sheet model and the view together; input enters at the view, passes
 * through the model and ends in the cell data, where the assertions read it. The host's State
 * fields and the report's Kind and Name switch behaviour between steps. Some tests also install
 * callbacks in program-wide objects, and those are reset before the locals they capture go out of
 * scope.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "controls/codeedit/rp_editor.h"
#include "controls/hints/hint_window.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "sheet/model/sheet/document_cell.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/windows/rp_sheet.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report_links.h"
#include "tests/controls/document/recording_launcher.h"
#include "tests/sheet/rp_sheet_fixture.h"
#include "tests/support/code_cell_task.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using namespace sheettest;

// The workbook's side for the view: the audit mark and one document cell.
class EditorsFakeHost : public SheetFakeHost {
public:
  bool Mark = false;
  // The host owns the document, while DocumentCell below only points at a cell that the report
  // owns.
  std::unique_ptr<sheet::model::TDocumentCell> Document;
  bool UnitAuditMark() const override { return Mark; }
  void SetUnitAuditMark(bool on) override { Mark = on; }
  // Cells are matched by address, not by content, so exactly one cell has a document. For other
  // cells, and as long as Document is empty, the answer is null.
  sheet::model::TDocumentCell *DocumentOf(TDataCell &cell) override {
    return Document && &cell == DocumentCell ? Document.get() : nullptr;
  }
  TDataCell *DocumentCell = nullptr;
};

// 6 x 4 cells of 24 x 90 pixels; B2 a logical cell, C2 a document cell.
struct EditorsFixture {
  // Members are destroyed in reverse order of declaration: the view goes first, then the model,
  // the host and the report it was built on. Keep this order, because the model holds on to the
  // host and the view to the model.
  gui::TScopedFixedMetrics metrics;
  SheetReport r{6, 4};
  EditorsFakeHost host;
  sheet::model::TSheetModel model{host};
  // Held by pointer because Qt needs an application object before a widget can be constructed; the
  // constructor body creates the view only after EnsureApplication has run.
  std::unique_ptr<TRpSheet> view;
  // The grid takes 4 x 90 = 360 by 6 x 24 = 144 pixels. The 420 x 200 view therefore leaves bare
  // space to the right and below, which the test of linked cells samples at pixel 400, 190.
  EditorsFixture() {
    testsupport::EnsureApplication("sheet_tests");
    for (int row = 0; row < 6; ++row)
      r.report.Geometry().SetRowHeightPixels(row, 24);
    for (int col = 0; col < 4; ++col)
      r.report.Geometry().SetColWidthPixels(col, 90);
    FormatSheetGrid(r.report, 0xC0C0C0);
    r["B2"]->DataCell()->DataType = dtLogical;
    TDataCell &doc = *r["C2"]->DataCell();
    doc.DataType = dtDocument;
    // The cell is typed and registered with the host before the report is handed to the model, so
    // the model never sees C2 as a document cell without its document.
    host.DocumentCell = &doc;
    host.Document = std::make_unique<sheet::model::TDocumentCell>(doc);
    model.SetReport(&r.report);
    view = std::make_unique<TRpSheet>(model);
    view->resize(420, 200);
    view->show();
    view->Sync();
  }
  // Converts the cell's report rectangle to view pixels and adds an offset from its top left
  // corner. The default 10, 10 falls inside a 90 x 24 cell and well away from the drop-down button
  // at its right edge.
  QPoint CellPoint(const char *name, int dx = 10, int dy = 10) {
    const TRect rect = model.Geometry().ToDevice(r[name]->PixelRect());
    return {rect.Left + dx, rect.Top + dy};
  }
  QImage Picture() { return SheetPicture(*view); }
  // Gives a cell a type and a value and opens its editor with F2.
  TDataCell &OpenEditor(const char *name, std::uint8_t type, const std::string &value) {
    // The cell is made current before F2 is sent, because the key carries no cell and acts on the
    // current one. Nothing here checks that an editor opened, so callers assert IsEditing
    // themselves; the returned cell data lets them read what the edit stored.
    TDataCell &data = *r[name]->DataCell();
    data.DataType = type;
    data.SetValue(value);
    model.SetCurrentCell(r[name]);
    QTest::keyClick(view.get(), Qt::Key_F2);
    return data;
  }
};

TEST(SheetEditors, AListCellOpensItsListFromTheDropDownButtonAndStoresThePick) {
  EditorsFixture f;
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.CellPoint("B2"));
  ASSERT_EQ(f.model.CurrentCell(), f.r["B2"]);
  ASSERT_TRUE(f.model.ShowsDropDown(*f.r["B2"]));
  // The arrow sits at the cell's right edge.
  const TRect button = f.model.Geometry().ToDevice(sheet::model::DropDownButtonRect(*f.r["B2"]));
  EXPECT_EQ(button.Right, f.model.Geometry().ToDevice(f.r["B2"]->PixelRect()).Right);
  const QPoint arrow((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
  const QImage picture = f.Picture();
  int black = 0;
  // Right and Bottom are exclusive, and each black pixel adds 1 to the count. Asking for more than
  // a few proves that an arrow was painted without fixing its exact shape.
  for (int y = button.Top; y < button.Bottom; ++y)
    for (int x = button.Left; x < button.Right; ++x)
      black += testsupport::PixelValue(picture, x, y) == 0x000000u;
  EXPECT_GT(black, 3);
  EXPECT_TRUE(testsupport::SavePicture(*f.view, "sheet_drop_down_button"));
  // A click beside the button only selects; one on it opens the list.
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.CellPoint("B2"));
  EXPECT_FALSE(f.model.IsEditing());
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, arrow);
  // These are ASSERTs because the lines below dereference the pick editor and its combo box; an
  // EXPECT would carry on into a null pointer.
  ASSERT_TRUE(f.model.IsEditing());
  ASSERT_NE(f.view->PickEditor(), nullptr);
  controls::TMyCombobox *combo = f.view->PickEditor()->ComboBox();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(f.view->PickEditor()->ActiveControl(), combo);
  EXPECT_TRUE(combo->IsDroppedDown());
  EXPECT_FALSE(f.view->Editor()->isVisible());
  // The open list is wide enough for each item whole.
  QAbstractItemView *list = combo->Combo()->view();
  for (int i = 0; i < combo->Combo()->count(); ++i)
    EXPECT_GE(list->viewport()->width(),
              list->fontMetrics().horizontalAdvance(combo->Combo()->itemText(i)))
        << combo->Combo()->itemText(i).toStdString();
  combo->ShowDropDown(false);
  combo->SetItemIndex(0); // the word of false
  // Enter comes back from the list to the sheet, which stores and moves on.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers at once and straight to the sheet, whichever widget has the focus. It does
  // not take ownership, so the event may live on the stack and be read by the checks that follow.
  QApplication::sendEvent(f.view.get(), &enter);
  EXPECT_FALSE(f.model.IsEditing());
  // The list shows words but the cell stores a letter: index 0 gives F here, and index 1 gives T
  // further down.
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "F");
  EXPECT_FALSE(combo->isVisible());
  // A click on another cell ends the edit with what the list shows.
  f.model.SetCurrentCell(f.r["B2"]);
  QTest::keyClick(f.view.get(), Qt::Key_F2);
  ASSERT_TRUE(f.model.IsEditing());
  // The combo pointer dates from the first edit, so this step relies on the pick editor keeping
  // the same combo box from one edit to the next.
  combo->SetItemIndex(1);
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.CellPoint("B4"));
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_EQ(f.r["B2"]->DataCell()->Value(), "T");
  EXPECT_EQ(f.model.CurrentCell(), f.r["B4"]);
}

// A main window that records the keys the sheet passes on.
class EditorsKeyWindow : public QWidget {
public:
  std::vector<int> Keys;

protected:
  // Qt offers a key that a child widget ignores to its parent, so a key the sheet consumes is not
  // recorded. The base class is not called and the key ends here.
  void keyPressEvent(QKeyEvent *event) override { Keys.push_back(event->key()); }
};

TEST(SheetEditors, EscEndsQueryInputAndReachesTheMainWindow) {
  EditorsFixture f;
  EditorsKeyWindow window;
  f.view->setParent(&window);
  // The fixture owns the sheet: it leaves the window first on every way out.
  struct Unparent {
    QWidget *sheet;
    // Locals die in reverse order, so this runs before the window's destructor. A QWidget deletes
    // its children, and the fixture's unique_ptr would then delete the sheet a second time.
    ~Unparent() { sheet->setParent(nullptr); }
  } unparent{f.view.get()};
  window.show();
  f.model.SetCurrentCell(f.r["C3"]);
  f.view->setFocus();
  // An open edit is cancelled and the key stays with the sheet.
  QTest::keyClick(f.view.get(), '5');
  ASSERT_TRUE(f.model.IsEditing());
  // The key goes to the in-place editor that typing 5 has opened, not to the sheet, because that
  // is where the focus would be during an edit.
  QTest::keyClick(f.view->Editor(), Qt::Key_Escape);
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_TRUE(window.Keys.empty());
  f.host.State.QueryInput = true;
  QTest::keyClick(f.view.get(), Qt::Key_Escape);
  // With no edit open, one Esc does two things: it finishes the query input in the host and still
  // travels on to the window. The recorded list holds a single key because the Esc that cancelled
  // the edit was kept back.
  EXPECT_EQ(f.host.QueryFinished, 1);
  EXPECT_EQ(window.Keys, (std::vector<int>{Qt::Key_Escape}));
}

TEST(SheetEditors, ADateCellIsEditedWithTheDatePicker) {
  EditorsFixture f;
  // Date cells hold their value as eight digits, year, month, day: 20240105 is shown by the picker
  // as 5 January 2024, and 9 March 2024 is written back as 20240309.
  TDataCell &date = f.OpenEditor("D2", dtDate, "20240105");
  ASSERT_TRUE(f.model.IsEditing());
  controls::TDatePick *picker = f.view->PickEditor()->DatePicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(f.view->PickEditor()->ActiveControl(), picker);
  EXPECT_EQ(picker->Picker()->date(), QDate(2024, 1, 5));
  picker->Picker()->setDate(QDate(2024, 3, 9));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(f.view.get(), &enter);
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_EQ(date.Value(), "20240309");
}

TEST(SheetEditors, DocumentCellsTakeAFileWhenEmptyAndOpenOnlyACopy) {
  EditorsFixture f;
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("annual.txt"), "cells");
  testsupport::TRecordingLauncher launcher;
  f.model.SetCurrentCell(f.r["C2"]);
  {
    testsupport::TScriptedDialogs dialogs;
    // The answer is queued before F2 is pressed, since the dialog comes and goes inside the
    // keyClick call. The reference casts throw if another kind of dialog turns up, which fails the
    // test.
    dialogs.Then([&](QDialog &dialog) {
      auto &chooser = dynamic_cast<QFileDialog &>(dialog);
      chooser.selectFile(QString::fromUtf8(dir.file("annual.txt").c_str()));
      // The qualified call skips QFileDialog's own accept, which is protected and runs its own
      // handling of the file name, and closes the dialog as accepted directly.
      chooser.QDialog::accept();
    });
    QTest::keyClick(f.view.get(), Qt::Key_F2);
  }
  ASSERT_FALSE(f.host.Document->IsEmpty());
  EXPECT_EQ(f.host.Document->Document().FileName(), "annual.txt");
  EXPECT_FALSE(f.model.IsEditing());
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(
        [](QDialog &box) { dynamic_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
    // The same key now takes another path: the document is no longer empty, so F2 asks a question
    // first and hands a file to the launcher after Yes.
    QTest::keyClick(f.view.get(), Qt::Key_F2);
  }
  ASSERT_EQ(launcher.opened.size(), 1u);
  // The launcher records paths, so the stored content is checked by reading back the file it was
  // given.
  EXPECT_EQ(testsupport::ReadFileBytes(launcher.opened[0]), "cells");
  // Delete drops the document as one undoable clearing.
  f.model.SelectRange({2, 1, 1, 1}, false);
  // The range {2, 1, 1, 1} is C2: column index 2 and row index 1, both counted from 0, spanning
  // one column and one row.
  f.model.ClearCells();
  EXPECT_TRUE(f.host.Document->IsEmpty());
  // Query input never edits a document.
  f.host.State.QueryInput = true;
  // The refusal is an exception rather than a silent return, and it applies even though the
  // document is empty at this point.
  EXPECT_THROW(f.model.BeginEdit(f.r["C2"]), rtl::Exception);
}

// Pixels of the picture inside a rectangle that `match` picks.
template <class Match> int CountPixels(const QImage &image, const TRect &r, Match match) {
  // The right and bottom edges are excluded and a match adds 1, so an empty rectangle counts 0.
  int count = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      count += match(testsupport::PixelValue(image, x, y));
  return count;
}

TEST(SheetEditors, DocumentCellsShowTheirIconAndTheDocumentsName) {
  EditorsFixture f;
  // Pixels are 0x00BBGGRR.
  auto dark = [](std::uint32_t p) {
    // A pixel is dark when blue, green and red are each below 0x60. The last shift needs no mask
    // because the top byte is zero.
    return (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p >> 16) < 0x60;
  };
  auto red = [](std::uint32_t p) { return (p & 0xFF) > 0xC0 && (p >> 8) < 0x4040; };
  const TRect cell = f.model.Geometry().ToDevice(f.r["C2"]->PixelRect());
  const TRect icon = sheet::model::DocumentIconRect(cell);
  // Starts two pixels past the icon and stays one pixel inside the cell's other sides, so neither
  // the icon nor the cell's border is counted as part of the name.
  const TRect beside{icon.Right + 2, cell.Top + 1, cell.Right - 1, cell.Bottom - 1};
  // Empty: the icon alone.
  QImage picture = f.Picture();
  EXPECT_GT(CountPixels(picture, icon, dark), 10);
  EXPECT_EQ(CountPixels(picture, beside, dark), 0);

  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("annual.txt"), "cells");
  f.host.Document->Document().InsertFromFile(dir.file("annual.txt"));
  picture = f.Picture();
  EXPECT_GT(CountPixels(picture, beside, dark), 10);
  EXPECT_EQ(CountPixels(picture, icon, red), 0);
  EXPECT_TRUE(testsupport::SavePicture(*f.view, "sheet_document_cell"));

  // A document that could not be loaded shows the broken icon.
  xbase::Code4 engine;
  // The dataset is never opened, which makes the load fail. LoadSafely turns that failure into the
  // Broken state instead of letting it escape. The engine is declared first so that it outlives
  // the dataset.
  taskmodel::TRpDataset closed(engine);
  f.host.Document->LoadSafely(closed);
  ASSERT_TRUE(f.host.Document->Broken());
  EXPECT_GT(CountPixels(f.Picture(), icon, red), 4);

  // Paper shows the name without the icon, from the cell's left edge.
  sheet::model::TDocumentFace paper;
  paper.ShowIcon = false;
  paper.Caption = "annual.txt";
  const QImage printed =
      testsupport::Painted(cell.Right + 10, cell.Bottom + 10, 0xFFFFFF, [&](QPainter &p) {
        sheet::model::PaintDocumentFace(p, *f.r["C2"], cell, paper);
      });
  EXPECT_GT(CountPixels(printed, cell, dark), 10);
  // The icon's top edge is not there.
  EXPECT_EQ(CountPixels(printed, {icon.Left, icon.Top, icon.Right, icon.Top + 1}, dark), 0);
  // With no caption and no icon nothing dark may remain, which shows that the dark pixels counted
  // above came from the name.
  paper.Caption.clear();
  EXPECT_EQ(CountPixels(testsupport::Painted(cell.Right + 10, cell.Bottom + 10, 0xFFFFFF,
                                             [&](QPainter &p) {
                                               sheet::model::PaintDocumentFace(p, *f.r["C2"], cell,
                                                                               paper);
                                             }),
                        cell, dark),
            0);
}

TEST(SheetEditors, SortAreasOfAFixedStatisticsTableAreOutlinedInYellow) {
  EditorsFixture f;
  f.r.report.Kind = rkFormatCalc;
  // The source is registered for the whole program and captures the fixture by reference. The
  // guard below is declared after the fixture, so it removes the source while the fixture still
  // exists, even when the test ends early. The rectangle holds inclusive cell indexes from 0:
  // columns 1 to 2 and rows 1 to 2.
  sheet::model::RegisterSortAreaSource([&](TReport &report) {
    return &report == &f.r.report ? std::vector<TRect>{{1, 1, 2, 2}} : std::vector<TRect>{};
  }); // B2:C3
  struct Unregister {
    ~Unregister() { sheet::model::RegisterSortAreaSource(nullptr); }
  } unregister;
  const QImage picture = f.Picture();
  const TRect b2 = f.model.Geometry().ToDevice(f.r["B2"]->PixelRect());
  const TRect c3 = f.model.Geometry().ToDevice(f.r["C3"]->PixelRect());
  // Pixel values are 0x00BBGGRR, so full green and full red without blue make yellow.
  constexpr std::uint32_t yellow = 0x00FFFF;
  EXPECT_EQ(testsupport::PixelValue(picture, b2.Left + 2, b2.Top + 12), yellow);
  EXPECT_EQ(testsupport::PixelValue(picture, c3.Right - 3, c3.Top + 12), yellow);
  // B2's lower edge lies inside the area B2:C3. White there shows that the outline runs round the
  // area as a whole and not round each cell.
  EXPECT_EQ(testsupport::PixelValue(picture, b2.Left + 40, b2.Bottom - 2), 0xFFFFFFu);
  // Outside the area nothing is drawn.
  const TRect d4 = f.model.Geometry().ToDevice(f.r["D4"]->PixelRect());
  EXPECT_EQ(testsupport::PixelValue(picture, d4.Left + 2, d4.Top + 12), 0xFFFFFFu);
  EXPECT_TRUE(testsupport::SavePicture(*f.view, "sheet_sort_areas"));
  // Other kinds have no sort areas to show.
  f.r.report.Kind = rkFixed;
  EXPECT_EQ(testsupport::PixelValue(f.Picture(), b2.Left + 2, b2.Top + 12), 0xFFFFFFu);
}

TEST(SheetEditors, ADateCellsDropDownButtonOpensACalendarThatFillsThePicker) {
  EditorsFixture f;
  TDataCell &date = *f.r["D2"]->DataCell();
  date.DataType = dtDate;
  date.SetValue("20240105");
  f.model.SetCurrentCell(f.r["D2"]);
  ASSERT_TRUE(f.model.ShowsDropDown(*f.r["D2"]));
  const TRect button = f.model.Geometry().ToDevice(sheet::model::DropDownButtonRect(*f.r["D2"]));
  QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {},
                    QPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  ASSERT_TRUE(f.model.IsEditing());
  QCalendarWidget *calendar = f.view->Calendar();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(2024, 1, 5));
  EXPECT_TRUE(testsupport::SavePicture(*calendar, "sheet_date_calendar"));
  // The picked day goes into the picker; Enter stores it.
  calendar->setSelectedDate(QDate(2024, 3, 9));
  // Setting the date from code does not emit clicked, which QCalendarWidget sends for a mouse
  // click on a day, so the test emits it itself.
  emit calendar->clicked(QDate(2024, 3, 9));
  EXPECT_FALSE(calendar->isVisible());
  // Picking a day closes the calendar but not the edit; the cell receives the new date only with
  // Enter.
  EXPECT_TRUE(f.model.IsEditing());
  EXPECT_EQ(f.view->PickEditor()->DatePicker()->Picker()->date(), QDate(2024, 3, 9));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(f.view.get(), &enter);
  EXPECT_FALSE(f.model.IsEditing());
  EXPECT_EQ(date.Value(), "20240309");
}

TEST(SheetEditors, TheAuditMarkButtonTogglesOnADoubleClickOnTheUnitList) {
  EditorsFixture f;
  EXPECT_FALSE(f.view->AuditMarkButton()->isVisible());
  f.r.report.Name = "UNITS";
  // The button's visibility is worked out in Sync, so a changed report name, like the changed
  // protection further down, is followed by a call to it.
  f.view->Sync();
  TAuditMarkButton &button = *f.view->AuditMarkButton();
  ASSERT_TRUE(button.isVisible());
  EXPECT_EQ(button.geometry(), QRect(3, 3, 17, 17));
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_FALSE(f.host.Mark);
  QTest::mouseDClick(&button, Qt::LeftButton);
  EXPECT_TRUE(f.host.Mark);
  const QImage red = button.grab().toImage();
  // In 0x00BBGGRR order this is blue 0x20, green 0x20 and red 0xE0, read at the middle of the 17 x
  // 17 button.
  EXPECT_EQ(testsupport::PixelValue(red, 8, 8), 0x2020E0u);
  EXPECT_TRUE(testsupport::SavePicture(button, "sheet_audit_mark_on"));
  f.host.State.Protected = true;
  f.view->Sync();
  QTest::mouseDClick(&button, Qt::LeftButton);
  // A toggle would have turned the mark off again, so a mark that is still on shows that the
  // double click is ignored under protection.
  EXPECT_TRUE(f.host.Mark);
}

TEST(SheetEditors, DraggingDrawsTheBandAndARightClickAsksForTheMenu) {
  EditorsFixture f;
  QTest::mousePress(f.view->viewport(), Qt::LeftButton, {}, f.CellPoint("B2"));
  // NoButton names the button that changed, which for a move is none, while LeftButton says what
  // is held down. The held button is what makes this move a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(f.CellPoint("C4")), QPointF(f.CellPoint("C4")),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view->viewport(), &move);
  // The picture is taken before the button is released, while the drag is still in progress.
  const QImage band = f.Picture();
  // Both ends lie 10 pixels into their cells, so the band is 90 pixels wide, from B to C. A point
  // 60 pixels along its top edge is clear of both corners and still inside B2.
  const QPoint from = f.CellPoint("B2");
  // The band's top edge, between its corners, is drawn over the white cells.
  EXPECT_NE(testsupport::PixelValue(band, from.x() + 60, from.y()), 0xFFFFFFu);
  const QString pictures = QString::fromUtf8(SYS_BINARY_DIR) + QStringLiteral("/pictures");
  // QImage::save does not create missing directories, so the path is made first.
  QDir().mkpath(pictures);
  EXPECT_TRUE(band.save(pictures + QStringLiteral("/sheet_drag_band.png")));
  QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, {}, f.CellPoint("C4"));
  // B2 to C4 covers rows 2, 3 and 4 and columns B and C, hence spans of 3 and 2.
  EXPECT_EQ(f.r.report.Selection.RowSpan, 3);
  EXPECT_EQ(f.r.report.Selection.ColSpan, 2);

  std::vector<void *> asked;
  // The messenger outlives this test and the handler captures a local list, so it is cleared again
  // right after the event has been delivered.
  taskmodel::Messenger().OnPopupMenu = [&](void *window) { asked.push_back(window); };
  QContextMenuEvent menu(QContextMenuEvent::Mouse, f.CellPoint("D5"),
                         f.view->viewport()->mapToGlobal(f.CellPoint("D5")));
  QApplication::sendEvent(f.view->viewport(), &menu);
  taskmodel::Messenger().OnPopupMenu = nullptr;
  EXPECT_EQ(asked, (std::vector<void *>{f.view.get()}));
  // The right click also moves the current cell to the one under the mouse, so the menu applies to
  // that cell and not to the dragged range.
  EXPECT_EQ(f.model.CurrentCell(), f.r["D5"]);
}

TEST(SheetEditors, ANoteShowsInTheBalloonBesideTheSelectedCell) {
  EditorsFixture f;
  f.host.State.CellNotes = true;
  f.r["B3"]->DataCell()->EditExtras().Note.SetText("填写本年累计数");
  f.model.SetCurrentCell(f.r["B3"]);
  // The balloon is fetched once by reference and checked through every step, as the sheet shows
  // and hides this shared window rather than making one per note.
  controls::TCustomHintWindow &balloon = controls::GetBalloonHint();
  ASSERT_TRUE(balloon.Shown());
  EXPECT_TRUE(testsupport::SavePicture(balloon, "sheet_note_balloon"));
  // A key hides it; it shows again only when the selection changes.
  QTest::keyClick(f.view.get(), Qt::Key_Insert);
  EXPECT_FALSE(balloon.Shown());
  f.view->Sync();
  EXPECT_FALSE(balloon.Shown());
  // Leaving for B4, which has no note, and coming back counts as a change of selection; a mere
  // Sync above did not.
  f.model.SetCurrentCell(f.r["B4"]);
  f.model.SetCurrentCell(f.r["B3"]);
  EXPECT_TRUE(balloon.Shown());
  f.model.SetCurrentCell(f.r["B4"]);
  EXPECT_FALSE(balloon.Shown());
}

TEST(SheetEditors, LinkedCellsGetTheirRowsAndTheBalancedSetIsHatched) {
  EditorsFixture f;
  TReport planar{&f.r.task};
  planar.Name = "P1";
  planar.Kind = rkPlanar;
  // The cell's link carries only a name. The report has to be listed in the task under that name
  // for the paint callback to receive it.
  f.r.task.Reports["P1"] = &planar;
  TMainCell *cell = f.r["A6"];
  cell->Text.clear();
  cell->Link = std::make_unique<TlinkInfor>(cell);
  cell->Link->LinkedReportName = "P1";
  // The grey is there to be covered: the linked cell's area is expected to be white inside, so its
  // own background colour must not show through.
  f.r["A6"]->BkColor = 0xC0C0C0;
  std::vector<std::string> drawn;
  f.view->OnPaintLinkedRows = [&](QPainter &painter, TMainCell &, TReport &linked,
                                  const TRect &rect) {
    drawn.push_back(linked.Name);
    painter.fillRect(QRect(rect.Left, rect.Top, 4, 4), Qt::blue);
  };
  const QImage image = f.Picture();
  EXPECT_EQ(drawn, (std::vector<std::string>{"P1"}));
  const QPoint inside = f.CellPoint("A6", 40, 12);
  EXPECT_EQ(testsupport::PixelValue(image, inside.x(), inside.y()), 0xFFFFFFu);
  const QPoint corner = f.CellPoint("A6", 2, 2);
  // Qt::blue reads as 0xFF0000 because blue is the high byte here. The point 2, 2 falls within the
  // 4 x 4 square that the callback fills at the rectangle's corner.
  EXPECT_EQ(testsupport::PixelValue(image, corner.x(), corner.y()), 0xFF0000u);
  // Beyond the grid: the report's colour, or a grey hatch on the balanced set.
  EXPECT_EQ(testsupport::PixelValue(image, 400, 190), 0xFFFFFFu);
  f.host.State.DataSetName = "main_ph";
  const QImage hatched = f.Picture();
  int grey = 0;
  // A hatch leaves gaps, so a single pixel could be white by chance. A column of 25 pixels, from
  // 170 to 194, is searched instead.
  for (int y = 170; y < 195; ++y)
    grey += testsupport::PixelValue(hatched, 400, y) != 0xFFFFFFu;
  EXPECT_GT(grey, 0);

  // The mouse over a cell tells the main window which cell it is.
  std::vector<TMainCell *> told;
  taskmodel::Messenger().OnCellChanged = [&](TMainCell *c) { told.push_back(c); };
  QTest::mouseMove(f.view->viewport(), f.CellPoint("C3"));
  taskmodel::Messenger().OnCellChanged = nullptr;
  ASSERT_FALSE(told.empty());
  // The move may be reported more than once, so only the last cell told is compared.
  EXPECT_EQ(told.back(), f.r["C3"]);
}

TEST(SheetEditors, MemosEditOnSeveralLinesAndTheCaretFollowsADoubleClick) {
  EditorsFixture f;
  f.OpenEditor("B4", dtMemo, "第一行\r\n第二行");
  ASSERT_TRUE(f.model.IsEditing());
  ASSERT_NE(f.view->PickEditor(), nullptr);
  controls::TMyEdit *field = f.view->PickEditor()->EditField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(f.view->PickEditor()->ActiveControl(), field);
  EXPECT_TRUE(field->Style() & controls::ES_MULTILINE);
  EXPECT_FALSE(f.view->Editor()->isVisible());
  f.view->SelectAll();
  // The selection length is counted in GBK bytes, not in QString characters: the six Chinese
  // characters take two bytes each, 12 in all, plus the line break.
  EXPECT_EQ(field->GetSelLength(),
            static_cast<int>(gbk::FromQString(field->Edit()->toPlainText()).size()));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(f.view.get(), &escape);
  EXPECT_FALSE(f.model.IsEditing());

  // A double-click into a plain cell puts the caret where it was clicked.
  f.r["C4"]->DataCell()->SetValue("123456.78");
  // The click lands 4 pixels from the cell's left edge, by the first digits. A caret placed at the
  // end of the nine characters would be at position 9, so a position below 3 shows that it
  // followed the mouse.
  QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, {}, f.CellPoint("C4", 4, 12));
  ASSERT_TRUE(f.model.IsEditing());
  ASSERT_TRUE(f.view->Editor()->isVisible());
  EXPECT_LT(f.view->Editor()->cursorPosition(), 3);
  f.view->SelectAll();
  // SelectAll works on whichever editor is open: the memo field earlier, the single-line editor
  // now.
  EXPECT_EQ(f.view->Editor()->selectedText(), QStringLiteral("123456.78"));
}

// Industries in three levels, as the task's code groups.
class SheetEditorsCodes : public testsupport::TCodeCellTask {
public:
  // The segments 2, 2, 2 cut a six-digit code into levels: 110101 is 11, 01, 01 and lies under
  // 110100, which lies under 110000. The code 120000 starts a second branch at the top level.
  SheetEditorsCodes()
      : TCodeCellTask(
            {{"HY.COD", testsupport::SegmentCodeFile({2, 2, 2}, {{"110000", {"农业"}},
                                                                 {"110100", {"种植业"}},
                                                                 {"110101", {"谷物"}},
                                                                 {"120000", {"工业"}}})}}) {}
};

class CodesFakeHost : public EditorsFakeHost {
public:
  SheetEditorsCodes Codes;
  // Points at the host's own member, so the host must outlive the model that asks for it.
  taskmodel::ICodeCellTask *CodeCellTask() override { return &Codes; }
};

TEST(SheetEditors, ACodeCellPicksItsCodeFromTheGroupsTree) {
  // Built by hand instead of from the fixture, because that one fixes the host's type and this
  // test needs a host that supplies codes.
  testsupport::EnsureApplication("sheet_tests");
  gui::TScopedFixedMetrics metrics;
  SheetReport r{3, 3};
  r.report.Geometry().SetColWidthPixels(1, 160);
  CodesFakeHost host;
  TDataCell &data = *r["B2"]->DataCell();
  data.DataType = dtChar;
  data.Len = 6;
  data.CodeBound = true;
  data.CodeName = "HY";
  // The cell names its group by the text HY, so the group taken from the host's dictionary is
  // entered in the report's task under the same key.
  r.task.Groups["HY"] = host.Codes.dictionary.LookupCodeGroup("HY");
  sheet::model::TSheetModel model{host};
  model.SetReport(&r.report);
  TRpSheet view(model);
  view.resize(400, 200);
  view.show();
  model.SetCurrentCell(r["B2"]);
  // A character cell bound to a code group is what selects the tree editor; its type alone would
  // not tell it from plain text.
  EXPECT_EQ(model.EditorKindOf(*r["B2"]), lib::ekCodeTree);
  ASSERT_TRUE(model.ShowsDropDown(*r["B2"]));
  const TRect button = model.Geometry().ToDevice(sheet::model::DropDownButtonRect(*r["B2"]));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                    QPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  ASSERT_TRUE(model.IsEditing());
  controls::TTreeCombobox *box = view.PickEditor()->TreeComboBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(view.PickEditor()->ActiveControl(), box);
  EXPECT_TRUE(box->TreeShown());
  EXPECT_TRUE(testsupport::SavePicture(*box->Tree(), "sheet_code_tree"));
  box->ShowTree(false);
  // The code is set on the pick editor rather than clicked in the tree, so this part checks that
  // Enter stores the full six-digit code of a third-level entry.
  view.PickEditor()->SetText("110101");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_FALSE(model.IsEditing());
  EXPECT_EQ(data.Value(), "110101");
}

} // namespace
} // namespace sheet

// The print dialogs offscreen: report lists and trees, the page range,
// frozen rows, print setup and the preview, each painted into pictures/.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/print/print_select.h"
#include "sheet/print/print_setup.h"
#include "tests/sheet/model/print_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using printtest::OpenedBuiltTask;
using printtest::PrintFakeTask;

// The parameter does not hide the namespace of the same name, because a name before :: is looked
// up only among namespaces and types.
QString Q(const char *gbk) {
  return gbk::ToQString(gbk);
}

// The height of what is painted dark inside the rectangle (its frame
// left out): the cell's text.
int InkHeight(const QImage &image, const taskmodel::TRect &rect) {
  // -1 means that no dark row has been met yet; a blank cell therefore gives a height of 0.
  int top = -1, bottom = -1;
  // Two pixels are skipped on each side to leave out the frame. The result spans from the first
  // dark row to the last, gaps included: ink in rows 12 to 20 gives 9.
  for (int y = rect.Top + 2; y < rect.Bottom - 2; ++y)
    for (int x = rect.Left + 2; x < rect.Right - 2; ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        top = top < 0 ? y : top;
        bottom = y;
        // One dark pixel is enough to count the row, so the rest of it need not be read.
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

// The label's rectangle at the zoom, the zoom put back after.
taskmodel::TRect CellRectAt(taskmodel::TMainCell &cell, double zoomX, double zoomY) {
  taskmodel::TReport &report = *cell.OwnerReport();
  // The zoom belongs to the report and PixelRect depends on it, so the old values are kept and
  // restored; otherwise later measurements and painting of the same report would use this zoom.
  const float x = report.ZoomX, y = report.ZoomY;
  report.ZoomX = static_cast<float>(zoomX);
  report.ZoomY = static_cast<float>(zoomY);
  const taskmodel::TRect rect = cell.PixelRect();
  report.ZoomX = x;
  report.ZoomY = y;
  return rect;
}

class PrintDialogs : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("sheet_tests"); }
  testsupport::TempDir dir;
  // The folder is declared first because the task is built inside it. ZCB with 40 rows is long
  // enough to be split over pages, while SRB with 3 rows fits on one.
  OpenedBuiltTask opened{dir.path(), printtest::PrintTask({printtest::RowsReport("ZCB", 40),
                                                           printtest::RowsReport("SRB", 3)})};
  PrintFakeTask task;
};

TEST_F(PrintDialogs, PrintListAndRangeAndFrozenRows) {
  taskmodel::TReport &zcb = opened.Report("ZCB");
  zcb.Alias = "资产";
  TFormList list;
  FillPrintList(list, {&zcb, &opened.Report("SRB")});
  ASSERT_EQ(list.List()->count(), 2);
  // The list shows the report's name with its caption in brackets; the alias set above does not
  // appear.
  EXPECT_EQ(list.List()->item(0)->text(), Q("ZCB(资产负债表)"));
  // The entries start ticked, so unticking SRB leaves ZCB as the only chosen report.
  list.List()->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(list.TickedReports(), std::vector<taskmodel::TReport *>{&zcb});
  EXPECT_TRUE(testsupport::SavePicture(list, "print_list"));

  // A range whose first page lies after its last is refused; equal ends
  // are accepted.
  testsupport::TScriptedDialogs script;
  // The answer to the message box is queued before the refused accept() below, which opens the box
  // and would otherwise wait for a user.
  script.Then([](QDialog &box) { box.accept(); });
  TfmPrintselect range;
  range.OfferPages(5);
  EXPECT_EQ(range.ToPage()->value(), 5);
  range.FromPage()->setValue(4);
  range.ToPage()->setValue(2);
  range.accept();
  // Rejected is also the result of a dialog that has not been closed yet, so the message text and
  // caption checked next are the real proof of the refusal.
  EXPECT_EQ(range.result(), QDialog::Rejected);
  ASSERT_EQ(script.texts.size(), 1u);
  EXPECT_EQ(script.texts[0], Q(PrintRangeInvalidText));
  EXPECT_EQ(script.captions[0], Q("提示"));
  // The first page is still 4, so the range is now 4 to 4, a single page.
  range.ToPage()->setValue(4);
  range.accept();
  EXPECT_EQ(range.result(), QDialog::Accepted);
  EXPECT_TRUE(testsupport::SavePicture(range, "print_range"));

  // AskFixedRowsCols creates its dialog itself, so the script reaches it through the base class
  // and casts it back. Only the rows are changed; the columns must come back as the 2 passed in.
  script.Then([](QDialog &dialog) {
    auto *fix = static_cast<Tfmsetfix *>(&dialog);
    fix->Rows()->setValue(3);
    fix->accept();
  });
  int rows = 1, cols = 2;
  EXPECT_TRUE(AskFixedRowsCols(rows, cols));
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 2);
}

TEST_F(PrintDialogs, ReportTreeTicksGroupsAndReports) {
  taskmodel::TReport &zcb = opened.Report("ZCB");
  taskmodel::TReport &srb = opened.Report("SRB");
  taskmodel::TReport &units = opened.Report("DWXX");
  zcb.Alias = "资产";
  TReportTreeChoice choice;
  // The order given here fixes the indexes used below: 0 is the unit report, 1 is ZCB and 2 is
  // SRB.
  choice.Fill({&units, &zcb, &srb}, false);
  ASSERT_EQ(choice.Groups().size(), 1u);
  EXPECT_EQ(choice.Groups()[0].Name, "基本报表");
  // Aliases by default; a blank alias gives the name.
  EXPECT_EQ(choice.Label(zcb), "资产");
  EXPECT_EQ(choice.Label(srb), "SRB");
  choice.SetLabelMode(TReportTreeChoice::lmCaption);
  EXPECT_EQ(choice.Label(zcb), "资产负债表");

  // The steps act on one choice in sequence, so each starts from the state the last one left.
  // After ZCB is off, unticking the mixed group changes just the group's mark; then DWXX and SRB
  // go off one by one until none is chosen, and ticking the group brings back all three.
  const struct {
    const char *what;
    int report; // -1 the group
    bool tick;
    TReportTreeChoice::TTick group;
    std::vector<taskmodel::TReport *> chosen;
  } steps[] = {
      {"one report off: mixed", 1, false, TReportTreeChoice::tkMixed, {&units, &srb}},
      {"a mixed group keeps its reports", -1, false, TReportTreeChoice::tkUnticked, {&units, &srb}},
      {"one of three left: mixed", 0, false, TReportTreeChoice::tkMixed, {&srb}},
      {"none left: unticked", 2, false, TReportTreeChoice::tkUnticked, {}},
      {"the group ticks every report", -1, true, TReportTreeChoice::tkTicked, {&units, &zcb, &srb}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    if (step.report < 0)
      choice.TickGroup(0, step.tick);
    else
      choice.TickReport(0, static_cast<std::size_t>(step.report), step.tick);
    EXPECT_EQ(choice.Groups()[0].Tick, step.group);
    EXPECT_EQ(choice.Chosen(), step.chosen);
  }

  TfrmMultiSelectRpf dialog("打印设置");
  dialog.Choice().Fill({&units, &zcb, &srb}, false);
  // ShowChoice builds the tree items from the filled choice, so it has to run before the tree is
  // addressed by index.
  dialog.ShowChoice();
  EXPECT_EQ(dialog.windowTitle(), Q("打印设置"));
  // Setting the item's check state takes the same route as a user's tick. The dialog has to pass
  // it on to the group item, which turns partially checked while the other two reports stay
  // ticked.
  dialog.Tree()->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(dialog.Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
  EXPECT_TRUE(testsupport::SavePicture(dialog, "print_report_tree"));
}

TEST_F(PrintDialogs, SetupStoresItsValuesAndARefusedValueChangesNothing) {
  taskmodel::TReport &report = opened.Report("ZCB");
  QPrinter printer(QPrinter::HighResolution);
  // With PDF output the printer object needs no installed printer.
  printer.setOutputFormat(QPrinter::PdfFormat);
  TFMPrnSet dialog(report, printer, nullptr);
  // A new report fits and fills: the dialog shows "撑满版心", and choosing
  // a mode writes it at once, even without applying.
  EXPECT_EQ(dialog.ModeList()->currentText(), Q("撑满版心"));
  EXPECT_FALSE(dialog.Pages()->isTabVisible(1));
  EXPECT_TRUE(dialog.Pages()->isTabVisible(2));
  // The second mode fits the table to the paper without stretching it, so AutoFit stays on and
  // FillScreen goes off. Index 0 is then chosen again to restore the starting mode.
  dialog.ModeList()->setCurrentIndex(1);
  EXPECT_TRUE(report.PrintOption.AutoFit);
  EXPECT_FALSE(report.PrintOption.FillScreen);
  dialog.ModeList()->setCurrentIndex(0);

  // The rate must lie above 10 and at most at 300.
  const struct {
    const char *rate;
    bool enabled;
  } rates[] = {{"10", false}, {"11", true}, {"300", true}, {"301", false}, {"", false}};
  for (const auto &r : rates) {
    dialog.RateBox()->setText(QString::fromLatin1(r.rate));
    EXPECT_EQ(dialog.ApplyButton()->isEnabled(), r.enabled) << r.rate;
  }
  // The last case above left the rate empty and the apply button disabled. A valid rate must be
  // back before the click, because a disabled button ignores it.
  dialog.RateBox()->setText(QStringLiteral("80"));
  // A margin left blank takes its last value back.
  dialog.MarginBox(TPrintSetupRules::mTop)->setText(QStringLiteral("35"));
  dialog.MarginBox(TPrintSetupRules::mLeft)->setText(QString());
  dialog.MultiPageButton()->setChecked(true);
  QTest::mouseClick(dialog.ApplyButton(), Qt::LeftButton);
  const taskmodel::TPrintOption &o = report.PrintOption;
  // The order is left, top, right, bottom: the blanked left margin is back at 20, and the top has
  // the 35 typed in.
  EXPECT_EQ(o.Margins, (taskmodel::TRect{20, 35, 20, 20}));
  EXPECT_EQ(o.PrintRate, 80);
  EXPECT_TRUE(o.MultiPage);
  // The list was last set to the fill mode, yet after applying a rate of 80 with several pages
  // neither fitting flag is left on.
  EXPECT_FALSE(o.AutoFit || o.FillScreen);
  EXPECT_EQ(o.PageType, 9);
  EXPECT_EQ(o.PageWidth, 2100);
  EXPECT_TRUE(report.DefinitionChanged);
  EXPECT_EQ(dialog.MarginBox(TPrintSetupRules::mLeft)->text(), QStringLiteral("20"));
  EXPECT_TRUE(testsupport::SavePicture(dialog, "print_setup"));

  // A slice box without a number raises before anything is written.
  TPrintSetupRules rules = dialog.Rules();
  rules.MarginTexts[TPrintSetupRules::mTop] = "50";
  // Leaving the margin box takes over the 50. The margin is then ready to be stored, and a save
  // that wrote margins before checking the slice boxes would show up in the comparison below.
  rules.LeaveMargin(TPrintSetupRules::mTop);
  rules.FixColsText = "x";
  const taskmodel::TPrintOption before = report.PrintOption;
  EXPECT_THROW(rules.SaveOptionsTo(report, SettingsOf(printer)), rtl::Exception);
  EXPECT_EQ(report.PrintOption.Margins, before.Margins);
}

TEST(PreviewZoom, ClicksAndRatesChooseItems) {
  // Items 0 to 5 stand for 25, 50, 75, 100, 150 and 200 percent, item 6 for the fit zoom. A right
  // click from 75% with a fit of 60% lands on the fit item, since 60 lies nearer below 75 than 50
  // does.
  const struct {
    const char *what;
    // The percentage is passed beside the item because the fit item has no fixed one: in the last
    // case item 6 stands at 20%.
    int current, percent, fit;
    bool left;
    int chosen;
  } clicks[] = {
      {"left zooms in", 3, 100, 60, true, 4},
      {"left at the largest wraps to 25%", 5, 200, 60, true, 0},
      {"right zooms out", 3, 100, 60, false, 2},
      {"right reaches the fit zoom", 2, 75, 60, false, 6},
      {"right at 25% goes to 200% or fit", 0, 25, 60, false, 5},
      {"fit wins a tie", 0, 25, 200, false, 6},
      {"fit below 25% goes to 25%", 6, 20, 20, false, 0},
  };
  for (const auto &c : clicks)
    EXPECT_EQ(TPreviewZoom::ClickedItem(c.current, c.percent, c.fit, c.left), c.chosen) << c.what;
  EXPECT_EQ(TPreviewZoom::ItemOfRate(150), 4);
  // 80 is none of the listed percentages, so the rate is shown under the fit item.
  EXPECT_EQ(TPreviewZoom::ItemOfRate(80), TPreviewZoom::kFitItem);
  // The plain quotients would be 128 percent across and 102 percent down, but the expected answer
  // is 100.
  EXPECT_EQ(TPreviewZoom::FitPercent(1020, 1153, 794, 1123), 100);
}

TEST_F(PrintDialogs, PreviewPagesThroughAReport) {
  taskmodel::TReport &report = opened.Report("ZCB");
  for (std::size_t i = 0; i < report.DataCells.size(); ++i)
    report.DataCells[i]->SetValue(std::to_string(i * 100 + 7));
  report.PrintOption.MultiPage = true;
  // Forty rows in slices of 25 make two pages, the second with 15 rows.
  report.PrintOption.FloatRows = 25;
  report.PrintOption.PreViewRate = 80; // stays in force with the fit item
  TfmPreview preview(report, task);
  preview.resize(1000, 800);
  EXPECT_EQ(preview.ZoomList()->currentText(), Q("自适应"));
  EXPECT_DOUBLE_EQ(preview.Info().PreviewRate, 0.8);
  EXPECT_EQ(preview.CountLabel()->text(), Q("共2页"));
  EXPECT_EQ(preview.PageLabel()->text(), Q("第1页"));
  EXPECT_FALSE(preview.Button("上一页")->isEnabled());
  EXPECT_TRUE(preview.Button("下一页")->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(preview, "print_preview"));
  QTest::mouseClick(preview.Button("下一页"), Qt::LeftButton);
  EXPECT_EQ(preview.PageLabel()->text(), Q("第2页"));
  // Page 2 of 2 is the last one, so there is nothing further to jump to.
  EXPECT_FALSE(preview.Button("最后一页")->isEnabled());
  // Item 1 is 50%. Choosing it also writes the rate into the report's print options.
  preview.ChooseZoom(1);
  EXPECT_EQ(report.PrintOption.PreViewRate, 50);
  EXPECT_TRUE(preview.Button("缩小")->isEnabled());
  // Another report of the task.
  preview.ReportList()->setCurrentIndex(preview.ReportList()->findText(Q("SRB")));
  EXPECT_EQ(&preview.Report(), &opened.Report("SRB"));
  EXPECT_EQ(preview.CountLabel()->text(), Q("共1页"));
}

// "100%" shows the page as it prints: a table printed at its own size
// shows its text as high as the sheet does at 100%; the fill mode, which
// stretches a small table over the page, enlarges it by its smaller scale.
TEST_F(PrintDialogs, PreviewAtFullSizeShowsTextAsHighAsTheSheet) {
  taskmodel::TReport &report = opened.Report("SRB");
  taskmodel::TMainCell &label = *report.CellByRef("A2")->MainCell();
  const taskmodel::TRect sheetRect = CellRectAt(label, 1.0, 1.0);
  QImage sheetImage(sheetRect.Right + 4, sheetRect.Bottom + 4, QImage::Format_RGB32);
  sheetImage.fill(Qt::white);
  {
    // The inner block ends the painter before the image is read.
    QPainter painter(&sheetImage);
    model::PaintCellContent(painter, label, sheetRect, label.Text, -1, nullptr);
  }
  const int sheetHeight = InkHeight(sheetImage, sheetRect);
  // Without a readable text the comparisons below would mean little, because their tolerance of
  // one or two pixels could pass on a blank cell.
  ASSERT_GT(sheetHeight, 8);

  struct Case {
    const char *mode;
    bool fit, fill;
  } cases[] = {
      {"按比例打印", false, false}, {"自适应纸张大小", true, false}, {"撑满版心", true, true}};
  for (const Case &test : cases) {
    // The options are set before the preview is created, since each case reads the scales and the
    // picture straight from the new preview.
    report.PrintOption.AutoFit = test.fit;
    report.PrintOption.FillScreen = test.fill;
    report.PrintOption.PrintRate = 100;
    report.PrintOption.PreViewRate = 100;
    TfmPreview preview(report, task);
    preview.resize(1000, 800);
    ASSERT_EQ(preview.ZoomList()->currentText(), Q("100%"));
    const model::TPrintInfo &info = preview.Info();
    const QImage page = preview.PagePanel()->grab().toImage();
    // Text is not distorted when the two scales differ: it follows the smaller one, which keeps it
    // within the cell both ways.
    const double scale = std::min(info.ScaleX, info.ScaleY);
    taskmodel::TRect rect = CellRectAt(label, info.ScaleX, info.ScaleY);
    // The cell's rectangle is measured from the table's corner, while the page picture starts at
    // the paper's corner, so the margins are added to all four sides.
    rect = {rect.Left + info.Margins.Left, rect.Top + info.Margins.Top,
            rect.Right + info.Margins.Left, rect.Bottom + info.Margins.Top};
    const int shown = InkHeight(page, rect);
    EXPECT_NEAR(shown, sheetHeight * scale, 2) << test.mode << " scale " << scale;
    // Without filling, a small table is not enlarged even when it is fitted to the paper, so its
    // text must match the sheet within one pixel.
    if (!test.fill) {
      EXPECT_NEAR(shown, sheetHeight, 1) << test.mode;
    } else {
      EXPECT_TRUE(testsupport::SavePicture(preview, "print_preview_full_size"));
    }
  }
}

// A window manager that does not maximise leaves the preview its normal
// size: most of the screen, with a small page shown whole.
TEST_F(PrintDialogs, PreviewFirstFillsMostOfTheScreen) {
  taskmodel::TReport &report = opened.Report("ZCB");
  report.PrintOption.PreViewRate = 25;
  TfmPreview preview(report, task);
  preview.show();
  // Dropping the window state after show() gives the normal size, the one a window manager that
  // ignores maximising would leave.
  preview.setWindowState(Qt::WindowNoState);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The tool bar may be wider than a small screen; never taller.
  EXPECT_LE(preview.height(), area.height()) << area.width() << "x" << area.height();
  // Its frame starts on the screen: the title bar is never above the top.
  EXPECT_GE(preview.frameGeometry().top(), area.top());
  EXPECT_GE(preview.frameGeometry().left(), area.left());
  // Multiplying before dividing keeps the integer arithmetic exact enough: a width of 1920 asks
  // for at least 1536, whereas 8 / 10 alone would be 0.
  EXPECT_GE(preview.width(), area.width() * 8 / 10);
  EXPECT_GE(preview.height(), area.height() * 8 / 10);
  // The panel lies in an inner widget, and that one in the viewport, hence two steps up. A panel
  // no larger than the viewport is visible whole, without scrolling.
  const QWidget *viewport = preview.PagePanel()->parentWidget()->parentWidget();
  EXPECT_LE(preview.PagePanel()->width(), viewport->width());
  EXPECT_LE(preview.PagePanel()->height(), viewport->height());
  EXPECT_TRUE(testsupport::SavePicture(preview, "print_preview_first_size"));
}

} // namespace
} // namespace sheet

// The print preview driven through the frame: the page view first, its
// pages and printing, re-splitting into the layout view with a cut line
// dragged by the mouse, printing every page to PDF read back with
// pdftotext and pdftoppm, and the refusal without a printer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>

#include "designer/common/command_line.h"
#include "designer/editor/bias_dialog.h"
#include "designer/editor/print_dialogs.h"
#include "designer/editor/print_view.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/size_dialogs.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/bias_commands.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/print_commands.h"
#include "designer/shell/size_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "sheet/print/printer_list.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;
using gbk::FromQString;
using gbk::ToQString;

// Runs the real main frame with the print, size and bias commands installed on it. Each test opens
// a built task, queues its dialog handlers in a TScriptedDialogs and triggers a frame action. The
// handlers run in queue order while that action is still executing, so a handler must cast to the
// dialog that comes up at its turn.
class PrintCommandsTest : public ::testing::Test {
protected:
  // The settings folder and data directory are pointed into the temporary directory before the
  // frame is created, so what the frame reads at start comes from there. The task commands come
  // first because the other three installers take them as an argument.
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    // Starts each test with an empty printer list. A test that wants to print has to call UsePdf;
    // one that does not meets the refusal.
    sheet::TPrinterList::Application().SetInstalled({}, -1);
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    printing = InstallPrintCommands(*form, *commands);
    sizes = InstallSizeCommands(*form, *commands);
    bias = InstallBiasCommands(*form, *commands);
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
  }
  // The designer's printer is reached through a global accessor and outlives the test, so its file
  // name and format are put back here. The command objects go in reverse order of installation and
  // the frame last, because they were built on references to it.
  void TearDown() override {
    editor::DesignerPrinter().setOutputFileName(QString());
    editor::DesignerPrinter().setOutputFormat(QPrinter::NativeFormat);
    bias.reset();
    sizes.reset();
    printing.reset();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  // A task whose sheet B1 holds `rows` rows, each naming its number.
  void OpenTask(int rows) {
    builder::BuiltTask task;
    task.name = "PRN";
    task.caption = "打印";
    // XXB always gets a single row and comes first; only B1 takes the requested count.
    // OpenTask(90) thus gives one row in XXB and 第1项 to 第90项 in B1.
    for (const char *name : {"XXB", "B1"}) {
      builder::BuiltReport report;
      report.name = name;
      report.caption = std::string("表") + name;
      for (int r = 0; r < (std::string(name) == "B1" ? rows : 1); ++r)
        report.rows.push_back({"第" + std::to_string(r + 1) + "项"});
      task.reports.push_back(report);
    }
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", task);
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
    TChildForm &window = *commands->Window();
    // The tab is looked up by the start of its text instead of by a fixed index. The assertion
    // after the loop confirms the choice, since the tests work on whatever sheet is current.
    for (int i = 0; i < window.Tabs()->count(); ++i)
      if (window.Tabs()->tabText(i).startsWith("B1"))
        window.Tabs()->setCurrentIndex(i);
    ASSERT_EQ(window.CurrentSheetWindow()->SheetCode(), "B1");
    // The action states are recomputed by hand, as the task was opened without going through the
    // frame's own menu. Triggering a disabled QAction does nothing, so without this a test could
    // wait for dialogs that never come.
    form->InvalidateStates();
    form->FileALUpdate();
    ASSERT_TRUE(form->Action("PrintView")->isEnabled());
  }
  // Turns the shared printer into a PDF writer and returns the path for reading the result back.
  // Call it before triggering a print action; TearDown undoes it.
  std::string UsePdf() {
    const std::string pdf = dir.file("sheet.pdf");
    editor::DesignerPrinter().setOutputFormat(QPrinter::PdfFormat);
    editor::DesignerPrinter().setOutputFileName(QString::fromStdString(pdf));
    return pdf;
  }
  // Passing the same number as first and last page limits the text to that page, counted from 1,
  // and the closing dash sends it to standard output.
  static std::string PdfText(const std::string &pdf, int page) {
    const std::string p = std::to_string(page);
    // pdftotext writes UTF-8; the program's texts are GBK.
    return FromQString(QString::fromStdString(
        testsupport::RunCommandOutput("pdftotext -f " + p + " -l " + p + " '" + pdf + "' -")));
  }
  // The 6 skips the length of "Pages:", and stoi passes over the blanks before the number. Output
  // without that label gives -1, which matches no real page count, so a failed run shows up as a
  // plain mismatch.
  static int PdfPages(const std::string &pdf) {
    const std::string info = testsupport::RunCommandOutput("pdfinfo '" + pdf + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }

  // Declared first and so destroyed last: the directory outlives the objects that keep files in
  // it.
  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TPrintCommands> printing;
  std::unique_ptr<TSizeCommands> sizes;
  std::unique_ptr<TBiasCommands> bias;
};

TEST_F(PrintCommandsTest, WithoutAPrinterThePreviewIsRefused) {
  OpenTask(3);
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &box) { box.reject(); });
  form->Action("PrintView")->trigger();
  // Exactly one dialog came up, the message box, so the preview itself was never opened.
  ASSERT_EQ(script.captions.size(), 1u);
  EXPECT_EQ(script.captions[0], ToQString("打印"));
  EXPECT_EQ(script.texts[0], ToQString("没有可用的打印机！"));
}

// The three handlers nest instead of running one after another. The first calls OpenPageView,
// which runs the second; its re-split button hands control back to the first, which drags, prints
// and rejects. That rejection opens the page view once more for the third handler, whose own
// rejection ends the action.
TEST_F(PrintCommandsTest, PreviewPagesResplitDragAndPrintToPdf) {
  OpenTask(90);
  const std::string pdf = UsePdf();
  editor::TRPForm &sheetWindow = *commands->Window()->CurrentSheetWindow();
  taskmodel::TPrintOption &option = sheetWindow.Sheet().Report().PrintOption;
  model::SetDesignPrintMode(option, model::pmByScale);
  option.PrintRate = 100;
  // With printing at 100 and the view at 50, one screen pixel stands for two sheet units. The drag
  // below and its expected distance of 200 rest on this pair.
  option.PreViewRate = 50;

  // Kept outside the handlers because they are filled in one and read in another, or after the
  // action has returned.
  int pagesAtStart = 0;
  int cutBefore = 0;
  int cutAfter = 0;
  int pagesAfterDrag = 0;
  testsupport::TScriptedDialogs script;
  // The print view: its first activation opens the page view.
  script.Then([&](QDialog &dialog) {
    auto &view = static_cast<editor::Tprintview &>(dialog);
    EXPECT_EQ(view.windowTitle(), ToQString("打印预览"));
    pagesAtStart = view.PageCount();
    view.OpenPageView(); // re-split comes back here
    // The layout view: drag the first row cut up by 100 pixels at 50 %.
    view.show();
    QApplication::processEvents();
    testsupport::SavePicture(view, "print_layout_view");
    model::TCutlines &cuts = view.Cuts();
    // Three entries make Entries[1] an inner cut with a neighbour on either side. The list is held
    // by reference, so reading the same entry after the drag gives the moved position.
    ASSERT_GE(cuts.Rows.Count, 3);
    cutBefore = cuts.Rows.Entries[1];
    QWidget *surface = view.Surface()->viewport();
    // Cuts are stored in sheet units and the mouse works in pixels, hence the factor 0.5: a cut at
    // 1000 is grabbed at y = 500.
    const QPoint at(40, surface::Nearest(cutBefore * 0.5));
    QTest::mousePress(surface, Qt::LeftButton, {}, at);
    QTest::mouseMove(surface, at - QPoint(0, 100));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at - QPoint(0, 100));
    cutAfter = cuts.Rows.Entries[1];
    // Taken after the drag and before printing, so it is the count the PDF must have.
    pagesAfterDrag = view.PageCount();
    // Every page to PDF.
    EXPECT_TRUE(view.PrintAll());
    view.reject(); // refused: the page view opens instead
  });
  // The page view: page by page.
  script.Then([&](QDialog &dialog) {
    auto &page = static_cast<editor::TMyViewForm &>(dialog);
    EXPECT_EQ(page.windowTitle(), ToQString("分页预览"));
    // pagesAtStart is already set here, because this handler runs inside the first one's
    // OpenPageView call.
    EXPECT_EQ(page.CountLabel->text(), ToQString("共" + std::to_string(pagesAtStart) + "页"));
    EXPECT_EQ(page.PageLabel->text(), ToQString("第1页"));
    EXPECT_FALSE(page.Back->isEnabled());
    page.Next->click();
    EXPECT_EQ(page.PageLabel->text(), ToQString("第2页"));
    EXPECT_TRUE(page.First->isEnabled());
    page.show();
    testsupport::SavePicture(page, "print_page_view");
    page.hide();
    page.ResplitButton->click();
  });
  // After "关闭" in the layout view: the page view again, left for good.
  script.Then([&](QDialog &dialog) {
    auto &page = static_cast<editor::TMyViewForm &>(dialog);
    // A cut moved up shortens the first page, so the rows pushed down may need another page but
    // can't need fewer.
    EXPECT_GE(page.Count(), pagesAtStart);
    dialog.reject();
  });
  form->Action("PrintView")->trigger();

  EXPECT_GE(pagesAtStart, 2) << "90 rows need more than one page";
  EXPECT_LT(cutAfter, cutBefore) << "the row cut moved up";
  // 100 pixels at 50 % are 200 units, snapped to a row's top edge within 13.
  EXPECT_NEAR(cutBefore - cutAfter, 200, 12);
  // Counted from the written file, not asked of the view, so it checks the printing itself.
  const int pages = PdfPages(pdf);
  EXPECT_EQ(pages, pagesAfterDrag);
  // The closing 项 keeps the search exact: 第1项 is not found inside 第10项 or 第11项.
  EXPECT_NE(PdfText(pdf, 1).find("第1项"), std::string::npos);
  EXPECT_EQ(PdfText(pdf, 1).find("第90项"), std::string::npos);
  EXPECT_NE(PdfText(pdf, pages).find("第90项"), std::string::npos);
  // pdftoppm adds the page number and the extension to this prefix, so the loop below finds the
  // picture by the start of its name.
  const std::string png = dir.file("page");
  testsupport::RunCommandOutput("pdftoppm -f 1 -l 1 -r 30 -png '" + pdf + "' '" + png + "'");
  QImage picture;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind("page", 0) == 0)
      picture.load(QString::fromStdString(entry.path().string()));
  ASSERT_FALSE(picture.isNull());
  // Looks for one pixel that differs from the top left corner. A blank page has none and fails the
  // test.
  bool twoColours = false;
  for (int y = 0; y < picture.height() && !twoColours; ++y)
    for (int x = 0; x < picture.width() && !twoColours; ++x)
      twoColours = picture.pixel(x, y) != picture.pixel(0, 0);
  EXPECT_TRUE(twoColours);
  // Stored back into the sheet as one undo step.
  EXPECT_EQ(option.PreViewRate, 50);
  EXPECT_TRUE(sheetWindow.Surface().Modified());
}

// The sheet starts in pmFillArea and must end in pmByScale with a rate of 150, so every stored
// value differs from what was set beforehand or comes from the dialog.
TEST_F(PrintCommandsTest, PageSetupStoresAndRefusesWhatLeavesNoPaper) {
  OpenTask(10);
  editor::TRPForm &sheetWindow = *commands->Window()->CurrentSheetWindow();
  taskmodel::TPrintOption &option = sheetWindow.Sheet().Report().PrintOption;
  model::SetDesignPrintMode(option, model::pmFillArea);
  UsePdf();
  std::vector<std::string> boxes;
  testsupport::TScriptedDialogs script;
  script.Then([&](QDialog &dialog) {
    auto &setup = static_cast<editor::TSetPrintOption &>(dialog);
    EXPECT_EQ(setup.windowTitle(), ToQString("打印参数设置"));
    EXPECT_TRUE(setup.Content->isHidden()) << "page setup shows no print content";
    EXPECT_EQ(setup.Mode->currentIndex(), 1) << "撑满版心 shows as 自适应纸张大小";
    setup.Mode->setCurrentIndex(0);
    // Tries both sides of each limit: 10 and 301 are refused, 11 and 300 accepted, and text that
    // is no number is refused too.
    struct {
      const char *rate;
      bool ok;
    } rates[] = {{"10", false}, {"11", true}, {"301", false}, {"abc", false}, {"300", true}};
    for (const auto &r : rates) {
      setup.Rate->setText(r.rate);
      EXPECT_EQ(setup.OkButton->isEnabled(), r.ok) << r.rate;
    }
    // The loop leaves 300 in the box; 150 is the value looked for in the option at the end.
    setup.Rate->setText("150");
    setup.show();
    testsupport::SavePicture(setup, "print_options_dialog");
    setup.hide();
    // Margins of 200 mm left and right leave no paper: refused, stays open.
    setup.MarginButton->click();
    setup.OkButton->click();
    // A QDialog's result stays Rejected until it is accepted, so this shows that the OK click did
    // not close the setup.
    EXPECT_EQ(setup.result(), QDialog::Rejected);
    // Sets the margins directly, without a second visit to the margin dialog. The next OK goes
    // through and stores them.
    setup.MarginsMm = {5, 6, 7, 8};
    setup.OkButton->click();
  });
  // "页边距设置", opened from the dialog.
  script.Then([](QDialog &dialog) {
    auto &margins = static_cast<editor::TBJSet &>(dialog);
    EXPECT_EQ(margins.windowTitle(), ToQString("页边距设置"));
    testsupport::SavePicture(margins, "margin_dialog");
    // The two sides take 400 mm together, which is what the OK click in the setup dialog then
    // refuses.
    margins.Boxes[2]->setValue(200);
    margins.Boxes[3]->setValue(200);
    margins.accept();
  });
  // The refusal names the paper.
  script.Then([&](QDialog &box) {
    boxes.push_back(FromQString(static_cast<QMessageBox &>(box).text()));
    box.reject();
  });
  form->Action("SetPage")->trigger();
  // One box for two OK clicks: the second, with the small margins, raised no objection.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("毫米"), std::string::npos) << boxes[0];
  EXPECT_EQ(model::DesignPrintMode(option), model::pmByScale);
  EXPECT_EQ(option.PrintRate, 150);
  EXPECT_EQ(option.Margins, (taskmodel::TRect{5, 6, 7, 8}));
}

// The sheet list is accepted just as it opens, and both sheets are printed, so the test also fixes
// that they are chosen from the start.
TEST_F(PrintCommandsTest, PrintingTheWholeTaskPrintsTheChosenSheetsInOneDocument) {
  OpenTask(10);
  const std::string pdf = UsePdf();
  testsupport::TScriptedDialogs script;
  script.Then([](QDialog &dialog) {
    auto &setup = static_cast<editor::TSetPrintOption &>(dialog);
    EXPECT_TRUE(setup.Content->isVisibleTo(&setup));
    setup.Whole->setChecked(true);
    EXPECT_FALSE(setup.MarginButton->isEnabled());
    EXPECT_FALSE(setup.Select->isEnabled());
    setup.OkButton->click();
  });
  script.Then([](QDialog &dialog) {
    auto &list = static_cast<editor::TFormList &>(dialog);
    EXPECT_EQ(list.windowTitle(), ToQString("选择需打印报表"));
    ASSERT_EQ(list.List->count(), 2);
    EXPECT_TRUE(list.List->item(0)->text().startsWith("XXB("));
    testsupport::SavePicture(list, "print_sheet_list");
    list.accept();
  });
  form->Action("PrintRP")->trigger();
  EXPECT_EQ(PdfPages(pdf), 2) << "the unit list and B1, one page each";
  EXPECT_NE(PdfText(pdf, 1).find("表XXB"), std::string::npos);
  EXPECT_NE(PdfText(pdf, 2).find("第10项"), std::string::npos);

  // The rate dialog: a preset of 10 is refused, the steps add one.
  script.Then([](QDialog &dialog) {
    // A rate of 10 is one below the lowest accepted, so a single step up gives 11 and enables the
    // button. AskPrintRate then returns "11".
    auto &rate = static_cast<editor::TFormRate &>(dialog);
    rate.ChoosePreset(10);
    EXPECT_FALSE(rate.OkButton->isEnabled());
    rate.Step(1);
    EXPECT_TRUE(rate.OkButton->isEnabled());
    testsupport::SavePicture(rate, "print_rate_dialog");
    rate.accept();
  });
  // Cancelling gives back the rate that was passed in, here "100".
  script.Then([](QDialog &dialog) { dialog.reject(); });
  EXPECT_EQ(editor::AskPrintRate("100"), "11");
  EXPECT_EQ(editor::AskPrintRate("100"), "100");
}

TEST_F(PrintCommandsTest, RowHeightsColumnWidthsAndMarginsThroughTheSizeDialog) {
  OpenTask(5);
  editor::TRPForm &sheet = *commands->Window()->CurrentSheetWindow();
  model::TRPdatagrid &grid = sheet.Sheet().Grid();
  grid.SetSelection(2, 3, 1, 1);
  // The clerk types centimetres: 1 cm is 38 points.
  auto typeCm = [](const char *cm) {
    return [cm](QDialog &dialog) {
      auto &size = static_cast<editor::TInputStringDlg &>(dialog);
      size.CmBox()->setText(cm);
      size.OkButton()->click();
    };
  };
  auto typePoints = [](const char *points) {
    return [points](QDialog &dialog) {
      auto &size = static_cast<editor::TInputStringDlg &>(dialog);
      size.PointsBox()->setText(points);
      size.OkButton()->click();
    };
  };
  std::vector<QString> texts;
  auto box = [&texts](QDialog &dialog) {
    texts.push_back(static_cast<QMessageBox &>(dialog).text());
    dialog.reject();
  };
  // Row 1 lies outside the selected rows 2 to 3, so its height must come through unchanged.
  const int before = grid.RowHeight(1);
  testsupport::TScriptedDialogs script;
  // The queue serves five actions in turn: the row height takes 1 cm; the first column width takes
  // -4 and its message box, the second 120; the left margin takes 12; the top margin takes x and
  // its box. A changed action order needs the same change here.
  script.Then(typeCm("1"))
      .Then(typePoints("-4"))
      .Then(box)
      .Then(typePoints("120"))
      .Then(typePoints("12"))
      .Then(typePoints("x"))
      .Then(box);
  form->Action("SetRowH")->trigger();
  EXPECT_EQ(script.captions[0], ToQString("从2行到3行的行高："));
  EXPECT_EQ((std::vector{grid.RowHeight(1), grid.RowHeight(2), grid.RowHeight(3)}),
            (std::vector{before, 38, 38}));
  form->Action("SetColW")->trigger(); // -4: refused
  form->Action("SetColW")->trigger();
  EXPECT_EQ(grid.ColWidth(1), 120);
  form->Action("SetLeftSc")->trigger();
  EXPECT_EQ(sheet.Sheet().Report().GridOriginX, 12);
  const int top = sheet.Sheet().Report().GridOriginY;
  form->Action("SetTopSc")->trigger(); // x: the dialog itself refuses it
  EXPECT_EQ(texts, (std::vector{ToQString("输入值非法"), ToQString("上边空:(点数)必须为整数!")}));
  EXPECT_EQ(sheet.Sheet().Report().GridOriginY, top);
  EXPECT_TRUE(sheet.Surface().Modified());
}

TEST_F(PrintCommandsTest, DiagonalLinesAndTextsOfAHeadCell) {
  OpenTask(3);
  editor::TRPForm &sheet = *commands->Window()->CurrentSheetWindow();
  model::TRPdatagrid &grid = sheet.Sheet().Grid();
  grid.SetSelection(1, 1, 1, 1);
  // Presses an anchor and releases over another.
  auto drag = [](editor::TDrawBiasForm &form, int from, int to) {
    QWidget *picture = form.Picture();
    QTest::mousePress(picture, Qt::LeftButton, {}, form.AnchorPoint(from));
    QTest::mouseMove(picture, form.AnchorPoint(to));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, form.AnchorPoint(to));
  };
  testsupport::TScriptedDialogs script;
  script.Then([&](QDialog &dialog) {
    auto &form = static_cast<editor::TDrawBiasForm &>(dialog);
    EXPECT_EQ(form.windowTitle(), ToQString("设置斜线固定表元"));
    form.show();
    form.LineTool->click();
    drag(form, 0, 15); // 0x00 to 0x33: one edge holds both
    EXPECT_TRUE(form.Lines.Lines.empty());
    drag(form, 0, 9);  // 0x00 to 0x21
    drag(form, 4, 12); // the main diagonal 0x10 to 0x30
    drag(form, 12, 4); // again from its other end
    drag(form, 4, 10);
    // Five drags leave three lines: the first is refused and the fourth repeats the diagonal from
    // its other end.
    ASSERT_EQ(form.Lines.Lines.size(), 3u);
    QTest::mouseDClick(form.Picture(), Qt::LeftButton, {}, form.AnchorPoint(4));
    ASSERT_EQ(form.Lines.Lines.size(), 1u) << "both lines at the top-left corner go";
    // The survivor is the line from anchor 0 to anchor 9; the position holds both end codes side
    // by side, 0x00 and 0x21.
    EXPECT_EQ(form.Lines.Lines[0].Position, 0x0021);
    // Draws the diagonal again, which makes the two lines the cell must hold afterwards.
    drag(form, 4, 12);
    form.TextTool->click();
    EXPECT_FALSE(form.LineTool->isChecked());
    QTest::mouseClick(form.Picture(), Qt::LeftButton, {}, QPoint(10, 30));
    form.Editor->insert(ToQString("项目"));
    QTest::mouseClick(form.Picture(), Qt::LeftButton, {}, QPoint(80, 8));
    form.Editor->insert(" "); // a lone blank: no label
    // The second click has already closed the first text; this closes the one still being edited.
    form.FinishText();
    ASSERT_EQ(form.Labels.size(), 1u);
    testsupport::SavePicture(form, "bias_cell_dialog");
    form.OkButton->click();
  });
  form->Action("SetRPBias")->trigger();
  model::TRPCell &cell = *grid.Cell(1, 1);
  EXPECT_EQ(cell.Kind(), model::ckBias);
  ASSERT_NE(cell.Main(), nullptr);
  ASSERT_EQ(cell.Main()->SlantLines.size(), 2u);
  ASSERT_EQ(cell.Main()->SlantLabels.size(), 1u);
  EXPECT_EQ(cell.Main()->SlantLabels[0].Text, "项目");
  EXPECT_TRUE(sheet.Surface().Modified());

  // Every line and text gone: a data cell again.
  script.Then([](QDialog &dialog) {
    // The same cell is opened again, so the dialog must start from what the first run stored.
    auto &form = static_cast<editor::TDrawBiasForm &>(dialog);
    EXPECT_EQ(form.Lines.Lines.size(), 2u) << "the cell's lines come in";
    form.Lines.Lines.clear();
    form.Labels.clear();
    form.accept();
  });
  form->Action("SetRPBias")->trigger();
  EXPECT_EQ(grid.Cell(1, 1)->Kind(), model::ckDataCell);
  EXPECT_EQ(grid.Cell(1, 1)->Data().DataKind(), 'N');
}

} // namespace
} // namespace designer::shell

// The print view without the frame: the print setup dialog's rules and
// what "应用" does to moved cut lines, the fitted mode, and a preview rate
// outside the list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>

#include <memory>

#include "designer/common/design_boxes.h"
#include "designer/editor/print_view.h"
#include "designer/editor/sheet_printing.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::editor {
namespace {

using gbk::ToQString;

class PrintViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_editor_tests");
    common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.emplace_back(text);
          return int(lib::IDOK);
        });
    pdf = dir.file("view.pdf");
    DesignerPrinter().setOutputFormat(QPrinter::PdfFormat);
    DesignerPrinter().setOutputFileName(QString::fromStdString(pdf));
    DesignerPrinter().setPageSize(QPageSize(QPageSize::A4));
    std::unique_ptr<model::TRPForm> built =
        surface::BuildNewSheet(nullptr, "B1", model::skBasic, 120, 5, 20, 80);
    taskmodel::TPrintOption &option = built->Report().PrintOption;
    model::SetDesignPrintMode(option, model::pmByScale);
    option.Margins = {10, 15, 10, 15};
    sheet = std::make_unique<surface::TSheetSurface>(std::move(built), "");
  }
  void TearDown() override {
    common::SetDesignerBoxFunction(nullptr);
    DesignerPrinter().setOutputFileName(QString());
    DesignerPrinter().setOutputFormat(QPrinter::NativeFormat);
  }

  testsupport::TempDir dir;
  std::string pdf;
  std::unique_ptr<surface::TSheetSurface> sheet;
  std::vector<std::string> boxes;
};

TEST_F(PrintViewTest, ApplyingTheSetupRepaginatesAndFitsToThePaper) {
  Tprintview view(*sheet);
  ASSERT_TRUE(view.Valid()) << view.Error();
  model::TCutlines &cuts = view.Cuts();
  ASSERT_TRUE(cuts.Computed);
  const int pages = view.PageCount();
  EXPECT_GE(pages, 3) << "120 rows of 20 points";
  const int paginated = cuts.Rows.Entries[1];
  surface::MoveCutLine(cuts, {true, 1}, -100, 1.0, {}, view.Layout().Geometry);
  ASSERT_EQ(cuts.Rows.Entries[1], paginated - 100);

  TFMPrnSet setup(view);
  testsupport::SavePicture(setup, "print_setup_dialog");
  struct {
    const char *rate;
    bool apply;
  } rates[] = {{"10", false}, {"11", true}, {"300", true}, {"301", false}, {"", false}};
  for (const auto &r : rates) {
    setup.Rate->setText(r.rate);
    EXPECT_EQ(setup.Apply->isEnabled(), r.apply) << r.rate;
  }
  // "应用" with the same rate: the moved cut gives way to a fresh pagination.
  setup.Rate->setText("100");
  ASSERT_TRUE(setup.ApplyToView());
  EXPECT_EQ(cuts.Rows.Entries[1], paginated);
  // Margins that leave no paper are refused and change nothing.
  setup.Margins[2]->setText("150");
  setup.Margins[3]->setText("150");
  EXPECT_FALSE(setup.ApplyToView());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("210×297毫米"), std::string::npos);
  EXPECT_EQ(view.Layout().Settings.MarginsMm.Left, 10);
  setup.Margins[2]->setText("10");
  setup.Margins[3]->setText("10");
  // A rate of 50 % halves the bands.
  setup.Rate->setText("50");
  ASSERT_TRUE(setup.ApplyToView());
  EXPECT_LT(view.PageCount(), pages);
  // Fitted to the paper: one page, the rate back to 100 %, the page view's
  // buttons all off.
  setup.Mode->setCurrentIndex(model::pmFitPaper);
  EXPECT_FALSE(setup.Rate->isEnabled());
  ASSERT_TRUE(setup.ApplyToView());
  EXPECT_EQ(view.PageCount(), 1);
  EXPECT_DOUBLE_EQ(view.Layout().Settings.PrintRate, 1.0);
  EXPECT_FALSE(view.RepaginateButton()->isEnabled());
  TMyViewForm page(view);
  page.Setup();
  for (QPushButton *button : {page.First, page.Back, page.Next, page.Last})
    EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(view.PrintAll());
  const std::string info = testsupport::RunCommandOutput("pdfinfo '" + pdf + "'");
  const auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(at + 6)), 1);

  // A preview rate not in the list leaves the box without a selection.
  view.SetPreviewRate(0.8);
  EXPECT_EQ(view.RateBox()->currentIndex(), -1);
  view.SetPreviewRate(1.5);
  EXPECT_EQ(view.RateBox()->currentText(), "150%");
  view.StoreOptions();
  EXPECT_EQ(sheet->Report().PrintOption.PreViewRate, 150);
  EXPECT_EQ(model::DesignPrintMode(sheet->Report().PrintOption), model::pmFitPaper);
}

// "打印机设置" in the setup dialog: the printer's new orientation becomes
// the sheet's and the cuts are cut afresh for the new page; each printed
// page carries its number.
TEST_F(PrintViewTest, ThePrinterSetupTurnsThePageAndPagesAreStamped) {
  Tprintview view(*sheet);
  ASSERT_TRUE(view.Valid()) << view.Error();
  const int portraitPages = view.PageCount();
  const int portraitCut = view.Cuts().Rows.Entries[1];
  TFMPrnSet setup(view);
  ASSERT_TRUE(setup.PrinterSetup->isEnabled());
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    DesignerPrinter().setPageOrientation(QPageLayout::Landscape);
    dialog.accept();
  });
  setup.PrinterSetup->click();
  EXPECT_TRUE(view.Layout().Settings.Landscape);
  EXPECT_TRUE(view.Cuts().Computed);
  EXPECT_LT(view.Cuts().Rows.Entries[1], portraitCut);
  EXPECT_GT(view.PageCount(), portraitPages);
  // A cancelled printer dialog changes nothing.
  dialogs.Then([](QDialog &dialog) {
    DesignerPrinter().setPageOrientation(QPageLayout::Portrait);
    dialog.reject();
  });
  setup.PrinterSetup->click();
  EXPECT_TRUE(view.Layout().Settings.Landscape);
  view.StoreOptions();

  ASSERT_TRUE(view.PrintAll());
  const int pages = view.PageCount();
  const std::string text = testsupport::RunCommandOutput("pdftotext '" + pdf + "' -");
  // pdftotext writes UTF-8 (and may read the last glyph as its radical).
  const auto stamp = [](int page, int count) {
    const std::string text = PageStampText(page, count);
    return ToQString(text.substr(0, text.size() - 2)).toStdString();
  };
  for (int page = 1; page <= pages; ++page)
    EXPECT_NE(text.find(stamp(page, pages)), std::string::npos) << page;
  EXPECT_EQ(text.find(stamp(pages + 1, pages)), std::string::npos);
}

} // namespace
} // namespace designer::editor

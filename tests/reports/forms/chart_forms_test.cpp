// The chart dialogs, viewer and manager offscreen, their rules headless,
// and the chart commands through the main window on the demo task.
#include "reports/forms/chart_forms.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QImage>
#include <QLegend>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cmath>

#include "controls/dialogs/value_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "reports/charts/chart_build.h"
#include "reports/charts/chart_list.h"
#include "reports/forms/publish_forms.h"
#include "reports/forms/report_commands.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/reports/chart_fixture.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using charttest::ChartDrawNames;
using charttest::ChartDrawSession;
using runtime::testing::ChooseFromMenu;
using testsupport::TScriptedDialogs;

// The search goes by Qt object name, so it finds only a button whose object name is this caption.
// It returns null when there is none, and the callers click or query the result directly.
QPushButton *ChartFormButton(QDialog &dialog, const char *text) {
  return dialog.findChild<QPushButton *>(gbk::ToQString(text));
}

// Types the name into the input box and presses OK.
TScriptedDialogs::Answer ChartFormName(const char *name) {
  // The lambda keeps the pointer, not a copy of the text, and runs only when the dialog opens. The
  // name must therefore live until then, as a string literal does. The cast to a reference throws
  // if a different kind of dialog comes up.
  return [name](QDialog &dialog) {
    auto &box = dynamic_cast<controls::TInputBox &>(dialog);
    box.Edit()->setText(gbk::ToQString(name));
    box.OkButton()->click();
  };
}

TScriptedDialogs::Answer ChartFormPress(QMessageBox::StandardButton button) {
  // The cast is unchecked, so this answer belongs only where the script expects a message box.
  // button() returns null for a standard button the box does not have, so the wanted one must be
  // among those shown.
  return [button](QDialog &dialog) { static_cast<QMessageBox &>(dialog).button(button)->click(); };
}

class ChartForms : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("reports_tests"); }
  // GoogleTest builds a new fixture for each test, so the charts one test adds to its task do not
  // reach the next test.
  ChartDrawSession session;
};

// Runs BuildChartInfo over several selected blocks, with a callback standing in for the
// rows-or-columns question. A block of numbers in several rows and columns raises the question; a
// single column or a block with text is not asked about and gives one series from the indicator
// list.
TEST_F(ChartForms, BlocksOfNumericCellsBecomeSeriesAndOtherBlocksFallBackToTheList) {
  taskmodel::TReport &sz = *taskmodel::FileReportOf(*session.task, "SZ");
  // The labels of rows 2 to 4 become amounts too: a 3 x 2 block of numbers.
  for (int row = 1; row <= 3; ++row) {
    taskmodel::TMainCell &cell = *sz.CellAt(row, 0)->MainCell();
    cell.Kind = taskmodel::ckData;
    cell.DataCell()->DataType = taskmodel::dtNumeric;
  }
  // This is the fallback: when the block itself cannot supply the series, the chart gets one
  // series holding just SZ->B2.
  const std::vector<reports::TChartIndicator> list = {{"SZ->B2", "项目1"}};
  struct Case {
    const char *name;
    // The numbers are first column, first row, row count and column count, counted from zero. {0,
    // 1, 3, 2} is thus A2 to B4: taken as rows it gives three series, the first A2 and B2; taken
    // as columns it gives two, the first A2, A3 and A4.
    taskmodel::TCellRange block;
    int answer; // -1 cancel, 0 columns, 1 rows; not asked: 9
    bool proposedRows;
    std::vector<std::string> titles;
    std::string firstNames;
  } cases[] = {
      {"3 x 2 as rows", {0, 1, 3, 2}, 1, false, {"新系列", "新系列1", "新系列2"}, "SZ->A2|SZ->B2|"},
      {"3 x 2 as columns", {0, 1, 3, 2}, 0, false, {"新系列", "新系列1"}, "SZ->A2|SZ->A3|SZ->A4|"},
      {"cancelled", {0, 1, 3, 2}, -1, false, {}, ""},
      {"one column", {1, 1, 3, 1}, 9, false, {"新系列"}, "SZ->B2|"},
      {"a text cell", {0, 8, 2, 2}, 9, false, {"新系列"}, "SZ->B2|"},
  };
  for (const Case &c : cases) {
    sz.Selection = c.block;
    reports::TChatInfo chart;
    // 9 is not an answer the callback can give, so finding it afterwards proves that the question
    // was never put.
    int asked = 9;
    bool proposed = false;
    // The callback gets the proposed direction by reference, overwrites it with the chosen one and
    // returns false to cancel. The proposal has to be copied before rows is overwritten.
    const bool built = reports::BuildChartInfo(sz, list, false, chart, [&](bool &rows) {
      proposed = rows;
      asked = c.answer;
      rows = c.answer == 1;
      return c.answer >= 0;
    });
    // Only the cancelled case may fail. The two blocks that raise no question still have to build
    // a chart, through the fallback.
    EXPECT_EQ(built, c.answer != -1) << c.name;
    EXPECT_EQ(asked, c.answer) << c.name;
    EXPECT_EQ(proposed, c.proposedRows) << c.name;
    EXPECT_EQ(chart.SerieNames(), c.titles) << c.name;
    // A cancelled build leaves no series, so the first one may be looked at only after this check.
    if (!chart.Series.empty()) {
      EXPECT_EQ(chart.Series[0].zbNames, c.firstNames) << c.name;
    }
    // The report's name is set only on success; a cancelled build leaves it empty.
    EXPECT_EQ(chart.Rpf, built ? "SZ" : "") << c.name;
  }
}

// First checks the rules without a dialog, then the same settings through the dialog. A fixed
// scale needs its maximum above its minimum and a step other than zero. An automatic scale skips
// these checks and stores zeros, so 5, 7 and -1 are accepted and become 0, 0 and 0.
TEST_F(ChartForms, TheAxisSettingsKeepDecimalsAndRefuseBadFixedScales) {
  struct Case {
    reports::TChartAxisValues values;
    std::string refusal;
    double max, min, step;
  } cases[] = {
      {{"万元", "", false, 1, 0, 0.25, true}, "", 1, 0, 0.25},
      {{"", "", false, 0, 1, 0.5, false}, reports::ChartScaleInvertedText, 9, 9, 9},
      {{"", "", false, 1, 0, 0, false}, reports::ChartStepText, 9, 9, 9},
      {{"", "", true, 5, 7, -1, false}, "", 0, 0, 0},
  };
  for (const Case &c : cases) {
    reports::TChatInfo chart;
    // Seeding with 9 tells a refusal from an accepted zero: a refused set of values must leave all
    // three fields at 9, while the automatic case must overwrite them with 0.
    chart.Maximum = chart.Minimum = chart.Increment = 9;
    EXPECT_EQ(reports::ApplyChartAxisValues(chart, c.values), c.refusal);
    EXPECT_EQ(chart.Maximum, c.max);
    EXPECT_EQ(chart.Minimum, c.min);
    EXPECT_EQ(chart.Increment, c.step);
  }

  reports::TChatInfo chart;
  TScriptedDialogs dialogs;
  // The answer is queued first because AdvancedChartSettings does not return until its dialog is
  // closed.
  dialogs.Then([](QDialog &dialog) {
    auto &advanced = dynamic_cast<reports::TChartAdvancedDialog &>(dialog);
    advanced.Automatic()->setChecked(false);
    advanced.Maximum()->setValue(0.75);
    // A QDoubleSpinBox rounds to its number of decimals, so 0.05 survives only if the box keeps at
    // least two. With one decimal, the comparison after the dialog would fail.
    advanced.Increment()->setValue(0.05);
    EXPECT_TRUE(testsupport::SavePicture(advanced, "TChartAdvancedDialog"));
    advanced.accept();
  });
  EXPECT_TRUE(reports::AdvancedChartSettings(chart, nullptr));
  EXPECT_DOUBLE_EQ(chart.Maximum, 0.75);
  EXPECT_DOUBLE_EQ(chart.Increment, 0.05);
  EXPECT_FALSE(chart.Automatic);
}

TEST_F(ChartForms, TheDefinitionDialogEditsSeriesAndCancelLeavesTheDefinition) {
  reports::TChatInfo chart;
  chart.Name = "图";
  chart.Rpf = "SZ";
  chart.AddSerie({reports::ssPie, 1, "甲|乙|", "SZ->B2|SZ->B3|", "新系列", 20, 0});
  chart.AddSerie({reports::ssBar, 0, "", "", "新系列1", 0, 0});
  // A full copy taken before any dialog opens serves both halves: the whole definition after the
  // cancel, and the surviving series after the edit.
  const reports::TChatInfo before = chart;
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<reports::TFormChart &>(dialog);
    form.AddSeries();
    // The first two names are taken, 新系列 and 新系列1, so the added series gets the next free number,
    // 2.
    EXPECT_EQ(form.SeriesList()->item(2)->text(), gbk::ToQString("新系列2"));
    form.TitleEdit()->setText(gbk::ToQString("  改了 "));
    form.reject();
  });
  EXPECT_FALSE(reports::DefineChart(*session.task, chart, false, nullptr, nullptr));
  // Both the added series and the new title must be gone, which shows that the dialog's edits
  // reach the caller's chart only on acceptance.
  EXPECT_EQ(chart, before);

  dialogs
      .Then([](QDialog &dialog) {
        auto &form = dynamic_cast<reports::TFormChart &>(dialog);
        EXPECT_EQ(form.Indicators()->topLevelItemCount(), 2);
        // The second series is made current before its style is changed and it is deleted. The
        // first must come through unchanged, so an edit that landed on the wrong row would show in
        // the last check.
        form.SeriesList()->setCurrentRow(1);
        form.StyleCombo()->setCurrentIndex(reports::ssLine);
        form.TitleEdit()->setText(gbk::ToQString("  改了 "));
        // The confirmation opens inside this click and takes the next queued answer, Yes, before
        // click() returns. The series is therefore gone by the time the form is accepted.
        ChartFormButton(form, "删除系列")->click();
        EXPECT_TRUE(testsupport::SavePicture(form, "TFormChart"));
        form.accept();
      })
      .Then(ChartFormPress(QMessageBox::Yes));
  EXPECT_TRUE(reports::DefineChart(*session.task, chart, false, nullptr, nullptr));
  // The title was typed with blanks around it and is stored without them.
  EXPECT_EQ(chart.Title, "改了");
  EXPECT_EQ(chart.Name, "图");
  ASSERT_EQ(chart.SeriesCount(), 1);
  EXPECT_EQ(chart.Series[0], before.Series[0]);
}

// Follows a new chart through five dialogs in order: definition, viewer, question about saving,
// name box and the message refusing a taken name. The answers are queued in the order the dialogs
// open, even where one opens on top of another.
TEST_F(ChartForms, TheViewerSavesANewChartUnderACheckedName) {
  reports::TTaskCharts &charts = reports::TaskCharts(*session.task);
  auto existing = std::make_unique<reports::TChatInfo>();
  existing->Name = "统计图";
  charts.AddChart(std::move(existing));
  reports::TChatInfo chart;
  chart.Rpf = "SZ";
  chart.Title = "收支";
  chart.AddSerie({reports::ssBar, 0, "", ChartDrawNames(4), "a", 0, 0});
  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) { dialog.accept(); }) // the definition dialog: OK
      .Then([](QDialog &dialog) {
        auto &viewer = dynamic_cast<reports::TfmShowChart &>(dialog);
        EXPECT_EQ(viewer.View().Chart().Series.size(), 1u);
        EXPECT_TRUE(testsupport::SavePicture(viewer, "TfmShowChart"));
        viewer.reject();
      })
      .Then(ChartFormPress(QMessageBox::Yes))
      .Then([](QDialog &dialog) {
        auto &box = dynamic_cast<controls::TInputBox &>(dialog);
        // 统计图 is already in the list, so the proposed name carries the number 1.
        EXPECT_EQ(box.Edit()->text(), gbk::ToQString("统计图1"));
        box.Edit()->setText(gbk::ToQString("统计图"));
        box.OkButton()->click(); // refused: the box stays
        // Rejected is also the result a QDialog has before it finishes, so this shows that the
        // first OK did not accept the box. The refusal message was opened and closed by the fifth
        // answer within that click.
        EXPECT_EQ(box.result(), QDialog::Rejected);
        box.Edit()->setText(gbk::ToQString("收支图"));
        box.OkButton()->click();
      })
      .Then([](QDialog &dialog) { dialog.reject(); }); // the refusal's message
  // With true as the third argument, the accepted definition goes on to the viewer and to saving
  // under a name. With false, as in the test of the definition dialog, it only updates the chart
  // passed in.
  EXPECT_TRUE(reports::DefineChart(*session.task, chart, true, nullptr, nullptr));
  ASSERT_NE(charts.Find("收支图"), nullptr);
  EXPECT_TRUE(fs::FileExists(charts.ChartFile("收支图")));
  // Texts are counted from zero in the order of opening, so 4 is the fifth dialog, the refusal.
  EXPECT_EQ(dialogs.texts.at(4), gbk::ToQString("此统计图已经存在！"));
}

// A mouse event as the chart's viewport gets it.
void ChartFormMouse(QWidget &viewport, QEvent::Type type, QPointF at,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Qt separates the button that caused an event from those still held. A move has no causing
  // button but holds the left one; a release is caused by the left one and holds none. Dragging
  // code that reads either value sees a real gesture.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, viewport.mapToGlobal(at), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
  // sendEvent delivers at once, so callers can check the effect, or have a dialog answered, on
  // return.
  QCoreApplication::sendEvent(&viewport, &event);
}

// Takes one manager over two charts through printing, changed looks, renaming and deletion. The
// manager is never run as a dialog; its methods are called directly, and each question one raises
// must have its answer queued beforehand. The steps build on each other: the row shown and the
// modified state carry over.
TEST_F(ChartForms, TheManagerRenamesDeletesExportsAndPrints) {
  reports::TTaskCharts &charts = reports::TaskCharts(*session.task);
  for (const char *name : {"甲", "乙"}) {
    auto chart = std::make_unique<reports::TChatInfo>();
    chart->Name = name;
    chart->Rpf = "SZ";
    chart->Title = std::string(name) + "图";
    chart->AddSerie({reports::ssPie, 0, "", ChartDrawNames(5), "a", 0, 0});
    charts.AddChart(std::move(chart));
  }
  reports::TfmChartManager manager(*session.task, nullptr, nullptr);
  ASSERT_EQ(manager.List()->topLevelItemCount(), 2);
  // The first chart is shown without a row being selected by the test.
  EXPECT_EQ(manager.View().Chart().Series.size(), 1u);
  EXPECT_TRUE(testsupport::SavePicture(manager, "TfmChartManager"));

  // Printing: one page of a PDF that holds the title.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = session.dir.file("chart.pdf");
  printer.setOutputFileName(QString::fromUtf8(pdf.c_str()));
  reports::PrintChart(manager.View(), printer);
  // pdftotext writes UTF-8 while the literals here are GBK, so its output is converted before the
  // title is searched for.
  const std::string text =
      gbk::FromUtf8(testsupport::RunCommandOutput("pdftotext '" + pdf + "' -"));
  EXPECT_NE(text.find("甲图"), std::string::npos) << text;
  EXPECT_EQ(testsupport::RunCommandOutput("pdfinfo '" + pdf + "' | grep Pages"),
            "Pages:           1\n");

  // A look changed on the chart is asked about when another row is shown:
  // No puts the stored chart back, Yes writes it.
  TScriptedDialogs dialogs;
  // The returned picture is dropped; the call is there to have the chart drawn before PartAt asks
  // what lies at a point.
  manager.View().Picture();
  EXPECT_EQ(manager.View().PartAt({5, 5}), chart::TChartPart::Title);
  manager.ChangeLook(chart::TChartPart::Legend, 2);
  // The stored chart changes in memory at once, before any question about saving. Choice 2 is
  // stored as style 3, and answering No brings back style 2.
  EXPECT_EQ(charts.Find("甲")->LegendStyle, 3);
  EXPECT_EQ(manager.View().Chart().LegendDock, chart::TLegendDock::Top);
  dialogs.Then(ChartFormPress(QMessageBox::No));
  manager.SelectRow(1);
  EXPECT_EQ(charts.Find("甲")->LegendStyle, 2);
  dialogs.Then([](QDialog &dialog) {
    auto &fonts = dynamic_cast<QFontDialog &>(dialog);
    QFont font = fonts.currentFont();
    font.setPointSize(15);
    fonts.setCurrentFont(font);
    fonts.accept();
  });
  // SelectRow(1) has made 乙 the current chart, so the font chosen here goes to its bottom axis,
  // and the Yes that follows must write its file rather than that of 甲.
  manager.ChangeLook(chart::TChartPart::BottomAxis, 4);
  dialogs.Then(ChartFormPress(QMessageBox::Yes));
  manager.SelectRow(0);
  reports::TChatInfo stored;
  // Loading the file into a fresh object proves that Yes wrote to disk; the chart in memory would
  // have the new size either way.
  stored.LoadFromFile(charts.ChartFile("乙"));
  EXPECT_EQ(stored.BottomAxis_Font.Size, 15);
  // A click on the chart counts as a change: leaving the row asks.
  ChartFormMouse(*manager.View().findChild<QChartView *>()->viewport(), QEvent::MouseButtonRelease,
                 {5, 5});
  EXPECT_TRUE(manager.Modified());
  dialogs.Then(ChartFormPress(QMessageBox::No));
  manager.SelectRow(1);
  EXPECT_EQ(dialogs.texts.back(), gbk::ToQString("统计图已修改,是否保存?"));
  // No answer is queued for this change of row: the No just given has cleared the modified state,
  // so nothing is asked.
  manager.SelectRow(0);

  // Two answers are needed, one for the name box and one for the message saying that the name is
  // taken. The chart must keep its old name.
  dialogs.Then(ChartFormName("乙")).Then([](QDialog &dialog) { dialog.reject(); });
  manager.RenameSelected();
  EXPECT_EQ(dialogs.texts.back(), gbk::ToQString("统计图:\"乙\"已存在!"));
  EXPECT_NE(charts.Find("甲"), nullptr);

  dialogs.Then(ChartFormName("丙"));
  manager.RenameSelected();
  EXPECT_EQ(manager.List()->topLevelItem(0)->text(0), gbk::ToQString("丙"));
  // Renaming has to move the chart's file as well as change the list, so the new file exists and
  // the old one does not.
  EXPECT_TRUE(fs::FileExists(charts.ChartFile("丙")));
  EXPECT_FALSE(fs::FileExists(charts.ChartFile("甲")));

  manager.SelectRow(1);
  dialogs.Then(ChartFormPress(QMessageBox::Yes));
  manager.DeleteSelected();
  EXPECT_EQ(manager.List()->topLevelItemCount(), 1);
  // After the last row is deleted, the remaining one becomes current, which lets the second
  // DeleteSelected work without another selection.
  EXPECT_EQ(manager.List()->currentItem(), manager.List()->topLevelItem(0));
  dialogs.Then(ChartFormPress(QMessageBox::Yes));
  manager.DeleteSelected();
  EXPECT_EQ(charts.Count(), 0);
  EXPECT_FALSE(ChartFormButton(manager, "编辑")->isEnabled());
}

TEST_F(ChartForms, TheManagerPublishesTheSelectedChartsAsPictures) {
  reports::TTaskCharts &charts = reports::TaskCharts(*session.task);
  for (const char *name : {"甲", "乙", "丙"}) {
    auto chart = std::make_unique<reports::TChatInfo>();
    chart->Name = name;
    chart->Rpf = "SZ";
    chart->AddSerie({reports::ssBar, 0, "", ChartDrawNames(3), "a", 0, 0});
    charts.AddChart(std::move(chart));
  }
  reports::TfmChartManager manager(*session.task, nullptr, nullptr);
  // The first and third rows are chosen and the second skipped, so the wizard's second document
  // must be 丙. Passing on a contiguous range or the whole list would fail.
  manager.List()->topLevelItem(0)->setSelected(true);
  manager.List()->topLevelItem(2)->setSelected(true);
  TScriptedDialogs dialogs;
  std::vector<QSize> pictures;
  dialogs.Then([&pictures](QDialog &dialog) {
    auto &wizard = dynamic_cast<reports::TPublishDocumentForm &>(dialog);
    ASSERT_EQ(wizard.List()->topLevelItemCount(), 2);
    EXPECT_EQ(wizard.List()->topLevelItem(1)->text(0), gbk::ToQString("丙"));
    EXPECT_EQ(wizard.List()->topLevelItem(1)->text(1), gbk::ToQString("统计图"));
    // The conversion runs while the wizard is still open, because the job is taken from it and the
    // reference ends with the dialog.
    for (const std::string &file : wizard.Job().ConvertDocuments(nullptr))
      pictures.push_back(QImage(QString::fromStdString(fs::ToNative(file)), "JPG").size());
    dialog.reject();
  });
  manager.PublishSelected();
  // Each picture must be 900 by 700. A file that cannot be read as JPEG gives a null image of size
  // 0 by 0, so this also checks that both files were really written.
  EXPECT_EQ(pictures, std::vector<QSize>(2, QSize(900, 700)));
  // A name the task has no chart of (nor one alike but for case) is left out.
  EXPECT_FALSE(reports::ChartToJpegFile(*session.task, "丁", session.dir.file("d.jpg"), nullptr));
  EXPECT_FALSE(fs::FileExists(session.dir.file("d.jpg")));
}

TEST_F(ChartForms, TheLegendIsDraggedAndItsFontTakenByMouseAndTheManagerShowsTheViewer) {
  reports::TTaskCharts &charts = reports::TaskCharts(*session.task);
  auto made = std::make_unique<reports::TChatInfo>();
  made->Name = "甲";
  made->Rpf = "SZ";
  made->AddSerie({reports::ssBar, 0, "", ChartDrawNames(3), "a", 0, 0});
  charts.AddChart(std::move(made));
  // This refers to the chart in the task's list, not a copy, so the mouse actions below show up in
  // it directly.
  reports::TChatInfo &chart = *charts.Find("甲");
  reports::TfmChartManager manager(*session.task, nullptr, nullptr);
  manager.View().Picture();
  auto *native = manager.View().findChild<QChartView *>();
  ASSERT_NE(native, nullptr);
  QWidget &viewport = *native->viewport();
  const QRectF legend = static_cast<QChart *>(manager.View().Native())->legend()->geometry();
  // The legend's geometry is in scene coordinates while mouse events use those of the viewport, so
  // the point must be mapped before it is sent.
  const QPointF grab = native->mapFromScene(legend.center());

  // Dragging moves the docked legend to a place of its own.
  ChartFormMouse(viewport, QEvent::MouseButtonPress, grab);
  EXPECT_TRUE(manager.View().DraggingLegend());
  ChartFormMouse(viewport, QEvent::MouseMove, grab + QPointF(-40, 25));
  ChartFormMouse(viewport, QEvent::MouseButtonRelease, grab + QPointF(-40, 25));
  EXPECT_FALSE(manager.View().DraggingLegend());
  EXPECT_EQ(chart.LegendStyle, 5);
  // The legend moves by the distance dragged, not to the pointer: its corner goes 40 left and 25
  // down although it was grabbed at the centre. A corner at (300, 50), say, would end at (260,
  // 75).
  EXPECT_EQ(chart.Legendposx, static_cast<int>(std::lround(legend.left())) - 40);
  EXPECT_EQ(chart.Legendposy, static_cast<int>(std::lround(legend.top())) + 25);
  EXPECT_TRUE(manager.Modified());

  // Ctrl and a click on the legend: its font.
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &fonts = dynamic_cast<QFontDialog &>(dialog);
    QFont font = fonts.currentFont();
    font.setPointSize(17);
    fonts.setCurrentFont(font);
    fonts.accept();
  });
  // The drag has moved the legend, so its centre is read again; the old grab point need no longer
  // lie on it.
  const QPointF moved = native->mapFromScene(
      static_cast<QChart *>(manager.View().Native())->legend()->geometry().center());
  // The font dialog opens and is answered within this press. With Ctrl held the press must not
  // begin a drag, which is checked after it.
  ChartFormMouse(viewport, QEvent::MouseButtonPress, moved, Qt::ControlModifier);
  EXPECT_EQ(chart.LegendFont.Size, 17);
  EXPECT_FALSE(manager.View().DraggingLegend());

  // "显示": the viewer without its editing buttons; nothing is asked on
  // closing it.
  dialogs.Then([](QDialog &dialog) {
    auto &viewer = dynamic_cast<reports::TfmShowChart &>(dialog);
    EXPECT_FALSE(ChartFormButton(viewer, "编辑")->isVisibleTo(&viewer));
    EXPECT_TRUE(ChartFormButton(viewer, "关闭")->isVisibleTo(&viewer));
    // The viewer shows the legend at its dragged place although the change has not been saved.
    EXPECT_EQ(viewer.View().Chart().LegendDock, chart::TLegendDock::Custom);
    viewer.reject();
  });
  ChartFormButton(manager, "显示")->click();
  // Closing the manager asks about the changed look; No reads the file back.
  dialogs.Then(ChartFormPress(QMessageBox::No));
  manager.reject();
  // No discards both the drag and the new font, so the style is back at 2 instead of the 5 set by
  // the drag.
  EXPECT_EQ(charts.Find("甲")->LegendStyle, 2);
}

// Draws a small chart in a view that is never put on screen, then writes it as SVG and JPEG and
// checks the start or content of the files instead of trusting the returned success alone.
TEST_F(ChartForms, TheExportDialogWritesPicturesAndSaysWhyNoMetafile) {
  chart::TChartView view;
  // The view has no window or layout to size it, so it is given a size before drawing.
  view.resize(400, 300);
  chart::TChart drawn;
  drawn.Title = "导出";
  drawn.Series.push_back({chart::TSeriesKind::Bar, "s", 0xFF0000, {{3, "a", 0xFF0000}}});
  view.Show(drawn);
  reports::TfmChartExport dialog(view, nullptr, nullptr, nullptr);
  EXPECT_TRUE(testsupport::SavePicture(dialog, "TfmChartExport"));
  EXPECT_TRUE(dialog.Choice(2)->isHidden());
  const std::string svg = session.dir.file("c.svg");
  ASSERT_TRUE(view.SaveSvg(QString::fromUtf8(svg.c_str())));
  EXPECT_NE(testsupport::ReadFileBytes(svg).find("<svg"), std::string::npos);
  const std::string jpg = session.dir.file("c.jpg");
  ASSERT_TRUE(view.SaveJpeg(QString::fromUtf8(jpg.c_str())));
  // A JPEG file starts with the bytes FF D8, so this checks the format actually written, not just
  // the file's extension.
  EXPECT_EQ(testsupport::ReadFileBytes(jpg).substr(0, 2), "\xFF\xD8");
}

class ChartCommandTest : public runtime::testing::TKeyboardFixture {
protected:
  // This static function hides the one of the base class, so the base version has to be called
  // explicitly. The report commands are then installed once for the whole suite.
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
    reports::InstallReportCommands();
  }
};

// Works through the main window: the manager with no charts, the definition dialog, a chart saved
// under a name, one built from selected cells and discarded, and finally the manager drawing an
// added chart. Later counts and row numbers depend on what the earlier steps kept.
TEST_F(ChartCommandTest, TheMenuMakesAChartAndTheManagerDrawsTheDemoCharts) {
  Show("ZCFZB");
  TScriptedDialogs dialogs;
  // On an empty list nothing can be renamed or published.
  dialogs.Then([](QDialog &dialog) {
    auto &manager = dynamic_cast<reports::TfmChartManager &>(dialog);
    ASSERT_EQ(manager.List()->topLevelItemCount(), 0);
    // The count makes sure that both buttons were found. Without it, a changed caption would skip
    // the check inside the loop and the test would still pass.
    int checked = 0;
    for (QPushButton *button : manager.findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString("修改名称") ||
          button->text() == gbk::ToQString("发布")) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        ++checked;
      }
    EXPECT_EQ(checked, 2);
    EXPECT_TRUE(testsupport::SavePicture(manager, "TfmChartManager_empty"));
    manager.reject();
  });
  ChooseFromMenu(Qt::Key_A, {"统计图管理"});

  // "分析 ▸ 统计图" of the window's menu opens the chart's definition, also
  // without a selection.
  dialogs.Then([](QDialog &dialog) {
    // The class name is compared exactly, so a subclass would fail here, whereas the casts used
    // elsewhere would accept one.
    EXPECT_EQ(dialog.metaObject()->className(), std::string("reports::TFormChart"));
    EXPECT_TRUE(testsupport::SavePicture(dialog, "TFormChart_from_menu"));
    dialog.reject();
  });
  form.UpdateActionStates();
  ChooseFromMenu(Qt::Key_A, {"统计图"});
  // One dialog for the manager and one for the definition: rejecting the definition must not lead
  // on to the viewer or a question about saving.
  EXPECT_EQ(dialogs.captions.size(), 2u);
  // The answers follow the path of a new chart: accept the definition, close the viewer, agree to
  // save, type the name.
  dialogs.Then([](QDialog &dialog) { dialog.accept(); })
      .Then([](QDialog &dialog) { dialog.reject(); })
      .Then(ChartFormPress(QMessageBox::Yes))
      .Then(ChartFormName("菜单图"));
  Act("aChat").trigger();
  reports::TTaskCharts &charts = reports::TaskCharts(Task());
  ASSERT_NE(charts.Find("菜单图"), nullptr);
  EXPECT_EQ(charts.Find("菜单图")->Rpf, "ZCFZB");

  // The sheet's command takes the selected numeric cells as one series.
  taskmodel::TReport &balance = *taskmodel::FileReportOf(Task(), "ZCFZB");
  // Three cells are selected but only two points are expected below, B2 and B3: A2 must not become
  // a point.
  for (const char *cell : {"B2", "B3", "A2"})
    balance.CellByRef(cell)->MainCell()->Selected = true;
  dialogs.Then([](QDialog &dialog) { dialog.accept(); })
      .Then([](QDialog &dialog) {
        auto &viewer = dynamic_cast<reports::TfmShowChart &>(dialog);
        const chart::TChart &drawn = viewer.View().Chart();
        ASSERT_EQ(drawn.Series.size(), 1u);
        ASSERT_EQ(drawn.Series[0].Points.size(), 2u);
        EXPECT_GT(drawn.Series[0].Points[1].Value, 0);
        viewer.reject();
      })
      .Then(ChartFormPress(QMessageBox::No));
  ChooseFromMenu(Qt::Key_A, {"统计图"});
  // The answer No discards the chart built from the selection, so only 菜单图 is left.
  EXPECT_EQ(charts.Count(), 1);

  // A chart of the demo's balance sheet draws its amounts.
  auto demo = std::make_unique<reports::TChatInfo>();
  demo->Name = "资产";
  demo->Rpf = "ZCFZB";
  demo->Title = "资产构成";
  demo->AddSerie({reports::ssPie, 1, "流动|非流动|", "ZCFZB->B2|ZCFZB->B3|", "资产", 20, 0});
  charts.AddChart(std::move(demo));
  dialogs.Then([](QDialog &dialog) {
    auto &manager = dynamic_cast<reports::TfmChartManager &>(dialog);
    // 菜单图 was added first and holds row 0, so the new chart is in row 1.
    manager.SelectRow(1);
    const chart::TChart &drawn = manager.View().Chart();
    ASSERT_EQ(drawn.Series.size(), 1u);
    ASSERT_EQ(drawn.Series[0].Points.size(), 2u);
    EXPECT_GT(drawn.Series[0].Points[0].Value, 0);
    EXPECT_TRUE(testsupport::SavePicture(manager, "TfmChartManager_demo"));
    manager.reject();
  });
  ChooseFromMenu(Qt::Key_A, {"统计图管理"});
}

} // namespace

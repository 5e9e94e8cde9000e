// The chart control draws through the module the build puts beside the
// programs: every test of this program takes it from there, as the
// program takes it from its own folder. Without the module the chart
// manager, reached through the main window's menu, says why in the chart's
// place, and the chart's pictures say the same.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/chart/chart_view.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "reports/charts/chart_list.h"
#include "reports/forms/chart_forms.h"
#include "reports/forms/report_commands.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

class ChartModuleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { chart::InstallChartModule(fs::FromNative(CHART_MODULE_FOLDER)); }
};

[[maybe_unused]] const auto *const chartModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChartModuleEnvironment);

class ChartModuleCommandTest : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
    reports::InstallReportCommands();
  }
  void TearDown() override {
    chart::InstallChartModule(fs::FromNative(CHART_MODULE_FOLDER));
    runtime::testing::TKeyboardFixture::TearDown();
  }
};

TEST_F(ChartModuleCommandTest, WithoutTheModuleTheManagerSaysWhereItIsMissing) {
  testsupport::TempDir empty;
  chart::InstallChartModule(fs::FromNative(empty.path().string()));
  Show("ZCFZB");
  auto demo = std::make_unique<reports::TChatInfo>();
  demo->Name = "资产";
  demo->Rpf = "ZCFZB";
  demo->AddSerie({reports::ssPie, 1, "流动|非流动|", "ZCFZB->B2|ZCFZB->B3|", "资产", 20, 0});
  reports::TaskCharts(Task()).AddChart(std::move(demo));

  const QString missing = gbk::ToQString("没有找到统计图模块") +
                          QString::fromStdString((empty.path() / chart::ChartModuleFile).string()) +
                          gbk::ToQString("，无法显示统计图。");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&missing](QDialog &dialog) {
    auto &manager = dynamic_cast<reports::TfmChartManager &>(dialog);
    manager.SelectRow(0);
    chart::TChartView &view = manager.View();
    EXPECT_EQ(view.Fault(), missing);
    EXPECT_EQ(view.Native(), nullptr);
    bool shown = false;
    for (QLabel *label : view.findChildren<QLabel *>())
      shown = shown || (label->text() == missing && label->isVisibleTo(&manager));
    EXPECT_TRUE(shown);
    // The chart is still chosen and kept; only its drawing is missing.
    EXPECT_EQ(view.Chart().Series.size(), 1u);
    // Its picture carries the reason instead of a blank.
    const QImage picture = view.Picture();
    bool inked = false;
    for (int y = 0; y < picture.height() && !inked; ++y)
      for (int x = 0; x < picture.width() && !inked; ++x)
        inked = picture.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(inked);
    EXPECT_TRUE(testsupport::SavePicture(manager, "TfmChartManager_without_module"));
    manager.reject();
  });
  runtime::testing::ChooseFromMenu(Qt::Key_A, {"统计图管理"});
  EXPECT_EQ(dialogs.captions.size(), 1u);
}

} // namespace

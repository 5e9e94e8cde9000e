// The sheet properties' buttons that act at once and the pages of list
// queries and horizontal lists, driven through the frame's "报表属性".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "analysis/filters/filter_library.h"
#include "analysis/filters/filter_option.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/forms/range_forms.h"
#include "designer/common/command_line.h"
#include "designer/formula/forms/pick_up_rp_cell_form.h"
#include "designer/formula/formula_service.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/forms/sheet_property_form.h"
#include "designer/model/forms/template_library.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/sheet_properties.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/structure_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "sheet/properties/prop_scheme_dialogs.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/designer/shell/structure_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;
using model::forms::TRpPropertyForm;

builder::BuiltReport Sheet(const char *name, const char *caption, std::uint8_t kind) {
  builder::BuiltReport report{name, caption, kind, {}, {}};
  report.rows = {{"名称", taskmodel::dtChar, 20, 0, {}, {}, {}},
                 {"代码", taskmodel::dtChar, 10, 0, {}, {}, {}},
                 {"金额"}};
  return report;
}

// The unit list, a variable-length sheet B1, a list query LQ and a
// horizontal list HL.
builder::BuiltTask PagesTask() {
  builder::BuiltTask task;
  task.name = "PAGES";
  task.caption = "属性";
  task.reports = {builder::BuiltReport{"XXB", "单位表", taskmodel::rkFixed, {{"单位名称"}}, {}},
                  Sheet("B1", "清单", taskmodel::rkPlanar), Sheet("LQ", "查询", taskmodel::rkList),
                  Sheet("HL", "横排", taskmodel::rkHoriList)};
  return task;
}

class SheetPropertyPagesTest : public StructureFrameFixture {
protected:
  builder::BuiltTask Built() const override { return PagesTask(); }
  taskmodel::TReport &Report(const char *code) { return Task().SheetByName(code)->Report(); }
  void Show(const char *code) {
    TChildForm &window = *commands->Window();
    window.ShowSheet(window.WindowOf(*Task().SheetByName(code)));
  }
};

// On a variable-length sheet: the colour scheme is taken at once and
// painted into the cells, then copied to every other sheet; a key is
// picked on the sheet and appended; the extended properties and the
// initialisation plans open their dialogs; rows per page and the data
// row's height are stored, written and read back by the runtime; Cancel
// after the scheme still reports a change.
TEST_F(SheetPropertyPagesTest, PlanarButtonsActAtOnce) {
  Show("B1");
  for (int i = 0; i < Task().SheetCount(); ++i)
    Task().Sheet(i)->SetModified(false);
  const auto before = Report("LQ").ColorPlan;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&dialogs](QDialog &dialog) {
    auto &p = dynamic_cast<TRpPropertyForm &>(dialog);
    dialogs.Then([](QDialog &colors) {
      auto &c = dynamic_cast<::sheet::TFormColor &>(colors);
      c.Rules().ChooseDataScheme(::sheet::TColorSchemeRules::dsWhite);
      c.accept();
    });
    p.Button("SchemeButton")->click();
    EXPECT_TRUE(p.AppliedAtOnce());
    p.Button("SchemeAllButton")->click();
    dialogs.Then([](QDialog &pick) {
      auto &cell = dynamic_cast<formula::forms::TPickUpRpCEllForm &>(pick);
      EXPECT_TRUE(cell.SetCheckedText("B3"));
      cell.accept();
    });
    p.KeyEdit()->setText(QStringLiteral("A3"));
    p.Button("KeyPickButton")->click();
    EXPECT_EQ(p.KeyEdit()->text(), QStringLiteral("A3,B3"));
    dialogs.Then([](QDialog &props) { props.reject(); });
    p.Button("AddPropsButton")->click();
    dialogs.Then([](QDialog &plans) { plans.reject(); });
    p.Button("InitPlanButton")->click();
    p.RowsPerPageBox()->setValue(25);
    p.DataRowHeightBox()->setValue(40);
    p.Pages()->setCurrentIndex(1);
    EXPECT_TRUE(testsupport::SavePicture(p, "TRpPropertyForm_planar_buttons"));
    p.Pages()->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::SavePicture(p, "TRpPropertyForm_basic_buttons"));
    p.accept();
  });
  form->RunCommand("SetRPPro");
  EXPECT_EQ(Report("B1").DataColorMode, ::sheet::TColorSchemeRules::dsWhite);
  EXPECT_EQ(Report("LQ").DataColorMode, ::sheet::TColorSchemeRules::dsWhite);
  EXPECT_NE(Report("LQ").ColorPlan, before);
  EXPECT_TRUE(Task().SheetByName("LQ")->Modified());
  // A character cell of the other sheet is painted in the scheme's colour.
  model::TRPCell *cell = Task().SheetByName("LQ")->Grid().Cell(3, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Layout().BkColor(), Task().SheetByName("LQ")->Scheme().CharColor);
  EXPECT_EQ(Report("B1").AuxKeyCells, "A3,B3");

  form->RunCommand("SaveAllRP");
  std::unique_ptr<taskmodel::TReport> read = taskmodel::CreateReport(&Task());
  taskmodel::LoadReportFromFile(*read, Task().SheetFileName("B1"));
  EXPECT_EQ(read->PrintOption.RowsPerPage, 25);
  EXPECT_EQ(read->Planar_DataRowHeight, 40);
  EXPECT_EQ(read->DataColorMode, ::sheet::TColorSchemeRules::dsWhite);

  Task().SheetByName("B1")->SetModified(false);
  testsupport::TScriptedDialogs again;
  again.Then([&again](QDialog &dialog) {
    auto &p = dynamic_cast<TRpPropertyForm &>(dialog);
    again.Then([](QDialog &colors) { colors.accept(); });
    p.Button("SchemeButton")->click();
    p.reject();
  });
  EXPECT_TRUE(structure->EditSheetProperties());
}

// A list query takes its indicators from the basic sheets or from a chosen
// variable-length sheet, which must then be chosen; its caption follows
// the short name.
TEST_F(SheetPropertyPagesTest, ListQuerySource) {
  Show("LQ");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &p = dynamic_cast<TRpPropertyForm &>(dialog);
        ASSERT_NE(p.FromPlanarButton(), nullptr);
        EXPECT_FALSE(p.FromPlanarButton()->isChecked());
        EXPECT_FALSE(p.SourceBox()->isEnabled());
        ASSERT_EQ(p.SourceBox()->count(), 1);
        EXPECT_EQ(gbk::FromQString(p.SourceBox()->itemText(0)), "B1"); // no short name
        p.FromPlanarButton()->setChecked(true);
        EXPECT_TRUE(p.SourceBox()->isEnabled());
        p.SourceBox()->setCurrentIndex(-1);
        p.accept(); // no source chosen
        p.SourceBox()->setCurrentIndex(0);
        p.findChild<QLineEdit *>(QStringLiteral("AliasEdit"))->setText(gbk::ToQString("月查询"));
        p.Pages()->setCurrentWidget(p.findChild<QWidget *>(QStringLiteral("ListPage")));
        EXPECT_TRUE(testsupport::SavePicture(p, "TRpPropertyForm_list"));
        p.accept();
      })
      .Then([](QDialog &box) { box.accept(); });
  form->RunCommand("SetRPPro");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), model::NoListSourceText);
  const auto &list = dynamic_cast<const taskmodel::TanalyseListObj &>(*Report("LQ").AnalyseObj);
  EXPECT_EQ(list.PlanarRpf, "B1");
  EXPECT_EQ(list.Title, "月查询");
}

// A horizontal list's group cell, start column and sort indicators are
// checked together, their findings in one box; valid ones are stored.
TEST_F(SheetPropertyPagesTest, HorizontalListSettings) {
  Show("HL");
  auto name = std::make_unique<taskmodel::TZb>();
  name->Name = "ID()";
  Report("HL").DataCellByRef("B2")->LinkedObject = std::move(name);
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &p = dynamic_cast<TRpPropertyForm &>(dialog);
        ASSERT_NE(p.GroupCellEdit(), nullptr);
        p.GroupCellEdit()->setText(QStringLiteral("B4"));
        p.StartColBox()->setValue(0);
        p.accept();
        p.GroupCellEdit()->setText(QStringLiteral("B2"));
        p.StartColBox()->setValue(2);
        p.findChild<QCheckBox *>(QStringLiteral("NeedTotalCheck"))->setChecked(false);
        p.SortDirectionButton()->click();
        EXPECT_EQ(gbk::FromQString(p.SortDirectionButton()->text()), "降序");
        p.Pages()->setCurrentWidget(p.findChild<QWidget *>(QStringLiteral("HoriListPage")));
        EXPECT_TRUE(testsupport::SavePicture(p, "TRpPropertyForm_horilist"));
        p.accept();
      })
      .Then([](QDialog &box) { box.accept(); });
  form->RunCommand("SetRPPro");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
            "组标识表元:B4非法,组标识表元必须为字符串表元!\r\n" +
                std::string(model::StartColumnIllegalText));
  const auto &list = dynamic_cast<const taskmodel::THoriList &>(*Report("HL").AnalyseObj);
  EXPECT_EQ(list.KeyCell, "B2");
  EXPECT_EQ(list.FirstBlockCol, 2);
  EXPECT_FALSE(list.TotalBlock);
  EXPECT_TRUE(list.Descending);
}

// "整理收藏夹" over an installed library and the user's: the installed
// templates are listed but neither renamed nor deleted, a user template
// may not take an installed name of its group, the preview opens full
// size.
TEST_F(SheetPropertyPagesTest, UserTemplatesBesideTheInstalledLibrary) {
  const std::filesystem::path installed = dir.path() / "inst";
  const std::filesystem::path user = dir.path() / "user";
  std::filesystem::create_directories(installed / "xxb");
  std::filesystem::create_directories(user / "xxb");
  for (const std::filesystem::path &file : {installed / "SYS.RPF", user / "MINE.RPF"})
    std::ofstream(file) << "x";
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString((user / "MINE.emf").string()), "PNG"));
  structure->TemplateFolder = fs::FromNative(installed.string()) + "\\";
  structure->UserTemplateFolder = fs::FromNative(user.string()) + "\\";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&dialogs](QDialog &dialog) {
    auto &manager = dynamic_cast<model::forms::TManageSysReport &>(dialog);
    QTreeWidget &tree = *manager.Tree();
    ASSERT_EQ(tree.topLevelItem(1)->childCount(), 2);
    tree.setCurrentItem(tree.topLevelItem(1)->child(0)); // SYS, installed
    EXPECT_FALSE(manager.findChild<QPushButton *>(QStringLiteral("DeleteButton"))->isEnabled());
    EXPECT_FALSE(manager.DeleteSelected());
    EXPECT_FALSE(manager.RenameSelected("OTHER"));
    tree.setCurrentItem(tree.topLevelItem(1)->child(1)); // MINE
    dialogs.Then([](QDialog &box) { box.accept(); });
    EXPECT_FALSE(manager.RenameSelected("sys"));
    dialogs.Then([](QDialog &view) {
      EXPECT_EQ(view.objectName(), QStringLiteral("TViewRpfform"));
      view.resize(200, 150);
      EXPECT_TRUE(testsupport::SavePicture(view, "TViewRpfform"));
      view.accept();
    });
    EXPECT_TRUE(manager.ShowSelectedPicture());
    EXPECT_TRUE(manager.RenameSelected("OWN"));
    manager.accept();
  });
  form->RunCommand("ManageSysReport");
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "\"sys\"已经存在!");
  EXPECT_TRUE(std::filesystem::exists(installed / "SYS.RPF"));
  EXPECT_TRUE(std::filesystem::exists(user / "OWN.RPF"));
  EXPECT_TRUE(std::filesystem::exists(user / "OWN.emf"));
}

// "分析范围设定" of the sheet properties opens the range dialog over the
// design task on the sheet's analysis object. A list reading a
// variable-length sheet offers its rows page; a condition that does not
// compile keeps the dialog open; "应用到..." writes the range into every
// analysis sheet and marks them modified; the runtime reads the saved
// range back.
class SheetRangeTest : public SheetPropertyPagesTest {
protected:
  void InstallCommands() override {
    SheetPropertyPagesTest::InstallCommands();
    analysis::InstallFilterOptions();
    // Conditions compile as the program compiles them.
    designer::formula::InstallFormulaService();
  }
  void ReleaseCommands() override {
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    SheetPropertyPagesTest::ReleaseCommands();
  }
  const analysis::TFilterOption &OptionOf(const taskmodel::TReport &report) {
    return dynamic_cast<const analysis::TFilterOption &>(*report.AnalyseObj->FilterOption());
  }
};

TEST_F(SheetRangeTest, TheRangeDialogSetsTheSheetsRange) {
  dynamic_cast<taskmodel::TanalyseListObj &>(*Report("LQ").AnalyseObj).PlanarRpf = "B1";
  Show("LQ");
  for (int i = 0; i < Task().SheetCount(); ++i)
    Task().Sheet(i)->SetModified(false);

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &p = dynamic_cast<TRpPropertyForm &>(dialog);
    dialogs.Then([&](QDialog &shown) {
      auto &range = dynamic_cast<analysis::forms::TfrmEditAnalyOption &>(shown);
      ASSERT_EQ(range.PageList->count(), 5);
      range.PeriodButtons[analysis::bsAllBBQ]->click();
      range.RangeButtons[1]->click(); // the root's direct subnodes
      range.PlanarButtons[analysis::poSum]->click();
      range.ConditionEdit->setText(QStringLiteral("C3+"));
      dialogs.Then([](QDialog &box) { box.accept(); });
      range.OkButton->click();
      EXPECT_NE(range.result(), QDialog::Accepted);
      range.ConditionEdit->clear();
      dialogs.Then([](QDialog &box) { box.accept(); });
      range.ApplyMenu->actions().at(1)->trigger(); // "全部分析表"
      range.PageList->setCurrentRow(4);
      EXPECT_TRUE(testsupport::SavePicture(range, "TRpPropertyForm_range"));
      range.OkButton->click();
    });
    p.Pages()->setCurrentWidget(p.findChild<QWidget *>(QStringLiteral("ListPage")));
    p.Pages()->currentWidget()->findChild<QPushButton *>(QStringLiteral("RangeButton"))->click();
    EXPECT_TRUE(p.AppliedAtOnce());
    p.reject();
  });
  form->RunCommand("SetRPPro");
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]).rfind(analysis::FilterInvalidText, 0), 0u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), "完成");
  EXPECT_TRUE(Task().SheetByName("LQ")->Modified());
  EXPECT_TRUE(Task().SheetByName("HL")->Modified());
  EXPECT_FALSE(Task().SheetByName("B1")->Modified());

  form->RunCommand("SaveAllRP");
  for (const char *code : {"LQ", "HL"}) {
    std::unique_ptr<taskmodel::TReport> read = taskmodel::CreateReport(&Task());
    taskmodel::LoadReportFromFile(*read, Task().SheetFileName(code));
    ASSERT_TRUE(read->AnalyseObj) << code;
    const analysis::TFilterOption &option = OptionOf(*read);
    EXPECT_EQ(option.BBQOption.SelectOption, analysis::bsAllBBQ) << code;
    EXPECT_EQ(option.BBhRange, analysis::brDirectNodeofRoot) << code;
    EXPECT_EQ(option.BtypeOption, analysis::BoAllUser) << code;
    EXPECT_EQ(option.PlanarOption, analysis::poSum) << code;
    EXPECT_EQ(option.FilterExp.zzexp, "") << code;
  }
}

// A list over the variable-length sheet B1 filters its rows by a condition
// on B1's record cells, as the runtime compiles it; a name given to the
// condition adds a filter to the task's library, which "确定" writes to
// "Filter2.sys" for the runtime to read.
TEST_F(SheetRangeTest, AConditionOnTheListsSourceIsKeptAndItsNamedFilterWritten) {
  dynamic_cast<taskmodel::TanalyseListObj &>(*Report("LQ").AnalyseObj).PlanarRpf = "B1";
  Show("LQ");
  const std::string library = Task().TaskFolder + "_Resource\\Filter2.sys";
  fs::DeleteFile(library);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &p = dynamic_cast<TRpPropertyForm &>(dialog);
    dialogs.Then([&](QDialog &shown) {
      auto &range = dynamic_cast<analysis::forms::TfrmEditAnalyOption &>(shown);
      range.FilterNameBox->setEditText(QStringLiteral("ZHENG"));
      range.ConditionEdit->setText(QStringLiteral("C3>0"));
      range.OkButton->click();
      EXPECT_EQ(range.result(), QDialog::Accepted);
    });
    p.Pages()->setCurrentWidget(p.findChild<QWidget *>(QStringLiteral("ListPage")));
    p.Pages()->currentWidget()->findChild<QPushButton *>(QStringLiteral("RangeButton"))->click();
    p.reject();
  });
  form->RunCommand("SetRPPro");
  EXPECT_EQ(dialogs.texts.size(), 2u) << gbk::FromQString(dialogs.texts.back());
  EXPECT_EQ(OptionOf(Report("LQ")).FilterExp.zzexp, "C3>0");
  EXPECT_EQ(OptionOf(Report("LQ")).FilterName, "ZHENG");

  ASSERT_TRUE(fs::FileExists(library));
  analysis::TFilters2 read;
  read.LoadFromFile(library);
  const int index = read.IndexOfName("ZHENG");
  ASSERT_GE(index, 0);
  EXPECT_EQ(read.Items(index).zzexp, "C3>0");
  EXPECT_EQ(read.Items(index).rpf, "B1");
  EXPECT_EQ(read.Items(index).hzexp, "L\x01"
                                     "C3\x01"
                                     "0\x01>"); // B1's amount above 0
}

} // namespace
} // namespace designer::shell

// "浮动属性设置" driven offscreen on a floating sheet of a built task: a
// fresh cell's definition, a refused one that leaves the cell as it was,
// and a definition by unit code shown again by its code length.
#include "designer/editor/float_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor {
namespace {

// The fixture gives every test its own task holding one 4 x 4 floating sheet with one analysis
// area, and collects the error texts that the dialog reports, so a test can look at both the cell
// and the messages once the dialog has closed.
class FloatSettingsDialog : public testing::EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    model::TShellSeams seams;
    // The box function captures this fixture, so TearDown has to replace the seams before the
    // fixture goes away. Only the text is kept; the second argument is dropped.
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      errors.push_back(text);
    };
    model::SetShellSeams(seams);
    task = OpenTask();
    auto made = task->NewSheet("F1", model::skFloatStat, 4, 4);
    // The raw pointer is taken before the sheet moves into the task, which owns it from then on;
    // it must not be used after the task is gone.
    sheet = made.get();
    task->AddSheet(std::move(made));
    taskmodel::TReport &report = sheet->Report();
    report.AnalyseObj = std::make_unique<taskmodel::TFloatFormatCal>(&report, nullptr);
    auto area = std::make_unique<taskmodel::TFXQ>(&report, nullptr);
    // The rectangle reads left, top, right, bottom: columns 2 to 4 are B to D, which is why the
    // sort list in the first test has three entries.
    area->FxqRect = {2, 2, 4, 3};
    area->CalcConditions.Add("");
    area->CalcConditions.Add("");
    report.AnalysisAreas.push_back(std::move(area));
  }
  void TearDown() override {
    model::SetShellSeams({});
    EditorFixture::TearDown();
  }
  model::TRPCell &Cell() { return *sheet->Grid().Cell(2, 1); }
  // Null when the cell has no linked object or one of another type. Call it again after each
  // dialog instead of keeping the pointer, because a confirmed dialog may put a new object in the
  // cell.
  taskmodel::TFloatZb *Zb() {
    return dynamic_cast<taskmodel::TFloatZb *>(Cell().Data().Def()->LinkedObject.get());
  }

  std::unique_ptr<model::TRpProject> task;
  model::TRPForm *sheet = nullptr;
  std::vector<std::string> errors;
};

TEST_F(FloatSettingsDialog, AFreshCellFloatsOverTheDirectSubordinates) {
  testsupport::TScriptedDialogs dialogs;
  // The step has to be queued before EditFloatSettings runs, since that call returns only after
  // the dialog has closed.
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<Tostrelfloatpropform &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), "浮动属性设置");
    EXPECT_TRUE(form.CodePanel->isHidden());
    EXPECT_EQ(gbk::FromQString(form.Basis->text()), "单位代码");
    EXPECT_EQ(gbk::FromQString(form.Display->text()), "单位名称");
    EXPECT_EQ(form.SortKey->count(), 3); // columns B to D of the area
    EXPECT_EQ(form.SortKey->currentIndex(), -1);
    EXPECT_FALSE(form.SortKey->isEnabled());
    form.Sort->setChecked(true);
    EXPECT_TRUE(form.SortKey->isEnabled());
    testsupport::SavePicture(form, "Tostrelfloatpropform");
    form.OkButton->click();
  });
  ASSERT_TRUE(EditFloatSettings(*sheet, Cell()));
  // The streamed text is evaluated only when the check fails, so front() is not reached while the
  // list is empty.
  EXPECT_TRUE(errors.empty()) << errors.front();
  // With nothing changed but the sorting box, the dialog must produce the subordinate-unit kind of
  // definition and fill in its three expressions itself.
  auto *node = dynamic_cast<taskmodel::TSubNodeFloatZb *>(Zb());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Basis.zzexp, "USERID()");
  EXPECT_EQ(node->Display.zzexp, "USERNAME()");
  EXPECT_EQ(node->ParentNode.zzexp, "L_ID(1)");
  EXPECT_TRUE(node->NeedSort);
  EXPECT_EQ(node->SortKey, -1); // nothing chosen in the list
  EXPECT_EQ(Cell().Data().DataKind(), 'C');
}

// A refused "确定" keeps the dialog open and the cell as it was; closing it
// then is a cancel.
TEST_F(FloatSettingsDialog, ARefusedDefinitionChangesNothing) {
  // Read before the dialog opens, so the last check compares with the cell's own earlier kind and
  // not with a fixed letter.
  const char kind = Cell().Data().DataKind();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &form = dynamic_cast<Tostrelfloatpropform &>(dialog);
    form.Display->clear();
    form.OkButton->click();
    // A QDialog's result stays Rejected until it is accepted, so this shows that the click did not
    // confirm the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "显示文字不能为空!");
    // The refused click left the dialog open, so the step must close it itself for
    // EditFloatSettings to return.
    form.close();
  });
  EXPECT_FALSE(EditFloatSettings(*sheet, Cell()));
  EXPECT_EQ(Zb(), nullptr);
  EXPECT_EQ(Cell().Data().DataKind(), kind);
}

TEST_F(FloatSettingsDialog, ADefinitionByUnitCodeShowsItsLength) {
  auto zb = std::make_unique<taskmodel::TFloatZb>();
  // The dialog has to recover the length from this expression: the 4 appears in the length field,
  // and entering 2 later writes LEFT(ID(),2).
  zb->Basis.zzexp = "LEFT(ID(),4)";
  zb->NeedSort = true;
  zb->SortKey = 3;
  Cell().Data().Def()->LinkedObject = std::move(zb);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &form = dynamic_cast<Tostrelfloatpropform &>(dialog);
    EXPECT_TRUE(form.CustomPanel->isHidden());
    EXPECT_EQ(form.CodeLength->text(), "4");
    EXPECT_EQ(form.Range->currentIndex(), 1);
    // The key is compared through the item's data, not its position in the list; 3 is one of the
    // area's columns 2 to 4.
    EXPECT_EQ(form.SortKey->currentData().toInt(), 3);
    testsupport::SavePicture(form, "Tostrelfloatpropform_code");
    // The first click is refused and leaves the dialog open, so the same step can correct the
    // length and confirm with a second click.
    form.CodeLength->setText("19");
    form.OkButton->click();
    EXPECT_EQ(errors.at(0), "代码长度不合法!");
    form.CodeLength->setText("2");
    form.OkButton->click();
  });
  ASSERT_TRUE(EditFloatSettings(*sheet, Cell()));
  // The local pointer was moved into the cell, so the result is read from the cell again.
  ASSERT_NE(Zb(), nullptr);
  EXPECT_EQ(Zb()->Kind, taskmodel::lkFloatZb);
  EXPECT_EQ(Zb()->Basis.zzexp, "LEFT(ID(),2)");
  EXPECT_EQ(Zb()->SortKey, 3);
}

} // namespace
} // namespace designer::editor

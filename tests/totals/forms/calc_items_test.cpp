// The editor of calculated indicators: its rules over a fake compiler that
// refuses formulas holding "?", and the window with its dialogs driven
// through scripted answers.
#include "totals/forms/calc_items_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "calc/forms/exp_edit.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using totals::TCalcItemsModel;

// Compiled is filled with "N" plus the formula, just as the fake compiler of EditedModel would
// give it, so items made here look like saved ones.
taskmodel::TCalcItem EditedItem(const std::string &name, const std::string &formula,
                                const std::string &group, std::uint8_t mode = 0) {
  taskmodel::TCalcItem item;
  item.Name = name;
  item.Formula = formula;
  item.Compiled = "N" + formula;
  item.Group = group;
  item.Mode = mode;
  return item;
}

// The compiler ignores the name and answers "\x03" for a refused formula. It counts calls that are
// not quiet through loud, which may be null and otherwise must outlive the model, since the lambda
// keeps the pointer.
TCalcItemsModel EditedModel(std::vector<taskmodel::TCalcItem> items, int *loud = nullptr) {
  return TCalcItemsModel(
      std::move(items), [loud](const std::string &, const std::string &formula, bool quiet) {
        if (!quiet && loud)
          ++*loud;
        return formula.find('?') == std::string::npos ? "N" + formula : std::string("\x03");
      });
}

// The default group is stored as an empty name, so such an item reads "LR@" here, while Groups()
// shows it as 默认分组.
std::vector<std::string> EditedNames(const TCalcItemsModel &model) {
  std::vector<std::string> names;
  for (const taskmodel::TCalcItem &item : model.Items())
    names.push_back(item.Name + "@" + item.Group);
  return names;
}

TEST(CalcItemsModel, GroupsAreAddedRenamedAndDeletedByTheirRules) {
  TCalcItemsModel model = EditedModel(
      {EditedItem("ZC", "B2", "资产"), EditedItem("FZ", "B3", "负债"), EditedItem("LR", "B4", "")});
  // The default group comes first although its only indicator is the last item; the others follow
  // in order of use.
  EXPECT_EQ(model.Groups(), (std::vector<std::string>{"默认分组", "资产", "负债"}));
  EXPECT_FALSE(model.Changed());
  // A refused name still counts as a change.
  EXPECT_EQ(model.AddGroup("  "), totals::EmptyGroupText);
  EXPECT_TRUE(model.Changed());
  // An empty text means success; each refusal gives its message instead. The steps build on each
  // other: "Cash" must exist for the two clashes that follow, which ignore case.
  EXPECT_EQ(model.AddGroup("Cash"), "");
  EXPECT_EQ(model.AddGroup("cash"), totals::SameGroupText);
  EXPECT_EQ(model.RenameGroup("资产", "CASH"), totals::SameGroupText);
  // A group may be renamed to its own name, so the check for a taken name leaves out the group
  // itself.
  EXPECT_EQ(model.RenameGroup("资产", "资产"), "");
  // The empty name stands for the default group, which can be neither renamed nor, as the next
  // line shows, deleted under its displayed name.
  EXPECT_EQ(model.RenameGroup("", "X"), totals::DefaultGroupEditText);
  EXPECT_EQ(model.CanDeleteGroup("默认分组"), totals::DefaultGroupDeleteText);
  EXPECT_EQ(model.RenameGroup("负债", " 债务 "), "");
  // The new name was trimmed and kept the old one's place, and "Cash" is listed although no
  // indicator uses it.
  EXPECT_EQ(model.Groups(), (std::vector<std::string>{"默认分组", "资产", "债务", "Cash"}));
  // Deleting a group deletes its indicators too: FZ is gone afterwards and not moved to the
  // default group.
  model.DeleteGroup("债务");
  EXPECT_EQ(EditedNames(model), (std::vector<std::string>{"ZC@资产", "LR@"}));
}

TEST(CalcItemsModel, AnIndicatorIsRefusedForEachBrokenRule) {
  int loud = 0;
  TCalcItemsModel model =
      EditedModel({EditedItem("ZC", "B2", "资产"), EditedItem("LR", "B4", "")}, &loud);
  // The shown group is the one a new indicator is put into, which is why XJ ends up in 资产 below.
  model.Show("资产");
  // edited is the index of the item being changed, or -1 for a new one.
  struct Case {
    const char *name;
    const char *formula;
    int edited;
    std::string refusal;
  };
  // The cases share one model, so their order counts. The refused "B2?" must leave no XJ behind,
  // or the last case would meet a taken name. "ZC" with index 0 does not clash with itself, and a
  // formula that does not compile is answered by a single blank, not by an empty text.
  const Case cases[] = {
      {"", "B2", -1, totals::EmptyNameText},
      {"zc", "B2", -1, totals::SameNameText},
      // Another group's name is compared ignoring case.
      {"Lr", "B2", -1, totals::SameNameText},
      {"jd", "B2", -1, "JD是系统宏名，指标名称不能与系统自带宏名相同，请为指标名称重新命名！"},
      {"XJ", "B2?", -1, " "},
      {"ZC", "B5", 0, ""},
      {"xj", "B6", -1, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(model.SaveItem(c.name, 1, c.formula, c.edited), c.refusal) << c.name;
  // Names are stored in capitals, so "xj" became XJ, and the refused cases added nothing.
  EXPECT_EQ(EditedNames(model), (std::vector<std::string>{"ZC@资产", "LR@", "XJ@资产"}));
  EXPECT_EQ(model.Items()[0].Formula, "B5");
  EXPECT_EQ(model.Items()[2].Compiled, "NB6");
  // ShownItems gives positions in Items(), not names; LR at position 1 belongs to another group
  // and is left out.
  EXPECT_EQ(model.ShownItems(), (std::vector<int>{0, 2}));
}

TEST(CalcItemsModel, ImportNotesWhatItCouldNotTakeAndExportSortsByGroup) {
  int loud = 0;
  TCalcItemsModel model = EditedModel({EditedItem("ZC", "B2", "资产")}, &loud);
  std::vector<std::string> notes;
  // The fields are name, formula, mode and group, split by tabs. The lines without a name or
  // without a formula are dropped with no note. MONTH and BAD are dropped with one, while ZC is
  // taken under a new name and noted as well. That leaves two imported.
  const int count = model.Import("month\tB2\t0\t\r\n"
                                 "\tB3\t0\t\r\n"
                                 "NOFORMULA\r\n"
                                 "BAD\tB2?\t0\t\r\n"
                                 "zc\tB7\t1\t 资产 \r\n"
                                 "LR\tB4\tx\t\r\n",
                                 notes);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(loud, 0) << "an import compiles quietly";
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "指标名称:MONTH与系统自带宏名重复，请重命名后手工添加！", "指标:B2?不合法!",
                       "指标名称:\"ZC\"已存在，已被更名为\"ZC_1\"!"}));
  EXPECT_EQ(EditedNames(model), (std::vector<std::string>{"ZC@资产", "ZC_1@资产", "LR@"}));
  // The mode "1" is taken as written, while the unreadable "x" of LR becomes 0.
  EXPECT_EQ(model.Items()[1].Mode, 1);
  EXPECT_EQ(model.Items()[2].Mode, 0);
  // The default group's empty name sorts first, so LR moves ahead of both ZC indicators although
  // it was added last.
  EXPECT_EQ(model.Export(), "LR\tB4\t0\t\r\nZC\tB2\t0\t资产\r\nZC_1\tB7\t1\t资产\r\n");

  // What was exported comes back whole (renamed, as the names are taken).
  TCalcItemsModel again = EditedModel({});
  std::vector<std::string> none;
  // The target model is empty, so no name clashes, no note is written and the second export equals
  // the first.
  EXPECT_EQ(again.Import(model.Export(), none), 3);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(again.Export(), model.Export());
}

class CalcItemsFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("totals_tests"); }
  // The answer is run later, when the dialog appears, so the button is captured by value. It may
  // be used only for message boxes that have this button, because the cast is unchecked.
  static testsupport::TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
    return
        [button](QDialog &dialog) { static_cast<QMessageBox &>(dialog).button(button)->click(); };
  }
};

TEST_F(CalcItemsFormTest, TheWindowAddsAnIndicatorAndKeepsItselfOpenWhileOneDoesNotCompile) {
  TCalcItemsModel model = EditedModel({EditedItem("ZC", "B2", "资产"), EditedItem("LR", "B4", "")});
  totals::TfrmCalcitems form(model, nullptr);
  form.show();
  EXPECT_EQ(form.ListBox1->count(), 2);
  // Two groups are listed, but the table shows only the indicators of the current one: LR in the
  // default group.
  EXPECT_EQ(form.ListView1->topLevelItemCount(), 1);
  EXPECT_TRUE(testsupport::SavePicture(form, "TfrmCalcitems"));

  testsupport::TScriptedDialogs dialogs;
  bool pictured = false;
  // Both answers are queued before AddItem, which runs the dialog to its end. The first drives the
  // editor, and the second is used inside it, when the first press on 确定 brings up the refusal.
  dialogs
      .Then([&pictured](QDialog &dialog) {
        auto &edit = static_cast<totals::Teditcaclitem &>(dialog);
        edit.editname->setText("LR");
        edit.ExpEdit->SetText("B9");
        pictured = testsupport::SavePicture(edit, "Teditcaclitem");
        for (QPushButton *button : edit.findChildren<QPushButton *>())
          if (gbk::FromQString(button->text()) == "确定")
            button->click(); // refused: the name is taken
        edit.editname->setText("XJ");
        edit.typebox->setCurrentIndex(1);
        for (QPushButton *button : edit.findChildren<QPushButton *>())
          if (gbk::FromQString(button->text()) == "确定")
            button->click();
      })
      // The refusal's box, between the two presses.
      .Then(Press(QMessageBox::Ok));
  form.AddItem();
  EXPECT_TRUE(pictured);
  // LR was there already, so the added XJ is row 1, and its column 3 shows the choice made at
  // index 1 of typebox.
  ASSERT_EQ(form.ListView1->topLevelItemCount(), 2);
  EXPECT_EQ(gbk::FromQString(form.ListView1->topLevelItem(1)->text(3)), "累加汇总");

  // Saving with an indicator that no longer compiles keeps the window.
  model.SaveItem("XJ", 1, "B9", 1);
  // SaveItem would refuse a formula with "?", so it is written straight into the item to get a
  // model that fails when the window saves it.
  const_cast<taskmodel::TCalcItem &>(model.Items()[0]).Formula = "B2?";
  dialogs.Then(Press(QMessageBox::Yes));
  // Closing asks whether to save. The scripted Yes starts the saving, the broken formula stops it,
  // and the window stays open.
  form.reject();
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.isVisible());
  const_cast<taskmodel::TCalcItem &>(model.Items()[0]).Formula = "B2";
  dialogs.Then(Press(QMessageBox::Yes));
  // With the formula mended the same way out succeeds, and the result is Accepted although the
  // window was closed through reject.
  form.reject();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace

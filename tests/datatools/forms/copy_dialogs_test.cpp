/*
 * Checks two small copy dialogs together with the text rules beneath them. Each test first calls
 * the plain functions with a table of cases, then runs the dialog itself under scripted handlers
 * that play the user. The handlers are queued before the call that opens the dialog; a refused
 * accept opens a message box, which takes the next handler while the first is still running. The
 * recorded texts then show which refusal was given.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "datatools/forms/scripts/dest_dataset_form.h"
#include "datatools/forms/scripts/user_couple_form.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace {

using datatools::TUnitCouple;

TEST(CopyDialogsTest, DestinationSetNamesRefuseTheSystemsSetsAndUnsafeNames) {
  struct Case {
    const char *name;
    std::string refusal;
  };
  // Blanks and letter case do not help a system name through: " Main_SS " is refused, and the
  // message quotes it trimmed but in the letters typed. "main2" passes, so a name that merely
  // starts with "main" is allowed.
  for (const Case &c :
       {Case{"main", std::string("main") + datatools::SystemDataSetNameTail},
        Case{" Main_SS ", std::string("Main_SS") + datatools::SystemDataSetNameTail},
        Case{"main_ph", std::string("main_ph") + datatools::SystemDataSetNameTail},
        Case{"..\\x", units::forms::InvalidDataSetNameText},
        Case{"a/b", units::forms::InvalidDataSetNameText},
        Case{"1年", units::forms::InvalidDataSetNameText}, Case{"main2", ""}, Case{"同户集", ""}})
    EXPECT_EQ(datatools::DestDataSetRefusal(c.name), c.refusal) << c.name;

  testsupport::EnsureApplication("datatools_tests");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<datatools::TFrmdestDataset &>(dialog);
    EXPECT_EQ(form.DestName->count(), 2);
    EXPECT_TRUE(form.OkButton->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(form, "TFrmdestDataset"));
    form.DestName->setCurrentText(" ");
    EXPECT_FALSE(form.OkButton->isEnabled());
    form.DestName->setCurrentText("MAIN");
    form.accept();
    // The refusal leaves the form open, so the same handler can type a second name; the blanks
    // round it are gone from the result.
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.DestName->setCurrentText(gbk::ToQString(" 新集 "));
    form.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  EXPECT_EQ(datatools::AskDestDataset("甲", {"甲", "乙"}, "甲"), "新集");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
            std::string("MAIN") + datatools::SystemDataSetNameTail);
}

TEST(CopyDialogsTest, UnitPairsKeepTheirLineFormAndRefuseADestinationListedTwice) {
  const TUnitCouple a{"A01", "0", "B01", "9"};
  EXPECT_EQ(datatools::UnitCoupleLine(a), "A01,0\tB01,9");
  // The code ends at the last comma before the tab, so a comma inside it survives: "A,01,0" gives
  // the code "A,01" and the mark "0".
  EXPECT_EQ(datatools::ParseUnitCoupleLine("A,01,0\tB01,9"),
            (TUnitCouple{"A,01", "0", "B01", "9"}));
  EXPECT_EQ(datatools::ParseUnitCoupleLine("A01"), (TUnitCouple{"A01", "", "", ""}));

  rtl::TStringList lines;
  lines.Add("X,0\tB01,9");
  lines.Add("Y,0\tB02,0");
  struct Case {
    TUnitCouple couple;
    int index;
    std::string refusal;
  };
  for (const Case &c :
       {Case{a, -1, datatools::DestUnitListedText}, Case{a, 0, ""}, // the edited line itself
        Case{a, 1, datatools::DestUnitListedText}, Case{{"A01", "0", "B01", "0"}, -1, ""},
        Case{{"", "0", "B03", "0"}, -1, datatools::UnitCodeMissingText},
        Case{{"A01", "0", "", "0"}, -1, datatools::UnitCodeMissingText}})
    EXPECT_EQ(datatools::UnitCoupleRefusal(lines, c.index, c.couple), c.refusal)
        << datatools::UnitCoupleLine(c.couple) << " at " << c.index;

  // "E" on the second line: a refused destination keeps the dialog open.
  testsupport::EnsureApplication("datatools_tests");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<datatools::TfrmUserCouple &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.SourceCode->text()), "Y");
    EXPECT_FALSE(form.DestSummary->isChecked());
    EXPECT_EQ(form.DestCode->maxLength(), datatools::UnitCoupleCodeLength);
    EXPECT_TRUE(testsupport::SavePicture(form, "TfrmUserCouple"));
    form.DestCode->setText("B01");
    form.DestSummary->setChecked(true);
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.SourceSummary->setChecked(true);
    form.DestCode->setText(" B09 ");
    form.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  EXPECT_TRUE(datatools::EditUnitCoupleLine(lines, 1));
  // The tick set before the refusal is still there, so the destination is written with 9.
  EXPECT_EQ(lines[1], "Y,9\tB09,9");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), datatools::DestUnitListedText);
}

} // namespace

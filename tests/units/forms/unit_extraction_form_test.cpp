/*
 * Runs the extraction window with a scripted walk in place of real unit records. The window
 * presets its contact boxes from the cell captions, gathers the choices into options and hands
 * them to the walk along with a function that is asked before each unit. The walk presses Cancel
 * midway, and the test checks the count, the page and the options received.
 */
#include "units/forms/list/zlbbh_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace units::forms {
namespace {

TEST(UnitExtractionForm, PresetsTheContactCellsAndStopsTheWalkWhenCancelled) {
  testsupport::EnsureApplication("unitsforms_tests");
  const std::vector<TContactCell> cells = {
      {"单位名称", "USERNAME"}, {"联系电话", "B3"}, {"传真", "B4"}, {"电子邮件", "B5"}};
  TExtractOptions used;
  // The walk needs the dialog it is passed to, so it reaches it through this pointer, set before
  // Start calls the walk.
  TFormzlbbh *shown = nullptr;
  TFormzlbbh dialog(cells, "R00", 10,
                    [&](const TExtractOptions &options, const std::function<bool()> &next) {
                      used = options;
                      int written = 0;
                      while (next()) {
                        // Cancel falls inside the fourth unit. The following next() returns false,
                        // so 4 of 10 are counted.
                        if (++written == 4)
                          shown->CancelBtn->click();
                      }
                      return written;
                    });
  shown = &dialog;
  EXPECT_EQ(gbk::FromQString(dialog.TelBox->currentText()), "联系电话");
  EXPECT_EQ(gbk::FromQString(dialog.FaxBox->currentText()), "传真");
  EXPECT_EQ(gbk::FromQString(dialog.MailBox->currentText()), "电子邮件");
  EXPECT_TRUE(dialog.OverwriteCheck->isChecked());
  EXPECT_FALSE(dialog.DirectOnlyCheck->isChecked());
  EXPECT_TRUE(testsupport::SavePicture(dialog, "units_extract_units"));

  // Index -1 means no cell is chosen, which gives an empty FaxField.
  dialog.FaxBox->setCurrentIndex(-1);
  dialog.DirectOnlyCheck->setChecked(true);
  dialog.StartBtn->click();
  EXPECT_TRUE(dialog.Started());
  EXPECT_TRUE(dialog.Cancelled());
  EXPECT_EQ(dialog.Count(), 4) << "the units written before the cancel count";
  EXPECT_EQ(dialog.Pages->currentWidget()->objectName(), "progress");
  EXPECT_EQ(used.TelField, "B3");
  EXPECT_EQ(used.FaxField, "");
  EXPECT_EQ(used.MailField, "B5");
  EXPECT_EQ(used.OwnCode, "R00");
  EXPECT_TRUE(used.OnlyDirectChildren);
}

} // namespace
} // namespace units::forms

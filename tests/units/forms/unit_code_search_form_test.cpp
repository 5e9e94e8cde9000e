#include "units/forms/codes/find_user_id_view_grid.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace units::forms {
namespace {

TEST(UnitCodeSearchForm, TypingFiltersTheCodesAndTheListGivesTheWholeCode) {
  testsupport::EnsureApplication("unitsforms_tests");
  TFindUserIdViewGrid dialog({"1100", "1101", "1102", "2201"}, "纳税人识别号");
  dialog.show();
  EXPECT_EQ(gbk::FromQString(dialog.Label1->text()), "请输入纳税人识别号：");
  EXPECT_FALSE(dialog.BitBtn2->isEnabled());

  QTest::keyClicks(dialog.Find_id, "110");
  ASSERT_TRUE(dialog.Lst_Info->isVisible());
  EXPECT_EQ(dialog.Lst_Info->count(), 3);
  EXPECT_TRUE(dialog.BitBtn2->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(dialog, "units_find_unit_code"));
  // Down into the list, down once more, Enter takes that code.
  QTest::keyClick(dialog.Find_id, Qt::Key_Down);
  QTest::keyClick(dialog.Lst_Info, Qt::Key_Down);
  QTest::keyClick(dialog.Lst_Info, Qt::Key_Return);
  EXPECT_EQ(dialog.Code(), "1101");
  // A single match shows six blank entries; taking one empties the code.
  ASSERT_EQ(dialog.Lst_Info->count(), 7);
  dialog.Lst_Info->setCurrentRow(3);
  emit dialog.Lst_Info->itemClicked(dialog.Lst_Info->item(3));
  EXPECT_EQ(dialog.Code(), "");
  EXPECT_FALSE(dialog.BitBtn2->isEnabled());
  EXPECT_FALSE(dialog.Lst_Info->isVisible());

  // A text without candidates keeps OK and is what the dialog gives.
  QTest::keyClicks(dialog.Find_id, " 99 ");
  EXPECT_FALSE(dialog.Lst_Info->isVisible());
  EXPECT_TRUE(dialog.BitBtn2->isEnabled());
  EXPECT_EQ(dialog.Code(), "99");
}

} // namespace
} // namespace units::forms

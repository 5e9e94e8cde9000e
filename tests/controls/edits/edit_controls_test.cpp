/*
 * Drives the edit and combo box widgets with simulated mouse, key and enter events and checks what
 * they raise, show and store. The pickup edit turns a button click or Enter into one event and
 * pastes a single line. The flat combo box is checked for its widths, its close-up event and a
 * frame that follows the mouse. The history combo box reads its list from the registry when shown
 * and writes it back with the newest text first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QTest>

#include "controls/edits/flat_combo_box.h"
#include "controls/edits/pickup_edit.h"
#include "controls/edits/reg_combo_box.h"
#include "platform/gui/font_service.h"
#include "platform/win/registry.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace controls;

class EditControls : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(EditControls, PickupEditButtonAndEnterRaiseTheEvent) {
  tpickupedit edit;
  edit.resize(160, 4);
  int clicks = 0;
  edit.OnBtnclick = [&](QWidget *send) {
    EXPECT_EQ(send, &edit);
    ++clicks;
  };
  edit.show();
  EXPECT_EQ(edit.height(), edit.MinimumHeight()); // grows to its least height
  // Three ways to raise the same event: the button, Enter and Ctrl+Enter. That accounts for the
  // count of 3, which the rest of the test must not change.
  QTest::mouseClick(&edit, Qt::LeftButton, {}, edit.ButtonRect().center());
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(edit.Text(), ""); // the presses never reached the text

  // Released away from the button: nothing.
  QTest::mousePress(&edit, Qt::LeftButton, {}, edit.ButtonRect().center());
  EXPECT_TRUE(edit.Pressed());
  // Leaving the button while the mouse is held lifts it, so the release outside raises nothing.
  QTest::mouseMove(&edit, QPoint(3, 3));
  EXPECT_FALSE(edit.Pressed());
  QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(clicks, 3);

  // Read-only blocks Enter as well as the button.
  edit.setReadOnly(true);
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::mousePress(&edit, Qt::LeftButton, {}, edit.ButtonRect().center());
  EXPECT_FALSE(edit.Pressed()); // a read-only edit's button does not press
  QTest::mouseRelease(&edit, Qt::LeftButton, {}, edit.ButtonRect().center());
  EXPECT_EQ(clicks, 3);
}

TEST_F(EditControls, PickupEditPastesTheFirstLineAndLeavesTheClipboard) {
  tpickupedit edit;
  edit.SetText("前");
  // The pasted text ends at the line break and goes in after the existing character. The clipboard
  // must keep both lines for other uses.
  QApplication::clipboard()->setText(QString::fromUtf8(u8"第一行\r\n第二行"));
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "前第一行");
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(u8"第一行\r\n第二行"));
}

TEST_F(EditControls, PickupEditFacesPicture) {
  QWidget form;
  auto *layout = new QHBoxLayout(&form);
  for (TPickStyle style :
       {TPickStyle::psPick, TPickStyle::psClose, TPickStyle::psExp, TPickStyle::PsFile}) {
    auto *edit = new tpickupedit(&form);
    edit->SetPickStyle(style);
    edit->SetText("BBQ='2024'");
    layout->addWidget(edit);
  }
  EXPECT_TRUE(testsupport::SavePicture(form, "tpickupedit"));
}

TEST_F(EditControls, FlatComboBoxWidthsExtentsAndCloseUp) {
  gui::TScopedFixedMetrics fixed;
  TEnhComboBox combo;
  combo.resize(150, 22);
  // The list is never narrower than the box: 100 is raised to 150, while 220 is taken as it is.
  combo.SetDropDownWidth(100);
  EXPECT_EQ(combo.DropDownWidth(), 150);
  combo.SetDropDownWidth(220);
  EXPECT_EQ(combo.DropDownWidth(), 220);
  combo.SetHorizontalExtent(400);
  EXPECT_EQ(combo.HorizontalExtent(), 400);
  combo.AddItem("一般纳税人");
  combo.AddItem("ab");
  EXPECT_EQ(combo.GetItemExtent(-1), QSize(0, 0));
  // Five double-byte characters are 10 bytes against 2 for "ab", hence five times the width. This
  // holds only because the extent contains no padding.
  EXPECT_EQ(combo.GetItemExtent(0).width(), 5 * combo.GetItemExtent(1).width());
  EXPECT_TRUE(combo.Flat());

  int closed = 0;
  combo.OnCloseUp = [&](QObject *sender) {
    EXPECT_EQ(sender, &combo);
    ++closed;
  };
  combo.show();
  // Only a popup that was really open counts as closed.
  combo.showPopup();
  combo.hidePopup();
  EXPECT_EQ(closed, 1);
  combo.hidePopup(); // not shown: no close-up
  EXPECT_EQ(closed, 1);
}

TEST_F(EditControls, FlatComboBoxFrameAndTooltipFollowTheMouse) {
  QWidget form;
  auto *layout = new QHBoxLayout(&form);
  // The idle box gets no events and later supplies the normal colour to compare with.
  auto *idle = new TEnhComboBox(&form);
  auto *hovered = new TEnhComboBox(&form);
  for (TEnhComboBox *combo : {idle, hovered}) {
    combo->SetStyle(TComboStyle::csDropDownList);
    combo->AddItem("国家税务总局某某市某某区税务局第一税务所");
    combo->setFixedWidth(120);
    combo->Tooltip = true;
    combo->ShowBorderWhenInactive = true; // the offscreen application is never active
    layout->addWidget(combo);
  }
  form.show();
  EXPECT_FALSE(hovered->FrameActive());
  // The enter event is sent by hand, so the test does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(hovered, &enter);
  EXPECT_TRUE(hovered->MouseInControl());
  EXPECT_TRUE(hovered->FrameActive());
  EXPECT_EQ(hovered->toolTip(), hovered->currentText()); // cut by the box
  EXPECT_TRUE(testsupport::SavePicture(form, "TEnhComboBox"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(hovered, &leave);
  EXPECT_FALSE(hovered->FrameActive());
  // With this set the frame stays active although the mouse has left.
  hovered->SetAlwaysShowBorder(true);
  EXPECT_TRUE(hovered->FrameActive());

  hovered->setEnabled(false);
  // A disabled box takes the form's background colour and must get its own back when enabled.
  EXPECT_EQ(hovered->palette().color(QPalette::Base), form.palette().color(QPalette::Window));
  hovered->setEnabled(true);
  EXPECT_EQ(hovered->palette().color(QPalette::Base), idle->palette().color(QPalette::Base));
}

TEST_F(EditControls, HistoryComboBoxLoadsOnShowAndSavesFirst) {
  testsupport::TempDir folder;
  // Points the registry at a temporary folder, which has to happen before the first key is opened.
  win::SetSettingsFolder(folder.path().string());
  const std::string key = "\\Software\\TextSearch";
  {
    win::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString("RegComboBox1", "A\r\nB\r\nC\r\n");
  }
  TRegComboBox combo;
  combo.SetName("RegComboBox1");
  combo.RegKey = key;
  combo.RegMaxCount = 3;
  // Showing the box loads the list, so the key and the name, which is also the name of the
  // registry value, must be set by now.
  combo.show();
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"A", "B", "C"}));
  combo.LoadHistory(); // once only
  EXPECT_EQ(combo.count(), 3);

  combo.SetText("B");
  EXPECT_TRUE(combo.SaveHistory());
  // "B" was already listed, so it moves to the top instead of appearing twice.
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"B", "A", "C"}));
  combo.SetText("D");
  EXPECT_TRUE(combo.SaveHistory());
  // "D" is new and makes four entries; the limit of 3 drops the oldest, "C".
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"D", "B", "A"}));
  EXPECT_EQ(combo.Text(), "D");
  // Reads the value through a registry object of its own, to check what was stored and not what
  // the box holds.
  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(key));
  EXPECT_EQ(registry.ReadString("RegComboBox1"), "D\r\nB\r\nA\r\n");
  win::SetSettingsFolder("");
}

} // namespace

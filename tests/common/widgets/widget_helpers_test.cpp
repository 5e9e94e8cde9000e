/*
 * Runs the message box, tree, combo box, control enabling and rectangle helpers on real Qt widgets
 * and compares the state they leave. A message box blocks its caller until it is answered, so each
 * answer is queued first and then carried out by the event loop of the box. The application object
 * has to exist before any widget, and each test asks for it at the start.
 */
#include "common/widgets/message_boxes.h"

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/string_list.h"
#include "tests/support/qt_application.h"

namespace {

// Answers the next message box by its button, remembering what it showed.
struct BoxAnswerer {
  // Filled while the box is open and read after it has closed, since the box itself is gone by
  // then.
  QString caption, text;
  QList<QMessageBox::StandardButton> buttons;
  QStringList texts;
  // Call this before the box is shown: the timer fires once the box runs its event loop and is the
  // active modal widget. The lambda keeps a pointer to this object, which must therefore outlive
  // the box.
  void Answer(QMessageBox::StandardButton which) {
    QTimer::singleShot(0, [this, which] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      text = box->text();
      for (QAbstractButton *b : box->buttons()) {
        // Both lists grow together, so one index means the same button in each.
        buttons << box->standardButton(b);
        texts << b->text();
      }
      if (which == QMessageBox::NoButton)
        box->reject(); // closed without a button
      else
        box->button(which)->click();
    });
  }
};

TEST(WidgetHelpers, MessageBoxesAnswerWithTheSystemValues) {
  testsupport::EnsureApplication("widget_helpers_test");
  struct Case {
    unsigned type;
    QMessageBox::StandardButton click;
    int answer;
    int buttons;
  };
  // NoButton stands for closing the box, and the answer then depends on the type: IDNO for yes and
  // no, IDABORT for abort, retry and ignore, IDCANCEL where there is a cancel button, and IDOK for
  // a single OK.
  const std::vector<Case> cases = {
      {lib::MB_YESNO | lib::MB_ICONQUESTION, QMessageBox::No, lib::IDNO, 2},
      {lib::MB_YESNO, QMessageBox::NoButton, lib::IDNO, 2},
      {lib::MB_ABORTRETRYIGNORE, QMessageBox::NoButton, lib::IDABORT, 3},
      {lib::MB_YESNOCANCEL, QMessageBox::Yes, lib::IDYES, 3},
      {lib::MB_YESNOCANCEL, QMessageBox::NoButton, lib::IDCANCEL, 3},
      {lib::MB_OK, QMessageBox::NoButton, lib::IDOK, 1},
      {lib::MB_ABORTRETRYIGNORE, QMessageBox::Ignore, lib::IDIGNORE, 3},
      {lib::MB_RETRYCANCEL | lib::MB_DEFBUTTON2, QMessageBox::Retry, lib::IDRETRY, 2},
  };
  for (const auto &c : cases) {
    // A new one for each case, because the lists are appended to and never cleared.
    BoxAnswerer answerer;
    answerer.Answer(c.click);
    EXPECT_EQ(common::widgets::ShowMessageBox("数据已修改", "请确定", c.type), c.answer) << c.type;
    EXPECT_EQ(answerer.buttons.size(), c.buttons);
    EXPECT_EQ(answerer.text, QString::fromUtf8(u8"数据已修改"));
    EXPECT_EQ(answerer.caption, QString::fromUtf8(u8"请确定"));
    // The system's own captions on the buttons.
    const std::map<QMessageBox::StandardButton, const char8_t *> captions = {
        {QMessageBox::Ok, u8"确定"},    {QMessageBox::Cancel, u8"取消"},
        {QMessageBox::Yes, u8"是"},     {QMessageBox::No, u8"否"},
        {QMessageBox::Abort, u8"中止"}, {QMessageBox::Retry, u8"重试"},
        {QMessageBox::Ignore, u8"忽略"}};
    // The buttons are looked up by their role and not by position, so their order in the box does
    // not matter; at() throws for a button that has no caption here.
    for (int i = 0; i < answerer.buttons.size(); ++i)
      EXPECT_EQ(answerer.texts[i], QString::fromUtf8(reinterpret_cast<const char *>(
                                       captions.at(answerer.buttons[i]))));
  }
  // A plain box has no caption, not even the program's name.
  BoxAnswerer plain;
  plain.Answer(QMessageBox::Ok);
  common::widgets::ShowPlainMessage("x");
  // Blank but not empty: Qt can put the program's name in place of an empty title.
  EXPECT_EQ(plain.caption.trimmed(), "");
  EXPECT_FALSE(plain.caption.isEmpty());
  EXPECT_EQ(plain.buttons.size(), 1);
}

TEST(WidgetHelpers, TreeNodesCombosAndControlTrees) {
  testsupport::EnsureApplication("widget_helpers_test");
  QTreeWidget tree;
  std::string text300;
  for (int i = 0; i < 150; ++i)
    text300 += "报";
  QTreeWidgetItem *root = common::widgets::AddTreeNode(&tree, nullptr, "根", 1, 2, 3);
  QTreeWidgetItem *child = common::widgets::AddTreeNode(&tree, root, text300, 4, 5, -1);
  EXPECT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(root->childCount(), 1);
  // The node keeps 254 of the 300 bytes, which is 127 whole characters of two bytes each.
  EXPECT_EQ(gbk::FromQString(child->text(0)), text300.substr(0, 254));
  EXPECT_EQ(root->data(0, common::widgets::kTreeSelectedIndexRole).toInt(), 2);
  EXPECT_EQ(child->data(0, common::widgets::kTreeStateIndexRole).toInt(), -1);

  rtl::TStringList items;
  // Only the address of the marker is compared, to show that the node carries the object of its
  // list item; "b" is added without one.
  rtl::TObject marker;
  items.AddObject("a", &marker);
  items.Add("b");
  common::widgets::AddTreeNodesWithData(&tree, root, items, 0, 0, 0);
  // The long-named child is already at 0, so the new nodes come at 1 and 2 in list order.
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(common::widgets::TreeNodeData(root->child(1)), &marker);
  EXPECT_EQ(common::widgets::TreeNodeData(root->child(2)), nullptr);
  // Without a parent the two items join the existing root at the top level, making three.
  common::widgets::AddTreeNodes(&tree, nullptr, items, 0, 0, 0);
  EXPECT_EQ(tree.topLevelItemCount(), 3);

  {
    // Items are measured with four blanks after them: 6 pixels a byte here.
    gui::TScopedFixedMetrics fixed;
    QComboBox combo;
    QFont font;
    font.setPixelSize(12);
    combo.setFont(font);
    combo.resize(40, 20);
    combo.addItem(QString(2, 'W'));
    const int before = combo.view()->minimumWidth();
    common::widgets::FitComboDropWidth(&combo);
    EXPECT_EQ(combo.view()->minimumWidth(), before); // 36, not wider than the box
    // Four double-byte characters are 8 bytes, with the blanks 12, and 12 times 6 gives 72, more
    // than the box's 40.
    combo.addItem(QString::fromUtf8(u8"宋体宋体"));
    common::widgets::FitComboDropWidth(&combo);
    EXPECT_EQ(combo.view()->minimumWidth(), 72);
  }

  QWidget top;
  auto *panel = new QWidget(&top);
  auto *inner = new QLineEdit(panel);
  common::widgets::EnableControlTree(&top, false, false);
  EXPECT_FALSE(panel->isEnabled());
  common::widgets::EnableControlTree(&top, true, false);
  EXPECT_TRUE(panel->isEnabled());
  // A widget inside a disabled parent reports itself disabled as well. The panel is enabled at
  // this point, so the checks below see the field's own setting.
  inner->setEnabled(false);
  common::widgets::EnableControlTree(&top, true, false);
  EXPECT_FALSE(inner->isEnabled()); // grandchildren only with recurse
  common::widgets::EnableControlTree(&top, true, true);
  EXPECT_TRUE(inner->isEnabled());
}

TEST(WidgetHelpers, RectToDeviceFollowsTheMapping) {
  testsupport::EnsureApplication("widget_helpers_test");
  QPixmap pixmap(200, 200);
  QPainter painter(&pixmap);
  painter.translate(10, 20);
  painter.scale(2, 2);
  // The scale was set after the shift and so applies inside it: a point x, y lands at 2x + 10, 2y
  // + 20, and a size doubles. The 10 by 5 rectangle at the origin becomes 20 by 10 at 10, 20, and
  // the way back undoes it.
  EXPECT_EQ(common::widgets::RectToDevice(painter, QRect(0, 0, 10, 5)), QRect(10, 20, 20, 10));
  EXPECT_EQ(common::widgets::RectToLogical(painter, QRect(10, 20, 20, 10)), QRect(0, 0, 10, 5));
}

} // namespace

/*
 * Holds Qt helpers for message boxes, painter rectangles, combo boxes, enabling controls and tree
 * nodes. ShowMessageBox takes apart a packed type value: one group of bits picks the buttons, one
 * the icon, one the default button. It then runs the box and turns the Qt button clicked back into
 * a system answer. The tree functions keep indexes and a data pointer in item roles of column 0,
 * where TreeNodeData finds the pointer again.
 */
#include "common/widgets/message_boxes.h"

#include <cerrno>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "common/system/program_runs.h"
#include "common/widgets/dialog_service.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/string_list.h"

namespace common::widgets {

namespace {

// Ties a Qt button to the answer callers expect, both for building the box and for translating the
// click.
struct TBoxButton {
  QMessageBox::StandardButton button;
  int answer;
};

// The buttons' captions as the system's boxes show them.
const char *MbButtonText(int answer) {
  switch (answer) {
  case lib::IDOK:
    return "确定";
  case lib::IDCANCEL:
    return "取消";
  case lib::IDABORT:
    return "中止";
  case lib::IDRETRY:
    return "重试";
  case lib::IDIGNORE:
    return "忽略";
  case lib::IDYES:
    return "是";
  default:
    return "否";
  }
}

// The order matters: the default button is chosen by its index in this list, and the first entry
// is where the search for the closing answer starts. An unknown kind gets a lone OK, so the list
// is never empty.
std::vector<TBoxButton> MbButtonsOf(unsigned type) {
  switch (type & 0xF) {
  case lib::MB_OKCANCEL:
    return {{QMessageBox::Ok, lib::IDOK}, {QMessageBox::Cancel, lib::IDCANCEL}};
  case lib::MB_ABORTRETRYIGNORE:
    return {{QMessageBox::Abort, lib::IDABORT},
            {QMessageBox::Retry, lib::IDRETRY},
            {QMessageBox::Ignore, lib::IDIGNORE}};
  case lib::MB_YESNOCANCEL:
    return {{QMessageBox::Yes, lib::IDYES},
            {QMessageBox::No, lib::IDNO},
            {QMessageBox::Cancel, lib::IDCANCEL}};
  case lib::MB_YESNO:
    return {{QMessageBox::Yes, lib::IDYES}, {QMessageBox::No, lib::IDNO}};
  case lib::MB_RETRYCANCEL:
    return {{QMessageBox::Retry, lib::IDRETRY}, {QMessageBox::Cancel, lib::IDCANCEL}};
  default:
    return {{QMessageBox::Ok, lib::IDOK}};
  }
}

QMessageBox::Icon MbIconOf(unsigned type) {
  switch (type & 0xF0) {
  case lib::MB_ICONERROR:
    return QMessageBox::Critical;
  case lib::MB_ICONQUESTION:
    return QMessageBox::Question;
  case lib::MB_ICONWARNING:
    return QMessageBox::Warning;
  case lib::MB_ICONINFORMATION:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

void SetNodeIndexes(QTreeWidgetItem *node, int imageIndex, int selectedIndex, int stateIndex) {
  node->setData(0, kTreeImageIndexRole, imageIndex);
  node->setData(0, kTreeSelectedIndexRole, selectedIndex);
  node->setData(0, kTreeStateIndexRole, stateIndex);
}

} // namespace

QWidget *GetOwnerWindow() {
  QWidget *focused = QApplication::focusWidget();
  return focused ? focused->window() : QApplication::activeWindow();
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned type, QWidget *owner) {
  // Noted before the box takes the focus. The QPointer turns null if the control is destroyed
  // while the box is open, and the focus is then left alone.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (!owner)
    owner = GetOwnerWindow();
  // An empty caption stays empty: the desktop would show the program's
  // name in its place.
  QMessageBox box(MbIconOf(type), caption.empty() ? QStringLiteral(" ") : gbk::ToQString(caption),
                  gbk::ToQString(text), QMessageBox::NoButton, owner);
  if (type & lib::MB_TOPMOST)
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  const std::vector<TBoxButton> buttons = MbButtonsOf(type);
  for (const TBoxButton &b : buttons)
    box.addButton(b.button)->setText(gbk::ToQString(MbButtonText(b.answer)));
  // Bits 8 to 11 count the default button from zero: 0x100 gives 1, which is No in a yes/no box.
  // 0x200 there gives 2, past the two buttons, so no default is set.
  const std::size_t def = (type & 0xF00) >> 8;
  if (def < buttons.size())
    box.setDefaultButton(buttons[def].button);
  // Closing the box is the safe answer: Cancel where there is one, No for a
  // yes/no question, Abort for abort/retry/ignore, OK for a lone OK.
  TBoxButton closing = buttons.front();
  // For yes/no/cancel the choice moves from Yes to No and then to Cancel.
  for (const TBoxButton &b : buttons)
    if (b.answer == lib::IDCANCEL || (b.answer == lib::IDNO && closing.answer != lib::IDCANCEL))
      closing = b;
  box.setEscapeButton(box.button(closing.button));
  // Stands when the box ends without a clicked button, as no entry below then matches.
  int answer = closing.answer;
  RunDialog(box);
  const auto clicked = box.standardButton(box.clickedButton());
  for (const TBoxButton &b : buttons)
    if (b.button == clicked)
      answer = b.answer;
  if (focused)
    focused->setFocus();
  return answer;
}

void ShowPlainMessage(std::string_view text) {
  ShowMessageBox(text, "", lib::MB_OK);
}

std::string GetComputerNameText() {
  // Cleared so that an older error is not shown. The number becomes text before the box opens, so
  // the box cannot change it.
  errno = 0;
  std::string name = common::system::GetComputerNameShort();
  if (name.empty())
    ShowPlainMessage(std::to_string(errno));
  return name;
}

namespace {

// The two corners mapped; the bottom right as the edge past the rectangle.
QRect MapRectCorners(const QTransform &t, const QRect &rect) {
  const QPoint a = t.map(rect.topLeft());
  // QRect's bottomRight lies one inside the edge, so the edge itself is mapped and one taken off
  // again. At scale 2, a 5 by 5 rectangle at (10, 10) ends at (14, 14); its edge (15, 15) maps to
  // (30, 30), and the result is 10 by 10 at (20, 20).
  const QPoint b = t.map(rect.bottomRight() + QPoint(1, 1));
  return QRect(a, b - QPoint(1, 1)).normalized();
}

} // namespace

QRect RectToDevice(const QPainter &painter, const QRect &rect) {
  return MapRectCorners(painter.deviceTransform(), rect);
}

// Qt answers the identity for a transform that cannot be inverted, so the rectangle then comes
// back unchanged.
QRect RectToLogical(const QPainter &painter, const QRect &rect) {
  return MapRectCorners(painter.deviceTransform().inverted(), rect);
}

void FitComboDropWidth(QComboBox *combo) {
  if (!combo || !combo->view())
    return;
  // Each entry is measured with four spaces added. In a combo box 100 wide, a widest entry of 140
  // sets a minimum of 140, while one of 80 leaves the list as it is.
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i)
    widest = std::max(widest,
                      gui::TextWidth(combo->font(), gbk::FromQString(combo->itemText(i)) + "    "));
  if (widest > combo->width())
    combo->view()->setMinimumWidth(widest);
}

void EnableControlTree(QWidget *control, bool enabled, bool recurse) {
  if (!control)
    return;
  control->setEnabled(enabled);
  // Direct children only, as the recursion reaches the deeper ones; without recurse, grandchildren
  // keep their own setting.
  for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    if (recurse)
      EnableControlTree(child, enabled, true);
    else
      child->setEnabled(enabled);
  }
}

QTreeWidgetItem *AddTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, std::string_view text,
                             int imageIndex, int selectedIndex, int stateIndex) {
  if (!tree)
    return nullptr;
  // Sizes are GBK bytes: 255 pass whole, 256 are cut to 254.
  const std::string_view shown = text.size() > 255 ? gbk::Cut(text, 254) : text;
  auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  node->setText(0, gbk::ToQString(shown));
  SetNodeIndexes(node, imageIndex, selectedIndex, stateIndex);
  return node;
}

QTreeWidgetItem *AddTreeNodeWithData(QTreeWidget *tree, QTreeWidgetItem *parent,
                                     std::string_view text, void *data, int imageIndex,
                                     int selectedIndex, int stateIndex) {
  QTreeWidgetItem *node = AddTreeNode(tree, parent, text, imageIndex, selectedIndex, stateIndex);
  if (node)
    node->setData(0, kTreeNodeDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
  return node;
}

void AddTreeNodes(QTreeWidget *tree, QTreeWidgetItem *parent, const rtl::TStringList &items,
                  int imageIndex, int selectedIndex, int stateIndex) {
  for (int i = 0; i < items.Count(); ++i)
    AddTreeNode(tree, parent, items[i], imageIndex, selectedIndex, stateIndex);
}

void AddTreeNodesWithData(QTreeWidget *tree, QTreeWidgetItem *parent, const rtl::TStringList &items,
                          int imageIndex, int selectedIndex, int stateIndex) {
  for (int i = 0; i < items.Count(); ++i)
    AddTreeNodeWithData(tree, parent, items[i], items.Objects(i), imageIndex, selectedIndex,
                        stateIndex);
}

void *TreeNodeData(const QTreeWidgetItem *node) {
  if (!node)
    return nullptr;
  // Without stored data the role is empty and converts to 0, hence nullptr.
  return reinterpret_cast<void *>(node->data(0, kTreeNodeDataRole).value<quintptr>());
}

} // namespace common::widgets

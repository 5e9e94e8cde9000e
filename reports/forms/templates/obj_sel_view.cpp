/*
 * Lets the user pick a report or chart with a width and height and turns the choice into directive
 * text. The constructor fills the list from the host, Preview shows the chosen object at the typed
 * size, and Insert builds the directive and closes the dialog. Both read the selected name and the
 * size boxes afresh, and both show a bad number as a message and leave the dialog open.
 * SelectObjectDirective wraps the whole exchange in one call.
 */
#include "reports/forms/templates/obj_sel_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "reports/templates/templet_editing.h"

namespace reports {

namespace {

QString ObjQ(const std::string &text) {
  return gbk::ToQString(text);
}

} // namespace

std::string TempletObjectWord(int kind) {
  return kind == 2 ? "统计图" : "报表";
}

// Raises on text that isn't a whole number: "400" gives 400, while "40a" ends in the error message
// of Preview or Insert. The range isn't checked here.
int TempletSizeOf(const std::string &text) {
  int value = 0;
  if (!rtl::TryStrToInt(text, value))
    throw rtl::Exception("'" + text + "' 不是有效的整数");
  return value;
}

TObjSelView::TObjSelView(ITempletHost &host, int kind, QWidget *parent)
    : QDialog(parent), host_(host), kind_(kind) {
  setObjectName(QStringLiteral("TObjSelView"));
  setWindowTitle(ObjQ("选择插入对象"));
  resize(460, 360);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ObjQ(kind == 2 ? "插入统计图" : "插入报表"), this));
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  if (kind == 2) {
    list_->setHeaderLabels({ObjQ("名称"), ObjQ("标题")});
    list_->setColumnWidth(0, 140);
  } else {
    list_->setHeaderLabels({ObjQ("代号"), ObjQ("简称"), ObjQ("详细名称")});
    list_->setColumnWidth(0, 70);
    list_->setColumnWidth(1, 170);
  }
  // Column 0 carries the object's name, which Selected reads back as the key for the picture and
  // the directive. The tree owns the items.
  for (const TTempletObject &object : host.ObjectList(kind))
    new QTreeWidgetItem(list_, QStringList{ObjQ(object.Name), ObjQ(object.Title)});
  layout->addWidget(list_);
  auto *sizes = new QHBoxLayout;
  width_ = new QLineEdit(QStringLiteral("400"), this);
  height_ = new QLineEdit(QStringLiteral("270"), this);
  sizes->addWidget(new QLabel(ObjQ("设置宽为"), this));
  sizes->addWidget(width_);
  sizes->addWidget(new QLabel(ObjQ("象素  设置高为"), this));
  sizes->addWidget(height_);
  sizes->addWidget(new QLabel(ObjQ("象素"), this));
  layout->addLayout(sizes);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  preview_ = new QPushButton(ObjQ("预览"), this);
  insert_ = new QPushButton(ObjQ("插入"), this);
  auto *cancel = new QPushButton(ObjQ("取消"), this);
  for (QPushButton *button : {preview_, insert_, cancel})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(preview_, &QPushButton::clicked, this, &TObjSelView::Preview);
  connect(insert_, &QPushButton::clicked, this, &TObjSelView::Insert);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &TObjSelView::UpdateButtons);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &TObjSelView::Preview);
  // With rows but no selection yet, the insert button is enabled and a click is answered with a
  // request to choose. From the first selection change on, UpdateButtons sets both buttons.
  insert_->setEnabled(list_->topLevelItemCount() > 0);
  preview_->setEnabled(false);
}

std::string TObjSelView::Selected() const {
  const QList<QTreeWidgetItem *> items = list_->selectedItems();
  return items.isEmpty() ? std::string() : gbk::FromQString(items.front()->text(0));
}

void TObjSelView::UpdateButtons() {
  const bool chosen = !Selected().empty();
  insert_->setEnabled(chosen);
  preview_->setEnabled(chosen);
}

void TObjSelView::Preview() {
  const std::string name = Selected();
  if (name.empty()) {
    controls::ShowInfo("请选择要预览的" + TempletObjectWord(kind_), this);
    return;
  }
  try {
    int width = TempletSizeOf(gbk::FromQString(width_->text()));
    int height = TempletSizeOf(gbk::FromQString(height_->text()));
    // The host takes height before width, the reverse of the two lines above; both are ints, so a
    // swap would compile unnoticed.
    const QImage picture = host_.ObjectPicture(name, kind_, height, width);
    QDialog preview(this);
    preview.setObjectName(QStringLiteral("TfrmChartSheet"));
    preview.setWindowTitle(ObjQ(kind_ == 2 ? "统计图预览" : "报表预览"));
    auto *layout = new QVBoxLayout(&preview);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(&preview);
    label->setPixmap(QPixmap::fromImage(picture));
    layout->addWidget(label);
    // At least 30 by 30 is requested, so a typed 10 opens with 30 asked for.
    preview.resize(std::max(width, 30), std::max(height, 30));
    common::widgets::RunDialog(preview);
    // The closed preview's size goes back into the boxes, so dragging the preview window is a way
    // to set the size that Insert then uses.
    width_->setText(QString::number(preview.width()));
    height_->setText(QString::number(preview.height()));
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

void TObjSelView::Insert() {
  const std::string name = Selected();
  if (name.empty()) {
    controls::ShowInfo("请选择要插入的" + TempletObjectWord(kind_), this);
    return;
  }
  try {
    const int height = TempletSizeOf(gbk::FromQString(height_->text()));
    const int width = TempletSizeOf(gbk::FromQString(width_->text()));
    // Both sizes are parsed before this point, so a bad number leaves directive_ as it was and
    // accept isn't reached.
    directive_ = ObjectDirective(kind_, name, height, width);
    accept();
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

std::string SelectObjectDirective(ITempletHost &host, int kind, QWidget *parent) {
  TObjSelView view(host, kind, parent);
  return common::widgets::RunDialog(view) == QDialog::Accepted ? view.Directive() : std::string();
}

} // namespace reports

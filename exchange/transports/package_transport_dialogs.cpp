/*
 * Shows an FTP server's folders as a tree that grows one level at a time, and hands back the path
 * picked below the client's root folder. Expanding a node leads to Fill, which changes the server
 * directory, lists it and adds the children; a flag word on the item records whether it is a
 * folder and whether it was listed before. The dialog works on the caller's own client, so
 * browsing moves that connection's current directory. The two Run functions show the dialog
 * modally and copy the chosen path out after it is accepted.
 */
#include "exchange/transports/package_transport_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "exchange/transports/package_transport.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace exchange::transports {

namespace {

// Item flags: children loaded, a folder.
constexpr int kFlagsRole = Qt::UserRole + 1;
// The values are separate bits of one int, so Fill can add kLoaded without losing kFolder. A file
// item holds 0.
constexpr int kLoaded = 1, kFolder = 2;

int FlagsOf(const QTreeWidgetItem *item) {
  return item->data(0, kFlagsRole).toInt();
}

void ShowError(QWidget *parent, const std::string &text) {
  QMessageBox box(QMessageBox::Critical, parent->windowTitle(), gbk::ToQString(text),
                  QMessageBox::Ok, parent);
  common::widgets::RunDialog(box);
}

} // namespace

TFtpTreeDialog::TFtpTreeDialog(TSubmitByFtp &client, const std::string &fileExtension,
                               QWidget *parent)
    : QDialog(parent), client_(client), extension_(rtl::LowerCase(fileExtension)),
      choosesFile_(fileExtension != "???") {
  setWindowTitle(
      gbk::ToQString("FTP目录（" + client.Host() + ":" + rtl::IntToStr(client.Port()) + "）"));
  auto *label = new QLabel(
      gbk::ToQString(choosesFile_ ? "请选择任务包(*.QSK),点击目录旁边的“+”按钮可以展开目录。"
                                  : "请选择需要的FTP目录，点击目录旁边的“+”按钮可以展开目录。"),
      this);
  label->setWordWrap(true);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  ok_ = new QPushButton(gbk::ToQString("确定"), this);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  resize(380, 420);
  connect(ok_, &QPushButton::clicked, this, [this] { Choose(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The loaded bit keeps a folder that is collapsed and opened again from being listed twice.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
    if (!(FlagsOf(item) & kLoaded))
      Fill(item);
  });
  // A double click on a file counts as "确定"; on a folder it is left to the tree, which opens or
  // closes the node.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    if (choosesFile_ && !(FlagsOf(item) & kFolder))
      Choose();
  });

  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto *root = new QTreeWidgetItem(tree_, {QStringLiteral("/")});
  root->setData(0, kFlagsRole, kFolder);
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
  try {
    // Fill does not change directory for the top item, whose path is empty, so the connection must
    // already stand in the root folder here.
    client_.Ftp.ChangeDir(client_.RootDir() + "/");
    Fill(root);
  } catch (const rtl::Exception &e) {
    // Override cursors form a stack. This one is popped so the message box shows the normal
    // cursor, then pushed again so the restore at the end has its match.
    QApplication::restoreOverrideCursor();
    ShowError(this, e.Message);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  root->setExpanded(true);
  tree_->setCurrentItem(root);
  QApplication::restoreOverrideCursor();
}

// Walks up from the item and puts each name in front: for "b" inside "a" the path grows from "/b"
// to "/a/b". The loop stops at the item without a parent, so the top's own "/" label stays out,
// and a null item gives "".
std::string TFtpTreeDialog::ItemPath(const QTreeWidgetItem *item) {
  std::string path;
  for (; item && item->parent(); item = item->parent())
    path = "/" + gbk::FromQString(item->text(0)) + path;
  return path;
}

// Lists one folder into the tree. The loaded bit is set before the server is asked, so a folder
// whose listing fails is not asked again when it is next expanded.
void TFtpTreeDialog::Fill(QTreeWidgetItem *item) {
  item->setData(0, kFlagsRole, FlagsOf(item) | kLoaded);
  bool added = false;
  try {
    const std::string path = ItemPath(item);
    // The path is given in full from the root folder, so it does not matter where the previous
    // listing left the connection.
    if (!path.empty())
      client_.Ftp.ChangeDir(client_.RootDir() + path);
    std::vector<std::string> lines;
    client_.ListRaw(lines);
    for (const std::string &line : lines) {
      const std::string name = TSubmitByFtp::NameOfLine(line);
      // "." and ".." would appear as sub folders that lead back to this folder or its parent.
      if (name.empty() || name == "." || name == "..")
        continue;
      const bool file = TSubmitByFtp::IsFileLine(line);
      if (file && !rtl::LowerCase(name).ends_with(extension_))
        continue;
      auto *child = new QTreeWidgetItem(item, {gbk::ToQString(name)});
      child->setData(0, kFlagsRole, file ? 0 : kFolder);
      child->setIcon(0, style()->standardIcon(file ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
      // The folder has no children yet, so the tree would draw no "+" and the user could not open
      // it.
      if (!file)
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
      added = true;
    }
  } catch (const rtl::Exception &e) {
    ShowError(this, e.Message);
  }
  // With nothing added, by an empty folder or a failure, the "+" goes away.
  if (!added)
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Goes down the tree one name at a time: "/a/b" looks for "a" under the top, then for "b" under
// "a". A doubled slash yields an empty name, which matches no child, so the top is selected.
void TFtpTreeDialog::SelectPath(const std::string &path) {
  std::string rest = path.starts_with('/') ? path.substr(1) : path;
  QTreeWidgetItem *node = tree_->topLevelItem(0);
  bool whole = true;
  while (!rest.empty() && node) {
    const std::size_t slash = rest.find('/');
    const std::string part = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // Expanding emits itemExpanded, whose handler lists the folder before this call returns; the
    // children searched below exist because of that.
    node->setExpanded(true);
    QTreeWidgetItem *next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i)
      if (gbk::FromQString(node->child(i)->text(0)) == part)
        next = node->child(i);
    if (!next) {
      whole = false;
      break;
    }
    node = next;
  }
  tree_->setCurrentItem(whole && node ? node : tree_->topLevelItem(0));
}

void TFtpTreeDialog::Choose() {
  QTreeWidgetItem *item = tree_->currentItem();
  // Without a file selected the dialog stays open. When a folder is wanted, the top item is a
  // valid choice and gives "".
  if (choosesFile_ && (!item || (FlagsOf(item) & kFolder))) {
    QMessageBox box(QMessageBox::Information, windowTitle(), gbk::ToQString("请选择任务包！"),
                    QMessageBox::Ok, this);
    common::widgets::RunDialog(box);
    return;
  }
  chosen_ = item ? ItemPath(item) : std::string();
  accept();
}

bool RunFtpFolderDialog(QWidget *parent, TSubmitByFtp &client, const std::string &startFolder,
                        std::string &folder) {
  // On cancel the caller's folder keeps its old value, unlike the path of RunFtpPackageDialog,
  // which is emptied beforehand.
  TFtpTreeDialog dialog(client, "???", parent);
  dialog.SelectPath(startFolder);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  folder = dialog.Chosen();
  return true;
}

bool RunFtpPackageDialog(QWidget *parent, TSubmitByFtp &client, std::string &path) {
  TFtpTreeDialog dialog(client, ".QSK", parent);
  path.clear();
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  path = dialog.Chosen();
  return true;
}

} // namespace exchange::transports

/*
 * Lets the user pick a server folder from a tree that is filled over FTP one level at a time.
 * InitTree puts up the root; opening a node lists that folder through Ftp and adds its subfolders,
 * each with a placeholder child meaning "not listed yet". Selecting a node turns its place in the
 * tree into selDir_, which done() empties unless OK was pressed. Ftp has to be set before
 * InitTree, because selecting the root already reads RootDir, and ExpandPath does nothing until
 * the root exists.
 */
#include "exchange/transports/ftp_folder_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "exchange/transports/ftp_client.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace exchange::transports {

namespace {

// The child an unopened folder carries until it is first opened.
constexpr int kPlaceholderRole = Qt::UserRole + 1;

// An item without children gets no expand arrow, so this child is what makes an unlisted folder
// openable. The role marks it, so a real folder of the same name is not mistaken for it.
void AddPlaceholder(QTreeWidgetItem *item) {
  auto *placeholder = new QTreeWidgetItem(item, {gbk::ToQString("正在加载...")});
  placeholder->setData(0, kPlaceholderRole, true);
}

QTreeWidgetItem *PlaceholderOf(QTreeWidgetItem *item) {
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->data(0, kPlaceholderRole).toBool())
      return item->child(i);
  return nullptr;
}

} // namespace

TSelDirForm::TSelDirForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString("浏览文件夹"));
  headPanel_ = new QLabel(gbk::ToQString("请选择任务包在服务器上的保存目录："), this);
  headPanel_->setWordWrap(true);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  okBtn_ = new QPushButton(gbk::ToQString("确定"), this);
  cancelBtn_ = new QPushButton(gbk::ToQString("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(headPanel_);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  resize(360, 420);
  connect(tree_, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem *item) { TreeExpanding(item); });
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *item) { TreeChange(item); });
  connect(okBtn_, &QPushButton::clicked, this, [this] {
    // Set before accept(), which ends in done(), where an unset flag would clear the choice.
    confirmed_ = true;
    accept();
  });
  connect(cancelBtn_, &QPushButton::clicked, this, [this] {
    selDir_.clear();
    reject();
  });
}

std::string TSelDirForm::Instruction() const {
  return gbk::FromQString(headPanel_->text());
}

void TSelDirForm::SetInstruction(const std::string &text) {
  headPanel_->setText(gbk::ToQString(text));
}

// Esc and the window's close button come through here without running the Cancel handler, so the
// selection is dropped here as well.
void TSelDirForm::done(int result) {
  if (!confirmed_)
    selDir_.clear();
  QDialog::done(result);
}

void TSelDirForm::InitTree() {
  if (tree_->topLevelItemCount() != 0)
    return;
  okBtn_->setEnabled(true);
  auto *root = new QTreeWidgetItem(tree_, {QStringLiteral("/")});
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
  AddPlaceholder(root);
  tree_->setCurrentItem(root);
}

// Climbs to the root, joining the names with "/". The root's own text is "/", so folder b inside a
// gives "//a/b" and the root alone gives "/"; callers cut the first character to get "/a/b" or an
// empty text.
std::string TSelDirForm::NodePath(const QTreeWidgetItem *item) {
  std::string path = gbk::FromQString(item->text(0));
  for (const QTreeWidgetItem *up = item->parent(); up; up = up->parent())
    path = gbk::FromQString(up->text(0)) + "/" + path;
  return path;
}

std::string TSelDirForm::ServerPath(const QTreeWidgetItem *item) const {
  std::string path = (Ftp ? Ftp->RootDir : std::string()) + NodePath(item).substr(1);
  if (path.starts_with("//"))
    path.erase(0, 1);
  return path;
}

// A folder without a placeholder was handled before, so opening it again sends no request.
void TSelDirForm::TreeExpanding(QTreeWidgetItem *item) {
  QTreeWidgetItem *placeholder = PlaceholderOf(item);
  if (!placeholder || !Ftp)
    return;
  std::string path = ServerPath(item);
  // The root node with an empty RootDir yields an empty path, but the server needs a folder to
  // change to.
  if (path.empty())
    path = "/";
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    Ftp->ChangeDir(path);
    Ftp->ListDir();
    for (std::size_t i = 0; i < Ftp->DirList.Count(); ++i) {
      if (!TFTP::IsFolderKind(Ftp->DirList.Kinds[i]))
        continue;
      auto *child = new QTreeWidgetItem(item, {gbk::ToQString(Ftp->DirList.Names[i])});
      child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
      AddPlaceholder(child);
    }
  } catch (const rtl::Exception &e) {
    // Restored before the message box opens, or the user would answer it under the wait cursor.
    QApplication::restoreOverrideCursor();
    delete placeholder;
    QMessageBox box(QMessageBox::Critical, windowTitle(), gbk::ToQString(e.Message),
                    QMessageBox::Ok, this);
    common::widgets::RunDialog(box);
    return;
  }
  QApplication::restoreOverrideCursor();
  delete placeholder;
}

void TSelDirForm::TreeChange(QTreeWidgetItem *item) {
  if (!item)
    return;
  selDir_ = (Ftp ? Ftp->RootDir : std::string()) + NodePath(item).substr(1);
  if (selDir_.size() > 1 && selDir_.starts_with("//"))
    selDir_.erase(0, 1);
}

void TSelDirForm::ExpandPath(const std::string &path) {
  if (path.empty())
    return;
  // Whatever stands before the first "/" is skipped: "x/a/b" is followed as "/a/b", and a path
  // without any "/" selects just the root.
  const std::size_t slash = path.find('/');
  std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
  QTreeWidgetItem *node = tree_->topLevelItem(0);
  if (!node)
    return;
  tree_->setCurrentItem(node);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos)
      end = rest.size();
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty())
      continue;
    // Emits itemExpanded at once, so TreeExpanding has listed the folder by the time the loop
    // below looks through its children.
    node->setExpanded(true);
    QTreeWidgetItem *next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i)
      if (rtl::SameText(gbk::FromQString(node->child(i)->text(0)), part))
        next = node->child(i);
    if (!next)
      break;
    node = next;
    tree_->setCurrentItem(node);
  }
}

} // namespace exchange::transports

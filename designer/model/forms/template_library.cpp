/*
 * Lists, renames and deletes the sheet templates of a library folder and offers them in a dialog
 * with a tree and a picture preview. The free functions take a TTemplateGroup, change the files
 * first and its name list after, and return an empty string or the message to show. In the dialog,
 * Fill reads the folders into groups_ and builds the tree; a template item carries its name and
 * the index of its group, which GroupOf and PictureOf turn back into a group and a path. Inline
 * edits arrive through itemChanged, so Fill and RenameSelected block the tree's signals while they
 * write to it.
 */
#include "designer/model/forms/template_library.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/model/forms/new_task.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace designer::model::forms {

namespace {

// Must stay upper case and four characters long: SheetNamesIn compares it with the upper-cased
// last four characters of a file name.
constexpr const char *kSheetExt = ".RPF";
constexpr const char *kPictureExt = ".emf";

std::vector<std::string> SheetNamesIn(const std::string &folder) {
  std::vector<std::string> names;
  const std::optional<std::string> native = fs::FindExisting(folder);
  if (!native)
    return names;
  // With the error code passed, a folder that cannot be opened gives an end iterator, and the list
  // comes back empty.
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(*native, error)) {
    if (!entry.is_regular_file(error))
      continue;
    const std::string name = fs::FromNative(entry.path().filename().string());
    // The extension matches in any letter case, so "A.rpf" is listed as "A"; a file called just
    // ".RPF" has no name left and is skipped.
    if (name.size() > 4 && rtl::UpperCase(name.substr(name.size() - 4)) == kSheetExt)
      names.push_back(name.substr(0, name.size() - 4));
  }
  return names;
}

void ShowError(const std::string &text, QWidget *owner) {
  ::common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST,
                                    owner);
}

} // namespace

std::vector<TTemplateGroup> ReadTemplateLibrary(const std::string &folder) {
  // The order is fixed: index 0 and 1 match TemplateGroupNames, and Fill pairs the groups by these
  // positions.
  std::vector<TTemplateGroup> groups(2);
  groups[0].Folder = folder + "xxb\\";
  groups[1].Folder = folder;
  for (TTemplateGroup &group : groups)
    group.Names = SheetNamesIn(group.Folder);
  return groups;
}

std::string RenameTemplate(TTemplateGroup &group, const std::string &oldName,
                           const std::string &newName) {
  const std::string name = rtl::Trim(newName);
  // Comes before the duplicate check, which would otherwise find the template's own name in the
  // list and refuse it.
  if (gbk::SameText(name, oldName))
    return std::string();
  if (!IsValidName(name))
    return BadTemplateNameText;
  for (const std::string &other : group.Names)
    if (gbk::SameText(other, name))
      return "\"" + name + "\"已经存在!";
  const std::string from = group.Folder + oldName + kSheetExt;
  // The sheet file moves first; if that fails, neither the picture nor the name list has been
  // touched.
  if (!fs::RenameFile(from, group.Folder + name + kSheetExt))
    return "不能移动文件:" + fs::ShownPath(from);
  const std::string picture = group.Folder + oldName + kPictureExt;
  if (fs::FileExists(picture) && !fs::RenameFile(picture, group.Folder + name + kPictureExt)) {
    // The pair stays together: the sheet file goes back.
    fs::RenameFile(group.Folder + name + kSheetExt, from);
    return "不能移动文件:" + fs::ShownPath(picture);
  }
  std::replace(group.Names.begin(), group.Names.end(), oldName, name);
  return std::string();
}

// The sheet goes before the picture: when the sheet cannot be deleted, the picture and the listed
// name both stay. A file that does not exist is passed over without an error.
std::string DeleteTemplate(TTemplateGroup &group, const std::string &name) {
  const std::string sheet = group.Folder + name + kSheetExt;
  if (fs::FileExists(sheet) && !fs::DeleteFile(sheet))
    return "不能删除文件:" + fs::ShownPath(sheet);
  const std::string picture = group.Folder + name + kPictureExt;
  std::string error;
  if (fs::FileExists(picture) && !fs::DeleteFile(picture))
    error = "不能删除文件:" + fs::ShownPath(picture);
  // Reached even when the picture could not be deleted, because without its sheet file the name is
  // no longer a template.
  group.Names.erase(std::remove(group.Names.begin(), group.Names.end(), name), group.Names.end());
  return error;
}

TViewRpfform::TViewRpfform(const std::string &picture, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TViewRpfform"));
  setWindowTitle(gbk::ToQString("预览"));
  picture_ = new QLabel(this);
  picture_->setAlignment(Qt::AlignCenter);
  // Lets the window shrink below the size of the shown pixmap, which a QLabel would otherwise ask
  // for as its minimum.
  picture_->setMinimumSize(1, 1);
  if (const std::optional<std::string> native = fs::FindExisting(picture))
    pixmap_.load(QString::fromStdString(*native));
  auto *close = new QPushButton(gbk::ToQString("关闭"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addWidget(close, 0, Qt::AlignRight);
  // The margins leave room for the layout and the button: a picture of 300 x 200 opens a window of
  // 324 x 260.
  resize(pixmap_.isNull() ? QSize(400, 300) : pixmap_.size().grownBy({12, 12, 12, 48}));
}

// Scales from the untouched pixmap_ each time, so repeated resizing does not add up losses in
// quality.
void TViewRpfform::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  if (!pixmap_.isNull())
    picture_->setPixmap(
        pixmap_.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ShowPicturePreview(const std::string &picture, QWidget *parent) {
  TViewRpfform view(picture, parent);
  ::common::widgets::RunDialog(view);
}

TManageSysReport::TManageSysReport(const std::string &folder, const std::string &userFolder,
                                   QWidget *parent)
    : QDialog(parent), folder_(folder), userFolder_(userFolder) {
  setObjectName(QStringLiteral("TManageSysReport"));
  setWindowTitle(gbk::ToQString("整理收藏夹"));
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("TemplateTree"));
  tree_->setHeaderHidden(true);
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("PreviewPanel"));
  preview_->setMinimumSize(240, 240);
  preview_->setFrameShape(QFrame::StyledPanel);
  preview_->installEventFilter(this);
  auto *remove = new QPushButton(gbk::ToQString("删 除"), this);
  remove->setObjectName(QStringLiteral("DeleteButton"));
  auto *rename = new QPushButton(gbk::ToQString("重命名"), this);
  rename->setObjectName(QStringLiteral("RenameButton"));
  auto *close = new QPushButton(gbk::ToQString("关闭"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  // Only opens the inline editor on a template item, not on a group heading; the rename itself
  // follows from itemChanged once the text is committed.
  connect(rename, &QPushButton::clicked, this, [this] {
    if (QTreeWidgetItem *item = tree_->currentItem(); item && item->parent())
      tree_->editItem(item);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this, remove, rename] {
    const TTemplateGroup *group = GroupOf(tree_->currentItem());
    const bool onTemplate = group && !group->ReadOnly;
    remove->setEnabled(onTemplate);
    rename->setEnabled(onTemplate);
    ShowPreview();
  });
  // The typed text is compared with the name kept in UserRole, which still holds the old one, so
  // changes that leave the text equal to it start no rename.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    const std::string old = gbk::FromQString(item->data(0, Qt::UserRole).toString());
    const std::string typed = gbk::FromQString(item->text(0));
    if (item->parent() && typed != old && tree_->currentItem() == item)
      RenameSelected(typed);
  });
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(remove);
  buttons->addWidget(rename);
  buttons->addStretch();
  buttons->addWidget(close);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addWidget(preview_, 1);
  layout->addLayout(buttons);
  Fill();
  resize(620, 380);
}

void TManageSysReport::Fill() {
  // Building the items would otherwise fire itemChanged and currentItemChanged while the tree is
  // half filled.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  // Groups 0 and 1 of the installed library, 2 and 3 of the user's.
  groups_ = ReadTemplateLibrary(folder_);
  if (!userFolder_.empty()) {
    // Runs before the user's groups are appended, so only the installed groups become read-only.
    for (TTemplateGroup &group : groups_)
      group.ReadOnly = true;
    for (TTemplateGroup &group : ReadTemplateLibrary(userFolder_))
      groups_.push_back(group);
  }
  for (std::size_t g = 0; g < 2; ++g) {
    auto *node = new QTreeWidgetItem(tree_, {gbk::ToQString(TemplateGroupNames[g])});
    // Steps by two to put both sources under one heading: heading 0 takes groups 0 and 2, heading
    // 1 takes groups 1 and 3. Without a user folder only groups 0 and 1 exist.
    for (std::size_t from = g; from < groups_.size(); from += 2)
      for (const std::string &name : groups_[from].Names) {
        auto *item = new QTreeWidgetItem(node, {gbk::ToQString(name)});
        item->setData(0, Qt::UserRole, gbk::ToQString(name));
        item->setData(0, Qt::UserRole + 1, static_cast<int>(from));
        if (!groups_[from].ReadOnly)
          item->setFlags(item->flags() | Qt::ItemIsEditable);
      }
  }
  tree_->expandAll();
  tree_->setCurrentItem(tree_->topLevelItem(0));
}

// Gives null for no item and for a group heading, which has no parent. The pointer goes into
// groups_ and is valid only until Fill replaces that vector.
TTemplateGroup *TManageSysReport::GroupOf(const QTreeWidgetItem *item) {
  if (!item || !item->parent())
    return nullptr;
  const int index = item->data(0, Qt::UserRole + 1).toInt();
  return index >= 0 && index < static_cast<int>(groups_.size())
             ? &groups_[static_cast<std::size_t>(index)]
             : nullptr;
}

// Builds the path from the stored name, not from the item's text, which may already hold a name
// being typed. The path is empty without a template, and the file itself need not exist.
std::string TManageSysReport::PictureOf(const QTreeWidgetItem *item) {
  const TTemplateGroup *group = GroupOf(item);
  return group ? group->Folder + gbk::FromQString(item->data(0, Qt::UserRole).toString()) +
                     kPictureExt
               : std::string();
}

bool TManageSysReport::ShowSelectedPicture() {
  const std::string picture = PictureOf(tree_->currentItem());
  if (picture.empty() || !fs::FileExists(picture))
    return false;
  ShowPicturePreview(picture, this);
  return true;
}

bool TManageSysReport::eventFilter(QObject *watched, QEvent *event) {
  if (watched == preview_ && event->type() == QEvent::MouseButtonDblClick)
    ShowSelectedPicture();
  return QDialog::eventFilter(watched, event);
}

void TManageSysReport::ShowPreview() {
  // Cleared first, so a heading or a template without a loadable picture leaves the panel empty.
  preview_->clear();
  const std::string picture = PictureOf(tree_->currentItem());
  if (picture.empty())
    return;
  const std::optional<std::string> native = fs::FindExisting(picture);
  QPixmap pixmap;
  if (native && pixmap.load(QString::fromStdString(*native)))
    preview_->setPixmap(pixmap.scaled(preview_->size(), Qt::KeepAspectRatio));
}

// Called by the itemChanged handler and open to callers directly. Checks the installed names,
// renames the files through RenameTemplate, then brings the item's text and stored name into line
// with the result.
bool TManageSysReport::RenameSelected(const std::string &newName) {
  QTreeWidgetItem *item = tree_->currentItem();
  TTemplateGroup *group = GroupOf(item);
  if (!group || group->ReadOnly)
    return false;
  const std::string old = gbk::FromQString(item->data(0, Qt::UserRole).toString());
  std::string error;
  // An installed template of the same group holds its name too.
  const std::size_t index = static_cast<std::size_t>(group - groups_.data());
  // A user group sits two places after its installed one, so group 3 is checked against group 1.
  // An installed name that already equals the old name is let through, so respelling it in other
  // letter case is no conflict.
  if (index >= 2)
    for (const std::string &other : groups_[index - 2].Names)
      if (gbk::SameText(other, rtl::Trim(newName)) && !gbk::SameText(other, old))
        error = "\"" + rtl::Trim(newName) + "\"已经存在!";
  if (error.empty())
    error = RenameTemplate(*group, old, newName);
  // The setText and setData calls below would otherwise raise itemChanged and enter this method
  // again.
  const QSignalBlocker quiet(tree_);
  if (!error.empty()) {
    item->setText(0, gbk::ToQString(old));
    ShowError(error, this);
    return false;
  }
  // RenameTemplate leaves the files alone when only letter case or outer spaces differ, so typing
  // " ABC " over "abc" puts "abc" back in the tree.
  const std::string name = gbk::SameText(rtl::Trim(newName), old) ? old : rtl::Trim(newName);
  item->setText(0, gbk::ToQString(name));
  item->setData(0, Qt::UserRole, gbk::ToQString(name));
  ShowPreview();
  return true;
}

bool TManageSysReport::DeleteSelected() {
  QTreeWidgetItem *item = tree_->currentItem();
  TTemplateGroup *group = GroupOf(item);
  if (!group || group->ReadOnly)
    return false;
  // The message is kept as a string of its own, since Fill destroys the items and groups that item
  // and group point to.
  const std::string error =
      DeleteTemplate(*group, gbk::FromQString(item->data(0, Qt::UserRole).toString()));
  // The tree shows what is on disk.
  Fill();
  if (!error.empty()) {
    ShowError(error, this);
    return false;
  }
  return true;
}

void ManageTemplates(const std::string &folder, const std::string &userFolder, QWidget *parent) {
  TManageSysReport form(folder, userFolder, parent);
  ::common::widgets::RunDialog(form);
}

} // namespace designer::model::forms

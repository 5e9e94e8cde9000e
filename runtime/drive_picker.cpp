/*
 * Keeps a flat list that reads as a tree (desktop, computer, drives, network, desktop folders) and
 * shows it in a combo box, where indentation stands for depth. Choosing a path or an entry
 * rebuilds the fixed list, then inserts the missing folders below their nearest listed ancestor,
 * so folders added by an earlier choice disappear. The box mirrors the entries index by index,
 * which is why it is refilled after each change; otherwise a clicked row could mean a different
 * entry.
 */
#include "runtime/dialogs/drive_picker.h"

#include <QDir>
#include <QFileIconProvider>
#include <QStyledItemDelegate>

#include "common/files/folder_tree.h"
#include "common/system/program_runs.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"

namespace runtime {

namespace {

constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentStep = 10;

// The folder above a path ("C:\a\b" -> "C:\a", "C:\a" -> "C:\"); empty
// above a drive.
std::string ParentFolder(const std::string &path) {
  // For "C:\a" the last backslash is at 2, which leaves "C:", and the drive gets its backslash
  // back so that it matches a drive's id.
  const std::string trimmed = common::ExcludeTrailingBackslash(path);
  const std::size_t cut = trimmed.rfind('\\');
  if (cut == std::string::npos || trimmed.size() <= 2)
    return {};
  const std::string parent = trimmed.substr(0, cut);
  return parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
}

// Folders are known by their path without a trailing "\" (drives keep it).
std::string FolderId(const std::string &path) {
  std::string id = common::ExcludeTrailingBackslash(path);
  if (id.size() == 2 && id[1] == ':')
    id += '\\';
  return id;
}

std::string LastName(const std::string &path) {
  const std::string name = common::ExtractFileName(common::ExcludeTrailingBackslash(path));
  return name.empty() ? path : name;
}

class TDriveItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves: a level 2 entry starts 20 pixels further in and keeps its right
    // edge.
    indented.rect.adjust(kIndentStep * index.data(kLevelRole).toInt(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
};

} // namespace

TDriveSources TDriveSources::FromSystem() {
  TDriveSources sources;
  sources.Desktop = common::system::GetDesktopDirNoSlash();
  for (const QFileInfo &drive : QDir::drives())
    sources.Drives.push_back(FolderId(fs::FromNative(drive.absoluteFilePath().toStdString())));
  // When the desktop cannot be listed, DesktopFolders simply stays empty.
  if (auto entries = fs::ListDir(sources.Desktop))
    for (const fs::DirEntry &entry : *entries)
      if (entry.isDirectory && entry.name != "." && entry.name != "..")
        sources.DesktopFolders.push_back(sources.Desktop + "\\" + entry.name);
  return sources;
}

// The order carries the tree: drives at level 2 directly follow the computer at level 1. The
// computer and network entries have an empty path because they are not folders.
void TDriveEntries::Fill() {
  entries_.clear();
  selected_ = -1;
  const std::string desktop = FolderId(sources_.Desktop);
  entries_.push_back({desktop, desktop, "桌面", 0, false});
  entries_.push_back({ComputerEntryId, "", "我的电脑", 1, false});
  for (const std::string &drive : sources_.Drives)
    entries_.push_back({FolderId(drive), FolderId(drive), FolderId(drive), 2, false});
  entries_.push_back({NetworkEntryId, "", "网上邻居", 1, false});
  for (const std::string &folder : sources_.DesktopFolders)
    entries_.push_back({FolderId(folder), FolderId(folder), LastName(folder), 1, false});
}

int TDriveEntries::IndexOfId(const std::string &id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (gbk::SameText(entries_[i].Id, id))
      return static_cast<int>(i);
  return -1;
}

// Climbs until an ancestor is listed, then inserts one folder per level on the way back. With
// "C:\" at index 2 and level 2, "C:\a\b" puts "C:\a" at index 3, level 3, and "C:\a\b" at index 4,
// level 4. Returns -1 when no ancestor is listed; the depth limit ends runaway recursion.
int TDriveEntries::EnsureChain(const std::string &id, int depth) {
  const int found = IndexOfId(id);
  if (found >= 0 || depth > 256)
    return found;
  const std::string parent = ParentFolder(id);
  if (parent.empty())
    return -1;
  const int at = EnsureChain(parent, depth + 1);
  if (at < 0)
    return -1;
  const TDriveEntry entry{id, id, LastName(id), entries_[at].Level + 1, true};
  entries_.insert(entries_.begin() + at + 1, entry);
  return at + 1;
}

void TDriveEntries::SelectId(const std::string &id) {
  Fill();
  // Ids starting with "::" name no folder and are looked up unchanged.
  selected_ = EnsureChain(id.rfind("::", 0) == 0 ? id : FolderId(id), 0);
}

void TDriveEntries::SetPath(const std::string &path) {
  // A missing folder leaves both the selection and the stored path as they were.
  if (path == path_ || !fs::DirectoryExists(path))
    return;
  SelectId(path);
  path_ = path;
}

void TDriveEntries::Click(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size()))
    return;
  // This must be a copy: SelectId refills entries_, which would invalidate a reference into it.
  const TDriveEntry entry = entries_[index];
  path_ = entry.Path;
  SelectId(entry.Id);
}

TDrivesComboBox::TDrivesComboBox(QWidget *parent, TDriveSources sources)
    : QComboBox(parent),
      entries_(sources.Desktop.empty() ? TDriveSources::FromSystem() : std::move(sources)) {
  setObjectName(QStringLiteral("DrivesComboBox"));
  setMaxVisibleItems(15);
  setMinimumWidth(200);
  setItemDelegate(new TDriveItemDelegate(this));
  entries_.Fill();
  Refill();
  // The activated signal comes from user choices only, so setting the index in Refill does not
  // lead back here.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    entries_.Click(index);
    Refill();
  });
}

void TDrivesComboBox::SetPath(const std::string &path) {
  entries_.SetPath(path);
  Refill();
}

void TDrivesComboBox::Refill() {
  const QSignalBlocker block(this);
  clear();
  QFileIconProvider icons;
  for (const TDriveEntry &entry : entries_.Entries()) {
    // A folder inserted below a desktop folder also has level 2, so Inserted is needed to tell it
    // from a drive.
    const QIcon icon =
        entry.Path.empty()
            ? icons.icon(entry.Id == ComputerEntryId ? QFileIconProvider::Computer
                                                     : QFileIconProvider::Network)
            : icons.icon(entry.Level == 2 && !entry.Inserted ? QFileIconProvider::Drive
                                                             : QFileIconProvider::Folder);
    addItem(icon, gbk::ToQString(entry.DisplayName));
    setItemData(count() - 1, entry.Level, kLevelRole);
  }
  setCurrentIndex(entries_.Selected());
  update();
}

} // namespace runtime

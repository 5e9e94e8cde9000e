/*
 * Moves files to the desktop's trash through Qt and adds a volume label to the common drive list.
 */
#include "common/system/shell_files.h"

#include <QFile>
#include <QStorageInfo>
#include <QString>

#include "common/files/folder_tree.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/string_list.h"

namespace common::system {

bool RecycleFile(std::string_view path) {
  const auto native = fs::FindExisting(ExcludeTrailingBackslash(path));
  return native && QFile::moveToTrash(QString::fromStdString(*native));
}

void ListDrives(rtl::TStringList &drives, rtl::TStringList *labels) {
  common::ListDrives(drives);
  if (labels) {
    // Only the root file system is asked, so labels gains one entry per call; a volume without a
    // name gives "[]".
    const QString volume = QStorageInfo::root().name();
    labels->Add("[" + gbk::UpperCase(gbk::FromUtf8(volume.toStdString())) + "]");
  }
}

} // namespace common::system

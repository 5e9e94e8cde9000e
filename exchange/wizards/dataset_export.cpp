#include "exchange/wizards/dataset_export.h"

#include <map>

#include "common/archive/stored_zip.h"
#include "common/files/file_paths.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"

namespace exchange::wizards {

namespace {

[[noreturn]] void FailArchive(const std::string &archive, const std::string &reason) {
  throw rtl::Exception("不能写入数据集文件" + archive + "：" + reason);
}

} // namespace

std::string ExportConfigText(const std::string &dataSetName,
                             const std::vector<std::string> &packageFiles) {
  std::string text = dataSetName + "\r\n";
  for (const std::string &file : packageFiles)
    text += file + "\r\n";
  return text;
}

void WriteDatasetArchive(const std::string &archive, const std::vector<std::string> &files) {
  // Entries are named by the file name alone; a later file of the same name
  // takes the earlier one's place, as a reader refuses a name met twice.
  std::vector<std::string> entries;
  std::map<std::string, std::size_t> byName;
  for (const std::string &file : files) {
    const std::string name = common::ExtractFileName(file);
    const auto [at, added] = byName.emplace(gbk::UpperCase(name), entries.size());
    if (added)
      entries.push_back(file);
    else
      entries[at->second] = file;
  }
  common::TStoredZip zip;
  for (const std::string &file : entries) {
    std::string bytes;
    if (!fs::FileExists(file) || !fs::ReadFileInto(file, bytes))
      FailArchive(archive, "文件" + fs::ShownPath(file) + "不存在");
    try {
      // Names go in as the system's own bytes, as the importing side reads them.
      zip.AddDeflated(common::ExtractFileName(file), bytes);
    } catch (const rtl::Exception &e) {
      FailArchive(archive, e.Message);
    }
  }
  try {
    fs::ReplaceFile(archive, zip.Finish());
  } catch (const rtl::Exception &e) {
    FailArchive(archive, e.Message);
  }
}

} // namespace exchange::wizards

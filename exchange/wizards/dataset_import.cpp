#include "exchange/wizards/dataset_import.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/files/file_utils.h"
#include "exchange/tasks/task_send_package.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_utils.h"

namespace exchange::wizards {

namespace {

[[noreturn]] void ImportFail(const std::string &message) {
  throw rtl::Exception(message);
}

struct TZipCloser {
  void operator()(zip_t *z) const { zip_discard(z); }
};
struct TZipFileCloser {
  void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// The entry's name as a relative system path ("\" between parts), or empty
// when the name may not be written: absolute, a drive, "..", a device.
std::string ContainedName(const std::string &stored) {
  std::string name = stored;
  for (std::size_t i = 0; i < name.size(); i += gbk::CharLen(name, i))
    if (name[i] == '/')
      name[i] = '\\';
  if (name.empty() || name.front() == '\\' || gbk::Find(name, ':') != std::string::npos ||
      tasks::HasDeviceName(name))
    return {};
  std::string part;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\') {
      if (part == "..")
        return {};
      part.clear();
    } else {
      part += name[i];
    }
  }
  return name;
}

bool Below(const std::filesystem::path &folder, const std::filesystem::path &path) {
  const auto base = std::filesystem::weakly_canonical(folder);
  const auto full = std::filesystem::weakly_canonical(path);
  auto b = base.begin();
  auto f = full.begin();
  for (; b != base.end(); ++b, ++f)
    if (f == full.end() || *b != *f)
      return false;
  return f != full.end();
}

void Extract(const std::string &file, const std::string &folder, const TUnpackLimits &limits) {
  int error = 0;
  std::unique_ptr<zip_t, TZipCloser> archive(
      zip_open(fs::ToNative(file).c_str(), ZIP_RDONLY, &error));
  if (!archive)
    ImportFail("数据包解码异常");
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count > limits.MaxEntries)
    ImportFail("数据包中的文件过多");
  const std::filesystem::path base(fs::ToNative(folder));
  std::int64_t written = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char *raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    const std::string stored = raw ? raw : "";
    const bool isFolder = !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
    const std::string name = ContainedName(isFolder ? stored.substr(0, stored.size() - 1) : stored);
    if (name.empty())
      ImportFail("数据包中的文件名不合法：" + stored);
    const std::string target = common::IncludeTrailingBackslash(folder) + name;
    if (!Below(base, fs::ToNative(target)))
      ImportFail("数据包中的文件名不合法：" + stored);
    if (isFolder) {
      fs::ForceDirectories(target);
      continue;
    }
    fs::ForceDirectories(common::ExtractFilePath(target));
    std::unique_ptr<zip_file_t, TZipFileCloser> entry(zip_fopen_index(archive.get(), i, 0));
    if (!entry)
      ImportFail("数据包解码异常");
    std::ofstream out(fs::ToNative(target), std::ios::binary | std::ios::trunc);
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
      written += n;
      if (written > limits.MaxBytes)
        ImportFail("数据包解开后过大");
      out.write(buffer, n);
    }
    if (n < 0 || !out)
      ImportFail("数据包解码异常");
  }
}

} // namespace

std::string DataSetUnpackFolder(const std::string &file) {
  return file.size() >= 4 ? file.substr(0, file.size() - 4) + "temp" : file + "temp";
}

bool UnpackDataSetPackage(const std::string &file, std::string &folder, std::string &message,
                          const TUnpackLimits &limits) {
  folder = DataSetUnpackFolder(file);
  if (fs::DirectoryExists(folder))
    DeleteFolderTree(folder, false);
  try {
    fs::ForceDirectories(folder);
    Extract(file, folder, limits);
  } catch (const rtl::Exception &e) {
    fs::DeleteTree(folder);
    message = e.Message;
    return false;
  }
  const auto entries = fs::ListDir(folder);
  if (!entries || entries->empty()) {
    fs::DeleteTree(folder);
    message = "数据包解码异常";
    return false;
  }
  return true;
}

TDataSetPackage PrepareDataSetPackage(const std::string &file, const TUnpackLimits &limits) {
  if (!fs::FileExists(file))
    ImportFail("数据包 " + file + "不存在");
  TDataSetPackage result;
  std::string message;
  if (!UnpackDataSetPackage(file, result.Folder, message, limits))
    ImportFail(message);
  rtl::TStringList lines;
  const std::string config = common::IncludeTrailingBackslash(result.Folder) + "ExportConfig.ini";
  if (fs::FileExists(config))
    lines.LoadFromFile(config);
  if (lines.Count() <= 1)
    ImportFail("数据包格式异常");
  result.DataSetName = lines[0];
  for (int i = 1; i < lines.Count(); ++i) {
    const std::string path = common::IncludeTrailingBackslash(result.Folder) +
                             common::ExtractFileName(rtl::Trim(lines[i]));
    if (!common::ExtractFileName(rtl::Trim(lines[i])).empty() && fs::FileExists(path))
      result.Files.push_back(path);
  }
  return result;
}

void DeleteFolderTree(const std::string &folder, bool keepFolder) {
  const std::string base = common::ExcludeTrailingBackslash(folder);
  const auto entries = fs::ListDir(base);
  if (!entries)
    return;
  for (const fs::DirEntry &entry : *entries) {
    const std::string path = base + "\\" + entry.name;
    if (entry.isDirectory)
      DeleteFolderTree(path, keepFolder);
    else
      fs::DeleteFile(path);
  }
  if (!keepFolder)
    fs::DeleteTree(base);
}

} // namespace exchange::wizards

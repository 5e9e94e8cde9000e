#include "exchange/wizards/dataset_import.h"

#include <fstream>
#include <memory>

#include "common/archive/entry_name.h"
#include "common/archive/zlib_stream.h"
#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/zip_library.h"

namespace exchange::wizards {

namespace {

[[noreturn]] void ImportFail(const std::string &message) {
  throw rtl::Exception(message);
}

// A name from the package as a message may show it: control characters
// dropped, cut to a line's width.
std::string PrintableName(const std::string &name) {
  std::string shown;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
      shown += c;
  return std::string(gbk::Cut(shown, 80));
}

// Slack for what a deflate stream holds beyond its ratio (headers, a last
// block).
constexpr std::int64_t kDataSetInflateSlack = 65536;

// One member as the archive's directory declares it.
struct TDataSetMember {
  zip_uint64_t Index = 0;
  std::string Name; // relative, "\" between names
  bool IsFolder = false;
  std::int64_t Size = 0;
};

// Every member's name and size from the directory, checked before anything
// is written: names by the one entry-name rule, no name twice, sizes that
// the compressed bytes can hold and that stay within the limit together.
std::vector<TDataSetMember> ListMembers(zip_t *archive, const TUnpackLimits &limits) {
  const zip_int64_t count = xls::Zip().zip_get_num_entries(archive, 0);
  if (count > limits.MaxEntries)
    ImportFail("数据包中的文件过多");
  std::vector<TDataSetMember> members;
  common::TEntryNameSet seen;
  std::int64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    xls::Zip().zip_stat_init(&st);
    if (xls::Zip().zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) !=
            0 ||
        (st.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) !=
            (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE))
      ImportFail("数据包解码异常");
    const std::string stored = st.name;
    TDataSetMember member;
    member.Index = static_cast<zip_uint64_t>(i);
    // A folder's name ends in a separator, not in a GBK character whose
    // second byte is "\".
    const std::vector<std::string> names = common::EntryPathNames(stored);
    member.IsFolder = names.size() > 1 && names.back().empty();
    const std::string name = member.IsFolder ? stored.substr(0, stored.size() - 1) : stored;
    if (!common::IsContainedPath(name))
      ImportFail("数据包中的文件名不合法：" + PrintableName(stored));
    if (!seen.Add(name))
      ImportFail("数据包中的文件重复：" + PrintableName(stored));
    for (const std::string &part : common::EntryPathNames(name))
      member.Name += (member.Name.empty() ? "" : "\\") + part;
    if (!member.IsFolder) {
      if (st.size > static_cast<zip_uint64_t>(limits.MaxBytes) ||
          st.size > static_cast<zip_uint64_t>(common::kMaxInflateRatio) * st.comp_size +
                        kDataSetInflateSlack)
        ImportFail("数据包解开后过大");
      member.Size = static_cast<std::int64_t>(st.size);
      declared += member.Size;
      if (declared > limits.MaxBytes)
        ImportFail("数据包解开后过大");
    }
    members.push_back(std::move(member));
  }
  return members;
}

void Extract(const std::string &file, const std::string &folder, const TUnpackLimits &limits) {
  int error = 0;
  xls::TZipArchive archive(xls::Zip().zip_open(fs::ToNative(file).c_str(), ZIP_RDONLY, &error));
  if (!archive)
    ImportFail("数据包解码异常");
  const std::vector<TDataSetMember> members = ListMembers(archive.get(), limits);
  for (const TDataSetMember &member : members) {
    const std::string target = common::IncludeTrailingBackslash(folder) + member.Name;
    if (member.IsFolder) {
      fs::ForceDirectories(target);
      continue;
    }
    fs::ForceDirectories(common::ExtractFilePath(target));
    xls::TZipMember entry(xls::Zip().zip_fopen_index(archive.get(), member.Index, 0));
    if (!entry)
      ImportFail("数据包解码异常");
    std::ofstream out(fs::ToNative(target), std::ios::binary | std::ios::trunc);
    char buffer[65536];
    zip_int64_t n;
    std::int64_t written = 0;
    // A member gives no more than its directory declared.
    while ((n = xls::Zip().zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
      written += n;
      if (written > member.Size)
        ImportFail("数据包解开后过大");
      out.write(buffer, n);
    }
    if (n < 0 || written != member.Size || !out)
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
  // Clearing or filling a link would reach wherever it leads.
  if (common::IsSymbolicLink(folder)) {
    message = "数据包解开目录是一个链接，不能写入：" + fs::ShownPath(folder);
    return false;
  }
  if (fs::DirectoryExists(folder))
    DeleteFolderTree(folder, false);
  try {
    fs::ForceDirectories(folder);
    Extract(file, folder, limits);
  } catch (const rtl::Exception &e) {
    fs::DeleteTree(folder);
    message = e.Message;
    return false;
  } catch (const std::exception &) {
    // What the file system refuses (a name it cannot take) is a package
    // that cannot be unpacked here, not an internal fault.
    fs::DeleteTree(folder);
    message = "数据包解码异常";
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
  // A refused package leaves nothing of itself unpacked.
  if (lines.Count() <= 1) {
    fs::DeleteTree(result.Folder);
    ImportFail("数据包格式异常");
  }
  // The name becomes a folder of the task: a plain name, or nothing is
  // changed.
  if (!common::IsPlainName(lines[0])) {
    fs::DeleteTree(result.Folder);
    ImportFail("数据包中的数据集名称不合法：" + PrintableName(lines[0]));
  }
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

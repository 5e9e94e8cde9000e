#include "exchange/wizards/dataset_export.h"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/files/file_utils.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"

namespace exchange::wizards {

namespace {

struct ZipCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};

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
  const std::string target = fs::ToNative(archive);
  const std::string partial = target + ".part";
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(partial.c_str(), ZIP_CREATE | ZIP_EXCL, &error));
  if (!zip) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    const std::string text = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    FailArchive(archive, text);
  }
  for (const std::string &file : files) {
    if (!fs::FileExists(file))
      FailArchive(archive, "文件" + file + "不存在");
    zip_source_t *source = zip_source_file(zip.get(), fs::ToNative(file).c_str(), 0, -1);
    if (!source)
      FailArchive(archive, zip_strerror(zip.get()));
    // Names go in as the system's own bytes, as the importing side reads them.
    const std::string name = common::ExtractFileName(file);
    if (zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW) < 0) {
      zip_source_free(source);
      FailArchive(archive, zip_strerror(zip.get()));
    }
  }
  if (zip_close(zip.get()) != 0) {
    const std::string text = zip_strerror(zip.get());
    std::filesystem::remove(partial, ignored);
    FailArchive(archive, text);
  }
  zip.release();
  std::error_code renamed;
  std::filesystem::rename(partial, target, renamed);
  if (renamed) {
    std::filesystem::remove(partial, ignored);
    FailArchive(archive, "不能替换原文件");
  }
}

} // namespace exchange::wizards

// Importing a data-set package (".EXG", a standard zip archive): it is
// unpacked beside itself into "<name>temp" and its "ExportConfig.ini" names
// the data set and the packages to load. Extraction stays inside that
// folder: before anything is written every member's name must pass the
// entry-name rule (common/archive/entry_name.h) and occur once, and the
// sizes the directory declares must stay within the caps; a member that
// gives more than it declared stops the extraction. The data-set name must
// be a plain name. A refused package leaves no unpack folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exchange::wizards {

struct TDataSetPackage {
  std::string Folder;             // the unpack folder
  std::string DataSetName;        // line 1 of ExportConfig.ini
  std::vector<std::string> Files; // the packages present in the folder
};

// Caps of one extraction.
struct TUnpackLimits {
  int MaxEntries = 10000;
  std::int64_t MaxBytes = std::int64_t{4} << 30;
};

// The package's path with its last four characters replaced by "temp".
std::string DataSetUnpackFolder(const std::string &file);

// Unzips every entry of the file into the folder (deleted first when it
// exists); false with the message when that fails, the folder then gone.
bool UnpackDataSetPackage(const std::string &file, std::string &folder, std::string &message,
                          const TUnpackLimits &limits = {});

// Steps before the load: the file must exist, unpack it, read its
// configuration. Raises "数据包 <file>不存在", "数据包解码异常", "数据包格式
// 异常", "数据包中的数据集名称不合法：<name>" or the extraction's own
// message.
TDataSetPackage PrepareDataSetPackage(const std::string &file, const TUnpackLimits &limits = {});

// Deletes the folder's files and, recursively, its sub folders' files; with
// keepFolder false also the (then empty) folders.
void DeleteFolderTree(const std::string &folder, bool keepFolder);

} // namespace exchange::wizards

/*
 * Lists a data folder's subfolders as data sets and decides whether a new name may be used.
 * DataSetNameRefusal checks the form of the name first and the reserved names second.
 */
#include "units/list/data_set_names.h"

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task_data_sets.h"

namespace units {

std::vector<std::string> ListDataSets(const std::string &dataFolder) {
  std::vector<std::string> names;
  if (auto entries = fs::ListDir(dataFolder))
    for (const fs::DirEntry &entry : *entries)
      if (entry.isDirectory)
        names.push_back(entry.name);
  return names;
}

rtl::TStringList ReservedDataSetNames() {
  rtl::TStringList names;
  for (const char *name : {"MAIN", "MAIN_PH", "MAIN_SS"})
    names.Add(name);
  return names;
}

bool IsValidDataSetName(std::string_view name) {
  if (name.empty())
    return false;
  // Read as unsigned so that the lead byte of a Chinese character compares as 128 or more, not as
  // a negative value.
  const auto first = static_cast<unsigned char>(name[0]);
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_' ||
        first >= 128))
    return false;
  return taskmodel::TTaskDataSets::IsFolderDataSetName(name);
}

std::string DataSetNameRefusal(std::string_view name, const rtl::TStringList *reserved) {
  const std::string trimmed = rtl::Trim(name);
  if (!IsValidDataSetName(trimmed))
    return InvalidDataSetNameText;
  // The reserved names are in upper case, so "main" is refused as "MAIN". A null list skips this
  // check.
  if (reserved && reserved->IndexOf(gbk::UpperCase(trimmed)) >= 0)
    return trimmed + ReservedDataSetNameTail;
  return std::string();
}

} // namespace units

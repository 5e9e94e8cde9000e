/*
 * Builds a two-level cache on first demand: a linked data set, and under it the comparison sets
 * that name it, with their unit-list tables. Load fills it from the folders below the data root,
 * and GetDataSets hands out plain pointers into it. Those pointers end with the next Clear, so a
 * caller uses them at once and does not store them.
 */
#include "taskmodel/task/same_unit_sets.h"

#include <algorithm>

#include "platform/fs/files.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/desktop/desktop_files.h"

namespace taskmodel {

void TSameBBHDataSetMgr::Load() {
  Clear();
  const std::string root = task_.Paths().DataRootPath();
  rtl::TStringList folders;
  ListDirectoryFiles(
      root, folders, false,
      [](const std::string &folder, const std::string &name) {
        return fs::DirectoryExists(folder + name);
      },
      false);
  for (const std::string &name : folders) {
    if (!task_.DataSets().IsSameUnitSetName(name))
      continue;
    const std::string linked = task_.DataSets().LinkedDataSetOf(name);
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [&](const TEntry &e) { return rtl::SameText(e.LinkedSet, linked); });
    // The entry is made before the table file is looked for, so a set folder without one still
    // leaves its linked set here and the cache counts as loaded.
    if (entry == entries_.end())
      entry = entries_.insert(entries_.end(), TEntry{linked, {}});
    if (std::any_of(entry->Sets.begin(), entry->Sets.end(),
                    [&](const TSet &set) { return rtl::SameText(set.Name, name); }))
      continue;
    const std::string path = root + name + "\\" + task_.UnitReportName + ".dbf";
    if (!fs::FileExists(path))
      continue;
    auto table = std::make_unique<TRpDataset>(engine_);
    table->OpenFile(path);
    entry->Sets.push_back({name, std::move(table)});
  }
  // Sorting moves the owning pointers, not the tables themselves.
  for (TEntry &entry : entries_)
    std::sort(entry.Sets.begin(), entry.Sets.end(),
              [](const TSet &a, const TSet &b) { return rtl::CompareText(a.Name, b.Name) < 0; });
}

void TSameBBHDataSetMgr::GetDataSets(const std::string &dataSetName, TSetTables &list) {
  if (entries_.empty())
    Load();
  for (const TEntry &entry : entries_)
    if (rtl::SameText(entry.LinkedSet, dataSetName)) {
      list.clear();
      for (const TSet &set : entry.Sets)
        list.emplace_back(set.Name, set.Table.get());
      return;
    }
}

} // namespace taskmodel

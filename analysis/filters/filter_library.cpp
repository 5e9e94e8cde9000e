#include "analysis/filters/filter_library.h"

#include <algorithm>
#include <cstring>

#include "common/files/file_texts.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace analysis {

namespace {

// The bytes a trimmed line loses at its ends.
bool FilterBlankByte(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Quoted when reading it plain would change it: a line break, a leading
// quote, or blanks the reader trims.
std::string FilterLineValue(const std::string &value, bool quoteEquals) {
  const bool quote =
      !value.empty() && (value.find_first_of("\r\n") != std::string::npos || value.front() == '"' ||
                         FilterBlankByte(value.front()) || FilterBlankByte(value.back()) ||
                         (quoteEquals && value.find('=') != std::string::npos));
  return quote ? common::QuoteText(value) : value;
}

// A value whose last byte is a lone lead byte: the reader takes the byte
// after it (the closing quote, or the line break) as its second half and the
// line runs on into the next keys, so the filter would not read back.
bool EndsInLoneLeadByte(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size()) {
    if (gbk::IsLeadByte(static_cast<unsigned char>(value[i])) && i + 1 == value.size())
      return true;
    i += gbk::CharLen(value, i);
  }
  return false;
}

// The key lines in the order the reader tests them; the compiled form only
// when asked.
struct TFilterKey {
  const char *Key;
  std::string TFilter2::*Field;
};
constexpr TFilterKey kFilterKeys[] = {{"name=", &TFilter2::name},
                                      {"group=", &TFilter2::group},
                                      {"zzexp=", &TFilter2::zzexp},
                                      {"hzexp=", &TFilter2::hzexp},
                                      {"rpf=", &TFilter2::rpf}};

// The line at `pos` without its line break; `next` is where the next one
// starts.
std::string_view FilterTextLine(std::string_view text, std::size_t pos, std::size_t &next) {
  std::size_t end = text.find('\n', pos);
  next = end == std::string_view::npos ? text.size() : end + 1;
  if (end == std::string_view::npos)
    end = text.size();
  if (end > pos && text[end - 1] == '\r')
    --end;
  return text.substr(pos, end - pos);
}

// Applies one line of a block to the filter; a quoted value is read whole
// from the text and `next` moved past it.
void ApplyFilterLine(TFilter2 &filter, std::string_view text, std::size_t pos,
                     std::string_view line, std::size_t &next) {
  std::size_t lead = 0;
  while (lead < line.size() && FilterBlankByte(line[lead]))
    ++lead;
  const std::string trimmed = rtl::Trim(line);
  for (const TFilterKey &key : kFilterKeys) {
    const std::string_view prefix = key.Key;
    if (trimmed.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::size_t valueAt = pos + lead + prefix.size();
    if (valueAt < text.size() && text[valueAt] == '"' &&
        text.find('"', valueAt + 1) != std::string_view::npos) {
      std::size_t end = valueAt;
      filter.*key.Field = common::ReadEntryValue(text, valueAt, "\r\n", end);
      // Whatever follows the closing quote on its line is not a key.
      FilterTextLine(text, end, next);
    } else {
      filter.*key.Field = trimmed.substr(prefix.size());
    }
    return;
  }
}

bool StartsFilterBlock(std::string_view line) {
  if (rtl::Trim(line).empty() || line.compare(0, 7, "<filter") != 0 || line.size() < 8)
    return false;
  return line[7] == ' ' || line[7] == '>';
}

} // namespace

std::string TFilter2::BlockText(bool withCompiled) const {
  std::string out = "<filter>\r\n";
  for (const TFilterKey &key : kFilterKeys) {
    if (key.Field == &TFilter2::hzexp && !withCompiled)
      continue;
    if (EndsInLoneLeadByte(this->*key.Field))
      throw rtl::Exception("过滤条件\"" + name + "\"的" +
                           std::string(key.Key, std::strlen(key.Key) - 1) +
                           "以不完整的汉字结尾，过滤条件没有保存。");
    out += key.Key;
    out += FilterLineValue(this->*key.Field, key.Field == &TFilter2::rpf);
    out += "\r\n";
  }
  return out + "</filter>";
}

void TFilter2::ParseText(const std::string &block) {
  for (std::size_t pos = 0, next = 0; pos < block.size(); pos = next) {
    const std::string_view line = FilterTextLine(block, pos, next);
    ApplyFilterLine(*this, block, pos, line, next);
  }
}

int TFilters2::Add(std::unique_ptr<TFilter2> filter) {
  if (filter && IndexOf(filter.get()) < 0)
    items_.push_back(std::move(filter));
  return 0;
}

TFilter2 &TFilters2::AddNew(const std::string &name, const std::string &condition) {
  auto filter = std::make_unique<TFilter2>();
  filter->name = name;
  filter->zzexp = condition;
  TFilter2 &made = *filter;
  Add(std::move(filter));
  return made;
}

int TFilters2::IndexOfName(const std::string &name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->name == name)
      return static_cast<int>(i);
  return -1;
}

int TFilters2::IndexOf(const TFilter2 *filter) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == filter)
      return static_cast<int>(i);
  return -1;
}

void TFilters2::Delete(int index) {
  if (index >= 0 && index < Count())
    items_.erase(items_.begin() + index);
}

std::string TFilters2::FiltersText(bool withCompiled) const {
  std::string blocks;
  for (const auto &filter : items_)
    blocks += filter->BlockText(withCompiled) + "\r\n";
  return blocks.empty() ? blocks : "<filters>\r\n" + blocks + "</filters>";
}

void TFilters2::ParseFiltersText(const std::string &text) {
  Clear();
  std::unique_ptr<TFilter2> open;
  for (std::size_t pos = 0, next = 0; pos < text.size(); pos = next) {
    const std::string_view line = FilterTextLine(text, pos, next);
    if (!open) {
      if (StartsFilterBlock(line))
        open = std::make_unique<TFilter2>();
      continue;
    }
    if (line == "</filter>")
      Add(std::move(open));
    else
      ApplyFilterLine(*open, text, pos, line, next);
  }
  if (open)
    throw rtl::Exception(FilterBlockEofText);
}

void TFilters2::SaveToFile(const std::string &fileName, bool withCompiled) const {
  common::SaveFileText(FiltersText(withCompiled), fileName);
}

void TFilters2::LoadFromFile(const std::string &fileName) {
  if (fs::FileExists(fileName))
    ParseFiltersText(common::LoadFileText(fileName));
}

void TFilters2::LoadOldFile(const std::string &fileName) {
  if (!fs::FileExists(fileName))
    return;
  const std::string text = common::LoadFileText(fileName);
  // The entries split once and read in their order: linear in the file.
  const common::TTextEntryIndex entries(text, ";", "=");
  int count = 0;
  if (!rtl::TryStrToInt(rtl::Trim(entries.Fetch("filterCount")), count))
    count = 0;
  // Every filter item takes at least "filterN=" in the file: a damaged
  // count cannot make more filters than the file could hold.
  count = static_cast<int>(std::min<long long>(count, static_cast<long long>(text.size() / 8)));
  for (int i = 0; i < count; ++i) {
    const std::string item = entries.Fetch("filter" + std::to_string(i));
    const std::string exp = common::FetchParamValue(item, "exp");
    auto filter = std::make_unique<TFilter2>();
    filter->name = common::FetchParamValue(item, "name");
    filter->rpf = common::FetchParamValue(item, "rpf");
    filter->zzexp = common::FetchParamValue(exp, "zzexp");
    filter->hzexp = common::FetchParamValue(exp, "hzexp");
    Add(std::move(filter));
  }
}

std::string FilterFileDamagedText(const std::string &path, int kept) {
  return "过滤条件文件" + fs::ShownPath(path) + "已损坏，只读入了其中完整的" +
         std::to_string(kept) + "个过滤条件。";
}

void TTaskFilters::Load(taskmodel::TTask &task) {
  const taskmodel::TTaskPaths &paths = task.Paths();
  damage_ = LoadFilterFiles(Filters, paths.Filter2Path(), paths.FilterPath());
}

std::string LoadFilterFiles(TFilters2 &filters, const std::string &filter2Path,
                            const std::string &filterPath) {
  filters.Clear();
  if (fs::FileExists(filter2Path)) {
    // A block without its end keeps the filters before it; the task opens.
    try {
      filters.LoadFromFile(filter2Path);
    } catch (const rtl::Exception &e) {
      if (e.Message != FilterBlockEofText)
        throw;
      return FilterFileDamagedText(filter2Path, filters.Count());
    }
  } else if (fs::FileExists(filterPath)) {
    filters.LoadOldFile(filterPath);
    filters.SaveToFile(filter2Path, true);
  }
  return std::string();
}

TFilters2 &TaskFilters(taskmodel::TTask &task) {
  if (auto *held = dynamic_cast<TTaskFilters *>(task.Attachment(TTaskFilters::kAttachmentName)))
    return held->Filters;
  auto made = std::make_unique<TTaskFilters>();
  made->Load(task);
  TFilters2 &filters = made->Filters;
  task.AddAttachment(std::move(made));
  return filters;
}

void SaveTaskFilters(taskmodel::TTask &task) {
  fs::ForceDirectories(task.Paths().ResourcePath());
  TaskFilters(task).SaveToFile(task.Paths().Filter2Path(), true);
}

void InstallFilterLibrary() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  taskmodel::RegisterTaskAttachment([] { return std::make_unique<TTaskFilters>(); });
}

} // namespace analysis

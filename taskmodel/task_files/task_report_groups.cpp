/*
 * Turns report groups and their query options into bytes and back, and a single option into
 * property text and back. A group passes its name and then its four options through their virtual
 * stream methods, in the order of kStoredGroupKinds. KeepRpfGroups only walks that layout and
 * hands the bytes to the kept list together with MakeGroups, which builds the objects later
 * through ReadRpfGroups. Writing, reading and walking must therefore change together.
 */
#include "taskmodel/task_files/task_report_groups.h"

#include "platform/rtl/exception.h"
#include "taskmodel/text/property_text.h"

namespace taskmodel {

namespace {
// The kinds in the order their options are stored.
constexpr int kStoredGroupKinds[] = {2, 5, 3, 4};
} // namespace

void TQueryOption::WriteToStream(rtl::TStream &stream) const {
  WriteStreamString(stream, FromBBQ);
  WriteStreamString(stream, ToBBQ);
  WriteStreamByte(stream, CurrentBBQ);
  WriteStreamExpPair(stream, Filter);
}

void TQueryOption::ReadFromStream(rtl::TStream &stream) {
  ReadStreamStringTo(stream, FromBBQ);
  ReadStreamStringTo(stream, ToBBQ);
  CurrentBBQ = ReadStreamByte(stream);
  ReadStreamStringTo(stream, Filter.zzexp);
  ReadStreamStringTo(stream, Filter.hzexp);
}

void TListQueryOption::WriteToStream(rtl::TStream &stream) const {
  TQueryOption::WriteToStream(stream);
  WriteStreamByte(stream, QueryType);
}

void TListQueryOption::ReadFromStream(rtl::TStream &stream) {
  // The base fields come first, so the type byte directly follows the filter's compiled text,
  // where the walk in KeepRpfGroups expects it.
  TQueryOption::ReadFromStream(stream);
  QueryType = ReadStreamByte(stream);
}

TRpfGroup::TRpfGroup(std::string name) : Name(std::move(name)) {}

TQueryOption *TRpfGroup::Option(int kind) const {
  // Kinds 0 and 1 pass this check and give the array's null entries. The stored kinds 2 to 5 have
  // an option each, so saving and loading use the result untested.
  if (kind < 0 || kind >= static_cast<int>(options_.size()))
    return nullptr;
  return options_[static_cast<std::size_t>(kind)];
}

void TRpfGroup::SaveToStream(rtl::TStream &stream) const {
  WriteStreamString(stream, Name);
  for (int kind : kStoredGroupKinds)
    Option(kind)->WriteToStream(stream);
}

void TRpfGroup::LoadFromStream(rtl::TStream &stream) {
  ReadStreamStringTo(stream, Name);
  for (int kind : kStoredGroupKinds)
    Option(kind)->ReadFromStream(stream);
}

void WriteRpfGroups(rtl::TStream &stream, const TRpfGroupList &groups) {
  WriteStreamInt(stream, static_cast<std::int32_t>(groups.size()));
  for (const auto &group : groups)
    group->SaveToStream(stream);
}

namespace {

std::int32_t ReadGroupCount(rtl::TStream &stream) {
  std::int32_t count = ReadStreamInt(stream);
  // Dividing the remaining bytes avoids a product that could overflow. With 60 bytes left and 23
  // as the smallest group, 60 / 23 = 2, so a count of 3 is refused.
  if (count < 0 || (stream.Size() - stream.Position()) / MinStoredGroupBytes < count)
    throw rtl::EReadError("报表分组的个数超出了数据的长度");
  return count;
}

void MakeGroups(rtl::TStream &stream, TRpfGroupList &groups, TTask *task) {
  ReadRpfGroups(stream, task, groups);
}

} // namespace

void KeepRpfGroups(rtl::TStream &stream, TTask *task, TReportGroupList &groups) {
  std::int32_t count = 0;
  std::string bytes = WalkedBytes(stream, [&stream, &count] {
    // The count is read inside the walk so that the kept bytes begin with it, as ReadRpfGroups
    // needs when it makes the groups from them.
    count = ReadGroupCount(stream);
    std::string scratch;
    for (std::int32_t i = 0; i < count; ++i) {
      ReadStreamStringView(stream, scratch); // the name
      for (int kind : kStoredGroupKinds) {
        // As TQueryOption::ReadFromStream, and the list query's type.
        ReadStreamStringView(stream, scratch);
        ReadStreamStringView(stream, scratch);
        ReadStreamByte(stream);
        ReadStreamStringView(stream, scratch);
        ReadStreamStringView(stream, scratch);
        if (kind == 3 || kind == 4)
          ReadStreamByte(stream);
      }
    }
  });
  groups.Keep(std::move(bytes), count > 0, MakeGroups, task);
}

void ReadRpfGroups(rtl::TStream &stream, TTask *task, TRpfGroupList &groups) {
  const std::int32_t count = ReadGroupCount(stream);
  groups.reserve(groups.size() + static_cast<std::size_t>(count > 0 ? count : 0));
  for (std::int32_t i = 0; i < count; ++i) {
    auto group = std::make_unique<TRpfGroup>();
    group->LoadFromStream(stream);
    group->Task = task;
    // A group joins the list only once it has loaded completely; when a read raises, the
    // unfinished one is freed and those before it stay.
    groups.push_back(std::move(group));
  }
}

std::string QueryOptionText(const TQueryOption &option) {
  std::string text;
  SetPropValue(text, "FromBBQ", option.FromBBQ);
  SetPropValue(text, "ToBBQ", option.ToBBQ);
  if (option.UsesCurrentBbq())
    SetPropBool(text, "CurrentBBQ", true);
  if (!option.Filter.zzexp.empty() || !option.Filter.hzexp.empty())
    SetPropExpPair(text, "Filter", option.Filter);
  if (option.ListMarker != 0)
    if (const auto query = static_cast<const TListQueryOption &>(option).QueryType; query != 0)
      SetPropInt(text, "QueryType", query);
  return text;
}

void LoadQueryOptionText(TQueryOption &option, std::string text) {
  option.FromBBQ = GetPropValue(text, "FromBBQ");
  option.ToBBQ = GetPropValue(text, "ToBBQ");
  // A stored byte that still means the value read is kept.
  const bool current = GetPropBool(text, "CurrentBBQ", false);
  // A stored 5 stays 5 when the text says true and becomes 0 when it says false.
  if ((option.CurrentBBQ != 0) != current)
    option.CurrentBBQ = current ? 1 : 0;
  option.Filter = GetPropExpPair(text, "Filter");
  if (option.ListMarker != 0)
    static_cast<TListQueryOption &>(option).QueryType = GetPropByte(text, "QueryType");
}

} // namespace taskmodel

/*
 * Turns analysis areas and their indicators into a binary record and into a key/value text, and
 * reads both back. The binary side runs from the list functions through each area to its
 * indicators; its readers gather values in locals and assign them only once the last read has
 * succeeded, which keeps an object whole when the stream raises. The text side nests the
 * indicators as values inside the area's text and also carries the filter option and DeaultOption.
 * LoadAreaText changes the given area step by step instead of building a replacement first.
 */
#include "taskmodel/analysis/analysis_areas.h"

#include <algorithm>

#include "common/text/text_escapes.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace {

// The smallest stored indicator: two empty strings and the method byte.
constexpr int kMinIndicatorBytes = 3;
// The smallest stored area: rectangle, flag, empty list, no indicators.
constexpr int kMinAreaBytes = 16 + 1 + 1 + 4;

// Writer and reader both ask this, because the name sits in front of the area's record and a
// disagreement would shift the fields after it. A version 1.0 list stores no name, so exprpf comes
// back empty from it.
bool StoresAreaNames(double taskVersion) {
  return taskVersion > 1.0;
}

} // namespace

void TFxqZb::WriteToStream(rtl::TStream &stream) const {
  WriteStreamString(stream, zbname);
  WriteStreamString(stream, ZbCondition);
  WriteStreamByte(stream, CalcMethod);
}

void TFxqZb::ReadFromStream(rtl::TStream &stream) {
  std::string name = ReadStreamString(stream);
  std::string condition = ReadStreamString(stream);
  CalcMethod = ReadStreamByte(stream);
  zbname = std::move(name);
  ZbCondition = std::move(condition);
}

// The reference stays valid while more indicators are added, since the vector moves only the
// owning pointers; clearing or replacing Zbs ends it.
TFxqZb &TFXQ::AddIndicator(const std::string &text, std::uint8_t method) {
  auto zb = std::make_unique<TFxqZb>();
  zb->zbname = text;
  zb->CalcMethod = method;
  Zbs.push_back(std::move(zb));
  return *Zbs.back();
}

void TFXQ::WriteToStream(rtl::TStream &stream) const {
  WriteStreamRect(stream, FxqRect);
  WriteStreamByte(stream, StoredBoolByte(RowisCondition, rowisConditionByte_));
  WriteStreamStrings(stream, CalcConditions);
  WriteStreamInt(stream, static_cast<std::int32_t>(Zbs.size()));
  for (const auto &zb : Zbs)
    zb->WriteToStream(stream);
}

void TFXQ::ReadFromStream(rtl::TStream &stream) {
  TRect rect = ReadStreamRect(stream);
  std::uint8_t rowisCondition = ReadStreamByte(stream);
  rtl::TStringList conditions;
  ReadStreamStrings(stream, conditions);
  std::int32_t count = ReadStreamInt(stream);
  // Must come before the reserve, which would otherwise take its size from a damaged count; 10
  // indicators call for at least 30 remaining bytes.
  CheckStreamCount(stream, count, kMinIndicatorBytes);
  std::vector<std::unique_ptr<TFxqZb>> zbs;
  zbs.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    auto zb = std::make_unique<TFxqZb>();
    zb->ReadFromStream(stream);
    zbs.push_back(std::move(zb));
  }
  FxqRect = rect;
  // The raw byte is kept beside the flag: a stored 255 gives RowisCondition true and stays 255
  // here for the next write.
  rowisConditionByte_ = rowisCondition;
  RowisCondition = rowisCondition != 0;
  CalcConditions.Assign(conditions);
  Zbs = std::move(zbs);
}

void WriteFxqItems(rtl::TStream &stream, double taskVersion, const TFxqList &areas) {
  WriteStreamInt(stream, static_cast<std::int32_t>(areas.size()));
  for (const auto &area : areas) {
    if (StoresAreaNames(taskVersion))
      WriteStreamString(stream, area->exprpf);
    area->WriteToStream(stream);
  }
}

void ReadFxqItems(rtl::TStream &stream, double taskVersion, TReport *report, TTask *task,
                  TFxqList &areas) {
  std::int32_t count = ReadStreamInt(stream);
  // The least size is 22 bytes for an unnamed area and 23 with a name, whose empty string still
  // takes one byte.
  CheckStreamCount(stream, count, kMinAreaBytes + (StoresAreaNames(taskVersion) ? 1 : 0));
  TFxqList read;
  read.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    auto area = std::make_unique<TFXQ>(report, task);
    std::string name;
    if (StoresAreaNames(taskVersion))
      name = ReadStreamString(stream);
    area->ReadFromStream(stream);
    area->exprpf = std::move(name);
    read.push_back(std::move(area));
  }
  for (auto &area : read)
    areas.push_back(std::move(area));
}

std::string AreaText(const TFXQ &area) {
  std::string text;
  area.WriteFilterOption(text);
  SetKeyRect(text, "FxqRect", area.FxqRect);
  SetKeyBool(text, "RowisCondition", area.RowisCondition);
  std::string conditions;
  for (int i = 0; i < area.CalcConditions.Count(); ++i)
    conditions += (i ? "\r\n" : "") + area.CalcConditions[i];
  SetKeyValue(text, "CalcConditions", common::EscapeText(conditions));
  SetKeyInt(text, "Zblistcnt", static_cast<int>(area.Zbs.size()));
  std::string zbs;
  for (std::size_t n = 0; n < area.Zbs.size(); ++n) {
    std::string item;
    SetKeyValue(item, "zbname", area.Zbs[n]->zbname);
    SetKeyValue(item, "ZbCondition", area.Zbs[n]->ZbCondition);
    SetKeyInt(item, "CalcMethod", area.Zbs[n]->CalcMethod);
    SetKeyValue(zbs, "Zb" + std::to_string(n + 1), item);
  }
  SetKeyValue(text, "Zbs", zbs);
  SetKeyValue(text, "exprpf", area.exprpf);
  SetKeyBool(text, "DeaultOption", area.DeaultOption);
  return text;
}

void LoadAreaText(TFXQ &area, const std::string &text) {
  area.ReadFilterOption(text);
  area.FxqRect = GetKeyRect(text, "FxqRect");
  area.RowisCondition = GetKeyBool(text, "RowisCondition", false);
  area.CalcConditions.Clear();
  const std::string conditions = common::UnescapeText(GetKeyValue(text, "CalcConditions"));
  // For "a\r\nb" the first pass adds "a" and moves start to 3; the second finds no break, adds "b"
  // and leaves. An empty text adds no condition, while a trailing break adds a last empty one.
  for (std::size_t start = 0; !conditions.empty();) {
    const std::size_t at = conditions.find("\r\n", start);
    area.CalcConditions.Add(
        conditions.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos)
      break;
    start = at + 2;
  }
  const std::string zbs = GetKeyValue(text, "Zbs");
  // The items split once and read in their order: linear in the text.
  // Every item takes at least "ZbN=": a damaged count cannot ask for more
  // than the text could hold.
  const common::TTextEntryIndex items = KeyEntries(zbs);
  const int count = std::min(GetKeyInt(text, "Zblistcnt", 0), static_cast<int>(zbs.size() / 4));
  area.Zbs.clear();
  for (int n = 1; n <= count; ++n) {
    const std::string item = GetKeyValue(items, "Zb" + std::to_string(n));
    // A gap is skipped, not taken as the end: Zb1 and Zb3 with a count of 3 give two indicators,
    // which AreaText then numbers 1 and 2.
    if (item.empty())
      continue;
    TFxqZb &zb = area.AddIndicator(GetKeyValue(item, "zbname"),
                                   static_cast<std::uint8_t>(GetKeyInt(item, "CalcMethod", 0)));
    zb.ZbCondition = GetKeyValue(item, "ZbCondition");
  }
  area.exprpf = GetKeyValue(text, "exprpf");
  area.DeaultOption = GetKeyBool(text, "DeaultOption", false);
}

} // namespace taskmodel

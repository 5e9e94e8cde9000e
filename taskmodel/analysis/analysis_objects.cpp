/*
 * Implements the analysis objects of a report: their common filter option, macros, sort items,
 * floating row and column numbers, and list settings. Each object is stored in up to two parts, a
 * binary part through the stream methods and a key/value text through the filter option methods,
 * and some fields live in only one of them. Overrides of the text methods call the base first, so
 * the filter option is handled ahead of the class's own keys. The functions at the end choose the
 * class from a kind number and keep the binary part in step even when an object is absent. Some
 * readers replace what the object holds and others append to it, so reading twice into one object
 * is not neutral.
 */
#include "taskmodel/analysis/analysis_objects.h"

#include "platform/rtl/exception.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/property_text.h"

namespace taskmodel {

namespace {

// A function-local static is built on first use, so a factory can be registered during static
// initialization in whatever order the program's units start.
TAnalysisFilterFactory &FilterFactory() {
  static TAnalysisFilterFactory factory;
  return factory;
}

const char *const kNeedFilterKey = "NeedAnalysefilter";
const char *const kFilterKey = "Analysefilter";
const char *const kMacrosKey = "FXQMacros";
const char *const kFloatRowColsKey = "FloatRowCols";

// The macros are written once there are any or the text had them.
void WriteMacros(std::string &text, const TFXQMacros &macros) {
  // An emptied list must still overwrite the old value, or the removed macros would return at the
  // next read.
  if (!macros.empty() || !GetKeyValue(text, kMacrosKey).empty())
    SetKeyValue(text, kMacrosKey, MacrosText(macros));
}

} // namespace

// Affects only objects constructed afterwards, because the factory is called once, in the
// constructor.
void RegisterAnalysisFilterFactory(TAnalysisFilterFactory factory) {
  FilterFactory() = std::move(factory);
}

// Either owner may be null but not both; with neither, construction throws before a filter option
// is made.
TanalyseObj::TanalyseObj(TReport *report, TTask *task) : report_(report), task_(task) {
  if (report == nullptr && task == nullptr)
    throw rtl::Exception(AnalysisOwnerMissingText);
  // The factory receives an object whose subclass part does not exist yet, so it may keep the
  // reference but must not rely on subclass fields or overrides.
  if (FilterFactory())
    filterOption_ = FilterFactory()(*this);
  // Only the base's own reset: a subclass is not built yet.
  TanalyseObj::ResetFilter();
}

TanalyseObj::~TanalyseObj() = default;

void TanalyseObj::ResetFilter() {
  if (filterOption_)
    filterOption_->Reset();
}

void TanalyseObj::WriteFilterOption(std::string &text) const {
  if (!filterOption_)
    return;
  SetKeyBool(text, kNeedFilterKey, true);
  SetKeyValue(text, kFilterKey, filterOption_->SaveToText());
}

// When the flag is missing or false the filter option keeps its present state; it is not reset
// here.
void TanalyseObj::ReadFilterOption(const std::string &text) {
  if (!filterOption_)
    return;
  if (GetKeyBool(text, kNeedFilterKey, false))
    filterOption_->LoadFromText(GetKeyValue(text, kFilterKey));
}

void TanalyseObj::LoadFromLines(const rtl::TStringList &lines) {
  std::string text = JoinStrings(lines, "");
  // Empty lines skip the virtual read altogether. Otherwise a TFormatCal would lose its SortItems
  // and a list object would have its settings set to false, 0 and empty.
  if (!text.empty())
    ReadFilterOption(text);
}

// The present text is the starting point, so keys the object does not write survive. Whatever
// number of lines came in, a single entry goes back.
void SaveFilterOptionToLines(const TanalyseObj &object, rtl::TStringList &lines) {
  std::string text = JoinStrings(lines, "");
  object.WriteFilterOption(text);
  lines.Clear();
  lines.Add(text);
}

void TFormatCal::WriteFilterOption(std::string &text) const {
  TanalyseObj::WriteFilterOption(text);
  WriteSortItems(text);
  WriteMacros(text, Macros);
}

void TFormatCal::WriteSortItems(std::string &text) const {
  if (SortItems.empty() && GetKeyValue(text, "SortItemCount").empty())
    return;
  // The count is what retires old entries. Going from three items to one leaves SortItem1 and
  // SortItem2 in the text, but the reader stops at the count of 1. Going to none writes 0 for the
  // same reason.
  SetKeyInt(text, "SortItemCount", static_cast<int>(SortItems.size()));
  for (std::size_t i = 0; i < SortItems.size(); ++i) {
    const TSortinforItem &item = SortItems[i];
    std::string area;
    SetKeyRect(area, "CellRect", item.CellRect);
    SetKeyInt(area, "KeyCount", static_cast<int>(item.Keys.size()));
    SetKeyBool(area, "SortedByRow", item.SortedByRow);
    for (std::size_t k = 0; k < item.Keys.size(); ++k) {
      std::string key;
      SetKeyInt(key, "Col", item.Keys[k].Col);
      SetKeyBool(key, "descending", item.Keys[k].descending);
      SetKeyValue(area, "Key" + std::to_string(k), key);
    }
    SetKeyValue(text, "SortItem" + std::to_string(i), area);
  }
}

// SortItems are replaced but Macros are appended, so macros already in the object stay in front of
// those read.
void TFormatCal::ReadFilterOption(const std::string &text) {
  TanalyseObj::ReadFilterOption(text);
  AppendMacrosFromText(GetKeyValue(text, kMacrosKey), Macros);
  SortItems.clear();
  // A count read from a file is believed only as far as areas follow.
  const int count = GetKeyInt(text, "SortItemCount", 0);
  for (int i = 0; i < count; ++i) {
    const std::string area = GetKeyValue(text, "SortItem" + std::to_string(i));
    // Items are numbered from 0 without gaps: with SortItem0 and SortItem2 but no SortItem1, only
    // the first is read, whatever the count says. The keys inside an item follow the same rule.
    if (area.empty())
      break;
    TSortinforItem item;
    item.CellRect = GetKeyRect(area, "CellRect");
    item.SortedByRow = GetKeyBool(area, "SortedByRow", false);
    const int keys = GetKeyInt(area, "KeyCount", 0);
    for (int k = 0; k < keys; ++k) {
      const std::string key = GetKeyValue(area, "Key" + std::to_string(k));
      if (key.empty())
        break;
      item.Keys.push_back({GetKeyInt(key, "Col", 0), GetKeyBool(key, "descending", false)});
    }
    SortItems.push_back(std::move(item));
  }
}

std::string MacrosText(const TFXQMacros &macros) {
  std::string text;
  SetKeyInt(text, "count", static_cast<int>(macros.size()));
  for (std::size_t i = 0; i < macros.size(); ++i) {
    std::string item;
    SetKeyValue(item, "name", macros[i].name);
    SetKeyValue(item, "exp", macros[i].exp);
    SetKeyValue(item, "note", macros[i].note);
    SetKeyValue(text, "m" + std::to_string(i), item);
  }
  return text;
}

void AppendMacrosFromText(const std::string &text, TFXQMacros &macros) {
  // A count read from a file is believed only as far as macros follow.
  const int count = GetKeyInt(text, "count", 0);
  for (int i = 0; i < count; ++i) {
    const std::string item = GetKeyValue(text, "m" + std::to_string(i));
    if (item.empty())
      break;
    macros.push_back(
        {GetKeyValue(item, "name"), GetKeyValue(item, "exp"), GetKeyValue(item, "note")});
  }
}

void TFloatFormatCal::WriteFilterOption(std::string &text) const {
  TanalyseObj::WriteFilterOption(text);
  std::vector<int> numbers(FloatRowCols.begin(), FloatRowCols.end());
  // A line of its own: a line break before it.
  if (!text.empty() && !text.ends_with("\r\n"))
    text += "\r\n";
  SetPropIntList(text, kFloatRowColsKey, numbers);
  WriteMacros(text, Macros);
}

void TFloatFormatCal::ReadFilterOption(const std::string &text) {
  TanalyseObj::ReadFilterOption(text);
  // Found only at a line start: in a report's joined text it is not, and
  // the list comes from the binary part.
  std::string lines = text;
  std::vector<int> numbers;
  GetPropIntList(lines, kFloatRowColsKey, numbers);
  // Appends, as the binary reader does: if the stream gave 2 and 5 and the text has a line of its
  // own with 7, the list becomes 2, 5, 7.
  FloatRowCols.insert(FloatRowCols.end(), numbers.begin(), numbers.end());
  AppendMacrosFromText(GetKeyValue(text, kMacrosKey), Macros);
}

void TFloatFormatCal::WriteToStream(rtl::TStream &stream) const {
  WriteStreamInt(stream, static_cast<std::int32_t>(FloatRowCols.size()));
  for (std::int32_t number : FloatRowCols)
    WriteStreamInt(stream, number);
}

void TFloatFormatCal::ReadFromStream(rtl::TStream &stream) {
  std::int32_t count = ReadStreamInt(stream);
  // Four bytes per number: a count of 5 needs 20 more bytes. The check precedes the reserve so
  // that a damaged count cannot set its size.
  CheckStreamCount(stream, count, 4);
  std::vector<std::int32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    numbers.push_back(ReadStreamInt(stream));
  FloatRowCols.insert(FloatRowCols.end(), numbers.begin(), numbers.end());
}

// The reserved bytes and texts have no field of their own; they are written back from stored_ so
// that a file read and saved again keeps them.
void TanalyseListObj::WriteToStream(rtl::TStream &stream) const {
  WriteStreamByte(stream, stored_.reservedFirst);
  for (const std::string &text : stored_.reservedTexts)
    WriteStreamString(stream, text);
  WriteStreamString(stream, SortZbs);
  WriteStreamByte(stream, StoredBoolByte(Descending, stored_.descendingByte));
  WriteStreamByte(stream, stored_.reservedLast);
}

void TanalyseListObj::ReadFromStream(rtl::TStream &stream) {
  TStoredListPart read;
  read.reservedFirst = ReadStreamByte(stream);
  for (std::string &text : read.reservedTexts)
    text = ReadStreamString(stream);
  std::string sortZbs = ReadStreamString(stream);
  read.descendingByte = ReadStreamByte(stream);
  read.reservedLast = ReadStreamByte(stream);
  // Assigned only after the last read, so a stream that ends early leaves the object unchanged.
  // THoriList::ReadFromStream depends on this.
  stored_ = std::move(read);
  SortZbs = std::move(sortZbs);
  Descending = stored_.descendingByte != 0;
}

void TanalyseListObj::WriteFilterOption(std::string &text) const {
  TanalyseObj::WriteFilterOption(text);
  SetKeyBool(text, "ReturnTop", ReturnTop);
  SetKeyInt(text, "ReturnRecords", ReturnRecords);
  SetKeyValue(text, "PlanarRpf", PlanarRpf);
  SetKeyBool(text, "OnlyxjRow", OnlyxjRow);
  SetKeyBool(text, "DisplayReturnRecords", DisplayReturnRecords);
  SetKeyInt(text, "DisplayReturnRecordsLimit", DisplayReturnRecordsLimit);
  SetKeyBool(text, "IgnoreGroupNullRow", IgnoreGroupNullRow);
}

// A missing key sets its field to false, 0 or empty instead of leaving the present value.
void TanalyseListObj::ReadFilterOption(const std::string &text) {
  TanalyseObj::ReadFilterOption(text);
  ReturnTop = GetKeyBool(text, "ReturnTop", false);
  ReturnRecords = GetKeyInt(text, "ReturnRecords", 0);
  PlanarRpf = GetKeyValue(text, "PlanarRpf");
  OnlyxjRow = GetKeyBool(text, "OnlyxjRow", false);
  DisplayReturnRecords = GetKeyBool(text, "DisplayReturnRecords", false);
  DisplayReturnRecordsLimit = GetKeyInt(text, "DisplayReturnRecordsLimit", 0);
  IgnoreGroupNullRow = GetKeyBool(text, "IgnoreGroupNullRow", false);
}

// Copies through the two stored forms, so overrides bring their own fields along, such as the key
// cell of a THoriList. Both objects must therefore be of the same class, or the binary layouts
// differ. The report and task of the target stay its own.
void TanalyseListObj::AssignFrom(const TanalyseListObj &other) {
  if (&other == this)
    return;
  rtl::TMemoryStream binary;
  other.WriteToStream(binary);
  // Writing leaves the position at the end; without the rewind the read would find no bytes.
  binary.SetPosition(0);
  ReadFromStream(binary);
  std::string text;
  other.WriteFilterOption(text);
  ReadFilterOption(text);
  // Neither stored form holds the title, so it is copied by hand.
  Title = other.Title;
}

// These flags are in neither form that AssignFrom copies through; a new flag of this kind has to
// be added here.
void TListQuery::Assign(const TListQuery &other) {
  AssignFrom(other);
  NeedSerial = other.NeedSerial;
  NeedRowNumber = other.NeedRowNumber;
  NeedTotalRow = other.NeedTotalRow;
  Redefined = other.Redefined;
}

void THoriList::WriteToStream(rtl::TStream &stream) const {
  WriteStreamByte(stream, StoredBoolByte(TotalBlock, totalBlockByte_));
  WriteStreamString(stream, KeyCell);
  WriteStreamInt(stream, FirstBlockCol);
  TanalyseListObj::WriteToStream(stream);
}

void THoriList::ReadFromStream(rtl::TStream &stream) {
  std::uint8_t totalBlock = ReadStreamByte(stream);
  std::string keyCell = ReadStreamString(stream);
  std::int32_t firstBlockCol = ReadStreamInt(stream);
  // The base part comes last in the record and is read before this class's own fields are
  // assigned. If it raises, neither part has changed.
  TanalyseListObj::ReadFromStream(stream);
  totalBlockByte_ = totalBlock;
  TotalBlock = totalBlock != 0;
  KeyCell = std::move(keyCell);
  FirstBlockCol = firstBlockCol;
}

// Kinds outside 2 to 6 give nullptr, which callers must expect; a known kind with neither report
// nor task throws from the constructor.
std::unique_ptr<TanalyseObj> CreateAnalysisObject(int kind, TReport *report, TTask *task) {
  switch (kind) {
  case 2:
    return std::make_unique<TFormatCal>(report, task);
  case 3:
    return std::make_unique<TListQuery>(report, task);
  case 4:
    return std::make_unique<THoriList>(report, task);
  case 5:
    return std::make_unique<TFloatFormatCal>(report, task);
  case 6:
    return std::make_unique<TViewanalyse>(report, task);
  default:
    return nullptr;
  }
}

void WriteAnalysisObject(rtl::TStream &stream, int kind, const TanalyseObj *object,
                         TReport *report) {
  // Only kinds 3 to 5 put a binary part into the stream.
  if (kind < 3 || kind > 5)
    return;
  if (object != nullptr) {
    object->WriteToStream(stream);
    return;
  }
  // A missing object is written as a freshly made one, because the reader expects the part for
  // this kind regardless. The report must not be null here, as no task is passed.
  CreateAnalysisObject(kind, report, nullptr)->WriteToStream(stream);
}

std::unique_ptr<TanalyseObj> ReadAnalysisObject(rtl::TStream &stream, int kind, TReport *report,
                                                TTask *task) {
  std::unique_ptr<TanalyseObj> object = CreateAnalysisObject(kind, report, task);
  // An unknown kind reads nothing and returns nullptr, leaving the stream where it stood.
  if (object)
    object->ReadFromStream(stream);
  return object;
}

} // namespace taskmodel

/*
 * Reads a task file into a TTaskHeader and writes it back, giving values that did not change the
 * bytes they were read with. ReadTaskHeader notes in Layout which optional blocks were there, the
 * raw flag and boolean bytes, and what each absent block would have looked like just after
 * reading. WriteTaskHeader checks against these notes, so an absent block appears in the file only
 * once its content has changed. The format has no field tags: both functions must go through the
 * fields in the same order, and two flag bytes tell which blocks follow. Calculated items stay raw
 * bytes until their first use.
 */
#include "taskmodel/task_files/task_prj.h"

#include "common/text/text_escapes.h"
#include "platform/rtl/byte_scan.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

namespace {

constexpr char kCalcFieldSeparator = '\x02';
// These bits go to and from StoredBits. Together with the three block bits and the kept bits they
// cover the whole byte, so none read is lost on saving.
constexpr std::uint8_t kFlagAStoredBits = 0x07;
constexpr std::uint8_t kFlagATableFormat = 0x80;
constexpr std::uint8_t kFlagAUseridIsIdc = 0x40;
constexpr std::uint8_t kFlagARelated = 0x20;
constexpr std::uint8_t kFlagAKept = 0x18; // bits 3-4: zero as written, kept as read
constexpr std::uint8_t kFlagBKept = 0x07; // bits 0-2: the same
// Flag B bit of each of the blocks 21 to 25.
constexpr std::pair<TTaskFileBlock, std::uint8_t> kFlagBBlocks[] = {{tbOptionBlock, 0x80},
                                                                    {tbCodeDefs, 0x40},
                                                                    {tbAdjust, 0x20},
                                                                    {tbReportGroups, 0x10},
                                                                    {tbOptionText, 0x08}};
// Smallest stored sizes of one entry, for checking counts.
constexpr int kMinRelTaskBytes = 3;
// A name of at least one byte and the byte telling whether texts follow; a related task has three
// strings, hence 3.
constexpr int kMinCodeDefBytes = 2;

std::int64_t TaskFileBytesLeft(rtl::TStream &stream) {
  return stream.Size() - stream.Position();
}

// A negative count is no list the writer makes: reading it as empty would
// write back another file.
void CheckTaskFileCount(rtl::TStream &stream, std::int32_t count, int minEntryBytes) {
  // Divides instead of multiplying, so a huge count cannot overflow: with 10 bytes left and
  // entries of at least 3, a count of 3 passes and 4 raises.
  if (count < 0 || TaskFileBytesLeft(stream) / minEntryBytes < count)
    throw rtl::EReadError(TaskFileDamagedText);
}

// The stored value of a byte that means a boolean: the byte read while it
// still means the member's value.
std::uint8_t KeptBoolByte(bool fromFile, std::uint8_t stored, bool storedMeansTrue, bool value) {
  // A stored 5 read as true goes back as 5 while the value is still true, and becomes 0 once it is
  // false.
  if (fromFile && storedMeansTrue == value)
    return stored;
  return value ? 1 : 0;
}

bool AtEndOfStream(rtl::TStream &stream) {
  return TaskFileBytesLeft(stream) <= 0;
}

// A list whose joined tail would read back differently: an item past the
// 254th holding CR LF, or an empty last item there.
bool ListFitsTaskFile(const rtl::TStringList &list) {
  // Lists this short have no joined tail, so every text fits.
  if (list.Count() < 255)
    return true;
  for (int i = 254; i < list.Count(); ++i)
    if (list[i].find("\r\n") != std::string::npos)
      return false;
  return !list[list.Count() - 1].empty();
}

void CheckListFitsTaskFile(const rtl::TStringList &list, const char *name) {
  if (!ListFitsTaskFile(list))
    throw rtl::Exception(std::string(TaskFileListLimitText) + name);
}

rtl::TStringList CalcItemLines(const std::vector<TCalcItem> &items) {
  rtl::TStringList lines;
  for (const auto &item : items)
    lines.Add(item.StoredLine.empty() || !ParseCalcItemLine(item.StoredLine).SameFields(item)
                  ? FormatCalcItemLine(item)
                  : item.StoredLine);
  return lines;
}

void WriteCodeDefs(rtl::TStream &stream, const std::vector<TCodeDef> &defs) {
  WriteStreamInt(stream, static_cast<std::int32_t>(defs.size()));
  for (const auto &def : defs) {
    WriteStreamString(stream, def.Name);
    // The texts go whenever either holds something, so a spare text without
    // an expression is not dropped.
    bool texts = def.TextsStored || !def.Expression.empty() || !def.Spare.empty();
    // A definition read with two empty texts has TextsStored set, so the empty texts are written
    // again too.
    WriteStreamByte(stream, texts ? 1 : 0);
    if (texts) {
      WriteStreamString(stream, def.Expression);
      WriteStreamString(stream, def.Spare);
    }
  }
}

void ReadCodeDefs(rtl::TStream &stream, TTaskHeader &header) {
  std::int32_t count = ReadStreamInt(stream);
  CheckTaskFileCount(stream, count, kMinCodeDefBytes);
  for (std::int32_t i = 0; i < count; ++i) {
    TCodeDef def;
    def.Name = ReadStreamString(stream);
    // Only 1 announces the two texts; after any other byte the next definition follows directly.
    def.TextsStored = ReadStreamByte(stream) == 1;
    if (def.TextsStored) {
      def.Expression = ReadStreamString(stream);
      def.Spare = ReadStreamString(stream);
    }
    // The first definition of a name wins, ASCII case ignored. A later one is still read in full,
    // since the stream must move past it, and then dropped.
    if (header.CodeDefIndex(def.Name) < 0)
      header.CodeGroupDefs.push_back(std::move(def));
  }
}

// Gives the content of one block without its flag bit. Saving and the baselines of absent blocks
// both come from here, so a comparison of the two shows real changes only.
void WriteTaskFileBlock(rtl::TStream &stream, const TTaskHeader &header, TTaskFileBlock block) {
  const TTaskFileLayout &layout = header.Layout;
  switch (block) {
  case tbTableFormat:
    WriteStreamByte(stream, header.TableFormat);
    break;
  case tbUseridIsIdc:
    WriteStreamByte(stream, header.UseridIsIdc);
    break;
  case tbRelatedTasks:
    header.RelatedTasks.SaveToStream(stream);
    break;
  case tbOptionBlock:
    WriteStreamByte(stream, header.StoredOptions.DeleteNodeOpt);
    WriteStreamString(stream, header.StoredOptions.UserIdTitle);
    WriteStreamString(stream, header.StoredOptions.UserNameTitle);
    break;
  case tbCodeDefs:
    WriteCodeDefs(stream, header.CodeGroupDefs);
    break;
  case tbAdjust: {
    // A stored 0 is normally read as 1.0. While the rate is still 1.0 the 0 goes back; a rate set
    // to 1.5 is written as 1.5. Where the reading rules kept the 0, the header's own 0 is written,
    // which comes to the same.
    double stored = layout.StoredAdjustRate;
    bool keep = layout.FromFile && (stored == 0 ? 1.0 : stored) == header.AdjustRate;
    WriteStreamDouble(stream, keep ? stored : header.AdjustRate);
    WriteStreamByte(stream, header.ReservedDec);
    break;
  }
  case tbReportGroups:
    WriteRpfGroups(stream, header.ReportGroups);
    break;
  case tbOptionText:
    WriteStreamString(stream, header.OptionText);
    break;
  case tbAutoAudit: {
    // Keeps the spelling read, such as "True", while it still means the same. Any text other than
    // TRUE means false and is kept likewise until the option is switched on.
    bool keep = layout.Present[tbAutoAudit] &&
                rtl::SameText(layout.AutoAuditText, "TRUE") == header.AutoAuditOnEntry;
    WriteStreamString(stream,
                      keep ? layout.AutoAuditText : (header.AutoAuditOnEntry ? "TRUE" : "FALSE"));
    break;
  }
  case TaskFileBlockCount:
    break;
  }
}

// A header not read from a file writes every block. One from a file writes the blocks it had, and
// an absent one only when its bytes differ from the baseline: if AutoAuditOnEntry was false after
// reading, the baseline holds "FALSE", so switching it on adds the block and switching it off
// again before saving leaves it out.
bool BlockWritten(const TTaskHeader &header, TTaskFileBlock block) {
  const TTaskFileLayout &layout = header.Layout;
  if (!layout.FromFile || layout.Present[static_cast<std::size_t>(block)])
    return true;
  return TaskFileBlockBytes(header, block) !=
         layout.AbsentBaseline[static_cast<std::size_t>(block)];
}

} // namespace

// --- Calculated items ------------------------------------------------------

bool TCalcItem::SameFields(const TCalcItem &other) const {
  // StoredLine is left out: it is the source that the fields are compared against, not a field of
  // its own.
  return Name == other.Name && Mode == other.Mode && Formula == other.Formula &&
         Compiled == other.Compiled && Group == other.Group;
}

namespace {

// A text that becomes the std::string it initializes, made in that place
// (no temporary string moved): an item's fields are made once.
struct TFieldText {
  std::string_view Text;
  std::string *Made = nullptr; // taken instead, when set
  // Moves the text out of Made, so a field that has it set may be converted only once.
  operator std::string() const {
    if (Made)
      return std::move(*Made);
    return Text.empty() ? std::string() : std::string(Text);
  }
};

// Hands the fields of a stored line, split at its first five separators,
// to `make` (name, mode, formula, compiled, group, stored line) and returns
// what it returns.
template <class Make> decltype(auto) MakeCalcItem(const TSplitStreamItem &split, Make &&make) {
  const std::string_view line = split.Text;
  // Only the first Found places are filled in.
  const std::size_t *places = split.Fields.Places;
  // The fifth separator, when there is one, ends the last field.
  const int separators = split.Fields.Found;
  std::string_view fields[5];
  const char *const text = line.data();
  if (separators >= 4) {
    // Every field there (most lines): each between its separators.
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
      fields[field] = std::string_view(text + start, places[field] - start);
      start = places[field] + 1;
    }
    // Text behind a fifth separator belongs to no field. It is not lost, because formatsBack asks
    // for exactly four separators and such a line is therefore kept whole.
    fields[4] = std::string_view(text + start, (separators == 5 ? places[4] : line.size()) - start);
  } else {
    std::size_t start = 0;
    int field = 0;
    for (; field < separators; ++field) {
      fields[field] = std::string_view(text + start, places[field] - start);
      start = places[field] + 1;
    }
    // The last field present takes the rest of the line and those after it stay empty: two
    // separators fill name, formula and mode, and a line with none is all name.
    fields[field] = line.substr(start);
  }
  // Most lines hold no backslash at all, which the scan saw.
  const bool escaped = split.Fields.Marked && fields[3].find("\\u01") != std::string_view::npos;
  // rtl::Trim's cut, without a copy.
  std::string_view group = fields[4];
  // Compared as unsigned, since with a signed char the bytes from 0x80 up would count as below the
  // blank and be cut from the text.
  while (!group.empty() && static_cast<unsigned char>(group.front()) <= ' ')
    group.remove_prefix(1);
  while (!group.empty() && static_cast<unsigned char>(group.back()) <= ' ')
    group.remove_suffix(1);
  const std::string_view mode = fields[2];
  const bool modeZero = mode.size() == 1 && mode[0] == '0';
  const bool modeOne = mode.size() == 1 && mode[0] == '1';
  // Most lines are exactly what formatting the fields gives again; only the
  // others keep their stored form.
  const bool formatsBack =
      separators == 4 && (modeZero || modeOne) && !escaped && group.size() == fields[4].size();
  // Must live until make returns, because the compiled field moves its text out of it. Formatting
  // does not escape again, which is why an escaped line keeps its stored form.
  std::string unescaped = escaped ? common::UnescapeText(std::string(fields[3])) : std::string();
  // The line has the formula before the mode, while make takes the mode first. Everything but a
  // plain "0" gives mode 1, also an empty or missing mode.
  return make(TFieldText{fields[0]}, static_cast<std::uint8_t>(modeZero ? 0 : 1),
              TFieldText{fields[1]}, TFieldText{fields[3], escaped ? &unescaped : nullptr},
              TFieldText{group}, TFieldText{formatsBack ? std::string_view() : line});
}

// Runs at the first use of the items, when the file's stream may be long gone, so it works from
// the kept bytes alone; the task is not needed.
void MakeCalcItems(rtl::TStream &stream, std::vector<TCalcItem> &items, TTask *) {
  ReadStreamSplitItems(
      stream, kCalcFieldSeparator, '\\',
      [&items](const TSplitStreamItem &line) {
        MakeCalcItem(line, [&items](auto &&...fields) -> TCalcItem & {
          return items.emplace_back(fields...);
        });
      },
      [&items](int count) { items.reserve(static_cast<std::size_t>(count)); });
}

// Checks the stored list's count and strings and keeps their bytes.
void KeepCalcItems(rtl::TStream &stream, TCalcItemList &items) {
  int count = 0;
  // The walk takes in the count byte as well, so the kept bytes are a complete list that
  // MakeCalcItems can read from its start. A string cut short raises here, during the opening, and
  // not at some later first use.
  std::string bytes = WalkedBytes(stream, [&stream, &count] {
    // One byte, so at most 255 strings are walked; a longer list has its tail joined in the last
    // one.
    count = ReadStreamByte(stream);
    std::string scratch;
    for (int i = 0; i < count; ++i)
      ReadStreamStringView(stream, scratch);
  });
  items.Keep(std::move(bytes), count > 0, MakeCalcItems, nullptr);
}

} // namespace

// Finds the separators and the backslash mark itself, as the stream reading does for whole lists,
// so both ways give the same item. StoredLine of the result is empty when FormatCalcItemLine would
// give the line again.
TCalcItem ParseCalcItemLine(std::string_view line) {
  TSplitStreamItem split;
  split.Text = line;
  split.Fields.Found = rtl::FindBytePlaces(line, kCalcFieldSeparator, split.Fields.Places, 5);
  split.Fields.Marked = rtl::FindByte(line, '\\') != std::string_view::npos;
  return MakeCalcItem(split, [](auto &&...fields) { return TCalcItem{fields...}; });
}

// Writes four separators and none after the group. With | for the separator, name a, formula b,
// mode 0, no compiled text and group g give a|b|0||g.
std::string FormatCalcItemLine(const TCalcItem &item) {
  std::string line = item.Name;
  line += kCalcFieldSeparator;
  line += item.Formula;
  line += kCalcFieldSeparator;
  line += item.Mode == 0 ? "0" : "1";
  line += kCalcFieldSeparator;
  line += item.Compiled;
  line += kCalcFieldSeparator;
  line += item.Group;
  return line;
}

// --- Related tasks ---------------------------------------------------------

std::string TRelTask::Caption() const {
  // Without a tab the whole text is the caption and MajorVersion is empty.
  std::size_t tab = CaptionAndVersion.find('\t');
  return tab == std::string::npos ? CaptionAndVersion : CaptionAndVersion.substr(0, tab);
}

std::string TRelTask::MajorVersion() const {
  std::size_t tab = CaptionAndVersion.find('\t');
  return tab == std::string::npos ? std::string() : CaptionAndVersion.substr(tab + 1);
}

void TRelTask::SetCaptionAndVersion(const std::string &caption, const std::string &majorVersion) {
  // The tab is written even for an empty version. Reading splits at the first tab, so the caption
  // must not contain one.
  CaptionAndVersion = caption + "\t" + majorVersion;
}

// Does not look for an entry with the same GUID or alias. The reference returned holds only until
// the list next changes.
TRelTask &TRelTaskList::Add(const std::string &guid, const std::string &alias,
                            const std::string &caption, const std::string &majorVersion) {
  TRelTask &item = Items.emplace_back(TRelTask{guid, alias, {}});
  item.SetCaptionAndVersion(caption, majorVersion);
  return item;
}

// An index out of range is ignored.
void TRelTaskList::Delete(int index) {
  if (index >= 0 && index < Count())
    Items.erase(Items.begin() + index);
}

// The pointer goes into Items, so adding or deleting entries can make it invalid.
const TRelTask *TRelTaskList::Find(const std::string &alias) const {
  const int index = IndexOfAlias(alias);
  return index < 0 ? nullptr : &Items[static_cast<std::size_t>(index)];
}

// GUID and version must match exactly, unlike aliases, which are compared without regard to case.
int TRelTaskList::IndexOf(const std::string &guid, const std::string &majorVersion) const {
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Guid == guid && Items[i].MajorVersion() == majorVersion)
      return static_cast<int>(i);
  return -1;
}

int TRelTaskList::IndexOfAlias(const std::string &alias) const {
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (rtl::SameText(Items[i].Alias, alias))
      return static_cast<int>(i);
  return -1;
}

void TRelTaskList::SaveToStream(rtl::TStream &stream) const {
  WriteStreamInt(stream, Count());
  for (const auto &item : Items) {
    WriteStreamString(stream, item.Guid);
    WriteStreamString(stream, item.Alias);
    WriteStreamString(stream, item.CaptionAndVersion);
  }
}

void TRelTaskList::LoadFromStream(rtl::TStream &stream) {
  std::int32_t count = ReadStreamInt(stream);
  // Must come before the reserve below, so that a damaged count cannot ask for a huge amount of
  // memory.
  CheckTaskFileCount(stream, count, kMinRelTaskBytes);
  // Filled aside and moved in at the end: when a read fails, the list keeps its former entries.
  std::vector<TRelTask> items;
  items.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (std::int32_t i = 0; i < count; ++i) {
    TRelTask item;
    ReadStreamStringTo(stream, item.Guid);
    ReadStreamStringTo(stream, item.Alias);
    ReadStreamStringTo(stream, item.CaptionAndVersion);
    items.push_back(std::move(item));
  }
  Items = std::move(items);
}

// --- Header ----------------------------------------------------------------

TTaskHeader::TTaskHeader() = default;

int TTaskHeader::CodeDefIndex(const std::string &name) const {
  for (std::size_t i = 0; i < CodeGroupDefs.size(); ++i)
    if (rtl::SameText(CodeGroupDefs[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

// The first call after reading makes the calculated items from their kept bytes.
int TTaskHeader::CalcItemIndex(const std::string &name) const {
  for (std::size_t i = 0; i < CalcItems.size(); ++i)
    if (rtl::SameText(CalcItems[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

// Must run after all fields are read and before anyone changes them, since BlockWritten takes a
// difference from these bytes as a change.
void TTaskHeader::RecordAbsentBaselines() {
  for (int i = 0; i < TaskFileBlockCount; ++i)
    if (!Layout.Present[static_cast<std::size_t>(i)])
      Layout.AbsentBaseline[static_cast<std::size_t>(i)] =
          TaskFileBlockBytes(*this, static_cast<TTaskFileBlock>(i));
}

std::string TaskFileBlockBytes(const TTaskHeader &header, TTaskFileBlock block) {
  rtl::TMemoryStream out;
  WriteTaskFileBlock(out, header, block);
  return out.DataString();
}

std::string TaskFileTooNewForDesignText(double version) {
  return "当前软件版本为" + rtl::FloatToStr(MaxTaskFileVersion) + "不能打开版本为" +
         rtl::FloatToStr(version) + "的任务文件!";
}

// Expects a new header: absent blocks leave their fields as they are, and code definitions are
// added to those already there.
void ReadTaskHeader(rtl::TStream &stream, TTaskHeader &header, TTask *task,
                    const TTaskFileRules &rules) {
  TTaskFileLayout &layout = header.Layout;
  try {
    if (ReadStreamString(stream) != TaskFileSignature)
      throw rtl::Exception(TaskFileSignatureText);
    header.Version = ReadStreamDouble(stream);
    // The tolerance allows for rounding in the stored double: a version 0.0005 above the limit
    // still opens.
    if (header.Version - MaxTaskFileVersion > 0.001)
      throw rtl::Exception(rules.DesignVersionText ? TaskFileTooNewForDesignText(header.Version)
                                                   : std::string(TaskFileTooNewText));
    // The raw byte is kept beside the boolean, since any value but 0 means valid and saving should
    // give the same one back.
    layout.ValidByte = ReadStreamByte(stream);
    header.IsValid = layout.ValidByte != 0;
    if (!header.IsValid && !rules.OpenInvalid)
      throw ETASKERROR(TaskInvalidText);

    header.TaskName = ReadStreamString(stream);
    header.TaskCaption = ReadStreamString(stream);
    layout.SeverityByte = ReadStreamByte(stream);
    // The meaning is turned round: 0 makes the check a warning. WriteTaskHeader negates the member
    // again.
    header.UnitCodeCheckIsWarning = layout.SeverityByte == 0;
    header.ParentCodeCheckText = ReadStreamString(stream);
    header.UnitCodeCheckText = ReadStreamString(stream);
    header.UnitReportName = ReadStreamString(stream);
    header.UnitNameCell = ReadStreamString(stream);
    header.BbqKind = ReadStreamByte(stream);
    ReadStreamStrings(stream, header.ReportNames);
    KeepCalcItems(stream, header.CalcItems);

    layout.FlagA = ReadStreamByte(stream);
    header.StoredBits = layout.FlagA & kFlagAStoredBits;
    // This list stands between flag A and the blocks that flag A announces.
    ReadStreamStrings(stream, header.UnitCodeSources);
    layout.Present[tbTableFormat] = (layout.FlagA & kFlagATableFormat) != 0;
    layout.Present[tbUseridIsIdc] = (layout.FlagA & kFlagAUseridIsIdc) != 0;
    layout.Present[tbRelatedTasks] = (layout.FlagA & kFlagARelated) != 0;
    if (layout.Present[tbTableFormat])
      header.TableFormat = ReadStreamByte(stream);
    if (layout.Present[tbUseridIsIdc])
      header.UseridIsIdc = ReadStreamByte(stream);
    if (layout.Present[tbRelatedTasks]) {
      // Flag B is stored only together with the related tasks, directly in front of them.
      layout.FlagB = ReadStreamByte(stream);
      header.RelatedTasks.LoadFromStream(stream);
    }
    for (auto [block, bit] : kFlagBBlocks)
      layout.Present[block] = (layout.FlagB & bit) != 0;

    TStoredTaskOptions &options = header.StoredOptions;
    // These four bytes are in every file, whatever flag B says; only the option block after them
    // is optional.
    options.DefaultRegMode = ReadStreamByte(stream);
    options.UpLoadErrUserMode = ReadStreamByte(stream);
    options.RecieveUnExistUserMode = ReadStreamByte(stream);
    options.AutoDoD2Table = ReadStreamByte(stream);
    if (layout.Present[tbOptionBlock]) {
      options.DeleteNodeOpt = ReadStreamByte(stream);
      options.UserIdTitle = ReadStreamString(stream);
      options.UserNameTitle = ReadStreamString(stream);
    }
    if (layout.Present[tbCodeDefs])
      ReadCodeDefs(stream, header);
    if (layout.Present[tbAdjust]) {
      layout.StoredAdjustRate = ReadStreamDouble(stream);
      header.AdjustRate =
          layout.StoredAdjustRate == 0 && !rules.KeepZeroAdjustRate ? 1.0 : layout.StoredAdjustRate;
      header.ReservedDec = ReadStreamByte(stream);
    }
    if (layout.Present[tbReportGroups])
      KeepRpfGroups(stream, task, header.ReportGroups);
    if (layout.Present[tbOptionText])
      header.OptionText = ReadStreamString(stream);

    // The design program ends its files here; only the runtime adds the
    // last item.
    layout.Present[tbAutoAudit] = !AtEndOfStream(stream);
    if (layout.Present[tbAutoAudit]) {
      layout.AutoAuditText = ReadStreamString(stream);
      header.AutoAuditOnEntry = rtl::SameText(layout.AutoAuditText, "TRUE");
    }
  } catch (const rtl::EReadError &) {
    // Bad counts and reads past the end all become this one message, while the signature and
    // version messages above pass through as they are.
    throw rtl::Exception(TaskFileDamagedText);
  }
  // Must be set before the baselines are recorded: the bytes of the adjust block depend on it, and
  // a baseline made without it could differ from the bytes at saving and add the block to an
  // unchanged file.
  layout.FromFile = true;
  header.RecordAbsentBaselines();
}

void WriteTaskHeader(rtl::TStream &stream, const TTaskHeader &header) {
  const TTaskFileLayout &layout = header.Layout;
  // The three lists are checked before the first byte is written, so one that does not fit raises
  // with the stream untouched.
  CheckListFitsTaskFile(header.ReportNames, "报表");
  // Needs the items themselves, so items still kept as bytes are made here.
  rtl::TStringList calcLines = CalcItemLines(header.CalcItems);
  CheckListFitsTaskFile(calcLines, "计算指标");
  CheckListFitsTaskFile(header.UnitCodeSources, "单位代码结构");

  // Settled before writing starts, because the flag bytes stand in front of the blocks they
  // announce.
  std::array<bool, TaskFileBlockCount> written{};
  for (int i = 0; i < TaskFileBlockCount; ++i)
    written[static_cast<std::size_t>(i)] = BlockWritten(header, static_cast<TTaskFileBlock>(i));
  std::uint8_t flagB = layout.FromFile ? (layout.FlagB & kFlagBKept) : 0;
  for (auto [block, bit] : kFlagBBlocks)
    if (written[block])
      flagB |= bit;
  // Any block of flag B brings the related tasks along, even as an empty list. An option text
  // added to a file that had neither gives flag B 0x08, which sets 0x20 in flag A.
  if (flagB != 0)
    written[tbRelatedTasks] = true;

  WriteStreamString(stream, TaskFileSignature);
  WriteStreamDouble(stream, header.Version);
  WriteStreamByte(stream, KeptBoolByte(layout.FromFile, layout.ValidByte, layout.ValidByte != 0,
                                       header.IsValid));
  WriteStreamString(stream, header.TaskName);
  WriteStreamString(stream, header.TaskCaption);
  WriteStreamByte(stream, KeptBoolByte(layout.FromFile, layout.SeverityByte,
                                       layout.SeverityByte != 0, !header.UnitCodeCheckIsWarning));
  WriteStreamString(stream, header.ParentCodeCheckText);
  WriteStreamString(stream, header.UnitCodeCheckText);
  WriteStreamString(stream, header.UnitReportName);
  WriteStreamString(stream, header.UnitNameCell);
  WriteStreamByte(stream, header.BbqKind);
  WriteStreamStrings(stream, header.ReportNames);
  WriteStreamStrings(stream, calcLines);

  // For example, stored bits 2 with a table format and related tasks give 0x02 + 0x80 + 0x20 =
  // 0xA2.
  std::uint8_t flagA =
      (header.StoredBits & kFlagAStoredBits) | (layout.FromFile ? (layout.FlagA & kFlagAKept) : 0);
  if (written[tbTableFormat])
    flagA |= kFlagATableFormat;
  if (written[tbUseridIsIdc])
    flagA |= kFlagAUseridIsIdc;
  if (written[tbRelatedTasks])
    flagA |= kFlagARelated;
  WriteStreamByte(stream, flagA);
  WriteStreamStrings(stream, header.UnitCodeSources);
  if (written[tbTableFormat])
    WriteTaskFileBlock(stream, header, tbTableFormat);
  if (written[tbUseridIsIdc])
    WriteTaskFileBlock(stream, header, tbUseridIsIdc);
  if (written[tbRelatedTasks]) {
    WriteStreamByte(stream, flagB);
    WriteTaskFileBlock(stream, header, tbRelatedTasks);
  }
  const TStoredTaskOptions &options = header.StoredOptions;
  WriteStreamByte(stream, options.DefaultRegMode);
  WriteStreamByte(stream, options.UpLoadErrUserMode);
  WriteStreamByte(stream, options.RecieveUnExistUserMode);
  WriteStreamByte(stream, options.AutoDoD2Table);
  // The order of the table is the order in the file and must stay the one in which ReadTaskHeader
  // reads these blocks.
  for (auto [block, bit] : kFlagBBlocks)
    if ((flagB & bit) != 0)
      WriteTaskFileBlock(stream, header, block);
  // No flag announces this block: reading takes any bytes left over as a sign of it, so nothing
  // else may be written after this point.
  if (written[tbAutoAudit])
    WriteTaskFileBlock(stream, header, tbAutoAudit);
}

} // namespace taskmodel

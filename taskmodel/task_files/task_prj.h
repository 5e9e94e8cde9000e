// The task parameter file TASK.PRJ: its items, their byte form, and how a
// file read and written back keeps every byte.
//
// Layout (strings are GBK bytes and one byte 0; lists a count byte and that
// many strings, model_stream.h; integers 4 bytes and doubles 8 bytes,
// little-endian):
//
//   #   item                                     form        present
//   1   signature TaskFileSignature              string      always
//   2   Version                                  double      always
//   3   valid byte (0 = invalid task)            byte        always
//   4   TaskName                                 string      always
//   5   TaskCaption                              string      always
//   6   code-check severity (0 = warning)        byte        always
//   7   parent-code check formula                string      always
//   8   unit-code check formula                  string      always
//   9   UnitReportName                           string      always
//   10  UnitNameCell                             string      always
//   11  BbqKind                                  byte        always
//   12  report names                             list        always
//   13  calculated items (5 fields, byte 2)      list        always
//   14  flag A: bits 0-2 StoredBits, 7 item 16,  byte        always
//       6 item 17, 5 items 18-19
//   15  UnitCodeSources                          list        always
//   16  TableFormat                              byte        A bit 7
//   17  UseridIsIdc                              byte        A bit 6
//   18  flag B: 7 item 21 .. 3 item 25           byte        A bit 5
//   19  related tasks                            block       A bit 5
//   20  four option bytes                        4 bytes     always
//   21  DeleteNodeOpt, UserIdTitle, UserNameTitle byte, 2 str B bit 7
//   22  code group definitions                   block       B bit 6
//   23  AdjustRate, ReservedDec                  double,byte B bit 5
//   24  report groups (task_report_groups.h)     block       B bit 4
//   25  OptionText                               string      B bit 3
//   26  AutoAuditOnEntry "TRUE" / "FALSE"        string      when the file goes on
//
// Invariants. A header read from a file remembers in its Layout what the
// file held beyond the values: the flag bytes, the raw valid, severity and
// rounding-rate values, the spelling of item 26, and, for every optional
// block the file lacked, the bytes that block would have had. Writing keeps
// a block absent while its bytes still equal that baseline, and writes a
// raw value back while it still means what the member holds; so a file read
// and written unchanged gives the same bytes, and anything that changed is
// written in full. A header never read (a new task) writes every block, as
// the runtime always has.
//
// Reading refuses a wrong signature, a version above 2.2 and an invalid
// task with the system's messages; a file that ends inside an item, a
// negative count or one larger than the rest of the file could hold, or a
// string without its end gives TaskFileDamagedText. Nothing is allocated for
// a count before it is checked against the bytes that remain. The calculated
// items (13) and report groups (24) are checked so at reading but kept as
// their bytes, and made on first use (kept_list.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/task_files/kept_list.h"
#include "taskmodel/task_files/task_report_groups.h"

namespace taskmodel {

inline constexpr const char *TaskFileSignature = "A9E3AD01-7820-11D6-993C-0000E8D31B62";
// Newest task format this program reads (with a tolerance of 0.001).
inline constexpr double MaxTaskFileVersion = 2.2;

inline constexpr const char *TaskFileSignatureText = "非法Quillmark文件格式!";
inline constexpr const char *TaskFileTooNewText =
    "当前软件版本与任务版本不一致!\r\n请使用版本为2.2以上的设计系统重新编辑任务!";
inline constexpr const char *TaskInvalidText = "任务不合法,请重新编辑任务!";
inline constexpr const char *TaskFileDamagedText = "任务文件被损坏或网络未连通!";
// A list whose items past the 254th hold CR LF, or end with an empty item,
// cannot be stored: one count byte carries at most 255 strings and the last
// one joins the rest by CR LF.
inline constexpr const char *TaskFileListLimitText =
    "列表超过255项时，第255项以后的内容不能含有回车换行，也不能以空项结尾，无法保存:";

// The task file says the task is invalid.
class ETASKERROR : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

// A task-level calculated item.
struct TCalcItem {
  std::string Name;
  std::uint8_t Mode = 0; // 0 or 1
  std::string Formula;
  std::string Compiled; // as held in memory (unescaped)
  std::string Group;
  // The stored line it was read from when formatting the fields would not
  // give it back; written again while it still parses to these fields.
  std::string StoredLine;

  bool SameFields(const TCalcItem &other) const;
};
// Five fields joined by the byte 2: name, formula, mode, compiled, group.
TCalcItem ParseCalcItemLine(std::string_view line);
std::string FormatCalcItemLine(const TCalcItem &item);

// The task's calculated items, made on first use (kept_list.h).
using TCalcItemList = TKeptList<TCalcItem>;

// A code group definition.
struct TCodeDef {
  std::string Name;
  std::string Expression;
  std::string Spare;
  // The stored flag byte said the two texts follow.
  bool TextsStored = false;
};

// A related task: GUID, alias, and caption and major version joined by a
// TAB in one stored text (kept as stored; the caption ends at its first
// TAB, the rest is the version).
struct TRelTask {
  std::string Guid;
  std::string Alias;
  std::string CaptionAndVersion;

  std::string Caption() const;
  std::string MajorVersion() const;
  void SetCaptionAndVersion(const std::string &caption, const std::string &majorVersion);
};

// The tasks whose data the task's formulas and analyses may read. Stored as
// a 4-byte count and per entry three NUL-ended strings: GUID, alias,
// caption TAB major version.
class TRelTaskList {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  const TRelTask &Item(int index) const { return Items.at(static_cast<std::size_t>(index)); }
  TRelTask &Item(int index) { return Items.at(static_cast<std::size_t>(index)); }
  // Appends an entry; returns it.
  TRelTask &Add(const std::string &guid, const std::string &alias, const std::string &caption,
                const std::string &majorVersion);
  void Delete(int index);
  void Clear() { Items.clear(); }
  // Without regard to ASCII case; -1 when none.
  int IndexOfAlias(const std::string &alias) const;
  int IndexOfName(const std::string &alias) const { return IndexOfAlias(alias); }
  // nullptr when no entry has the alias.
  const TRelTask *Find(const std::string &alias) const;
  // The first entry of both (exact); -1 when none.
  int IndexOf(const std::string &guid, const std::string &majorVersion) const;

  void SaveToStream(rtl::TStream &stream) const;
  // Replaces the entries. A count that the rest of the stream cannot hold
  // raises rtl::EReadError.
  void LoadFromStream(rtl::TStream &stream);

  std::vector<TRelTask> Items;
};

// The option record's fields that the task file stores as bytes and
// strings (items 20 and 21); the task copies them to and from its option
// record.
struct TStoredTaskOptions {
  std::uint8_t DefaultRegMode = 0;
  std::uint8_t UpLoadErrUserMode = 1;
  std::uint8_t RecieveUnExistUserMode = 1;
  std::uint8_t AutoDoD2Table = 1;
  std::uint8_t DeleteNodeOpt = 1;
  std::string UserIdTitle = "单位代码";
  std::string UserNameTitle = "单位名称";
};

// Optional blocks, in file order.
enum TTaskFileBlock : int {
  tbTableFormat,  // 16
  tbUseridIsIdc,  // 17
  tbRelatedTasks, // 18-19
  tbOptionBlock,  // 21
  tbCodeDefs,     // 22
  tbAdjust,       // 23
  tbReportGroups, // 24
  tbOptionText,   // 25
  tbAutoAudit,    // 26
  TaskFileBlockCount
};

// What a file held beyond the members' values (see the head of the file).
struct TTaskFileLayout {
  bool FromFile = false;
  std::uint8_t FlagA = 0;
  std::uint8_t FlagB = 0;
  std::uint8_t ValidByte = 1;
  std::uint8_t SeverityByte = 1;
  double StoredAdjustRate = 1;
  std::string AutoAuditText;
  std::array<bool, TaskFileBlockCount> Present{};
  std::array<std::string, TaskFileBlockCount> AbsentBaseline;
};

// The items of the file. The task derives from it.
struct TTaskHeader {
  TTaskHeader();
  TTaskHeader(const TTaskHeader &) = delete;
  TTaskHeader &operator=(const TTaskHeader &) = delete;
  TTaskHeader(TTaskHeader &&) = default;
  TTaskHeader &operator=(TTaskHeader &&) = default;

  double Version = MaxTaskFileVersion;
  bool IsValid = true;
  std::string TaskName;
  std::string TaskCaption;
  bool UnitCodeCheckIsWarning = false; // also the parent-code check's setting
  std::string ParentCodeCheckText;
  std::string UnitCodeCheckText;
  std::string UnitReportName;
  std::string UnitNameCell;
  std::uint8_t BbqKind = 0;
  rtl::TStringList ReportNames;
  TCalcItemList CalcItems;
  std::uint8_t StoredBits = 0; // three bits kept and written back
  rtl::TStringList UnitCodeSources;
  std::uint8_t TableFormat = 0;
  std::uint8_t UseridIsIdc = 0;
  TRelTaskList RelatedTasks;
  TStoredTaskOptions StoredOptions;
  std::vector<TCodeDef> CodeGroupDefs;
  double AdjustRate = 1;
  std::uint8_t ReservedDec = 0;
  TReportGroupList ReportGroups;
  std::string OptionText;
  bool AutoAuditOnEntry = false;

  TTaskFileLayout Layout;

  // Takes the bytes that each block the file lacked would have now as the
  // baseline to compare with at writing (the task calls it once its
  // opening has filled defaults in).
  void RecordAbsentBaselines();
  // The index of a code group definition by name (ASCII case ignored), -1.
  int CodeDefIndex(const std::string &name) const;
  // The index of a calculated item by name (ASCII case ignored), -1.
  int CalcItemIndex(const std::string &name) const;
};

// Where the design program reads the file otherwise than the runtime: it
// opens a task marked invalid (to mend it), refuses a newer version with
// its own message (TaskFileTooNewForDesignText) and keeps a stored
// rounding rate of 0 as 0 where the runtime takes it as 1.
struct TTaskFileRules {
  bool OpenInvalid = false;
  bool DesignVersionText = false;
  bool KeepZeroAdjustRate = false;
};
inline constexpr TTaskFileRules RuntimeTaskFileRules{};
inline constexpr TTaskFileRules DesignTaskFileRules{true, true, true};
// "当前软件版本为2.2不能打开版本为<version>的任务文件!"
std::string TaskFileTooNewForDesignText(double version);

// Reads items 1 to 26 into the header, which must be fresh. The group list
// is bound to `task`. Raises the messages above (ETASKERROR for an invalid
// task).
void ReadTaskHeader(rtl::TStream &stream, TTaskHeader &header, TTask *task,
                    const TTaskFileRules &rules = RuntimeTaskFileRules);
// Writes items 1 to 26. Raises TaskFileListLimitText + the list's name
// before anything is written when a list cannot be stored.
void WriteTaskHeader(rtl::TStream &stream, const TTaskHeader &header);

// The bytes an optional block has for the header's current values.
std::string TaskFileBlockBytes(const TTaskHeader &header, TTaskFileBlock block);

} // namespace taskmodel

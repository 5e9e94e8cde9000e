// The report index "_Resource\analyse.conf" and the report history
// "his.sys" of a task folder.
//
// The index knows every report of the task by name (kind, caption, alias,
// group, visibility) also while the report is closed. Its entries keep the
// order of adding until SortByList; names are keyed upper-cased (ASCII only).
// Only analysis entries (kinds 2 to 6) go to the file: one INI section per
// entry, named by the report, with the keys name, caption, alias, type,
// group and visible in that order. The history holds, per opening of the
// task (keyed by its open time), the names of the reports opened on demand;
// the file has [option] maxItem and then [item0], [item1], ... with time and
// reports (names joined by ",").
//
// Both files are read whole before anything changes: a damaged file raises
// EReportIndexError naming the file and leaves the objects as they were.
// Both are written through a temporary file renamed over the old one, so a
// failed write leaves the old file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

namespace taskmodel {

// What the index and the history need of their task.
class TReportIndexTask {
public:
  virtual ~TReportIndexTask() = default;
  // The task folder, with its trailing backslash.
  virtual std::string TaskFolder() const = 0;
  // The moment this opening of the task began.
  virtual rtl::TDateTime OpenTime() const = 0;
  // Whether the task holds an open report of that name.
  virtual bool IsReportOpen(std::string_view name) const = 0;
  // Whether the open report of that name is the task's unit-list report.
  virtual bool IsUnitListReport(std::string_view name) const = 0;
};

// An opened report as the index takes it in.
struct TReportInfoSource {
  std::uint8_t Kind = 0;
  bool Temporary = false; // a dynamic analysis builds it in memory
  std::string Name;
  bool Visible = true;
  std::string GroupCaption;
  std::string Alias;
  std::string Caption;
};

class EReportIndexError : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

inline constexpr std::uint8_t DynamicAnalysisKind = 7;
inline constexpr const char *AnalysisGroupCaption = "分析报表";

class TReportInfos;

class TReportInfo {
public:
  explicit TReportInfo(TReportInfos *owner) : Owner(owner) {}

  bool IsStatKind() const { return Kind >= 2; }
  bool IsDynamic() const { return Kind == DynamicAnalysisKind; }
  bool IsOpen() const;
  // The file's "type" code of the kind; 4 for the open unit-list report.
  int FileTypeCode() const;

  TReportInfos *Owner;
  std::uint8_t Kind = 0;
  std::string Name;
  std::string Caption;
  std::string Alias;
  std::string Group;
  bool Visible = true;
};

class TReportInfos {
public:
  explicit TReportInfos(TReportIndexTask *task) : task_(task) {}
  TReportInfos(const TReportInfos &) = delete;
  TReportInfos &operator=(const TReportInfos &) = delete;

  TReportIndexTask *Task() const { return task_; }

  // Finds the entry by name (ASCII case ignored) or appends one, then sets
  // every field; an analysis entry without group gets AnalysisGroupCaption.
  TReportInfo &SetInfo(std::uint8_t kind, const std::string &name, bool visible,
                       const std::string &group, const std::string &alias,
                       const std::string &caption);
  TReportInfo &AddReport(const TReportInfoSource &report);
  void AddReports(const std::vector<TReportInfoSource> &reports);

  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  TReportInfo &Item(int i) const { return *entries_.at(static_cast<std::size_t>(i)); }
  int IndexOf(std::string_view name) const; // -1 when absent
  TReportInfo *Find(std::string_view name) const;
  void Remove(std::string_view name);

  // Entries whose group equals the text (ASCII case ignored), in index order.
  std::vector<TReportInfo *> EntriesOfGroup(std::string_view group) const;
  // Appends every analysis name (kinds 2 to 6) the list lacks.
  void AddAnalysisNames(std::vector<std::string> &names) const;
  // Drops from the list every name that has an analysis entry (kinds 2 to 7).
  void RemoveAnalysisNames(std::vector<std::string> &names) const;
  // Orders the entries by the position of their name in the list; names
  // not in it come first, in their present order.
  void SortByList(const std::vector<std::string> &names);

  std::string FilePath() const;
  void Load() { LoadFromFile(FilePath()); }
  // A missing file adds nothing. Raises EReportIndexError for a file that
  // cannot be read or whose section lacks a name or has an unknown type.
  void LoadFromFile(const std::string &path);
  void SaveToFile(const std::string &path) const;
  // The file's bytes as SaveToFile writes them, for a caller that puts
  // several files in place together.
  std::string FileText() const;

private:
  TReportIndexTask *task_;
  std::vector<std::unique_ptr<TReportInfo>> entries_;
};

class TReportHistory {
public:
  explicit TReportHistory(rtl::TDateTime time) : time_(time) {}

  rtl::TDateTime Time() const { return time_; }
  int NameCount() const { return static_cast<int>(names_.size()); }
  const std::string &NameAt(int i) const { return names_.at(static_cast<std::size_t>(i)); }
  // Adds the name unless it is there already (ASCII case ignored).
  void AddName(const std::string &name);
  bool RemoveName(std::string_view name);

private:
  rtl::TDateTime time_;
  std::vector<std::string> names_;
};

class TReportHistories {
public:
  static constexpr int DefaultMaxItems = 7;

  explicit TReportHistories(TReportIndexTask *task) : task_(task) {}
  TReportHistories(const TReportHistories &) = delete;
  TReportHistories &operator=(const TReportHistories &) = delete;

  int MaxItems() const { return maxItems_; }
  // Drops the oldest items beyond n. At least one item is kept, so the
  // item just added never goes at once.
  void SetMaxItems(int n);
  int Count() const { return static_cast<int>(items_.size()); }
  TReportHistory &Item(int i) const { return *items_.at(static_cast<std::size_t>(i)); }

  // The item of exactly that time; with create, a missing one is appended
  // and the oldest items beyond MaxItems are dropped.
  TReportHistory *Find(rtl::TDateTime time, bool create);
  void AddReportTo(rtl::TDateTime time, const std::string &name);
  // Removes the item at i, or every item.
  void Delete(int i);
  void Clear() { items_.clear(); }
  void AddToCurrent(const std::string &name) { AddReportTo(task_->OpenTime(), name); }

  std::string FilePath() const;
  // A missing file reads as empty. Raises EReportIndexError for a file
  // that cannot be read or an item whose time does not read.
  void Load();
  void Save() const;
  // Writes the file only when the items or their limit differ from what
  // was last loaded or saved, or the file was missing: closing a task
  // after opening no report leaves the file alone.
  void SaveIfChanged() const;

private:
  void Trim();
  // The items and the limit as one text, to tell whether they changed.
  std::string Snapshot() const;

  TReportIndexTask *task_;
  int maxItems_ = DefaultMaxItems;
  std::vector<std::unique_ptr<TReportHistory>> items_;
  // Snapshot() as the file holds it; empty while unknown.
  mutable std::string stored_;
};

} // namespace taskmodel

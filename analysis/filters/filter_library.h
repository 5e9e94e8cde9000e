// The task's library of named filter conditions and its filter file.
//
// A filters text is "<filters>" CR LF, one block per filter, each followed
// by CR LF, and "</filters>" (an empty library is an empty text). A block is
// "<filter>", the lines "name=", "group=", "zzexp=", "hzexp=" (only with
// compiled forms) and "rpf=", and "</filter>". A value that holds a line
// break, begins with a double quote or has blanks at its ends is written in
// double quotes with inner quotes doubled, so every value reads back as it
// was; plain values stay plain, as older readers expect. The reader takes a
// quoted value whole, across lines, so nothing inside it is taken for a key
// or a closing tag.
//
// The older file ("Filter.sys") is one ";" name=value text: filterCount,
// then filter0, filter1, ... each a nested text of name, rpf and exp (exp
// again nested: zzexp, hzexp). It is read once, when the new file is
// missing, and the new file is written at once.
//
// Life cycle: the task owns one library (a task attachment made at program
// start); it loads at every opening and is written only when the filter
// manager is confirmed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "taskmodel/task/task_attachments.h"

namespace taskmodel {
class TTask;
}

namespace analysis {

// Raised when a block has no closing line; opening a task reads the file
// up to there and names the damage (TTaskFilters::DamageNote).
inline constexpr const char *FilterBlockEofText = "Eof";

class TFilter2 {
public:
  std::string name;
  std::string group; // group names separated by "\"; empty: the default group
  std::string zzexp; // the condition as written
  std::string hzexp; // its compiled form; empty when it does not compile
  std::string rpf;   // the report it belongs to

  void Assign(const TFilter2 &source) { *this = source; }
  std::string BlockText(bool withCompiled) const;
  void ParseText(const std::string &block);
};

class TFilters2 {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFilter2 &Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  // Appends unless that very object is in the list already; names are not
  // checked. Returns 0.
  int Add(std::unique_ptr<TFilter2> filter);
  TFilter2 &AddNew(const std::string &name, const std::string &condition);
  // First exact (case-sensitive) match, or -1.
  int IndexOfName(const std::string &name) const;
  int IndexOf(const TFilter2 *filter) const;
  // -1 does nothing.
  void Delete(int index);
  void Clear() { items_.clear(); }

  std::string FiltersText(bool withCompiled) const;
  // Clears the list and reads every block; a block without its closing
  // line raises FilterBlockEofText, keeping the filters read before it.
  void ParseFiltersText(const std::string &text);
  // Replaces the file (temporary file, then rename); raises "can not create
  // file :" + name and leaves the old file.
  void SaveToFile(const std::string &fileName, bool withCompiled) const;
  // A missing file leaves the list as it is.
  void LoadFromFile(const std::string &fileName);
  // Appends the filters of an older file; a missing file adds nothing.
  void LoadOldFile(const std::string &fileName);

private:
  std::vector<std::unique_ptr<TFilter2>> items_;
};

// "过滤条件文件<path>已损坏，只读入了其中完整的<n>个过滤条件。"
std::string FilterFileDamagedText(const std::string &path, int kept);

// Reads the filter file into the list; without one, converts the older
// file and writes the filter file at once. Gives FilterFileDamagedText for
// a filter file with a block cut short, else empty. Both programs open a
// task's filters through here.
std::string LoadFilterFiles(TFilters2 &filters, const std::string &filter2Path,
                            const std::string &filterPath);

// The library as a task attachment.
class TTaskFilters : public taskmodel::TTaskAttachment {
public:
  static constexpr const char *kAttachmentName = "filters";
  std::string Name() const override { return kAttachmentName; }
  void Clear() override { Filters.Clear(); }
  // Reads the filter file; without one, converts the older file and writes
  // the new one at once.
  void Load(taskmodel::TTask &task) override;
  // The damage the last Load found: FilterFileDamagedText for a filter
  // file with a block cut short; empty when the file was sound.
  const std::string &DamageNote() const { return damage_; }

  TFilters2 Filters;

private:
  std::string damage_;
};

// The task's library (made on first use for a task opened before the
// attachment was registered).
TFilters2 &TaskFilters(taskmodel::TTask &task);
// Writes the task's library to its filter file with compiled forms.
void SaveTaskFilters(taskmodel::TTask &task);
// Every task opened afterwards gets a library; once per program.
void InstallFilterLibrary();

} // namespace analysis

// TStringMap: the system's name=value map, and the form of settings files,
// option and property texts and protocol texts.
//
// Invariants: names are unique, never empty and compared ignoring ASCII case
// (the system-wide name order of gbk::CompareText); while sorted (the
// default) the entries are kept in that order, else in the order they were
// added. Values are stored as given, nothing trimmed. The separators are
// fixed at creation.
//
// Text form (BuildText / ParseText): entries name + pair separator + value,
// the line separator between entries and none after the last. A value that
// holds the line separator or a double quote is written quoted with inner
// quotes doubled; a value that merely holds the pair separator is not
// (reading takes the first pair separator as the end of the name). Parsing
// follows the name=value text rules (common/text/name_value_text.h) and merges
// into what the map holds.
//
// Life cycle: the owner creates the map, fills it (ParseText, LoadFromFile,
// SetValue), reads it, may write it back, and frees it. The modified flag is
// set by every change and cleared by LoadFromStream. A map created
// thread-safe guards its entries with its own recursive lock; GetCount,
// NameAt and ValueAt do not lock, so a walk by index is bracketed with
// Lock / Unlock.
#pragma once

#include "platform/rtl/object.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtl {
class TStream;
}

namespace common {

class TStringMap : public rtl::TObject {
public:
  explicit TStringMap(std::string lineSeparator = "\r\n", std::string pairSeparator = "=",
                      bool threadSafe = false);
  ~TStringMap() override;
  TStringMap(const TStringMap &) = delete;
  TStringMap &operator=(const TStringMap &) = delete;

  void Lock() const;
  void Unlock() const;

  std::string ValueOf(std::string_view name, std::string_view def = {}) const;
  int IntValueOf(std::string_view name, int def) const;
  // "true" / "false" in any case; anything else gives the default.
  bool BoolValueOf(std::string_view name, bool def) const;
  double FloatValueOf(std::string_view name, double def) const;
  bool HasName(std::string_view name) const;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  // 0-based; a bad index raises the string list's index error.
  const std::string &NameAt(int index) const;
  const std::string &ValueAt(int index) const;

  // Adds or replaces; returns the old value (empty when new). An empty name
  // is ignored.
  std::string SetValue(std::string_view name, std::string_view value);
  // Returns the old value as an integer, 0 when missing or not a number.
  int SetIntValue(std::string_view name, int value);
  // Returns whether the old value was exactly "true".
  bool SetBoolValue(std::string_view name, bool value);
  // Removes the entry and returns its value; empty when missing.
  std::string TakeValue(std::string_view name);
  void Clear();
  // Sets every entry of the other map into this one, in the other's order.
  void MergeFrom(const TStringMap &other);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);

  void ParseText(std::string_view text);
  std::string BuildText() const;
  // Like BuildText joined with `separator` (the line separator when empty),
  // leaving out entries with an empty value when skipEmpty is set.
  std::string JoinEntries(bool skipEmpty, std::string_view separator) const;

  // Merges every byte from the stream's position to its end, then clears
  // the modified flag.
  void LoadFromStream(rtl::TStream &stream);
  // Raises the file-open error when the file cannot be opened.
  void LoadFromFile(const std::string &path);
  void SaveToStream(rtl::TStream &stream) const;
  // Replaces the file atomically; the modified flag stays as it is.
  void SaveToFile(const std::string &path) const;

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  const std::string &LineSeparator() const { return lineSep_; }
  const std::string &PairSeparator() const { return pairSep_; }

private:
  using Entry = std::pair<std::string, std::string>;

  // Index of the name, or -1; `insertAt` is where a new one goes.
  int Locate(std::string_view name, std::size_t &insertAt) const;
  std::string SetValueLocked(std::string_view name, std::string_view value);
  std::string Join(bool skipEmpty, std::string_view separator) const;

  std::vector<Entry> entries_;
  std::unique_ptr<std::recursive_mutex> lock_;
  std::string lineSep_;
  std::string pairSep_;
  bool sorted_ = true;
  bool modified_ = false;
};

} // namespace common

// TStyleExpSequence: for one kind of style expression of a report's cells
// (background colour, font colour, visibility, text visibility), which
// target cell's expression reads which source cells, so that a changed
// cell repaints exactly the cells whose style depends on it.
//
// Text form, kept in the report's extended properties: entries joined by
// ";", each "TARGET=REPORT->CELL,REPORT->CELL"; no separator after the
// last entry or source. Entries without sources are not written.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

// Keys of the four sequences in a report's extended properties.
inline constexpr const char *BkExpSequenceKey = "bkExpSequence";
inline constexpr const char *FontColorExpSequenceKey = "fontColorExpSequence";
inline constexpr const char *NotVisibleExpSequenceKey = "notVisibleExpSequence";
inline constexpr const char *NotVisibleTextExpSequenceKey = "notVisibleTextExpSequence";
// The four keys in the order of TReport::StyleSequences.
inline constexpr std::array<const char *, 4> StyleSequenceKeys = {
    BkExpSequenceKey, FontColorExpSequenceKey, NotVisibleExpSequenceKey,
    NotVisibleTextExpSequenceKey};

class TStyleExpSequence {
public:
  // Replaces every entry by those of the text; pieces without "=" are
  // passed over.
  void SetText(std::string_view text);
  std::string GetText() const;
  int Count() const { return static_cast<int>(entries_.size()); }
  // Empty outside the entries.
  std::string Targets(int index) const;
  // nullptr outside the entries.
  const std::vector<std::string> *Sources(int index) const;
  // Entry `index` reads the cell (compared without regard to case).
  bool ReadsCell(int index, std::string_view name) const;
  // The targets whose entries read the changed cell; a name without "->"
  // is taken as a cell of `report`.
  std::vector<std::string> TargetsReading(std::string_view report, std::string_view cell) const;
  // The target's entry reads these cells from now on (it is added at the
  // end when new); no sources removes it. Targets compare without regard
  // to case.
  void SetEntry(std::string_view target, std::vector<std::string> sources);

private:
  struct Entry {
    std::string Target;
    std::vector<std::string> Sources;
  };
  std::vector<Entry> entries_;
};

} // namespace taskmodel

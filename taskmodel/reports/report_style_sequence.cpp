/*
 * Records which source cells the style expressions of target cells read, and answers the reverse
 * question when a cell changes. SetText and GetText convert between the stored text and the
 * entries, and SetEntry changes one target. Lookups go through the entries in order and compare
 * names without regard to case.
 */
#include "taskmodel/reports/report_style_sequence.h"

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"

namespace taskmodel {

void TStyleExpSequence::SetText(std::string_view text) {
  entries_.clear();
  for (const std::string &piece : common::SplitToArray(text, ";")) {
    const std::size_t eq = piece.find('=');
    // Splits at the first "=": "A1=R->X,R->Y" becomes target "A1" with sources "R->X" and "R->Y".
    if (eq == std::string::npos)
      continue;
    Entry entry;
    entry.Target = piece.substr(0, eq);
    entry.Sources = common::SplitToArray(std::string_view(piece).substr(eq + 1), ",");
    entries_.push_back(std::move(entry));
  }
}

std::string TStyleExpSequence::GetText() const {
  std::string text;
  for (const Entry &entry : entries_) {
    // Entries with an empty target or no non-empty source are left out, so text that is read and
    // written back may come out shorter.
    if (entry.Target.empty())
      continue;
    std::string sources;
    for (const std::string &source : entry.Sources)
      if (!source.empty())
        sources += (sources.empty() ? "" : ",") + source;
    if (!sources.empty())
      text += (text.empty() ? "" : ";") + entry.Target + "=" + sources;
  }
  return text;
}

std::string TStyleExpSequence::Targets(int index) const {
  return index >= 0 && index < Count() ? entries_[static_cast<std::size_t>(index)].Target
                                       : std::string();
}

const std::vector<std::string> *TStyleExpSequence::Sources(int index) const {
  return index >= 0 && index < Count() ? &entries_[static_cast<std::size_t>(index)].Sources
                                       : nullptr;
}

// The whole source name is compared, so `name` needs the "REPORT->CELL" form in which sources are
// stored.
bool TStyleExpSequence::ReadsCell(int index, std::string_view name) const {
  const std::vector<std::string> *sources = Sources(index);
  if (!sources)
    return false;
  for (const std::string &source : *sources)
    if (gbk::SameText(source, name))
      return true;
  return false;
}

std::vector<std::string> TStyleExpSequence::TargetsReading(std::string_view report,
                                                           std::string_view cell) const {
  std::string name(cell);
  // For report "R1", cell "B2" is looked up as "R1->B2"; "R2->B2" is used as given.
  if (name.find("->") == std::string::npos)
    name = std::string(report) + "->" + name;
  name = gbk::UpperCase(name);
  std::vector<std::string> targets;
  // A target that has several entries reading the cell is returned once for each.
  for (int i = 0; i < Count(); ++i)
    if (ReadsCell(i, name))
      targets.push_back(Targets(i));
  return targets;
}

void TStyleExpSequence::SetEntry(std::string_view target, std::vector<std::string> sources) {
  auto found = entries_.begin();
  while (found != entries_.end() && !gbk::SameText(found->Target, target))
    ++found;
  if (sources.empty()) {
    if (found != entries_.end())
      entries_.erase(found);
    return;
  }
  if (found == entries_.end())
    found = entries_.insert(entries_.end(), Entry{std::string(target), {}});
  found->Sources = std::move(sources);
}

} // namespace taskmodel

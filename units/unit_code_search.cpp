/*
 * Collects the unit codes of one period from the unit table and narrows them to those that begin
 * with a typed text. The filter works on the loaded list alone and does not touch the table.
 */
#include "units/codes/unit_code_search.h"

#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "units/record_helpers.h"

namespace units {

std::vector<std::string> LoadUnitCodes(taskmodel::TRpDataset &unitTable, const std::string &bbq) {
  std::vector<std::string> codes;
  taskmodel::TRpPositionScope keep(unitTable, taskmodel::MainIndexTag);
  const std::string key = PadBbqKey(bbq);
  for (bool found = SeekRecordKey(unitTable, key); found; found = unitTable.SeekNext(key))
    codes.push_back(unitTable.GetFieldText("USERID"));
  return codes;
}

std::vector<std::string> MatchUnitCodes(const std::vector<std::string> &codes,
                                        const std::string &text) {
  std::vector<std::string> matches;
  for (const std::string &code : codes) {
    if (static_cast<int>(matches.size()) >= MaxUnitCodeMatches)
      break;
    // A code shorter than the text does not match; an empty text matches every code.
    if (code.compare(0, text.size(), text) == 0)
      matches.push_back(code);
  }
  // One match thus gives a list of seven entries.
  if (matches.size() == 1)
    matches.insert(matches.end(), SingleMatchPadding, " ");
  return matches;
}

} // namespace units

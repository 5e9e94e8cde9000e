// Taking units from the report data into the unit list: every record of
// the unit report's table in one period becomes a unit of the list (code,
// parent, name, type and, from chosen character cells, telephone, fax and
// e-mail), new units raising their parent's due count.
//
// Units are sought in the list by their code padded to the list's code
// width, so units already there are found whatever the task's code width;
// a unit whose code or parent code is wider than the list's is left out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"

namespace units {

class TUserList;

// A character cell offered for the contact fields.
struct TContactCell {
  std::string Title;
  std::string Field;
};
// The unit report's character cells in cell order.
std::vector<TContactCell> ContactCellChoices(const taskmodel::TReport &unitReport);
enum class TContactKind { Telephone, Fax, Email };
// The first cell whose title holds one of the kind's words (any case);
// -1 when none does.
int PresetContactCell(const std::vector<TContactCell> &cells, TContactKind kind);

struct TExtractOptions {
  bool Overwrite = true;
  // Only units whose parent is the own unit.
  bool OnlyDirectChildren = false;
  std::string OwnCode;
  // Field names of the chosen cells; empty: not copied.
  std::string TelField, FaxField, MailField;
};

// Writes the period's units into the list; `next` runs before each record
// and stops the walk by answering false (units written so far stay). A
// unit that cannot be written is left out and the walk goes on. The
// number of units written.
int ExtractUnits(TUserList &list, taskmodel::TRpDataset &unitTable, const std::string &bbq,
                 const TExtractOptions &options, const std::function<bool()> &next = {});

// The summary unit's due count goes up by one (1 when it was no number).
void RaiseParentDue(TUserList &list, const std::string &parentCode);

} // namespace units

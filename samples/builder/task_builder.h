// Small task folders made through the system's own writers: the task file,
// report files with cells, formulas and checks, code groups, and the report
// tables holding a few units' returns for a few periods. Tests build the
// tasks they need from a description; the demo task that `make run` opens
// is one such description (DemoTask), written by the samples' generator.
//
// A report here is one column of labels and one of data cells (or more,
// valueColumns): row 1 holds the caption, row r + 2 the label and data
// cell "B<r + 2>" of rows[r]; a
// variable-length report holds its labels in row 2 and its data row in
// row 3.
// The first report of a task is its unit list; its first row is the unit
// name. Formulas and checks are compiled by the formula compiler on the
// built task, so the files hold both their source and compiled forms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/period_codes.h"

namespace samples::builder {

struct BuiltCell {
  std::string label;
  std::uint8_t type = taskmodel::dtNumeric;
  int len = 14;
  int dec = 2;
  std::string formula;   // source, on this report's cells
  std::string codeGroup; // a code cell of that group
  std::string title;     // the cell's alternative title (DBFieldName)
};

struct BuiltCheck {
  std::string formula;     // a comparison that holds for sound data
  std::string note;        // shown when it fails
  std::string tag;         // "SH" and 8 digits: the check takes notes
  bool reasonable = false; // a reasonableness check (level 0)
};

struct BuiltReport {
  std::string name;
  std::string caption;
  std::uint8_t kind = taskmodel::rkFixed;
  std::vector<BuiltCell> rows;
  std::vector<BuiltCheck> checks;
  // A fixed report may end with a row whose blank label A<n> shows the rows
  // of this variable-length report, `linkRows` at a time (0: as many as
  // fit).
  std::string linkTo;
  int linkRows = 0;
  // A variable-length report's aux key cells (its "AuxIndex" order).
  std::string auxKeyCells;
  // The report takes part in totals, and so do its numeric cells.
  bool autoSum = false;
  // A fixed report's data cells per row: each row's cell repeated in the
  // columns right of the first (values and ids row by row).
  int valueColumns = 1;
  // A variable-length report's code cell, the key of its rows ("A3").
  std::string codeCell;
  // With autoSum, also its computed cells (those with a formula); off,
  // they are calculated from the totalled cells instead.
  bool sumComputedCells = true;
};

struct BuiltCode {
  std::string code;
  std::string caption;
};

// A segment-form group; codes as "<code>\t<caption>" lines.
struct BuiltCodeGroup {
  std::string name;
  std::vector<int> segments;
  std::vector<BuiltCode> codes;
};

struct BuiltUnit {
  std::string code;
  std::string name;
  std::string parent;      // empty at the top of the tree
  std::string btype = "0"; // "9" for a summary unit
};

// The values of a unit's return on a fixed report, one text per data cell
// in row order; an empty list leaves the report without a record.
using BuiltValues = std::function<std::vector<std::string>(
    const BuiltReport &report, const BuiltUnit &unit, const std::string &bbq)>;

// The rows of a unit's variable-length table, one text per data cell each.
using BuiltRows = std::function<std::vector<std::vector<std::string>>(
    const BuiltReport &report, const BuiltUnit &unit, const std::string &bbq)>;

struct BuiltTask {
  std::string name;
  std::string caption;
  int bbqKind = taskmodel::Pro_Type_month;
  std::vector<BuiltReport> reports; // the first is the unit list
  std::vector<BuiltCodeGroup> codeGroups;
  std::vector<BuiltUnit> units;
  std::vector<std::string> periods;
  BuiltValues values;
  BuiltRows planarRows;
  // Also the task's list of reporting units "userlist\userlist.dbf" of
  // `units` (WriteUserList).
  bool userList = false;
};

// The name of the data cell of rows[row]: "B<row + 2>".
std::string BuiltCellName(int row);

// Writes "<parent>/<name>.QRP" (replacing what is there) and returns it.
std::filesystem::path BuildTask(const std::filesystem::path &parent, const BuiltTask &task);

// Gives the task's registration its identity and the installation's own
// unit, as registering it does, so that the runtime opens it without
// asking for them.
void RegisterOwnUnit(const std::filesystem::path &folder, const BuiltUnit &unit);

// Writes the units, in their order, as the unit list table at the path
// (created afresh): the top of the tree gets the parent code "--", names
// and types as given, contact fields "<code>@units" for the e-mail.
void WriteUserList(const std::filesystem::path &file, const std::vector<BuiltUnit> &units,
                   int codeWidth = 18);

// A county tax bureau's monthly returns: a unit list (with the count cell
// "户数"), a balance sheet, an income statement and a tax report with an
// industry code, all marked for totals, 3 district offices over 10
// enterprises each, and two months of data in which every check holds and
// every district's return is the total of its enterprises'.
BuiltTask DemoTask();

} // namespace samples::builder

// Saved rounding-balance results of a unit, loaded later instead of a new
// balance.
//
// Two kinds of file. The unit file "<data set folder><period><unit><type>.bdf"
// holds the balance values of every data report (taskmodel's
// WriteBalanceValues). Reports without tables (analysis reports) that take
// part keep one file each, "aBalaceData\<period>\<unit><type>\<report>.bdf"
// in the task folder: the signature, the report's structure hash and, per
// data cell in data-cell order, its identifier and its balanced text, each
// text counted (32-bit length, then GBK bytes; lengths above 65535 are
// refused both ways). Files are kept per unit, so saving one unit never
// changes what another loads; the older per-period file
// "aBalaceData\<period>\<report>.bdf" is still read when a unit has none.
//
// A variable-length data report that takes part keeps the unit's rows as
// the balance state shows them in the table
// "aBalaceData\<period>\<unit><type>\<report>.dbf" (the report's fields);
// the older per-period table
// "aBalaceData\<period>\<report>.dbf" is still read for the rows it holds
// of the unit (its rows of another unit are never shown).
//
// Loading checks each file: a file that is missing, foreign or unreadable
// is balanced anew; a file of another structure is loaded or balanced anew
// as the user answers. Files are written whole (temporary file, rename;
// a table through the engine's journal, so that another program holding
// it reads the new rows and a stop leaves the old table or the new one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "totals/balance/balance_reports.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace totals {

inline constexpr const char *BalanceDataSignature = "{17F40FBC-2BFE-462E-B8DA-133D6D542DC7}";
inline constexpr const char *BalanceDataFolder = "aBalaceData";
inline constexpr const char *StringTooLongText = "string too long!";
inline constexpr const char *StructureMismatchText =
    "的数据结构与保存的舍位平衡数据不符,是否继续装入?";
inline constexpr const char *BalanceUnitNameText =
    "报表户代码\"%s\"不能用作文件名，舍位平衡结果没有保存！";

// The unit file of the current unit in the current data set; whether it
// exists (never for a unit code that cannot be a file name).
std::string UnitBalanceResultFile(const taskmodel::TTask &task);
bool UnitBalanceResultExists(const taskmodel::TTask &task);
// The per-unit file of a report of the current unit, and the older
// per-period file (".dbf" for a variable-length report, else ".bdf"). A
// unit code that cannot be a file name is refused with
// BalanceUnitNameText.
std::string BalanceDataFile(const taskmodel::TTask &task, const taskmodel::TReport &report);
std::string PeriodBalanceDataFile(const taskmodel::TTask &task, const taskmodel::TReport &report);

// The reports without tables that take part in the balance state.
std::vector<taskmodel::TReport *> BalanceItems(taskmodel::TTask &task);

// The file bytes of a report: its cells' balanced values (or their values
// when the report does not take part).
std::string BalanceDataBytes(taskmodel::TReport &report);

struct TBalanceDataContent {
  bool Usable = false; // the signature and every count read
  std::string Structure;
  std::vector<std::pair<std::int32_t, std::string>> Cells;
};
TBalanceDataContent ParseBalanceData(std::string_view bytes);

// Saves the unit file (data reports), the files of the balance items and
// the tables of the variable-length reports in the balance state.
void SaveBalanceResult(calc::TTaskCalc &calc);

// What to do with a report whose saved structure differs: load it anyway
// (true) or balance it anew; `askAgain` may be cleared to keep the answer
// for the following reports.
using TStructureMismatchAsk = std::function<bool(const std::string &report, bool &askAgain)>;

// Reads the unit file into the data reports; false when there is none.
bool ReadBalanceResult(taskmodel::TTask &task);
// Loads the items' files and the variable-length reports' tables; every
// report not loaded is balanced anew, all in one run at the end (`anew`,
// when given, lists them).
TBalanceOutcome LoadBalanceData(calc::TTaskCalc &calc, const TStructureMismatchAsk &ask,
                                std::vector<taskmodel::TReport *> *anew = nullptr);

// The items balanced after the data reports (the balance state's second
// part).
TBalanceOutcome RoundBalanceAnalysisReports(calc::TTaskCalc &calc);

} // namespace totals

/*
 * Keeps the balance result of the task's current unit on disk and puts it back into the reports.
 * Saving builds the bytes and rows of every report in memory before it writes; loading takes each
 * report's own file, then the older per-period one, and gathers the refused reports for one new
 * balance at the end. Reports without tables go through a counted byte format, variable-length
 * ones through tables of rows. Every path is derived from the period, unit and type in the task
 * context, so these must be current before a call.
 */
#include "totals/balance/balance_saved.h"

#include "calc/task/task_calc.h"
#include "common/archive/entry_name.h"
#include "common/files/file_texts.h"
#include "common/files/temp_folders.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/engine_error.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_balance_values.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "totals/balance/balance_reports.h"

namespace totals {

namespace {

// Shared by the writer and the reader, so a text that could be saved is never refused for its
// length on loading.
constexpr std::int32_t kMaxCountedText = 65535;

// Lowest byte first: 258 becomes 02 01 00 00. The value is made unsigned before shifting, so -1
// gives four FF bytes and reads back as -1.
void PutInt32(std::string &bytes, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// "abc" becomes 03 00 00 00 followed by its three bytes; an empty text is just four zero bytes.
// The length is tested before anything is appended, so a refusal leaves `bytes` as they were.
void PutCountedText(std::string &bytes, const std::string &text) {
  if (text.size() > static_cast<std::size_t>(kMaxCountedText))
    throw rtl::Exception(StringTooLongText);
  PutInt32(bytes, static_cast<std::int32_t>(text.size()));
  bytes += text;
}

// Reads the saved bytes from the front; a count that cannot be met or is
// too long fails the whole read.
class TCountedReader {
public:
  explicit TCountedReader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ >= bytes_.size(); }
  bool Int32(std::int32_t &value) {
    // The subtraction cannot wrap: `at_` only moves past bytes already found to be there, so it
    // never exceeds the size.
    if (bytes_.size() - at_ < 4)
      return false;
    std::uint32_t v = 0;
    // The cast to unsigned char comes first; a byte of 0x80 or more in a signed char would
    // otherwise be sign-extended and set all the higher bits.
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    value = static_cast<std::int32_t>(v);
    return true;
  }
  // `countRequired`: the text must have its count (a cell's value after
  // its identifier); else a file that ends here reads an empty text.
  bool Text(std::string &text, bool countRequired = false) {
    text.clear();
    std::int32_t length = 0;
    // A failed Int32 does not move `at_`, so AtEnd tells a file that stops exactly here from one
    // with 1 to 3 stray bytes, which fails in either mode.
    if (!Int32(length))
      return !countRequired && AtEnd();
    // A zero or negative count consumes its four bytes and reads as an empty text. It also keeps
    // negative lengths away from the unsigned casts below.
    if (length < 1)
      return true;
    if (length > kMaxCountedText || bytes_.size() - at_ < static_cast<std::size_t>(length))
      return false;
    text.assign(bytes_.substr(at_, static_cast<std::size_t>(length)));
    at_ += static_cast<std::size_t>(length);
    return true;
  }

private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Joins period, unit and type without separators and tests the joined name as a whole, since it
// serves as one file or folder name. Throws when it is refused, so the path functions built on it
// throw too.
std::string UnitFolderName(const taskmodel::TTask &task) {
  const taskmodel::TTaskContext &c = task.Context();
  const std::string name = c.CurrentBbq + c.CurrentUnitId + c.CurrentBtype;
  if (!common::IsPlainName(name))
    throw rtl::Exception(sheet::model::FillPlaceholders(BalanceUnitNameText, {c.CurrentUnitId}));
  return name;
}

// The period is tested on its own because it is a folder level of its own here. The result ends in
// a backslash, which callers rely on when they append names.
std::string PeriodFolder(const taskmodel::TTask &task) {
  const std::string period = task.Context().CurrentBbq;
  if (!common::IsPlainName(period))
    throw rtl::Exception(sheet::model::FillPlaceholders(BalanceUnitNameText, {period}));
  return task.Paths().TaskFolder() + BalanceDataFolder + "\\" + period + "\\";
}

// Saving and loading the unit file both take their reports from here, in the task's order, so the
// two sides work on the same list. Names that resolve to no report are skipped.
std::vector<taskmodel::TReport *> DataReportsOf(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
      reports.push_back(report);
  return reports;
}

} // namespace

std::string UnitBalanceResultFile(const taskmodel::TTask &task) {
  return task.Paths().DataSetPath() + UnitFolderName(task) + ".bdf";
}

bool UnitBalanceResultExists(const taskmodel::TTask &task) {
  const taskmodel::TTaskContext &c = task.Context();
  // The name is tested before the path is built; UnitFolderName would throw for a refused name,
  // while this query has to answer false.
  return common::IsPlainName(c.CurrentBbq + c.CurrentUnitId + c.CurrentBtype) &&
         fs::FileExists(UnitBalanceResultFile(task));
}

std::string BalanceDataFile(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  return PeriodFolder(task) + UnitFolderName(task) + "\\" + report.Name +
         (report.IsPlanar() ? ".dbf" : ".bdf");
}

std::string PeriodBalanceDataFile(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  return PeriodFolder(task) + report.Name + (report.IsPlanar() ? ".dbf" : ".bdf");
}

std::vector<taskmodel::TReport *> BalanceItems(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> items;
  for (int i = 0; i < task.OtherReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.OtherReports.Name(i));
    if (report && report->IsBalancing() && !report->IsPlanar())
      items.push_back(report);
  }
  return items;
}

std::string BalanceDataBytes(taskmodel::TReport &report) {
  std::string bytes;
  PutCountedText(bytes, BalanceDataSignature);
  PutCountedText(bytes, report.StructureHash());
  // No cell count is written; the reader takes pairs until the bytes end. The identifier precedes
  // each text because loading matches cells by it, not by position.
  for (taskmodel::TDataCell *cell : report.DataCells) {
    PutInt32(bytes, cell->Id);
    PutCountedText(bytes, taskmodel::BalanceValueText(*cell));
  }
  return bytes;
}

TBalanceDataContent ParseBalanceData(std::string_view bytes) {
  // `Usable` is set last, so a read that stops early returns it false although Structure and Cells
  // may already be partly filled. Callers must test it before using either.
  TBalanceDataContent content;
  TCountedReader reader(bytes);
  std::string signature;
  if (!reader.Text(signature) || signature != BalanceDataSignature ||
      !reader.Text(content.Structure))
    return content;
  while (!reader.AtEnd()) {
    std::int32_t id = 0;
    std::string text;
    // The count is required here, so a file cut off right after an identifier is refused instead
    // of giving that cell an empty value.
    if (!reader.Int32(id) || !reader.Text(text, true))
      return content;
    content.Cells.emplace_back(id, std::move(text));
  }
  content.Usable = true;
  return content;
}

namespace {

// The variable-length data reports in the balance state.
std::vector<taskmodel::TReport *> PlanarBalanceItems(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> items;
  for (taskmodel::TReport *report : BalancedPlanarReports(task))
    if (report->IsBalancing())
      items.push_back(report);
  return items;
}

// Builds the report's table structure and returns its fields only; the tags are dropped. Writing
// and the check of a saved table both use it, so they compare like with like.
std::vector<xbase::FieldDef> PlanarFields(calc::TTaskCalc &calc, const taskmodel::TReport &report) {
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  taskmodel::BuildReportStructure(report, calc.Tables().Options(), fields, tags);
  return fields;
}

// Writes the rows as the table at `path`, whole: a new file is made empty
// first, then every table's records are swapped in through the engine's
// journal (another program holding it reads the new rows through its
// handles; a stop leaves the old rows or the new ones).
void WriteBalanceTable(calc::TTaskCalc &calc, const taskmodel::TReport &report,
                       const std::string &path, const std::vector<TShownRow> &rows) {
  const std::vector<xbase::FieldDef> fields = PlanarFields(calc, report);
  // The rows are laid out in a private table first, by the fields' types.
  xbase::Code4 engine;
  const std::string scratch = common::NewTempFileName(".dbf");
  // Declared before `laid`, so it is destroyed after it: the private table is gone before its
  // files are deleted, also when an exception leaves the function.
  struct TScratchGone {
    const std::string &path;
    ~TScratchGone() { taskmodel::DeleteTableFiles(path); }
  } gone{scratch};
  taskmodel::TRpDataset laid(engine);
  laid.TableName = scratch;
  laid.FieldDefs = fields;
  laid.CreateTable();
  AppendShownRows(rows, laid);
  fs::ForceDirectories(path.substr(0, path.rfind('\\')));
  if (!fs::FileExists(path)) {
    std::unique_ptr<xbase::Data4> made = xbase::Data4::Create(engine, path, fields);
    if (!made)
      xbase::RaisePendingEngineError(engine, xbase::e4create);
    xbase::CheckEngineResult(engine, made->Close());
  }
  taskmodel::ReplaceTableFiles(engine, path, fields, {}, [&laid, &engine](xbase::Data4 &table) {
    // Record numbers start at 1. For each one a new record is started, blanked so that nothing of
    // the previous one remains in the buffer, filled by field and then appended.
    for (long n = 1; n <= laid.RecordCount(); ++n) {
      if (!laid.GotoRecNo(n))
        continue;
      xbase::CheckEngineResult(engine, table.AppendStart(false));
      xbase::CheckEngineResult(engine, table.Blank());
      taskmodel::CopyRecordFields(table, *laid.Handle());
      if (table.Append() != 0)
        xbase::RaisePendingEngineError(engine, xbase::e4append);
    }
  });
}

struct TSavedRows {
  bool Usable = false;  // the file opened (and, an older one, holds the unit's rows)
  bool Matches = false; // its fields are the report's
  std::vector<TShownRow> Rows;
};

// The current unit's rows of a saved table, in record order.
TSavedRows ReadBalanceTable(calc::TTaskCalc &calc, const taskmodel::TReport &report,
                            const std::string &path, bool older) {
  TSavedRows saved;
  if (!fs::FileExists(path))
    return saved;
  const taskmodel::TTaskContext &c = calc.Task().Context();
  try {
    xbase::Code4 engine;
    taskmodel::TRpDataset table(engine);
    table.ReadOnly = true;
    table.OpenFile(path);
    table.SetTag("");
    saved.Matches = taskmodel::TableFieldsMatch(table, PlanarFields(calc, report));
    // A field the table lacks reads as an empty text, so a table of another structure can still be
    // scanned and reported as not matching.
    const auto text = [&table](const char *field) {
      return table.Fields().FieldByName(field) ? rtl::Trim(table.GetFieldText(field))
                                               : std::string();
    };
    for (long n = 1; n <= table.RecordCount(); ++n) {
      // Both sides are trimmed because table fields are padded with blanks. Period and type must
      // be equal exactly; the unit code may differ in case.
      if (!table.GotoRecNo(n) || text(taskmodel::BbqField) != rtl::Trim(c.CurrentBbq) ||
          !rtl::SameText(text(taskmodel::UnitIdField), rtl::Trim(c.CurrentUnitId)) ||
          text(taskmodel::BtypeField) != rtl::Trim(c.CurrentBtype))
        continue;
      TShownRow row;
      for (int i = 0; i < table.Fields().Count(); ++i) {
        const std::string &field = table.Fields().FieldAt(i)->Name();
        row.emplace_back(rtl::UpperCase(field), table.GetFieldText(field));
      }
      saved.Rows.push_back(std::move(row));
    }
  } catch (const std::exception &) {
    // Any failure to open or read drops the rows collected so far and returns an unusable result,
    // which makes the caller balance the report anew.
    return {};
  }
  // A per-unit table without rows is a valid saved state. The older table is shared by the
  // period's units, so finding no row there only means that this unit has nothing saved in it.
  saved.Usable = !older || !saved.Rows.empty();
  return saved;
}

} // namespace

void SaveBalanceResult(calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  const std::vector<taskmodel::TReport *> items = BalanceItems(task);
  const std::vector<taskmodel::TReport *> planars = PlanarBalanceItems(task);
  std::vector<TShownRow> rows;
  // The first report stands for all of them: if it has no rows to show, every variable-length
  // report is balanced before its rows are taken below.
  if (!planars.empty() && !ShownBalancedRows(task, *planars.front(), rows))
    RebalancePlanarRows(calc, planars);
  // Every file is made before the first is written.
  std::vector<std::pair<std::string, std::string>> files;
  rtl::TMemoryStream unit;
  taskmodel::WriteBalanceValues(DataReportsOf(task), unit);
  files.emplace_back(UnitBalanceResultFile(task), unit.DataString());
  for (taskmodel::TReport *report : items)
    files.emplace_back(BalanceDataFile(task, *report), BalanceDataBytes(*report));
  std::vector<std::pair<std::string, std::vector<TShownRow>>> tables;
  for (taskmodel::TReport *report : planars) {
    ShownBalancedRows(task, *report, rows);
    tables.emplace_back(BalanceDataFile(task, *report), std::move(rows));
  }
  for (const auto &[path, bytes] : files) {
    fs::ForceDirectories(path.substr(0, path.rfind('\\')));
    common::SaveFileText(bytes, path);
  }
  // `tables` was filled in the order of `planars`, so one index serves both.
  for (std::size_t i = 0; i < planars.size(); ++i)
    WriteBalanceTable(calc, *planars[i], tables[i].first, tables[i].second);
}

bool ReadBalanceResult(taskmodel::TTask &task) {
  const std::string path = UnitBalanceResultFile(task);
  if (!fs::FileExists(path))
    return false;
  rtl::TMemoryStream stream(common::LoadFileText(path));
  taskmodel::ReadBalanceValues(DataReportsOf(task), stream);
  return true;
}

// The answer in `load` and the flag `askAgain` are shared by both loops. If the first mismatch is
// answered yes and `askAgain` is cleared, later mismatches load without a question, tables
// included. Without an `ask` callback a mismatch counts as no.
TBalanceOutcome LoadBalanceData(calc::TTaskCalc &calc, const TStructureMismatchAsk &ask,
                                std::vector<taskmodel::TReport *> *anewOut) {
  taskmodel::TTask &task = calc.Task();
  std::vector<taskmodel::TReport *> anew;
  bool askAgain = true, load = true;
  for (taskmodel::TReport *report : BalanceItems(task)) {
    std::string path = BalanceDataFile(task, *report);
    // The older file is tried only when the unit has none of its own; one that exists but cannot
    // be read leads to a new balance.
    if (!fs::FileExists(path))
      path = PeriodBalanceDataFile(task, *report);
    const TBalanceDataContent content =
        fs::FileExists(path) ? ParseBalanceData(common::LoadFileText(path)) : TBalanceDataContent{};
    if (!content.Usable) {
      anew.push_back(report);
      continue;
    }
    if (content.Structure != report->StructureHash()) {
      if (askAgain)
        load = ask ? ask(report->Name, askAgain) : false;
      if (!load) {
        anew.push_back(report);
        continue;
      }
    }
    // Old balance texts are cleared first, so a cell the file does not mention does not keep a
    // value from an earlier balance.
    for (taskmodel::TDataCell *cell : report->DataCells)
      cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue, {});
    // Identifiers without a cell in the report are ignored, which matters when a file of another
    // structure is loaded. If an identifier occurs twice, the later text stays.
    for (const auto &[id, text] : content.Cells)
      for (taskmodel::TDataCell *cell : report->DataCells)
        if (cell->Id == id)
          cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue, text);
    report->RecordChanged = true;
  }
  std::vector<taskmodel::TReport *> anewPlanar;
  for (taskmodel::TReport *report : PlanarBalanceItems(task)) {
    TSavedRows saved = ReadBalanceTable(calc, *report, BalanceDataFile(task, *report), false);
    if (!fs::FileExists(BalanceDataFile(task, *report)))
      saved = ReadBalanceTable(calc, *report, PeriodBalanceDataFile(task, *report), true);
    if (saved.Usable && !saved.Matches && askAgain)
      load = ask ? ask(report->Name, askAgain) : false;
    // Once the user has said no and `askAgain` is cleared, `load` stays false and refuses each
    // further mismatch; matching tables are shown whatever the answer was.
    if (!saved.Usable || (!saved.Matches && !load)) {
      anewPlanar.push_back(report);
      continue;
    }
    ShowBalancedRows(task, *report, std::move(saved.Rows));
  }
  // Filled before the new balance runs, with the reports without tables first and the
  // variable-length ones after them.
  if (anewOut) {
    *anewOut = anew;
    anewOut->insert(anewOut->end(), anewPlanar.begin(), anewPlanar.end());
  }
  TBalanceOutcome outcome;
  if (!anew.empty())
    outcome = RunBalanceOnReports(calc, anew, task.Options().NeedBalanceInBalance);
  if (!anewPlanar.empty()) {
    // The second run has its own outcome; its unresolved relations are appended so that the caller
    // sees those of both runs.
    const TBalanceOutcome rows = RebalancePlanarRows(calc, anewPlanar);
    outcome.Unresolved.insert(outcome.Unresolved.end(), rows.Unresolved.begin(),
                              rows.Unresolved.end());
  }
  return outcome;
}

TBalanceOutcome RoundBalanceAnalysisReports(calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  const std::vector<taskmodel::TReport *> items = BalanceItems(task);
  if (items.empty())
    return {};
  return RunBalanceOnReports(calc, items, task.Options().NeedBalanceInBalance);
}

} // namespace totals

/*
 * Keeps the rounding-balance result of the current unit on disk and brings it back. One file holds
 * the values of the data reports; each balancing report that is not planar gets a file of its own
 * with a signature, its structure hash, and cell ids with their value texts. Saving builds the
 * bytes of all files before it writes them. Loading takes the unit file through ReadBalanceResult
 * and the report files through LoadBalanceData, which balances anew the reports it does not load.
 * File names come from the period, unit id and type in the task context, so these must be set
 * before a file is named.
 */
#include "totals/balance_saved.h"

#include "calc/task/task_calc.h"
#include "common/archive/entry_name.h"
#include "common/files/file_texts.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_balance_values.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "totals/balance_reports.h"

namespace totals {

namespace {

// The longest text, in bytes, that the writer accepts and the reader believes. Both sides use it,
// so a text that could be written can also be read back.
constexpr std::int32_t kMaxCountedText = 65535;

// Writes the least significant byte first whatever the machine's own order: 258 goes out as 02 01
// 00 00.
void PutInt32(std::string &bytes, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length is checked before anything is appended, so a refused text leaves the bytes as they
// were, and the cast of the size cannot lose digits.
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
    // The position never passes the end, so this unsigned subtraction cannot wrap round.
    if (bytes_.size() - at_ < 4)
      return false;
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and spoil
    // the higher bytes.
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    value = static_cast<std::int32_t>(v);
    return true;
  }
  // A count of zero or below is an empty text. False comes only from a count above the limit or
  // above the bytes that are left.
  bool Text(std::string &text) {
    text.clear();
    std::int32_t length = 0;
    if (!Int32(length))
      return true; // a file that ends here reads an empty text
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

// The three parts are checked as one joined name, because the result serves both as a file name
// and as a folder name. A name that is not plain throws, with only the unit id in the message.
std::string UnitFolderName(const taskmodel::TTask &task) {
  const taskmodel::TTaskContext &c = task.Context();
  const std::string name = c.CurrentBbq + c.CurrentUnitId + c.CurrentBtype;
  if (!common::IsPlainName(name))
    throw rtl::Exception(sheet::model::FillPlaceholders(BalanceUnitNameText, {c.CurrentUnitId}));
  return name;
}

// The result ends with a backslash, so callers append the next part directly.
std::string PeriodFolder(const taskmodel::TTask &task) {
  const std::string period = task.Context().CurrentBbq;
  if (!common::IsPlainName(period))
    throw rtl::Exception(sheet::model::FillPlaceholders(BalanceUnitNameText, {period}));
  return task.Paths().TaskFolder() + BalanceDataFolder + "\\" + period + "\\";
}

// Names without a file report are skipped; the rest keep the order of the task's list. Saving and
// loading both take their reports from here, so they go through them in the same order.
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

// The name is tested first because UnitBalanceResultFile throws on one that is not plain; here
// such a unit simply has no saved result.
bool UnitBalanceResultExists(const taskmodel::TTask &task) {
  const taskmodel::TTaskContext &c = task.Context();
  return common::IsPlainName(c.CurrentBbq + c.CurrentUnitId + c.CurrentBtype) &&
         fs::FileExists(UnitBalanceResultFile(task));
}

std::string BalanceDataFile(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  return PeriodFolder(task) + UnitFolderName(task) + "\\" + report.Name + ".bdf";
}

// The same report name directly under the period, without the unit folder. LoadBalanceData falls
// back to it; SaveBalanceResult does not write it.
std::string PeriodBalanceDataFile(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  return PeriodFolder(task) + report.Name + ".bdf";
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

// After the two leading texts each cell is its id and its counted text, with no cell count. Id 7
// with the text "12" takes ten bytes: 07 00 00 00, 02 00 00 00, then the two characters.
std::string BalanceDataBytes(taskmodel::TReport &report) {
  std::string bytes;
  PutCountedText(bytes, BalanceDataSignature);
  PutCountedText(bytes, report.StructureHash());
  for (taskmodel::TDataCell *cell : report.DataCells) {
    PutInt32(bytes, cell->Id);
    PutCountedText(bytes, taskmodel::BalanceValueText(*cell));
  }
  return bytes;
}

// Usable is set only after the last byte has been read. Every early return leaves it false even
// though Cells may already hold entries, so callers must test it first.
TBalanceDataContent ParseBalanceData(std::string_view bytes) {
  TBalanceDataContent content;
  TCountedReader reader(bytes);
  std::string signature;
  if (!reader.Text(signature) || signature != BalanceDataSignature ||
      !reader.Text(content.Structure))
    return content;
  while (!reader.AtEnd()) {
    std::int32_t id = 0;
    std::string text;
    // A file that ends right after an id gives that cell an empty text and stays usable. One to
    // three stray bytes at the end make the next id fail, and with it the whole file.
    if (!reader.Int32(id) || !reader.Text(text))
      return content;
    content.Cells.emplace_back(id, std::move(text));
  }
  content.Usable = true;
  return content;
}

void SaveBalanceResult(taskmodel::TTask &task) {
  const std::vector<taskmodel::TReport *> items = BalanceItems(task);
  // Every file is made before the first is written.
  std::vector<std::pair<std::string, std::string>> files;
  rtl::TMemoryStream unit;
  taskmodel::WriteBalanceValues(DataReportsOf(task), unit);
  files.emplace_back(UnitBalanceResultFile(task), unit.DataString());
  for (taskmodel::TReport *report : items)
    files.emplace_back(BalanceDataFile(task, *report), BalanceDataBytes(*report));
  for (const auto &[path, bytes] : files) {
    // The folder is made for each file, since the unit file and the report files are built on
    // different base paths.
    fs::ForceDirectories(path.substr(0, path.rfind('\\')));
    common::SaveFileText(bytes, path);
  }
}

// False means only that there is no file; a unit name that is not plain throws.
bool ReadBalanceResult(taskmodel::TTask &task) {
  const std::string path = UnitBalanceResultFile(task);
  if (!fs::FileExists(path))
    return false;
  rtl::TMemoryStream stream(common::LoadFileText(path));
  taskmodel::ReadBalanceValues(DataReportsOf(task), stream);
  return true;
}

// Reports without a usable file, and those whose changed structure is not accepted, are gathered
// and balanced together at the end. The outcome therefore covers only them, and is the default one
// when every report was loaded. The gathered list is handed to anewOut before that balance runs.
TBalanceOutcome LoadBalanceData(calc::TTaskCalc &calc, const TStructureMismatchAsk &ask,
                                std::vector<taskmodel::TReport *> *anewOut) {
  taskmodel::TTask &task = calc.Task();
  std::vector<taskmodel::TReport *> anew;
  bool askAgain = true, load = true;
  for (taskmodel::TReport *report : BalanceItems(task)) {
    std::string path = BalanceDataFile(task, *report);
    if (!fs::FileExists(path))
      path = PeriodBalanceDataFile(task, *report);
    const TBalanceDataContent content =
        fs::FileExists(path) ? ParseBalanceData(common::LoadFileText(path)) : TBalanceDataContent{};
    if (!content.Usable) {
      anew.push_back(report);
      continue;
    }
    if (content.Structure != report->StructureHash()) {
      // The last answer stays in load. If the first mismatch is answered with "load" and "do not
      // ask again", later mismatches load without a question. With no ask function every mismatch
      // is balanced anew.
      if (askAgain)
        load = ask ? ask(report->Name, askAgain) : false;
      if (!load) {
        anew.push_back(report);
        continue;
      }
    }
    // Old adjustments go first, so a cell the file does not mention ends up without one.
    for (taskmodel::TDataCell *cell : report->DataCells)
      cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue, {});
    // Cells are matched by id, not by position, so a file of another structure can still be
    // applied: ids the report lacks are ignored, and of a repeated id the last text wins.
    for (const auto &[id, text] : content.Cells)
      for (taskmodel::TDataCell *cell : report->DataCells)
        if (cell->Id == id)
          cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue, text);
    report->RecordChanged = true;
  }
  if (anewOut)
    *anewOut = anew;
  if (anew.empty())
    return {};
  return RunBalanceOnReports(calc, anew, task.Options().NeedBalanceInBalance);
}

TBalanceOutcome RoundBalanceAnalysisReports(calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  const std::vector<taskmodel::TReport *> items = BalanceItems(task);
  if (items.empty())
    return {};
  return RunBalanceOnReports(calc, items, task.Options().NeedBalanceInBalance);
}

} // namespace totals

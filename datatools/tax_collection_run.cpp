/*
 * Runs an outside export program and returns the folder it was told to fill.
 * RunTaxCollectionProgram leads: it refuses a read-only login or a missing program before it
 * touches the disk, then remakes the folder beside the working folder, writes a unit list when one
 * is due, and starts the program. The current period of the task context feeds both the index key
 * of the unit list and the third program argument. Failures are raised as exceptions, so a
 * returned folder means the program ended with status 0.
 */
#include "datatools/tax_collection_run.h"

#include <algorithm>

#include "common/system/program_runs.h"
#include "common/system/settings_files.h"
#include "datatools/data_set_copy.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/desktop/desktop_files.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "units/records/record_fields.h"
#include "units/records/record_keys.h"
#include "units/records/record_search.h"
#include "units/registry/work_folders.h"

namespace datatools {

namespace {

std::string PeriodWithoutDashes(std::string period) {
  period.erase(std::remove(period.begin(), period.end(), '-'), period.end());
  return period;
}

// A value as the indicator text writes it: quoted when it holds a quote
// or the separator.
std::string ListTextValue(const std::string &value) {
  if (value.find('"') == std::string::npos && value.find('\t') == std::string::npos)
    return value;
  std::string quoted = "\"";
  // An inner quote is doubled: a"b is written as "a""b".
  for (char c : value)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

} // namespace

std::string TaxCollectionFolder(const std::string &workFolder) {
  std::string folder = workFolder;
  // Trailing separators go first, so that the last one left marks the parent: "D:\app\work\" gives
  // "D:\app\征管数据\". A folder without a separator gives the relative "征管数据\".
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  const std::size_t cut = folder.find_last_of("\\/");
  return (cut == std::string::npos ? std::string() : folder.substr(0, cut + 1)) +
         TaxCollectionFolderName + "\\";
}

std::vector<std::string> TaxCollectionArguments(bool modeJ, const std::string &folder,
                                                const std::string &period) {
  // The program takes its arguments by position; a period "2024-01" is passed as "202401".
  return {modeJ ? "J" : "Z", folder, PeriodWithoutDashes(period)};
}

void WriteUnitListForImport(taskmodel::TTask &task, const std::string &file) {
  const taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  std::vector<const taskmodel::TDataCell *> cells;
  for (const char *caption : {"微机代码", "税务登记识别码"}) {
    // The first cell with the field name wins. Without a report, found stays null, so a missing
    // report raises the same message as a missing cell.
    const taskmodel::TDataCell *found = nullptr;
    if (report)
      for (const taskmodel::TDataCell *cell : report->DataCells)
        if (!found && cell->Extras().DBFieldName == caption)
          found = cell;
    if (!found)
      throw rtl::Exception(std::string("导出单位列表时找不到\"") + caption + "\"表元!");
    cells.push_back(found);
  }
  std::string text;
  // Both cells were found by now, so report cannot be null here.
  for (const taskmodel::TDataCell *cell : cells)
    text += report->Name + "_" + (cell->Owner ? cell->Owner->CellName() : cell->FieldName()) + "\t";
  text += "\r\n";
  const std::string path =
      ReportFolderOf(task, task.DataSetName, task.UnitReportName) + task.UnitReportName + ".dbf";
  xbase::Code4 *engine = task.DataSets().TableEngine();
  // The fallback engine is declared before the table, so it outlives the table that may be using
  // it.
  xbase::Code4 own;
  taskmodel::TRpDataset table(engine ? *engine : own);
  table.OpenFile(path);
  table.SetTag(taskmodel::MainIndexTag);
  const std::string key = units::PadBbqKey(task.Context().CurrentBbq);
  // The index tag must be set before this seek. SeekNext goes on with the same key, so the loop
  // ends after the last record of the current period.
  for (bool found = units::SeekRecordKey(table, key); found; found = table.SeekNext(key)) {
    if (units::GetRecordBtype(table) != "0")
      continue;
    for (const taskmodel::TDataCell *cell : cells)
      text += ListTextValue(rtl::Trim(table.GetFieldText(cell->FieldName()))) + "\t";
    text += "\r\n";
  }
  // The text is complete before the file is touched, so a failure while reading the table leaves
  // an earlier list as it was.
  rtl::SaveFileAtomic(file, text);
}

std::string RunTaxCollectionProgram(taskmodel::TTask &task, bool modeJ) {
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyText);
  const std::string named = common::system::GetSystemConfig().ValueOf(TaxCollectionProgramKey);
  const std::string program = common::system::ResolveSettingPath(named);
  // An unset setting is reported under the default program name, a set one under its resolved
  // path.
  if (named.empty() || !fs::FileExists(program))
    throw rtl::Exception("找不到" +
                         (named.empty() ? std::string(TaxCollectionProgramName) : program));
  const std::string work = units::SystemSetting().Taskdir;
  const std::string folder = TaxCollectionFolder(work);
  // The folder is deleted before it is made, so that files of an earlier run are not imported as
  // results of this one. It must stay after the checks above, which then leave the old data alone
  // when they fail.
  taskmodel::DeletePathSilently(folder);
  fs::ForceDirectories(folder);
  const std::string period = task.Context().CurrentBbq;
  const std::string plain = PeriodWithoutDashes(period);
  // "2024-01" becomes "202401" and ends in "01", so a J run writes the list; "202402" does not.
  // The size test keeps the start position from wrapping round on a shorter text.
  if (modeJ && plain.size() >= 2 && plain.compare(plain.size() - 2, 2, "01") == 0) {
    std::string list = work;
    if (!list.empty() && list.back() != '\\' && list.back() != '/')
      list += "\\";
    WriteUnitListForImport(task, list + UnitListFileName);
  }
  std::vector<std::string> arguments = TaxCollectionArguments(modeJ, folder, period);
  // Only the program gets the native form of the path; the caller gets the folder with its
  // backslashes.
  arguments[1] = fs::ToNative(folder);
  const int status = common::system::RunProgram(fs::ToNative(program), arguments);
  if (status != 0)
    throw rtl::Exception("征管数据导出程序运行失败(退出码" + std::to_string(status) +
                         "),没有导入任何数据!");
  return folder;
}

} // namespace datatools

/*
 * Loads, checks and writes the text files that steer the imports, for an editor that works on the
 * public fields of TMappingFiles. Load fills those fields, the editor changes them, and Save
 * checks each text before it writes that text's file, one file after another. The monthly kind
 * saves the report and CTAIS tables, the other kinds the count settings, and the unit map is saved
 * for both where it is shown. LocalPositions serves both as the parser of the DS value and as
 * Save's check of it.
 */
#include "import/mapping_files.h"

#include <set>

#include "common/files/file_paths.h"
#include "exchange/packages/tax_text.h"
#include "import/ctais_reader.h"
#include "import/unit_code_map.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

std::string JoinMappingLines(const std::vector<std::string> &lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\r\n" : "") + lines[i];
  return text;
}

// A file that gives no text reads as empty, so callers cannot tell it from an empty file.
std::string ReadMappingFile(const std::string &path) {
  const std::optional<std::string> text = fs::ReadFile(path);
  return text ? *text : std::string();
}

} // namespace

std::string TaskKindLetters(const taskmodel::TTask &task) {
  const std::string tag = rtl::UpperCase(rtl::Trim(task.Options().TaskTag));
  return tag.empty() ? exchange::packages::KindLettersOfTitle(task.TaskCaption) : tag;
}

void CheckMayWriteImportSettings(const taskmodel::TTask &task) {
  if (task.IsReadonlyLogin())
    throw rtl::Exception(sheet::model::ReadonlyUserText);
}

std::string TaskResourceFile(const taskmodel::TTask &task, const char *name) {
  return task.Paths().ResourcePath() + "\\" + name;
}

// Lines without "=" are passed over, names match in any letter case, and a later line of the same
// name replaces an earlier one: "Total = 120" sets Total to "120". Values are taken unchecked;
// only the exact text "true" turns ImportAllColumns on.
TCountSettings ReadCountSettings(const std::string &path) {
  TCountSettings settings;
  for (const std::string &line : TextLines(ReadMappingFile(path))) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string name = rtl::Trim(line.substr(0, eq));
    const std::string value = rtl::Trim(line.substr(eq + 1));
    if (rtl::SameText(name, "total"))
      settings.Total = value;
    else if (rtl::SameText(name, "DS"))
      settings.LocalPositions = value;
    else if (rtl::SameText(name, "importAllcols"))
      settings.ImportAllColumns = value == "true";
  }
  return settings;
}

// Walks from comma to comma, with the end of the text standing in for a last comma. For "3,7" it
// reads 3, moves start to 2, reads 7 and stops with start at 4, past the size of 3. The set only
// finds repeats; the result keeps the order of the text, and one bad entry refuses all of it.
std::vector<int> LocalPositions(const std::string &text) {
  std::vector<int> positions;
  std::set<int> seen;
  const std::string trimmed = rtl::Trim(text);
  if (trimmed.empty())
    return positions;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    std::size_t comma = trimmed.find(',', start);
    if (comma == std::string::npos)
      comma = trimmed.size();
    int position = 0;
    if (!rtl::TryDigitsToInt(rtl::Trim(trimmed.substr(start, comma - start)), position, 6) ||
        position < 1 || position > MaxLocalPosition || !seen.insert(position).second)
      throw rtl::Exception(BadLocalPositionsText + text);
    positions.push_back(position);
    start = comma + 1;
  }
  return positions;
}

// The kind is settled once here, so a task tag changed later does not alter what this object shows
// or saves.
TMappingFiles::TMappingFiles(taskmodel::TTask &task)
    : task_(task), monthly_(TaskKindLetters(task).starts_with("KT")) {}

bool TMappingFiles::ShowsUnitMap() const {
  return task_.RegInfo.RegisterType != 1;
}

void TMappingFiles::Load() {
  UnitMap = ReadMappingFile(TaskResourceFile(task_, UnitTableFileName));
  ReportTable = ReadMappingFile(TaskResourceFile(task_, ReportTableFileName));
  Counts = ReadCountSettings(TaskResourceFile(task_, CountSettingsFileName));
  CtaisTable = ReadMappingFile(CtaisReportTablePath());
}

bool TMappingFiles::CheckCtais(std::string &text, const TAskYesNo &ask, int &faultLine) {
  std::vector<std::string> lines = TextLines(rtl::Trim(text));
  std::size_t reference = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = rtl::Trim(lines[i]);
    lines[i] = line;
    if (line.empty())
      continue;
    const std::string number = std::to_string(i + 1);
    const std::size_t gap = line.find_first_of(" \t");
    // A line without a gap that the user accepts stays as it is and does not set the reference
    // length.
    if (gap == std::string::npos) {
      if (!ask("错误:第" + number + "行【" + line + "】中CTAIS表名与Ostrel表名\r\n" +
               "没有用空格或TAB键间隔开！，是否继续？")) {
        faultLine = static_cast<int>(i);
        return false;
      }
      continue;
    }
    const std::string code = line.substr(0, gap);
    // The first code found sets the length for the rest: after "101", the code "1012" has 4 bytes
    // against 3 and raises the question. Lines are trimmed, so no code is empty and 0 can stand
    // for "not set yet".
    if (reference == 0)
      reference = code.size();
    if (code.size() != reference) {
      const char *compare = code.size() < reference ? "】的长度小于" : "】的长度大于";
      if (!ask("错误:第" + number + "行【" + code + compare + std::to_string(reference) +
               ".\r\n是否继续？")) {
        faultLine = static_cast<int>(i);
        return false;
      }
    }
    lines[i] = code + "\t" + rtl::TrimLeft(line.substr(gap));
  }
  text = JoinMappingLines(lines);
  return true;
}

// Files are written as their checks pass, so a fault in the report table leaves a unit map already
// saved in place.
bool TMappingFiles::Save(const TAskYesNo &ask) {
  FaultLine = -1;
  CheckMayWriteImportSettings(task_);
  fs::ForceDirectories(task_.Paths().ResourcePath());
  if (ShowsUnitMap()) {
    // The result is dropped and UnitMap is written as it stands; the call is made for the check
    // alone.
    NormalizeUnitTable(TextLines(UnitMap));
    fs::ReplaceFile(TaskResourceFile(task_, UnitTableFileName), UnitMap);
  }
  if (monthly_) {
    std::vector<std::string> lines = TextLines(rtl::Trim(ReportTable));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines[i] = rtl::Trim(lines[i]);
      // The "->" put in front gives an empty source, so the whole line is split as report names:
      // "R1+R2" yields R1 and R2.
      for (const std::string &name : SplitMappingLine("->" + lines[i]).Reports)
        if (!taskmodel::FileReportOf(task_, name)) {
          FaultLine = static_cast<int>(i);
          throw rtl::Exception("指定的报表（" + name + "）不存在！");
        }
    }
    ReportTable = JoinMappingLines(lines);
    fs::ReplaceFile(TaskResourceFile(task_, ReportTableFileName), ReportTable);
    // A CTAIS table the check refused is not written.
    std::string ctais = CtaisTable;
    // The check works on a copy, so after a "no" CtaisTable still holds the user's text.
    if (!CheckCtais(ctais, ask, FaultLine))
      return false;
    CtaisTable = ctais;
    fs::ForceDirectories(common::ExtractFilePath(UserCtaisReportTablePath()));
    fs::ReplaceFile(UserCtaisReportTablePath(), CtaisTable);
    return true;
  }
  Counts.Total = rtl::Trim(Counts.Total);
  int total = 0;
  if (!Counts.Total.empty() && !rtl::TryDigitsToInt(Counts.Total, total, 9))
    throw rtl::Exception(BadNumberText);
  // Called only for the exception it raises on a bad list; it must come before the file is
  // written.
  LocalPositions(Counts.LocalPositions);
  std::string text;
  if (!Counts.Total.empty())
    text += "total=" + Counts.Total + "\r\n";
  if (!rtl::Trim(Counts.LocalPositions).empty())
    text += "DS=" + rtl::Trim(Counts.LocalPositions) + "\r\n";
  text += std::string("importAllcols=") + (Counts.ImportAllColumns ? "true" : "false") + "\r\n";
  fs::ReplaceFile(TaskResourceFile(task_, CountSettingsFileName), text);
  return true;
}

} // namespace import

/*
 * Keeps the task's import scripts as text files, holds one of them in memory for editing and runs
 * it over a list of picked workbooks. Open lists the names and loads the first script; from then
 * on current_ names the script that Lines belongs to, and Save writes Lines to that name's file.
 * Select, NewScript, RenameCurrent and ImportText therefore save before they change current_,
 * while DeleteCurrent drops the edits. Run works from Lines as they stand in memory: it checks
 * them, then hands them with each ticked file to a single engine.
 */
#include "import/excel/excel_wizard.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "import/excel/excel_import.h"
#include "import/import_text.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

// The line break stands between lines and not after the last one, so the lines a and b become a,
// CR LF, b, and an empty list gives an empty text.
std::string JoinedLines(const std::vector<std::string> &lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\r\n" : "") + lines[i];
  return text;
}

// AddFile passes true for xlsxToo and AddFolder passes false, so .xlsx workbooks can be added one
// by one but do not come in with a folder.
bool IsWorkbookName(const std::string &file, bool xlsxToo) {
  const std::string ext = rtl::UpperCase(common::ExtractFileExt(file));
  return ext == ".XLS" || (xlsxToo && ext == ".XLSX");
}

} // namespace

// The lines from the opening to the closing brace are the script's comment; the sections follow in
// the order the format asks for: task, id, then one per report. Both sides of a sample range must
// have the same shape: B2:C153 and B3:C154 are each 152 rows by 2 columns.
std::vector<std::string> ExcelScriptTemplate() {
  return {"{",
          "  脚本存放位置：任务.QRP\\_resource\\exceldata",
          "  [task]下的bbq、userid、btype分别定义报表期、单位代码和单位类型，",
          "  可以是公式或常量，$fn代表Excel文件名（不含目录和扩展名）。",
          "  例如文件名为 200401_440300001_0（报表期_单位代码_单位类型）时：",
          "    bbq=LEFT($fn,6)",
          "    userid=MID($fn,7,9)",
          "    btype=RIGHT($fn,1)",
          "  公式为空时，报表期取当前报表期，单位取本单位。",
          "  [id]下定义本任务的单位代码与Excel中单位代码的对应关系：",
          "    本任务单位代码=Excel单位代码",
          "    $id=公式（$id代表本任务的单位代码，$userid代表Excel中的单位代码）",
          "  [报表名=Sheet名]之后，每行把报表的表元区间对应到Sheet的单元格区间：",
          "    B2:C153=B3:C154",
          "  浮动表可设 line=（数据结束行，负数表示从最后一行往上数）",
          "  和 horz=true（数据按列排列）。",
          "}",
          "[task]",
          "bbq=",
          "userid=",
          "btype=",
          "[id]",
          "[B0=sheet1]",
          "B2:C153=B3:C154",
          "[B1=sheet2]",
          "B2:C153=B3:C154"};
}

TExcelImportWizard::TExcelImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                       calc::TTaskCalc &calc, IImportHost &host)
    : task_(task), tables_(tables), calc_(calc), host_(host) {}

std::string TExcelImportWizard::ScriptFolder() const {
  return task_.Paths().ResourcePath() + "\\exceldata";
}

std::string TExcelImportWizard::ScriptPath(const std::string &name) const {
  return ScriptFolder() + "\\" + name + ExcelScriptExt;
}

// Nothing is saved first, so a second call drops edits that are still only in Lines. When the
// folder holds no script, current_ and Lines both end up empty.
void TExcelImportWizard::Open() {
  fs::ForceDirectories(ScriptFolder());
  scripts_.clear();
  if (const auto entries = fs::ListDir(ScriptFolder(), std::string("*") + ExcelScriptExt))
    for (const fs::DirEntry &entry : *entries)
      if (!entry.isDirectory)
        scripts_.push_back(common::ChangeFileExt(entry.name, ""));
  current_ = scripts_.empty() ? std::string() : scripts_.front();
  LoadCurrent();
}

// Lines are cleared before anything else, so the text of the previous script never stays on show
// under a new name.
void TExcelImportWizard::LoadCurrent() {
  Lines.clear();
  if (current_.empty())
    return;
  if (const auto text = fs::ReadFile(ScriptPath(current_)))
    Lines = TextLines(*text);
}

void TExcelImportWizard::Save() {
  if (current_.empty())
    return;
  fs::ForceDirectories(ScriptFolder());
  fs::ReplaceFile(ScriptPath(current_), JoinedLines(Lines));
}

// When the chosen name has no file, Lines keep the text of the script shown before and the last
// Save writes it under the new name: going from A to a new B makes B a copy of A.
void TExcelImportWizard::Select(const std::string &name) {
  Save();
  current_ = name;
  if (std::find(scripts_.begin(), scripts_.end(), name) == scripts_.end())
    scripts_.push_back(name);
  if (fs::FileExists(ScriptPath(name)))
    LoadCurrent();
  Save();
}

// The loop ends because scripts_ is finite: with numbers 1 and 2 taken, 3 is returned.
std::string TExcelImportWizard::ProposedName() const {
  for (int n = 1;; ++n) {
    const std::string name = "新建Excel脚本" + std::to_string(n);
    if (NameRefusal(name, false).empty())
      return name;
  }
}

std::string TExcelImportWizard::NameRefusal(const std::string &name, bool renaming) const {
  if (rtl::Trim(name).empty())
    return "请输入脚本的名字！";
  // Looked for by character: '\\' and '|' may be the second byte of a
  // double-byte character.
  const std::string signs = "/\\:*?\"<>|";
  // A byte from 0x81 up is taken as the first half of a double-byte character and skipped with its
  // second half. At the very end of the name it has no second half and is tested like a single
  // character.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x81 && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == '\t' || signs.find(static_cast<char>(c)) != std::string::npos)
      return "脚本名中不能包含以下字符：\r\n" + signs;
  }
  // The exemption for renaming needs the exact current name, so changing just the letter case of
  // the current script's name is still refused as taken.
  for (const std::string &script : scripts_)
    if (gbk::SameText(script, name) && !(renaming && script == current_ && name == current_))
      return "脚本" + name + "已经存在！";
  return {};
}

// The old script is saved while current_ still names it; after the switch the same call would
// write its text into the new file. The name is not tested here, so callers ask NameRefusal first.
void TExcelImportWizard::NewScript(const std::string &name) {
  Save();
  scripts_.push_back(name);
  current_ = name;
  Lines = ExcelScriptTemplate();
  Save();
}

void TExcelImportWizard::DeleteCurrent() {
  if (current_.empty())
    return;
  fs::DeleteFile(ScriptPath(current_));
  std::erase(scripts_, current_);
  current_ = scripts_.empty() ? std::string() : scripts_.front();
  LoadCurrent();
}

// Saving first makes sure the file to be renamed exists and holds the latest edits, which
// LoadCurrent then reads back. A failed rename raises before scripts_ and current_ change, so both
// still match the old file.
void TExcelImportWizard::RenameCurrent(const std::string &name) {
  if (current_.empty() || name == current_)
    return;
  Save();
  if (!fs::RenameFile(ScriptPath(current_), ScriptPath(name)))
    throw rtl::Exception("脚本" + current_ + "不能改名为" + name + "！");
  std::replace(scripts_.begin(), scripts_.end(), current_, name);
  current_ = name;
  LoadCurrent();
}

bool TExcelImportWizard::ImportText(const std::string &file,
                                    const std::function<bool(const std::string &)> &askOverwrite) {
  const std::optional<std::string> text = fs::ReadFile(file);
  if (!text)
    throw rtl::Exception("文件" + fs::ShownPath(file) + "不能读取！");
  const std::string name = common::ChangeFileExt(common::ExtractFileName(file), "");
  // NameRefusal also reports a name that is taken, which here is a question for the user and not
  // an error. Hence exists is worked out separately, and the refusal is raised just for names not
  // in the list.
  const std::string refusal = NameRefusal(name, false);
  const bool exists = std::any_of(scripts_.begin(), scripts_.end(),
                                  [&](const std::string &s) { return gbk::SameText(s, name); });
  if (!refusal.empty() && !exists)
    throw rtl::Exception(refusal);
  if (exists && !askOverwrite(name))
    return false;
  // The script shown so far is saved under its own name before current_ moves on. The imported
  // text stays in Lines and reaches the disk with the next Save.
  Save();
  current_ = name;
  if (!exists)
    scripts_.push_back(name);
  Lines = TextLines(*text);
  return true;
}

TExcelScriptCheck TExcelImportWizard::Check() {
  if (scripts_.empty() || current_.empty())
    return {false, -1, NoExcelScriptText};
  if (std::all_of(Lines.begin(), Lines.end(),
                  [](const std::string &line) { return rtl::Trim(line).empty(); }))
    return {false, -1, EmptyExcelScriptText};
  return CheckExcelScript(calc_, task_, Lines);
}

// The list is sorted again after each addition, so positions in Files and references to its items
// do not survive a successful call.
bool TExcelImportWizard::AddFile(const std::string &file) {
  if (!IsWorkbookName(file, true) || !fs::FileExists(file))
    return false;
  for (const TFile &listed : Files)
    if (gbk::SameText(listed.Name, file))
      return false;
  Files.push_back({file, true});
  std::stable_sort(Files.begin(), Files.end(), [](const TFile &a, const TFile &b) {
    return gbk::CompareText(a.Name, b.Name) < 0;
  });
  return true;
}

int TExcelImportWizard::AddFolder(const std::string &folder) {
  int added = 0;
  // The extension is tested again after the pattern, so an .xlsx entry is left out even if the
  // pattern lets it through. Workbooks already listed are not counted, and a folder that cannot be
  // listed gives 0.
  if (const auto entries = fs::ListDir(folder, "*.XLS"))
    for (const fs::DirEntry &entry : *entries)
      if (!entry.isDirectory && IsWorkbookName(entry.name, false) &&
          AddFile(common::IncludeTrailingBackslash(folder) + entry.name))
        ++added;
  return added;
}

void TExcelImportWizard::TickAll(bool ticked) {
  for (TFile &file : Files)
    file.Ticked = ticked;
}

int TExcelImportWizard::TickedCount() const {
  return static_cast<int>(
      std::count_if(Files.begin(), Files.end(), [](const TFile &f) { return f.Ticked; }));
}

std::string TExcelImportWizard::CountText() const {
  return "共计 " + std::to_string(Files.size()) + " 个Excel文件";
}

void TExcelImportWizard::Run(lib::IProgress *progress) {
  const TExcelScriptCheck check = Check();
  if (!check.Ok)
    throw rtl::Exception(check.Message);
  // The count is set to zero here and filled in after the loop, so a run ended by a stop or an
  // exception leaves Imported at 0, even if some workbooks were already done.
  imported_ = 0;
  TExcelScriptItem engine(task_, tables_, host_, calc_);
  engine.Progress = progress;
  engine.OnCurrentUnit = OnCurrentUnit;
  if (progress) {
    progress->SetRange(0, static_cast<int>(Files.size()), 1, 0);
    progress->SetMessage(ExcelImportingText);
  }
  for (const TFile &file : Files) {
    if (!file.Ticked)
      continue;
    if (progress)
      progress->CheckCancel();
    engine.LoadScript(file.Name, Lines);
    engine.ImportWorkbook();
    if (progress)
      progress->SetDetail(file.Name);
    lib::StepProgress(progress);
  }
  imported_ = engine.WorkbooksImported();
  if (progress) {
    // The range covers all listed files but unticked ones make no step: with 5 listed and 3 ticked
    // the loop steps 3 times, so the position is moved to the maximum at the end.
    progress->SetPosition(progress->GetMax(0), 0);
    progress->SetMessage(ExcelImportDoneText);
  }
}

} // namespace import

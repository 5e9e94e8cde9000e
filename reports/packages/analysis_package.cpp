/*
 * Packs chosen analysis tables of a task into one archive and loads such an archive back into a
 * task. For publishing, the tables are checked before the archive is begun; the header is then
 * built from the live reports, and each table adds either its file on disk or a fresh copy from a
 * scratch folder. For loading, Open must succeed first, because LoadTables filters the extracted
 * entries by the path and names it stored. Each accepted entry has its name conflict settled, is
 * parsed, copied into the task folder and registered. The header writer and parser mirror each
 * other, so keys and escaping must change in both.
 */
#include "reports/packages/analysis_package.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "analysis/olap/olap_definition.h"
#include "common/archive/entry_name.h"
#include "common/archive/file_zip.h"
#include "common/files/file_paths.h"
#include "common/text/string_map.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/task_text_definition.h"
#include "taskmodel/text/period_codes.h"

namespace reports {

namespace {

// Names the columns in the order BuildApkHeaderText joins them. The parser finds columns by these
// names and not by position, so a package may list them in another order.
constexpr const char *ApkFieldsLine = "rptype,group,alias,detailname";
// Four literal characters, backslash included. They hold no comma themselves, so an escaped value
// stays one piece when the line is split.
constexpr const char *ApkCommaEscape = "\\u2C";
// Keys of the header; a table of such a name would overwrite one.
constexpr const char *ApkHeaderKeys[] = {"APKID",       "GUID",      "Mainversion", "SecondVersion",
                                         "TaskCaption", "TimeStamp", "RegId",       "RegName",
                                         "Note",        "rpfs",      "Fields"};

std::vector<std::string> SplitApkList(const std::string &text) {
  // "," is never the second byte of a GBK character.
  return common::SplitToArray(text, ",");
}

// Order and duplicates are kept and empty pieces dropped: "T1,,T2," gives T1 and T2. An empty list
// is possible, and CheckApkTables rejects it.
std::vector<std::string> ApkNameList(const std::string &rpfs) {
  std::vector<std::string> names;
  for (std::string &name : SplitApkList(rpfs))
    if (!name.empty())
      names.push_back(std::move(name));
  return names;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. With "," and the comma code, "a,b" matches at 1 and the search goes on at 5.
// The searched text must not be empty, or the loop would never end.
std::string ReplaceAllOf(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The group gets only the comma replacement, without EscapeText, and ParseApkHeaderText undoes
// just that.
std::string ApkGroupField(const std::string &group) {
  return ReplaceAllOf(group, ",", ApkCommaEscape);
}
// Commas are replaced after EscapeText, so the backslash of the comma code is not itself passed
// through the escaping.
std::string ApkEscapedField(const std::string &text) {
  return ReplaceAllOf(common::EscapeText(text), ",", ApkCommaEscape);
}

// Used on both sides: publishing refuses such a table name, and parsing does not read a header
// value as if it were a table line.
bool IsApkHeaderKey(const std::string &name) {
  for (const char *key : ApkHeaderKeys)
    if (gbk::SameText(name, key))
      return true;
  return false;
}

bool ListHoldsName(const std::vector<std::string> &names, const std::string &name) {
  for (const std::string &listed : names)
    if (gbk::SameText(listed, name))
      return true;
  return false;
}

// Gives null for a report that is not file based, so callers must test the result. The pointer is
// borrowed and lives as long as the report.
taskmodel::TReport *ModelReportOf(taskmodel::TTaskReport *report) {
  auto *file = dynamic_cast<taskmodel::TFileTaskReport *>(report);
  return file ? &file->Report() : nullptr;
}

// Removes a scratch folder or file when the work ends, whichever way.
class TApkScratch {
public:
  // The flag must match what the path is, since the destructor picks tree or single file deletion
  // by it alone.
  explicit TApkScratch(const std::string &native, bool folder)
      : path_(fs::FromNative(native)), folder_(folder) {}
  ~TApkScratch() {
    if (folder_)
      fs::DeleteTree(path_);
    else
      fs::DeleteFile(path_);
  }
  // A copy would delete the same path a second time, or while the other object still uses it.
  TApkScratch(const TApkScratch &) = delete;
  TApkScratch &operator=(const TApkScratch &) = delete;
  const std::string &Path() const { return path_; }

private:
  std::string path_;
  bool folder_;
};

// The cell property text without its stored values: "Value" and every
// key that is a period code of the task.
std::string ApkPropsWithoutValues(const std::string &props, int bbqKind) {
  // Sorting is switched off in both maps before they are filled, so the remaining keys keep the
  // order of the cell's text. "Font=A;Value=5" keeps only the Font entry; which keys count as
  // periods depends on bbqKind.
  common::TStringMap map(";", "=");
  map.SetSorted(false);
  map.ParseText(props);
  common::TStringMap kept(";", "=");
  kept.SetSorted(false);
  for (int i = 0; i < map.GetCount(); ++i)
    if (!gbk::SameText(map.NameAt(i), "Value") && !taskmodel::IsValidBbq(map.NameAt(i), bbqKind))
      kept.SetValue(map.NameAt(i), map.ValueAt(i));
  return kept.BuildText();
}

// Writes the report with its main cells' stored values left out; the
// report's cells and write hooks are as before afterwards.
void SaveApkDefinitionOnly(taskmodel::TReport &report, taskmodel::TTaskReport &owner, int bbqKind,
                           const std::string &path) {
  // The destructor puts everything back on a normal return and also when SaveToFile throws. The
  // initializer below is positional, so it must follow the order of these members.
  struct Restore {
    taskmodel::TReport &report;
    std::function<void(taskmodel::TMainCell &)> before, after;
    // Set only between the two write hooks. If the save fails in that span, the destructor knows
    // which cell still has its reduced properties.
    taskmodel::TMainCell *cell = nullptr;
    taskmodel::TCellPropsText kept;
    bool changed;
    ~Restore() {
      if (cell)
        cell->Props = kept;
      report.BeforeCellWrite = std::move(before);
      report.AfterCellWrite = std::move(after);
      // Comes last, so the flag ends as it was found whatever the save or the assignments above
      // did to it.
      report.DefinitionChanged = changed;
    }
  } restore{report, report.BeforeCellWrite,  report.AfterCellWrite, nullptr,
            {},     report.DefinitionChanged};
  // These hooks replace the report's own ones for this save and do not call them. The full
  // properties are kept before the reduced text is assigned.
  report.BeforeCellWrite = [&](taskmodel::TMainCell &cell) {
    restore.cell = &cell;
    restore.kept = cell.Props;
    cell.Props = ApkPropsWithoutValues(cell.Props.str(), bbqKind);
  };
  // Runs after each cell, so at most one cell at a time is without its values. Clearing the
  // pointer tells the destructor that no cell is left to restore.
  report.AfterCellWrite = [&](taskmodel::TMainCell &cell) {
    cell.Props = restore.kept;
    restore.cell = nullptr;
  };
  // The hooks take effect only if the owner writes this very report, so both arguments must belong
  // together; PublishTables gets the report from the owner by ModelReportOf.
  owner.SaveToFile(path);
}

// The report is borrowed from the task's collection; nothing here deletes it.
struct TApkTable {
  std::string Name;
  taskmodel::TTaskReport *Report = nullptr;
};

// The first unfit table throws, so PublishTables goes on only with a complete list in the order of
// rpfs. The null test has to precede the kind tests, which use the report.
std::vector<TApkTable> CheckApkTables(taskmodel::TTask &task, const std::string &rpfs) {
  const std::vector<std::string> names = ApkNameList(rpfs);
  if (names.empty())
    throw rtl::Exception("没有可以发布的报表");
  std::vector<TApkTable> tables;
  for (const std::string &name : names) {
    taskmodel::TTaskReport *report = task.Reports().OpenIndexedReport(name);
    if (report == nullptr)
      throw rtl::Exception(name + "不合法!");
    if (report->Kind() < 2)
      throw rtl::Exception(name + "不是分析报表!");
    // A repeated name would give two archive entries and two header lines with the same key, and a
    // header key as name would replace that header value. Multidimensional tables are refused here
    // just as LoadTable refuses them.
    if (report->Kind() == taskmodel::rkMultiDim || report->IsTemporary() ||
        analysis::TaskDynamicAnalyses(task).HasObjectNamed(name) || IsApkHeaderKey(name) ||
        std::any_of(tables.begin(), tables.end(),
                    [&](const TApkTable &t) { return gbk::SameText(t.Name, name); }))
      throw rtl::Exception(name + "不能发布");
    tables.push_back({name, report});
  }
  return tables;
}

} // namespace

// Compares with the same words BuildApkHeaderText writes. A kind above 6 would read back as 0
// unless this limit is raised with it.
int ApkKindOfWord(const std::string &word) {
  for (int kind = 0; kind <= 6; ++kind)
    if (gbk::SameText(word, taskmodel::TaskReportTypeName(kind, false)))
      return kind;
  return 0;
}

std::string BuildApkHeaderText(const TAPkHeader &header, const std::vector<TApkrpfInfor> &tables) {
  common::TStringMap map;
  map.SetValue("APKID", header.Id);
  map.SetValue("GUID", header.Guid);
  map.SetValue("Mainversion", header.MainVersion);
  map.SetValue("SecondVersion", header.SecondVersion);
  map.SetValue("TaskCaption", common::EscapeText(header.TaskCaption));
  map.SetValue("TimeStamp", header.TimeStamp);
  map.SetValue("RegId", header.RegId);
  map.SetValue("RegName", common::EscapeText(header.RegName));
  map.SetValue("Note", common::EscapeText(header.Note));
  // The map sorts its lines, so the order of the tables survives only in this list.
  map.SetValue("rpfs", header.Rpfs);
  map.SetValue("Fields", ApkFieldsLine);
  for (const TApkrpfInfor &table : tables)
    map.SetValue(table.Name, taskmodel::TaskReportTypeName(table.Kind, false) + "," +
                                 ApkGroupField(table.Group) + "," + ApkEscapedField(table.Alias) +
                                 "," + ApkEscapedField(table.DetailName));
  return map.BuildText();
}

TAPkHeader ParseApkHeaderText(const std::string &text, std::vector<TApkrpfInfor> &tables) {
  common::TStringMap map;
  map.ParseText(text);
  TAPkHeader header;
  header.Id = map.ValueOf("APKID");
  // Tested before the caller's table list is touched, so a foreign text leaves that list
  // unchanged.
  if (header.Id != ApkPackageId)
    throw rtl::Exception("不合法的报表包!");
  header.Guid = map.ValueOf("GUID");
  header.MainVersion = map.ValueOf("Mainversion");
  header.SecondVersion = map.ValueOf("SecondVersion");
  header.TaskCaption = common::UnescapeText(map.ValueOf("TaskCaption"));
  header.TimeStamp = map.ValueOf("TimeStamp");
  header.RegId = map.ValueOf("RegId");
  header.RegName = common::UnescapeText(map.ValueOf("RegName"));
  header.Note = common::UnescapeText(map.ValueOf("Note"));
  header.Rpfs = map.ValueOf("rpfs");
  const std::vector<std::string> fields = SplitApkList(map.ValueOf("Fields"));
  tables.clear();
  // The tables come from rpfs and not from the remaining keys, so a line whose name is not in rpfs
  // is ignored.
  for (const std::string &name : ApkNameList(header.Rpfs)) {
    TApkrpfInfor table;
    table.Name = name;
    const std::vector<std::string> pieces =
        IsApkHeaderKey(name) ? std::vector<std::string>{} : SplitApkList(map.ValueOf(name));
    // Stops at the shorter list. With the four usual columns and a line of two pieces, kind and
    // group are set while alias and detail name stay empty. Unknown column names are passed over.
    for (std::size_t i = 0; i < fields.size() && i < pieces.size(); ++i) {
      const std::string &field = fields[i];
      if (gbk::SameText(field, "rpType"))
        table.Kind = ApkKindOfWord(pieces[i]);
      else if (gbk::SameText(field, "group"))
        table.Group = ReplaceAllOf(pieces[i], ApkCommaEscape, ",");
      else if (gbk::SameText(field, "alias"))
        table.Alias = common::UnescapeText(pieces[i]);
      else if (gbk::SameText(field, "deTailName"))
        table.DetailName = common::UnescapeText(pieces[i]);
    }
    tables.push_back(std::move(table));
  }
  return header;
}

// Only Rpfs and Note are taken from the caller's header; the other fields are overwritten. Open
// later compares the Guid set here with that of the receiving task.
void PublishTables(taskmodel::TTask &task, TAPkHeader &header, const std::string &path,
                   lib::IProgress *progress) {
  const std::vector<TApkTable> tables = CheckApkTables(task, header.Rpfs);
  header.Id = ApkPackageId;
  header.Guid = task.RegInfo.Guid;
  header.MainVersion = task.RegInfo.MainVersion;
  header.SecondVersion = task.RegInfo.SecondVersion;
  header.TaskCaption = task.TaskCaption;
  // Travels as plain text; the parser hands it on without turning it back into a date.
  header.TimeStamp = rtl::FormatDateTime("ddddd tt", rtl::Now());
  header.RegId = task.RegInfo.UserId;
  header.RegName = task.RegInfo.UserName;

  std::vector<TApkrpfInfor> infos;
  for (const TApkTable &table : tables) {
    TApkrpfInfor info;
    info.Name = table.Name;
    info.Kind = table.Report->Kind();
    // For a report without a model, alias and detail name stay empty and the group gets the
    // default caption below.
    if (const taskmodel::TReport *report = ModelReportOf(table.Report)) {
      info.Group = report->Groupname;
      info.Alias = report->Alias;
      info.DetailName = report->DetailName;
    }
    if (info.Group.empty())
      info.Group = taskmodel::AnalysisGroupCaption;
    infos.push_back(std::move(info));
  }

  // Tables changed in this run are packed from a copy written now; the task
  // folder's file stays as it is.
  TApkScratch scratch(fs::MakeTempFolder("apk"), true);
  const std::string reportsFolder = task.Paths().TaskFolder() + "_Reports\\";
  // Declared after the scratch folder and therefore destroyed before it, so the copies exist as
  // long as the archive object does.
  common::TFileZip zip(path);
  zip.SetProgress(progress);
  zip.SetHeader(BuildApkHeaderText(header, infos));
  if (progress)
    progress->SetRange(1, static_cast<int>(tables.size()), 1, 1);
  for (const TApkTable &table : tables) {
    // The default source is the file on disk, which is used for an unchanged table that does not
    // keep its values in its cells.
    std::string file = reportsFolder + table.Name + ".rpf";
    const int kind = table.Report->Kind();
    taskmodel::TReport *report = ModelReportOf(table.Report);
    // Tested before the changed flag, so these kinds go through the definition-only copy even when
    // unchanged; packing their file directly would carry the stored values along.
    if (report && (kind == taskmodel::rkFormatCalc || kind == taskmodel::rkView)) {
      // Such tables keep their values per period in the cells: the package
      // carries the definition only.
      file = common::IncludeTrailingBackslash(scratch.Path()) + table.Name + ".tmp";
      SaveApkDefinitionOnly(*report, *table.Report, task.BbqKind, file);
    } else if (table.Report->IsChanged()) {
      file = common::IncludeTrailingBackslash(scratch.Path()) + table.Name + ".tmp";
      table.Report->SaveToFile(file);
    }
    if (progress) {
      progress->SetMessage(table.Name);
      lib::StepProgress(progress);
    }
    // The entry name is the same whichever source was chosen. LoadTables accepts only this folder
    // and extension, so the ".tmp" name must not show up here.
    zip.AddFile(file, "_Reports\\" + table.Name + ".rpf");
  }
  zip.Pack();
}

// Members are assigned only after every check has passed, so a refused package leaves the
// previously opened one in place.
void TLoadApk::Open(const std::string &path) {
  if (!fs::FileExists(path))
    throw rtl::Exception("报表包文件(*.APK)不存在!");
  common::TFileUnZip unzip(path);
  std::vector<TApkrpfInfor> tables;
  TAPkHeader header = ParseApkHeaderText(unzip.GetHeader(), tables);
  if (!gbk::SameText(header.Guid, task_.RegInfo.Guid))
    throw rtl::Exception("此报表包不是当前任务发布的,不能装入!");
  path_ = path;
  header_ = std::move(header);
  tables_ = std::move(tables);
  // Kept apart from tables_ because LoadTable writes new names into this list, while tables_ keeps
  // the names of the package.
  names_ = ApkNameList(header_.Rpfs);
}

void TLoadApk::LoadTables(const std::vector<std::string> &chosen) {
  // The path is set only by a successful Open, so an empty one means that no package has been
  // accepted yet.
  if (path_.empty())
    throw rtl::Exception("不合法的报表包!");
  // A private folder: entries of a package never meet other files.
  TApkScratch scratch(fs::MakeTempFolder("apk"), true);
  const std::string &folder = scratch.Path();
  common::TFileUnZip unzip(path_);
  if (Progress)
    Progress->SetRange(1, static_cast<int>(tables_.size()), 1, 0);
  std::string extracted;
  // Every entry is extracted in turn, also those not chosen; the choice is applied afterwards to
  // the name.
  while (unzip.ExtractNextNamed(folder, extracted)) {
    const std::string fileName = common::ExtractFileName(extracted);
    // Cuts the scratch folder off the path. The std::min keeps substr from throwing if the
    // extracted path is shorter than the folder.
    std::vector<std::string> parts =
        common::EntryPathNames(extracted.substr(std::min(folder.size(), extracted.size())));
    // A separator left at the front yields an empty piece. Without it "\_Reports\T1.rpf" counts as
    // exactly two parts, and a deeper path has more and is ignored.
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    const bool reportFile = parts.size() == 2 && gbk::SameText(parts[0], "_Reports") &&
                            gbk::SameText(common::ExtractFileExt(fileName), ".rpf");
    if (!reportFile) {
      if (Log)
        Log(fileName + "不是合法报表，已被忽略!");
    } else {
      const std::string name = fileName.substr(0, fileName.find('.'));
      // The order of the tests matters: LoadTable runs only for a plain, chosen and listed name,
      // and Log stands last so that a missing log does not prevent the loading.
      if (common::IsPlainName(name) && ListHoldsName(chosen, name) && ListHoldsName(names_, name) &&
          LoadTable(name, extracted) && Log)
        Log("成功装入:" + extracted);
    }
    lib::StepProgress(Progress);
  }
}

// Question 0 is for a clash with an analysis table, 1 for a clash with a basic one, each with its
// own remembered answer. Once the user ticks the box, say with apkRename, later clashes of that
// sort are renamed unasked. Nothing here resets this, so it also holds for further LoadTables
// calls on the same object.
int TLoadApk::AskConflict(int question, const std::string &text,
                          const std::vector<std::pair<std::string, int>> &buttons) {
  if (!askAgain_[question])
    return answer_[question];
  bool dontAskAgain = false;
  // Without a question handler a clash leaves the task's table alone.
  const int answer = Ask ? Ask(text, buttons, dontAskAgain) : apkIgnore;
  answer_[question] = answer;
  if (dontAskAgain)
    askAgain_[question] = false;
  return answer;
}

// The name must also be free among the package's names, since a table of that name may still
// follow. If the task offers "T1_" but the package lists it, the result is "T1_1", then "T1_2" and
// so on.
std::string TLoadApk::RenamedName(const std::string &name) const {
  const std::string base = task_.Reports().UniqueRptName(name + "_");
  std::string renamed = base;
  for (int n = 1; ListHoldsName(names_, renamed); ++n)
    renamed = base + std::to_string(n);
  return renamed;
}

// Returns false when the table is skipped, by the user's choice or because it cannot be parsed,
// and the load goes on. Cancelling, or a failure after parsing, leaves by exception and ends the
// whole load.
bool TLoadApk::LoadTable(const std::string &name, const std::string &file) {
  taskmodel::TTaskReport *existing = task_.Reports().ReportByName(name);
  std::string newName = name;
  if (existing) {
    const bool analysisTable = existing->Kind() >= 2;
    const int answer =
        analysisTable
            ? AskConflict(0, name + "已存在,是否覆盖?",
                          {{"覆盖", apkOverwrite},
                           {"自动换名", apkRename},
                           {"忽略", apkIgnore},
                           {"停止", apkStop}})
            : AskConflict(1, "已存在与基本表同名报表" + name + ",是否重命名?",
                          {{"自动换名", apkRename}, {"忽略", apkIgnore}, {"停止", apkStop}});
    if (answer == apkIgnore)
      return false;
    // Overwriting keeps the name and is accepted for analysis tables only. Any other answer,
    // apkStop included, cancels the load.
    if (answer == apkRename)
      newName = RenamedName(name);
    else if (answer != apkOverwrite || !analysisTable)
      throw rtl::ECancelException("");
  }

  std::unique_ptr<taskmodel::TTaskReport> loaded;
  try {
    taskmodel::IReportLoader *loader = task_.Reports().ReportLoader();
    if (loader == nullptr)
      throw rtl::Exception("Task not Exists");
    try {
      loaded = loader->LoadReport(task_, newName, file);
    } catch (const rtl::ECancelException &) {
      throw;
    } catch (const rtl::Exception &e) {
      throw rtl::Exception(std::string("非法报表格式!\r\n") + e.what());
    }
    // Judges the parsed report itself and not the kind stated in the package header.
    if (loaded->Kind() < 2 || loaded->Kind() == taskmodel::rkMultiDim)
      throw rtl::Exception("不是分析表");
  } catch (const rtl::ECancelException &) {
    throw;
  } catch (const rtl::Exception &e) {
    const std::string message = "在装载报表" + name + "时发现以下错误:" + e.what();
    if (Progress)
      Progress->SetMessage(message);
    if (Log)
      Log(message);
    return false;
  }
  // Taken before the report is moved into the task; the move passes on ownership only, so this
  // pointer still serves for the index entry below.
  taskmodel::TReport *model = ModelReportOf(loaded.get());
  if (model)
    model->Name = newName;

  // The file goes into the task folder first: a failed write leaves the
  // task as it was.
  const std::optional<std::string> bytes = fs::ReadFile(file);
  // Outside the try block above, so a read failure ends the load instead of skipping one table.
  if (!bytes)
    throw rtl::Exception("不能读取文件:" + fs::ShownPath(file));
  fs::ReplaceFile(task_.Paths().TaskFolder() + "_Reports\\" + newName + ".rpf", *bytes);

  // A new or renamed table gives -1 and is added; an overwritten one found in this list takes over
  // its old position.
  const int listed = newName == name && existing ? task_.OtherReports.IndexOf(name) : -1;
  if (listed >= 0) {
    // Must come before SetReport, while the old report is still in place for the listener to let
    // go of.
    if (BeforeReplace)
      BeforeReplace(name);
    task_.OtherReports.SetReport(listed, std::move(loaded));
  } else {
    task_.Reports().AddReport(std::move(loaded));
  }
  // Fetched again from the task because the local pointer was emptied by the move.
  taskmodel::TTaskReport *report = task_.Reports().ReportByName(newName);
  if (model)
    task_.Reports().ReportIndex().SetInfo(static_cast<std::uint8_t>(model->Kind), newName,
                                          model->IsVisible, model->Groupname, model->Alias,
                                          model->DetailName);
  // From here on the name test in LoadTables compares with the new name.
  for (std::string &listedName : names_)
    if (gbk::SameText(listedName, name))
      listedName = newName;
  // The report matches the file just stored, so it counts as unchanged, and the task file is
  // written only once list and index are up to date.
  report->SetChanged(false);
  task_.WriteTaskFile();
  if (AfterLoad)
    AfterLoad(newName);
  return true;
}

} // namespace reports

/*
 * Carries a task's options from the open task into a flat record of values, checks that record and
 * writes it back to the task and its folders. LoadTaskOptionValues and StoreTaskOptions mirror
 * each other, so a field added to one needs its counterpart in the other. CheckTaskOptions belongs
 * between them: it refuses bad texts and puts freshly compiled conditions into the record, and the
 * store relies on both. Folder contents are replaced whole through SwapFolder, and the store
 * writes them before it renames the task folder.
 */
#include "designer/model/task_options_rules.h"

#include <cmath>

#include "common/text/string_map.h"
#include "designer/model/model_options.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/task_side_files.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_use_info.h"
#include "taskmodel/text/period_codes.h"

namespace designer::model {

namespace {

// Signs, inner spaces and decimal points fail as well, so "-5" and "1.5" are no digits; the caller
// trims first.
bool AllDigits(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

int DigitsValue(std::string_view text) {
  return rtl::StrToIntDef(text, 0);
}

// The limits lie halfway between the versions, so a stored 2.1 or 2.2 that is slightly off as a
// double still gets its own text: 2.0999 is above 2.05 and gives "2.1".
std::string VersionText(double version) {
  if (version >= 2.15)
    return "2.2";
  if (version >= 2.05)
    return "2.1";
  return "2";
}

std::string NumberText(double value) {
  return rtl::FloatToStr(value);
}

bool ParseNumber(std::string_view text, double &value) {
  return rtl::TryStrToFloat(rtl::Trim(text), value) && std::isfinite(value);
}

// Only line ends at the very end go; line breaks between lines and trailing spaces stay.
// "A\r\nB\r\n" becomes "A\r\nB".
std::string Unlined(std::string_view text) {
  std::string out(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The dot is part of the result, and a dot in a folder name does not count: "C:\a.b\note" gives an
// empty text, "C:\a.b\note.doc" gives ".doc".
std::string ExtensionOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('\\');
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                 : path.substr(dot);
}

// Fills `aside` by `fill`, then puts it in the place of `folder`; the old
// folder goes only once the new one stands.
void SwapFolder(const std::string &folder, const std::function<bool(const std::string &)> &fill) {
  // `folder` must end in a backslash, as its last character is cut unseen. "X\Note\" gives
  // "X\Note", with "X\Note.new\" and "X\Note.old\" beside it in the same parent, so that the swap
  // needs only renames.
  const std::string bare = folder.substr(0, folder.size() - 1);
  const std::string aside = bare + ".new\\";
  const std::string old = bare + ".old\\";
  // Files left in `aside` by an earlier call would otherwise end up among those `fill` writes.
  fs::DeleteTree(aside);
  fs::DeleteTree(old);
  if (!fs::ForceDirectories(aside) || !fill(aside)) {
    fs::DeleteTree(aside);
    throw rtl::Exception(NoteFolderBusyText + folder);
  }
  // On a first save there is no folder to move away, and that is no failure.
  if (fs::DirectoryExists(folder) && !fs::RenameFile(bare, bare + ".old")) {
    fs::DeleteTree(aside);
    throw rtl::Exception(NoteFolderBusyText + folder);
  }
  // When the new folder cannot take the name, the old one is moved back before the exception
  // leaves, so the task is not left without it.
  if (!fs::RenameFile(bare + ".new", bare)) {
    fs::RenameFile(bare + ".old", bare);
    fs::DeleteTree(aside);
    throw rtl::Exception(NoteFolderBusyText + folder);
  }
  fs::DeleteTree(old);
}

// Failure has to come back as false: an exception thrown out of `fill` would pass by SwapFolder's
// removal of the half-built folder and its message.
bool WriteText(const std::string &path, const std::string &text) {
  try {
    fs::ReplaceFile(path, text);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

// The note folder holds either the text or the document. Swapping the whole folder removes the
// file of the other kind, which NoteFile could otherwise find first on the next load.
void SaveNoteFiles(const TRpProject &task, const TTaskOptionValues &values) {
  const std::string noteFolder = task.TaskFolder + "_resource\\Note\\";
  if (!values.NoteIsDocument) {
    SwapFolder(noteFolder, [&values](const std::string &aside) {
      // A blank text counts as success without a file, so the swap leaves an empty folder and the
      // next load finds no note.
      return rtl::Trim(values.NoteText).empty() ||
             WriteText(aside + "填报说明.txt", values.NoteText);
    });
  } else {
    const std::string document = values.NoteDocument;
    // The document may be the very file in the note folder, since LoadTaskOptionValues hands out
    // that path. Its bytes are held in memory before the folder is replaced, and an unreadable
    // document raises before any folder is touched.
    const std::optional<std::string> bytes = fs::ReadFile(document);
    if (!bytes)
      throw rtl::Exception(NoteFolderBusyText + noteFolder);
    SwapFolder(noteFolder, [&](const std::string &aside) {
      // The document loses its own name but keeps its extension: "D:\x\guide.doc" is stored as
      // "填报说明.doc". The extension is what tells a document from a text on the next load.
      return WriteText(aside + "填报说明" + ExtensionOf(document), *bytes);
    });
  }
  SwapFolder(task.TaskFolder + "_resource\\investigation\\", [&values](const std::string &aside) {
    return rtl::Trim(values.SurveyText).empty() ||
           WriteText(aside + SurveyFileName, values.SurveyText);
  });
}

} // namespace

TTaskOptionValues LoadTaskOptionValues(const TRpProject &task) {
  TTaskOptionValues v;
  const taskmodel::TTaskOptions &o = task.Options();
  v.Title = task.Header.TaskCaption;
  v.Name = task.Header.TaskName;
  v.PeriodType = task.Header.BbqKind;
  v.TaskTag = o.TaskTag;
  v.DbVersion = o.DbVersion;
  v.PerfectBbq = o.PerfectBbq;
  v.VersionText = VersionText(task.Header.Version);
  v.AdjustMagnitude = NumberText(task.Header.AdjustRate);
  v.AdjustDecimals = task.Header.ReservedDec;
  v.AdjustStr = o.AdjustStr;
  v.ExpAdjustOpt = task.ExpAdjustOpt;
  v.DefaultDec = o.Option.DefaultDec;
  v.DefaultLen = o.Option.DefaultLen;
  v.UserIdLen = o.Option.UnitCodeWidth();
  v.UserCodeCheck = task.Header.UnitCodeCheckText;
  v.UserCodeNote = o.UnitCodeNote;
  v.BaseUserCondition = task.RegInfo.BaseUserCondition.zzexp;
  // The record holds the opposite of the stored flag, here and for ForbidEmptyData below;
  // StoreTaskOptions turns both round again, so the two sides must change together.
  v.CodeCheckIsError = !task.Header.UnitCodeCheckIsWarning;
  v.UpCodeCheck = task.Header.ParentCodeCheckText;
  v.UpCodeNote = o.ParentCodeNote;
  v.AllowUpdateUpid = o.AllowUpdateUpid;
  v.CreateNeedWizard = task.CreateNeedWizard;
  v.ForbidEmptyData = !task.RegInfo.AllowEmptyData;
  v.PromptDataChanged = o.Option.PromptDataChanged;
  v.NoteLinefeed = o.Option.NoteLinefeedNum;
  v.HzUserTitle = o.Option.HzUserTitle;
  v.BaseUserTitle = o.Option.BaseUserTitle;
  v.AuditDetailRpt = o.AuditDetailRpt;
  v.NeedAuditNote = o.Option.NeedAuditNote;
  v.IgnoreAuditNoteExp = o.Option.IgnoreAuditNoteExp;
  v.AuditTagPre = o.AuditTagPre;
  v.ShowAuditExpInList = o.Option.IsShowAuditExpInList;
  v.ShowAuditExpInDetail = o.Option.IsShowAuditExpInDetail;
  v.Conditions = o.VisibilityExps;
  const std::string note = NoteFile(task);
  // A note without any extension counts as a document too. For a document only the path is kept;
  // its contents are not read here.
  v.NoteIsDocument = !note.empty() && !gbk::SameText(ExtensionOf(note), ".txt");
  if (v.NoteIsDocument)
    v.NoteDocument = note;
  else if (!note.empty())
    v.NoteText = fs::ReadFile(note).value_or(std::string());
  const std::string survey = SurveyInfoFile(task);
  if (!survey.empty() && gbk::SameText(ExtensionOf(survey), ".txt"))
    v.SurveyText = fs::ReadFile(survey).value_or(std::string());
  return v;
}

bool IsValidBestPeriod(std::string_view text, int periodType) {
  // The runtime's rule of period codes, but no best period for the two
  // kinds counted without a calendar.
  return periodType >= 0 && periodType < 8 && taskmodel::IsValidBbq(text, periodType);
}

double TaskVersionForUnitCodeLength(int length) {
  return length < 19 ? 2.1 : 2.2;
}

// The order of the checks decides which message is seen first. Of `values` only Conditions is
// changed, and it stays changed when a later check refuses.
std::optional<TTaskOptionRefusal> CheckTaskOptions(TTaskOptionValues &values,
                                                   const TTaskOptionCompiles &compiles) {
  const std::string linefeed = rtl::Trim(values.NoteLinefeed);
  if (!linefeed.empty()) {
    if (!AllDigits(linefeed))
      return TTaskOptionRefusal{PageOthers, NoteLinefeedNotNumberText, true};
    // The length is tested before the value, so a long run of digits never reaches the conversion.
    // "2" and "500" pass; "1" and "501" are refused, and so is "0500" for its four characters.
    if (linefeed.size() > 3 || DigitsValue(linefeed) > 500 || DigitsValue(linefeed) < 2)
      return TTaskOptionRefusal{PageOthers, NoteLinefeedRangeText, true};
  }
  // Work is done on a copy that takes over the texts alone, so no code of an earlier compile
  // survives in it. If the compile raises, `values` still has its former conditions.
  taskmodel::TVisibilityExps conditions;
  conditions.RowVisible.zzexp = Unlined(values.Conditions.RowVisible.zzexp);
  conditions.ColVisible.zzexp = Unlined(values.Conditions.ColVisible.zzexp);
  conditions.CellEdit.zzexp = Unlined(values.Conditions.CellEdit.zzexp);
  conditions.CellVisible.zzexp = Unlined(values.Conditions.CellVisible.zzexp);
  if (compiles.Conditions) {
    try {
      compiles.Conditions(conditions);
    } catch (const rtl::Exception &error) {
      return TTaskOptionRefusal{PageConditions, error.Message, false};
    }
  }
  values.Conditions = conditions;
  // Text points into `values`, so the table is good only during this call; Fallback is shown when
  // the checker gives no message of its own.
  struct TConditionStep {
    const std::string *Text;
    const char *Title, *Page, *Fallback;
  };
  const TConditionStep steps[] = {
      {&values.UserCodeCheck, "用户代码审核设置", PageUserCode, UserCodeCheckWrongText},
      {&values.UpCodeCheck, "上级代码审核", PageUpCode, UpCodeCheckWrongText},
      {&values.BaseUserCondition, "基层户条件", PageUserCode, BaseUserConditionWrongText}};
  for (const TConditionStep &step : steps) {
    std::string error;
    // A blank condition means none is set and passes uncompiled; without a Condition function all
    // three texts pass.
    if (compiles.Condition && !rtl::Trim(*step.Text).empty() &&
        !compiles.Condition(*step.Text, step.Title, error))
      return TTaskOptionRefusal{step.Page, error.empty() ? step.Fallback : error, false};
  }
  // An empty best period is accepted for every period type. For types outside 0 to 7 it is the
  // only one accepted, because IsValidBestPeriod refuses all texts there.
  const std::string best = rtl::Trim(values.PerfectBbq);
  if (!best.empty() && !IsValidBestPeriod(best, values.PeriodType))
    return TTaskOptionRefusal{PageBasic, BestPeriodWrongText, false};
  double magnitude = 0;
  if (!ParseNumber(values.AdjustMagnitude, magnitude))
    return TTaskOptionRefusal{PageRounding, AdjustNotNumberText, false};
  // The length is counted in bytes after trimming: "AB" passes, "A" and "ABC" do not. The store
  // trims in the same way.
  const std::string prefix = rtl::Trim(values.AuditTagPre);
  if (!prefix.empty() && prefix.size() != 2)
    return TTaskOptionRefusal{PageAudit, TagPrefixLengthText, false};
  return std::nullopt;
}

void StoreTaskOptions(TRpProject &task, const TTaskOptionValues &values, bool locked,
                      bool tagUnlocked) {
  taskmodel::TTaskOptions &o = task.Options();
  o.VisibilityExps = values.Conditions;
  // This comes before the rename, so the files go to the folder under its old name and move along
  // with it. When it raises, nothing below has run: "Task.ini" is untouched and the task is not
  // marked as modified.
  SaveNoteFiles(task, values);

  task.ExpAdjustOpt = static_cast<std::uint8_t>(values.ExpAdjustOpt);
  task.SetNumericDefault({'N', values.DefaultLen, values.DefaultDec});
  o.Option.IsShowAuditExpInList = values.ShowAuditExpInList;
  o.Option.IsShowAuditExpInDetail = values.ShowAuditExpInDetail;
  task.Header.TaskCaption = values.Title;

  // Names that differ only in case are taken as the same, since on Windows RenameTaskFolder would
  // find the target folder already there and fail. After a failed rename the rest of the options
  // are still stored.
  const std::string name = rtl::Trim(values.Name);
  if (!locked && !name.empty() && rtl::LowerCase(name) != rtl::LowerCase(task.Header.TaskName) &&
      !RenameTaskFolder(task, name))
    ShowErrorBox(TaskRenameFailedText + task.TaskFolder, "错误");

  o.PerfectBbq = rtl::Trim(values.PerfectBbq);
  if (!locked) {
    task.Header.BbqKind = static_cast<std::uint8_t>(values.PeriodType);
    o.DbVersion = values.DbVersion;
  }
  double magnitude = 1;
  ParseNumber(values.AdjustMagnitude, magnitude);
  task.Header.AdjustRate = magnitude;
  task.Header.ReservedDec = static_cast<std::uint8_t>(values.AdjustDecimals);
  o.AdjustStr = values.AdjustStr;
  task.Header.UnitCodeCheckText = values.UserCodeCheck;
  o.UnitCodeNote = values.UserCodeNote;
  task.Header.ParentCodeCheckText = values.UpCodeCheck;
  o.ParentCodeNote = values.UpCodeNote;
  o.AllowUpdateUpid = values.AllowUpdateUpid;
  task.RegInfo.BaseUserCondition.zzexp = values.BaseUserCondition;
  task.Header.UnitCodeCheckIsWarning = !values.CodeCheckIsError;
  task.CreateNeedWizard = values.CreateNeedWizard;
  // The tag must be in place before EnsureAuditLevelCodeGroup below, which reads it from the task
  // to decide whether the group is needed.
  if (!locked || tagUnlocked)
    o.TaskTag = values.TaskTag;

  // The default levels for a task tagged for them that has none; a task's
  // own levels are never written over.
  EnsureAuditLevelCodeGroup(task);

  task.RegInfo.AllowEmptyData = !values.ForbidEmptyData;
  o.Option.HzUserTitle = values.HzUserTitle;
  o.Option.BaseUserTitle = values.BaseUserTitle;
  o.Option.PromptDataChanged = values.PromptDataChanged;
  if (!locked)
    o.AuditDetailRpt = values.AuditDetailRpt;
  o.Option.NeedAuditNote = values.NeedAuditNote;
  o.Option.IgnoreAuditNoteExp = values.IgnoreAuditNoteExp;
  o.AuditTagPre = rtl::Trim(values.AuditTagPre);

  task.Modified = true;
  // BaseUserCondition and AllowEmptyData have to be set in RegInfo by now, and TaskFolder already
  // names the renamed folder, so the file lands in the right place.
  task.RegInfo.SaveRegistration(task.TaskFolder + "Task.ini");

  o.Option.NoteLinefeedNum = rtl::Trim(values.NoteLinefeed);
  if (!locked)
    o.Option.UserIdLen = values.UserIdLen;
  // Comes after the length is stored; with a locked task it follows from the length that was kept.
  // The former version plays no part, so a task loaded as version 2 leaves here as 2.1 or 2.2.
  task.Header.Version = TaskVersionForUnitCodeLength(o.Option.UnitCodeWidth());
}

void SetTaskUseInfo(const std::string &taskFolder, const std::string &key, bool value) {
  taskmodel::SetTaskUseInfoValue(taskFolder, key, value ? "true" : "false");
}

bool RenameTaskFolder(TRpProject &task, const std::string &name) {
  std::string folder = task.TaskFolder;
  // These are the characters Windows forbids in a file name; a backslash would also point the
  // rename at another parent folder.
  if (folder.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
    return false;
  const std::string bare = folder.substr(0, folder.size() - 1);
  // With "D:\T\A.QRP\" and the name "B", `bare` is "D:\T\A.QRP", FolderOf gives "D:\T\", and
  // `fresh` becomes "D:\T\B.QRP". An existing folder of that name is refused, not merged.
  const std::string fresh = FolderOf(bare) + name + ".QRP";
  if (fs::DirectoryExists(fresh) || !fs::RenameFile(bare, fresh))
    return false;
  // Path and name change only after the folder has moved, so the task in memory keeps matching the
  // disk when the rename fails.
  task.TaskFolder = fresh + "\\";
  task.Header.TaskName = name;
  return true;
}

} // namespace designer::model

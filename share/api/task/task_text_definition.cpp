/*
 * Builds the tagged text definition of a task and writes it to a stream or a file.
 * TAbstractTaskSaver::Save fixes the order of the sections and asks the virtual producers for
 * their content; TTaskSave answers from the TTask bound in Prepare, so Prepare has to run before
 * the producers. The head, option and report values gather first in a local text, which then goes
 * between its tags. Save also keeps the stream in a member, because WriteSection needs it when
 * ExtraSections adds sections at the end. The layout functions and ReportGroupText need no saver
 * and can be called on their own.
 */
#include "taskmodel/task_tools/task_text_definition.h"

#include <array>

#include "common/files/folder_tree.h"
#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "common/text/string_map.h"
#include "common/text/text_pieces.h"
#include "platform/fs/atomic_file.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/task_option_texts.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task_files/task_report_groups.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace {

// Option entries that go elsewhere or nowhere in the text definition.
constexpr const char *kTaskTextTakenOptions[] = {"TaskExpCalcSequence", "expCalcSequence"};
// Used in two places that must agree: OptionText takes this entry out of the option lines, and
// ExtraSections writes the same entry as a section of this name.
constexpr const char *kCustomPropertyKey = "customProperty";
// The order in which the group text writes the query options.
constexpr int kGroupTextKinds[] = {2, 5, 3, 4};

// "@Id", "@UPID" and "@BTYPE" in any case become the upper-case word in
// double quotes, as the unit-list report compiles the unit checks.
std::string QuoteUnitCheckWords(std::string_view text) {
  // None of these words begins with another one, so their order does not decide which one matches.
  static constexpr std::array<std::string_view, 3> kWords = {"@ID", "@UPID", "@BTYPE"};
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (std::string_view word : kWords)
      if (text.size() - i >= word.size() && rtl::SameText(text.substr(i, word.size()), word)) {
        // The spelling of kWords goes out, not the one found: @id=1 becomes "@ID"=1. The scan goes
        // on behind the matched word, so a replaced word is not looked at twice.
        out += '"';
        out += word;
        out += '"';
        i += word.size();
        replaced = true;
        break;
      }
    if (replaced)
      continue;
    // Steps over a whole GBK character. The second byte of a two-byte character can be 0x40, the
    // code of "@", so a step of one byte could find a word that begins inside a character.
    std::size_t step = gbk::CharLen(text, i);
    out.append(text.substr(i, step));
    i += step;
  }
  return out;
}

std::string JoinWithCommas(const rtl::TStringList &list) {
  return JoinStrings(list, ",");
}

// Writes one query option under names that begin with `prefix`: with "2." the period start goes to
// "2.FromBBQ", with an empty prefix to "FromBBQ". ReportGroupText calls it both ways for each
// option it finds.
void SetQueryOptionText(std::string &text, const TQueryOption &option, std::string_view prefix) {
  auto name = [&](std::string_view key) { return std::string(prefix) + std::string(key); };
  SetEscapedIfAny(text, name("FromBBQ"), option.FromBBQ);
  SetEscapedIfAny(text, name("ToBBQ"), option.ToBBQ);
  SetOptionLineBool(text, name("CurrentBBQ"), option.CurrentBBQ != 0);
  // The filter is a pair of expression texts. SetKeyExpPair packs it into a scratch text under the
  // fixed key "Filter", and only the value fetched back from there goes out, so that the prefix
  // can be put before the name.
  std::string filter;
  SetKeyExpPair(filter, "Filter", option.Filter);
  SetOptionLine(text, name("Filter"), common::FetchParamValue(filter, "Filter"));
  // ListMarker is the only check before the static_cast: an option with a marker other than 0 has
  // to be a TListQueryOption, or the read of QueryType is undefined.
  if (option.ListMarker != 0)
    SetOptionLineInt(text, name("QueryType"),
                     static_cast<const TListQueryOption &>(option).QueryType);
}

} // namespace

std::string TaskReportTypeName(int kind, bool isUnitListReport) {
  static constexpr const char *kNames[] = {"basic",
                                           "planar",
                                           "RPType_FormatCal",
                                           "RpType_QueryList",
                                           "RpType_HoriList",
                                           "RpType_FloatFormatCal",
                                           "RpType_View"};
  if (isUnitListReport)
    return "xxb";
  // Report kinds run from 0 to 7 but the table has seven names, so kind 7 gives the empty text
  // just as a negative kind does. A new kind needs its name added at the matching index.
  if (kind < 0 || kind >= static_cast<int>(std::size(kNames)))
    return std::string();
  return kNames[kind];
}

void WriteTextSection(rtl::TStream &stream, std::string_view name, std::string_view text) {
  // "Groups" and "<Groups>" both give the opening tag <Groups>; the closing tag is made from it by
  // putting "</" in place of its first character.
  std::string open = name.substr(0, 1) == "<" ? std::string(name) : "<" + std::string(name) + ">";
  std::string trimmed = rtl::Trim(text);
  // A text that brings its own opening tag is written unchanged, so it must bring its closing tag
  // too. The size test comes first because a text shorter than the tag cannot begin with it.
  if (trimmed.size() >= open.size() && rtl::SameText(trimmed.substr(0, open.size()), open))
    common::WriteStreamLine(stream, trimmed);
  else
    WriteTaggedLines(stream, open, trimmed, "</" + open.substr(1));
  common::WriteStreamLine(stream, "");
}

void WriteTaggedLines(rtl::TStream &stream, std::string_view open, std::string_view text,
                      std::string_view close) {
  common::WriteStreamLine(stream, open);
  // Without this test an empty text would leave an empty line between the two tags.
  if (!text.empty())
    common::WriteStreamLine(stream, text);
  common::WriteStreamLine(stream, close);
}

void SaveTextDefinitionFile(const std::string &path, rtl::TMemoryStream &text) {
  // The backup has to come before the replacement; made afterwards, it would hold the new text
  // instead of the old one.
  common::BackupFile(path);
  fs::ReplaceFile(path, std::string_view(text.Memory(), static_cast<std::size_t>(text.Size())));
}

std::string ReportGroupText(const TRpfGroup &group) {
  std::string text;
  SetEscapedIfAny(text, "Name", group.Name);
  // Two passes over the kinds: first each option under its kind number, then all of them under the
  // plain names. In the second pass options share names, so the order of kGroupTextKinds matters:
  // with kinds 2 and 4 present, "CurrentBBQ" is set for 2 first and for 4 last. A kind the group
  // does not have is passed over.
  for (int kind : kGroupTextKinds)
    if (const TQueryOption *option = group.Option(kind))
      SetQueryOptionText(text, *option, std::to_string(kind) + ".");
  for (int kind : kGroupTextKinds)
    if (const TQueryOption *option = group.Option(kind))
      SetQueryOptionText(text, *option, "");
  return text;
}

// --- The abstract saver ----------------------------------------------------------

void TAbstractTaskSaver::Save(rtl::TStream &stream, TTask &task) {
  // WriteSection writes through this pointer. It is not reset at the end of Save, so it is of use
  // only while Save runs and the caller's stream lives.
  Stream = &stream;
  Prepare(stream, task);

  std::string head;
  // These two lines go in before HeadValues, which receives the text already begun and adds to it.
  SetOptionLine(head, "ID", TaskTextDefinitionId);
  SetOptionLine(head, "version", TextDefinitionVersion);
  HeadValues(head);
  WriteTaggedLines(stream, "<head>", head, "</head>");
  common::WriteStreamLine(stream, "");

  common::WriteStreamLine(stream, "<calcItem>");
  for (const TTaskTextCalcItem &item : CalcItems()) {
    std::string line;
    common::SetParamValue(line, "nm", item.Name);
    common::SetParamValue(line, "zz", item.Formula);
    // Only the compiled form is escaped here; the other values are handed to SetParamValue as the
    // producer gave them.
    common::SetParamValue(line, "hz", common::EscapeText(item.Compiled));
    common::SetParamValue(line, "md", item.Mode);
    common::SetParamValue(line, "grp", item.Group);
    common::WriteStreamLine(stream, line);
  }
  common::WriteStreamLine(stream, "</calcItem>");
  common::WriteStreamLine(stream, "");

  common::WriteStreamLine(stream, "<relationTask>");
  for (const TTaskTextRelatedTask &related : RelatedTasks()) {
    std::string line;
    common::SetParamValue(line, "guid", related.Guid);
    common::SetParamValue(line, "alias", related.Alias);
    common::SetParamValue(line, "majorVersion", related.MajorVersion);
    common::SetParamValue(line, "caption", related.Caption);
    common::SetParamValue(line, "bbqtype", related.BbqType);
    common::WriteStreamLine(stream, line);
  }
  common::WriteStreamLine(stream, "</relationTask>");
  common::WriteStreamLine(stream, "");

  std::string options = OptionText();
  if (!options.empty())
    WriteTaggedLines(stream, "<option>", options, "</option>");
  // Stands outside the test above, so an empty line is written here even when the option tags are
  // left out.
  common::WriteStreamLine(stream, "");

  common::WriteStreamLine(stream, "<reports>");
  for (const TTaskTextReport &report : Reports()) {
    std::string lines;
    SetOptionLine(lines, "name", report.Name);
    SetOptionLine(lines, "type", report.Type);
    SetOptionLine(lines, "caption", report.Caption);
    SetOptionLine(lines, "alias", report.Alias);
    SetOptionLine(lines, "grp", report.Group);
    SetOptionLine(lines, "fn", report.FileName);
    WriteTaggedLines(stream, "<report>", lines, "</report>");
  }
  common::WriteStreamLine(stream, "</reports>");
  common::WriteStreamLine(stream, "");

  ExtraSections();
}

void TAbstractTaskSaver::SaveToFile(const std::string &path, TTask &task) {
  // The file is touched only after Save has returned, so a producer that raises leaves both the
  // old file and its backup as they were.
  rtl::TMemoryStream stream;
  Save(stream, task);
  SaveTextDefinitionFile(path, stream);
}

void TAbstractTaskSaver::WriteSection(std::string_view name, std::string_view text) {
  WriteTextSection(*Stream, name, text);
}

// --- The task's saver ----------------------------------------------------------------

void TTaskSave::Prepare(rtl::TStream &stream, TTask &task) {
  (void)stream;
  // The producers below use this pointer without a test. A derived saver that overrides Prepare
  // has to call this one or set Task itself.
  Task = &task;
}

void TTaskSave::HeadValues(std::string &head) {
  const TTask &task = *Task;
  SetEscapedIfAny(head, "valid", "true");
  SetEscapedIfAny(head, "bbqType", std::to_string(task.BbqKind));
  SetEscapedIfAny(head, "version", rtl::FloatToStr(task.Version));
  SetEscapedIfAny(head, "guid", task.RegInfo.Guid);
  // "majorVersion" carries the structure hash of the reports, not RegInfo.MainVersion; that one
  // goes into the option lines as "molvmajorversion".
  SetEscapedIfAny(head, "majorVersion", task.Reports().StructureHash());
  SetEscapedIfAny(head, "minorVersion", task.RegInfo.SecondVersion);
  SetEscapedIfAny(head, "name", task.TaskName);
  SetEscapedIfAny(head, "caption", task.TaskCaption);
}

std::vector<TTaskTextCalcItem> TTaskSave::CalcItems() {
  std::vector<TTaskTextCalcItem> items;
  // The braces fill TTaskTextCalcItem by position, so the order of its fields must stay Name,
  // Formula, Mode, Compiled, Group. The mode is reduced to two texts: 0 gives "0", and another
  // value, such as 2, gives "1".
  for (const TCalcItem &item : Task->CalcItems)
    items.push_back(
        {item.Name, item.Formula, item.Mode == 0 ? "0" : "1", item.Compiled, item.Group});
  return items;
}

std::vector<TTaskTextRelatedTask> TTaskSave::RelatedTasks() {
  std::vector<TTaskTextRelatedTask> related;
  // The period type is left empty for each related task; the other four values come from the
  // task's own list.
  for (const TRelTask &item : Task->RelatedTasks.Items)
    related.push_back({item.Guid, item.Alias, item.MajorVersion(), item.Caption(), std::string()});
  return related;
}

TTaskTextReport TTaskSave::ReportEntry(const std::string &name, int defaultKind) const {
  TTaskTextReport entry;
  entry.Name = name;
  // The default kind stands when ReportByName gives no report. The entry is then still listed,
  // with its name, type and file name but empty caption, alias and group.
  int kind = defaultKind;
  if (TTaskReport *report = Task->Reports().ReportByName(name)) {
    kind = report->Kind();
    // The listing texts are an interface of their own, apart from TTaskReport, so a report may
    // lack it; its three texts then stay empty.
    if (auto *texts = dynamic_cast<const IReportListingTexts *>(report)) {
      entry.Caption = texts->ListingCaption();
      entry.Alias = texts->ListingAlias();
      entry.Group = texts->ListingGroup();
    }
  }
  entry.Type = TaskReportTypeName(kind, Task->Reports().IsUnitReportName(name));
  entry.FileName = "_Reports\\" + name + ".WPF";
  return entry;
}

std::vector<TTaskTextReport> TTaskSave::Reports() {
  std::vector<TTaskTextReport> reports;
  // The kind passed here counts only for a name without a report object; otherwise ReportEntry
  // takes the report's own kind.
  for (int i = 0; i < Task->DataReports.Count(); ++i)
    reports.push_back(ReportEntry(Task->DataReports.Name(i), rkFixed));
  for (int i = 0; i < Task->OtherReports.Count(); ++i)
    reports.push_back(ReportEntry(Task->OtherReports.Name(i), rkFormatCalc));
  return reports;
}

std::string TTaskSave::OptionText() {
  TTask &task = *Task;
  TTaskOptions &options = task.Options();
  // The members' text with the login blanked on a copy: the definition
  // never carries the user or the password, and the task keeps both.
  TTaskOptions scratch;
  // The scratch options are filled through the built text, so the blanking below works on separate
  // members and the task's options keep their login.
  scratch.Apply(options.Build());
  scratch.SetLoginUser("");
  scratch.SetLoginPassword("");
  scratch.SetPasswordNeeded(false);

  // Parsing the built text into a map allows single entries to be dropped by name. What remains is
  // joined with CR LF, turning the ";" form into one entry per line.
  common::TStringMap map(";", "=");
  map.ParseText(scratch.Build());
  map.TakeValue(kCustomPropertyKey);
  for (const char *key : kTaskTextTakenOptions)
    map.TakeValue(key);
  std::string text = map.JoinEntries(true, "\r\n");

  const TTaskOption &option = options.Option;
  SetEscapedIfAny(text, "xxbname", task.UnitReportName);
  SetEscapedIfAny(text, "UserNameCell", task.UnitNameCell);
  SetOptionLineInt(text, "tabfmt", task.TableFormat);
  SetEscapedIfAny(text, "TaskTag", options.TaskTag);
  SetEscapedIfAny(text, "AuditDetailRpt", options.AuditDetailRpt);
  SetOptionLineBool(text, "NeedAuditNote", option.NeedAuditNote);
  SetOptionLineBool(text, "ignoreAuditNoteExp", option.IgnoreAuditNoteExp);
  SetEscapedIfAny(text, "auditTagPre", options.AuditTagPre);
  SetOptionLineInt(text, "UseridisIdc", task.UseridIsIdc);
  SetOptionLineBool(text, "uploadCheckInfoAudit", option.UploadCheckInfoAudit);
  // Read from the stored option text by name, unlike the neighbouring values, which come from
  // members.
  SetEscapedIfAny(text, "addprops", common::FetchParamValue(options.Text(), "addprops"));
  SetOptionLineFloat(text, "AdjustRate", task.AdjustRate);
  SetOptionLineInt(text, "ReserveredDec", task.ReservedDec);
  SetOptionLineBool(text, "BalanceRootInitialized", options.BalanceRootInitialized);
  SetEscapedIfAny(text, "Adjuststr", options.AdjustStr);
  SetOptionLineBool(text, "IsInPrintColorState", options.PrintColorState);
  SetOptionLineBool(text, "AllowUpdateUpid", options.AllowUpdateUpid);

  // The unit-code check and format. The sections of the unit-code format
  // belong to the network interface and are not written here.
  const TTaskCheckItem unitCheck = task.UnitCodeCheck();
  const TTaskCheckItem parentCheck = task.ParentCodeCheck();
  TIDFormat format;
  format.UpidCheckZz = parentCheck.Text;
  format.UseridCheckZz = unitCheck.Text;
  format.UpidCheckNote = parentCheck.Note;
  format.UseridCheckNote = unitCheck.Note;
  format.BaseConditionZz = task.RegInfo.BaseUserCondition.zzexp;
  // Calling an empty std::function throws, so the whole compile step depends on this test. Each
  // text is also tested, so that an empty one is not sent to the formula engine.
  if (CompileOnUnitReport) {
    if (!format.UpidCheckZz.empty())
      format.UpidCheckHz = CompileOnUnitReport(QuoteUnitCheckWords(format.UpidCheckZz));
    if (!format.UseridCheckZz.empty())
      format.UseridCheckHz = CompileOnUnitReport(QuoteUnitCheckWords(format.UseridCheckZz));
    // The base condition is compiled as it stands; only the two code checks pass through
    // QuoteUnitCheckWords.
    if (!format.BaseConditionZz.empty())
      format.BaseConditionHz = CompileOnUnitReport(format.BaseConditionZz);
  }
  format.UpidAllowEdit = options.AllowUpdateUpid;
  format.UseridCheckIsWarning = unitCheck.IsWarning;
  format.BasicFormatIsUserid = true;
  WriteUnitIdAudits(text, format);

  SetEscapedIfAny(text, "closeAuditExp.zz", task.CloseCheck().Text);
  SetOptionLineBool(text, "useridAudit.isWarning", unitCheck.IsWarning);
  // Both notes here come from the options, while the notes given to WriteUnitIdAudits above come
  // from the check items.
  SetEscapedIfAny(text, "useridAudit.note", options.UnitCodeNote);
  SetEscapedIfAny(text, "useridAudit.zz", unitCheck.Text);
  SetEscapedIfAny(text, "upidAudit.zz", parentCheck.Text);
  SetEscapedIfAny(text, "upidAudit.note", options.ParentCodeNote);
  SetOptionLineBool(text, "upidAudit.allowEdit", options.AllowUpdateUpid);

  const TRegisterInfo &reg = task.RegInfo;
  SetEscapedIfAny(text, "molvmajorversion", reg.MainVersion);
  SetEscapedIfAny(text, "CompatibleGuidList", JoinWithCommas(reg.CompatibleGuidList));
  SetOptionLine(text, "IsInherited", reg.IsInherited ? "1" : "0");
  SetOptionLine(text, "AllowEmptyData", reg.AllowEmptyData ? "1" : "0");
  SetEscapedIfAny(text, "useridAudit.conditionOfBase", reg.BaseUserCondition.zzexp);

  SetOptionLineInt(text, "DefaultRegMode", option.DefaultRegMode);
  SetOptionLineInt(text, "UpLoadErrUserMode", option.UpLoadErrUserMode);
  SetOptionLineInt(text, "RecieveUnExistUserMode", option.RecieveUnExistUserMode);
  SetOptionLineBool(text, "AutoDoD2Table", option.AutoDoD2Table);
  SetOptionLineInt(text, "DeleteNodeOpt", option.DeleteNodeOpt);
  SetEscapedIfAny(text, "UserIdTitle", option.UserIdTitle);
  SetEscapedIfAny(text, "UserNameTitle", option.UserNameTitle);
  SetEscapedIfAny(text, "DefaultType",
                  option.DefaultType == 0 ? std::string() : std::string(1, option.DefaultType));
  SetOptionLineInt(text, "DefaultLen", option.DefaultLen);
  SetOptionLineInt(text, "DefaultDec", option.DefaultDec);
  SetOptionLineBool(text, "TaskOption.IsShowAuditExpInDetail", option.IsShowAuditExpInDetail);
  SetOptionLineBool(text, "TaskOption.IsShowAuditExpInList", option.IsShowAuditExpInList);
  // A constant that does not depend on the task.
  SetOptionLine(text, "needCalcHideRpt", "true");
  return text;
}

void TTaskSave::ExtraSections() {
  std::string groups;
  // The count is written even when it is 0, so the section exists without groups too. Two groups
  // give GroupCount 2 with Group0 and Group1: the numbers start at 0 and follow the order of
  // ReportGroups.
  SetOptionLineInt(groups, "GroupCount", static_cast<std::int64_t>(Task->ReportGroups.size()));
  for (std::size_t i = 0; i < Task->ReportGroups.size(); ++i)
    SetOptionLine(groups, "Group" + std::to_string(i),
                  common::EscapeText(ReportGroupText(*Task->ReportGroups[i])));
  WriteSection("Groups", groups);

  std::string custom;
  // Reads the task's stored option text, not the scratch copy in OptionText, from which this entry
  // was removed. Without the entry no section is written.
  if (common::GetParamValue(Task->Options().Text(), kCustomPropertyKey, custom))
    WriteSection(kCustomPropertyKey, custom);
}

} // namespace taskmodel

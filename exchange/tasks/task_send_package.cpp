/*
 * Packs a task into one archive with a name=value header and unpacks such an archive into a target
 * folder. Writing goes from the header text through PackTaskDefinition to Pack(), with a scratch
 * folder kept for that time. Unpacking reads the stream twice: the first pass checks and lists the
 * entries and gathers TTaskPackageContents for the confirm callback, the second extracts and must
 * meet the same names in the same order. The stream therefore has to be able to go back to where
 * it stood.
 */
#include "exchange/tasks/task_send_package.h"

#include <algorithm>

#include "common/archive/entry_name.h"
#include "common/archive/file_zip.h"
#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "common/text/name_value_text.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/task_package.h"

namespace exchange::tasks {

namespace {

// CR LF between lines, "=" between name and value.
constexpr const char *kSendHeaderSeps = "";

void LogPackLine(lib::IProgress *progress, const std::string &text) {
  if (progress != nullptr)
    progress->SetDetail(text);
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && gbk::SameText(text.substr(text.size() - tail.size()), tail);
}

// Entries are named relative to the task folder; a leading separator
// would name a root. The reader has checked the names themselves. A
// re-code journal would be rolled back over the task's tables at its next
// opening: no package brings one.
void CheckEntryName(const std::string &name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
    throw rtl::Exception(PackageEntryNameText + name);
  if (taskmodel::IsRecodeJournalName(name))
    throw rtl::Exception(PackageJournalText + name);
}

// The package's writer (PackTaskDefinition) adds these empty after the
// "_Resource" folder's own files: the later entry clears what the task
// held, in every installation's packages.
void AllowRepeatedEntries(common::TFileUnZip &reader) {
  reader.AllowRepeated("_Resource\\sdmsDataPath.ini");
  reader.AllowRepeated("_Resource\\analyse.ini");
}

bool StartsWithNoCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && gbk::SameText(text.substr(0, head.size()), head);
}

// The first matching rule wins, so "_Reports\x.sct" is listed as a script and not as a formula.
// Other names end up in neither list, but the caller has already put them in entries.
void SortEntry(TTaskPackageContents &contents, const std::string &name) {
  if (StartsWithNoCase(name, "_script\\") || EndsWithNoCase(name, ".sct"))
    contents.scripts.push_back(name);
  else if (gbk::SameText(name, "task.prj") || StartsWithNoCase(name, "_Reports\\"))
    contents.formulas.push_back(name);
}

// The target may not be a link: what the package writes would land
// wherever it leads.
void CheckTargetIsNoLink(const std::string &target) {
  if (common::IsSymbolicLink(target))
    throw rtl::Exception(TargetIsLinkText + target);
}

} // namespace

// Stores just the last name of the task folder, so "D:\T\A.QRP\" is written as "A.QRP" without the
// path. The key isinHerited must be spelled the same here and in ParseTaskSendPackageHeader, or
// the flag would be lost.
std::string WriteTaskSendPackageHeader(const taskmodel::TTask &task) {
  std::string text;
  const auto set = [&text](const char *name, const std::string &value) {
    common::SetTextValueSeps(text, name, value, kSendHeaderSeps);
  };
  set("id", TaskSendPackageId);
  set("guid", task.RegInfo.Guid);
  set("majorVersion", task.RegInfo.MainVersion);
  set("minorVersion", task.RegInfo.SecondVersion);
  set("isinHerited", task.RegInfo.IsInherited ? "true" : "false");
  set("caption", task.TaskCaption);
  set("taskdir",
      common::ExtractFileName(common::ExcludeTrailingBackslash(task.Paths().TaskFolder())));
  set("parentMV", "");
  set("sourceMV", "");
  return text;
}

// Does not judge the text: the values start out empty, and it is the callers that compare the id
// with TaskSendPackageId and throw when it differs.
TTaskPackageHeader ParseTaskSendPackageHeader(std::string_view text) {
  const auto get = [text](const char *name) {
    std::string value;
    common::GetTextValueSeps(text, name, value, kSendHeaderSeps);
    return value;
  };
  TTaskPackageHeader header;
  header.id = get("id");
  header.guid = get("guid");
  header.majorVersion = get("majorVersion");
  header.minorVersion = get("minorVersion");
  header.isinHerited = get("isinHerited") == "true";
  header.parentMV = get("parentMV");
  header.sourceMV = get("sourceMV");
  header.caption = get("caption");
  header.taskdir = get("taskdir");
  return header;
}

TTaskPackageHeader ReadTaskSendPackageHeader(rtl::TStream &stream) {
  common::TFileUnZip reader(stream);
  TTaskPackageHeader header = ParseTaskSendPackageHeader(reader.GetHeader());
  if (header.id != TaskSendPackageId)
    throw rtl::Exception(BadTaskPackageHeaderText);
  return header;
}

TTaskPackageHeader ReadTaskSendPackageHeaderFile(const std::string &fileName) {
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  return ReadTaskSendPackageHeader(file);
}

// Turns the sender's folder name into a single local name. "Plan .qrp" loses the extension, then
// the space, and becomes "Plan.qrp"; "Plan" becomes "Plan.QRP"; ".QRP" leaves an empty base and
// gives "TASK.QRP".
std::string ProposedTaskFolderName(const TTaskPackageHeader &header) {
  std::string name;
  // The last part that is not empty wins, so of a whole path in the header just the final name is
  // used.
  for (const std::string &part : common::EntryPathNames(header.taskdir))
    if (!part.empty())
      name = part;
  name = common::RemoveInvalidFileNameChars(name);
  // Windows drops spaces and dots at the end of a name, so the created folder would be called
  // otherwise than proposed.
  while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
    name.pop_back();
  const bool hasExt = EndsWithNoCase(name, ".QRP");
  std::string base = hasExt ? name.substr(0, name.size() - 4) : name;
  // Cutting off the extension can bring new ones to the end.
  while (!base.empty() && (base.back() == ' ' || base.back() == '.'))
    base.pop_back();
  if (base.empty() || common::IsDeviceName(base))
    return "TASK.QRP";
  return base + (hasExt ? name.substr(name.size() - 4) : std::string(".QRP"));
}

namespace {

// Fills and packs the archive; the archive puts its file or stream right
// only when this completes.
void PackSendPackage(taskmodel::TTask &task, common::TFileZip &archive, lib::IProgress *progress,
                     const std::string &options) {
  // The analysis stays out unless the options ask for it.
  bool withAnalysis = false;
  common::GetTextBoolValue(options, PublishAnalyserOption, withAnalysis, "\r\n", "=");
  // The scratch folder has to last until Pack() has returned; it is removed on both ways out,
  // after success and after an exception.
  const std::string scratch = fs::MakeTempFolder("qsk");
  try {
    archive.SetProgress(progress);
    LogPackLine(progress, PackingTaskFilesText);
    archive.SetHeader(WriteTaskSendPackageHeader(task));
    taskmodel::PackTaskDefinition(task, archive, withAnalysis, scratch);
    archive.Pack();
    LogPackLine(progress, TaskFilesPackedText);
    LogPackLine(progress, "");
  } catch (...) {
    fs::DeleteTree(scratch); // best effort: the error that matters passes on
    throw;
  }
  fs::DeleteTree(scratch);
}

} // namespace

void WriteTaskSendPackage(taskmodel::TTask &task, rtl::TStream &stream, lib::IProgress *progress,
                          const std::string &options) {
  common::TFileZip archive(stream);
  PackSendPackage(task, archive, progress, options);
}

void WriteTaskSendPackageFile(taskmodel::TTask &task, const std::string &fileName,
                              lib::IProgress *progress, const std::string &options) {
  // A bare file name has no folder part, and then there is nothing to create.
  const std::string folder = common::ExtractFilePath(fileName);
  if (!folder.empty())
    fs::ForceDirectories(folder);
  // The archive replaces the file only with a whole package.
  common::TFileZip archive(fileName);
  PackSendPackage(task, archive, progress, options);
}

bool ExtractTaskPackage(rtl::TStream &stream, lib::IProgress *progress, const std::string &target,
                        const TTaskPackageExtractOptions &options) {
  CheckTargetIsNoLink(target);
  // The package may begin anywhere in the stream, so the second pass returns to this position and
  // not to 0.
  const std::int64_t start = stream.Position();
  TTaskPackageContents contents;
  contents.sender = options.sender;
  {
    common::TFileUnZip listing(stream);
    contents.header = ParseTaskSendPackageHeader(listing.GetHeader());
    if (contents.header.id != TaskSendPackageId)
      throw rtl::Exception(NotTaskPackageText);
    listing.SetMaxUnpackedSize(options.maxBytes);
    AllowRepeatedEntries(listing);
    listing.SetEntryCheck([&](const std::string &name) {
      // Tested before the name is added: with maxEntries 2 the third entry throws.
      if (static_cast<int>(contents.entries.size()) >= options.maxEntries)
        throw rtl::Exception(TooManyPackageEntriesText);
      CheckEntryName(name);
      contents.entries.push_back(name);
      SortEntry(contents, name);
    });
    std::string name;
    std::int64_t length = 0;
    while (listing.SkipNext(name, length))
      contents.bytes += length;
  }
  // Without a callback the extraction goes ahead; a refusal returns false before ExtractAll is
  // reached.
  if (options.confirm && !options.confirm(contents))
    return false;

  stream.SetPosition(start);
  common::TFileUnZip reader(stream);
  if (ParseTaskSendPackageHeader(reader.GetHeader()).id != TaskSendPackageId)
    throw rtl::Exception(PackageChangedText);
  reader.SetProgress(progress);
  // The limit is now what the first pass counted, not maxBytes: a package listed with 1000 bytes
  // is held to 1000.
  reader.SetMaxUnpackedSize(contents.bytes);
  AllowRepeatedEntries(reader);
  std::size_t next = 0;
  reader.SetEntryCheck([&](const std::string &name) {
    // Compared by position, so a changed order, a renamed entry or an additional one stops the
    // extraction.
    if (next >= contents.entries.size() || contents.entries[next] != name)
      throw rtl::Exception(PackageChangedText);
    ++next;
  });
  reader.ExtractAll(target);
  // Fewer entries than listed can only be noticed here, once the reader has come to its end.
  if (next != contents.entries.size())
    throw rtl::Exception(PackageChangedText);
  // Comes last, so a target whose extraction threw is not marked.
  common::SetFileAttributesText(common::ExcludeTrailingBackslash(target), "S");
  return true;
}

bool ExtractTaskPackageFile(const std::string &fileName, lib::IProgress *progress,
                            const std::string &target, const TTaskPackageExtractOptions &options) {
  // Other programs may read the file but not write it while it is open, which covers both passes
  // and the confirmation between them.
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  return ExtractTaskPackage(file, progress, target, options);
}

} // namespace exchange::tasks

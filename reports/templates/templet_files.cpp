/*
 * Keeps a list of template names in step with the rtf files below a task's folder. The constructor
 * fills the list from the templates folder; after that the list alone decides whether a name is
 * taken, and the disk is not read again for it. New and imported entries write their empty file
 * before the name joins the list, so an exception from the write leaves the list as it was.
 */
#include "reports/templates/templet_files.h"

#include <algorithm>

#include "common/archive/entry_name.h"
#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/text_case.h"

namespace reports {

namespace {

// Cuts the last four characters, which for the "*.rtf" listing are the extension: "a1.rtf" gives
// "a1". A name of four characters or fewer comes back whole.
std::string TempletBaseName(const std::string &file) {
  return file.size() > 4 ? file.substr(0, file.size() - 4) : file;
}

} // namespace

TTempletFiles::TTempletFiles(const std::string &taskFolder)
    : folder_(taskFolder + "_Resource\\_templetAndReport\\") {
  // Both folders are made first, so the listing and the later writes and moves find them in place.
  fs::ForceDirectories(folder_ + "templets");
  fs::ForceDirectories(folder_ + "reports");
  if (const auto entries = fs::ListDir(folder_ + "templets", "*.rtf"))
    for (const fs::DirEntry &entry : *entries)
      if (!entry.isDirectory)
        names_.push_back(TempletBaseName(entry.name));
}

std::string TTempletFiles::TemplatePath(const std::string &name) const {
  return folder_ + "templets\\" + name + ".rtf";
}

std::string TTempletFiles::ReportPath(const std::string &name) const {
  return folder_ + "reports\\" + name + ".rtf";
}

std::string TTempletFiles::NewEntry() {
  std::string name;
  // Takes the lowest free number: with (1) and (3) in the list the new entry is (2).
  for (int n = 1;; ++n) {
    name = "分析报告(" + std::to_string(n) + ")";
    if (std::none_of(names_.begin(), names_.end(),
                     [&name](const std::string &e) { return gbk::SameText(e, name); }))
      break;
  }
  rtl::SaveFileAtomic(TemplatePath(name), "");
  names_.push_back(name);
  return name;
}

std::string TTempletFiles::ImportEntry(const std::string &fileName, bool &renamed) {
  std::string base = common::RemoveInvalidFileNameChars(
      common::ChangeFileExt(common::ExtractFileName(fileName), ""));
  // Cleaning can leave a text that is no plain name; the fixed name then stands in for it.
  if (!common::IsPlainName(base))
    base = "分析报告";
  const auto taken = [this](const std::string &name) {
    return std::any_of(names_.begin(), names_.end(),
                       [&name](const std::string &e) { return gbk::SameText(e, name); });
  };
  std::string name = base;
  for (int n = 1; taken(name); ++n)
    name = base + "(" + std::to_string(n) + ")";
  // Compared with the cleaned name, so a change made by the cleaning alone does not count as
  // renamed.
  renamed = name != base;
  rtl::SaveFileAtomic(TemplatePath(name), "");
  names_.push_back(name);
  return name;
}

std::string TTempletFiles::CheckNewName(const std::string &old, const std::string &name) const {
  const std::string trimmed = rtl::Trim(name);
  if (trimmed.empty())
    return TempletNameEmptyText;
  // The name becomes a file name in the templates' folder and nowhere else.
  if (!common::IsPlainName(trimmed) || !common::IsValidFileName(trimmed))
    return TempletNameInvalidText + trimmed;
  // The entry being renamed is left out, so a new spelling that SameText equates with its own old
  // name is still allowed.
  if (trimmed != old && std::any_of(names_.begin(), names_.end(), [&](const std::string &e) {
        return gbk::SameText(e, trimmed) && e != old;
      }))
    return TempletNameTakenText;
  return {};
}

void TTempletFiles::Rename(const std::string &old, const std::string &name) {
  const std::string refusal = CheckNewName(old, name);
  if (!refusal.empty())
    throw rtl::Exception(refusal);
  const std::string to = rtl::Trim(name);
  if (to == old)
    return;
  if (!fs::RenameFile(TemplatePath(old), TemplatePath(to)))
    throw rtl::Exception("无法改名:" + fs::ShownPath(TemplatePath(old)));
  // A template need not have a report yet, so the second move is made only when there is one.
  if (fs::FileExists(ReportPath(old)) && !fs::RenameFile(ReportPath(old), ReportPath(to))) {
    // Moves the template back, so that both files stay under the old name that the list still
    // holds.
    fs::RenameFile(TemplatePath(to), TemplatePath(old));
    throw rtl::Exception("无法改名:" + fs::ShownPath(ReportPath(old)));
  }
  std::replace(names_.begin(), names_.end(), old, to);
}

void TTempletFiles::Delete(const std::string &name) {
  fs::DeleteFile(TemplatePath(name));
  fs::DeleteFile(ReportPath(name));
  names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
}

} // namespace reports

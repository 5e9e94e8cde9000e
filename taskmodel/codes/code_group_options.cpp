/*
 * Handles the line files of code groups and their ".CO$" option files. An option file holds the
 * caption lines, then one line of name=value parameters, then further option lines of the group.
 * Reading falls back on defaults when lines are absent, while SetParam first brings the file into
 * this layout. StampCodeGroupHashes uses that to store a checksum for each code file, and
 * ConvertCodeOptionsForPackage writes the options in the form used by packages.
 */
#include "taskmodel/codes/code_group_options.h"

#include "common/crypto/md5.h"
#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "common/text/string_map.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace {

constexpr int kCodeParamLine = kCodeCaptionCount; // 0-based index of line 13

} // namespace

// Three fixed captions and nine numbered ones make 12. The number has to agree with
// kCodeCaptionCount, because SetCaptions indexes this list up to that count.
std::vector<std::string> DefaultCodeCaptions() {
  std::vector<std::string> captions{"序号", "代码", "主文字串"};
  for (int i = 1; i <= 9; ++i)
    captions.push_back("辅文字串" + std::to_string(i));
  return captions;
}

// Clearing first means a missing file leaves an empty list and not the lines of the file loaded
// before.
void TCodeLinesFile::LoadFromFile(const std::string &path) {
  lines_.Clear();
  if (fs::FileExists(path))
    lines_.LoadFromFile(path);
}

void TCodeLinesFile::SaveToFile(const std::string &path) const {
  lines_.SaveToFile(path);
}

// All or nothing: a file too short to hold every caption gives the full default set, never a
// mixture.
std::vector<std::string> TCodeOptionsFile::Captions() const {
  if (!HasCaptions())
    return DefaultCodeCaptions();
  std::vector<std::string> captions;
  for (int i = 0; i < kCodeCaptionCount; ++i)
    captions.push_back(lines_[i]);
  return captions;
}

// Positions not covered by the given list take their default caption, and surplus ones are
// ignored. Lines after the captions are put back unchanged.
void TCodeOptionsFile::SetCaptions(const std::vector<std::string> &captions) {
  const std::vector<std::string> defaults = DefaultCodeCaptions();
  // A short file holds no captions; what it holds stays after them.
  rtl::TStringList kept;
  for (int i = HasCaptions() ? kCodeCaptionCount : 0; i < lines_.Count(); ++i)
    kept.Add(lines_[i]);
  lines_.Clear();
  for (int i = 0; i < kCodeCaptionCount; ++i)
    lines_.Add(static_cast<std::size_t>(i) < captions.size()
                   ? captions[static_cast<std::size_t>(i)]
                   : defaults[static_cast<std::size_t>(i)]);
  lines_.AddStrings(kept);
}

std::string TCodeOptionsFile::ParamText() const {
  return lines_.Count() > kCodeParamLine ? lines_[kCodeParamLine] : std::string();
}

// After this call the parameter line exists, which SetParam relies on when it indexes the list.
void TCodeOptionsFile::EnsureParamLine() {
  if (!HasCaptions()) {
    // Option lines of a short file go after an empty line 13.
    rtl::TStringList kept;
    kept.AddStrings(lines_);
    lines_.Clear();
    for (const std::string &caption : DefaultCodeCaptions())
      lines_.Add(caption);
    lines_.Add(std::string());
    lines_.AddStrings(kept);
    return;
  }
  // A file with captions and nothing more gets an empty parameter line.
  if (lines_.Count() == kCodeCaptionCount)
    lines_.Add(std::string());
}

void TCodeOptionsFile::SetParam(std::string_view name, std::string_view value) {
  EnsureParamLine();
  std::string text = lines_[kCodeParamLine];
  SetKeyValue(text, name, value);
  lines_.SetStrings(kCodeParamLine, text);
}

// The list has kCodeLevelNameCount entries whatever the file holds; absent names are empty.
std::vector<std::string> TCodeOptionsFile::LevelNames() const {
  std::vector<std::string> names =
      common::SplitToArray(GetKeyValue(ParamText(), "code.levelName"), ",");
  names.resize(kCodeLevelNameCount);
  return names;
}

// The names are joined by commas and split at commas again, so a name must not contain one.
void TCodeOptionsFile::SetLevelNames(const std::vector<std::string> &names) {
  std::vector<std::string> ten(names);
  ten.resize(kCodeLevelNameCount);
  SetParam("code.levelName", common::JoinStringArray(ten, ","));
}

std::string TCodeOptionsFile::Hash() const {
  return GetKeyValue(ParamText(), "code.hash");
}

// Without a parameter line the text goes out unchanged. Otherwise each caption becomes a pair such
// as "code.caption0=序号", followed by the parameters, one pair per line.
std::string TCodeOptionsFile::PackageText() const {
  if (lines_.Count() <= kCodeCaptionCount)
    return Text();
  common::TStringMap pairs("\r\n", "=");
  // In sorted order "code.caption10" would come before "code.caption2".
  pairs.SetSorted(false);
  for (int i = 0; i < kCodeCaptionCount; ++i)
    pairs.SetValue("code.caption" + std::to_string(i), lines_[i]);
  common::TStringMap param(";", "=");
  param.SetSorted(false);
  param.ParseText(ParamText());
  pairs.MergeFrom(param);
  std::string text = pairs.BuildText() + "\r\n";
  // The group's own options follow, so a package keeps its conditions.
  for (int i = kCodeParamLine + 1; i < lines_.Count(); ++i)
    text += lines_[i] + "\r\n";
  return text;
}

// The hash covers the bytes of the ".COD" file as saved, so this must run again after such a file
// changes. A group without an options file gets one, with the default captions.
void StampCodeGroupHashes(const std::string &resourceFolder) {
  const std::string folder = common::IncludeTrailingBackslash(resourceFolder);
  for (const std::string &name : CodeFilesOfFolder(folder, ".COD")) {
    const std::string codFile = folder + name;
    TCodeOptionsFile options;
    const std::string optionsPath = common::ChangeFileExt(codFile, ".CO$");
    options.LoadFromFile(optionsPath);
    options.SetParam("code.hash", common::DigestToHex(common::Md5OfFile(codFile)));
    options.SaveToFile(optionsPath);
  }
}

void ConvertCodeOptionsForPackage(const std::string &resourceFolder,
                                  const std::string &packageResourceFolder) {
  const std::string folder = common::IncludeTrailingBackslash(resourceFolder);
  const std::string target = common::IncludeTrailingBackslash(packageResourceFolder);
  for (const std::string &codFile : CodeFilesOfFolder(folder, ".COD")) {
    const std::string name = common::ChangeFileExt(codFile, ".CO$");
    TCodeOptionsFile options;
    options.LoadFromFile(folder + name);
    // With no options found, the package still gets a file, holding the default captions as plain
    // lines.
    if (options.Lines().Count() == 0)
      options.SetCaptions(DefaultCodeCaptions());
    common::SaveFileText(options.PackageText(), target + name);
  }
}

} // namespace taskmodel

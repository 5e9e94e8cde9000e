/*
 * Splits, checks and rewrites GBK path strings, and resolves typed or relative paths to full ones.
 * Separators are looked for with the gbk helpers, since the second byte of a double-byte character
 * can have the value of a backslash. One helper finds where the name begins, and folder, name and
 * extension are all cut from that position, so folder plus name gives back the path. Nearly
 * everything works on the text alone; only the folder test, the respelling of typed absolute paths
 * and the current folder depend on the system.
 */
#include "common/files/file_paths.h"

#include <algorithm>
#include <filesystem>

#include "common/text/wildcard.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

// Needs i < s.size(). Callers test for an empty path first, because size() - 1 would wrap round
// there.
bool FuIsSeparatorAt(std::string_view s, std::size_t i) {
  return s[i] == '\\' && gbk::IsCharStart(s, i);
}

// Position of the last '\' or ':' that separates the name; npos when none.
std::size_t FuNameStart(std::string_view path) {
  const std::size_t slash = gbk::FindLast(path, '\\');
  const std::size_t colon = gbk::FindLast(path, ':');
  if (slash == std::string_view::npos)
    return colon;
  if (colon == std::string_view::npos)
    return slash;
  return std::max(slash, colon);
}

bool FuIsRefusedNameChar(char c) {
  return std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
}

// '/' is never part of a double-byte character: each one separates names.
std::string FuWithBackslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

} // namespace

std::string IncludeTrailingBackslash(std::string_view path) {
  if (!path.empty() && FuIsSeparatorAt(path, path.size() - 1))
    return std::string(path);
  return std::string(path) + "\\";
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  if (!path.empty() && FuIsSeparatorAt(path, path.size() - 1))
    path.remove_suffix(1);
  return std::string(path);
}

// "c:\a\b.txt" has its last separator at 4 and gives "c:\a\"; "c:b.txt" has only the colon at 1
// and gives "c:".
std::string ExtractFilePath(std::string_view path) {
  const std::size_t at = FuNameStart(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view path) {
  const std::size_t at = FuNameStart(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = gbk::FindLast(name, '.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A dot in a folder name must not be cut: in "c:\a.b\c" the last dot is at 4 but the name starts
// at 7, so ext is appended to the whole path.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::size_t nameStart = path.size() - ExtractFileName(path).size();
  const std::size_t dot = gbk::FindLast(path, '.');
  const std::size_t cut = (dot == std::string_view::npos || dot < nameStart) ? path.size() : dot;
  return std::string(path.substr(0, cut)) + std::string(ext);
}

bool MatchFileMask(std::string_view fileName, std::string_view mask) {
  return MatchWildcard(gbk::UpperCase(mask), gbk::UpperCase(fileName));
}

bool HasFileExt(std::string_view fileName, std::string_view ext) {
  return gbk::SameText(ExtractFileExt(fileName), ext);
}

bool IsValidFileName(std::string_view name) {
  if (name.empty())
    return false;
  // Steps by whole characters: the second byte of a double-byte character may equal '\' or '|' and
  // must not be refused.
  for (std::size_t i = 0; i < name.size(); i += gbk::CharLen(name, i))
    if (gbk::CharLen(name, i) == 1 && FuIsRefusedNameChar(name[i]))
      return false;
  return true;
}

std::string RemoveInvalidFileNameChars(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = gbk::CharLen(name, i);
    if (len == 2 || !FuIsRefusedNameChar(name[i]))
      out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

bool IsAbsolutePath(std::string_view path) {
  return path.find(":\\") != std::string_view::npos || path.find("\\\\") != std::string_view::npos;
}

std::string TypedPath(std::string_view typed) {
  std::string path = FuWithBackslashes(rtl::Trim(typed));
  if (path.empty() || path.starts_with("\\\\"))
    return path;
  const bool absolute = path.starts_with('\\') || (path.size() >= 2 && path[1] == ':');
  if (!absolute)
    return path;
  // Noted before the round trip through the native path, so that the typed trailing separator can
  // be put back on the result.
  const bool folder = path.back() == '\\' && gbk::IsCharStart(path, path.size() - 1);
  const std::string spelt = fs::FromNative(fs::ToNative(path));
  return folder ? IncludeTrailingBackslash(spelt) : spelt;
}

bool IsDirectory(std::string_view path) {
  return fs::DirectoryExists(path);
}

bool SamePath(std::string_view a, std::string_view b) {
  return gbk::SameText(ExcludeTrailingBackslash(a), ExcludeTrailingBackslash(b));
}

std::string ResolveRelativePath(std::string_view base, std::string_view path) {
  if (IsAbsolutePath(path))
    return std::string(path);
  std::string dir = ExcludeTrailingBackslash(base.empty() ? GetCurrentDir() : std::string(base));
  // With base "c:\a\b" and path "..\x.txt", dir shrinks to "c:\a" and the result is "c:\a\x.txt".
  // Once dir has no backslash left, further "..\" pieces are dropped without effect.
  while (path.starts_with("..\\")) {
    path.remove_prefix(3);
    const std::size_t at = gbk::FindLast(dir, '\\');
    if (at != std::string::npos)
      dir.resize(at);
  }
  if (path.starts_with('\\'))
    path.remove_prefix(1);
  return dir + "\\" + std::string(path);
}

std::string GetCurrentDir() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return IncludeTrailingBackslash(ec ? std::string("C:") : fs::FromNative(cwd.string()));
}

std::string GetWindowsDir() {
  return "c:\\windows\\"; // what the system answers when it has no such folder
}

} // namespace common

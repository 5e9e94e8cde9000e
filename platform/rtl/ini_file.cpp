#include "platform/rtl/ini_file.h"
#include "platform/rtl/system_path.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace rtl {

namespace {

// Section name of a header line "[name]", or false.
bool IniSectionHeader(const std::string &line, std::string &name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[')
    return false;
  std::size_t close = gbk::Find(t, ']'); // ']' can be a GBK second byte
  name = Trim(
      std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// Key and raw value of a key line, or false for comments and other lines.
bool IniKeyLine(const std::string &line, std::string &key, std::string &value) {
  std::string t = TrimLeft(line);
  if (t.empty() || t[0] == ';' || t[0] == '[')
    return false;
  std::size_t eq = t.find('=');
  if (eq == std::string::npos)
    return false;
  key = TrimRight(std::string_view(t).substr(0, eq));
  value = Trim(std::string_view(t).substr(eq + 1));
  return true;
}

std::string IniUnquote(const std::string &value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

bool HasLineBreak(const std::string &s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::Stamp TIniFile::CurrentStamp() const {
  Stamp s;
  struct stat st {};
  // Anything in the file's place counts: a folder there is a file that
  // cannot be read, not a missing one that a change may create.
  if (::stat(NativeFileName(fileName_).c_str(), &st) == 0) {
    s.exists = true;
    s.size = st.st_size;
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = static_cast<std::int64_t>(st.st_ino);
  }
  return s;
}

void TIniFile::Refresh() {
  if (!loaded_ || !keepFirstReading_)
    Reload();
}

void TIniFile::Reload() {
  Stamp now = CurrentStamp();
  if (loaded_ && now == stamp_)
    return;
  lines_.clear();
  readError_ = 0;
  std::string bytes;
  if (now.exists) {
    if (ReadWholeFile(fileName_, bytes)) {
      TStringList split;
      split.SetText(bytes);
      lines_.assign(split.begin(), split.end());
    } else {
      readError_ = errno != 0 ? errno : EIO;
    }
  }
  stamp_ = now;
  loaded_ = true;
}

void TIniFile::RefreshForChange() {
  Reload();
  if (readError_ != 0)
    throw EIniFileException("无法读取文件\"" + ShownSystemPath(fileName_) + "\"：" +
                            OsErrorText(readError_));
}

void TIniFile::Save() {
  std::string text;
  for (const std::string &line : lines_) {
    text += line;
    text += "\r\n";
  }
  try {
    SaveFileAtomic(fileName_, text);
  } catch (const Exception &e) {
    loaded_ = false; // the file on disk is what counts now
    throw EIniFileException(e.Message);
  }
  stamp_ = CurrentStamp();
}

int TIniFile::FindSection(const std::string &section) const {
  std::string target = Trim(section);
  std::string name;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (IniSectionHeader(lines_[i], name) && gbk::SameText(name, target))
      return static_cast<int>(i);
  return -1;
}

int TIniFile::SectionEnd(int header) const {
  std::string name;
  int i = header + 1;
  while (i < static_cast<int>(lines_.size()) &&
         !IniSectionHeader(lines_[static_cast<std::size_t>(i)], name))
    ++i;
  return i;
}

int TIniFile::FindKey(int header, const std::string &ident) const {
  if (header < 0)
    return -1;
  std::string target = Trim(ident);
  std::string key, value;
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (IniKeyLine(lines_[static_cast<std::size_t>(i)], key, value) && gbk::SameText(key, target))
      return i;
  return -1;
}

std::string TIniFile::ReadString(const std::string &section, const std::string &ident,
                                 const std::string &def) {
  Refresh();
  int line = FindKey(FindSection(section), ident);
  if (line < 0)
    return def;
  std::string key, value;
  IniKeyLine(lines_[static_cast<std::size_t>(line)], key, value);
  return IniUnquote(value);
}

int TIniFile::ReadInteger(const std::string &section, const std::string &ident, int def) {
  std::string s = ReadString(section, ident, "");
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    s = "$" + s.substr(2);
  return StrToIntDef(s, def);
}

bool TIniFile::ReadBool(const std::string &section, const std::string &ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string &section, const std::string &ident, double def) {
  return StrToFloatDef(ReadString(section, ident, ""), def);
}

TDateTime TIniFile::ReadDate(const std::string &section, const std::string &ident, TDateTime def) {
  return StrToDateDef(ReadString(section, ident, ""), def);
}

TDateTime TIniFile::ReadDateTime(const std::string &section, const std::string &ident,
                                 TDateTime def) {
  return StrToDateTimeDef(ReadString(section, ident, ""), def);
}

void TIniFile::WriteString(const std::string &section, const std::string &ident,
                           const std::string &value) {
  std::string sec = Trim(section);
  std::string key = Trim(ident);
  if (sec.empty() || HasLineBreak(sec) || gbk::Find(sec, ']') != std::string::npos)
    throw EIniFileException("无效的配置节名\"" + section + "\"");
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string::npos || key[0] == ';' ||
      key[0] == '[')
    throw EIniFileException("无效的配置项名\"" + ident + "\"");
  if (HasLineBreak(value))
    throw EIniFileException("配置项\"" + ident + "\"的值不能包含换行");
  RefreshForChange();
  std::string line = key + "=" + value;
  int header = FindSection(sec);
  if (header < 0) {
    lines_.push_back("[" + sec + "]");
    lines_.push_back(line);
  } else {
    int at = FindKey(header, key);
    if (at >= 0) {
      if (lines_[static_cast<std::size_t>(at)] == line)
        return;
      lines_[static_cast<std::size_t>(at)] = line;
    } else {
      // After the section's last non-blank line.
      int end = SectionEnd(header);
      while (end > header + 1 && Trim(lines_[static_cast<std::size_t>(end - 1)]).empty())
        --end;
      lines_.insert(lines_.begin() + end, line);
    }
  }
  Save();
}

void TIniFile::WriteInteger(const std::string &section, const std::string &ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const std::string &section, const std::string &ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string &section, const std::string &ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

void TIniFile::WriteDate(const std::string &section, const std::string &ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

void TIniFile::WriteDateTime(const std::string &section, const std::string &ident,
                             TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

void TIniFile::ReadSection(const std::string &section, TStringList &keys) {
  keys.Clear();
  Refresh();
  int header = FindSection(section);
  if (header < 0)
    return;
  std::string key, value;
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (IniKeyLine(lines_[static_cast<std::size_t>(i)], key, value) && !key.empty())
      keys.Add(key);
}

void TIniFile::ReadSections(TStringList &sections) {
  sections.Clear();
  Refresh();
  std::string name;
  for (const std::string &line : lines_)
    if (IniSectionHeader(line, name) && !name.empty())
      sections.Add(name);
}

void TIniFile::ReadSectionValues(const std::string &section, TStringList &values) {
  TStringList keys;
  ReadSection(section, keys);
  values.Clear();
  for (const std::string &key : keys)
    values.Add(key + "=" + ReadString(section, key, ""));
}

void TIniFile::EraseSection(const std::string &section) {
  RefreshForChange();
  int header = FindSection(section);
  if (header < 0)
    return;
  int end = SectionEnd(header);
  lines_.erase(lines_.begin() + header, lines_.begin() + end);
  Save();
}

void TIniFile::DeleteKey(const std::string &section, const std::string &ident) {
  RefreshForChange();
  int line = FindKey(FindSection(section), ident);
  if (line < 0)
    return;
  lines_.erase(lines_.begin() + line);
  Save();
}

bool TIniFile::SectionExists(const std::string &section) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.Count() > 0;
}

bool TIniFile::ValueExists(const std::string &section, const std::string &ident) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.IndexOf(Trim(ident)) >= 0;
}

void TIniFile::UpdateFile() {}

} // namespace rtl

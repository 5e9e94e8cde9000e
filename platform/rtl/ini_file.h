// TIniFile: a GBK settings file of "[section]" headers and "key=value"
// lines, read and written the way the Windows profile functions do it.
//
// Section and key names compare without regard to ASCII case; names and
// values are trimmed of blanks; a value enclosed in matching single or
// double quotes reads without them; the first of two equal sections or keys
// wins; lines that are not key lines (comments, blank lines) are kept as
// they are. Every write goes to the file at once, replacing it atomically
// (temporary file in the same folder, then rename), so several TIniFile
// objects on one file never undo each other's changes. The file is read
// again whenever it changed on disk. Reading a missing file gives an empty
// INI and never creates it; a write that changes nothing leaves it alone. A
// file that is there but cannot be read reads as empty and refuses changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/rtl/object.h"

namespace rtl {

class TStringList;

class TIniFile : public TObject {
public:
  explicit TIniFile(std::string fileName);

  const std::string &FileName() const { return fileName_; }

  std::string ReadString(const std::string &section, const std::string &ident,
                         const std::string &def);
  // "0x" hex is read as well; a text that is not a number gives def.
  int ReadInteger(const std::string &section, const std::string &ident, int def);
  // A number other than 0 is true; anything that is not a number gives def.
  bool ReadBool(const std::string &section, const std::string &ident, bool def);
  double ReadFloat(const std::string &section, const std::string &ident, double def);
  TDateTime ReadDate(const std::string &section, const std::string &ident, TDateTime def);
  TDateTime ReadDateTime(const std::string &section, const std::string &ident, TDateTime def);

  // Raise EIniFileException when the file cannot be written, and for names
  // or values that would break the file's lines (line breaks, "=" in a key,
  // "]" in a section name, empty names).
  void WriteString(const std::string &section, const std::string &ident, const std::string &value);
  void WriteInteger(const std::string &section, const std::string &ident, int value);
  void WriteBool(const std::string &section, const std::string &ident, bool value);
  void WriteFloat(const std::string &section, const std::string &ident, double value);
  void WriteDate(const std::string &section, const std::string &ident, TDateTime value);
  void WriteDateTime(const std::string &section, const std::string &ident, TDateTime value);

  // Key names of a section in file order (the list is cleared first).
  void ReadSection(const std::string &section, TStringList &keys);
  // Section names in file order.
  void ReadSections(TStringList &sections);
  // "key=value" for every key of the section.
  void ReadSectionValues(const std::string &section, TStringList &values);
  void EraseSection(const std::string &section);
  void DeleteKey(const std::string &section, const std::string &ident);
  // True when the section holds at least one key.
  bool SectionExists(const std::string &section);
  bool ValueExists(const std::string &section, const std::string &ident);
  // Writes are on disk already; kept for callers that flush explicitly.
  void UpdateFile();
  // Reads take the file as the first read found it, without looking at
  // the disk again: for a reader that lives for one operation. Writes still
  // read the file afresh first.
  void KeepFirstReading() { keepFirstReading_ = true; }

private:
  struct Stamp {
    bool exists = false;
    std::int64_t size = 0, mtimeNs = 0, inode = 0;
    bool operator==(const Stamp &) const = default;
  };
  Stamp CurrentStamp() const;
  // Refresh for a read; Reload reads the file again when it changed.
  void Refresh();
  void Reload();
  // Refresh for a change: raises EIniFileException when the file is there
  // but cannot be read, since saving what is known would drop the rest.
  void RefreshForChange();
  void Save();
  // Line index of the section header, -1 when missing.
  int FindSection(const std::string &section) const;
  // End (exclusive) of the section that starts at the header index.
  int SectionEnd(int header) const;
  int FindKey(int header, const std::string &ident) const;

  std::string fileName_;
  std::vector<std::string> lines_;
  Stamp stamp_;
  bool loaded_ = false;
  bool keepFirstReading_ = false;
  int readError_ = 0; // errno of the last failed read, 0 when it was read
};

} // namespace rtl

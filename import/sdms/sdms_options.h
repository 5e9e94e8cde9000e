// What the SDMS import reads besides the files: its options (an INI file),
// the industry-code conversion, and the selection of files grouped by
// period, unit and tax-office letter.
#pragma once

#include <string>
#include <vector>

#include "import/sdms/sdms_reader.h"

namespace import {

struct THYDMItem {
  std::string Key;
  std::string Value;
};

// Industry codes: by the mapping lines ("16=A16") when there are any, else
// the section letter of a four-digit code ("1610" gives "C1610").
class THYDMOption {
public:
  bool NeedTrans = false;
  std::string Cell;               // the unit report's cell holding the code
  std::vector<std::string> Lines; // "key=value"

  std::string Convert(const std::string &code);

private:
  void Parse();

  std::vector<std::string> parsedLines_;
  bool parsed_ = false;
  std::vector<THYDMItem> items_; // sorted by key, keys upper-cased
  int keyLength_ = -1;           // every key's length when all are equal
};

struct TSdMsOption {
  THYDMOption Hydm;
  bool UnitCodeNeedTrans = false;
  std::string UnitCodeExp;
  bool GenByFile = false;
  std::string UpperCodeExp;
  std::string SumCode;
  bool SumToTop = false;
  std::string DataPath;

  // Keys missing from the file keep their values.
  void LoadFromFile(const std::string &fileName);
  // The whole file is replaced at once.
  void SaveToFile(const std::string &fileName) const;
};

struct TSdMsFile {
  std::string UnitCode; // right-padded with "0" to 6 characters
  char Office = 0;
  std::string Period;
  std::string MainFile;
  std::string DetailFile;
};

struct TSdmsUnitFiles {
  std::string UnitCode;         // as the file names give it
  std::vector<TSdMsFile> Pairs; // one per tax-office letter
};

struct TSdmsPeriodFiles {
  std::string Period;
  std::vector<TSdmsUnitFiles> Units;
};

// The names that are SDMS files for the task's period kind, in order of
// first appearance; other names are left out without a word. Two files for
// one slot (the same name in two letter cases, say) are refused naming both.
std::vector<TSdmsPeriodFiles> CollectSdmsFiles(const std::vector<std::string> &fileNames,
                                               TSdmsPeriodKind kind);

} // namespace import

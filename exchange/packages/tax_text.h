// Kinds of tax-report tasks and the names of the text files they exchange:
// the kind letters of a task ("DB", "KT", "WB", ...), their packed kind
// code, the file name a submission gets, and the period and unit code a
// tax text file's name gives.
#pragma once

#include <cstdint>
#include <string>

namespace exchange {
class ITask;
}

namespace exchange::packages {

// The letters derived from a task title; empty when no rule matches.
std::string KindLettersOfTitle(const std::string &title);
// The task option TaskTag upper-cased, else the letters of the title.
std::string GetTaskTag(ITask &task);
// The leading letters "A" to "Z" of the upper-cased text after its last
// backslash, packed one byte each (the first four at most); 0 for none.
std::uint32_t KindCode(const std::string &text);
std::uint32_t GetTaskTagCode(ITask &task);

// What the name of a submission depends on.
struct TPackageNameFacts {
  std::string Letters;  // kind letters
  std::string Period;   // 8 characters
  int UnitCount = 0;    // chosen units
  std::string UnitCode; // the single chosen unit's code
  std::string OwnCode;  // the own unit's code
  std::string TaskName;
  bool SdmsTask = false;
  std::string SdmsTypeTag; // "0", the tax kind letter or empty
  bool StatisticsTask = false;
};

// The file name and whether the user may not change it.
struct TPackageName {
  std::string Name;
  bool Fixed = true;
};
TPackageName PackageFileName(const TPackageNameFacts &facts);

// The period and unit code of a tax text file's name (without its
// extension); empty for a name of another kind. `wholeTail` takes a "KT"
// name's unit code up to the end, as the text reader does.
std::string BbqFromTaxFileName(const std::string &fileName);
std::string UserIdFromTaxFileName(const std::string &fileName, bool wholeTail = false);

} // namespace exchange::packages

// Data that replaces earlier data of the same unit: the records of a
// summary unit that reports again, and those of the units below it, are
// removed before the new package is stored; afterwards the tax data sets
// ("国税", "地税", "外税") are merged into "main", the higher tax kind
// winning for each unit.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exchange/load/package_loader.h"

namespace exchange {
class ITask;
}

namespace exchange::load {

// Tax kinds are bits: foreign 4, national 2, local 1.
enum : int { TaxLocal = 1, TaxNational = 2, TaxForeign = 4 };

// The bits of a kind text ("010"); with highestOnly only the highest set.
int TaxKindBits(const std::string &text, bool highestOnly = false);
// The text of bits in a width of at most 8 ("010" for 2 in width 3).
std::string TaxKindsText(int bits, int width);
// Two values of a report's flag cell, "main"'s and a tax set's.
std::string MergeFlagValues(const std::string &main, const std::string &set);

// The unit report's tax-kind cell (its code group named by the option
// GD_CODENAME) and its width; -1 and 0 without one.
int FindTaxKindCell(ITask &task, int &width);
// The tax data set of a kind bit: "外税", "国税", "地税"; empty for none.
std::string TaxDataSetName(int kind);

// A unit's records and rows copied from one data set into another,
// replacing the target's.
void CopyUnitBetweenSets(ITask &task, const std::string &from, const std::string &to,
                         const TLoadUnit &unit);

// What copying one report of a unit between data sets did.
enum TReportCopyResult : int { rcOverwritten = 0, rcAppended = 1, rcNotFound = 2, rcDeclined = 3 };
// Copies the unit's record (or rows) of one report; `overwrite`, when
// given, is asked before data the target holds is replaced.
TReportCopyResult CopyReportBetweenSets(IRpReport &report, const std::string &from,
                                        const std::string &to, const TLoadUnit &unit,
                                        const std::function<bool()> &overwrite = {});

class TReloadDataClass {
public:
  // Questions (re-report, overwrite); without it a question counts as
  // closed.
  TLoadAskEvent Ask;

  void ResetQuestions();
  void SetTask(ITask *task);
  void SetUnit(const std::string &bbq, const std::string &userId, const std::string &userName,
               bool local, bool national, bool foreign);
  // Whether the unit has units below it in this period in "main" (an SD
  // task on a summary installation only) and the user lets them go.
  bool IsReReported();
  void RemoveResubmittedUnit();
  void CopyToTaxSets();
  // The units RemoveResubmittedUnit takes out of a data set, and those
  // CopyToTaxSets brings into "main" from one: the bound unit (type "9")
  // and every unit below it there, as (code, type). Nothing is written.
  std::vector<std::pair<std::string, std::string>> SubtreeUnits(const std::string &dataSet);
  bool Handled() const { return handled_; }

private:
  void CollectSubtree(IRpReportData &units, const std::string &userId,
                      std::set<std::string> &visited,
                      std::vector<std::pair<std::string, std::string>> &found);
  void DeleteSubtree(const std::string &dataSet, const std::string &userId,
                     std::set<std::string> &visited);
  void DeleteUnitRecords(const std::string &dataSet, const std::string &userId,
                         const std::string &btype);
  void CopySubtree(const std::string &from, const std::string &userId, const std::string &kind,
                   bool flagMerging, std::set<std::string> &visited);
  // One child's reports; `lower` when its kind is below the stored one.
  void CopyChild(const std::string &from, const TLoadUnit &child, bool lower, bool flagMerging,
                 bool merging);
  bool AskOverwrite(IRpReport &report, const std::string &userId);
  bool TopLevel();

  ITask *task_ = nullptr;
  std::string bbq_, userId_, userName_;
  bool local_ = false, national_ = false, foreign_ = false;
  bool askReReport_ = true;
  int reReportAnswer_ = 1;
  bool handled_ = false;
  bool sddq_ = false;
  int taxCell_ = -1;
  int taxWidth_ = 0;
  // Each report's flag cell in the unit report (by report name), and the
  // distinct flag cells.
  std::map<std::string, int> flagCellOf_;
  std::set<int> flagCells_;
  std::string currentName_; // the unit being copied, for the question
  bool askOverwrite_ = true;
  bool overwriteAnswer_ = true;
};

// The one instance the loader uses.
TReloadDataClass &GetReloadData();

} // namespace exchange::load

// TImportSdMsData: the import of SDMS data files (sdms_reader.h) into the
// open task by the cell script (sdms_cell_script.h). Each file pair (a main
// file, one record per unit, and an optional detail file with the rows of
// the variable-length reports) is walked unit by unit in unit-code order:
// the unit's code, name and upper code (by the code formulas or the file),
// the overwrite question for a unit already stored, the fixed reports'
// cells, the detail rows, the industry code, and the summary units above
// the units imported.
//
// One file pair at a time, all or nothing: every record of the pair is read
// and checked (values against their cells, codes against the task's code
// width) and the summary units are worked out before anything is written.
// A pair that fails there is named in a message, listed among the invalid
// sources and left out; the run goes on with the next pair. Then the plan
// is written with each table held as one batch, and the units written are
// calculated.
//
// In the task of the top unit the units of each pair go on into the
// tax-office data set of the pair's letter ("国税", "地税", "外税"), read
// from the data set the import wrote, not from "main". There a file unit
// that reports again (units below it in "main") is first removed with its
// units below, in "main" and in its letter's set, by the package loader's
// reload object, which afterwards copies the units the other tax sets hold
// into "main" by their tags. The removal, the pair's plan (made after it),
// its write and both copies are one step over every table they touch: the
// reload object works through the import's own handles of the current
// data set's tables (TRpNetTask::TCurrentTablesScope), so one hold covers
// it all and a failure puts every table back.
//
// Code formulas (TSdmsExp) are compiled once per file; the file's values
// reach them as constants of the token list, never as formula text, so a
// quote in a unit's name cannot change a formula.
//
// Life cycle: made for one wizard run; options and script loaded, files
// collected, Run. The overwrite answer holds for the engine's life.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calc/eval/formula_eval.h"
#include "import/import_engine.h"
#include "import/sdms/sdms_cell_script.h"
#include "import/sdms/sdms_options.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TCode;
}

namespace exchange::load {
class TReloadDataClass;
class TStoreBatch;
} // namespace exchange::load

namespace import {

class TSdmsPairJournal;

// After "code(name) ".
inline constexpr const char *SdmsOverwriteText = "已存在,是否覆盖!";
inline constexpr const char *SdmsPreparingText = "准备导数据...";
inline constexpr const char *SdmsBadFormulaText = "SDMS代码公式有错误:";

// The SDMS period kind of a task's period kind.
TSdmsPeriodKind SdmsPeriodKindOf(int bbqKind);

// A unit-code or upper-code formula on the unit report. Cells the script
// fills from the main file's fields, and ID(), USERID(), NAME(),
// USERNAME(), stand for the current record's fields 0 and 1.
class TSdmsExp {
public:
  // Compiles the text; raises SdmsBadFormulaText with it when it does not
  // compile. An empty text makes an empty formula.
  void Prepare(calc::TTaskCalc &calc, taskmodel::TReport &unitReport, const std::string &text,
               const TSdmsCellScripts &script);
  bool Empty() const { return tokens_.Items.empty(); }
  // The text result for the file's current record; empty for an empty
  // formula. A formula that fails raises naming its text.
  std::string Evaluate(exchange::ITable &file) const;

private:
  struct TSlot {
    std::size_t Item;
    int Field;
    char Letter; // the type of the value's literal
  };
  calc::TTaskCalc *calc_ = nullptr;
  taskmodel::TReport *report_ = nullptr;
  std::string text_;
  calc::TExpList tokens_;
  std::vector<TSlot> slots_;
};

class TImportSdMsData : public TImportData {
public:
  // `calc` evaluates the code formulas and calculates the units written;
  // without it formulas are refused and nothing is calculated.
  TImportSdMsData(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host,
                  calc::TTaskCalc *calc);
  ~TImportSdMsData() override;

  TSdMsOption Options;
  TSdmsCellScripts Script;

  // The names that are SDMS files for the task's period kind.
  void CollectFiles(const std::vector<std::string> &fileNames);
  const std::vector<TSdmsPeriodFiles> &Files() const { return files_; }
  // Every pair collected. Refuses a protected task, a read-only login or
  // data set before anything is read; the user's stop raises
  // rtl::ECancelException.
  void Run();

  int FilesImported() const { return filesOpened_; }
  int UnitsImported() const { return unitsImported_; }
  int UnitsRead() const { return unitsRead_; }

private:
  struct TDetailRow {
    taskmodel::TReport *Report = nullptr;
    std::string Bbq;
    TImportUnit Unit;
    // Views of the plan's text, dropped with the plan.
    std::vector<TPlannedValue> Values;
  };
  // The unit's rows of a report to be dropped before its new rows land.
  struct TRowsDropped {
    taskmodel::TReport *Report = nullptr;
    std::string Bbq, Code;
  };

  void ImportPair(const TSdMsFile &pair);
  // A pair that cannot be imported: named in a message and listed; the
  // units it read are not counted.
  void RefusePair(const std::string &message, int readBefore);
  void PlanPair(const TSdMsFile &pair, TSdmsDataBrowser &main, TSdmsDataBrowser *detail);
  void PlanUnit(exchange::ITable &main, exchange::ITable *detail, const std::string &rawCode);
  bool AdmitUnit(bool &existed);
  void PlanDetailRows(exchange::ITable &detail, const std::string &rawCode, bool existed);
  void ConvertIndustryCode(TPlannedRecord &unitRecord);
  void PlanUpperUnits(const TSdMsFile &pair);
  // The tax-office flag of the pair's letter, written into the unit list's
  // tax-office cell of every unit imported.
  void PrepareFlag(const TSdMsFile &pair);
  void CheckCodeWidth(const std::string &code) const;
  // The pair's write, its calculation and its tax-office copy as one step:
  // every table they write is held (a copy kept) first, and a failure puts
  // each back. False when another program holds a lock in one of them:
  // the pair is then refused whole.
  // With `reReported` the reload object's removal comes first and the
  // pair is planned after it, inside the hold.
  bool StorePair(const TSdMsFile &pair, bool reReported, TSdmsDataBrowser &main,
                 TSdmsDataBrowser *detail, int readBefore);
  // Journals the units the reload object's removal and copies touch, in
  // every table of the current set and of the letter's set, before the
  // removal.
  void JournalRemoval(TSdmsPairJournal &journal, const TSdMsFile &pair);
  // With `everyTable` every data report's table of the current set and of
  // the letter's set, as the reload object may write any of them.
  void HoldPairTables(exchange::load::TStoreBatch &hold, const char *office, const char *letterSet,
                      bool everyTable);
  // The task of a top unit: an SDMS task whose own unit's area code is
  // "000000".
  bool IsTopUnitTask() const;
  // Binds the reload object to the pair; whether its file unit reports
  // again, so that its old units go before the pair is written.
  bool BindReload(const TSdMsFile &pair);
  void WritePair();
  void CalculateUnits();
  // The tax-office set of the pair's letter ("国税", "地税", "外税") in the
  // task of the top unit; nullptr when none applies.
  const char *TaxOfficeSetOf(const TSdMsFile &pair) const;
  // The tax-office set the pair's letter names, whatever the task.
  static const char *LetterSetOf(const TSdMsFile &pair);
  // The units of the pair, summary units included, copied from the data
  // set the import wrote into the tax-office set, with the file's top unit
  // and the own unit in its unit list.
  void CopyToTaxOfficeSet(const TSdMsFile &pair, const char *office);

  calc::TTaskCalc *calc_;
  std::unique_ptr<exchange::load::TReloadDataClass> reload_;
  std::vector<TSdmsPeriodFiles> files_;
  taskmodel::TReport *unitReport_ = nullptr;
  TSdmsExp unitCodeExp_, upperCodeExp_;
  taskmodel::TCode *sumGroup_ = nullptr;
  std::string pairUnit_;
  // The tax-office cell's field and the pair's flag in it ("010" for "G").
  std::string flagField_, flagText_;
  bool askOverwrite_ = true;
  bool overwriteAnswer_ = false;
  int filesOpened_ = 0, unitsImported_ = 0, unitsRead_ = 0;
  // The pair's plan besides the fixed records of the base.
  std::vector<TDetailRow> rows_;
  std::vector<TRowsDropped> dropped_;
  std::set<std::string> upperCodes_;
  std::set<std::string> planned_;      // unit codes planned in this pair
  std::vector<std::string> written_;   // unit codes of the pair, in order
  std::vector<std::string> summaries_; // summary units the pair added
};

} // namespace import

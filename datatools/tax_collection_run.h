// "导入征管数据": the outside tax-collection program fills the folder
// "征管数据\" beside the task working folder, which the import of that
// folder reads afterwards. The program is a Windows program: the one the
// settings name runs (a wrapper starting it where it can run), with the
// three arguments it always took. Its exit status is checked, so a failed
// run is said, rather than an empty folder imported.
#pragma once

#include <string>
#include <vector>

namespace taskmodel {
class TTask;
}

namespace datatools {

// The settings key naming the program.
inline constexpr const char *TaxCollectionProgramKey = "ZgdbImportProgram";
inline constexpr const char *TaxCollectionProgramName = "Wendaloe.exe";
inline constexpr const char *TaxCollectionFolderName = "征管数据";
inline constexpr const char *UnitListFileName = "list.txt";

// The data folder for a working folder: its parent + "征管数据\".
std::string TaxCollectionFolder(const std::string &workFolder);

// The arguments of a run: the mode letter, the folder, the period without
// its "-".
std::vector<std::string> TaxCollectionArguments(bool modeJ, const std::string &folder,
                                                const std::string &period);

// Writes the unit list the program reads for a "J" run: a header of the
// two cells' names, then each base unit's computer code and tax
// registration code of the current period, TAB after every value. Raises
// when the unit-list report lacks either cell.
void WriteUnitListForImport(taskmodel::TTask &task, const std::string &file);

// The run before the import: refuses a read-only login, needs the program
// the settings name, makes the folder afresh, writes the unit list for a
// "J" run in a first period, runs the program and checks how it ended.
// The folder to import.
std::string RunTaxCollectionProgram(taskmodel::TTask &task, bool modeJ);

} // namespace datatools

// The data-set export archive (".EXG"): a standard zip archive holding the
// period packages of one export and "ExportConfig.ini", whose first line
// names the exported data set and whose further lines are the full paths
// the packages were written at (the reader uses only their file names).
// Entries are stored under their file names alone, deflated, written by
// the one PKZIP writer (common/archive/stored_zip.h).
#pragma once

#include <string>
#include <vector>

namespace exchange::wizards {

inline constexpr const char *ExportConfigFileName = "ExportConfig.ini";

// The text of "ExportConfig.ini": the data set, then one path a line
// (CR LF after each line).
std::string ExportConfigText(const std::string &dataSetName,
                             const std::vector<std::string> &packageFiles);

// Writes the archive over any old one: first to a temporary name beside
// it, renamed when whole, so a failure leaves the old archive. Raises with
// the reason when a file cannot be read or the archive written.
void WriteDatasetArchive(const std::string &archive, const std::vector<std::string> &files);

} // namespace exchange::wizards

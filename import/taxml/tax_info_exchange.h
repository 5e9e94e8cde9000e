// The taxpayer-information exchange with the tax administration's
// collection system: the request listing the task's taxpayers (units'
// codes as taxpayer ids), the check of an answer's file name, and the
// answer imported into the report tables through the mapping text or
// turned into the comparison text the comparison window reads.
//
// An answer is read whole, checked and planned before the first value is
// written: a malformed or foreign file, a value that is no number or does
// not fit its field are named in a message and nothing is written. The
// mapping text is read once per run. Several groups of one kind in a
// taxpayer (two value-added tax returns) are summed; a rate keeps the
// first group's value.
//
// The office map "ZGDMToBBh.TXT" is the user's copy in the settings
// folder; its lines are cached until ClearZgdmCache, which the dialogs
// call when they open.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskReportTables;
}

namespace import {

inline constexpr const char *ZgdmFileName = "ZGDMToBBh.TXT";
inline constexpr const char *ZgMappingFileName = "zgzb2zdsy.txt";
inline constexpr const char *TaxMlNamespace = "http://www.chinatax.gov.cn/dataspec/";
inline constexpr const char *XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char *ExportCancelledText = "取消了导出";
// The naming rule of an answer file, told with a refused name: the help
// file that would explain it does not come with the program.
inline constexpr const char *AnswerFileNameRule =
    "\r\n文件名规则：前8个字符之后是4位年度、\"_\"和税务机关代码，扩展名为.xml，"
    "例如 XXXXXXXX2024_24403000000.xml。";

// The office map's path: the settings folder (system path).
std::string ZgdmFilePath();
void ClearZgdmCache();
// "QorvNSRXX<year>_<office>.xml".
std::string NsrxxFileName(const std::string &period, const std::string &officeCode);
// The 11-character tax-office code of a unit code: the office map's entry,
// else a prefix digit and the code, cut or padded with "0".
std::string TaxOfficeCode(const taskmodel::TTask &task, const std::string &unitCode);
// The built-in mapping text of the current period (or the previous year).
std::string BuiltinZgMappingText(bool currentPeriod);
// The task's mapping text in current-period mode, the built-in one else.
std::string ZgMappingText(const taskmodel::TTask &task, bool currentPeriod);
// The mapping text file of the task.
std::string ZgMappingFilePath(const taskmodel::TTask &task);

// Mode 1: the current period; mode 0: the same period a year before.
struct TNsrxxRequest {
  TNsrxxRequest(taskmodel::TTask &task, calc::TTaskReportTables &tables)
      : Task(task), Tables(tables) {}
  taskmodel::TTask &Task;
  calc::TTaskReportTables &Tables;
  // Record numbers of the unit-list table joined by ","; empty: all units
  // of the period.
  std::string Selection;
  std::string Period;
  lib::IProgress *Progress = nullptr;
  // Writes the request into the folder; its message. A stop raises
  // rtl::ECancelException before the file is written.
  std::string Export(const std::string &folder, int mode);
  // The file the last export wrote.
  std::string FileName;
  int Count = 0;
};

// Why an answer file cannot be read for the task; empty when it can.
std::string CheckAnswerFile(const taskmodel::TTask &task, const std::string &file, int mode);

struct TNsrxxResponse {
  TNsrxxResponse(taskmodel::TTask &task, calc::TTaskReportTables &tables)
      : Task(task), Tables(tables) {}
  taskmodel::TTask &Task;
  calc::TTaskReportTables &Tables;
  lib::IProgress *Progress = nullptr;
  // Imports the answer into the report tables; its message. Refuses a
  // protected task, a read-only login or data set first.
  std::string ImportFile(const std::string &file, int mode);
  // The comparison text: "ID,NAME," and the mapped cells, then a line per
  // taxpayer; the failure message for a failed verification.
  std::string Convert(const std::string &file, int mode);
  void ConvertToFile(const std::string &file, const std::string &output, int mode);
  // Of the last answer read.
  bool Succeeded = false;
  std::string ReturnCode, ReturnMessage;
  std::vector<std::string> FailedIds;
};

} // namespace import

// Copying a task's structure into another task folder: the report files,
// the unit-code checks, the calculation items and the "_Resource" folder
// of the source task go to the target, whose data stay as they are. The
// check formulas go over through the formula side, which registers the
// transfer at start-up (the task model cannot compile them itself).
#pragma once

#include <functional>
#include <string>

namespace taskmodel {

class IReportLoader;
class TTask;

// Flags of CopyTaskStructure: a low byte other than 0 copies every
// analysis report file, not only those the target lacks; the bit 8
// transfers the check formulas first.
inline constexpr int ctsAllOtherReports = 0xFF;
inline constexpr int ctsCheckFormulas = 0x100;

// Brings the source's check formulas into the target when they differ;
// both tasks are open with their reports read.
using TCheckFormulaTransfer = std::function<void(TTask &target, TTask &source)>;
void RegisterCheckFormulaTransfer(TCheckFormulaTransfer transfer);

// Opens both tasks' parameter files ("<folder>TASK.PRJ", folders ending in
// a backslash) through the loader; with ctsCheckFormulas transfers the
// check formulas (reports read for it); copies every data report file of
// the source over the target's and lists the names the target lacks;
// copies the analysis report files the target lacks (all with a low byte);
// takes the unit-code and parent-code checks, merges the calculation items,
// writes the target's TASK.PRJ and copies the "_Resource" folder over the
// target's. A report name that is no plain file name is passed over. Raises
// the task's message when either task cannot be opened; the target is then
// left as it was.
void CopyTaskStructure(const std::string &sourceFolder, const std::string &targetFolder, int flags,
                       IReportLoader *loader);

// Bringing an installed task up to a newer copy of it (an unpacked task
// package) is the same work: every analysis report file goes over with
// `overrideAnalysis`, the check formulas are merged with `mergeChecks`.
inline void UpdateTaskFromCopy(const std::string &sourceFolder, const std::string &targetFolder,
                               bool overrideAnalysis, bool mergeChecks, IReportLoader *loader) {
  CopyTaskStructure(
      sourceFolder, targetFolder,
      (overrideAnalysis ? ctsAllOtherReports : 0) | (mergeChecks ? ctsCheckFormulas : 0), loader);
}

} // namespace taskmodel

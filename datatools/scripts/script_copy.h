// The copy between two tasks by an update script: data set pair by data
// set pair, period pair by period pair, unit by unit, each destination
// report from its sources in order.
//
// Each data set pair's destination tables are held as kept batches for the
// pair's length, and a stop is taken only between units: a stopped copy
// keeps the units written before it, each whole; a copy that fails puts
// the pair's tables back as they were, so no unit is ever left half
// written. Another program holding a lock in a destination table refuses
// the pair before anything is written.
//
// A value is written as the destination field stores it or refused: a
// unit code wider than the destination's code width (or an empty one from
// the code formula), a value too wide for its field, or a formula that
// fails on a unit's return stops the copy with a message naming the unit,
// the report and the cell (nothing of the pair stays).
//
// Formulas (a pair's "=" source, the unit filter and the destination-code
// formula of unit copy type 1) are compiled once per data set pair on the
// source task and evaluated at each source unit's return: they read the
// stored values of the source tables, and a formula pair's value takes the
// destination cell's type and decimals. A variable-length source's formula
// reads the row being copied.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}

namespace datatools {

class TUpdateScript;

inline constexpr const char *PeriodKindsDifferText = "源任务和目的任务的报表期类型不同！";
inline constexpr const char *NoSourceDataText = "源任务没有数据可以复制！";
inline constexpr const char *TasksMissingText = "源报表任务或者目的报表任务对象不存在";
inline constexpr const char *ReadonlyCopyTasksText = "只读用户，不能复制数据！";
inline constexpr const char *CopyTableBusyText = "数据表正被其他用户使用，数据没有复制：";
inline constexpr const char *BadFormulaText = "公式不正确！";
inline constexpr const char *BadFormulaTypeText = "公式类型不正确！";
inline constexpr const char *CopyPreparingText = "准备复制数据...";

// The answer to "用户：\"<name>\"的数据存在，是否覆盖此用户的数据？":
// 覆盖, 忽略, 中止 (the copy stops) or closed (忽略), and the box
// "以后不再询问".
struct TCopyOverwriteReply {
  enum TChoice { Overwrite, Skip, Stop } Choice = Skip;
  bool DontAskAgain = false;
};
using TCopyOverwriteAsk = std::function<TCopyOverwriteReply(const std::string &question)>;

std::string CopyOverwriteQuestion(const std::string &unitName);

// An answer that "以后不再询问" keeps for the rest of a copy.
class TKeptCopyAnswer {
public:
  bool Asking() const { return asking_; }
  bool Answer() const { return answer_; }
  // Asks while asking and keeps the answer (the first button); the third
  // button raises the stop.
  bool Ask(const TCopyOverwriteAsk &ask, const std::string &question);

private:
  bool asking_ = true;
  bool answer_ = true;
};

// The check a copy window puts before each unit of a copy into a task
// registered as a base unit: a unit of another code than the registered
// one is copied only when the user says so ("拷贝"; "不拷贝" and the
// close box skip it, "中止拷贝" stops the copy; "以后不再询问" keeps the
// answer for the rest of the copy). Units of other tasks, of the own code,
// and empty codes pass.
std::string RegisteredUnitQuestion(const std::string &unitCode, const std::string &ownCode);
class TRegisteredUnitCheck {
public:
  TRegisteredUnitCheck(const taskmodel::TTask &dest, TCopyOverwriteAsk ask);
  bool Allows(const std::string &destUnitCode);
  // As the script's unit veto.
  void InstallIn(TUpdateScript &script);

private:
  const taskmodel::TTask &dest_;
  TCopyOverwriteAsk ask_;
  TKeptCopyAnswer answer_;
};

struct TScriptCopyResult {
  int CopiedUnits = 0;
  // Data set pairs that could not be prepared (their destination set could
  // not be made), with the reason; the others were copied.
  std::vector<std::string> SkippedPairs;
  // The destination periods written into the destination's current set,
  // sorted.
  std::vector<std::string> CurrentSetPeriods;
};

// The whole copy. The script's tasks must be set. Without `ask` an
// existing unit is overwritten. Raises on the first error; a stop raises
// the cancel exception.
TScriptCopyResult CopyScriptData(TUpdateScript &script, lib::IProgress *progress,
                                 const TCopyOverwriteAsk &ask);

// The unit filter (a logical formula) and the destination-unit-code
// formula (a text formula) of unit copy type 1, compiled on the source
// task's unit report: raises BadFormulaText or BadFormulaTypeText followed
// by the formula. An empty text sets no rule.
void CompileUnitRules(TUpdateScript &script);

// "数据复制完毕！成功复制N户！", and the pairs that were skipped.
std::string CopyDoneText(const TScriptCopyResult &result);

} // namespace datatools

// Formulas after a sheet's rows or columns changed: adjusted (each tagged
// reference takes its cell's new name, references whose cell is gone are
// dropped and listed) or kept (the texts stay and are tied to whatever
// cells now bear those names), by the task option ExpAdjustOpt or by the
// clerk's answer. An analysis sheet's own change always adjusts, unasked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace designer::model {

class TRPForm;
class TRpProject;

inline constexpr const char *AdjustQuestionText =
    "增删行列可能引起报表公式不正确,您要自动调整公式内容吗?";
inline constexpr const char *LostReferencesHeading = "增删行列后下列公式中的指标可能有问题:";

// Whether the formulas are adjusted: epAlways yes, epnever no, epQuery asks.
bool ShouldAdjustFormulas(const TRpProject &task);

// Called by the grid's structure edits once the grid has changed (inside
// their undo operation).
void AskAdjustFormulas(TRPForm &sheet);

// Every tagged formula of the task loses its tags and is tagged again from
// the names it holds now.
void KeepFormulaTexts(TRpProject &task);
// Every cell formula, default value and condition of the task tagged from
// the names it holds (untagged ones too).
void TagTaskFormulas(TRpProject &task);

// The shared progress window as the adjustment drives it (the program
// installs Tsaveformwait; without one nothing is shown): caption, text and
// step count to begin, a text per step, and the end (caption given back).
struct TAdjustProgress {
  std::function<void(const std::string &caption, const std::string &text, int steps)> Begin;
  std::function<void(const std::string &text)> Step;
  std::function<void()> End;
};
void SetAdjustProgress(TAdjustProgress progress);

// Shows the lost references under LostReferencesHeading (the program
// installs the error list window; without one they are not shown).
using TLostReferenceLister =
    std::function<void(const std::vector<std::string> &lines, const std::string &heading)>;
void SetLostReferenceLister(TLostReferenceLister lister);

} // namespace designer::model

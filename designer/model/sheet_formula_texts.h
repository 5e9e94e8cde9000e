// The formula texts of a sheet besides its cells' own: the check formulas
// (each formula, the expressions between "%" marks in its message and the
// values of its detail map), the analysis areas (conditions, indicator
// names with their macros kept out of the way, indicator conditions, read
// against the area's source sheet), a list's indicator expressions (read
// against the list's source sheet); and the task's calculated indicators,
// read against its information sheet. These rest untagged, so the dialogs
// and checks that read them see plain names; a structure edit tags those
// that may name the edited sheet before the grid changes and has them
// follow their cells (or keep their texts) when it is done.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace taskmodel {
class TReport;
}

namespace designer::model {

class IFormulaService;
class TRPForm;
class TRpProject;

// The title the lost references of a calculated indicator are listed under.
inline constexpr const char *CalcItemTextTitle = "计算指标:";

// One text: the sheet its names are read against, the title of its
// messages and the text, which the visitor may change.
using TFormulaTextVisit =
    std::function<void(taskmodel::TReport &against, const std::string &title, std::string &text)>;
// Every non-empty check-formula, analysis-area and list-indicator text of
// the sheet. An area or list whose source sheet is not in the task is
// passed over.
void ForEachSheetFormulaText(TRPForm &sheet, const TFormulaTextVisit &visit);

// Before a structure edit of `edited`: the texts of the task's sheets that
// may name it get their cell-id tags (nothing without a task or a formula
// service).
void TagTextsBeforeEdit(TRPForm &edited);
// After it: every tagged text follows its cells (adjust) or stays as it
// was written, and loses its tags either way. Lost references are added
// as FollowCellTags gives them; with keepLosing a text that would lose one
// stays as it was written.
void FinishTaggedTexts(TRpProject *task, TRPForm &edited, bool adjust,
                       std::vector<std::string> &lost, bool keepLosing = false);

// The sheet's texts without their tags for its lifetime (a file is written
// meanwhile), given back as they were whatever happens.
class TTextTagsOff {
public:
  explicit TTextTagsOff(TRPForm &sheet);
  ~TTextTagsOff();
  TTextTagsOff(const TTextTagsOff &) = delete;
  TTextTagsOff &operator=(const TTextTagsOff &) = delete;

private:
  TRPForm &sheet_;
  std::vector<std::string> texts_; // every text in walking order, when one had tags
};

} // namespace designer::model

// The unit pane's selection and mark commands: selecting grid rows by a
// predicate, ticking tree nodes, the three marks of a unit (suspect
// filling, taking part in BI analysis, changed) set and cleared over the
// units a batch command acts on, and blanking the returned-data marks.
#pragma once

#include <functional>

namespace runtime {

class ICommandHost;
class TCommandRegistry;
struct TUnitListEntry;

inline constexpr const char *BatchMarksDoneText = "批量设置完毕";
inline constexpr const char *SelectedCountPrefix = "选择户数：";
inline constexpr const char *MarkChangedQuestion =
    "是否要将选中的报表户的\"是否修改过\"标签设置为\"曾修改过\"？";
inline constexpr const char *ClearChangedQuestion =
    "是否要将选中的报表户的\"是否修改过\"标签设置为\"未修改过\"？";

// Selects the grid rows for which the predicate holds and shows their
// count in status panel 0; the current unit stays current.
void SelectUnitRows(ICommandHost &form, const std::function<bool(const TUnitListEntry &)> &pick);

// Shows and enables the six mark commands (only at an installation of area
// "000000" whose unit report has all three mark cells; with one unit to act
// on only the command that changes its state), and the query export only
// while a query condition holds a text.
void UpdateMarkActions(ICommandHost &form);

// Gives the selection, mark and returned-data commands their work and
// their menu captions.
void InstallUnitMarks(TCommandRegistry &registry);

} // namespace runtime

// The rules of editing a report cell in place, without a display: which
// editor kind a data cell takes, what its pick lists hold (logical words,
// the codes of its group as a list or a tree, enumerated items), which
// group a cell uses after a switch named in "updateCodeGroup.ini", which
// typed texts stand, and how control texts turn into stored values and
// back. The sheet's in-cell editor shows what these rules decide.
//
// Life cycle: one TRpEditorRules per editor; BindCell runs whenever the
// edited cell changes and forgets the group of the cell before; the group
// in use belongs to the task's dictionary and lives until it is reset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/class/editor_kinds.h"
#include "taskmodel/codes/code_group.h"

namespace common {
class TStringMap;
}

namespace taskmodel {

class TCodeDictionary;
class TMainCell;
class TTask;

inline constexpr const char *CodeGroupOpenFailText = "不能打开代码组:";
inline constexpr const char *CodeGroupSwitchFileName = "updateCodeGroup.ini";

// What the cell rules need of the task.
class ICodeCellTask {
public:
  virtual ~ICodeCellTask() = default;
  virtual TCodeDictionary *CodeDictionary() = 0;
  // "<task folder>_Resource\".
  virtual std::string ResourceFolder() const = 0;
  // The subtree-root expression of the task's definition for the group;
  // empty when there is none.
  virtual std::string SubtreeRootExpression(std::string_view group) const = 0;
  // The result of an expression on the named report; empty when it gives
  // none.
  virtual std::string EvaluateOnReport(const std::string &report,
                                       const std::string &expression) = 0;
};

// The task's side of ICodeCellTask.
class TTaskCodeCells : public ICodeCellTask {
public:
  explicit TTaskCodeCells(TTask &task) : task_(task) {}
  TCodeDictionary *CodeDictionary() override;
  std::string ResourceFolder() const override;
  std::string SubtreeRootExpression(std::string_view group) const override;
  std::string EvaluateOnReport(const std::string &report, const std::string &expression) override;

private:
  TTask &task_;
};

// The editor kind of a data cell (the dictionary tells tree groups from
// flat ones; without one a code cell takes the tree).
lib::TEditorKind EditorKindForCell(const TDataCell &cell, TCodeDictionary *dictionary);
// A pick editor (kind above 1) that the report lets edit the cell and that
// no input box replaces (input modes 1 and 2 give one).
bool UsesPickEditor(lib::TEditorKind kind, bool reportLetsEdit, const TDataCell &cell);

// The name of the group a code cell uses: the group named by NewCodeGroup
// in the cell group's section of the switch file in the resource folder
// when it and UpdateBBQ are set and the current period is not before
// UpdateBBQ; else the cell's own group.
std::string CodeGroupInUse(const std::string &resourceFolder, const std::string &group,
                           const std::string &currentBbq);

// What the pick lists of a bound cell hold.
struct TCellChoices {
  // The combo box's items (logical words, a flat group's codes, enumerated
  // items); empty for a tree.
  std::vector<std::string> Items;
  // A code cell's group (not owned); nullptr for other cells.
  TCode *Group = nullptr;
  // Fill a tree from the group: the kind is a tree kind (a leveled or
  // missing group, or check boxes).
  bool Tree = false;
  bool CheckBoxes = false;
  bool LeafOnly = false;
  std::string TopCode;
  int Column = 0;
  // Where the group's conditions are evaluated.
  std::string Report;
  std::string Cell;
};

// How a single- or multi-line edit field is set up for the bound cell.
struct TEditFieldSetup {
  bool Multiline = false;
  bool WordWrap = false;
  // TLayout's horizontal alignment (haLeft, haRight, haCenter).
  int Alignment = 0;
  // 0: no length limit.
  int MaxLength = 0;
  std::int32_t BackColor = 0xFFFFFF;
};

class TRpEditorRules {
public:
  explicit TRpEditorRules(ICodeCellTask *task) : task_(task) {}

  // Remembers the cell and sets the kind; nullptr unbinds.
  void BindCell(TMainCell *cell);
  TMainCell *Cell() const { return cell_; }
  TDataCell *Data() const;
  lib::TEditorKind Kind() const { return kind_; }
  // The group of the last FillChoices (not owned).
  TCode *CodeGroup() const { return group_; }

  // The cell's font height in pixels at the report's zoom.
  int FontHeight() const;
  TEditFieldSetup EditFieldSetup() const;
  // The lists for the bound cell; raises CodeGroupOpenFailText + name + "!"
  // when a code cell's group is missing.
  TCellChoices FillChoices();

  // Whether typed or set text may stand.
  bool AcceptsText(std::string_view text) const;
  // The value of a combo box's state: "F"/"T" for the item of a logical
  // cell (empty without one), the code part of a code cell's text, the
  // text of other cells.
  std::string ValueOfCombo(std::string_view text, int itemIndex) const;
  // The item of a logical cell's value: 0 for "F", 1 for "T", else -1.
  static int LogicalItemOf(std::string_view value);
  // The type-ahead search: codes of the group matching the pattern that
  // the filter keeps and whose group condition holds for the cell, as
  // code = main text.
  void SearchCodes(std::string_view pattern, common::TStringMap *result,
                   const TCodeSearchFilter &filter = {}) const;

private:
  std::string ReportName() const;
  std::string CellName() const;

  ICodeCellTask *task_;
  TMainCell *cell_ = nullptr;
  lib::TEditorKind kind_ = lib::ekEdit;
  TCode *group_ = nullptr;
};

} // namespace taskmodel

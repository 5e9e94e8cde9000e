// The group cell of a list query ("分组表元设置"): the one data cell whose
// linked object is a grouping basis, which the list's calculation groups
// its records by. The dialog is the runtime's (analysis/forms
// group_basis_form.h) over the design program's task and compiler.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "analysis/lists/group_basis.h"

namespace taskmodel {
class TCodeDictionary;
class TGroupDefCell;
class TReport;
} // namespace taskmodel

namespace designer::formula {
class TDesignCompiler;
}

namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::surface {

inline constexpr const char *GroupCellUndoCaption = "分组表元设置";

// The first grouping basis of the sheet's main data cells, row by row;
// nullptr when none.
const taskmodel::TGroupDefCell *GroupDefCell(const model::TRPForm &sheet);
// "分组表元设置" applies: a list query, no block, and the current cell a data
// cell whose linked object is the sheet's grouping basis (none on either
// side: the cell may become the group cell).
bool ShowsGroupCellItem(const model::TRPForm &sheet);
// A list query's one current cell captioned "行次" or "序号".
bool IsRowNumberColumnCell(const model::TRPForm &sheet);

// The dialog's task: the open task's code groups (read from its code
// folder on first use) and unit list, compiles by the design compiler.
class TProjectGroupBasis : public analysis::IGroupBasisTask {
public:
  TProjectGroupBasis(model::TRpProject &task, formula::TDesignCompiler &compiler);
  ~TProjectGroupBasis() override;
  taskmodel::TCodeDictionary &CodeGroups() override;
  taskmodel::TReport *UnitReport() override;
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &expression) override;

private:
  model::TRpProject &task_;
  formula::TDesignCompiler &compiler_;
  std::unique_ptr<taskmodel::TCodeDictionary> codes_;
};

// The edit of the current cell's grouping basis where ShowsGroupCellItem
// holds: `edit` runs the dialog on a copy (a new basis when the cell has
// none) and answers whether it was accepted; then the cell, recorded for
// undo in one step "分组表元设置", takes the copy. True when the cell
// changed.
bool EditCurrentGroupCell(model::TRPForm &sheet,
                          const std::function<bool(taskmodel::TGroupDefCell &)> &edit);

} // namespace designer::surface

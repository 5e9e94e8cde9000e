// The design program's own undo kinds, over the runtime's undo framework.
// The description an edit opens chooses the kind (the first registered
// kind one of whose texts is part of the description, or the description
// part of one of them):
//
//   kind 2, the header and footer objects of a sheet: "增加表头",
//     "删除表头", "粘贴表头", "叠放次序", "对象排列";
//   kind 1, cells: grid cells as the runtime's cell item keeps them and
//     the sheet's objects recorded by its report (moving, resizing, typing
//     into them): "表头大小", "表头位置", "编辑文字" and the other cell
//     edits of the design program ("表元属性", "自动命名", "字体", …);
//   kind 3, analysis areas: "增加分析区", "删除分析区", "粘贴分析区",
//     "编辑分析区", "重定位分析区";
//   kind 5, structure edits (the whole sheet with its objects):
//     "表格线", "合计行", "恢复成浮动表", "清单列表设置";
//   kind 0, floating settings: "浮动设置", "删除浮动设置".
//
// The object kinds keep every object of the sheet (names, stacking order,
// pictures and the picture counter) and put them all back; the structure
// kinds keep the whole sheet in its file's form as well, read back first.
// Rows and columns added or deleted are the model's sheet item's
// (model_sheet_undo.h), registered before these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace taskmodel {
class TUndoItem;
}

namespace designer::model {
class TRPForm;
}

namespace designer::surface {

class THeadObject;

// Registers the kinds once (the first design surface calls it).
void RegisterDesignUndoKinds();

// The texts each kind serves, by kind number.
const std::vector<std::string> &UndoKindTexts(std::uint8_t kind);
// The kind number the open factory would choose for a description; -1 when
// none takes it. The cell kind of the runtime counts as 1, the model's
// sheet item as 5.
int UndoKindOf(const std::string &description);

// Records the sheet's objects (and, under a structure description, the
// whole sheet) in the open operation; nothing when none is open.
void RecordSheetObjects(model::TRPForm &sheet);
void RecordHeadObject(model::TRPForm &sheet, const THeadObject &object);

// Undoes (redoes) min(n, stack size) steps, then calls `refresh` once
// with whether any step changed a sheet's structure, so the task window
// builds its view again. The number of steps taken.
int UndoSteps(int n, const std::function<void(bool structural)> &refresh);
int RedoSteps(int n, const std::function<void(bool structural)> &refresh);

} // namespace designer::surface

// The design program's exchange buffer: cells or header and footer objects
// copied on one sheet and pasted on another sheet of the same or another
// task, for the whole run. The held cells and objects are copies on a
// sheet of the buffer's own, so closing the sheet they came from loses
// nothing. What a copy carries is the copy mask; cells are pasted with
// their merged blocks, which the paste makes anew, or by structure into
// blocks built like the copied ones (structure_match.h). Plain text goes
// through the system clipboard: the window reads it and hands it to
// PasteClipboardText.
//
// Every paste checks before its first change: a paste that does not fit or
// does not match changes no cell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_cell_services.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/structure_match.h"
#include "taskmodel/model/model_stream.h"

namespace designer::model {
class TRPForm;
class TRPCell;
class TRPdatagrid;
} // namespace designer::model

namespace designer::surface {

// Copy mask bits: borders, data definitions (and a picture cell's picture),
// layout, texts; cmByStructure pastes into blocks built alike.
enum : std::int32_t {
  cmBorders = model::cpBorders,
  cmData = model::cpData,
  cmLayout = model::cpLayout,
  cmText = model::cpText,
  cmByStructure = 16,
  DefaultCopyMask = cmBorders | cmData | cmLayout | cmText
};
// What the buffer holds.
enum : std::uint8_t { xsEmpty = 0, xsObjects = 1, xsCells = 2, xsText = 3 };

inline constexpr const char *UndoPasteObjects = "粘贴表头";
inline constexpr const char *UndoPasteCells = "粘贴表元对象";
inline constexpr const char *UndoPasteText = "粘贴表元文字";
inline constexpr const char *UndoCutObjects = "删除表头";
inline constexpr const char *PasteBoundText =
    "粘贴区域小于复制区域，请重新选定复制区域或改变复制起始表元";
inline constexpr const char *PasteBoundCaption = "粘贴越界错误";
inline constexpr const char *BlockStructurePasteText = "有表元块时不能复制报表结构！";
inline constexpr const char *CopyCaption = "复制";
inline constexpr const char *ParentCellsFixedText =
    "至少有一个变量表元是父任务表元,不能设为固定表元!";
// Pixels each paste of objects moves the held objects on.
inline constexpr int ObjectPasteStep = 5;

// A paste of cells from another sheet: the pasted data cell's formulas
// name cells of the sheet they came from (its code), tagged by that
// sheet's ids. The shell's copy commands give the retagging (through the
// formula service); without one the formulas stay as copied.
using TPasteRetag = std::function<void(const std::string &sourceSheet, model::TRPCell &pasted)>;
void SetPasteRetag(TPasteRetag retag);

class TDataExChangeBuf {
public:
  TDataExChangeBuf();
  ~TDataExChangeBuf();
  TDataExChangeBuf(const TDataExChangeBuf &) = delete;
  TDataExChangeBuf &operator=(const TDataExChangeBuf &) = delete;

  std::int32_t CopyMask = DefaultCopyMask;
  std::uint8_t ExchangeState = xsEmpty;

  // The held block's size; 0 when no cells are held.
  int Rows() const;
  int Cols() const;
  // A held cell, rows and columns from 1.
  const model::TRPCell *Cell(int row, int col) const;
  // Main cells in the held block's first row and in its first column.
  void BlockCounts(int &firstRowMains, int &firstColMains) const;
  const std::string &SourceSheet() const { return sourceSheet_; }
  int ObjectCount() const { return static_cast<int>(objects_.size()); }
  const THeadObject &Object(int index) const { return objects_[static_cast<std::size_t>(index)]; }

  // Lets go of the held cells and objects; the state becomes empty.
  void Clear();
  void FreeAll() { Clear(); }
  // The block selection, or the current cell's block, by the copy mask.
  void CopyFrom(const model::TRPdatagrid &grid);
  // Every object with the selection or group mark; false when none has.
  bool CopyObjects(const THeadObjects &objects);

  // With structure from the current cell: the held blocks are made anew
  // there. Shows the bound box and changes nothing when they do not fit.
  bool PasteInto(model::TRPdatagrid &grid);
  // By structure from one cell: the target reaches over as many blocks as
  // the held first row and column hold.
  bool PasteStructureAt(model::TRPdatagrid &grid, int col, int row);
  // By structure into a region (a block selection).
  bool PasteStructureInto(model::TRPdatagrid &grid, int left, int right, int bottom, int top);
  // The held objects, moved on by ObjectPasteStep first, as new objects of
  // the list, each in the group; on a locked structure data items are
  // left out with the structure-lock box. The union of the new objects'
  // rectangles; false when none was pasted.
  bool PasteObjects(THeadObjects &objects, bool structureLocked, taskmodel::TRect &repaint);

private:
  void NewHolder(int rows, int cols);
  void RetagPasted(model::TRPCell &cell) const;
  std::unique_ptr<model::TRPForm> holder_;
  // The held block's merge marks, matched against each target.
  TInputCellsPro heldMarks_;
  std::vector<THeadObject> objects_;
  model::TPictureList pictures_;
  std::string sourceSheet_;
  int rows_ = 0;
  int cols_ = 0;
};

// The program's one buffer.
TDataExChangeBuf &ExchangeBuffer();

// The target of a paste of held cells: from the current cell (marked) as
// many blocks wide and high as the held first row and column, clipped to
// the grid, or the block selection. True when a main cell there belongs to
// the parent task.
bool PasteTargetHasParentCell(const TDataExChangeBuf &buffer, const model::TRPdatagrid &grid);

// Copy: objects when no block is selected, the current cell is not marked
// and objects are selected (`objectsSelected`); else the selected cells or
// the marked current cell's block; else nothing (the buffer stays empty).
// The state it leaves.
std::uint8_t CopySheetSelection(TDataExChangeBuf &buffer, model::TRPForm &sheet,
                                const THeadObjects &objects, bool objectsSelected);
// Cut: the copy, then the objects are deleted (a data item on a locked
// structure is kept with its box), or the cells cleared (refused with the
// structure-lock box on a locked structure). One undo step; `repaint` the
// area changed.
bool CutSheetSelection(TDataExChangeBuf &buffer, model::TRPForm &sheet, THeadObjects &objects,
                       bool objectsSelected, bool structureLocked, taskmodel::TRect &repaint);
// Paste of the held objects or cells as one undo step; the refusals of a
// locked structure and of parent-task cells come first. True when
// something changed.
bool PasteSheetSelection(TDataExChangeBuf &buffer, model::TRPForm &sheet, THeadObjects &objects,
                         bool structureLocked, bool cellEditing, taskmodel::TRect &repaint);

// Clipboard text into fixed cells from the marked current cell: lines at
// CR LF go down, fields at TAB to the right, as far as the grid reaches; a
// field in double quotes loses them, LF becomes CR LF. Cells of the parent
// task and floating cells are left as they are, and named once after the
// rest was stored as one undo step. True when a main cell was met.
// Refused with the structure-lock box on a locked structure.
bool PasteClipboardText(model::TRPForm &sheet, const std::string &text, taskmodel::TRect &repaint);

// The five boxes of "设置复制模板" and the three-state "全部数据信息".
struct TCopyMaskBoxes {
  // "边框线形", "数据字段信息", "排版属性", "文字信息", "复制报表结构".
  bool Boxes[5] = {};
  // 0 unchecked, 1 greyed, 2 checked.
  int All = 0;
  static TCopyMaskBoxes Of(std::int32_t mask);
  std::int32_t Mask() const;
  // After a click on one of the five.
  void UpdateAll();
  // A click on "全部数据信息" that left it in `state`: checked or unchecked
  // set all five; greyed changes nothing.
  void SetAll(int state);
};
inline constexpr const char *CopyMaskBoxTexts[5] = {"边框线形", "数据字段信息", "排版属性",
                                                    "文字信息", "复制报表结构"};
inline constexpr const char *CopyAllBoxText = "全部数据信息";
inline constexpr const char *CopyTemplateCaption = "设置复制模板";

} // namespace designer::surface

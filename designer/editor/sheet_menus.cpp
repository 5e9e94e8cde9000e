/*
 * Builds two context menus of a sheet from constant tables and ties their items to frame actions
 * found by name. SheetMenuState gathers the sheet's situation, the surface rules turn it into
 * visible and enabled flags, KeepHidden records what was hidden, and Build creates the items.
 * ConnectStacking then wires the two stacking items, which have no frame action, to the sheet
 * itself. SetSheetMenuActions has to come first, or the items that run frame actions come out
 * disabled.
 */
#include "designer/editor/sheet_menus.h"

#include <QAction>
#include <QMenu>

#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/area_commands.h"
#include "designer/surface/float_settings.h"
#include "designer/surface/group_cells.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/task_cell_fetch.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::editor {

namespace {

// One lookup serves all sheets; as a function static it exists from its first use and is empty
// until it is set.
TSheetActionLookup &Lookup() {
  static TSheetActionLookup lookup;
  return lookup;
}

// Null when no lookup is set; Build and SheetMenuState both read that as disabled.
QAction *FrameAction(const char *name) {
  return Lookup() ? Lookup()(name) : nullptr;
}

// One entry of a menu: the item's name, a caption and the frame action it
// runs ("" for none), or a separator (caption "-"), or a submenu (its
// entries follow up to the entry named "<").
struct TEntry {
  // Serves as the item's object name, by which ConnectStacking finds it, and as its key in the
  // menu states.
  const char *name;
  const char *caption;
  // The text ">" marks the entry as the head of a submenu.
  const char *action;
};

// Submenus are one level deep, since they are added to the top menu and not to the current one. In
// the block menu, N3 opens a submenu, N3a and N3b go into it, and "<" sends the following entries
// back to the top.
void Build(QMenu &menu, const TEntry *entries, std::size_t count,
           const surface::TMenuStates &states) {
  QMenu *into = &menu;
  for (std::size_t i = 0; i < count; ++i) {
    const TEntry &e = entries[i];
    if (std::string_view(e.name) == "<") {
      into = &menu;
      continue;
    }
    QAction *item = nullptr;
    if (std::string_view(e.caption) == "-") {
      item = into->addSeparator();
    } else if (std::string_view(e.action) == ">") {
      into = menu.addMenu(gbk::ToQString(e.caption));
      item = into->menuAction();
    } else {
      item = into->addAction(gbk::ToQString(e.caption));
      QAction *frame = e.action[0] ? FrameAction(e.action) : nullptr;
      // The frame action's state is copied once, at building. An entry with an empty action starts
      // disabled.
      item->setEnabled(frame && frame->isEnabled());
      if (frame)
        QObject::connect(item, &QAction::triggered, frame, &QAction::trigger);
    }
    item->setObjectName(QString::fromLatin1(e.name));
    // The states can only restrict: Enabled false turns an item off, but Enabled true does not
    // turn on one whose frame action is disabled. An item without a state stays as it is.
    if (const auto it = states.find(e.name); it != states.end()) {
      item->setVisible(it->second.Visible);
      if (!it->second.Enabled)
        item->setEnabled(false);
    }
  }
}

// "移到底层" and "移到顶层" run the sheet's own commands on the object the
// right click was on.
void ConnectStacking(TRPForm &sheet, QMenu &menu, const char *submenu, const char *back,
                     const char *front) {
  // Must run after Build, which creates and names the items and leaves these two disabled. A
  // negative index means that the right click was on no object.
  const bool onObject = sheet.Mouse().ContextObject() >= 0;
  if (QAction *order = menu.findChild<QAction *>(QString::fromLatin1(submenu)))
    order->setEnabled(onObject);
  for (const auto &[name, toFront] : {std::pair{back, false}, std::pair{front, true}})
    if (QAction *item = menu.findChild<QAction *>(QString::fromLatin1(name))) {
      item->setEnabled(onObject);
      // The sheet is also the connection's context object, so the connection ends with it and the
      // captured reference is not used afterwards.
      QObject::connect(item, &QAction::triggered, &sheet,
                       [&sheet, toFront] { sheet.RestackContextObject(toFront); });
    }
}

// Works one way: a hidden item is noted in previous, but a visible one does not clear an earlier
// note.
void KeepHidden(const surface::TMenuStates &states, surface::TMenuStates &previous) {
  for (const auto &[name, state] : states)
    if (!state.Visible)
      previous[name].Visible = false;
}

} // namespace

void SetSheetMenuActions(TSheetActionLookup lookup) {
  Lookup() = std::move(lookup);
}

surface::TSheetMenuState SheetMenuState(TRPForm &sheet) {
  surface::TSheetSurface &s = sheet.Surface();
  // Brings StructureLock up to date before it is read below.
  s.ComputeStructureLock();
  surface::TSheetMenuState state;
  state.SheetKind = s.SheetKind();
  state.StructureLock = s.StructureLock;
  state.HasBlock = sheet.Sheet().Grid().HasBlockSelection();
  state.SelectionHasAreas = surface::SelectionHasAreas(sheet.Sheet());
  state.CanGetTaskCells = surface::CanGetTaskCells(sheet.Sheet().Grid(), false);
  // Asked only on a sheet of this kind with no block selected; otherwise CanFloat keeps its
  // default.
  if (state.SheetKind == model::skFloatStat && !state.HasBlock) {
    const model::TRPdatagrid &grid = sheet.Sheet().Grid();
    int row = grid.CurRow(), col = grid.CurCol();
    // Inside a merged area the main cell is the one to be tested.
    grid.MainCellOf(row, col, row, col);
    state.CanFloat = surface::CanPlaceFloatingCell(sheet.Sheet(), row, col, false);
  }
  state.ShowsGroupCellItem = surface::ShowsGroupCellItem(sheet.Sheet());
  state.HasGroupDefinitionCell = surface::GroupDefCell(sheet.Sheet()) != nullptr;
  state.RowNumberColumnCell = surface::IsRowNumberColumnCell(sheet.Sheet());
  QAction *align = FrameAction("SetRPAlign");
  state.AlignEnabled = align && align->isEnabled();
  return state;
}

// The caller keeps previous between calls: it feeds the rules and comes back with the items hidden
// this time.
void BuildBlockMenu(TRPForm &sheet, QMenu &menu, surface::TMenuStates &previous) {
  static constexpr TEntry kEntries[] = {
      {"A1", "对象排列(&A)", "SetRPAlign"},
      {"N3", "叠放次序", ">"},
      {"N3a", "移到底层", ""},
      {"N3b", "移到顶层", ""},
      {"<", "", ""},
      {"s1", "-", ""},
      {"N10", "增删行列", ">"},
      {"N10a", "增加行(&Z)", "AddRowAT"},
      {"N10b", "增加列(&A)", "AddColAt"},
      {"N10c", "删除行(&D)", "DeleteRowAT"},
      {"N10d", "删除列(&R)", "DeleteColAT"},
      {"<", "", ""},
      {"N9", "合并拆分", ">"},
      {"N9a", "完全合并(&M)", "AllCombi"},
      {"N9b", "行合并(&R)", "RowCombi"},
      {"N9c", "列合并(&C)", "ColCombi"},
      {"N9d", "拆分(&S)", "SplitBk"},
      {"<", "", ""},
      {"s2", "-", ""},
      {"copyfxqitem", "复制分析区", "copyfxq"},
      {"pastefxqitem", "粘贴分析区", "pastefxq"},
      {"s3", "-", ""},
      {"CopyBlock", "复制(&C)", "RPCopy"},
      {"X1", "剪切(&X)", "RPCut"},
      {"pasteblock", "粘贴(&P)", "RPPaste"},
      {"s4", "-", ""},
      {"SetRowH", "设置行高(&H)", "SetRowH"},
      {"SetColW", "设置列宽(&W)", "SetColW"},
      {"s5", "-", ""},
      {"GetTaskCellMenuitem", "跨任务取数", "gettaskzb"},
      {"N7", "浮动设置", "setflaotprop"},
      {"N22", "分组表元设置", "SetGroupCell"},
      {"N5", "拾取指标", "PickSheetZb"},
      {"N23", "公式编辑器", "EditSheetExps"},
      {"blockproper", "表元、对象属性(&P)...", "SetObjPro"},
      {"s6", "-", ""},
      {"N4", "报表属性(&P)", "SetRPPro"},
      {"N1", "序列填充", "FillCell"},
  };
  // The rules read previous before KeepHidden adds to it, so they see the notes of earlier calls
  // only.
  const surface::TMenuStates states = surface::BlockMenuStates(SheetMenuState(sheet), previous);
  KeepHidden(states, previous);
  Build(menu, kEntries, std::size(kEntries), states);
  menu.setObjectName(QStringLiteral("BlockMenu"));
  ConnectStacking(sheet, menu, "N3", "N3a", "N3b");
}

// Takes the same steps as BuildBlockMenu with its own table and rules. The item names differ
// between the two menus, so a state or a lookup by name fits only one of them.
void BuildNewBlockMenu(TRPForm &sheet, QMenu &menu, surface::TMenuStates &previous) {
  static constexpr TEntry kEntries[] = {
      {"A3", "对象排列(&A)", "SetRPAlign"},
      {"N16", "叠放次序", ">"},
      {"N16a", "移到底层", ""},
      {"N16b", "移到顶层", ""},
      {"<", "", ""},
      {"N15", "-", ""},
      {"N103", "剪切(&X)", "RPCut"},
      {"N104", "复制(&C)", "RPCopy"},
      {"N105", "粘贴(&P)", "RPPaste"},
      {"N120", "-", ""},
      {"N118", "复制分析区", "copyfxq"},
      {"N119", "粘贴分析区", "pastefxq"},
      {"N34", "删除分析项", "DelFxxAT"},
      {"N106", "-", ""},
      {"N107", "插入", ">"},
      {"N107a", "增加行(&Z)", "AddRowAT"},
      {"N107b", "增加列(&A)", "AddColAt"},
      {"<", "", ""},
      {"N108", "删除", ">"},
      {"N108a", "删除行(&D)", "DeleteRowAT"},
      {"N108b", "删除列(&R)", "DeleteColAT"},
      {"<", "", ""},
      {"N21", "合并拆分", ">"},
      {"N21a", "完全合并(&M)", "AllCombi"},
      {"N21b", "行合并(&R)", "RowCombi"},
      {"N21c", "列合并(&C)", "ColCombi"},
      {"N21d", "拆分(&S)", "SplitBk"},
      {"<", "", ""},
      {"N113", "-", ""},
      {"H1", "设置行高(&H)", "SetRowH"},
      {"W1", "设置列宽(&W)", "SetColW"},
      {"N14", "-", ""},
      {"N114", "定义公式(D)", "DefineExp"},
      {"N115", "拾取指标", "PickSheetZb"},
      {"N117", "-", ""},
      {"N116", "表元、对象属性(&P)...", "SetObjPro"},
      {"P1", "报表属性(&P)", "SetRPPro"},
      {"N19", "-", ""},
      {"N20", "序列填充", "FillCell"},
  };
  const surface::TMenuStates states = surface::NewBlockMenuStates(SheetMenuState(sheet), previous);
  KeepHidden(states, previous);
  Build(menu, kEntries, std::size(kEntries), states);
  menu.setObjectName(QStringLiteral("NEw_BlockMenu"));
  // These names must match the table above; ConnectStacking passes over a name it cannot find, and
  // the item would stay disabled.
  ConnectStacking(sheet, menu, "N16", "N16a", "N16b");
}

} // namespace designer::editor

/*
 * Keeps sheets as they were before an edit and puts them back on undo and redo. Each kind is an
 * item class registered with the runtime's factory, which picks one by the edit's description; the
 * Record functions then pass it the sheet. Header objects are copied by TObjectsSnapshot, which
 * the cell and whole-sheet items reuse through an inner TUndoHeadObjects. Steps runs the factory's
 * undo or redo and uses one shared flag to learn whether a structure item was applied.
 */
#include "designer/surface/undo_kinds.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "designer/model/analysis_lists.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/surface/head_object_list.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "taskmodel/undo/undo_items.h"

namespace designer::surface {

namespace {

using taskmodel::TUndoItem;
using taskmodel::TUndoObject;

// These numbers become the items' ClassByte and are what UndoKindOf returns, so callers depend on
// their values.
enum : std::uint8_t {
  kindFloat = 0,
  kindCells = 1,
  kindObjects = 2,
  kindAreas = 3,
  kindStructure = 5
};

// Every object of one sheet as it was, with its pictures.
class TObjectsSnapshot {
public:
  // Objects are copied in list order, and Restore appends them in the same order, which brings the
  // stacking order back.
  explicit TObjectsSnapshot(THeadObjects &objects) : report_(&objects.Sheet().Report()) {
    counter_ = objects.PictureCounter;
    for (int i = 0; i < objects.Count(); ++i) {
      const THeadObject &object = objects.At(i);
      TKept kept;
      kept.Name = object.Name;
      if (const model::TRPDataHead *data = object.Data()) {
        taskmodel::THeadMainCell &live = data->Head();
        kept.HeadKind = data->HeadKind();
        kept.Cell = std::make_unique<taskmodel::THeadMainCell>(nullptr);
        taskmodel::CopyCellState(live, *kept.Cell, false);
        CopyHeadFields(live, *kept.Cell);
        // Just the name is kept with the head; the graphic itself is stored once in pictures_, and
        // Restore joins the two by name.
        if (data->Picture())
          kept.Picture = data->Picture()->Graphic.Name;
      } else if (object.Line()) {
        kept.Line = *object.Line();
      } else {
        kept.Frame = *object.Frame();
      }
      kept_.push_back(std::move(kept));
    }
    for (const THeadObject *user : PictureUsers(objects)) {
      const model::TRPpicture *picture = user->Data()->Picture();
      // Two heads showing the same picture give one kept graphic, recognised by its name.
      const bool known = std::any_of(pictures_.begin(), pictures_.end(), [&](const auto &p) {
        return p.Graphic.Name == picture->Graphic.Name;
      });
      if (!known)
        pictures_.push_back({picture->Graphic, picture->FileName});
    }
  }

  const taskmodel::TReport *Report() const { return report_; }

  void Restore(THeadObjects &objects) const {
    // The heads go before the picture list is replaced, because they point at pictures in it.
    objects.RemoveAll();
    objects.Pictures = model::TPictureList();
    std::vector<model::TRPpicture *> pictures;
    // The pointers are collected while the list still grows, so adding a picture must not move the
    // earlier ones.
    for (const TKeptPicture &picture : pictures_)
      pictures.push_back(&objects.Pictures.Add(picture.Graphic, picture.FileName));
    objects.PictureCounter = counter_;
    model::TRPForm &sheet = objects.Sheet();
    for (const TKept &kept : kept_) {
      if (kept.Cell) {
        auto data = model::TRPDataHead::Create(kept.Name, kept.HeadKind, kept.Cell->Rect, sheet);
        taskmodel::CopyCellState(*kept.Cell, data->Head(), true);
        CopyHeadFields(*kept.Cell, data->Head());
        // A head comes back without focus and without an open text edit, whatever it was doing
        // when the snapshot was taken.
        data->TextActive = 0;
        data->Focused = 0;
        for (model::TRPpicture *picture : pictures)
          if (!kept.Picture.empty() && picture->Graphic.Name == kept.Picture)
            data->SetPicture(picture, objects.Pictures);
        objects.Insert(THeadObject(kept.Name, std::move(data)), objects.Count());
      } else if (kept.Line) {
        auto line = std::make_unique<model::TRPLine>(*kept.Line);
        // The copy carries the selection marks of the moment it was taken, so they are cleared;
        // frames get the same below.
        line->Selected = 0;
        line->MultiSelected = 0;
        objects.Insert(THeadObject(kept.Name, std::move(line)), objects.Count());
      } else {
        auto frame = std::make_unique<model::TRPRectFrame>(*kept.Frame);
        frame->Selected = 0;
        frame->MultiSelected = 0;
        objects.Insert(THeadObject(kept.Name, std::move(frame)), objects.Count());
      }
    }
    // The list held each picture once itself: its users hold it now.
    for (model::TRPpicture *picture : pictures)
      objects.Pictures.Release(*picture);
    objects.StorePictures();
  }

private:
  // One of Cell, Line and Frame is set, and Restore tests them in that order. Picture stays empty
  // for a head without a picture.
  struct TKept {
    std::string Name;
    std::uint8_t HeadKind = 0;
    std::unique_ptr<taskmodel::THeadMainCell> Cell;
    std::string Picture;
    std::optional<model::TRPLine> Line;
    std::optional<model::TRPRectFrame> Frame;
  };
  // A copy owned by the snapshot, since Restore throws the live picture list away.
  struct TKeptPicture {
    taskmodel::TRPpicture Graphic;
    std::string FileName;
  };
  // Used in both directions, into the snapshot and back. A head field that neither this list nor
  // CopyCellState carries is lost on undo.
  static void CopyHeadFields(const taskmodel::THeadMainCell &from, taskmodel::THeadMainCell &to) {
    to.Name = from.Name;
    to.Rect = from.Rect;
    to.SavedRect = from.SavedRect;
    to.HoriAlignOption = from.HoriAlignOption;
    to.Visible = from.Visible;
    to.DisplayCondition = from.DisplayCondition;
    to.PictureName = from.PictureName;
    to.Text = from.Text;
  }
  static std::vector<const THeadObject *> PictureUsers(THeadObjects &objects) {
    std::vector<const THeadObject *> users;
    for (int i = 0; i < objects.Count(); ++i)
      if (objects.At(i).Data() && objects.At(i).Data()->Picture())
        users.push_back(&objects.At(i));
    return users;
  }

  // Serves as the key of the sheet: the live objects are looked up by it each time, so no pointer
  // to them is kept.
  const taskmodel::TReport *report_;
  int counter_ = 0;
  std::vector<TKept> kept_;
  std::vector<TKeptPicture> pictures_;
};

// A cell stands for the report that owns it; the result is null when the object names neither a
// report nor a cell.
const taskmodel::TReport *ReportOf(const TUndoObject &object) {
  if (object.Report)
    return object.Report;
  return object.Cell ? object.Cell->OwnerReport() : nullptr;
}

// The objects of sheets, by sheet.
class TUndoHeadObjects : public TUndoItem {
public:
  // The kind is a parameter because the cell item and the whole-sheet item use this class inside
  // them as well.
  explicit TUndoHeadObjects(std::uint8_t kind) { ClassByte = kind; }

  void AddState(const TUndoObject &object) override {
    const taskmodel::TReport *report = ReportOf(object);
    THeadObjects *objects = THeadObjects::OfReport(report);
    if (!objects)
      throw rtl::Exception(taskmodel::UndoCannotAcceptText + std::string("TRPForm"));
    // The first snapshot of a sheet stands. A later one in the same operation could already
    // contain part of the edit, and undo would then stop half-way.
    for (const auto &kept : kept_)
      if (kept->Report() == report)
        return;
    kept_.push_back(std::make_unique<TObjectsSnapshot>(*objects));
  }
  void Clear() override { kept_.clear(); }
  void ListObjects(std::vector<TUndoObject> &objects) override {
    // A sheet whose objects can no longer be found is left out here and passed over by Apply.
    for (const auto &kept : kept_)
      if (THeadObjects *live = THeadObjects::OfReport(kept->Report()))
        objects.push_back({nullptr, &live->Sheet().Report(), nullptr});
  }
  void Apply() override {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
      if (THeadObjects *live = THeadObjects::OfReport((*it)->Report())) {
        (*it)->Restore(*live);
        // Undo changes the sheet as much as the edit did, so it needs saving again.
        live->Sheet().SetModified(true);
      }
  }
  std::unique_ptr<TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoHeadObjects>(ClassByte);
  }

private:
  std::vector<std::unique_ptr<TObjectsSnapshot>> kept_;
};

// The cell kind: grid cells as the runtime's cell item keeps them, with
// the objects their data cells link to (the runtime's item leaves those,
// which only the design program edits: an indicator picked, a group cell
// set), and the objects of a sheet recorded by its report.
class TUndoObjectCells : public TUndoItem {
public:
  TUndoObjectCells() { ClassByte = kindCells; }

  void AddState(const TUndoObject &object) override {
    // An object without a cell means the sheet's header objects, which is how RecordSheetObjects
    // reaches them under a cell description.
    if (!object.Cell) {
      objects_.AddState(object);
      return;
    }
    cells_.AddState(object);
    KeepLink(*object.Cell);
  }
  void AddTextStates(std::span<taskmodel::TMainCell *const> cells) override {
    cells_.AddTextStates(cells);
    for (taskmodel::TMainCell *cell : cells)
      KeepLink(*cell);
  }
  void Clear() override {
    cells_.Clear();
    objects_.Clear();
    links_.clear();
  }
  void ListObjects(std::vector<TUndoObject> &objects) override {
    cells_.ListObjects(objects);
    objects_.ListObjects(objects);
  }
  void Apply() override {
    // The cells come first: a link can be set only on a data cell, and undo may have to turn the
    // cell back into one. The cell is found again by row and column, not by a kept pointer.
    cells_.Apply();
    for (const TKeptLink &kept : links_) {
      taskmodel::TCell *position = kept.Report->CellAt(kept.Row, kept.Col);
      taskmodel::TMainCell *cell = position ? position->MainCell() : nullptr;
      // The cell gets a clone, so the item keeps its own link and can be applied again. A kept
      // null takes away a link that the edit had set.
      if (taskmodel::TDataCell *data =
              cell && cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr)
        data->LinkedObject = kept.Link ? model::CloneLinkObj(*kept.Link) : nullptr;
    }
    objects_.Apply();
  }
  std::unique_ptr<TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoObjectCells>();
  }

private:
  struct TKeptLink {
    taskmodel::TReport *Report;
    int Row, Col;
    std::unique_ptr<taskmodel::TLinkObj> Link;
  };

  // Data cells of the grid are kept even when they have no link, because undo must then remove a
  // new one. Header and footer cells are left out, as are cells without a position or a report,
  // which Apply could not find again.
  void KeepLink(taskmodel::TMainCell &cell) {
    const taskmodel::TDataCell *data = cell.Kind == taskmodel::ckData ? cell.DataCell() : nullptr;
    if (data && cell.Position && cell.OwnerReport() && !cell.IsHeadTailCell())
      links_.push_back({cell.OwnerReport(), cell.Position->Row, cell.Position->Col,
                        data->LinkedObject ? model::CloneLinkObj(*data->LinkedObject) : nullptr});
  }

  taskmodel::TUndoCells cells_;
  TUndoHeadObjects objects_{kindCells};
  std::vector<TKeptLink> links_;
};

// A whole sheet in its file's form and its objects: the sheet is read back
// first, then the objects bound again and put back over it.
class TUndoWholeSheet : public TUndoItem {
public:
  // The factory must already know the model's sheet operations. If none of its kinds takes the
  // name, sheet_ stays null and AddState throws.
  explicit TUndoWholeSheet(std::uint8_t kind) {
    ClassByte = kind;
    // The model's sheet item keeps the sheet's bytes.
    sheet_ = taskmodel::GetUndoFactory().CreateItemFor(model::SheetUndoOperationNames().front());
  }

  void AddState(const TUndoObject &object) override {
    if (!sheet_)
      throw rtl::Exception(taskmodel::UndoCannotAcceptText + std::string("TRPForm"));
    sheet_->AddState(object);
    // A sheet may have no header objects attached; without this test objects_ would throw for it.
    if (THeadObjects::OfReport(ReportOf(object)))
      objects_.AddState(object);
  }
  void Clear() override {
    if (sheet_)
      sheet_->Clear();
    objects_.Clear();
  }
  // The sheets in objects_ were all given to sheet_ too, so listing both would name them twice.
  void ListObjects(std::vector<TUndoObject> &objects) override {
    if (sheet_)
      sheet_->ListObjects(objects);
  }
  void Apply() override {
    if (sheet_)
      sheet_->Apply();
    // Restore builds the heads on the sheet its object list refers to, so the lists are bound to
    // the sheet as read back before objects_ is applied.
    std::vector<TUndoObject> listed;
    objects_.ListObjects(listed);
    for (const TUndoObject &object : listed)
      if (THeadObjects *live = THeadObjects::OfReport(object.Report))
        live->Rebind();
    objects_.Apply();
  }
  std::unique_ptr<TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoWholeSheet>(ClassByte);
  }

private:
  std::unique_ptr<TUndoItem> sheet_;
  TUndoHeadObjects objects_{kindObjects};
};

// The lists are built at first use and live as long as the program, so the returned reference
// stays valid. A number that is no kind, such as 4, gets an empty list.
const std::vector<std::string> &Texts(std::uint8_t kind) {
  static const std::vector<std::string> objects = {"增加表头", "删除表头", "粘贴表头",
                                                   "叠放次序", "对象排列", "表头属性"};
  static const std::vector<std::string> cells = {
      "表头大小",     "表头位置",     "编辑文字",     "表元属性",        "自动命名",
      "清除表元命名", "计算公式",     "表元缺省值",   "表元默认值",      "定义缺省值",
      "计算条件",     "固定表元文字", "设为固定表元", "设为变量表元",    "清除表元",
      "对齐",         "字体",         "序列填充",     "设置斜线",        "指标默认值",
      "转角分表",     "跨任务取数",   "拾取指标",     "粘贴表元文字",    "横排竖排",
      "删除指标",     "分组表元设置", "查找替换",     "清除全套报表命名"};
  static const std::vector<std::string> areas = {"增加分析区", "删除分析区", "粘贴分析区",
                                                 "编辑分析区", "重定位分析区"};
  // Merging and splitting change the grid's block edges, which only the
  // whole sheet keeps.
  static const std::vector<std::string> structure = {"表格线",       "合计行",     "恢复成浮动表",
                                                     "清单列表设置", "合并表元块", "行合并",
                                                     "列合并",       "拆分表元"};
  static const std::vector<std::string> floating = {"浮动设置", "删除浮动设置"};
  static const std::vector<std::string> none;
  switch (kind) {
  case kindObjects:
    return objects;
  case kindCells:
    return cells;
  case kindAreas:
    return areas;
  case kindStructure:
    return structure;
  case kindFloat:
    return floating;
  default:
    return none;
  }
}

// Structure edits refresh the task window's view after undo and redo.
bool &StructureApplied() {
  // Steps clears the flag before it starts, TStructureItem::Apply raises it, and Steps reads it at
  // the end. It is shared by the whole program, so undo runs must not overlap.
  static bool applied = false;
  return applied;
}

// Differs from its base just in raising the flag. Areas and floating settings use the base
// directly, so undoing them alone does not report a structural change.
class TStructureItem : public TUndoWholeSheet {
public:
  TStructureItem() : TUndoWholeSheet(kindStructure) {}
  void Apply() override {
    TUndoWholeSheet::Apply();
    StructureApplied() = true;
  }
  // Needed besides the base's version, which would make a plain TUndoWholeSheet, and applying that
  // would not raise the flag.
  std::unique_ptr<TUndoItem> NewEmpty() const override {
    return std::make_unique<TStructureItem>();
  }
};

// The matcher holds just the kind number and asks Texts at each call; `make` has to return a new
// item every time.
template <class TMake> void Register(std::uint8_t kind, TMake make) {
  taskmodel::GetUndoFactory().RegisterItemClass({[kind](std::string_view description) {
                                                   return taskmodel::UndoNameMatch(description,
                                                                                   Texts(kind));
                                                 },
                                                 make});
}

int Steps(int n, bool undo, const std::function<void(bool)> &refresh) {
  taskmodel::TundoFactory &factory = taskmodel::GetUndoFactory();
  StructureApplied() = false;
  int taken = 0;
  // The stack is asked again before each step, so n may exceed it: with n = 5 and three steps on
  // the stack, three are taken, `refresh` runs once and the result is 3.
  for (; taken < n && (undo ? factory.UndoCount() : factory.RedoCount()) > 0; ++taken) {
    if (undo)
      factory.Undo();
    else
      factory.Redo();
  }
  // With an empty stack, or n of 0 or less, nothing changed and `refresh` is not called.
  if (taken > 0 && refresh)
    refresh(StructureApplied());
  return taken;
}

} // namespace

const std::vector<std::string> &UndoKindTexts(std::uint8_t kind) {
  return Texts(kind);
}

void RegisterDesignUndoKinds() {
  // The initialiser of the static runs once, so further calls register nothing. The order below
  // matters: a description that fits two kinds goes to the one registered first.
  static const bool registered = [] {
    Register(kindObjects, [] { return std::make_unique<TUndoHeadObjects>(kindObjects); });
    Register(kindCells, [] { return std::make_unique<TUndoObjectCells>(); });
    Register(kindAreas, [] { return std::make_unique<TUndoWholeSheet>(kindAreas); });
    Register(kindStructure, [] { return std::make_unique<TStructureItem>(); });
    Register(kindFloat, [] { return std::make_unique<TUndoWholeSheet>(kindFloat); });
    return true;
  }();
  (void)registered;
}

int UndoKindOf(const std::string &description) {
  // An item is made just to read its kind number and is dropped at once; nothing is recorded.
  const std::unique_ptr<TUndoItem> item = taskmodel::GetUndoFactory().CreateItemFor(description);
  if (!item)
    return -1;
  // The model's sheet item is the structure kind; the runtime's cells the
  // cell kind.
  if (item->ClassByte == 8)
    return kindStructure;
  return item->ClassByte;
}

void RecordSheetObjects(model::TRPForm &sheet) {
  // With no cell given, each kind treats this as the whole sheet: the cell kind keeps its objects,
  // the whole-sheet kinds its bytes too.
  taskmodel::RecordUndoState(TUndoObject{nullptr, &sheet.Report(), nullptr});
}

void RecordHeadObject(model::TRPForm &sheet, const THeadObject &object) {
  (void)object;
  // The object kinds keep every object of the sheet: its stacking order
  // and names come back with it.
  RecordSheetObjects(sheet);
}

int UndoSteps(int n, const std::function<void(bool)> &refresh) {
  return Steps(n, true, refresh);
}

int RedoSteps(int n, const std::function<void(bool)> &refresh) {
  return Steps(n, false, refresh);
}

} // namespace designer::surface

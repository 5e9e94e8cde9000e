/*
 * Keeps a sheet's header objects in one stacking-ordered vector and answers hit tests, marks and
 * picture bookkeeping over it. An object wraps exactly one of a data head, a line or a frame, and
 * its methods branch on which pointer is set. Data heads refer to head cells that the report owns,
 * so Sync has to run before indexes are used whenever the report may have been read anew; it calls
 * Rebind on a mismatch. Pictures are counted in the list and copied back to the report by
 * StorePictures, which also runs as the sheet's BeforeWrite hook. A static registry leads from a
 * report to its list.
 */
#include "designer/surface/head_object_list.h"

#include <algorithm>
#include <map>

#include "designer/model/model_sheet.h"
#include "designer/surface/mouse_zones.h"
#include "designer/surface/sheet_surface.h"
#include "sheet/model/sheet/picture_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"

namespace designer::surface {

using taskmodel::TRect;

// An empty rectangle is neutral, so callers can start a repaint union from NoRect without pulling
// the result to the origin. For example (0,0,10,10) with (5,5,20,8) gives (0,0,20,10).
TRect UnionRect(const TRect &a, const TRect &b) {
  if (IsEmptyRect(a))
    return b;
  if (IsEmptyRect(b))
    return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

TRect NormalRect(taskmodel::TPoint a, taskmodel::TPoint b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

TRect GrowRect(const TRect &rect, int by) {
  return {rect.Left - by, rect.Top - by, rect.Right + by, rect.Bottom + by};
}

// The comparisons include the edges, so rectangles that merely touch meet: one ending at 10 meets
// one starting at 10. This also lets a rectangle of zero width or height be caught by a selection
// band.
bool RectsMeet(const TRect &a, const TRect &b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// --- THeadObject ---------------------------------------------------------------------

THeadObject::THeadObject(std::string name, std::unique_ptr<model::TRPDataHead> data)
    : Name(std::move(name)), data_(std::move(data)) {}
THeadObject::THeadObject(std::string name, std::unique_ptr<model::TRPLine> line)
    : Name(std::move(name)), line_(std::move(line)) {}
THeadObject::THeadObject(std::string name, std::unique_ptr<model::TRPRectFrame> frame)
    : Name(std::move(name)), frame_(std::move(frame)) {}
THeadObject::THeadObject(THeadObject &&) noexcept = default;
THeadObject &THeadObject::operator=(THeadObject &&) noexcept = default;
THeadObject::~THeadObject() = default;

// A data object keeps its selection mark in Focused, the others in Selected. With neither data nor
// line the frame is dereferenced unchecked, so the mark and geometry methods must not be called on
// an object whose data was taken by TakeData.
bool THeadObject::Selected() const {
  if (data_)
    return data_->Focused != 0;
  return line_ ? line_->Selected != 0 : frame_->Selected != 0;
}

bool THeadObject::Grouped() const {
  if (data_)
    return data_->MultiSelected != 0;
  return line_ ? line_->MultiSelected != 0 : frame_->MultiSelected != 0;
}

void THeadObject::SetSelected(bool on) {
  const std::uint8_t v = on ? 1 : 0;
  if (data_)
    data_->Focused = v;
  else if (line_)
    line_->Selected = v;
  else
    frame_->Selected = v;
}

// Lines and frames have no text mark, so the call does nothing for them and callers need not test
// the kind first.
void THeadObject::SetTextMarked(bool on) {
  if (data_)
    data_->TextActive = on ? 1 : 0;
}

void THeadObject::SetGrouped(bool on) {
  const std::uint8_t v = on ? 1 : 0;
  if (data_)
    data_->MultiSelected = v;
  else if (line_)
    line_->MultiSelected = v;
  else
    frame_->MultiSelected = v;
}

TRect THeadObject::Bounds() const {
  if (data_)
    return data_->Rect();
  return line_ ? line_->HitRect() : frame_->Rect;
}

TRect THeadObject::DragRect() const {
  if (line_)
    return line_->HitRect();
  return Bounds();
}

void THeadObject::MoveBy(int dx, int dy) {
  if (data_) {
    TRect r = data_->Rect();
    data_->SetRect({r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
  } else if (line_) {
    line_->X1 += dx;
    line_->X2 += dx;
    line_->Y1 += dy;
    line_->Y2 += dy;
  } else {
    TRect &r = frame_->Rect;
    r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
}

// A line that is not vertical is laid horizontally through the middle of the box. A vertical line
// at x 100 has a box from 97 to 103, and (97 + 103) / 2 leads back to 100, so placing a line on
// its own box does not shift it.
void THeadObject::PlaceOn(const TRect &rect) {
  if (data_) {
    data_->SetRect(rect);
  } else if (frame_) {
    frame_->Rect = rect;
  } else if (line_->IsVertical()) {
    // The box is the line grown by 3 across it.
    const int x = (rect.Left + rect.Right) / 2;
    line_->X1 = line_->X2 = x;
    line_->Y1 = std::min(rect.Top, rect.Bottom);
    line_->Y2 = std::max(rect.Top, rect.Bottom);
  } else {
    const int y = (rect.Top + rect.Bottom) / 2;
    line_->Y1 = line_->Y2 = y;
    line_->X1 = std::min(rect.Left, rect.Right);
    line_->X2 = std::max(rect.Left, rect.Right);
  }
}

int THeadObject::ZoneAt(int x, int y) const {
  if (!line_)
    return HandleZoneAt(Bounds(), x, y);
  return LineZoneAt(line_->HitRect(), line_->IsVertical(), line_->IsHorizontal(), x, y);
}

namespace {
// Right and bottom are exclusive, and an inverted rectangle contains no point. TextArea relies on
// this when the object is smaller than twice its inset.
bool Inside(const TRect &r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}
} // namespace

TRect THeadObject::TextArea() const {
  if (!data_)
    return NoRect;
  // With a left border of width 1 the inset is 5, so a rectangle from 100 to 200 has its text area
  // from 105 to 195. An object 8 wide would get left + 5 and left + 3, which HitsText can never
  // hit.
  return GrowRect(data_->Rect(), -(3 + data_->LeftLine().Width + 1));
}

bool THeadObject::HitsText(int x, int y) const {
  return data_ && Inside(TextArea(), x, y);
}

// A data object is grabbed up to 3 pixels outside its rectangle, so its border can be caught from
// either side. HitObject then tells border from text with HitsText.
bool THeadObject::Hit(int x, int y) const {
  if (data_)
    return Inside(GrowRect(data_->Rect(), 3), x, y);
  return line_ ? line_->HitTest(x, y) : frame_->HitTest(x, y);
}

// --- THeadObjects ----------------------------------------------------------------------

namespace {

// The map is built on first use and holds plain pointers that it does not own; the destructor of
// THeadObjects takes its entry out. A second list on the same report replaces the first one's
// entry.
std::map<const taskmodel::TReport *, THeadObjects *> &Registry() {
  static std::map<const taskmodel::TReport *, THeadObjects *> registry;
  return registry;
}

} // namespace

THeadObjects::THeadObjects(model::TRPForm &sheet) : sheet_(&sheet), report_(&sheet.Report()) {
  taskmodel::TReport &report = sheet.Report();
  for (const auto &cell : report.HeadCells) {
    if (!cell->HeadMainCell())
      continue;
    // Only cells with a head main cell become objects. The text and selection marks are reset, so
    // a freshly opened sheet starts without an object being typed in or selected.
    auto data = std::make_unique<model::TRPDataHead>(sheet, *cell);
    data->TextActive = 0;
    data->Focused = 0;
    std::string name = data->Name();
    items_.emplace_back(std::move(name), std::move(data));
    BindPicture(items_.back());
  }
  PictureCounter = sheet.NextPictureNumber;
  Registry()[&report] = this;
  // The hook captures this list's address, so the list must stay where it is and the destructor
  // must clear the hook.
  sheet.BeforeWrite = [this] { StorePictures(); };
}

THeadObjects::~THeadObjects() {
  auto found = Registry().find(report_);
  // When a newer list has taken over the report, both the entry and the write hook belong to it,
  // and clearing them here would cut it off from its sheet.
  if (found != Registry().end() && found->second == this) {
    Registry().erase(found);
    sheet_->BeforeWrite = nullptr;
  }
}

// Does nothing for objects that are not pictures or that already have one. Objects with the same
// picture name share one resource; a name found neither in the list nor in the report leaves the
// object without a picture.
void THeadObjects::BindPicture(THeadObject &object) {
  model::TRPDataHead *data = object.Data();
  if (!data || data->HeadKind() != model::hkPicture || data->Picture())
    return;
  const std::string name = data->Head().PictureName;
  if (model::TRPpicture *shared = Pictures.Find(name)) {
    data->SetPicture(shared, Pictures);
    return;
  }
  const taskmodel::TRPpicture *stored = sheet::model::FindPicture(sheet_->Report(), name);
  if (!stored)
    return;
  model::TRPpicture &made = Pictures.Add(*stored, "");
  data->SetPicture(&made, Pictures);
  // The list held it once itself: its user holds it now.
  Pictures.Release(made);
  // The name is entered once, so StorePictures knows that the report's copy is this list's to
  // replace or drop.
  if (std::find(managed_.begin(), managed_.end(), name) == managed_.end())
    managed_.push_back(name);
}

// Builds the new picture list in two passes: first the report's pictures that stay, then the
// resources of this list, which replace entries of the same name. If A and B are managed, only A
// is still a resource and no grid cell shows B, the report ends up with A alone.
void THeadObjects::StorePictures() {
  taskmodel::TReport &report = sheet_->Report();
  const auto shownByCell = [&report](const std::string &name) {
    // Main cells alone are looked at, since a merged block's picture name is read from its main
    // cell.
    for (int r = 0; r < report.RowCount; ++r)
      for (int c = 0; c < report.ColCount; ++c)
        if (report.IsMainCellAt(r, c))
          if (const taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell())
            if (main->IsPicture() && main->PictureName == name)
              return true;
    return false;
  };
  std::vector<taskmodel::TRPpicture> kept;
  for (const taskmodel::TRPpicture &picture : report.Pictures)
    if (std::find(managed_.begin(), managed_.end(), picture.Name) == managed_.end() ||
        (!Pictures.Find(picture.Name) && shownByCell(picture.Name)))
      kept.push_back(picture);
  for (int i = 0; i < Pictures.Count(); ++i) {
    const taskmodel::TRPpicture &graphic = Pictures.At(i).Graphic;
    // A resource is recorded as managed once written, so a later run can remove it from the report
    // after its last user has gone.
    if (std::find(managed_.begin(), managed_.end(), graphic.Name) == managed_.end())
      managed_.push_back(graphic.Name);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const auto &p) { return p.Name == graphic.Name; }),
               kept.end());
    kept.push_back(graphic);
  }
  report.Pictures = std::move(kept);
}

THeadObjects *THeadObjects::OfReport(const taskmodel::TReport *report) {
  auto found = Registry().find(report);
  return found == Registry().end() ? nullptr : found->second;
}

int THeadObjects::IndexOf(const THeadObject *object) const {
  for (int i = 0; i < Count(); ++i)
    if (&At(i) == object)
      return i;
  return -1;
}

THeadObject *THeadObjects::Find(const std::string &name) {
  for (THeadObject &object : items_)
    if (object.Name == name)
      return &object;
  return nullptr;
}

THeadObject &THeadObjects::Insert(THeadObject object, int at) {
  at = std::clamp(at, 0, Count());
  return *items_.insert(items_.begin() + at, std::move(object));
}

// The index is not checked. Whether there is a picture must be noted first, because TakeData
// empties the object before StorePictures is due.
void THeadObjects::Remove(int index) {
  THeadObject &object = At(index);
  const bool picture = object.Data() && object.Data()->Picture();
  if (object.Data())
    model::DeleteHeadObject(object.TakeData(), Pictures);
  items_.erase(items_.begin() + index);
  // The painter finds pictures in the report's list.
  if (picture)
    StorePictures();
}

// The head cell of a taken data object stays in the report. The object must be inserted again
// before the next Sync, which would otherwise count one cell too many and bind a second wrapper to
// it.
THeadObject THeadObjects::Take(int index) {
  THeadObject taken = std::move(At(index));
  items_.erase(items_.begin() + index);
  return taken;
}

// Lines and frames are carried over in their places, and matched data objects get new wrappers
// without text or selection mark. For a list T1, line, T2 and report cells T2, T3, T1 the result
// is T1, line, T2, T3. Indexes and pointers into the list taken before the call may no longer fit.
void THeadObjects::Rebind() {
  std::vector<THeadObject> items;
  std::vector<taskmodel::THeadCell *> cells;
  for (const auto &cell : sheet_->Report().HeadCells)
    if (cell->HeadMainCell())
      cells.push_back(cell.get());
  const auto bind = [&](taskmodel::THeadCell *cell) {
    auto data = std::make_unique<model::TRPDataHead>(*sheet_, *cell);
    data->TextActive = 0;
    data->Focused = 0;
    std::string name = data->Name();
    THeadObject object(std::move(name), std::move(data));
    BindPicture(object);
    return object;
  };
  for (THeadObject &item : items_) {
    if (!item.Data()) {
      items.push_back(std::move(item));
      continue;
    }
    // The wrapper's head cell is gone with the old report: only its name
    // is read, from the list.
    const std::string name = item.Name;
    // The old wrapper gives up its use of the picture before it is destroyed, so the count is not
    // left too high when the new wrapper takes the picture.
    item.Data()->ReleasePicture(Pictures);
    item.TakeData().reset();
    auto found = std::find_if(cells.begin(), cells.end(), [&](taskmodel::THeadCell *cell) {
      return cell && cell->HeadMainCell() && cell->HeadMainCell()->Name == name;
    });
    // An object whose name is no longer among the cells is dropped from the list. A matched cell
    // is set to null, so two objects of the same name cannot bind to one cell.
    if (found == cells.end())
      continue;
    items.push_back(bind(*found));
    *found = nullptr;
  }
  for (taskmodel::THeadCell *cell : cells)
    if (cell)
      items.push_back(bind(cell));
  items_ = std::move(items);
}

// Cells are compared by address and the wrapper's old cell is not read, as it may be gone. The
// count is needed as well: with three bound objects all found but four cells held, a new cell is
// waiting to be bound.
void THeadObjects::Sync() {
  const auto &cells = sheet_->Report().HeadCells;
  std::size_t bound = 0;
  bool same = true;
  for (const THeadObject &item : items_) {
    if (!item.Data())
      continue;
    ++bound;
    const taskmodel::TCell *position = &item.Data()->Position();
    same = same && std::any_of(cells.begin(), cells.end(),
                               [&](const auto &cell) { return cell.get() == position; });
  }
  const auto held = std::count_if(cells.begin(), cells.end(),
                                  [](const auto &cell) { return cell->HeadMainCell() != nullptr; });
  if (!same || bound != static_cast<std::size_t>(held))
    Rebind();
}

void THeadObjects::RemoveAll() {
  // Taking the last one first spares the vector from shifting the rest.
  while (Count() > 0)
    Remove(Count() - 1);
}

int THeadObjects::ObjectAt(int x, int y) const {
  for (int i = 0; i < Count(); ++i)
    if (At(i).Hit(x, y))
      return i;
  return -1;
}

// Other objects' marks are left as they are, so a caller wanting a single selection clears them
// first. On a miss repaint is not written.
int THeadObjects::HitObject(int x, int y, TRect &repaint) {
  const int index = ObjectAt(x, y);
  if (index < 0)
    return -1;
  THeadObject &object = At(index);
  if (object.Data()) {
    const bool text = object.HitsText(x, y);
    object.SetTextMarked(text);
    object.SetSelected(!text);
  } else {
    object.SetSelected(true);
  }
  repaint = object.Bounds();
  return index;
}

TRect THeadObjects::SelectObject(int index) {
  THeadObject &object = At(index);
  object.SetSelected(true);
  object.SetTextMarked(false);
  return object.Bounds();
}

TRect THeadObjects::DeselectObject(int index) {
  THeadObject &object = At(index);
  object.SetSelected(false);
  object.SetTextMarked(false);
  return object.Bounds();
}

TRect THeadObjects::AddToGroup(int index) {
  At(index).SetGrouped(true);
  return At(index).Bounds();
}

TRect THeadObjects::ToggleGroup(int index) {
  At(index).SetGrouped(!At(index).Grouped());
  return At(index).Bounds();
}

bool THeadObjects::IsInGroup(int index) const {
  return At(index).Grouped();
}

TRect THeadObjects::ClearObjectSelection() {
  TRect repaint = NoRect;
  for (THeadObject &object : items_)
    if (object.Selected() || object.Grouped() || object.TextMarked()) {
      object.SetSelected(false);
      object.SetTextMarked(false);
      object.SetGrouped(false);
      repaint = UnionRect(repaint, object.Bounds());
    }
  return repaint;
}

// Marks set earlier on objects outside the rectangle stay when several are caught. With one caught
// all marks are cleared first, so it ends up with the selection mark and no group mark, and bounds
// grows by whatever was unmarked.
bool THeadObjects::SelectObjectsInRect(const TRect &rect, int &selected, bool &multiple,
                                       TRect &bounds) {
  std::vector<int> marked;
  bounds = NoRect;
  for (int i = 0; i < Count(); ++i) {
    THeadObject &object = At(i);
    if (!RectsMeet(object.Bounds(), rect))
      continue;
    object.SetGrouped(true);
    object.SetSelected(false);
    object.SetTextMarked(false);
    marked.push_back(i);
    bounds = UnionRect(bounds, object.Bounds());
  }
  selected = -1;
  multiple = marked.size() > 1;
  if (marked.size() == 1) {
    bounds = UnionRect(bounds, ClearObjectSelection());
    SelectObject(marked.front());
    selected = marked.front();
  }
  return !marked.empty();
}

std::vector<int> THeadObjects::GroupMembers() const {
  std::vector<int> members;
  for (int i = 0; i < Count(); ++i)
    if (At(i).Grouped())
      members.push_back(i);
  return members;
}

} // namespace designer::surface

// THeadObjects: the header and footer objects of one sheet in stacking
// order (index 0 is the topmost, painted last and hit first), with their
// names, marks and the sheet's pictures. Texts, data items, charts and
// pictures are the model's TRPDataHead over the report's head cells; lines
// and rectangle frames are TRPLine and TRPRectFrame kept here.
//
// Marks: the selection mark (black handles), the group mark (grey handles)
// and, on texts and data items, the text mark (the text is being typed).
// Every operation that changes marks gives back the rectangle to repaint
// and repaints nothing itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_head_objects.h"
#include "taskmodel/model/model_stream.h"

namespace designer::model {
class TRPForm;
}

namespace designer::surface {

class THeadObject {
public:
  THeadObject(std::string name, std::unique_ptr<model::TRPDataHead> data);
  THeadObject(std::string name, std::unique_ptr<model::TRPLine> line);
  THeadObject(std::string name, std::unique_ptr<model::TRPRectFrame> frame);
  THeadObject(THeadObject &&) noexcept;
  THeadObject &operator=(THeadObject &&) noexcept;
  ~THeadObject();

  std::string Name;
  model::TRPDataHead *Data() const { return data_.get(); }
  model::TRPLine *Line() const { return line_.get(); }
  model::TRPRectFrame *Frame() const { return frame_.get(); }
  // A text or data object: the text mark and the text area exist.
  bool IsTextLike() const { return data_ != nullptr; }
  bool IsTextObject() const { return data_ && data_->HeadKind() == model::hkText; }
  bool IsDataItem() const { return data_ && data_->HeadKind() == model::hkDataItem; }

  bool Selected() const;
  bool TextMarked() const { return data_ && data_->TextActive != 0; }
  bool Grouped() const;
  void SetSelected(bool on);
  void SetTextMarked(bool on);
  void SetGrouped(bool on);

  // A text or data object's rectangle, a frame's rectangle, a line's box
  // grown by 3 pixels across the line.
  taskmodel::TRect Bounds() const;
  // The rectangle a move or resize drags: the object's own rectangle, a
  // line's box.
  taskmodel::TRect DragRect() const;
  void MoveBy(int dx, int dy);
  // Puts the object on the rectangle (a line takes the box's ends along
  // its axis).
  void PlaceOn(const taskmodel::TRect &rect);
  // The handle zone at a sheet point (0 outside).
  int ZoneAt(int x, int y) const;
  // A text or data object's text area: its rectangle shrunk by 3 pixels,
  // its border line's width and 1.
  taskmodel::TRect TextArea() const;
  bool HitsText(int x, int y) const;
  // In the text area or on the border (the rectangle grown by 3); a line
  // in its box; a frame in its rectangle.
  bool Hit(int x, int y) const;

  // Lets the data object go (the caller frees its head cell).
  std::unique_ptr<model::TRPDataHead> TakeData() { return std::move(data_); }

private:
  std::unique_ptr<model::TRPDataHead> data_;
  std::unique_ptr<model::TRPLine> line_;
  std::unique_ptr<model::TRPRectFrame> frame_;
};

class THeadObjects {
public:
  // The sheet's objects as its report holds them (texts and data items;
  // the file keeps no lines or frames), in the report's order.
  explicit THeadObjects(model::TRPForm &sheet);
  ~THeadObjects();
  THeadObjects(const THeadObjects &) = delete;
  THeadObjects &operator=(const THeadObjects &) = delete;

  model::TRPForm &Sheet() const { return *sheet_; }
  int Count() const { return static_cast<int>(items_.size()); }
  THeadObject &At(int index) { return items_[static_cast<std::size_t>(index)]; }
  const THeadObject &At(int index) const { return items_[static_cast<std::size_t>(index)]; }
  int IndexOf(const THeadObject *object) const;
  THeadObject *Find(const std::string &name);
  // Inserts on top (index 0 unless told).
  THeadObject &Insert(THeadObject object, int at = 0);
  // Removes every object; data objects give back their head cells and
  // pictures.
  void RemoveAll();
  // Removes one object and frees it (its head cell too).
  void Remove(int index);
  // Takes one object out of the list, not freed (to insert it elsewhere).
  THeadObject Take(int index);
  // After the report was read anew (a whole-sheet undo) the texts and data
  // items are bound to its head cells again, by name in stacking order;
  // cells new to the list go to the bottom. Sync does it only when the
  // report's head cells are no longer those the list holds.
  void Rebind();
  void Sync();

  // The sheet's picture resources: the report's pictures its picture
  // objects show, each counting its users, and the number the next new
  // resource is named by. They go back into the report's picture list
  // before the sheet is written (StorePictures).
  model::TPictureList Pictures;
  int PictureCounter = 0;
  // The report's pictures become the resources again: those a picture
  // object uses, and the new ones; a resource that lost its last user
  // leaves the report unless a grid cell still shows it.
  void StorePictures();

  // --- Selection -----------------------------------------------------------------
  // Topmost object at the sheet point, or -1.
  int ObjectAt(int x, int y) const;
  // As ObjectAt, marking how it was hit: a text or data object hit in its
  // text area gets the text mark and loses the selection mark, on its
  // border the reverse; a line or frame gets the selection mark.
  int HitObject(int x, int y, taskmodel::TRect &repaint);
  taskmodel::TRect SelectObject(int index);
  taskmodel::TRect DeselectObject(int index);
  taskmodel::TRect AddToGroup(int index);
  taskmodel::TRect ToggleGroup(int index);
  bool IsInGroup(int index) const;
  // Clears every mark; the union of the objects that had one.
  taskmodel::TRect ClearObjectSelection();
  // Every object sharing a point with the rectangle joins the group; one
  // alone becomes the selected object instead (`selected`, `multiple`
  // false). False when none did; `bounds` is their union.
  bool SelectObjectsInRect(const taskmodel::TRect &rect, int &selected, bool &multiple,
                           taskmodel::TRect &bounds);
  std::vector<int> GroupMembers() const;

  // The objects of the sheet of a report; nullptr when no surface shows it.
  static THeadObjects *OfReport(const taskmodel::TReport *report);

private:
  // A picture object takes the resource of its picture's name, made from
  // the report's picture when the list has none yet.
  void BindPicture(THeadObject &object);

  model::TRPForm *sheet_;
  const taskmodel::TReport *report_;
  std::vector<THeadObject> items_;
  // Names of report pictures that are resources of this list (so the
  // report's copy follows the list).
  std::vector<std::string> managed_;
};

// Rectangle helpers in the sheet's pixels (right and bottom exclusive).
taskmodel::TRect UnionRect(const taskmodel::TRect &a, const taskmodel::TRect &b);
taskmodel::TRect NormalRect(taskmodel::TPoint a, taskmodel::TPoint b);
taskmodel::TRect GrowRect(const taskmodel::TRect &rect, int by);
bool RectsMeet(const taskmodel::TRect &a, const taskmodel::TRect &b);

} // namespace designer::surface

// Objects above and below a designer sheet's grid. Texts, data items,
// charts and pictures are TRPDataHead: full cells over a head/tail cell of
// the report (kept in its HeadCells, so the report file stores them),
// placed by a pixel rectangle. Lines and rectangle frames are the lighter
// TRPLine and TRPRectFrame; TRPLabel is a positioned text of a diagonal
// header cell; TRPpicture is a picture shared by cells and objects, freed
// when its last user lets it go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_cell.h"
#include "taskmodel/reports/report_pictures.h"

namespace taskmodel {
class THeadCell;
class THeadMainCell;
class ITextMeasure;
} // namespace taskmodel

namespace designer::model {

// Object kinds (TRPCell's Kind of a head object).
enum : std::uint8_t { hkText = 1, hkChart = 2, hkDataItem = 5, hkPicture = 6 };

// 0 none, 1 top-left, 2 bottom-right, 3 top-right, 4 bottom-left, 5 left
// middle, 6 right middle, 7 top middle, 8 bottom middle (handles of 7 by 7
// pixels), 9 inside, 10 on the 3-pixel frame zone inside the edge.
int HandleAt(int x, int y, const taskmodel::TRect &rect);

// The amount written in Chinese: 一千二百三十四元五角 (capital 壹仟贰佰叁拾肆元伍角).
std::string MoneyToChinese(bool capital, double amount);

// A text holding "单位" and "元" shows the sheet's amount unit: the unit
// text 10000 gives "单位：万元". The text as it was when the unit is off,
// empty or no integer.
std::string UnitText(const std::string &text, bool unitOn, const std::string &unitSetting);

class TRPpicture;

// The pictures of a sheet, each shared by its users.
class TPictureList {
public:
  TRPpicture &Add(const taskmodel::TRPpicture &graphic, const std::string &fileName);
  // One user less; at none the picture is freed and leaves the list.
  void Release(TRPpicture &picture);
  int Count() const { return static_cast<int>(pictures_.size()); }
  TRPpicture &At(int index) const { return *pictures_[static_cast<std::size_t>(index)]; }
  int IndexOf(const TRPpicture *picture) const;
  // The picture of that name; nullptr when none.
  TRPpicture *Find(const std::string &name) const;
  bool Holds(const TRPpicture *picture) const;

private:
  std::vector<std::unique_ptr<TRPpicture>> pictures_;
};

class TRPpicture {
public:
  TRPpicture(const taskmodel::TRPpicture &graphic, std::string fileName)
      : Graphic(graphic), FileName(std::move(fileName)) {}
  void AddRef() { ++UseCount; }

  taskmodel::TRPpicture Graphic;
  std::string FileName;
  std::int32_t UseCount = 1;
};

class TRPDataHead : public TRPCell {
public:
  // A new object of the kind in the sheet's head/tail cells: a data item
  // takes a new cell id; font 宋体 9 bold, centred, black one-pixel lines.
  static std::unique_ptr<TRPDataHead> Create(const std::string &name, std::uint8_t kind,
                                             const taskmodel::TRect &rect, TRPForm &sheet);
  // Over a head/tail cell the report holds already.
  TRPDataHead(TRPForm &sheet, taskmodel::THeadCell &cell);
  ~TRPDataHead();

  taskmodel::THeadMainCell &Head() const;
  const std::string &Name() const;
  void SetName(const std::string &name);
  taskmodel::TRect Rect() const;
  void SetRect(const taskmodel::TRect &rect);
  std::uint8_t HoriAlignOption() const;
  std::uint8_t HeadKind() const { return kind_; }

  taskmodel::TRect InnerRect() const;
  taskmodel::TRect OuterRect() const;
  taskmodel::TRect FrameRect() const;
  bool HitInside(int x, int y) const;
  bool HitFrame(int x, int y) const;
  int HandleAt(int x, int y) const;
  // Selects by a click: inside types the text, on the frame moves it.
  void SelectAt(int x, int y);
  // False (nothing copied) unless the source is a head object too.
  bool CopyFrom(const TRPCell &source, bool withoutPicture);
  bool IsSelfNamedVariable() const;
  // The rectangle widened to a box of boxWidth with the prefix and suffix
  // beside it, one line of text high.
  void FitToText(int boxWidth, const taskmodel::ITextMeasure &measure);
  // The rectangle its text needs: as high as the text (a text object 13
  // pixels more), a self-named variable as wide as "@@" and its name.
  taskmodel::TRect MeasureRect(const taskmodel::ITextMeasure &measure) const;
  // Where a data item's value is printed at the scales (x by h, y by v):
  // the scaled rectangle less 3 above and 1 below, less the prefix and 7
  // (2 without one) on the left and the suffix and 7 (5 without one) on
  // the right, every margin scaled; the texts measured on the screen and
  // scaled by h.
  taskmodel::TRect ScaledTextRect(const taskmodel::ITextMeasure &measure, double v, double h) const;
  // The picture shown (kind 6); shares it, releasing the one it had.
  void SetPicture(TRPpicture *picture, TPictureList &list);
  TRPpicture *Picture() const { return picture_; }
  // Lets its picture go (the object is being deleted).
  void ReleasePicture(TPictureList &list);

  std::uint8_t MultiSelected = 0;

private:
  TRPForm *sheet_;
  std::uint8_t kind_;
  TRPpicture *picture_ = nullptr;
};

class TRPLine {
public:
  TRPLine(int x1, int y1, int x2, int y2);
  bool Assign(const TRPLine &source);
  bool IsVertical() const { return X1 == X2; }
  bool IsHorizontal() const { return Y1 == Y2; }
  taskmodel::TRect HitRect() const;
  bool HitTest(int x, int y) const;
  int HandleAt(int x, int y) const;

  taskmodel::TLineRecord Line{0, 1, 0};
  bool DoubleLine = false;
  std::int32_t X1, Y1, X2, Y2;
  std::uint8_t Selected = 1;
  std::uint8_t MultiSelected = 0;
};

class TRPRectFrame {
public:
  explicit TRPRectFrame(const taskmodel::TRect &rect) : Rect(rect) {}
  bool Assign(const TRPRectFrame &source);
  bool HitTest(int x, int y) const;
  int HandleAt(int x, int y) const { return designer::model::HandleAt(x, y, Rect); }

  taskmodel::TRect Rect;
  std::int32_t FillColor = 0xFFFFFF;
  taskmodel::TLineRecord Line{0, 1, 0};
  bool DoubleLine = false;
  std::uint8_t Selected = 1;
  std::uint8_t MultiSelected = 0;
};

class TRPLabel {
public:
  TRPLabel(const taskmodel::TRect &rect, std::string text) : Rect(rect), Text(std::move(text)) {}
  // Where the text is drawn in a rectangle: its ratios of the width and
  // height from the top-left corner, rounded; false for a rectangle of
  // negative size.
  bool TextOrigin(const taskmodel::TRect &in, taskmodel::TPoint &at) const;

  double XRatio = 0;
  double YRatio = 0;
  taskmodel::TRect Rect;
  std::string Text;
};

} // namespace designer::model

namespace designer::model {
// Lets the object's picture go and removes its head/tail cell from the
// report.
void DeleteHeadObject(std::unique_ptr<TRPDataHead> object, TPictureList &pictures);
} // namespace designer::model

/*
 * Implements the objects above and below a sheet's grid: creating, copying, hit testing and sizing
 * them, sharing their pictures, and spelling amounts in Chinese for unit texts. A head object
 * stores no name, rectangle or text itself; it reads and writes them in the report's main cell, so
 * a change reaches the report at once. Hit tests all rest on one rectangle test and one handle
 * lookup, whose codes lines remap to their two ends. The picture list owns the pictures and frees
 * each by its use count, while objects hold bare pointers and must release them before they are
 * destroyed.
 */
#include "designer/model/model_head_objects.h"

#include <algorithm>
#include <cmath>

#include "designer/model/model_sheet.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"

namespace designer::model {

namespace {

// The right and bottom edges lie outside, so a rectangle of no width or height contains no point.
bool Inside(const taskmodel::TRect &rect, int x, int y) {
  return x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
}

// A negative amount shrinks the rectangle. Shrunk past its middle it has Left beyond Right, and
// Inside then rejects every point.
taskmodel::TRect Grown(const taskmodel::TRect &rect, int by) {
  return {rect.Left - by, rect.Top - by, rect.Right + by, rect.Bottom + by};
}

} // namespace

int HandleAt(int x, int y, const taskmodel::TRect &rect) {
  const int midX = (rect.Left + rect.Right) / 2, midY = (rect.Top + rect.Bottom) / 2;
  const auto near = [&](int hx, int hy) { return std::abs(x - hx) <= 3 && std::abs(y - hy) <= 3; };
  const struct {
    int x, y, code;
  } handles[] = {{rect.Left, rect.Top, 1},  {rect.Right, rect.Bottom, 2},
                 {rect.Right, rect.Top, 3}, {rect.Left, rect.Bottom, 4},
                 {rect.Left, midY, 5},      {rect.Right, midY, 6},
                 {midX, rect.Top, 7},       {midX, rect.Bottom, 8}};
  // The first match wins, so on a small rectangle, where handles overlap, corners come before edge
  // middles. Handles are tested before the inside, so they also catch points up to 3 pixels
  // outside the rectangle.
  for (const auto &handle : handles)
    if (near(handle.x, handle.y))
      return handle.code;
  if (!Inside(rect, x, y))
    return 0;
  // For the rectangle 0, 0, 100, 40 the point (20, 2) gives 10 and (20, 3) gives 9, while (50, 2)
  // was already taken by handle 7.
  return Inside(Grown(rect, -3), x, y) ? 9 : 10;
}

// --- Amounts in words -----------------------------------------------------------------

namespace {

// Spells one group of at most four digits; the unit tables end at the thousands. An all-zero group
// gives an empty text.
std::string GroupText(const std::string &digits, bool capital) {
  static const char *lower[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char *upper[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  static const char *lowerUnits[] = {"", "十", "百", "千"};
  static const char *upperUnits[] = {"", "拾", "佰", "仟"};
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int digit = digits[i] - '0';
    const std::size_t unit = n - 1 - i;
    // A zero is written only directly before a non-zero digit, so a run of zeros gives one 零 and
    // trailing zeros give none: 1005 becomes 一千零五 and 1200 becomes 一千二百.
    if (digit != 0)
      out += std::string(capital ? upper[digit] : lower[digit]) +
             (capital ? upperUnits[unit] : lowerUnits[unit]);
    else if (i + 1 < n && digits[i + 1] != '0')
      out += "零";
  }
  return out;
}

} // namespace

std::string MoneyToChinese(bool capital, double amount) {
  if (amount == 0)
    return "零元";
  const std::string text = rtl::FloatToFixedText(std::fabs(amount), 2);
  const std::size_t point = text.find('.');
  std::string digits = text.substr(0, point);
  std::string result;
  // Takes groups of four digits from the right, putting each group's unit before the text built so
  // far. For 12345.6 the group 2345 gives 万二千三百四十五 and leaves the digit 1, which is added after
  // the loop to make 一万二千三百四十五元.
  for (int group = 0; digits.size() > 4; ++group) {
    result = GroupText(digits.substr(digits.size() - 4), capital) + result;
    digits.erase(digits.size() - 4);
    result = std::string(group == 0 ? "万" : "亿") + result;
  }
  // The digits left over are the leading group. An amount below one gets no 元 part, so 0.5 reads
  // 五角.
  if (std::fabs(amount) >= 1)
    result = GroupText(digits, capital) + result + "元";
  static const char *lowerDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char *upperDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  // Both indexes rely on the text having exactly two decimals, as asked of FloatToFixedText above.
  const int tenths = text[point + 1] - '0', hundredths = text[point + 2] - '0';
  if (tenths != 0)
    result += std::string(capital ? upperDigits[tenths] : lowerDigits[tenths]) + "角";
  if (hundredths != 0)
    result += std::string(capital ? upperDigits[hundredths] : lowerDigits[hundredths]) + "分";
  return amount < 0 ? "负--" + result : result;
}

std::string UnitText(const std::string &text, bool unitOn, const std::string &unitSetting) {
  if (!unitOn || unitSetting.empty() || text.find("单位") == std::string::npos ||
      text.find("元") == std::string::npos)
    return text;
  // Only the part before the first slash counts; without a slash the whole setting is used.
  std::string number = unitSetting.substr(0, unitSetting.find('/'));
  std::replace(number.begin(), number.end(), '`', '/');
  number = rtl::Trim(number);
  std::int64_t n = 0;
  // The limit of twelve digits keeps the amount to three groups of four, so MoneyToChinese writes
  // 万 and 亿 at most once each.
  if (!rtl::TryWholeInt64(number, n) || n > 999999999999 || n < -999999999999)
    return text;
  if (n == 0)
    return text;
  // Every character of the amount is one of two bytes.
  std::string unit = MoneyToChinese(false, static_cast<double>(n));
  // Cuts the closing 元, which is put back after the unit has been shortened.
  unit.erase(unit.size() - 2);
  const std::string plain = std::to_string(n < 0 ? -n : n);
  // A one followed only by zeros loses its leading 一: 10000 gives 一万, then 万, while 20000 stays
  // 二万. The unit 1 leaves nothing, and the text is returned unchanged.
  if (plain[0] == '1' && plain.find_first_not_of('0', 1) == std::string::npos)
    unit.erase(0, 2);
  return unit.empty() ? text : "单位：" + unit + "元";
}

// --- Pictures --------------------------------------------------------------------------

TRPpicture &TPictureList::Add(const taskmodel::TRPpicture &graphic, const std::string &fileName) {
  // The new picture starts with a use count of one, which belongs to the caller; SetPicture adds
  // another for the object.
  pictures_.push_back(std::make_unique<TRPpicture>(graphic, fileName));
  return *pictures_.back();
}

void TPictureList::Release(TRPpicture &picture) {
  // Once the last use is gone the erase below destroys the picture, so the caller's reference must
  // not be used afterwards.
  if (--picture.UseCount > 0)
    return;
  pictures_.erase(std::remove_if(pictures_.begin(), pictures_.end(),
                                 [&](const auto &p) { return p.get() == &picture; }),
                  pictures_.end());
}

int TPictureList::IndexOf(const TRPpicture *picture) const {
  for (std::size_t i = 0; i < pictures_.size(); ++i)
    if (pictures_[i].get() == picture)
      return static_cast<int>(i);
  return -1;
}

// Names are not checked for uniqueness when pictures are added; the first match in list order is
// returned.
TRPpicture *TPictureList::Find(const std::string &name) const {
  for (const auto &picture : pictures_)
    if (picture->Graphic.Name == name)
      return picture.get();
  return nullptr;
}

// Compares addresses only and reads nothing through the pointer given.
bool TPictureList::Holds(const TRPpicture *picture) const {
  return std::any_of(pictures_.begin(), pictures_.end(),
                     [&](const auto &p) { return p.get() == picture; });
}

// --- TRPDataHead -------------------------------------------------------------------------

namespace {

std::uint8_t CellKindOf(std::uint8_t headKind) {
  switch (headKind) {
  case hkChart:
    return ckChart;
  case hkDataItem:
    return ckDataCell;
  case hkPicture:
    return ckPictureCell;
  default:
    return ckFixed;
  }
}

// The reverse of CellKindOf for cells already in the report. A blank main cell is taken for a
// chart, and kinds not listed here for a text.
std::uint8_t HeadKindOf(const taskmodel::TMainCell &main) {
  switch (main.Kind) {
  case taskmodel::ckData:
    return hkDataItem;
  case taskmodel::ckPicture:
    return hkPicture;
  case taskmodel::ckBlank:
    return hkChart;
  default:
    return hkText;
  }
}

} // namespace

TRPDataHead::TRPDataHead(TRPForm &sheet, taskmodel::THeadCell &cell)
    : TRPCell(sheet.Grid(), cell, -1, -1), sheet_(&sheet), kind_(HeadKindOf(*cell.HeadMainCell())) {
}

// Does not lower the picture's use count, having no list to do it with; ReleasePicture has to run
// first.
TRPDataHead::~TRPDataHead() = default;

std::unique_ptr<TRPDataHead> TRPDataHead::Create(const std::string &name, std::uint8_t kind,
                                                 const taskmodel::TRect &rect, TRPForm &sheet) {
  taskmodel::TReport &report = sheet.Report();
  std::unique_ptr<taskmodel::THeadCell> cell(new (report.CellStore())
                                                 taskmodel::THeadCell(&report));
  // The report takes ownership of the cell here; the object built below only refers to it and must
  // not outlive it.
  taskmodel::THeadCell &added = *report.Labels().AddHeadCell(std::move(cell));
  added.Row = -1;
  added.Col = -1;
  auto object = std::make_unique<TRPDataHead>(sheet, added);
  taskmodel::THeadMainCell &head = object->Head();
  head.Name = name;
  head.Rect = rect;
  head.HoriAlignOption = 0;
  head.Font = taskmodel::TCellFont{9, taskmodel::fsBold, 0, "宋体"};
  head.Borders.fill(SolidLine);
  object->SetKind(CellKindOf(kind));
  // The constructor derived the kind from the new main cell before SetKind ran, so the requested
  // kind is set over it.
  object->kind_ = kind;
  object->SetEdges(0);
  object->Layout().SetHorizontal(1);
  object->TextActive = 1;
  object->Focused = 0;
  // The cell is covered by its own main cell.
  added.CoveringMainCell = &head;
  return object;
}

// The cast holds because the constructor accepts nothing but a THeadCell.
taskmodel::THeadMainCell &TRPDataHead::Head() const {
  return *static_cast<taskmodel::THeadCell &>(Position()).HeadMainCell();
}

const std::string &TRPDataHead::Name() const {
  return Head().Name;
}
void TRPDataHead::SetName(const std::string &name) {
  Head().Name = name;
}
taskmodel::TRect TRPDataHead::Rect() const {
  return Head().Rect;
}
void TRPDataHead::SetRect(const taskmodel::TRect &rect) {
  Head().Rect = rect;
}
std::uint8_t TRPDataHead::HoriAlignOption() const {
  return Head().HoriAlignOption;
}

taskmodel::TRect TRPDataHead::InnerRect() const {
  return Grown(Rect(), -3);
}
taskmodel::TRect TRPDataHead::OuterRect() const {
  return Grown(Rect(), 3);
}
// Lies 7 pixels plus the left line's width inside the edge. With a line of 1, the rectangle 0, 0,
// 100, 40 gives 8, 8, 92, 32.
taskmodel::TRect TRPDataHead::FrameRect() const {
  return Grown(InnerRect(), -3 - (LeftLine().Width + 1));
}
bool TRPDataHead::HitInside(int x, int y) const {
  return Inside(FrameRect(), x, y);
}
// The band runs from 3 pixels outside the edge to the frame rectangle, so no point is a hit for
// both HitFrame and HitInside.
bool TRPDataHead::HitFrame(int x, int y) const {
  return Inside(OuterRect(), x, y) && !Inside(FrameRect(), x, y);
}
int TRPDataHead::HandleAt(int x, int y) const {
  return designer::model::HandleAt(x, y, Rect());
}

// Typing and moving exclude each other, so both flags change together; a click outside the object
// changes neither.
void TRPDataHead::SelectAt(int x, int y) {
  if (HitInside(x, y)) {
    TextActive = 1;
    Focused = 0;
  } else if (HitFrame(x, y)) {
    Focused = 1;
    TextActive = 0;
  }
}

bool TRPDataHead::CopyFrom(const TRPCell &source, bool withoutPicture) {
  // Only head objects wrap head/tail cells.
  if (!source.Position().IsHeadCell() || &source == this)
    return false;
  const auto *from = static_cast<const TRPDataHead *>(&source);
  SetEdges(from->Edges());
  if (from->Kind() != Kind())
    SetKind(from->Kind());
  kind_ = from->kind_;
  // Tested after SetKind, so Kind() is already the source's.
  if (Kind() == ckDataCell)
    Data().Assign(from->Data());
  Layout().Assign(const_cast<TRPDataHead *>(from)->Layout());
  Head().Text = from->Head().Text;
  Head().Rect = from->Head().Rect;
  if (kind_ == hkPicture && !withoutPicture && from->picture_) {
    picture_ = from->picture_;
    picture_->AddRef();
  }
  return true;
}

// Ignores case: an object named abc whose prefix is @ABC@ qualifies. An object without a data
// definition qualifies only by the fixed name.
bool TRPDataHead::IsSelfNamedVariable() const {
  const std::string upperName = rtl::UpperCase(Name());
  if (upperName == "HH100")
    return true;
  const taskmodel::TDataCell *def = Data().Def();
  return def && rtl::UpperCase(def->Extras().Prefix) == "@" + upperName + "@";
}

void TRPDataHead::FitToText(int boxWidth, const taskmodel::ITextMeasure &measure) {
  const taskmodel::TCellFont &font = Head().Font;
  const taskmodel::TDataCell *def = Data().Def();
  const int sides = def && def->Exts ? measure.TextWidth(font, def->Extras().Suffix) +
                                           measure.TextWidth(font, def->Extras().Prefix)
                                     : 0;
  taskmodel::TRect rect = Rect();
  rect.Right = rect.Left + boxWidth + sides;
  // The sample text mixes a Chinese character with Latin letters, so the height does not depend on
  // what the object holds.
  rect.Bottom = rect.Top + measure.TextHeight(font, "啊Ag") + 5;
  SetRect(rect);
}

// Only computes; the caller stores the result with SetRect if wanted. Charts and pictures keep
// their height. A text measured 12 high gives a text object 12 + 4 + 13 = 29 pixels.
taskmodel::TRect TRPDataHead::MeasureRect(const taskmodel::ITextMeasure &measure) const {
  const taskmodel::TCellFont &font = Head().Font;
  taskmodel::TRect rect = Rect();
  if (kind_ != hkChart && kind_ != hkPicture)
    rect.Bottom = rect.Top + measure.TextHeight(font, Head().Text) + 4;
  if (IsSelfNamedVariable())
    rect.Right = rect.Left + measure.TextWidth(font, "@@" + Name());
  if (kind_ == hkText)
    rect.Bottom += 13;
  return rect;
}

taskmodel::TRect TRPDataHead::ScaledTextRect(const taskmodel::ITextMeasure &measure, double v,
                                             double h) const {
  const taskmodel::TRect r = Rect();
  // Corners as the printer scales them: the top-left rounded, the
  // bottom-right cut.
  taskmodel::TRect scaled{
      static_cast<int>(std::lround(r.Left * h)), static_cast<int>(std::lround(r.Top * v)),
      static_cast<int>(std::trunc(r.Right * h)), static_cast<int>(std::trunc(r.Bottom * v))};
  const auto by = [](double pixels, double scale) {
    return static_cast<int>(std::lround(pixels * scale));
  };
  // At scales of 2 without prefix or suffix, 10, 20, 110, 40 is first scaled to 20, 40, 220, 80,
  // and the margins then make it 24, 46, 210, 78.
  scaled.Top += by(3, v);
  scaled.Bottom -= by(1, v);
  const taskmodel::TDataCell *def = Data().Def();
  const std::string prefix = def && def->Exts ? def->Extras().Prefix : std::string();
  const std::string suffix = def && def->Exts ? def->Extras().Suffix : std::string();
  const taskmodel::TCellFont &font = Head().Font;
  scaled.Left += prefix.empty() ? by(2, h) : by(measure.TextWidth(font, prefix) + 7, h);
  scaled.Right -= suffix.empty() ? by(5, h) : by(measure.TextWidth(font, suffix) + 7, h);
  return scaled;
}

void TRPDataHead::SetPicture(TRPpicture *picture, TPictureList &list) {
  // The new use is counted before the old one is released; otherwise setting the same picture
  // again could free it in between.
  if (picture)
    picture->AddRef();
  ReleasePicture(list);
  picture_ = picture;
  if (picture_)
    Head().PictureName = picture_->Graphic.Name;
}

void TRPDataHead::ReleasePicture(TPictureList &list) {
  if (picture_)
    list.Release(*picture_);
  // Clearing the pointer makes a second call harmless to the count.
  picture_ = nullptr;
}

void DeleteHeadObject(std::unique_ptr<TRPDataHead> object, TPictureList &pictures) {
  object->ReleasePicture(pictures);
  taskmodel::TReport &report = object->Sheet().Report();
  // The address is taken while the object still exists, and later serves only to find the cell in
  // HeadCells.
  taskmodel::TCell *position = &object->Position();
  // The object refers to the cell, so it goes before the erase destroys that cell.
  object.reset();
  auto &heads = report.HeadCells;
  heads.erase(std::remove_if(heads.begin(), heads.end(),
                             [&](const auto &cell) { return cell.get() == position; }),
              heads.end());
  report.AfterLoad();
}

// --- Lines, frames and labels ------------------------------------------------------------

TRPLine::TRPLine(int x1, int y1, int x2, int y2)
    : X1(std::min(x1, x2)), Y1(std::min(y1, y2)), X2(std::max(x1, x2)), Y2(std::max(y1, y2)) {}

// Copies position and line style; the selection marks stay the target's own.
bool TRPLine::Assign(const TRPLine &source) {
  X1 = source.X1;
  Y1 = source.Y1;
  X2 = source.X2;
  Y2 = source.Y2;
  Line = source.Line;
  DoubleLine = source.DoubleLine;
  return true;
}

// An upright or level line has no thickness, and Inside would never hit it, so it is widened by 3
// on both sides: x 50 from y 10 to 90 gives 47, 10, 53, 90. A slanting line uses its bounding box
// as it is.
taskmodel::TRect TRPLine::HitRect() const {
  taskmodel::TRect rect{X1, Y1, X2, Y2};
  if (IsVertical()) {
    rect.Left -= 3;
    rect.Right += 3;
  } else if (IsHorizontal()) {
    rect.Top -= 3;
    rect.Bottom += 3;
  }
  return rect;
}

bool TRPLine::HitTest(int x, int y) const {
  return Inside(HitRect(), x, y);
}

int TRPLine::HandleAt(int x, int y) const {
  const int h = designer::model::HandleAt(x, y, HitRect());
  // The widened box is 6 pixels across, so its corner handles cover the whole end and are found
  // before the edge middles. Both corners of an end therefore map to one code, and the rest of the
  // line gives 0.
  if (IsVertical())
    return h == 1 || h == 3 ? 7 : h == 2 || h == 4 ? 8 : 0;
  if (IsHorizontal())
    return h == 1 || h == 4 ? 5 : h == 2 || h == 3 ? 6 : 0;
  return h;
}

bool TRPRectFrame::Assign(const TRPRectFrame &source) {
  FillColor = source.FillColor;
  Rect = source.Rect;
  Line = source.Line;
  DoubleLine = source.DoubleLine;
  return true;
}

bool TRPRectFrame::HitTest(int x, int y) const {
  return Inside(Rect, x, y);
}

// A rectangle of zero size is accepted and puts the text at its corner; on false the point is left
// untouched. With Left 10, a width of 200 and an XRatio of 0.25, x is 60.
bool TRPLabel::TextOrigin(const taskmodel::TRect &in, taskmodel::TPoint &at) const {
  const int width = in.Right - in.Left, height = in.Bottom - in.Top;
  if (width < 0 || height < 0)
    return false;
  at = {in.Left + static_cast<std::int32_t>(std::lround(width * XRatio)),
        in.Top + static_cast<std::int32_t>(std::lround(height * YRatio))};
  return true;
}

} // namespace designer::model

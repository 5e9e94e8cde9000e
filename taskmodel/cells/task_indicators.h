// Cell layouts, link objects and indicators, with their stored forms.
//
// A layout is stored as one byte:
//   bits 0-1  horizontal alignment: 1 left, 2 right, 3 centre (0 reads left)
//   bits 2-3  vertical alignment: 1 top, 2 bottom, 3 centre (0 reads top)
//   bit 4     vertical text
//   bit 5     shrink to fit (written, not read: it is the opposite of wrap)
//   bit 6     word wrap
// so a byte is not always written back as read (0 becomes 37).
//
// A link object is stored as its kind byte followed by the kind's own
// record: kind 0 (indicator) its name as a string; kinds 2 to 4 (floating
// indicators) the record their class writes; kind 5 (grouping definition)
// and kind 1 nothing. The classes of kinds 2 to 4 belong to the analyses,
// which register a maker for each kind at start-up; a stored kind that has
// no maker cannot be read past and gives a read error.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/streams.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

class TLayout {
public:
  enum : std::uint8_t { haLeft = 0, haRight = 1, haCenter = 2 };
  enum : std::uint8_t { vaTop = 0, vaBottom = 1, vaCenter = 2 };
  static constexpr std::int32_t White = 0xFFFFFF;

  explicit TLayout(std::uint8_t bits = 0);

  void Assign(const TLayout &source);
  std::uint8_t GetFlags() const;
  // Word wrap, shrink to fit, horizontal text, vertical and horizontal
  // alignment, in this order.
  std::array<std::uint8_t, 5> GetParts() const;
  bool IsWordWrap() const { return WordWrap; }
  void SetWordWrap(bool wrap);
  void SetColor(std::int32_t color);

  std::uint8_t HAlign = haLeft;
  std::uint8_t VAlign = vaTop;
  bool HorizontalText = true;
  bool WordWrap = false;
  bool ShrinkToFit = true;
  std::int32_t Color = White;
  std::int32_t SecondColor = White; // no operation of the layout changes it
};

enum TLinkObjKind : std::uint8_t {
  lkZb = 0,
  lkHoriZb = 1,
  lkFloatZb = 2,
  lkSubNodeFloatZb = 3,
  lkSubCodeFloatZb = 4,
  lkGroupZb = 5
};
inline constexpr std::array<const char *, 6> LinkObjectKindNames = {
    "zb", "horiZb", "floatZb", "subNodeFloatZb", "subCodeFloatZb", "groupZb"};

class TLinkObj {
public:
  explicit TLinkObj(std::uint8_t kind) : Kind(kind) {}
  virtual ~TLinkObj() = default;
  TLinkObj(const TLinkObj &) = delete;
  TLinkObj &operator=(const TLinkObj &) = delete;

  // The record after the kind byte.
  virtual void WriteRecord(rtl::TStream &stream) const { (void)stream; }
  virtual void ReadRecord(rtl::TStream &stream) { (void)stream; }
  // Settings kept in the cell's property text under LinkPropTextKey, as a
  // line-oriented name=value text; none by default. Loading takes the
  // items it reads out of the text.
  virtual bool HasPropText() const { return false; }
  virtual std::string SavePropText() const { return std::string(); }
  virtual void LoadPropText(std::string &text) { (void)text; }

  const std::uint8_t Kind;
};

// The cell property key of a linked object's own settings.
inline constexpr const char *LinkPropTextKey = "Floatzb";

// An indicator: the cell name it stands for and the text shown for it.
class TZb : public TLinkObj {
public:
  TZb() : TLinkObj(lkZb) {}
  void WriteRecord(rtl::TStream &stream) const override;
  void ReadRecord(rtl::TStream &stream) override;

  // The statistic method of a list column, under "method" of the cell's
  // "Linkzb" text: 0 sum .. 8 percentage; others keep the last value.
  void ReadMethod(std::string_view text);
  // Sets "method" in the text and leaves its other keys as they are.
  void WriteMethod(std::string &text) const;

  std::string Name;
  std::string Caption;
  std::uint8_t Method = 0;
};

// How a grouping basis forms its groups.
enum TGroupType : std::uint8_t { gt_codegroup = 0, gt_numfields = 1, gt_normal = 2 };

// The grouping basis of a list report's data column: a chain of levels,
// each grouping the source records by a code group, by numeric segments
// or by the values of an expression. Its definition travels in the data
// cell's property key "GroupDef" (SaveToText); the report file keeps only
// the link kind.
class TGroupDefCell : public TLinkObj {
public:
  // Deeper "next" levels of a stored text are not read.
  static constexpr int MaxStoredLevels = 16;

  TGroupDefCell() : TLinkObj(lkGroupZb) { Reset(); }
  // The integer under "method" of a key=value text; above 8 gives 0.
  void ReadMethod(const std::string &text);
  void WriteMethod(std::string &text) const;

  // No next level; code group empty, one code level, expression "ID()".
  void Reset();
  // nullptr resets; otherwise copies the definition and the whole chain.
  void Assign(const TGroupDefCell *other);
  std::unique_ptr<TGroupDefCell> Clone() const;
  TGroupDefCell *NextLevel() const { return next.get(); }
  // ";"-separated name=value text, the next level nested under "next".
  std::string SaveToText() const;
  // Missing items read as empty, 0 levels and code-group grouping; a next
  // level whose code group stays empty is dropped.
  void LoadFromText(std::string_view text);

  std::uint8_t Method = 0;
  std::unique_ptr<TGroupDefCell> next;
  std::string CodeGroup;
  std::int32_t Selectfileds = 1;
  TExp SelectExp;
  std::uint8_t Grouptype = gt_codegroup;
  std::string Fields;     // the segments of gt_numfields
  std::string FieldsDisp; // their display texts

private:
  void LoadLevel(std::string_view text, int depth);
};

} // namespace taskmodel

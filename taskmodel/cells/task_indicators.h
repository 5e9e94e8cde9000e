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

#include "platform/rtl/streams.h"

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

  const std::uint8_t Kind;
};

// An indicator: the cell name it stands for and the text shown for it.
class TZb : public TLinkObj {
public:
  TZb() : TLinkObj(lkZb) {}
  void WriteRecord(rtl::TStream &stream) const override;
  void ReadRecord(rtl::TStream &stream) override;

  std::string Name;
  std::string Caption;
};

// The grouping definition of a data cell, as far as the model keeps it.
class TGroupDefCell : public TLinkObj {
public:
  TGroupDefCell() : TLinkObj(lkGroupZb) {}
  // The integer under "method" of a key=value text; above 8 gives 0.
  void ReadMethod(const std::string &text);
  void WriteMethod(std::string &text) const;

  std::uint8_t Method = 0;
};

} // namespace taskmodel

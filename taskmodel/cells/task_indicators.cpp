#include "taskmodel/cells/task_indicators.h"

#include "platform/rtl/exception.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace {

constexpr std::uint8_t kLayoutHorizontalBits = 0x03;
constexpr std::uint8_t kLayoutVerticalBits = 0x0C;
constexpr std::uint8_t kLayoutVerticalText = 0x10;
constexpr std::uint8_t kLayoutShrink = 0x20;
constexpr std::uint8_t kLayoutWrap = 0x40;
constexpr std::uint8_t kMaxGroupMethod = 8;

} // namespace

TLayout::TLayout(std::uint8_t bits) {
  switch (bits & kLayoutHorizontalBits) {
  case 2:
    HAlign = haRight;
    break;
  case 3:
    HAlign = haCenter;
    break;
  default:
    break;
  }
  switch ((bits & kLayoutVerticalBits) >> 2) {
  case 2:
    VAlign = vaBottom;
    break;
  case 3:
    VAlign = vaCenter;
    break;
  default:
    break;
  }
  HorizontalText = (bits & kLayoutVerticalText) == 0;
  WordWrap = (bits & kLayoutWrap) != 0;
  ShrinkToFit = !WordWrap;
}

void TLayout::Assign(const TLayout &source) {
  HAlign = source.HAlign;
  VAlign = source.VAlign;
  HorizontalText = source.HorizontalText;
  WordWrap = source.WordWrap;
  ShrinkToFit = source.ShrinkToFit;
  Color = source.Color;
}

std::uint8_t TLayout::GetFlags() const {
  std::uint8_t bits = HAlign == haRight ? 2 : HAlign == haCenter ? 3 : 1;
  bits |= VAlign == vaBottom ? 8 : VAlign == vaCenter ? 12 : 4;
  if (!HorizontalText)
    bits |= kLayoutVerticalText;
  if (ShrinkToFit)
    bits |= kLayoutShrink;
  if (WordWrap)
    bits |= kLayoutWrap;
  return bits;
}

std::array<std::uint8_t, 5> TLayout::GetParts() const {
  return {static_cast<std::uint8_t>(WordWrap), static_cast<std::uint8_t>(ShrinkToFit),
          static_cast<std::uint8_t>(HorizontalText), VAlign, HAlign};
}

void TLayout::SetWordWrap(bool wrap) {
  WordWrap = wrap;
  ShrinkToFit = !wrap;
}

void TLayout::SetColor(std::int32_t color) {
  if (Color != color)
    Color = color;
}

void TZb::WriteRecord(rtl::TStream &stream) const {
  WriteStreamString(stream, Name);
}

void TZb::ReadRecord(rtl::TStream &stream) {
  Name = ReadStreamString(stream);
}

void TGroupDefCell::ReadMethod(const std::string &text) {
  int method = GetKeyInt(text, "method", 0);
  Method = method < 0 || method > kMaxGroupMethod ? 0 : static_cast<std::uint8_t>(method);
}

void TGroupDefCell::WriteMethod(std::string &text) const {
  SetKeyInt(text, "method", Method);
}

} // namespace taskmodel

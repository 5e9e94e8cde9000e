/*
 * Converts cell layout settings and grouping definitions between their in-memory and stored forms.
 * Layouts pack into one byte of bit fields; names go through a stream, while method numbers and
 * grouping levels use key=value text. Grouping levels form a singly owned chain through next,
 * which saving and loading walk recursively by nesting one level's text inside another's. Method
 * numbers are read and written separately from the rest of a grouping level.
 */
#include "taskmodel/cells/task_indicators.h"

#include <algorithm>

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

// Alignment codes 0 and 1 keep the members' initial values. For example, 0x4B gives centre (3),
// bottom (8 >> 2 = 2), horizontal text and wrapping.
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
  // Derived from wrapping alone; the stored shrink bit is not consulted, so the two are opposites
  // after loading.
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

// Any alignment other than right or centre is written as code 1, so code 0 is never produced.
// Right, vertically centred, horizontal shrinking text gives 2 + 12 + 0x20 = 0x2E.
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

void TZb::ReadMethod(std::string_view text) {
  const int method = GetKeyInt(text, "method", 0);
  // Checked before narrowing: a plain cast would turn 300 into 44, whereas here it becomes 0.
  Method = method < 0 || method > 255 ? 0 : static_cast<std::uint8_t>(method);
}

void TZb::WriteMethod(std::string &text) const {
  SetKeyInt(text, "method", Method);
}

void TGroupDefCell::ReadMethod(const std::string &text) {
  int method = GetKeyInt(text, "method", 0);
  Method = method < 0 || method > kMaxGroupMethod ? 0 : static_cast<std::uint8_t>(method);
}

void TGroupDefCell::WriteMethod(std::string &text) const {
  SetKeyInt(text, "method", Method);
}

// Leaves Method as it was; Assign from null therefore keeps it too.
void TGroupDefCell::Reset() {
  next.reset();
  CodeGroup.clear();
  Selectfileds = 1;
  SelectExp = TExp{"ID()", ""};
  Grouptype = gt_codegroup;
  Fields.clear();
  FieldsDisp.clear();
}

void TGroupDefCell::Assign(const TGroupDefCell *other) {
  if (other == this)
    return;
  if (other == nullptr) {
    Reset();
    return;
  }
  // Copies level by level, reusing the levels this chain already has and creating the ones it
  // lacks.
  TGroupDefCell *level = this;
  for (const TGroupDefCell *from = other; from != nullptr; from = from->next.get()) {
    level->CodeGroup = from->CodeGroup;
    level->Selectfileds = from->Selectfileds;
    level->SelectExp = from->SelectExp;
    level->Grouptype = from->Grouptype;
    level->Fields = from->Fields;
    level->FieldsDisp = from->FieldsDisp;
    if (from->next == nullptr) {
      // Drops surplus levels of a longer target. The break must follow at once: if other is a
      // deeper level of this same chain, the reset may free the level that from points to.
      level->next.reset();
      break;
    }
    if (level->next == nullptr)
      level->next = std::make_unique<TGroupDefCell>();
    level = level->next.get();
  }
}

std::unique_ptr<TGroupDefCell> TGroupDefCell::Clone() const {
  auto copy = std::make_unique<TGroupDefCell>();
  // Assign does not copy Method, so the first level's is set here.
  copy->Method = Method;
  copy->Assign(this);
  return copy;
}

namespace {

// Indexed by the gt_ values in both saving and loading, so the order must match them.
constexpr const char *kGroupTypeWords[] = {"gt_codegroup", "gt_numfields", "gt_normal"};

} // namespace

std::string TGroupDefCell::SaveToText() const {
  std::string text;
  SetKeyValue(text, "CodeGroup", CodeGroup);
  SetKeyExpPair(text, "SelectExp", SelectExp);
  SetKeyInt(text, "Selectfileds", Selectfileds);
  SetKeyValue(text, "Grouptype", kGroupTypeWords[std::min<int>(Grouptype, gt_normal)]);
  SetKeyValue(text, "Fields", Fields);
  SetKeyValue(text, "FieldsDisp", FieldsDisp);
  if (next)
    SetKeyValue(text, "next", next->SaveToText());
  return text;
}

void TGroupDefCell::LoadFromText(std::string_view text) {
  LoadLevel(text, 1);
}

void TGroupDefCell::LoadLevel(std::string_view text, int depth) {
  CodeGroup = GetKeyValue(text, "CodeGroup");
  SelectExp = GetKeyExpPair(text, "SelectExp");
  Selectfileds = GetKeyInt(text, "Selectfileds", 0);
  const std::string type = GetKeyValue(text, "Grouptype");
  // A missing word means gt_codegroup, while an unknown one falls to gt_normal.
  Grouptype = type.empty() || type == kGroupTypeWords[gt_codegroup] ? gt_codegroup
              : type == kGroupTypeWords[gt_numfields]               ? gt_numfields
                                                                    : gt_normal;
  Fields = GetKeyValue(text, "Fields");
  FieldsDisp = GetKeyValue(text, "FieldsDisp");
  const std::string nextText = GetKeyValue(text, "next");
  // Depth starts at 1, so this bounds the recursion and discards levels nested beyond
  // MaxStoredLevels.
  if (!nextText.empty() && depth < MaxStoredLevels) {
    if (!next)
      next = std::make_unique<TGroupDefCell>();
    next->LoadLevel(nextText, depth + 1);
    // A level without a CodeGroup ends the chain, taking any levels below it along.
    if (next->CodeGroup.empty())
      next.reset();
  } else {
    next.reset();
  }
}

} // namespace taskmodel

#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/task_indicators.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {
namespace {

TEST(TaskLayout, BitsGiveAlignmentWrapAndDirection) {
  struct Case {
    std::uint8_t bits;
    std::uint8_t hAlign, vAlign;
    bool horizontal, wrap;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {0, TLayout::haLeft, TLayout::vaTop, true, false, 1 + 4 + 32},
      {64 + 3, TLayout::haCenter, TLayout::vaTop, true, true, 64 + 3 + 4},
      {2 + 8 + 16, TLayout::haRight, TLayout::vaBottom, false, false, 2 + 8 + 16 + 32},
      {1 + 12 + 32, TLayout::haLeft, TLayout::vaCenter, true, false, 1 + 12 + 32},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.bits));
    TLayout layout(c.bits);
    EXPECT_EQ(layout.HAlign, c.hAlign);
    EXPECT_EQ(layout.VAlign, c.vAlign);
    EXPECT_EQ(layout.HorizontalText, c.horizontal);
    EXPECT_EQ(layout.IsWordWrap(), c.wrap);
    EXPECT_EQ(layout.ShrinkToFit, !c.wrap);
    EXPECT_EQ(layout.GetFlags(), c.flags);
    EXPECT_EQ(layout.Color, TLayout::White);
  }
  TLayout layout;
  layout.SetWordWrap(true);
  EXPECT_EQ(layout.GetFlags() & 0x60, 0x40);
  auto parts = layout.GetParts();
  EXPECT_EQ(parts, (std::array<std::uint8_t, 5>{1, 0, 1, 0, 0}));

  TLayout copy(3);
  layout.SecondColor = 5;
  layout.SetColor(0x123456);
  copy.Assign(layout);
  EXPECT_EQ(copy.GetFlags(), layout.GetFlags());
  EXPECT_EQ(copy.Color, 0x123456);
  EXPECT_EQ(copy.SecondColor, TLayout::White);
}

TEST(TaskLinkObjects, RoundTripByKind) {
  rtl::TMemoryStream stream;
  TZb zb;
  zb.Name = "B3";
  zb.Caption = "not stored";
  TGroupDefCell group;
  WriteLinkObject(stream, &zb);
  WriteLinkObject(stream, &group);
  WriteLinkObject(stream, nullptr);
  WriteStreamByte(stream, lkHoriZb);
  EXPECT_EQ(stream.DataString(), std::string("\0B3\0\5\1", 6));

  stream.SetPosition(0);
  auto first = ReadLinkObject(stream);
  ASSERT_EQ(first->Kind, lkZb);
  EXPECT_EQ(static_cast<TZb *>(first.get())->Name, "B3");
  EXPECT_EQ(ReadLinkObject(stream)->Kind, lkGroupZb);
  // A kind with no class of its own is kept, so the record writes back whole.
  auto bare = ReadLinkObject(stream);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Kind, lkHoriZb);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(TaskLinkObjects, GroupMethodIsKeptToItsRange) {
  TGroupDefCell group;
  for (auto [text, method] : {std::pair{"method=9", 0}, std::pair{"", 0},
                              std::pair{"a=1;method=8", 8}, std::pair{"method=-1", 0}}) {
    group.Method = 3;
    group.ReadMethod(text);
    EXPECT_EQ(group.Method, method) << text;
  }
  std::string text = "a=1";
  group.Method = 4;
  group.WriteMethod(text);
  EXPECT_EQ(text, "a=1;method=4");
}

} // namespace
} // namespace taskmodel

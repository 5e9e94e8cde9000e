#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/task_indicators.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/text/key_value_text.h"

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

TEST(TaskLinkObjects, GroupingBasisTextKeepsItsLevels) {
  TGroupDefCell group;
  EXPECT_EQ(group.Selectfileds, 1);
  EXPECT_EQ(group.SelectExp.zzexp, "ID()");
  group.CodeGroup = "行业";
  group.Selectfileds = 2;
  group.SelectExp = {"B2>0;x", std::string("*\x01"
                                           "B2",
                                           4)};
  group.Grouptype = gt_numfields;
  group.Fields = "[0,10);[10,]";
  group.FieldsDisp = "小;大";
  group.next = std::make_unique<TGroupDefCell>();
  group.next->CodeGroup = "地区";
  group.next->Grouptype = gt_normal;
  group.next->next = std::make_unique<TGroupDefCell>();
  group.next->next->CodeGroup = "规模";

  TGroupDefCell read;
  read.LoadFromText(group.SaveToText());
  EXPECT_EQ(read.SaveToText(), group.SaveToText());
  EXPECT_EQ(read.SelectExp, group.SelectExp);
  EXPECT_EQ(read.Grouptype, gt_numfields);
  ASSERT_NE(read.NextLevel(), nullptr);
  EXPECT_EQ(read.NextLevel()->Grouptype, gt_normal);
  ASSERT_NE(read.NextLevel()->NextLevel(), nullptr);
  EXPECT_EQ(read.NextLevel()->NextLevel()->CodeGroup, "规模");

  // Assign copies the chain and frees the levels the other lacks.
  TGroupDefCell shorter;
  shorter.CodeGroup = "X";
  read.Assign(&shorter);
  EXPECT_EQ(read.SaveToText(), shorter.SaveToText());
  EXPECT_EQ(read.NextLevel(), nullptr);
  read.Assign(&group);
  EXPECT_EQ(read.Clone()->SaveToText(), group.SaveToText());
  read.Assign(nullptr);
  EXPECT_EQ(read.SaveToText(), TGroupDefCell().SaveToText());
}

TEST(TaskLinkObjects, GroupingBasisReadsMissingItemsAndDropsEmptyLevels) {
  struct Case {
    const char *text;
    std::int32_t levels;
    std::uint8_t type;
    bool hasNext;
  };
  const Case cases[] = {
      {"CodeGroup=A", 0, gt_codegroup, false},
      {"CodeGroup=A;Grouptype=gt_numfields;Selectfileds=3", 3, gt_numfields, false},
      {"CodeGroup=A;Grouptype=other", 0, gt_normal, false},
      {"CodeGroup=A;next=\"Fields=1\"", 0, gt_codegroup, false}, // next level without code group
      {"CodeGroup=A;next=\"CodeGroup=B\"", 0, gt_codegroup, true},
  };
  for (const Case &c : cases) {
    TGroupDefCell group;
    group.next = std::make_unique<TGroupDefCell>();
    group.next->CodeGroup = "old";
    group.LoadFromText(c.text);
    EXPECT_EQ(group.Selectfileds, c.levels) << c.text;
    EXPECT_EQ(group.Grouptype, c.type) << c.text;
    EXPECT_EQ(group.NextLevel() != nullptr, c.hasNext) << c.text;
  }
  // A text nested deeper than the reader goes stops at its bound.
  std::string text = "CodeGroup=L";
  for (int i = 0; i < TGroupDefCell::MaxStoredLevels + 4; ++i) {
    std::string wrapped;
    SetKeyValue(wrapped, "CodeGroup", "L");
    SetKeyValue(wrapped, "next", text);
    text = wrapped;
  }
  TGroupDefCell deep;
  deep.LoadFromText(text);
  int levels = 0;
  for (const TGroupDefCell *level = &deep; level; level = level->NextLevel())
    ++levels;
  EXPECT_EQ(levels, TGroupDefCell::MaxStoredLevels);
}

} // namespace
} // namespace taskmodel

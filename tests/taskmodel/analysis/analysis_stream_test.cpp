#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/text/key_value_text.h"
#include "tests/support/stream_bytes.h"

namespace taskmodel {
namespace {

using testsupport::StreamBytes;

using testsupport::ByteStream;

// Any stand-in owner will do: the stream forms never reach into it.
TTask *const kTask = reinterpret_cast<TTask *>(alignof(std::max_align_t));

// Every proper prefix of a good stream must raise the stream's error.
void ExpectEveryCutRaises(const std::string &bytes,
                          const std::function<void(rtl::TStream &)> &read) {
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    ByteStream in(bytes.substr(0, cut));
    EXPECT_THROW(read(in), rtl::EReadError) << "cut at " << cut;
  }
}

// ---- link objects -------------------------------------------------------

struct LinkCase {
  const char *what;
  std::string bytes;
  std::function<void(const TLinkObj &)> check;
};

std::vector<LinkCase> LinkCases() {
  std::vector<LinkCase> cases;
  cases.push_back({"indicator", StreamBytes().Byte(0).Str("资产合计").bytes, [](const TLinkObj &l) {
                     EXPECT_EQ(dynamic_cast<const TZb &>(l).Name, "资产合计");
                   }});
  cases.push_back({"floating",
                   StreamBytes()
                       .Byte(2)
                       .Str("LEFTID(4)")
                       .Str("")
                       .Str("A1")
                       .Str("\x01"
                            "A1")
                       .Str("B1>0")
                       .Str("hz")
                       .Str("r")
                       .bytes,
                   [](const TLinkObj &l) {
                     const auto &f = dynamic_cast<const TFloatZb &>(l);
                     EXPECT_EQ(f.Basis, (TExp{"LEFTID(4)", ""}));
                     EXPECT_EQ(f.Display, (TExp{"A1", "\x01"
                                                      "A1"}));
                     EXPECT_EQ(f.Filter, (TExp{"B1>0", "hz"}));
                     EXPECT_EQ(f.Reserved, "r");
                   }});
  cases.push_back({"by parent unit",
                   StreamBytes()
                       .Byte(3)
                       .Str("ID()")
                       .Str("c")
                       .Str("")
                       .Str("")
                       .Str("")
                       .Str("")
                       .Str("")
                       .Str("PARENT()")
                       .Str("p")
                       .bytes,
                   [](const TLinkObj &l) {
                     const auto &f = dynamic_cast<const TSubNodeFloatZb &>(l);
                     EXPECT_EQ(f.Basis.zzexp, "ID()");
                     EXPECT_EQ(f.ParentNode, (TExp{"PARENT()", "p"}));
                   }});
  cases.push_back({"by code group",
                   StreamBytes()
                       .Byte(4)
                       .Str("\"01\"")
                       .Str("")
                       .Str("")
                       .Str("")
                       .Str("%CODE%=\"1\"")
                       .Str("")
                       .Str("")
                       .Str("行业")
                       .Byte(3)
                       .bytes,
                   [](const TLinkObj &l) {
                     const auto &f = dynamic_cast<const TSubCodeFloatZb &>(l);
                     EXPECT_EQ(f.Filter.zzexp, "%CODE%=\"1\"");
                     EXPECT_EQ(f.CodeGroup, "行业");
                     EXPECT_EQ(f.CodeFormat, 3);
                   }});
  cases.push_back({"grouping basis", StreamBytes().Byte(5).bytes, [](const TLinkObj &l) {
                     EXPECT_NE(dynamic_cast<const TGroupDefCell *>(&l), nullptr);
                   }});
  // Kinds without a part of their own keep their byte.
  for (int kind : {1, 6, 200})
    cases.push_back({"bare", StreamBytes().Byte(static_cast<std::uint8_t>(kind)).bytes,
                     [kind](const TLinkObj &l) { EXPECT_EQ(l.Kind, kind); }});
  return cases;
}

TEST(LinkObjectBlock, HandMadeLinksReadAndWriteBackTheSameBytes) {
  for (const LinkCase &c : LinkCases()) {
    SCOPED_TRACE(c.what);
    std::string trailer = StreamBytes().Int(7).bytes;
    ByteStream in(c.bytes + trailer);
    std::unique_ptr<TLinkObj> link = ReadLinkObject(in);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(in.Position(), static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(link->Kind, static_cast<std::uint8_t>(c.bytes[0]));
    c.check(*link);
    ByteStream out;
    WriteLinkObject(out, link.get());
    EXPECT_EQ(out.DataString(), c.bytes);
    ExpectEveryCutRaises(c.bytes, [](rtl::TStream &s) { ReadLinkObject(s); });
  }
}

TEST(LinkObjectBlock, NoLinkWritesNothing) {
  ByteStream out;
  WriteLinkObject(out, nullptr);
  EXPECT_EQ(out.Size(), 0);
}

// ---- analysis objects ---------------------------------------------------

std::string ListPart(std::uint8_t first, const std::string &sortZbs, std::uint8_t descending,
                     std::uint8_t last) {
  return StreamBytes()
      .Byte(first)
      .Str("")
      .Str("r2")
      .Str("")
      .Str(sortZbs)
      .Byte(descending)
      .Byte(last)
      .bytes;
}

TEST(AnalysisObjectBlock, EachKindReadsItsPartAndWritesTheSameBytes) {
  struct Case {
    int kind;
    std::string bytes; // what the kind reads
    bool written;      // whether the kind writes its part
  } cases[] = {
      {2, "", false},
      {3, ListPart(0, "B2;C2", 1, 0), true},
      // Reserved fields and a boolean stored as 2 survive a round trip.
      {3, ListPart(9, "", 2, 7), true},
      {4, StreamBytes().Byte(0).Str("C3").Int(4).bytes + ListPart(0, "C3", 0, 0), true},
      {5, StreamBytes().Int(3).Int(5).Int(-1).Int(12).bytes, true},
      {6, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    std::string trailer = "tail";
    ByteStream in(c.bytes + trailer);
    std::unique_ptr<TanalyseObj> object = ReadAnalysisObject(in, c.kind, nullptr, kTask);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Task(), kTask);
    EXPECT_EQ(in.Position(), static_cast<std::int64_t>(c.bytes.size()));
    ByteStream out;
    WriteAnalysisObject(out, c.kind, object.get(), nullptr);
    EXPECT_EQ(out.DataString(), c.written ? c.bytes : std::string());
    if (!c.bytes.empty())
      ExpectEveryCutRaises(c.bytes,
                           [&](rtl::TStream &s) { ReadAnalysisObject(s, c.kind, nullptr, kTask); });
  }
}

TEST(AnalysisObjectBlock, FieldsOfTheListsAndFloatingTable) {
  ByteStream list(ListPart(0, "B2;C2", 1, 0));
  auto query = ReadAnalysisObject(list, 3, nullptr, kTask);
  auto &q = dynamic_cast<TListQuery &>(*query);
  EXPECT_EQ(q.SortZbs, "B2;C2");
  EXPECT_TRUE(q.Descending);

  THoriList fresh(nullptr, kTask);
  EXPECT_TRUE(fresh.TotalBlock);
  EXPECT_EQ(fresh.KeyCell, "B1");
  EXPECT_EQ(fresh.FirstBlockCol, 2);
  ByteStream hori(StreamBytes().Byte(0).Str("C3").Int(4).bytes + ListPart(0, "", 0, 0));
  fresh.ReadFromStream(hori);
  EXPECT_FALSE(fresh.TotalBlock);
  EXPECT_EQ(fresh.KeyCell, "C3");
  EXPECT_EQ(fresh.FirstBlockCol, 4);
  // A changed value is written as 1 or 0.
  fresh.TotalBlock = true;
  ByteStream out;
  fresh.WriteToStream(out);
  EXPECT_EQ(out.DataString()[0], 1);

  TFloatFormatCal floating(nullptr, kTask);
  floating.FloatRowCols = {9};
  ByteStream numbers(StreamBytes().Int(2).Int(5).Int(6).bytes);
  floating.ReadFromStream(numbers);
  EXPECT_EQ(floating.FloatRowCols, (std::vector<std::int32_t>{9, 5, 6}));
}

TEST(AnalysisObjectBlock, DataReportsAndViewsHaveNoStreamPart) {
  for (int kind : {0, 1, 7}) {
    ByteStream in("x");
    EXPECT_EQ(ReadAnalysisObject(in, kind, nullptr, kTask), nullptr) << kind;
    EXPECT_EQ(in.Position(), 0);
  }
  // A fixed table has an object but writes no bytes, even when asked.
  TFormatCal fixed(nullptr, kTask);
  ByteStream out;
  WriteAnalysisObject(out, 2, &fixed, nullptr);
  WriteAnalysisObject(out, 2, nullptr, nullptr);
  EXPECT_EQ(out.Size(), 0);
}

TEST(AnalysisObjectBlock, ListsAndFloatingTablesWithoutTheirObjectWriteANewOnesPart) {
  TReport *const report = reinterpret_cast<TReport *>(alignof(std::max_align_t));
  const std::string freshList(7, '\0');
  const std::string fresh[] = {
      freshList,
      StreamBytes().Byte(1).Str("B1").Int(2).bytes + freshList,
      StreamBytes().Int(0).bytes,
  };
  for (int kind = 3; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    ByteStream out;
    WriteAnalysisObject(out, kind, nullptr, report);
    EXPECT_EQ(out.DataString(), fresh[kind - 3]);
    ByteStream in(out.DataString());
    EXPECT_NE(ReadAnalysisObject(in, kind, report, nullptr), nullptr);
    EXPECT_EQ(in.Position(), in.Size());
  }
}

TEST(AnalysisObjectBlock, DamagedCountsRaiseBeforeAnythingIsMade) {
  TFloatFormatCal floating(nullptr, kTask);
  floating.FloatRowCols = {1};
  for (std::int32_t count : {-1, 3, 0x7FFFFFFF}) {
    ByteStream in(StreamBytes().Int(count).Int(5).Int(6).bytes);
    try {
      floating.ReadFromStream(in);
      ADD_FAILURE() << count;
    } catch (const rtl::EReadError &e) {
      EXPECT_EQ(e.Message, "读取数据流出错：个数超出了数据的长度");
    }
    EXPECT_EQ(floating.FloatRowCols, (std::vector<std::int32_t>{1}));
  }
}

// ---- the base: owner and filter option -----------------------------------

struct FakeFilter : TAnalysisFilterOption {
  void Reset() override {
    text = "reset";
    ++resets;
  }
  std::string SaveToText() const override { return text; }
  void LoadFromText(const std::string &t) override { text = t; }
  std::string text;
  int resets = 0;
};

struct WithFakeFilter : ::testing::Test {
  void SetUp() override {
    RegisterAnalysisFilterFactory([](TanalyseObj &) { return std::make_unique<FakeFilter>(); });
  }
  void TearDown() override { RegisterAnalysisFilterFactory(nullptr); }
  static FakeFilter &Filter(const TanalyseObj &o) {
    return dynamic_cast<FakeFilter &>(*o.FilterOption());
  }
};

TEST(AnalysisObjectBase, NeedsAnOwner) {
  try {
    TViewanalyse view(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "my father is nil!");
  }
}

TEST_F(WithFakeFilter, ConstructionResetsTheFilter) {
  TViewanalyse view(nullptr, kTask);
  EXPECT_EQ(Filter(view).resets, 1);
  EXPECT_EQ(Filter(view).text, "reset");
}

TEST_F(WithFakeFilter, FilterOptionReadOnlyWhenTheTextAsksForIt) {
  struct Case {
    const char *text;
    const char *filter;
  } cases[] = {
      {"Analysefilter=\"BBQOption=1;Filter=x\"", "reset"},
      {"NeedAnalysefilter=false;Analysefilter=\"BBQOption=1\"", "reset"},
      {"NeedAnalysefilter=true;Analysefilter=\"BBQOption=1;Filter=x\"", "BBQOption=1;Filter=x"},
  };
  for (const Case &c : cases) {
    TFormatCal fixed(nullptr, kTask);
    fixed.ReadFilterOption(c.text);
    EXPECT_EQ(Filter(fixed).text, c.filter) << c.text;
  }
}

TEST_F(WithFakeFilter, FilterOptionSavedToOneLineAndLoadedBack) {
  TFormatCal fixed(nullptr, kTask);
  Filter(fixed).text = "BBQOption=2;Filter=\"A1>0\"";
  rtl::TStringList lines;
  lines.Add("Title=a;Cap");
  lines.Add("tion=b");
  SaveFilterOptionToLines(fixed, lines);
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(GetKeyValue(lines[0], "Caption"), "b");
  EXPECT_EQ(GetKeyValue(lines[0], "NeedAnalysefilter"), "true");

  TFormatCal loaded(nullptr, kTask);
  loaded.LoadFromLines(lines);
  EXPECT_EQ(Filter(loaded).text, Filter(fixed).text);
}

TEST(AnalysisObjectBase, WithoutAFilterOptionTheTextIsLeftAlone) {
  TFormatCal fixed(nullptr, kTask);
  EXPECT_EQ(fixed.FilterOption(), nullptr);
  std::string text = "Title=a";
  fixed.WriteFilterOption(text);
  EXPECT_EQ(text, "Title=a");
  fixed.ReadFilterOption("NeedAnalysefilter=true;Analysefilter=x");
}

TEST(AnalysisObjectBase, ListSettingsTravelInTheTextWithTheirDefaults) {
  TListQuery fresh(nullptr, kTask);
  EXPECT_EQ(fresh.ReturnRecords, 50);
  EXPECT_TRUE(fresh.DisplayReturnRecords);
  EXPECT_TRUE(fresh.IgnoreGroupNullRow);
  EXPECT_EQ(THoriList(nullptr, kTask).Caption, "横向列表");

  // Items missing from a stored text read as false, 0 and empty.
  fresh.ReadFilterOption("Title=x");
  EXPECT_EQ(fresh.ReturnRecords, 0);
  EXPECT_FALSE(fresh.DisplayReturnRecords);
  EXPECT_FALSE(fresh.IgnoreGroupNullRow);

  THoriList list(nullptr, kTask);
  list.ReturnTop = true;
  list.ReturnRecords = 7;
  list.PlanarRpf = "MX;1";
  list.OnlyxjRow = true;
  list.DisplayReturnRecords = false;
  list.DisplayReturnRecordsLimit = 3;
  list.IgnoreGroupNullRow = false;
  std::string text;
  list.WriteFilterOption(text);
  EXPECT_EQ(text, "ReturnTop=true;ReturnRecords=7;PlanarRpf=\"MX;1\";OnlyxjRow=true;"
                  "DisplayReturnRecords=false;DisplayReturnRecordsLimit=3;"
                  "IgnoreGroupNullRow=false");

  // AssignFrom takes the binary part, the text and the title.
  list.Title = "收入前十";
  list.SortZbs = "B2";
  list.Descending = true;
  list.KeyCell = "C2";
  THoriList copy(nullptr, kTask);
  copy.AssignFrom(list);
  std::string copied;
  copy.WriteFilterOption(copied);
  EXPECT_EQ(copied, text);
  EXPECT_EQ(copy.Title, "收入前十");
  EXPECT_EQ(copy.SortZbs, "B2");
  EXPECT_TRUE(copy.Descending);
  EXPECT_EQ(copy.KeyCell, "C2");

  TListQuery query(nullptr, kTask);
  query.NeedSerial = query.NeedTotalRow = true;
  query.ReturnRecords = 9;
  TListQuery other(nullptr, kTask);
  other.Assign(query);
  EXPECT_TRUE(other.NeedSerial);
  EXPECT_TRUE(other.NeedTotalRow);
  EXPECT_FALSE(other.NeedRowNumber);
  EXPECT_EQ(other.ReturnRecords, 9);
}

// ---- analysis areas -----------------------------------------------------

std::string AreaPart(std::uint8_t rowisCondition) {
  return StreamBytes()
      .Int(2)
      .Int(3)
      .Int(4)
      .Int(6)
      .Byte(rowisCondition)
      .List({"HY=\"01\"", "", "HY=\"02\""})
      .Int(2)
      .Str("B5")
      .Str("")
      .Byte(cmSum)
      .Str("C5/D5*100")
      .Str("E5>0")
      .Byte(cmPercent)
      .bytes;
}

TEST(AnalysisAreaBlock, HandMadeListReadsAndWritesBackTheSameBytes) {
  struct Case {
    double version;
    std::string bytes;
  } cases[] = {
      {2.2, StreamBytes().Int(2).Str("ZCFZB").bytes + AreaPart(1) + StreamBytes().Str("").bytes +
                AreaPart(5)},
      {1.0, StreamBytes().Int(2).bytes + AreaPart(0) + AreaPart(1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    ByteStream in(c.bytes);
    TFxqList areas;
    ReadFxqItems(in, c.version, nullptr, kTask, areas);
    EXPECT_EQ(in.Position(), in.Size());
    ASSERT_EQ(areas.size(), 2u);
    const TFXQ &first = *areas[0];
    EXPECT_EQ(first.exprpf, c.version > 1 ? "ZCFZB" : "");
    EXPECT_EQ(first.FxqRect, (TRect{2, 3, 4, 6}));
    EXPECT_EQ(first.RowisCondition, c.version > 1);
    ASSERT_EQ(first.CalcConditions.Count(), 3);
    EXPECT_EQ(first.CalcConditions[2], "HY=\"02\"");
    ASSERT_EQ(first.Zbs.size(), 2u);
    EXPECT_EQ(first.Zbs[1]->zbname, "C5/D5*100");
    EXPECT_EQ(first.Zbs[1]->ZbCondition, "E5>0");
    EXPECT_EQ(first.Zbs[1]->CalcMethod, cmPercent);
    ByteStream out;
    WriteFxqItems(out, c.version, areas);
    EXPECT_EQ(out.DataString(), c.bytes);
    ExpectEveryCutRaises(c.bytes, [&](rtl::TStream &s) {
      TFxqList list;
      ReadFxqItems(s, c.version, nullptr, kTask, list);
      EXPECT_TRUE(list.empty());
    });
  }
}

TEST(AnalysisAreaBlock, NewAreaWritesItsDefaults) {
  TFXQ area(nullptr, kTask);
  area.AddIndicator("B5", cmCount);
  ByteStream out;
  area.WriteToStream(out);
  EXPECT_EQ(out.DataString(), StreamBytes()
                                  .Int(0)
                                  .Int(0)
                                  .Int(0)
                                  .Int(0)
                                  .Byte(1)
                                  .List({})
                                  .Int(1)
                                  .Str("B5")
                                  .Str("")
                                  .Byte(cmCount)
                                  .bytes);
}

TEST(AnalysisAreaBlock, DamagedCountsRaiseAndLeaveWhatWasThere) {
  std::string area = AreaPart(1);
  // The indicator count sits after the rectangle, flag and conditions.
  std::size_t countAt = area.find(std::string("\x02\0\0\0B5", 6));
  ASSERT_NE(countAt, std::string::npos);
  for (std::int32_t count : {-2, 1000, 0x7FFFFFFF}) {
    std::string damaged = area;
    StreamBytes b;
    b.Int(count);
    damaged.replace(countAt, 4, b.bytes);
    TFXQ target(nullptr, kTask);
    target.AddIndicator("keep", cmSum);
    ByteStream in(damaged);
    EXPECT_THROW(target.ReadFromStream(in), rtl::EReadError) << count;
    ASSERT_EQ(target.Zbs.size(), 1u);
    EXPECT_EQ(target.Zbs[0]->zbname, "keep");
  }
  for (std::int32_t count : {-1, 2, 0x7FFFFFFF}) {
    ByteStream in(StreamBytes().Int(count).bytes + area);
    TFxqList list;
    EXPECT_THROW(ReadFxqItems(in, 1.0, nullptr, kTask, list), rtl::EReadError) << count;
    EXPECT_TRUE(list.empty());
  }
}

} // namespace
} // namespace taskmodel

/*
 * Checks that the catalogue's row numbers stay fixed and that its lookups agree.
 * FindCatalogueFunction works on the row texts in FuncTexts, while GetFuncinfos returns ready-made
 * records; in both, a function's number is the position of its row. A miss shows as Index -1 from
 * the first and as a null pointer from the second.
 */
#include "taskmodel/formula/function_catalogue.h"

#include <gtest/gtest.h>

using namespace taskmodel;

namespace {

TEST(FunctionCatalogue, NumbersAreFixed) {
  struct {
    const char *Name;
    int Number;
  } fixed[] = {{"SUM", 0},     {"IF", 15},     {"COUNTIF", 49}, {"SUMIF", 48},
               {"SELF", 79},   {"HIS", 115},   {"ISHJ", 126},   {"RANGE", 130},
               {"GETXJ", 132}, {"MAXIF", 133}, {"LEIJI", 134},  {"OD", 153}};
  for (const auto &f : fixed)
    EXPECT_EQ(FindCatalogueFunction(FuncTexts, f.Name).Index, f.Number) << f.Name;
  // Every name finds its own row: no row begins with another's name.
  for (int i = 0; i < kFuncCount; ++i) {
    TCatalogueEntry e = SplitCatalogueText(FuncTexts[std::size_t(i)], i);
    EXPECT_EQ(FindCatalogueFunction(FuncTexts, e.Name).Index, i) << e.Name;
    EXPECT_EQ(GetFuncinfos().ByName(e.Name)->Id, i) << e.Name;
  }
  // Lookup ignores case, and the entry carries the argument letters apart from the result letter.
  TCatalogueEntry left = FindCatalogueFunction(FuncTexts, "left");
  EXPECT_EQ(left.ArgTypes, "IC");
  EXPECT_EQ(left.ResultType, 'C');
  // SU begins SUM but is no full name, so it must miss; so must the empty name.
  EXPECT_EQ(FindCatalogueFunction(FuncTexts, "SU").Index, -1);
  EXPECT_EQ(FindCatalogueFunction(FuncTexts, "").Index, -1);
}

TEST(FunctionCatalogue, FuncinfosByNumberAndName) {
  const TFuncinfos &infos = GetFuncinfos();
  EXPECT_EQ(infos.ByNumber(154), nullptr);
  EXPECT_EQ(infos.ByNumber(-1), nullptr);
  EXPECT_EQ(infos.ByNumber(0)->Name, "SUM");
  EXPECT_EQ(infos.ByName("sum")->Id, 0);
  EXPECT_EQ(infos.ByName("SU"), nullptr);
  const TFuncinfo *sum = infos.ByNumber(0);
  ASSERT_EQ(sum->Params.size(), 2u);
  EXPECT_EQ(sum->Params[0].TypeLetter, 'N');
  EXPECT_FALSE(sum->Params[0].Repeats);
  EXPECT_EQ(sum->Params[1].TypeLetter, '*');
  EXPECT_TRUE(sum->Params[1].Repeats);
  EXPECT_EQ(infos.ByName("IF")->Params.size(), 3u);
  EXPECT_EQ(infos.ByName("IF")->ResultType, '*');
  EXPECT_TRUE(infos.ByName("TODAY")->Params.empty());
  // A function without parameters still has argument text, so ArgTypes being non-empty doesn't
  // mean Params is.
  EXPECT_EQ(infos.ByName("TODAY")->ArgTypes, "@");
  EXPECT_EQ(infos.ByName("TXT")->ResultType, 'M');
  EXPECT_EQ(infos.ByNumber(152)->ArgTypes, "*.C");
}

} // namespace

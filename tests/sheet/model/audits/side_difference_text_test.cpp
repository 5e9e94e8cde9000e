#include <gtest/gtest.h>

#include <string>

#include "sheet/model/audits/audit_pane_model.h"

namespace {

using sheet::model::FormatSideDifference;
using sheet::model::FormatSideDifferenceThroughFloats;

// Whole numbers skip the floats: every pair must read as the floats make it,
// byte for byte, including those that leave the short way.
TEST(SideDifferenceText, EveryPairReadsAsTheFloatsMakeIt) {
  struct Case {
    std::string left, right;
  } cases[] = {
      // whole numbers, as evaluated sides give them and as typed
      {"0", "0"},
      {"12", "5"},
      {"5", "12"},
      {"-7", "3"},
      {"-7", "-7"},
      {"-0", "0"},
      {"0", "-0"},
      {"-0", "-0"},
      {"007", "-0003"},
      {"12.00000000", "7.00000000"},
      {"-3.00000000", "0.00000000"},
      {"5.", "3"},
      {"12.000", "5.0"},
      // empty sides count as 0
      {"", ""},
      {"", "-5"},
      {"42", ""},
      // large: the last that stay whole, and past them
      {"999999999999999", "0"},
      {"-999999999999999", "0"},
      {"999999999999999", "1"},
      {"999999999999999", "-1"},
      {"-999999999999999", "999999999999999"},
      {"1000000000000000", "1"},
      {"123456789012345678", "0"},
      {"99999999999999999999", "1"},
      {"999999999999999.0", "-999999999999999.00"},
      // decimals
      {"10.5", "3"},
      {"0.3", "0.1"},
      {"1.25", "1.2"},
      {"-2.50", "0.005"},
      {"12.10000000", "12.00000000"},
      {"123456789.123456", "0.000001"},
      {"0.1234567890123456789", "0"},
      {"1.5", "1.50"},
      // texts that are no plain whole numbers
      {"x", "2"},
      {"-", "1"},
      {".", "1"},
      {".5", "0"},
      {"+5", "3"},
      {" 12", "5"},
      {"12 ", "5"},
      {"1e3", "1"},
      {"12.0x", "1"},
      {"12.01", "1"},
      {"NULL", "1"},
      {"--1", "0"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FormatSideDifference(c.left, c.right),
              FormatSideDifferenceThroughFloats(c.left, c.right))
        << "\"" << c.left << "\" - \"" << c.right << "\"";
    EXPECT_EQ(FormatSideDifference(c.right, c.left),
              FormatSideDifferenceThroughFloats(c.right, c.left))
        << "\"" << c.right << "\" - \"" << c.left << "\"";
  }
  // A few worked by hand, so that the two ways cannot go wrong together.
  EXPECT_EQ(FormatSideDifference("-0", "0"), "左右差额：0");
  EXPECT_EQ(FormatSideDifference("12.00000000", "17.00000000"), "左右差额：-5");
  EXPECT_EQ(FormatSideDifference("-999999999999999", "0"), "左右差额：-999999999999999");
}

} // namespace

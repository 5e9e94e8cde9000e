// A batch keeps a numeric cell's number as it checks the field's text: the
// digits gathered in that pass give the reading a separate parse of the
// text gives, and the reading every unit-at-a-time read gives, for every
// width and number of places and for field texts of every odd shape.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc/eval/formula_eval.h"
#include "common/tables/xbase_field_read.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/support/temp_dir.h"

namespace {

struct KeptNumberTableCloser {
  void operator()(xbase::Data4 *d) const { xbase::d4close(d); }
};

// Digits of a field of each width in every shape the readers must judge.
std::vector<std::string> OddFieldTexts() {
  std::vector<std::string> texts = {"",
                                    " ",
                                    "0",
                                    "-0",
                                    "00",
                                    "007",
                                    "-007",
                                    "-",
                                    ".",
                                    "-.",
                                    "5.",
                                    ".5",
                                    "-.5",
                                    "+1",
                                    "1e3",
                                    "*",
                                    "**********",
                                    "12,5",
                                    "1.2.3",
                                    "--1",
                                    " 7 ",
                                    "0.000",
                                    "-0.00",
                                    "-0.50",
                                    "0.0001",
                                    "0.0005",
                                    "0.00012",
                                    "0.12345678",
                                    "-0.00000001",
                                    "100.00",
                                    "120.10",
                                    "123456789012345",
                                    "1234567890123456",
                                    "-123456789012345",
                                    "99999999999999.99",
                                    "9999999999999.99",
                                    "9007199254740993",
                                    "900719925474.0993",
                                    "1234567890.12345678",
                                    "-1234567890.12345678",
                                    "12345678901234567890",
                                    "1234567890123.456789",
                                    "0.123456789"};
  // Every width's run of digits, with the point at each place.
  for (int width = 1; width <= 20; ++width) {
    std::string digits;
    for (int i = 0; i < width; ++i)
      digits += static_cast<char>('1' + (i * 7) % 9);
    texts.push_back(digits);
    texts.push_back("-" + digits.substr(1));
    for (int at = 1; at < width; ++at)
      texts.push_back(digits.substr(0, at) + "." + digits.substr(at + 1));
  }
  return texts;
}

TEST(KeptNumberReading, DigitsReadWithTheCheckGiveTheTextsNumber) {
  testsupport::TempDir dir;
  xbase::Code4 code;
  // A numeric field of every width from 1 to 20, with each number of places
  // the width allows up to 10 (the cell's own places are read over each).
  std::vector<xbase::FieldDef> fields;
  std::vector<std::string> names;
  for (int width = 1; width <= 20; ++width)
    for (int places = 0; places <= (width < 3 ? 0 : std::min(width - 2, 10)); ++places) {
      names.push_back("W" + std::to_string(width) + "D" + std::to_string(places));
      fields.push_back({names.back(), 'N', width, places});
    }
  std::unique_ptr<xbase::Data4, KeptNumberTableCloser> table(
      xbase::d4create(&code, dir.file("k.dbf"), fields));
  ASSERT_TRUE(table) << code.errorText;
  ASSERT_EQ(xbase::d4appendStart(table.get(), 0), 0);
  xbase::d4blank(table.get());
  ASSERT_EQ(xbase::d4append(table.get()), 0);

  calctest::TFakeEvalContext context;
  int kept = 0;
  // One cell read again and again, as a batch run reads it for each unit:
  // its literal, longer or shorter each time, is the new one alone.
  calc::TKeptCell again;
  for (const std::string &name : names) {
    xbase::Field4 *field = xbase::d4field(table.get(), name);
    ASSERT_NE(field, nullptr) << name;
    for (const std::string &text : OddFieldTexts()) {
      if (static_cast<long>(text.size()) > common::FieldLength(field))
        continue;
      // Right-aligned as numbers are stored, and left-aligned as some
      // writers leave them.
      const std::string pad(static_cast<std::size_t>(common::FieldLength(field)) - text.size(),
                            ' ');
      for (const std::string &bytes : {pad + text, text + pad}) {
        ASSERT_EQ(table->AssignBytes(*field, bytes), 0);
        // The number totals add: read from its digits where it is a plain
        // one, the same double as the text's general parse either way.
        double general = 0;
        if (xbase::f4null(field) || !rtl::TryStrToFloat(rtl::Trim(xbase::f4str(field)), general))
          general = 0;
        const double read = common::FieldToFloat(field);
        EXPECT_EQ(std::memcmp(&read, &general, sizeof read), 0)
            << name << " [" << bytes << "] " << read << " " << general;
        for (int places = 0; places <= 9; ++places) {
          const std::string what = name + " [" + bytes + "] " + std::to_string(places);
          std::string_view checked, read;
          common::TFixedNumberDigits digits;
          const bool fixed = common::FieldFixedNumber(field, places, read, digits);
          ASSERT_EQ(fixed, common::FieldFixedNumber(field, places, checked)) << what;
          if (!fixed)
            continue;
          ++kept;
          EXPECT_EQ(read, checked) << what;
          // Read with its check, parsed apart, and read the general way.
          calc::TKeptCell withCheck, parsed, general;
          calc::MakeKeptNumberLiteral(withCheck, read, digits.Value, digits.Count, places,
                                      digits.Negative);
          calc::MakeKeptNumberLiteral(parsed, checked);
          calc::MakeKeptNumberLiteral(again, read, digits.Value, digits.Count, places,
                                      digits.Negative);
          EXPECT_EQ(again.Literal, withCheck.Literal) << what;
          EXPECT_EQ(again.IsNumber, withCheck.IsNumber) << what;
          general.Reading = {calc::TCellReading::Data, 'N', places, common::FieldToText(field)};
          calc::MakeKeptLiteral(general, context);
          for (const calc::TKeptCell *other : {&parsed, &general}) {
            EXPECT_EQ(withCheck.Literal, other->Literal) << what;
            EXPECT_EQ(withCheck.IsNumber, other->IsNumber) << what;
            EXPECT_EQ(std::memcmp(&withCheck.Number, &other->Number, sizeof(double)), 0)
                << what << " " << withCheck.Number << " " << other->Number;
          }
        }
      }
    }
  }
  // The shapes tables keep take the short road.
  EXPECT_GT(kept, 2000);
}

} // namespace

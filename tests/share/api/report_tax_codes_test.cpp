/*
 * Checks how ReadTaxCodeOptions fills a report's options from two key=value files in a resource
 * folder, R1.def and R1_TaxCode.txt. The .def decides the outcome: without it the call returns
 * false and the caller's options stay as they were, even if the text file exists.
 */
#include "taskmodel/reports/report_tax_codes.h"

#include <gtest/gtest.h>

#include "platform/rtl/file_io.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

TEST(ReportTaxCodes, OptionsComeFromTheDefFileAndTheTaxCodeFile) {
  // Once a .def is found, Descending becomes true unless the text file says decedent=false. The
  // expected values list the group, default codes, validate code, sort indicators and that flag,
  // in this order.
  struct Case {
    const char *def, *txt; // nullptr: no such file
    bool found;
    TAdvOption expected;
  } cases[] = {
      {nullptr, "SortZb=A1\r\n", false, {"keep", "", "", "", false}},
      {"CodeGroup=HY\r\ndefaultCodes=01,02\r\n", nullptr, true, {"HY", "01,02", "", "", true}},
      {"CodeGroup=HY\r\n",
       "ValidateCode=1\r\nSortZb=B1;C1\r\ndecedent=false\r\n",
       true,
       {"HY", "", "1", "B1;C1", false}},
      {"CodeGroup=HY\r\n", "decedent=true\r\n", true, {"HY", "", "", "", true}},
  };
  for (const Case &c : cases) {
    // A new folder for every case keeps the files of one case from being found by the next.
    testsupport::TempDir dir;
    const std::string folder = dir.file("_Resource");
    if (c.def)
      testsupport::WriteFileBytes(rtl::NativeFileName(folder + "\\R1.def"), c.def);
    if (c.txt)
      testsupport::WriteFileBytes(rtl::NativeFileName(folder + "\\R1_TaxCode.txt"), c.txt);
    const std::string label = c.def ? c.def : "no .def";
    // The preset "keep" and false make both outcomes visible: they survive when there is no .def
    // and are overwritten when there is one.
    TAdvOption options{"keep", "", "", "", false};
    EXPECT_EQ(ReadTaxCodeOptions(folder, "R1", options), c.found) << label;
    EXPECT_EQ(options.CodeGroup, c.expected.CodeGroup) << label;
    EXPECT_EQ(options.DefaultCodes, c.expected.DefaultCodes) << label;
    EXPECT_EQ(options.ValidateCode, c.expected.ValidateCode) << label;
    EXPECT_EQ(options.SortIndicators, c.expected.SortIndicators) << label;
    EXPECT_EQ(options.Descending, c.expected.Descending) << label;
  }
}

} // namespace
} // namespace taskmodel

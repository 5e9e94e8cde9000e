// Paths in error texts are shown as the clerk knows them: the native form
// with each existing name spelt as on disk, never the stored "C:\..." form.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "import/gcrs_reader.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives the message of whatever std::exception the action throws. If nothing is thrown, "no error"
// matches none of the expected texts, so the case fails.
std::string FailureOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "no error";
}

TEST(ShownPaths, ErrorTextsNameFilesInTheClerksFormWithNamesSpeltAsOnDisk) {
  testsupport::TempDir dir;
  // Literals here are GBK while names on disk are UTF-8, hence the conversion on the way out and
  // back again for the expected text.
  const std::filesystem::path folder = dir.path() / gbk::ToUtf8("报表Data");
  std::filesystem::create_directories(folder);
  testsupport::WriteFileBytes(folder / "bad.idx", "1 2");
  // The data file must exist, so that the damaged index beside it is what gets reported.
  testsupport::WriteFileBytes(folder / "bad.dat", "");
  // The stored form, the folder's letters in another case.
  const std::string stored = fs::FromNative((dir.path() / gbk::ToUtf8("报表DATA")).string()) + "\\";
  // Built from the real folder, so it carries "Data" where the stored path says "DATA".
  const std::string shown = gbk::FromUtf8(folder.string()) + "/";

  struct Case {
    const char *what;
    std::function<void()> action;
    std::string expected;
  };
  // Names that do not exist have no spelling on disk and appear as given, with only the separator
  // changed: none\x.dbf is shown as none/x.dbf.
  const Case cases[] = {
      {"a stream opening a missing file",
       [&] { rtl::TFileStream stream(stored + "none.dbf", rtl::fmOpenRead); },
       "无法打开文件\"" + shown + "none.dbf\""},
      {"a stream creating a file in a missing folder",
       [&] { rtl::TFileStream stream(stored + "none\\x.dbf", rtl::fmCreate); },
       "无法创建文件\"" + shown + "none/x.dbf\""},
      {"a table that is not there",
       [&] {
         xbase::Code4 code;
         // d4open reports failure by a null result and leaves its text in the Code4, so the text
         // is thrown to reach FailureOf like the others.
         if (!xbase::d4open(&code, stored + "none.dbf"))
           throw rtl::Exception(code.errorText);
       },
       "Cannot open table: " + shown + "none.dbf"},
      {"a GCRS file without its index", [&] { import::ReadGcrsRecord(stored + "none.dat", ','); },
       "文件 " + shown + "none.idx 不存在"},
      {"a GCRS index that is damaged", [&] { import::ReadGcrsRecord(stored + "bad.dat", ','); },
       "索引文件 " + shown + "bad.idx 格式不正确："},
  };
  for (const Case &c : cases) {
    const std::string failure = FailureOf(c.action);
    // Only the start is compared, since a message may go on with details, as the damaged index
    // text does after its colon.
    EXPECT_EQ(failure.substr(0, c.expected.size()), c.expected) << c.what << ": " << failure;
    // Searches the whole message, so a stored path in the part not compared above is caught too.
    EXPECT_EQ(failure.find("C:\\"), std::string::npos) << c.what;
  }
}

} // namespace

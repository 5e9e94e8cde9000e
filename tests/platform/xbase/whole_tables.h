// What the tests that kill a program writing a task's tables share: every
// table of a folder opened as the next program would, each tag checked
// against a scan of its table, and the live records returned.
#pragma once

#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/platform/xbase/tag_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace xbasetest {

inline std::vector<std::filesystem::path> TablesOf(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> tables;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && gbk::UpperCase(entry.path().extension().string()) == ".DBF")
      tables.push_back(entry.path());
  std::sort(tables.begin(), tables.end());
  return tables;
}

// The live records of an open table, each its fields' texts (memo values
// for memo fields) joined by '|', in sorted order.
inline std::vector<std::string> LiveRecordTexts(xbase::Data4 *d) {
  std::vector<std::string> texts;
  for (long r = 1; r <= xbase::d4recCount(d); ++r) {
    xbase::d4go(d, r);
    if (xbase::d4deleted(d))
      continue;
    std::string text;
    for (int j = 1; j <= xbase::d4numFields(d); ++j) {
      xbase::Field4 *f = xbase::d4fieldJ(d, j);
      text += (f->IsMemo() ? xbase::f4memoStr(f) : xbase::f4str(f)) + "|";
    }
    texts.push_back(text);
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Every table's live records as texts, in sorted order, by file.
using TaskRecords = std::map<std::string, std::vector<std::string>>;

// Opens every table as the next program would: each tag holds exactly
// what a scan of the table gives, walked and sought; the records are
// returned.
inline TaskRecords ExpectWholeTables(const std::filesystem::path &folder, const std::string &when) {
  SCOPED_TRACE(when);
  TaskRecords records;
  for (const std::filesystem::path &table : TablesOf(folder)) {
    const std::string name = std::filesystem::relative(table, folder).string();
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, fs::FromNative(table.string()));
    if (!d) {
      ADD_FAILURE() << name << ": " << code.errorText;
      continue;
    }
    records[name] = LiveRecordTexts(d);
    for (xbase::Tag4 *t = xbase::d4tagNext(d, nullptr); t; t = xbase::d4tagNext(d, t)) {
      std::vector<long> want, walked;
      const auto scan = ScanTag(d, t);
      for (const auto &entry : scan)
        want.push_back(entry.second);
      xbase::d4tagSelect(d, t);
      for (int rc = xbase::d4top(d); rc == 0 && !xbase::d4eof(d); rc = xbase::d4skip(d, 1))
        walked.push_back(xbase::d4recNo(d));
      EXPECT_EQ(walked, want) << name << " " << xbase::t4alias(t);
      for (const auto &[key, rec] : scan)
        EXPECT_EQ(xbase::d4seek(d, key), xbase::r4success) << name << " record " << rec;
      xbase::d4tagSelect(d, nullptr);
    }
    EXPECT_GE(code.errorCode, 0) << name << ": " << code.errorText;
    xbase::d4close(d);
  }
  return records;
}

} // namespace xbasetest

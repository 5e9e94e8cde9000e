// An import killed at any point while another process holds the task's
// tables open: every table opens clean (the engine, python3-dbf and the
// holder agree on it), and every record is as it was or as the whole run
// leaves it, never part of each. A run that is not killed lands, and the
// holder reads the imported values through the handles it had before.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "platform/rtl/exception.h"
#include "platform/xbase/file_io.h"
#include "tests/import/import_fixture.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"

namespace importtest {

namespace {

namespace stdfs = std::filesystem;

// Imports every unit, overwriting what is there; a refused source ends
// the child with its message.
class AcceptingHost : public import::IImportHost {
public:
  int Ask(const std::string &, const std::string &, const std::string &) override {
    return import::AnswerFirst | import::AnswerNeverAsk;
  }
  void ShowError(const std::string &text) override { throw rtl::Exception(text); }
};

void ImportInto(const stdfs::path &folder, const std::vector<std::string> &lines) {
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().CurrentBbq = kImportPeriod;
  AcceptingHost answers;
  LineImport importer(*host.task, *host.tables, answers);
  importer.MappingLines = lines;
  importer.RunImport();
}

// Two sources: FA for the listed units and new ones, FB for the same
// units with a code; A1's old records are overwritten.
std::vector<std::string> WriteSources(const stdfs::path &dir) {
  std::string fa, fb;
  for (int unit = 0; unit < 12; ++unit) {
    const std::string code = unit < 2 ? "A" + std::to_string(unit + 1) : "N" + std::to_string(unit);
    fa += code;
    for (int cell = 1; cell <= 6; ++cell)
      fa += "," + std::to_string(unit * 10 + cell) + ".25";
    fa += "\r\n";
    fb += code + "," + std::to_string(unit) + ".5,-" + std::to_string(unit) + ",7,C" +
          std::to_string(unit) + "\r\n";
  }
  std::ofstream(dir / "fa.txt", std::ios::binary) << fa;
  std::ofstream(dir / "fb.txt", std::ios::binary) << fb;
  return {fs::FromNative((dir / "fa.txt").string()) + "->FA",
          fs::FromNative((dir / "fb.txt").string()) + "->FB"};
}

TEST(ImportCrashTest, AKilledImportLeavesEachRecordOldOrNewAndTheHolderReadsWhatLanded) {
  testsupport::TempDir dir;
  const stdfs::path before = samples::builder::BuildTask(dir.path() / "before", ImportTask());
  const std::vector<std::string> lines = WriteSources(dir.path());
  const xbasetest::TaskRecords old = xbasetest::ExpectWholeTables(before, "as built");
  const stdfs::path target = dir.path() / "t" / before.filename();

  xbasetest::CopyTaskFolder(before, target);
  xbase::io::killBeforeChange = LONG_MAX;
  ImportInto(target, lines);
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  const xbasetest::TaskRecords landed = xbasetest::ExpectWholeTables(target, "whole run");
  ASSERT_NE(landed, old) << "the import changed nothing";
  ASSERT_GT(total, 4);

  xbasetest::ExpectKilledRunsLeaveOldOrNew(before, target, old, landed, total,
                                           [&] { ImportInto(target, lines); });
}

} // namespace

} // namespace importtest

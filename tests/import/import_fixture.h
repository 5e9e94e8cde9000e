// A small task opened for calculation, a scripted host answering the
// import's questions, and the report tables as python3-dbf reads them.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/import_engine.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {

inline constexpr const char *kImportPeriod = "202401--";

// Questions answered from a script; a question nobody expected fails.
class ScriptedImportHost : public import::IImportHost {
public:
  int Ask(const std::string &text, const std::string &, const std::string &) override {
    asked.push_back(text);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return import::AnswerClosed;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowError(const std::string &text) override { errors.push_back(text); }

  std::deque<int> answers;
  std::vector<std::string> asked, errors;
};

// UL the unit list; FA six amounts; FB three amounts and a code of 4
// bytes. A1 has returns in the period; A2 is listed but has none.
inline samples::builder::BuiltTask ImportTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "IMPORTS";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fa{"FA", "资产表", taskmodel::rkFixed, {}, {}};
  for (int i = 0; i < 6; ++i)
    fa.rows.push_back({"项目" + std::to_string(i + 1), taskmodel::dtNumeric, 12, 2});
  BuiltReport fb{"FB", "税收表", taskmodel::rkFixed, {}, {}};
  fb.rows = {{"甲", taskmodel::dtNumeric, 12, 2},
             {"乙", taskmodel::dtNumeric, 12, 2},
             {"丙", taskmodel::dtInteger, 6, 0},
             {"代码", taskmodel::dtChar, 4, 0}};
  task.reports = {units, fa, fb};
  task.units = {{"R", "总局", "", "9"}, {"A1", "企业一", "R", "0"}, {"A2", "企业二", "R", "0"}};
  task.periods = {kImportPeriod};
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return unit.code == "A2" ? std::vector<std::string>{} : std::vector<std::string>{unit.name};
    if (unit.code != "A1")
      return {};
    if (report.name == "FA")
      return {"1", "1", "1", "1", "1", "1"};
    return {"1", "1", "1", "OLD"};
  };
  task.userList = true;
  return task;
}

// Reads each line of a text file as one record whose first value is the
// unit code; the period is fixed.
class LineImport : public import::TImportData {
public:
  using TImportData::TImportData;

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override {
    std::ifstream in(fs::ToNative(file), std::ios::binary);
    if (!in)
      throw rtl::Exception("文件 " + file + " 不存在");
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      records.push_back(line);
    }
    return records;
  }
  void ImportRecord(taskmodel::TReport &report, import::TValueCursor &cursor) override {
    if (UnitCode.empty()) {
      Bbq = kImportPeriod;
      if (!FindUnitForCode(cursor.NextValue()))
        return;
    }
    TImportData::ImportRecord(report, cursor);
  }
};

class ImportFixture : public ::testing::Test {
protected:
  void SetUp() override {
    host.reset();
    folder = samples::builder::BuildTask(dir.path(), ImportTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kImportPeriod;
  }
  // A source file of the lines, written by the test as another system
  // would.
  std::string Source(const std::string &name, const std::string &text) {
    const std::filesystem::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return fs::FromNative(path.string());
  }
  std::unique_ptr<LineImport> Importer(std::vector<std::string> lines) {
    auto importer = std::make_unique<LineImport>(*host->task, *host->tables, questions);
    importer->MappingLines = std::move(lines);
    return importer;
  }
  // The record of the unit in a report's table as python3-dbf reads it:
  // BBQ, USERID, BTYPE, OPTION, SHTAG, then the data fields (numbers with
  // four decimals, "NULL" for none, a trailing empty text left out); empty
  // when there is none.
  std::vector<std::string> RecordOf(const std::string &report, const std::string &code) {
    host->tables->CloseAll();
    const std::string path = host->task->Paths().DataSetPath() + report + ".dbf";
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 2 && record[0] == kImportPeriod && record[1] == code)
        return record;
    return {};
  }
  std::vector<std::string> Values(const std::string &report, const std::string &code) {
    std::vector<std::string> record = RecordOf(report, code);
    if (record.size() < 5)
      return {};
    return {record.begin() + 5, record.end()};
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  ScriptedImportHost questions;
};

} // namespace importtest

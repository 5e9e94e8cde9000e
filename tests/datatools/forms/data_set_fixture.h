// The demo task over three periods open in a shown main window, with the
// data-tool commands installed, and the tables of its data sets read back
// by python3-dbf.
#pragma once

#include <string>
#include <vector>

#include "datatools/forms/data_tool_commands.h"
#include "platform/fs/path.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/run_command.h"

namespace datatoolstest {

class DataSetFixture : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    datatools::InstallDataToolCommands();
  }
  DataSetFixture() { demo.periods = {"202410--", "202411--", "202412--"}; }

  std::string TablePath(const std::string &set, const std::string &report) {
    return Task().Paths().DataRootPath() + set + "\\" + report + ".dbf";
  }
  // The records python3-dbf reads: BBQ, USERID, BTYPE, ... in field order.
  std::vector<std::vector<std::string>> Records(const std::string &set, const std::string &report) {
    return testsupport::DbfPeerRecords("dbf", fs::ToNative(TablePath(set, report)));
  }
  // The record of the unit in the period; empty when there is none.
  std::vector<std::string> RecordOf(const std::string &set, const std::string &report,
                                    const std::string &bbq, const std::string &code) {
    for (auto &record : Records(set, report))
      if (record.size() > 2 && record[0] == bbq && record[1] == code)
        return record;
    return {};
  }
  // Writes a value straight into a unit's record of a set's table.
  void StoreIn(const std::string &set, const std::string &report, const std::string &bbq,
               const std::string &code, const char *field, const char *value) {
    taskmodel::TRpDataset table(*Task().DataSets().TableEngine());
    table.OpenFile(TablePath(set, report));
    table.SetTag(taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(table, bbq, code, "0", 18)) << code;
    taskmodel::RewriteCurrentRecord(table, [&] { table.SetFieldText(field, value); });
  }
  // Appends a unit record that no other set holds.
  void AppendUnit(const std::string &set, const std::string &report, const std::string &bbq,
                  const std::string &code) {
    taskmodel::TRpDataset table(*Task().DataSets().TableEngine());
    table.OpenFile(TablePath(set, report));
    table.AppendStart(true);
    table.SetFieldText("BBQ", bbq);
    table.SetFieldText("USERID", code);
    table.SetFieldText("BTYPE", "0");
    table.Post();
  }
};

} // namespace datatoolstest

// The SDMS import's cell script over the import test task: reports and
// cells in script order, and the file's fields handed to them by kind.
#include <gtest/gtest.h>

#include "import/sdms/sdms_cell_script.h"
#include "import/sdms/sdms_reader.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/import/import_fixture.h"
#include "tests/import/sdms_test_files.h"

namespace importtest {

namespace {

class SdmsScriptFixture : public ImportFixture {
protected:
  // Cell name and field of every cell, report by report.
  std::string Cells() const {
    std::string text;
    for (const import::TSdmsCellScript &entry : script.Entries) {
      text += entry.Report->Name + ":";
      for (const import::TSdmsCell &cell : entry.Cells)
        text += " " + cell.Name + "/" + std::to_string(cell.DataIndex) + "/" +
                std::to_string(cell.Field);
      text += ";";
    }
    return text;
  }
  std::string Message(const std::vector<std::string> &lines) {
    try {
      script.Load(*host->task, lines);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return "loaded";
  }

  import::TSdmsCellScripts script;
};

TEST_F(SdmsScriptFixture, CellsTakeTheFieldsOfTheirKindInScriptOrder) {
  // FA: six numbers in B2:B7; FB: B2, B3 numbers, B4 an integer, B5 text.
  script.Load(*host->task, {" FA = B2:B4, B6 ", "", "fb=B5,A2,B2", "FA=B7", "FB=B4"});
  EXPECT_EQ(Cells(), "FA: B2/0/-1 B3/1/-1 B4/2/-1 B6/4/-1 B7/5/-1;FB: B5/3/-1 B2/0/-1 B4/2/-1;");

  // Fields from 2 on: numbers 2-7 and 9, text 8.
  const std::string file =
      WriteSdmsFile(dir.path(), "1234.08B", 1,
                    R"([["DM","C",8],["MC","C",8],["A","N",2],["B","N",2],["C","N",0],["D","N",2],)"
                    R"(["E","N",2],["F","N",2],["G","C",6],["H","N",2]])",
                    R"([["1","a",1,2,3,4,5,6,"x",7]])");
  import::TSdmsDataBrowser main;
  main.OpenFile(file);
  script.AssignSdmsFields(main, false);
  EXPECT_EQ(Cells(), "FA: B2/0/2 B3/1/3 B4/2/4 B6/4/5 B7/5/6;FB: B5/3/8 B2/0/7 B4/2/9;");

  // One number more than the file holds: refused naming the cell.
  script.Load(*host->task, {"FA=B2:B7", "FB=B2:B3"});
  try {
    script.AssignSdmsFields(main, false);
    ADD_FAILURE() << "no refusal";
  } catch (const rtl::Exception &e) {
    EXPECT_NE(e.Message.find("数值字段不够:报表FB的单元B3"), std::string::npos) << e.Message;
    EXPECT_NE(e.Message.find("1234.08B"), std::string::npos) << e.Message;
  }
}

TEST_F(SdmsScriptFixture, BadScriptLinesSayWhat) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"FA=B2", "XX=B2"}, "导SDMS数据脚本出错,不存在的报表:XX"},
      {{"FA=B9"}, "B9不合法!"},
      {{"FA=B2:Z2"}, "Z2不合法!"},
      {{"FA=B4:B2"}, "B4:B2不合法!单元范围须从左上单元到右下单元"},
      {{"FA=FB->B2"}, "FB->B2不合法!"},
  };
  for (const auto &[lines, message] : cases)
    EXPECT_EQ(Message(lines), message) << lines.back();
}

} // namespace

} // namespace importtest

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text/name_value_text.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/task_side_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/task/report_index.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/run_command.h"

namespace designer::model::testing {
namespace {

std::string FileBytes(const std::string &path) {
  return fs::ReadFile(path).value_or("<missing>");
}

// The path as the model stores it.
void WriteBytes(const std::string &path, const std::string &bytes) {
  const std::filesystem::path native = fs::ToNative(path);
  std::filesystem::create_directories(native.parent_path());
  std::ofstream(native, std::ios::binary) << bytes;
}

// The runtime's index over a folder.
class SideFilesIndexHost : public taskmodel::TReportIndexTask {
public:
  explicit SideFilesIndexHost(std::string folder) : folder_(std::move(folder)) {}
  std::string TaskFolder() const override { return folder_; }
  rtl::TDateTime OpenTime() const override { return rtl::TDateTime(); }
  bool IsReportOpen(std::string_view) const override { return false; }
  bool IsUnitListReport(std::string_view) const override { return false; }

private:
  std::string folder_;
};

class TaskSideFiles : public ModelTest {
protected:
  std::string Open(const std::string &folder) {
    EXPECT_TRUE(task->OpenTask(0, folder)) << (boxes.empty() ? "" : boxes[0]);
    return folder;
  }
  void Reopen() {
    const std::string folder = task->TaskFolder;
    task = std::make_unique<TRpProject>();
    Open(folder);
  }
  // An analysis sheet of the stored kind, listed in the task.
  TRPForm &AddAnalysis(const std::string &code, int kind, bool visible) {
    std::unique_ptr<TRPForm> sheet = task->NewSheet(code, kind, 3, 3);
    sheet->Report().DetailName = "分析" + code;
    sheet->Report().Alias = "别名" + code;
    sheet->Report().Groupname = "组" + code;
    sheet->Report().IsVisible = visible;
    TRPForm &added = *sheet;
    task->AddSheet(std::move(sheet));
    return added;
  }
  std::unique_ptr<TRpProject> task = std::make_unique<TRpProject>();
};

TEST(MergeCommaLists, AddsOnlyWholeItemsNotListedYet) {
  struct Case {
    const char *first, *second, *merged;
  };
  const Case cases[] = {
      {"1,2", "12,2, 3", "1,2,12,3"}, {"12", "1,2", "12,1,2"}, {"", "A,B", "A,B"},
      {"1,2,", "", "1,2,"},           {"A,", ",,B,", "A,B"},   {"SH", "SH", "SH"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MergeCommaLists(c.first, c.second), c.merged) << c.first << " + " << c.second;
}

// The index lists the analysis sheets in sheet order as the runtime reads
// them, keeps a hidden one hidden, and replaces the old file; a task
// without analysis sheets gets a file without sections.
TEST_F(TaskSideFiles, AnalysisIndexIsWhatTheRuntimeReads) {
  Open(WideCopy());
  const std::string path = AnalyseConfPath(*task);
  WriteBytes(path, "[OLD]\r\nname=OLD\r\ntype=2\r\n");
  AddAnalysis("FX2", 7, false);
  AddAnalysis("FX1", 2, true);
  WriteAnalyseConf(*task);

  SideFilesIndexHost host(task->TaskFolder);
  taskmodel::TReportInfos index(&host);
  index.LoadFromFile(path);
  ASSERT_EQ(index.Count(), 2);
  EXPECT_EQ(index.Item(0).Name, "FX2");
  EXPECT_EQ(index.Item(0).FileTypeCode(), 7);
  EXPECT_FALSE(index.Item(0).Visible);
  EXPECT_EQ(index.Item(0).Caption, "分析FX2");
  EXPECT_EQ(index.Item(0).Alias, "别名FX2");
  EXPECT_EQ(index.Item(0).Group, "组FX2");
  EXPECT_EQ(index.Item(1).Name, "FX1");
  EXPECT_EQ(index.Item(1).FileTypeCode(), 2);
  EXPECT_TRUE(index.Item(1).Visible);
  // The runtime writes what it read back to the same bytes.
  EXPECT_EQ(index.FileText(), FileBytes(path));
  EXPECT_EQ(TaskSideFilesOfSave(*task).at(0).Bytes, FileBytes(path));

  for (const char *code : {"FX1", "FX2"})
    task->RemoveSheet(task->SheetByName(code));
  WriteAnalyseConf(*task);
  EXPECT_EQ(FileBytes(path), "");
}

// A write that fails half-way leaves the old index as it was.
TEST_F(TaskSideFiles, AFailedIndexWriteKeepsTheOldFile) {
  Open(WideCopy());
  for (int i = 0; i < 40; ++i)
    AddAnalysis("FX" + std::to_string(i), 2, true);
  const std::string path = AnalyseConfPath(*task);
  const std::string old = "[OLD]\r\nname=OLD\r\ntype=2\r\n";
  WriteBytes(path, old);
  {
    testsupport::FileSizeLimit limit(256);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(WriteAnalyseConf(*task), rtl::Exception);
  }
  EXPECT_EQ(FileBytes(path), old);
}

// A task holding only the older filter file has the new one after opening,
// with the same filters as a stranger reads them; in cell-picking mode the
// filters read and nothing is written.
TEST_F(TaskSideFiles, OlderFilterFileIsConvertedAtOpening) {
  const std::string folder = WideCopy();
  struct Filter {
    const char *name, *condition;
  };
  // A value with a leading quote or blank is quoted in the new file.
  const Filter filters[] = {{"甲", "XXB->A1<>\"\""}, {"\"乙\"", " XXB->A1=\"乙;丙\""}};
  std::string old;
  for (int i = 0; i < 2; ++i) {
    std::string exp, item;
    common::SetParamValue(exp, "zzexp", filters[i].condition);
    common::SetParamValue(exp, "hzexp", "");
    common::SetParamValue(item, "name", filters[i].name);
    common::SetParamValue(item, "rpf", "XXB");
    common::SetParamValue(item, "exp", exp);
    common::SetParamValue(old, "filter" + std::to_string(i), item);
  }
  common::SetParamValue(old, "filterCount", "2");
  WriteBytes(folder + "_Resource\\Filter.sys", old);

  TShellSeams seams = ShellSeams();
  seams.InCellPickingMode = [] { return true; };
  SetShellSeams(seams);
  Open(folder);
  ASSERT_EQ(task->Filters.Count(), 2);
  EXPECT_FALSE(fs::FileExists(Filter2FileName(*task)));
  seams.InCellPickingMode = nullptr;
  SetShellSeams(seams);

  Reopen();
  ASSERT_EQ(task->Filters.Count(), 2);
  EXPECT_EQ(task->Filters.Items(1).zzexp, filters[1].condition);
  const std::string script =
      std::string(SYS_SOURCE_DIR) + "/tests/designer/model/filter_file_reader.py";
  std::istringstream lines(
      testsupport::RunCommandOutput(testsupport::PythonPath() + " " + script + " '" +
                                    fs::ToNative(Filter2FileName(*task)) + "'"));
  std::vector<std::string> read;
  for (std::string line; std::getline(lines, line);)
    read.push_back(gbk::FromUtf8(line));
  EXPECT_EQ(read, (std::vector<std::string>{
                      std::string(filters[0].name) + "\t\t" + filters[0].condition + "\tXXB",
                      std::string(filters[1].name) + "\t\t" + filters[1].condition + "\tXXB"}));

  task->Filters.Delete(0);
  SaveFilter2(*task);
  Reopen();
  EXPECT_EQ(task->Filters.Count(), 1); // the new file wins from now on
}

// A filter file cut inside a block keeps the filters before the damage,
// says so, and the task opens.
TEST_F(TaskSideFiles, ADamagedFilterFileStillOpensTheTask) {
  const std::string folder = WideCopy();
  WriteBytes(folder + "_Resource\\Filter2.sys",
             "<filters>\r\n<filter>\r\nname=甲\r\nrpf=XXB\r\n</filter>\r\n<filter>\r\nname=乙\r\n");
  Open(folder);
  ASSERT_EQ(task->Filters.Count(), 1);
  EXPECT_EQ(task->Filters.Items(0).name, "甲");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|" + analysis::FilterFileDamagedText(Filter2FileName(*task), 1));
}

// Only a task tagged SDZD (any case) without the group gets it written at
// opening, with the six lines the runtime reads as its audit levels.
TEST_F(TaskSideFiles, AuditLevelGroupIsWrittenForSdzdTasksOnly) {
  struct Case {
    const char *tag;
    bool written;
  };
  for (const Case c : {Case{"sdzd", true}, Case{"SDZ", false}, Case{"", false}}) {
    task = std::make_unique<TRpProject>();
    Open(WideCopy());
    const std::string path = AuditLevelCodeGroupPath(*task);
    task->Options().TaskTag = c.tag;
    task->WriteTaskFile();
    Reopen();
    ASSERT_EQ(fs::FileExists(path), c.written) << c.tag;
    if (!c.written)
      continue;
    EXPECT_EQ(FileBytes(path), taskmodel::AuditLevelGroupFileText());
    std::unique_ptr<taskmodel::TCode> group = LoadCodeGroup(*task, "审核公式级次");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->CodeCount(), 5);
    EXPECT_EQ(group->GetCodeField("SJ", 0), "省局");
    EXPECT_EQ(group->GetCodeField("SJ", 1),
              "AND((Right(L_ID(1), 4)=\"0000\"), (L_ID(1) <> \"000000\"))");
    EXPECT_EQ(group->GetCodeField("XQ", 2), "4");

    // A group the clerk changed is not written over.
    WriteBytes(path, "2\r\nSH\t默认\t\t0\r\n");
    Reopen();
    EXPECT_EQ(FileBytes(path), "2\r\nSH\t默认\t\t0\r\n");
  }
  EXPECT_EQ(LoadCodeGroup(*task, "..\\审核公式级次"), nullptr);
  EXPECT_EQ(LoadCodeGroup(*task, "NOSUCH"), nullptr);
}

// The period list comes from the data folder's file, else from the lister
// over the information sheet's main table; a failing lister says so.
TEST_F(TaskSideFiles, PeriodListFromFileElseFromTheLister) {
  Open(WideCopy());
  std::string listed;
  const TPeriodLister lister = [&](const std::string &table) {
    listed = table;
    rtl::TStringList periods;
    periods.Add("202401");
    return periods;
  };
  LoadPeriodList(*task, lister);
  EXPECT_EQ(listed, task->TaskFolder + "Data\\main\\XXB.Dbf");
  ASSERT_EQ(task->PeriodList.Count(), 1);

  task->PeriodList.Clear();
  WriteBytes(task->TaskFolder + "Data\\BBqList.LST", "202301\r\n202302\r\n");
  listed.clear();
  LoadPeriodList(*task, lister);
  EXPECT_TRUE(listed.empty());
  ASSERT_EQ(task->PeriodList.Count(), 2);
  EXPECT_EQ(task->PeriodList[1], "202302");
  LoadPeriodList(*task, lister); // a list in hand stays
  EXPECT_EQ(task->PeriodList.Count(), 2);

  std::filesystem::remove(fs::ToNative(task->TaskFolder + "Data\\BBqList.LST"));
  task->PeriodList.Clear();
  boxes.clear();
  LoadPeriodList(*task, [](const std::string &) -> rtl::TStringList {
    throw rtl::Exception("没有字段:\"BBQ\"");
  });
  EXPECT_EQ(task->PeriodList.Count(), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("错误|") + PeriodListFailedText});
}

// The task's audit-level set merges the levels of its sheets' checks in
// sheet order (each sheet's built-in "SH" item first), analysis sheets
// left out.
TEST_F(TaskSideFiles, AuditLevelsMergeTheSheetsLevels) {
  Open(WideCopy());
  auto addCheck = [](TRPForm &sheet, const std::string &tag) {
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->SetTag(tag);
    sheet.Report().AuditItems.Add(std::move(item));
  };
  addCheck(*task->Sheet(1), "ZJ000001");
  addCheck(*task->Sheet(2), "DS000003");
  addCheck(*task->Sheet(2), "ZJ000004");
  addCheck(AddAnalysis("FX", 2, true), "XQ000001");
  EXPECT_EQ(AuditLevelsOfTask(*task), "SH,ZJ,DS");
  EXPECT_EQ(task->Options().AuditTagPreSet, "SH,ZJ,DS");
}

// A stored audit-level set is kept at opening; a task file without one
// gets it from its sheets.
TEST_F(TaskSideFiles, AuditLevelsAreMadeWhenTheTaskFileLacksThem) {
  Open(WideCopy());
  task->Options().AuditTagPreSet = "QQ";
  task->WriteTaskFile();
  Reopen();
  EXPECT_EQ(task->Options().AuditTagPreSet, "QQ");

  std::string bytes = FileBytes(task->TaskFilePath());
  const std::size_t key = bytes.find("auditTagPreSet=QQ");
  ASSERT_NE(key, std::string::npos);
  bytes.replace(key, 17, "auditTagPreSeX=QQ"); // same length: the file stays sound
  WriteBytes(task->TaskFilePath(), bytes);
  Reopen();
  EXPECT_EQ(task->Options().AuditTagPreSet, "SH");
}

// The filling notes and the survey introduction are the first matching
// files of their folders.
TEST_F(TaskSideFiles, DocumentsAreFoundInTheirFolders) {
  Open(WideCopy());
  EXPECT_EQ(NoteFile(*task), "");
  EXPECT_EQ(SurveyInfoFile(*task), "");
  WriteBytes(task->TaskFolder + "_resource\\Note\\填报说明.doc", "x");
  WriteBytes(task->TaskFolder + "_resource\\investigation\\调查说明.pdf", "x");
  EXPECT_NE(NoteFile(*task).find("填报说明.doc"), std::string::npos);
  EXPECT_NE(SurveyInfoFile(*task).find("调查说明.pdf"), std::string::npos);
}

} // namespace
} // namespace designer::model::testing

/*
 * Checks that task ids split back into the parts they were joined from, that a task folder gives
 * its TASK.PRJ path, and that a period kind can be read from a file on disk. The file cases write
 * a header to a temporary folder, then try a cut copy and a missing path, comparing exact
 * exception texts.
 */
#include "taskmodel/task_files/task_ids.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/text/period_codes.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::TempDir;

std::string IdsSys(const std::filesystem::path &p) {
  return fs::FromNative(p.string());
}

TEST(TaskIds, IdsJoinAndSplitAndNameTheTaskFile) {
  // Two braces and 36 letters make 38 characters, the same width as the other two parts.
  const std::string guid = "{" + std::string(36, 'G') + "}";
  const std::string main(38, '1'), second(38, '2');
  const std::string id = MakeTaskId(guid, main, second);
  std::string a, b, c;
  SplitTaskId(id, a, b, c);
  EXPECT_EQ(a, guid);
  EXPECT_EQ(b, main);
  EXPECT_EQ(c, second);
  // With 40 characters, the second part gets the 2 left over and the third must be emptied, since
  // c still holds the earlier value.
  SplitTaskId(guid + "12", a, b, c);
  EXPECT_EQ(b, "12");
  EXPECT_EQ(c, "");
  EXPECT_EQ(TaskFilePath("D:\\T.QRP"), "D:\\T.QRP\\TASK.PRJ");
  EXPECT_EQ(TaskFilePath("D:\\T.QRP\\"), "D:\\T.QRP\\TASK.PRJ");
}

TEST(TaskIds, PeriodKindOfAnotherTask) {
  TempDir dir;
  TTaskHeader header;
  header.BbqKind = Pro_Type_10Days;
  rtl::TMemoryStream stream;
  WriteTaskHeader(stream, header);
  testsupport::WriteFileBytes(dir.path() / "TASK.PRJ", stream.DataString());
  const std::string file = IdsSys(dir.path() / "TASK.PRJ");
  EXPECT_EQ(TaskPeriodKindOfFile(file), Pro_Type_10Days);

  testsupport::WriteFileBytes(dir.path() / "TASK.PRJ", stream.DataString().substr(0, 60));
  try {
    TaskPeriodKindOfFile(file);
    // Without this, a call that returned normally would pass unnoticed.
    ADD_FAILURE() << "a cut file was read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, TaskFileDamagedText);
  }
  // The folder "none" is never created, and the message must repeat the path as passed.
  const std::string missing = IdsSys(dir.path() / "none" / "TASK.PRJ");
  try {
    TaskPeriodKindOfFile(missing);
    ADD_FAILURE() << "a missing file was read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "找不到任务文件:" + missing + ",可能任务已被移走或者网络未连通!");
  }
}

} // namespace
} // namespace taskmodel

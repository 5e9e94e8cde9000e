/*
 * Runs TTaskSearch over a small folder tree holding good tasks, a broken one and packages, and
 * checks what each mode finds and in which order. OnFolder is called while the search walks the
 * folders, which lets a test record the progress text or call Stop from inside. The registry
 * manager decides which tasks count as installed, and a registered head reader decides which data
 * packages are accepted. TSearchHistory, the list of searched folders, is tested separately
 * through adding, saving and loading.
 */
#include "units/registry/task_search.h"

#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

#include <gtest/gtest.h>

namespace units {
namespace {

samples::builder::BuiltTask SmallTask(const std::string &name, const std::string &caption) {
  samples::builder::BuiltTask task;
  task.name = name;
  task.caption = caption;
  task.reports = {{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  return task;
}

// Under the root: B.QRP (installed), sub\A.QRP, a folder without a task
// file, a broken task, and packages.
class TaskSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    const std::filesystem::path root = dir.path() / "root";
    std::filesystem::create_directories(root / "sub" / "Empty.QRP");
    samples::builder::BuildTask(root, SmallTask("B", "乙任务"));
    samples::builder::BuildTask(root / "sub", SmallTask("A", "甲任务"));
    std::filesystem::create_directories(root / "Broken.QRP");
    testsupport::WriteFileBytes(root / "Broken.QRP" / "TASK.PRJ", "not a task");
    testsupport::WriteFileBytes(root / "sub" / "p.qsk", "");
    testsupport::WriteFileBytes(root / "q.QSK", "");
    testsupport::WriteFileBytes(root / "d.pat", "<head>单位;110;任务");
    testsupport::WriteFileBytes(root / "e.PAT", "other");
    rootPath = fs::FromNative(root.string());
    // B becomes the installed task through the shared manager's list. The settings folder must be
    // set by now, so that this manager works on the temporary store.
    GetTaskRegMgr().AddTask("{B}", "1", "1", "B", rootPath + "\\B.QRP\\TASK.PRJ");
  }
  void TearDown() override {
    // The reader is registered program-wide. Left in place, it would let a later test find data
    // packages where it expects none.
    RegisterDataPackageHeadReader(nullptr);
    FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  std::vector<std::string> Names(const TTaskSearch &search) {
    std::vector<std::string> names;
    for (const TFoundItem &item : search.Found())
      names.push_back(item.Name);
    return names;
  }

  testsupport::TempDir dir;
  std::string rootPath;
};

TEST_F(TaskSearchTest, TasksAreFoundInstalledFirstAndBrokenOnesLeftOut) {
  TTaskSearch search;
  std::vector<std::string> folders;
  search.OnFolder = [&](const std::string &text) { folders.push_back(text); };
  ASSERT_TRUE(search.Search(rootPath));
  // B is registered and comes first, with kind 0. Broken.QRP does have a TASK.PRJ, but one that
  // cannot be read as a task, so it is left out like the folder without the file.
  ASSERT_EQ(Names(search), (std::vector<std::string>{"B", "A"}));
  const TFoundItem &a = search.Found()[1];
  EXPECT_EQ(a.Caption, "甲任务");
  EXPECT_EQ(TaskKindTexts[a.Kind], std::string("非活动任务"));
  EXPECT_EQ(search.Found()[0].Kind, 0);
  EXPECT_EQ(TTaskSearch::TaskFileOf(a), rootPath + "\\sub\\A.QRP\\TASK.PRJ");
  EXPECT_TRUE(SearchCanOpen(a.Kind) && SearchCanRegister(a.Kind) && !SearchCanDelete(a.Kind));
  EXPECT_FALSE(SearchCanRegister(0));
  EXPECT_EQ(search.ResultText(), "共搜索到2个任务！");
  EXPECT_EQ(folders.front(), "正在搜索目录:" + rootPath + "\\*.*,请等待...");

  search.SubFolders = false;
  search.Search(rootPath);
  EXPECT_EQ(Names(search), (std::vector<std::string>{"B"}));
  // A folder that does not exist returns false and also empties the results of the search before.
  EXPECT_FALSE(search.Search(rootPath + "\\none"));
  EXPECT_TRUE(search.Found().empty());
}

TEST_F(TaskSearchTest, PackagesKeepTheOrderFoundAndAStopKeepsWhatWasFound) {
  TTaskSearch search;
  search.Mode = smTaskPackages;
  search.Search(rootPath);
  // The root's files come before those of sub, and the names are not sorted: q stands ahead of p.
  // The extension matches in either letter case.
  EXPECT_EQ(Names(search), (std::vector<std::string>{"q", "p"}));
  // The path is put together from the name with a fixed spelling of the extension, not taken from
  // the disk, where the file is q.QSK.
  EXPECT_EQ(search.PackageFileOf(search.Found()[0]), rootPath + "\\q.Qsk");

  // Stopped as the folder "sub" begins: only the root's package.
  search.OnFolder = [&](const std::string &text) {
    if (text.find("\\sub\\") != std::string::npos)
      search.Stop();
  };
  search.Search(rootPath);
  EXPECT_EQ(Names(search), (std::vector<std::string>{"q"}));
  EXPECT_EQ(search.ResultText(), "共搜索到1个任务包！");

  // Data packages need the package side's head reader.
  search.OnFolder = nullptr;
  search.Mode = smDataPackages;
  search.Search(rootPath);
  EXPECT_TRUE(search.Found().empty());
  // The reader's answer decides: e.PAT has the right extension but gets false and is dropped,
  // while d.pat is kept with the head filled in here.
  RegisterDataPackageHeadReader([](const std::string &file, TDataPackageHead &head) {
    if (file.substr(file.size() - 5) != "d.pat")
      return false;
    head = {"单位", "110", "任务"};
    return true;
  });
  search.Search(rootPath);
  ASSERT_EQ(Names(search), (std::vector<std::string>{"d"}));
  EXPECT_EQ(search.Found()[0].UnitCode, "110");
  search.Remove(0);
  EXPECT_TRUE(search.Found().empty());
}

TEST_F(TaskSearchTest, TheHistoryKeepsThirtyFoldersNewestFirst) {
  TSearchHistory history;
  history.Load();
  // Loading from a store without a saved history still offers the drive C:\.
  EXPECT_NE(std::find(history.Items.begin(), history.Items.end(), "C:\\"), history.Items.end());
  history.Items.clear();
  // Folders f0 to f30 are 31, one more than the list holds, so the oldest, f0, falls out and f1 is
  // last. They are created first because Add refuses a folder that does not exist.
  for (int i = 0; i < 31; ++i) {
    const std::filesystem::path folder = dir.path() / ("f" + std::to_string(i));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(history.Add(fs::FromNative(folder.string())));
  }
  ASSERT_EQ(history.Items.size(), 30u);
  EXPECT_NE(history.Items.front().find("f30"), std::string::npos);
  EXPECT_NE(history.Items.back().find("f1"), std::string::npos);
  EXPECT_FALSE(history.Add(rootPath + "\\none"));
  // Searching a listed folder again moves it to the top.
  const std::string again = history.Items[5];
  history.Add(again);
  EXPECT_EQ(history.Items.front(), again);
  EXPECT_EQ(history.Items.size(), 30u);
  history.Save();
  TSearchHistory back;
  back.Load();
  EXPECT_EQ(back.Items, history.Items);
}

} // namespace
} // namespace units

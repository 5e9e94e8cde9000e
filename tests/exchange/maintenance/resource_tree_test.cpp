/*
 * Fixes the byte layout of the resource manager's data file and the rule that each change to the
 * tree reaches the disk at once. Two small helpers build the expected bytes by hand; cases compare
 * them with the file and reopen it in a second manager to see that nothing is lost. The rest
 * covers filling the tree from an older file, keeping what is readable of a damaged one, and
 * numbering new groups.
 */
#include "exchange/maintenance/resource_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace resourcetreetest {

namespace mt = exchange::maintenance;
namespace stdfs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Four bytes, lowest first: 1 becomes 01 00 00 00. The unsigned cast makes -1 come out as four FF
// bytes.
std::string Int(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  return out;
}

std::string Z(const std::string &text) {
  return text + std::string(1, '\0');
}

class ResourceTreeTest : public ::testing::Test {
protected:
  std::string Folder() const { return fs::FromNative(dir.path().string()); }
  stdfs::path File() const { return dir.path() / mt::kDataManagerFile; }

  testsupport::TempDir dir;
};

TEST_F(ResourceTreeTest, EveryChangeIsWrittenAndReadBackInPlace) {
  mt::TDataManager manager;
  manager.Open(Folder());
  EXPECT_EQ(manager.Tasks().Name(), mt::kTaskRootCreated);
  EXPECT_FALSE(stdfs::exists(File()));
  // An empty tree is two group counts of zero, the task root's and then the document root's.
  EXPECT_EQ(manager.Bytes(), Int(0) + Int(0));

  // A group nested two levels deep is written before its parent's name.
  mt::TGroup *outer = manager.Documents().AddGroup("组1");
  // A group is stored as its subgroup count, the subgroups, its name, its node count and the
  // nodes. Here that is no task groups, one document group, no subgroups, 组1, no nodes.
  EXPECT_EQ(ReadFileBytes(File()), Int(0) + Int(1) + Int(0) + Z("组1") + Int(0));
  mt::TGroup *inner = outer->AddGroup("内");
  inner->AddNode("表", "d:\\a.xls");
  EXPECT_EQ(ReadFileBytes(File()), Int(0) + Int(1) + Int(1) + Int(0) + Z("内") + Int(1) + Z("表") +
                                       Z("d:\\a.xls") + Z("组1") + Int(0));

  // Each later change is on disk at once, without any window closing.
  mt::TGroup *task = manager.Tasks().AddGroup("任务1");
  task->AddNode("2024", "c:\\tasks\\t2024.QRP\\");
  inner->NodeAt(0)->Assign("表二", "d:\\b.xls");
  inner->SetName("内层");
  mt::TGroup *other = manager.Documents().AddGroup("组2");
  // The node leaves the inner group before that group is moved, so both end up side by side in 组2.
  inner->NodeAt(0)->MoveTo(*other);
  inner->MoveTo(*other);
  EXPECT_EQ(ReadFileBytes(File()), manager.Bytes());

  mt::TDataManager again;
  again.Open(Folder());
  // The root's name tells the two situations apart: a tree started without a file carries the
  // other constant, as checked at the top.
  EXPECT_EQ(again.Tasks().Name(), mt::kTaskRootCaption);
  EXPECT_EQ(again.Bytes(), manager.Bytes());
  ASSERT_EQ(again.Documents().Count(), 2);
  mt::TGroup *moved = again.Documents().GroupAt(1);
  EXPECT_EQ(moved->Name(), "组2");
  ASSERT_EQ(moved->Count(), 1);
  EXPECT_EQ(moved->GroupAt(0)->Name(), "内层");
  ASSERT_EQ(moved->NodeCount(), 1);
  EXPECT_EQ(moved->NodeAt(0)->Caption, "表二");
  EXPECT_EQ(again.Tasks().GroupAt(0)->NodeAt(0)->Path, "c:\\tasks\\t2024.QRP\\");

  // Removing writes too.
  again.Documents().GroupAt(1)->Remove();
  again.Tasks().GroupAt(0)->NodeAt(0)->Remove();
  EXPECT_EQ(ReadFileBytes(File()),
            Int(1) + Int(0) + Z("任务1") + Int(0) + Int(1) + Int(0) + Z("组1") + Int(0));
}

TEST_F(ResourceTreeTest, OlderFileFillsTheTreeOnlyWhileTheNewOneIsMissing) {
  // The older layout has no subgroup counts: a group is its name, its node count and the nodes,
  // each a caption and a path. This gives one task group with two nodes and one document group
  // with one.
  const std::string old = Int(1) + Z("任务1") + Int(2) + Z("2023") + Z("c:\\a\\") + Z("2024") +
                          Z("c:\\b\\") + Int(1) + Z("文档") + Int(1) + Z("说明") + Z("c:\\x.doc");
  WriteFileBytes(dir.path() / mt::kOldDataManagerFile, old);
  {
    mt::TDataManager manager;
    manager.Open(Folder());
    ASSERT_EQ(manager.Tasks().Count(), 1);
    EXPECT_EQ(manager.Tasks().GroupAt(0)->NodeCount(), 2);
    EXPECT_EQ(manager.Tasks().GroupAt(0)->NodeAt(1)->Path, "c:\\b\\");
    EXPECT_EQ(manager.Documents().GroupAt(0)->NodeAt(0)->Caption, "说明");
    // This change creates the new file, which is what keeps the older one from being read later.
    manager.Documents().GroupAt(0)->AddNode("新", "c:\\y.doc");
  }
  EXPECT_EQ(ReadFileBytes(dir.path() / mt::kOldDataManagerFile), old);

  // With the new file present the older one is not read again.
  WriteFileBytes(dir.path() / mt::kOldDataManagerFile, Int(1) + Z("别的") + Int(0) + Int(0));
  mt::TDataManager manager;
  manager.Open(Folder());
  ASSERT_EQ(manager.Tasks().Count(), 1);
  EXPECT_EQ(manager.Tasks().GroupAt(0)->Name(), "任务1");
  EXPECT_EQ(manager.Documents().GroupAt(0)->NodeCount(), 2);
}

TEST_F(ResourceTreeTest, DamagedFileKeepsItsReadablePartAndACopy) {
  const std::string good = Int(1) + Int(0) + Z("任务1") + Int(1) + Z("2024") + Z("c:\\t\\");
  // Each 1 announces one more subgroup, so the reader meets 100000 levels before any name. It has
  // to give up at some depth instead of following them all.
  std::string deep = Int(0);
  for (int i = 0; i < 100000; ++i)
    deep += Int(1);
  // taskGroups is what must survive. A complete first group is kept when the damage comes later,
  // and so is a group whose name runs to the end of the file; an impossible count yields none.
  const struct {
    const char *name;
    std::string bytes;
    int taskGroups;
  } cases[] = {
      {"truncated in the document root", good + Int(3) + Int(0), 1},
      {"a count beyond the file", Int(0x7FFFFFFF) + good, 0},
      {"a negative count", Int(-1), 0},
      {"a text without its end", Int(1) + Int(0) + "任务一二三", 1},
      {"nesting without end", deep, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(File(), c.bytes);
    // Removes the copy from the previous round, so the check below sees one made for this file.
    stdfs::remove(dir.path() / mt::kDamagedDataManagerFile);
    mt::TDataManager manager;
    manager.Open(Folder());
    EXPECT_EQ(manager.Tasks().Count(), c.taskGroups);
    EXPECT_EQ(ReadFileBytes(dir.path() / mt::kDamagedDataManagerFile), c.bytes);
    // Opening alone does not repair anything: the damaged file stays as it is until the next
    // change.
    EXPECT_EQ(ReadFileBytes(File()), c.bytes);
    // The next change writes a sound file that reads back whole.
    manager.Documents().AddGroup("组");
    mt::TDataManager again;
    again.Open(Folder());
    EXPECT_EQ(again.Bytes(), manager.Bytes());
  }
}

TEST(ResourceGroupNames, NextNumberAfterTheBaseWord) {
  // The highest number directly after the base word, plus one. The word may stand inside a name,
  // so 我的组7 gives 组8, and 组09 is read as decimal 9. 任务x2 does not count, and where no number is
  // found the bare word is returned, even if it is already taken.
  const struct {
    std::vector<std::string> names;
    const char *base;
    std::string expected;
  } cases[] = {
      {{"任务1", "任务3", "任务"}, "任务", "任务4"},
      {{}, "任务", "任务"},
      {{"任务", "任务x2"}, "任务", "任务"},
      {{"我的组7", "组2"}, "组", "组8"},
      {{"组2a", "组09"}, "组", "组10"},
  };
  for (const auto &c : cases) {
    mt::TRoot root(1, "其他文档");
    for (const std::string &name : c.names)
      root.AddGroup(name);
    EXPECT_EQ(mt::NewGroupName(root, c.base), c.expected);
  }
}

} // namespace resourcetreetest

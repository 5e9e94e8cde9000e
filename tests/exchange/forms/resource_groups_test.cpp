#include "exchange/forms/resource_groups.h"

#include <gtest/gtest.h>

#include "exchange/maintenance/resource_tree.h"
#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace resourcegroupstest {

namespace mt = exchange::maintenance;

// The Excel chooser saves into a document group through the view: the
// workbook's node is in the tree file at once, and a second save of the
// same name reuses it.
TEST(ResourceGroups, ExcelChooserAddsItsWorkbookToTheStoredTree) {
  testsupport::TempDir dir;
  const std::string folder = fs::FromNative(dir.path().string());
  mt::TDataManager manager;
  manager.Open(folder);
  mt::TGroup *outer = manager.Documents().AddGroup("组1");
  mt::TGroup *inner = outer->AddGroup("组2");

  runtime::IResourceGroup *root = exchange::forms::ResourceGroupOf(manager.Documents());
  EXPECT_FALSE(root->HoldsDocuments());
  EXPECT_EQ(runtime::ResourceExcelPath(*root, folder, "表", false), "");
  ASSERT_EQ(root->GroupCount(), 1);
  runtime::IResourceGroup *group = root->GroupAt(0)->GroupAt(0);
  EXPECT_EQ(group->Name(), "组2");
  EXPECT_EQ(group->Parent()->Parent(), root);
  EXPECT_EQ(group, exchange::forms::ResourceGroupOf(*inner));

  const std::string file = runtime::ResourceExcelPath(*group, folder, "资产负债表", false);
  EXPECT_EQ(file, folder + "\\" + runtime::ExcelDocumentsFolder + "\\资产负债表.xlsx");
  EXPECT_EQ(runtime::ResourceExcelPath(*group, folder, "资产负债表.xls", false), file);
  mt::TDataManager stored;
  stored.Open(folder);
  const mt::TGroup *read = stored.Documents().GroupAt(0)->GroupAt(0);
  ASSERT_EQ(read->NodeCount(), 1);
  EXPECT_EQ(read->NodeAt(0)->Caption, "资产负债表.xlsx");
  EXPECT_EQ(read->NodeAt(0)->Path, file);
}

} // namespace resourcegroupstest

// Copying a task's structure into another task and bringing check formulas
// over, on tasks made by the task builder.
#include "taskmodel/task_tools/task_structure_copy.h"

#include <gtest/gtest.h>

#include <memory>

#include "calc/audits/audit_task_exchange.h"
#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace taskmodel;
using samples::builder::BuiltCell;

// SRC has the unit list, a two-row ZCB and the analysis report FX; DST the
// unit list and a one-row ZCB.
samples::builder::BuiltTask StructureCopySpec(const std::string &name, bool source) {
  samples::builder::BuiltTask t;
  t.name = name;
  t.caption = name;
  t.reports.push_back({"XXB", "单位", rkFixed, {BuiltCell{"名称", dtChar, 20, 0}}});
  t.reports.push_back({"ZCB", "资产", rkFixed, {BuiltCell{"资产"}}});
  // Here back() is still ZCB, so the second row has to be added before FX is pushed.
  if (source) {
    t.reports.back().rows.push_back(BuiltCell{"负债"});
    t.reports.push_back({"FX", "分析", rkFormatCalc, {BuiltCell{"合计"}}});
  }
  return t;
}

// Each test gets its own pair of tasks on disk in a fresh temporary folder. The tests pass them
// around by folder and reopen them to see what was really saved.
class StructureCopyTest : public ::testing::Test {
protected:
  StructureCopyTest() {
    calc::InstallCalcReportFactory();
    src = Folder(samples::builder::BuildTask(dir.path(), StructureCopySpec("SRC", true)));
    dst = Folder(samples::builder::BuildTask(dir.path(), StructureCopySpec("DST", false)));
    // The source's own parameters beyond what the builder writes.
    Edit(src, [](TTask &task) {
      task.CalcItems.push_back({"ZC2", 0, "ZCB->B2*2", "", "", ""});
      task.UnitCodeCheckText = "LEN(@Id)=6";
      task.Options().AuditTagPreSet = "SH";
      task.Options().AuditHash = "H2";
    });
    Edit(dst, [](TTask &task) {
      task.CalcItems.push_back({"OLD", 0, "XXB->B2", "", "", ""});
      // This differs from the source's H2, so the two tasks start out with unequal hashes.
      task.Options().AuditHash = "H1";
    });
    testsupport::WriteFileBytes(dir.path() / "SRC.QRP" / "_Resource" / "reporttable.txt", "表");
  }
  // Both registrations outlive the fixture object, so they are cleared here to keep one test's
  // hooks from reaching the next.
  ~StructureCopyTest() override {
    RegisterCheckFormulaTransfer(nullptr);
    SetReportFactory(nullptr);
  }

  static std::string Folder(const std::filesystem::path &path) {
    return fs::FromNative(path.string()) + "\\";
  }
  // The edit assigns to the task's members directly, so HeaderChanged is set by hand before
  // saving. The task is gone on return, and later opens start from the files.
  void Edit(const std::string &folder, const std::function<void(TTask &)> &edit) {
    TTask task(&loader);
    task.OpenFolder(folder, true);
    edit(task);
    task.HeaderChanged = true;
    task.SaveChanges();
  }
  // The task keeps using the fixture's loader, so it must not outlive the fixture.
  std::unique_ptr<TTask> Open(const std::string &folder) {
    auto task = std::make_unique<TTask>(&loader);
    task->OpenFolder(folder, true);
    return task;
  }
  // Changes the open task only; nothing is written to disk here.
  static void SetChecks(TTask &task, const std::string &report,
                        const std::vector<std::string> &lines) {
    rtl::TStringList list;
    for (const std::string &line : lines)
      list.Add(line);
    RebuildAuditItems(*FileReportOf(task, report), list);
  }
  // Gives each check as tag=formula. The loop starts at 1, so item 0 is left out and a list
  // holding only that item gives an empty result.
  static std::vector<std::string> Checks(TTask &task, const std::string &report) {
    std::vector<std::string> checks;
    const TAuditItemList &items = FileReportOf(task, report)->AuditItems;
    for (int i = 1; i < items.Count(); ++i)
      checks.push_back(items.At(i)->audittag + "=" + items.At(i)->zz);
    return checks;
  }

  testsupport::TempDir dir;
  TReportFileLoader loader;
  std::string src, dst;
};

TEST_F(StructureCopyTest, TheTargetTakesReportsChecksItemsAndResources) {
  // The constructor does not register the transfer, so it must be done before a copy that asks for
  // ctsCheckFormulas.
  calc::InstallCheckFormulaTransfer();
  CopyTaskStructure(src, dst, ctsCheckFormulas, &loader);

  auto target = Open(dst);
  // DST was built with one ZCB row, so two data cells show that the source's report took its
  // place.
  EXPECT_EQ(FileReportOf(*target, "ZCB")->DataCells.size(), 2u);
  EXPECT_NE(FileReportOf(*target, "FX"), nullptr);
  EXPECT_GE(target->CalcItemIndex("ZC2"), 0);
  // The target's own item stays beside the copied ZC2: items are merged, not replaced.
  EXPECT_GE(target->CalcItemIndex("OLD"), 0);
  EXPECT_EQ(target->UnitCodeCheckText, "LEN(@Id)=6");
  EXPECT_EQ(target->Options().AuditHash, "H2");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "DST.QRP" / "_Resource" / "reporttable.txt"),
            "表");
  // The source is as it was.
  auto source = Open(src);
  EXPECT_EQ(source->CalcItemIndex("OLD"), -1);
}

TEST_F(StructureCopyTest, ChecksGoOverOnlyWhenTheTasksDiffer) {
  auto source = Open(src);
  // The formula, tag and caption are split by tabs. The leading 11 is not part of the formula,
  // which comes back below as B2>=0 under SH00000001.
  SetChecks(*source, "ZCB", {"11B2>=0\t\tSH00000001\t非负"});
  testsupport::CalcTaskHost host(dir.path() / "DST.QRP", nullptr);
  TTask &target = *host.task;

  // Without the flag, with equal hashes and tag sets, or when the source's
  // tag set lacks its own prefix, nothing moves.
  EXPECT_FALSE(calc::TransferCheckFormulas(target, *source, *host.audit, false));
  // The hashes differed in the call above, so only the flag held it back. Now hash and tag set
  // both match the source's, and the flag is on.
  target.Options().AuditHash = "H2";
  target.Options().AuditTagPreSet = "SH";
  EXPECT_FALSE(calc::TransferCheckFormulas(target, *source, *host.audit, true));
  // The hashes differ again, leaving the prefix JC, which is not in the set SH, as the only
  // obstacle.
  target.Options().AuditHash = "H1";
  source->Options().AuditTagPre = "JC";
  EXPECT_FALSE(calc::TransferCheckFormulas(target, *source, *host.audit, true));
  EXPECT_TRUE(Checks(target, "ZCB").empty());

  // With no prefix the obstacle is gone. The tag sets are still equal, so H1 against H2 alone is
  // enough to start the transfer.
  source->Options().AuditTagPre = "";
  EXPECT_TRUE(calc::TransferCheckFormulas(target, *source, *host.audit, true));
  EXPECT_EQ(Checks(target, "ZCB"), std::vector<std::string>{"SH00000001=B2>=0"});
  // The target was saved with the checks and the source's hash.
  auto saved = Open(dst);
  EXPECT_EQ(Checks(*saved, "ZCB"), std::vector<std::string>{"SH00000001=B2>=0"});
  EXPECT_EQ(saved->Options().AuditHash, "H2");
}

} // namespace

/*
 * Checks how an Excel export run treats a resource group that already lists an older .xls
 * document. A small in-memory group stands in for the real tree, and the same run object is used
 * twice: first to create the .xlsx and its entry, then to meet that entry again and ask about
 * overwriting.
 */
#include "reports/forms/report_commands.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "runtime/dialogs/excel_file_chooser.h"
#include "tests/reports/save_excel_fixture.h"
#include "tests/support/run_command.h"

namespace {

using reports::TOverwrite;
using reportstest::FilesFixture;

// A resource group holding documents only.
class TDocumentsGroup : public runtime::IResourceGroup {
public:
  std::string Name() const override { return "报表"; }
  IResourceGroup *Parent() const override { return nullptr; }
  int GroupCount() const override { return 0; }
  IResourceGroup *GroupAt(int) const override { return nullptr; }
  bool HoldsDocuments() const override { return true; }
  int DocumentCount() const override { return static_cast<int>(docs.size()); }
  std::string DocumentCaption(int i) const override { return docs[i].first; }
  std::string DocumentFile(int i) const override { return docs[i].second; }
  int AddDocument(const std::string &caption, const std::string &file) override {
    docs.emplace_back(caption, file);
    // The index of the new document, which is the last one.
    return DocumentCount() - 1;
  }
  std::vector<std::pair<std::string, std::string>> docs;
};

TEST(ExcelRunOptions, AnOldXlsDocumentKeepsItsFileAndTheNewWorkbookGetsAnEntry) {
  FilesFixture f;
  TDocumentsGroup group;
  const std::string old = fs::FromNative(f.File("甲厂.xls"));
  group.AddDocument("甲厂.xls", old);
  testsupport::WriteFileBytes(f.File("甲厂.xls"), "old");
  runtime::TExcelFilesOptions chosen;
  chosen.ResourceTab = true;
  chosen.Group = &group;
  chosen.Folder = f.options.Folder;
  // The folder was copied into chosen beforehand, because this assignment replaces f.options as a
  // whole.
  f.options = reports::ExcelRunOptions(chosen);
  reports::TExcelFilesRun run;
  // 甲厂.xls and 甲厂.xlsx are different files, so the first run has nothing to overwrite and a
  // question here is a failure.
  run.AskOverwrite = [](const std::string &, bool &) {
    ADD_FAILURE() << "asked";
    return TOverwrite::No;
  };
  const auto files = run.Run(f.task, {f.units[0]}, {"ZB"}, f.options, nullptr);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::ToNative(files[0]), f.File("甲厂.xlsx"));
  ASSERT_EQ(group.docs.size(), 2u);
  EXPECT_EQ(group.docs[0].second, old);
  // The new entry is appended after the old one, with the extension in its caption and the path
  // the run returned.
  EXPECT_EQ(group.docs[1], std::make_pair(std::string("甲厂.xlsx"), files[0]));
  EXPECT_EQ(testsupport::ReadFileBytes(f.File("甲厂.xls")), "old");

  // The next run finds the new entry and asks before replacing its file.
  int asked = 0;
  run.AskOverwrite = [&asked](const std::string &shown, bool &) {
    EXPECT_EQ(shown, "甲厂.xlsx");
    ++asked;
    return TOverwrite::No;
  };
  // Answering No leaves the file out of the result and adds no third entry.
  EXPECT_TRUE(run.Run(f.task, {f.units[0]}, {"ZB"}, f.options, nullptr).empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(group.docs.size(), 2u);
}

} // namespace

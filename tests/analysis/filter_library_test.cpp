// The library of named filters: its text form written and read back
// (values that a plain line would change among them), blocks as hand
// editors leave them, an unclosed block, and the task's files: the older
// file converted once into the new one.
#include "analysis/filters/filter_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "common/files/file_texts.h"
#include "common/text/name_value_text.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/session/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TFilter2;
using analysis::TFilters2;

TFilter2 &AddFilter(TFilters2 &filters, const std::string &name, const std::string &group,
                    const std::string &zzexp, const std::string &hzexp, const std::string &rpf) {
  TFilter2 &filter = filters.AddNew(name, zzexp);
  filter.group = group;
  filter.hzexp = hzexp;
  filter.rpf = rpf;
  return filter;
}

TEST(FilterLibraryTest, TextFormWithAndWithoutCompiledForms) {
  TFilters2 filters;
  EXPECT_EQ(filters.FiltersText(true), "");
  AddFilter(filters, "大户", "税源\\重点", "FIX->B2>1000", "Lxyz", "UL");
  AddFilter(filters, "", "", "UL->B3=\"A\"", "", "FIX");
  EXPECT_EQ(filters.FiltersText(true),
            "<filters>\r\n"
            "<filter>\r\nname=大户\r\ngroup=税源\\重点\r\nzzexp=FIX->B2>1000\r\nhzexp=Lxyz\r\n"
            "rpf=UL\r\n</filter>\r\n"
            "<filter>\r\nname=\r\ngroup=\r\nzzexp=UL->B3=\"A\"\r\nhzexp=\r\nrpf=FIX\r\n"
            "</filter>\r\n"
            "</filters>");

  TFilters2 exported;
  exported.ParseFiltersText(filters.FiltersText(false));
  EXPECT_EQ(filters.FiltersText(false).find("hzexp="), std::string::npos);
  ASSERT_EQ(exported.Count(), 2);
  EXPECT_EQ(exported.Items(0).zzexp, "FIX->B2>1000");
  EXPECT_EQ(exported.Items(0).group, "税源\\重点");
  EXPECT_EQ(exported.Items(0).hzexp, "");
  EXPECT_EQ(exported.Items(1).zzexp, "UL->B3=\"A\"");
}

// Every value comes back as it was written, whatever it holds: a line
// break (even one that looks like a key or a closing tag), quotes, blanks
// at its ends, "=".
TEST(FilterLibraryTest, EveryValueReadsBackAsWritten) {
  const std::string values[] = {
      "FIX->B2>1\r\nname=别名", "a\r\n</filter>\r\n<filter>", "\"起头的引号", "  两端空格 ",
      "\t控制符\x01",           "UL->B2=\"甲\"\"乙\"",        "rpf=x=y",
  };
  for (const std::string &value : values) {
    TFilters2 filters;
    AddFilter(filters, value, value, value, value, value);
    AddFilter(filters, "next", "", "1=1", "", "UL");
    TFilters2 read;
    read.ParseFiltersText(filters.FiltersText(true));
    ASSERT_EQ(read.Count(), 2) << value;
    const TFilter2 &f = read.Items(0);
    EXPECT_EQ(f.name, value);
    EXPECT_EQ(f.group, value);
    EXPECT_EQ(f.zzexp, value);
    EXPECT_EQ(f.hzexp, value);
    EXPECT_EQ(f.rpf, value);
    EXPECT_EQ(read.Items(1).name, "next") << value;
  }
}

// A value ending in a lone lead byte would take the closing quote or the
// line break as its second half and swallow the next keys: saving refuses
// it with the filter named and leaves the file as it was.
TEST(FilterLibraryTest, AValueEndingInHalfACharacterIsNotSaved) {
  testsupport::TempDir dir;
  const std::string file = dir.file("Filter2.sys");
  std::filesystem::copy_file(
      std::string(SYS_SOURCE_DIR) +
          "/tests/analysis/fixtures/filter2_lead_byte_swallows_next_line.sys",
      file);
  const std::string before = common::LoadFileText(file);
  TFilters2 filters;
  filters.LoadFromFile(file);
  ASSERT_EQ(filters.Count(), 1);
  EXPECT_EQ(filters.Items(0).name, "a\rb\xB5");
  EXPECT_EQ(filters.Items(0).zzexp, "UL->B2=\"1\"");
  try {
    filters.SaveToFile(file, true);
    ADD_FAILURE() << "saved";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "过滤条件\"a\rb\xB5\"的name以不完整的汉字结尾，过滤条件没有保存。");
  }
  EXPECT_EQ(common::LoadFileText(file), before);

  for (const std::string &value : {std::string("甲\xB5"), std::string("\xB5")}) {
    TFilters2 one;
    AddFilter(one, "税源", "", "UL->B2>1", "", value);
    EXPECT_THROW(one.FiltersText(true), rtl::Exception) << value;
  }
  // Whole characters, and a lead byte with a byte after it, still save.
  TFilters2 whole;
  AddFilter(whole, "甲\xB5x", "", "UL->B2>1", "", "UL");
  TFilters2 read;
  read.ParseFiltersText(whole.FiltersText(true));
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Items(0).zzexp, "UL->B2>1");
}

TEST(FilterLibraryTest, HandWrittenBlocksDuplicatesAndAnUnclosedBlock) {
  TFilters2 filters;
  filters.ParseFiltersText("<filters>\r\n"
                           "<filter >\r\n  name = 甲 \r\nzzexp=A=B\r\n  group=g  \r\n</filter>\r\n"
                           "  <filter>\r\nname=skipped\r\n</filter>\r\n"
                           "<filter>\nname=甲\nzzexp=\"多\r\n行\"\n</filter>\n"
                           "<filter>\r\nname=AB\r\n</filter>\r\n</filters>");
  ASSERT_EQ(filters.Count(), 3);
  // " name = 甲 " does not begin with "name=": only trimmed keys count.
  EXPECT_EQ(filters.Items(0).name, "");
  EXPECT_EQ(filters.Items(0).zzexp, "A=B");
  EXPECT_EQ(filters.Items(0).group, "g");
  EXPECT_EQ(filters.Items(1).zzexp, "多\r\n行");
  EXPECT_EQ(filters.IndexOfName("甲"), 1);
  EXPECT_EQ(filters.IndexOfName("ab"), -1);
  filters.AddNew("甲", "");
  EXPECT_EQ(filters.IndexOfName("甲"), 1);
  TFilter2 *same = &filters.Items(0);
  filters.Delete(-1);
  EXPECT_EQ(filters.Count(), 4);
  EXPECT_EQ(filters.IndexOf(same), 0);

  try {
    filters.ParseFiltersText("<filter>\r\nname=一\r\n</filter>\r\n<filter>\r\nname=二\r\n");
    FAIL() << "an unclosed block must stop the reading";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, analysis::FilterBlockEofText);
  }
  ASSERT_EQ(filters.Count(), 1);
  EXPECT_EQ(filters.Items(0).name, "一");
}

// A task of one unit list, with its resource folder.
std::filesystem::path FilterTask(const testsupport::TempDir &dir) {
  samples::builder::BuiltTask built;
  built.name = "FILTERS";
  built.reports = {samples::builder::BuiltReport{
      "UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  built.units = {{"R", "总局", "", "9"}};
  built.periods = {"202401--"};
  const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), built);
  std::filesystem::create_directories(folder / "_Resource");
  return folder;
}

TEST(FilterLibraryTest, TheTaskConvertsItsOlderFileOnceAndSavesTheNewOne) {
  testsupport::TempDir dir;
  const std::filesystem::path folder = FilterTask(dir);

  std::string old;
  for (int i = 0; i < 2; ++i) {
    std::string exp, item;
    common::SetParamValue(exp, "zzexp", i ? "UL->B2=\"乙;丙\"" : "UL->B2<>\"\"");
    common::SetParamValue(exp, "hzexp", "");
    common::SetParamValue(item, "name", i ? "乙" : "甲");
    common::SetParamValue(item, "rpf", "UL");
    common::SetParamValue(item, "exp", exp);
    common::SetParamValue(old, "filter" + std::to_string(i), item);
  }
  common::SetParamValue(old, "filterCount", "2");
  std::ofstream(folder / "_Resource" / "Filter.sys", std::ios::binary) << old;

  analysis::InstallAnalysis();
  auto host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  TFilters2 &filters = analysis::TaskFilters(*host->task);
  ASSERT_EQ(filters.Count(), 2);
  EXPECT_EQ(filters.Items(1).name, "乙");
  EXPECT_EQ(filters.Items(1).zzexp, "UL->B2=\"乙;丙\"");
  EXPECT_EQ(filters.Items(1).group, "");
  const std::string newFile = host->task->Paths().Filter2Path();
  EXPECT_EQ(common::LoadFileText(newFile), filters.FiltersText(true));

  // The new file wins from now on; the older one stays where it was.
  filters.Delete(0);
  analysis::SaveTaskFilters(*host->task);
  host.reset();
  host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  ASSERT_EQ(analysis::TaskFilters(*host->task).Count(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "_Resource" / "Filter.sys"));

  try {
    TFilters2().SaveToFile(fs::FromNative((folder / "missing" / "f.sys").string()), true);
    FAIL() << "a file that cannot be made must be reported";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.rfind("can not create file :", 0), 0u) << e.Message;
  }
}

std::string DamageNote(taskmodel::TTask &task) {
  const auto *filters = dynamic_cast<analysis::TTaskFilters *>(
      task.Attachment(analysis::TTaskFilters::kAttachmentName));
  return filters ? filters->DamageNote() : "<none>";
}

// Damaged filter files cost only their own contents: a count far beyond
// the older file's entries makes no more filters than it holds, and a new
// file cut inside a block still opens the task with the filters before it,
// the damage named once.
TEST(FilterLibraryTest, DamagedFilesCostOnlyTheirOwnContents) {
  testsupport::TempDir dir;
  const std::filesystem::path folder = FilterTask(dir);
  analysis::InstallAnalysis();

  std::string old, item;
  common::SetParamValue(item, "name", "甲");
  common::SetParamValue(old, "filter0", item);
  common::SetParamValue(old, "filterCount", "2000000000");
  std::ofstream(folder / "_Resource" / "Filter.sys", std::ios::binary) << old;
  {
    testsupport::CalcTaskHost host(folder, nullptr);
    TFilters2 &filters = analysis::TaskFilters(*host.task);
    ASSERT_LT(filters.Count(), 10);
    EXPECT_EQ(filters.Items(0).name, "甲");
    EXPECT_EQ(DamageNote(*host.task), "");
  }

  const std::filesystem::path cut = folder / "_Resource" / "Filter2.sys";
  std::ofstream(cut, std::ios::binary)
      << "<filters>\r\n<filter>\r\nname=一\r\nzzexp=UL->B2<>\"\"\r\n</filter>\r\n"
         "<filter>\r\nname=二\r\n";
  testsupport::CalcTaskHost host(folder, nullptr);
  TFilters2 &filters = analysis::TaskFilters(*host.task);
  ASSERT_EQ(filters.Count(), 1);
  EXPECT_EQ(filters.Items(0).name, "一");
  EXPECT_EQ(DamageNote(*host.task),
            analysis::FilterFileDamagedText(host.task->Paths().Filter2Path(), 1));
}

// The runtime opens a task whose filter file is cut inside a block and
// says so once, in one box.
TEST(FilterLibraryTest, TheRuntimeNamesADamagedFilterFileOnceOnOpening) {
  testsupport::EnsureApplication("analysis_tests");
  analysis::InstallAnalysis();
  analysis::forms::InstallAnalysisCommands();
  testsupport::TempDir dir;
  const std::filesystem::path folder =
      samples::builder::BuildTask(dir.path(), samples::builder::DemoTask());
  std::filesystem::create_directories(folder / "_Resource");
  std::ofstream(folder / "_Resource" / "Filter2.sys", std::ios::binary)
      << "<filters>\r\n<filter>\r\nname=一\r\n</filter>\r\n<filter>\r\nname=二\r\n";
  QWidget frame;
  runtime::TOstrelSession session;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(
      [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Ok)->click(); });
  session.Open(folder.string(), &frame);
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]),
            analysis::FilterFileDamagedText(session.Task().Paths().Filter2Path(), 1));
  EXPECT_EQ(analysis::TaskFilters(session.Task()).Count(), 1);
  session.Close();
}

} // namespace

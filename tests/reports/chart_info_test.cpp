/*
 * Tests chart definitions, their .cht files and the list of charts a task keeps. The ChartFile
 * tests write and read TChatInfo and compare values, raw bytes or what Python's configparser makes
 * of the file. The ChartInfo test covers list splitting and lookups in memory. The TaskCharts
 * tests work on a task's _Chart folder and check that the list and the files agree after opening,
 * adding, renaming and deleting.
 */
#include "reports/charts/chart_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "reports/charts/chart_list.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A definition with every field away from its default.
reports::TChatInfo ChartInfoFullDefinition() {
  // Name stays empty here: it is not part of the file text but is taken from the file name on
  // loading.
  reports::TChatInfo c;
  c.Rpf = "ZB";
  c.Olap = "动态分析";
  c.Title = "收支情况";
  c.LeftMargin = 1;
  c.TopMargin = 2;
  c.RightMargin = 3;
  c.BottomMargin = 4;
  c.TitleFont = {"黑体", 20, 0x0000FF, 1};
  c.Is3d = true;
  c.ShowMark = false;
  c.LegendStyle = 5;
  c.XMarkStyle = 4;
  c.NoMarkFrame = true;
  c.BkColor = 0xC0C0C0;
  c.Legendposx = 33;
  c.Legendposy = 44;
  c.LegendFont = {"楷体", 11, 0x00FF00, 2};
  c.LeftAxis_Text = "万元";
  c.BottomAxis_Text = "项目";
  c.AutomaticMaximum = false;
  c.AutomaticMinimum = false;
  c.Automatic = false;
  c.Maximum = 1.5;
  c.Minimum = -0.25;
  c.Increment = 0.05;
  c.fillpattern = true;
  c.LeftAxis_font = {"Arial", 8, 0xFF0000, 4};
  c.BottomAxis_Font = {"Tahoma", 7, 0x123456, 8};
  c.MarkFont = {"宋体", 12, 0x654321, 3};
  c.AddSerie({reports::ssPie, 1, "收入|支出|", "ZB->A1|ZB->A2|", "一月", 40, 0});
  c.AddSerie({reports::ssPointLine, 0, "甲|", "%JS%|", "二月", 0, 3});
  return c;
}

TEST(ChartFile, EveryKeySurvivesARoundTripAndPythonReadsTheFileInGbk) {
  testsupport::TempDir dir;
  // The _Chart folder does not exist yet; SaveToFile has to create it.
  const std::string path = fs::FromNative(dir.file("_Chart")) + "\\Mixed Case.cht";
  const reports::TChatInfo saved = ChartInfoFullDefinition();
  saved.SaveToFile(path);

  reports::TChatInfo read;
  read.LoadFromFile(path);
  EXPECT_EQ(read.Name, "Mixed Case");
  // Loading set the name from the file name, while the saved definition has none, so it is cleared
  // before the two are compared.
  read.Name.clear();
  EXPECT_EQ(read, saved);
  EXPECT_EQ(read.FileText(), saved.FileText());

  const std::string native = dir.file("_Chart/Mixed Case.cht");
  // Interpolation is switched off because configparser would treat the % signs of %JS% as its own
  // syntax. With optionxform=str the keys have to match in their exact spelling.
  const std::string facts = gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() +
      " -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
      "c.optionxform=str; c.read(sys.argv[1], encoding='gbk'); i=c['ChartInfo']; "
      "print(i['Title'], i['TitleFontName'], i['MarkFontFontStyle'], i['Increment'], "
      "i['SeryCount'], c['SeryInfo1']['zbNames'], sep='|')\" '" +
      native + "'"));
  // The last bar belongs to the value of zbNames, "%JS%|"; the others are the separators of print.
  EXPECT_EQ(facts, "收支情况|黑体|3|0.05|2|%JS%|\n");
}

TEST(ChartFile, NumbersReadBackExactAndReadingCreatesNoFolder) {
  // Found by fuzzing: a maximum that 15 digits give back as another number.
  testsupport::TempDir dir;
  const std::string fixture =
      ReadFileBytes(SYS_SOURCE_DIR "/tests/reports/fixtures/chart_float_digits.cht");
  WriteFileBytes(dir.file("a.cht"), fixture);
  reports::TChatInfo read;
  read.LoadFromFile(fs::FromNative(dir.file("a.cht")));
  // This sum is 0.30000000000000004 as a double. Written with 15 digits it would come back as 0.3,
  // a different number.
  EXPECT_EQ(read.Maximum, 0.1 + 0.2);
  read.Minimum = -1.0 / 3;
  const std::string saved = fs::FromNative(dir.file("b.cht"));
  read.SaveToFile(saved);
  reports::TChatInfo again;
  again.LoadFromFile(saved);
  // Loading named the second chart b after its file, so the name is made equal before the
  // comparison.
  again.Name = read.Name;
  EXPECT_EQ(again, read);
  // Digits as many as the number needs: a number 15 give exactly keeps
  // its usual text.
  const std::string bytes = ReadFileBytes(dir.file("b.cht"));
  for (const char *line :
       {"Maximum=0.30000000000000004\r\n", "Minimum=-0.3333333333333333\r\n", "Increment=0.1\r\n"})
    EXPECT_NE(bytes.find(line), std::string::npos) << line;

  reports::TChatInfo none;
  // Neither the file nor its folder exists. Loading falls back to the defaults and must not create
  // the folder on the way.
  none.LoadFromFile(fs::FromNative(dir.file("_Chart")) + "\\x.cht");
  EXPECT_FALSE(std::filesystem::exists(dir.file("_Chart")));
  EXPECT_EQ(none.Title, "统计图");
}

TEST(ChartFile, MissingOrDamagedFilesLoadWithTheDefaults) {
  testsupport::TempDir dir;
  // The binary case passes its length explicitly, because its first byte is zero and would
  // otherwise end the string.
  struct Case {
    const char *name;
    std::string bytes; // "-": no file
    int series;
    std::string title;
  } cases[] = {
      {"missing", "-", 0, "统计图"},
      {"empty", "", 0, "统计图"},
      {"binary", std::string("\0\xFF[\x01\r\n=\x80\x80", 10), 0, "统计图"},
      {"count beyond sections",
       "[ChartInfo]\r\nSeryCount=2147483647\r\n[SeryInfo0]\r\nTitle=A\r\n[SeryInfo1]\r\nStyle="
       "x\r\n",
       2, "统计图"},
      {"count not a number", "[ChartInfo]\r\nSeryCount=abc\r\n[SeryInfo0]\r\nTitle=A\r\n", 0,
       "统计图"},
      {"negative count", "[ChartInfo]\r\nSeryCount=-5\r\nTitle=T\r\n", 0, "T"},
      {"gap in sections",
       "[ChartInfo]\r\nSeryCount=3\r\n[SeryInfo0]\r\nTitle=A\r\n[SeryInfo2]\r\nTitle=C\r\n", 1,
       "统计图"},
  };
  for (const Case &c : cases) {
    const std::string native = dir.file(std::string(c.name) + ".cht");
    if (c.bytes != "-")
      WriteFileBytes(native, c.bytes);
    reports::TChatInfo chart;
    chart.LoadFromFile(fs::FromNative(native));
    // SeryCount is an upper limit, and reading stops at the first section that is missing. A count
    // of 2147483647 with two sections gives 2 series; a count of 3 with sections 0 and 2 gives 1.
    // A count that is negative or no number gives none.
    EXPECT_EQ(chart.SeriesCount(), c.series) << c.name;
    EXPECT_EQ(chart.Title, c.title) << c.name;
    EXPECT_EQ(chart.Name, c.name) << c.name;
    EXPECT_TRUE(chart.ShowMark) << c.name;
    EXPECT_EQ(chart.LegendStyle, 2) << c.name;
    EXPECT_EQ(chart.TitleFont, (reports::TChartFont{"宋体", 18, 0, 0})) << c.name;
    // A style that is no number, such as "x", reads as 0, and so does one that is absent.
    for (const reports::TSeryInfo &serie : chart.Series)
      EXPECT_EQ(serie.Style, 0) << c.name;
  }
}

TEST(ChartFile, DeletedSeriesLeaveNoSectionsBehind) {
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("a.cht"));
  reports::TChatInfo chart;
  for (const char *title : {"A", "B", "C", "D", "E"})
    chart.AddSerie({0, 0, "", "", title, 0, 0});
  chart.SaveToFile(path);
  chart.DeleteSerie(1);
  // Indexes shift after the first deletion: without B the list is A, C, D, E, so index 3 is now E.
  chart.DeleteSerie(3);
  chart.SaveToFile(path);
  const std::string bytes = ReadFileBytes(dir.file("a.cht"));
  // The first save wrote sections 0 to 4 to this same file. Three series need 0 to 2, so a section
  // 3 would be a leftover of that save.
  EXPECT_EQ(bytes.find("[SeryInfo3]"), std::string::npos);
  reports::TChatInfo read;
  read.LoadFromFile(path);
  EXPECT_EQ(read.SerieNames(), (std::vector<std::string>{"A", "C", "D"}));
}

TEST(ChartInfo, ListsSeriesLookupsAndTheLongestLabel) {
  // A closing bar ends the last item and adds no empty one, while an empty item between two bars
  // is kept. In the last case 0x7C, the code of the bar, is the second byte of a GBK character, so
  // the text must be split by characters and not by bytes.
  struct Case {
    const char *text;
    std::vector<std::string> items;
  } cases[] = {{"A1|B2|", {"A1", "B2"}},
               {"A1", {"A1"}},
               {"", {}},
               {"A||B|", {"A", "", "B"}},
               {"\xB1\x7C|x|", {"\xB1\x7C", "x"}}};
  for (const Case &c : cases)
    EXPECT_EQ(reports::SplitChartList(c.text), c.items) << c.text;

  reports::TChatInfo chart;
  chart.AddSerie({0, 0, "ab|长标签|cd|", "", "ABC", 0, 0});
  // 同长度 is as long as 长标签 of the first series; on a tie the earlier label wins.
  chart.AddSerie({0, 0, "四字|同长度|x|", "", "abc", 0, 0});
  // Case is ignored and the first hit counts, so the answer is 0 although series 1 has the exact
  // spelling.
  EXPECT_EQ(chart.IndexOfSerie("abc"), 0);
  EXPECT_EQ(chart.IndexOfSerie("none"), -1);
  EXPECT_EQ(chart.SeriesText(), "长标签");
}

TEST(TaskCharts, NamesKeepTheFilesSpellingAndIgnoreCase) {
  exchangetest::AccessSession session(exchangetest::AccessTask());
  const std::filesystem::path chartFolder = session.folder / "_Chart";
  WriteFileBytes(chartFolder / "abc.cht", "[ChartInfo]\r\nTitle=lower\r\n");
  WriteFileBytes(chartFolder / "ABC.cht", "[ChartInfo]\r\nTitle=upper\r\n");
  WriteFileBytes(chartFolder / "Mixed.cht", "[ChartInfo]\r\nTitle=mixed\r\n");
  WriteFileBytes(chartFolder / "notes.txt", "");
  session.Open();
  reports::TTaskCharts &charts = reports::TaskCharts(*session.task);
  // abc.cht and ABC.cht count as one chart, Mixed.cht is the second, and notes.txt is passed over.
  ASSERT_EQ(charts.Count(), 2);
  ASSERT_NE(charts.Find("MIXED"), nullptr);
  EXPECT_EQ(charts.Find("MIXED")->Name, "Mixed");
  ASSERT_NE(charts.Find("abc"), nullptr);
  EXPECT_EQ(charts.Find("Abc"), charts.Find("ABC"));

  // Reopening lists every chart once.
  session.task->Reload(session.task->TaskFile);
  EXPECT_EQ(reports::TaskCharts(*session.task).Count(), 2);
}

TEST(TaskCharts, SavingRenamingAndDeletingKeepFilesAndListInStep) {
  exchangetest::AccessSession session(exchangetest::AccessTask());
  reports::TTaskCharts &charts = reports::TaskCharts(*session.task);
  EXPECT_EQ(charts.ProposedChartName(), "统计图");
  for (const char *name : {"统计图", "统计图1"}) {
    auto chart = std::make_unique<reports::TChatInfo>();
    chart->Name = name;
    charts.AddChart(std::move(chart));
  }
  // The plain name and the one with 1 are taken, so the proposal moves on to 2.
  EXPECT_EQ(charts.ProposedChartName(), "统计图2");
  EXPECT_TRUE(fs::FileExists(charts.ChartFile("统计图1")));

  // self is the index of the chart being renamed, or -1 for a new one. A chart may keep its own
  // name, and a name already taken is refused with a different text in the two situations.
  struct NameCase {
    std::string name;
    int self;
    std::string refusal;
  } names[] = {{"a/b", -1, "a/b不合法,名称中不能包含以下字符\r\n/\\:*?\"<>|!"},
               {"", 0, reports::BadChartNameText("")},
               {"统计图1", -1, "此统计图已经存在！"},
               {"统计图1", 0, "统计图:\"统计图1\"已存在!"},
               {"统计图", 0, ""},
               {"新图", 0, ""}};
  for (const NameCase &c : names)
    EXPECT_EQ(charts.CheckNewChartName(c.name, c.self), c.refusal) << c.name;

  // The title changes in memory alone; the rename then writes the current definition under the new
  // name, which is how the change reaches the file.
  charts.At(0).Title = "改过";
  charts.RenameChart(0, "新图");
  EXPECT_FALSE(fs::FileExists(charts.ChartFile("统计图")));
  reports::TChatInfo read;
  read.LoadFromFile(charts.ChartFile("新图"));
  EXPECT_EQ(read.Title, "改过");
  charts.At(0).Title = "再改";
  charts.RenameChart(0, "新图"); // its own name: the file is written again
  read.LoadFromFile(charts.ChartFile("新图"));
  EXPECT_EQ(read.Title, "再改");
  charts.RenameChart(0, "NEW");
  charts.RenameChart(0, "New"); // only the spelling changes
  // On a file system that tells case apart, NEW.cht and New.cht are two files, so the spelling on
  // disk has to be checked as well as the list.
  EXPECT_EQ(fs::ListDir(charts.Folder(), "*.cht")->at(0).name, "New.cht");

  // Deletion finds the chart whatever the case of the name, and removes the file spelled New.
  charts.DeleteChart("new");
  EXPECT_FALSE(fs::FileExists(charts.ChartFile("New")));
  EXPECT_EQ(charts.Count(), 1);
}

} // namespace

// Chart definitions and their files "_Chart\<name>.cht" in the task folder.
//
// A chart file is GBK INI text: section "ChartInfo" with the definition's
// keys (fonts as four keys each under a prefix: <prefix>FontName, FontSize,
// FontColor, FontStyle with bits 1 bold, 2 italic, 4 underline, 8 strike-out)
// and `SeryCount`; sections "SeryInfo0", "SeryInfo1", ... one per series.
// Booleans are "1"/"0" (read as any non-zero integer), floats decimal text,
// colours 0x00BBGGRR integers.
//
// Saving writes the whole file afresh (temporary file renamed over the old
// one), so a failed save leaves the old file and no stale series section
// outlives a deleted series. Reading never fails: a missing, empty or
// damaged file gives the defaults, values that are not numbers read as the
// key's default, and `SeryCount` is bounded by the series sections present.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

struct TChartFont {
  std::string Name = "宋体";
  int Size = 9;
  std::uint32_t Color = 0; // 0x00BBGGRR
  int Style = 0;           // 1 bold, 2 italic, 4 underline, 8 strike-out
  bool operator==(const TChartFont &) const = default;
};

enum TSeryStyle : int {
  ssBar = 0,
  ssPie = 1,
  ssLine = 2,
  ssFastLine = 3,
  ssPointLine = 4,
  ssArea = 5,
  ssHorizBar = 6,
};

struct TSeryInfo {
  int Style = ssBar;
  int PieMarkStype = 0;   // 0 values, 1 percentages
  std::string zbCaptions; // point labels, each followed by "|"
  std::string zbNames;    // indicators, each followed by "|"
  std::string Title;
  int ExplodeBiggest = 0; // percent of the radius
  int penstyle = 0;       // 0 solid ... 6 inside-frame
  bool operator==(const TSeryInfo &) const = default;
};

// The pieces of a "|" list: a trailing "|" gives no empty piece, an empty
// text none, two adjacent separators an empty piece between them.
std::vector<std::string> SplitChartList(std::string_view text);
std::string JoinChartList(const std::vector<std::string> &items);

class TChatInfo {
public:
  std::string Name;
  std::string Rpf;
  std::string Title;
  int LeftMargin = 5, TopMargin = 5, RightMargin = 5, BottomMargin = 5;
  TChartFont TitleFont{"宋体", 18, 0, 0};
  bool Is3d = false;
  bool ShowMark = true;
  int LegendStyle = 2; // 0 hidden, 1 left, 2 right, 3 top, 4 bottom, 5 custom
  int XMarkStyle = 0;  // 0 flat, 1 vertical, 2 hidden, 3/4/5 slanted 15/45/75
  bool NoMarkFrame = false;
  std::uint32_t BkColor = 0xFFFFFF;
  std::string Olap;
  std::vector<TSeryInfo> Series;
  int Legendposx = 0, Legendposy = 0;
  TChartFont LegendFont{"宋体", 10, 0, 0};
  std::string LeftAxis_Text, BottomAxis_Text;
  bool AutomaticMaximum = true, AutomaticMinimum = true, Automatic = true;
  double Maximum = 0, Minimum = 0, Increment = 0;
  bool fillpattern = false;
  TChartFont LeftAxis_font{"宋体", 9, 0, 0};
  TChartFont BottomAxis_Font{"宋体", 9, 0, 0};
  TChartFont MarkFont;

  void AddSerie(const TSeryInfo &serie) { Series.push_back(serie); }
  TSeryInfo &SerieAt(int i) { return Series.at(static_cast<std::size_t>(i)); }
  void DeleteSerie(int i);
  int SeriesCount() const { return static_cast<int>(Series.size()); }
  // First series titled so, ignoring ASCII case; -1 when none.
  int IndexOfSerie(std::string_view title) const;
  std::vector<std::string> SerieNames() const;
  // The longest point label of all series (bytes; the first of equals).
  std::string SeriesText() const;

  // Name becomes the file name without ".cht", spelled as the file is.
  void LoadFromFile(const std::string &path);
  // Raises rtl::Exception when the file cannot be written; the old file
  // then stays as it was.
  void SaveToFile(const std::string &path) const;
  // The file's bytes as SaveToFile writes them.
  std::string FileText() const;

  bool operator==(const TChatInfo &) const = default;
};

// Largest series count a chart file is read with, whatever it says.
inline constexpr int kMaxChartSeries = 1000;

} // namespace reports

/*
 * Converts chart definitions to and from INI text and keeps the helpers for their series and "|"
 * lists. On saving, FileText builds the whole text in memory through TChartFileWriter and
 * SaveToFile puts it in place of the old file. LoadFromFile reads the same sections and keys back,
 * with a default for each, so a key added or renamed on one side needs the same change on the
 * other. Labels and indicators stay joined strings inside a series; SplitChartList and
 * JoinChartList convert them to pieces and back.
 */
#include "reports/charts/chart_info.h"

#include <algorithm>
#include <cmath>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"

namespace reports {

namespace {

constexpr const char *kChartSection = "ChartInfo";

// FileText and LoadFromFile both take the section name from here, so the numbering from 0 agrees:
// series 2 is "SeryInfo2".
std::string SerySection(int i) {
  return "SeryInfo" + std::to_string(i);
}

// Keys are one line each: a value never carries a line break.
std::string ChartFileValue(std::string_view value) {
  std::string out(value);
  // Each break character is replaced by itself, so "\r\n" becomes two spaces. Left in, the rest of
  // the value would be read as a line of its own.
  std::replace(out.begin(), out.end(), '\r', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The fewest significant digits from 15 up that read back as the very
// same number: the usual text where it is exact, 17 digits at most.
std::string ExactNumberText(double value) {
  // 0.1 already reads back at 15 digits and stays "0.1"; the sum 0.1 + 0.2 fails at 15 and 16 and
  // gets its 17 digits below, which are enough for any double.
  for (int digits = 15; digits < 17; ++digits) {
    std::string text = rtl::FloatToStrF(value, rtl::ffGeneral, digits, 0);
    double back = 0;
    // A NaN never equals itself, so the read-back test cannot serve for values that are not
    // finite; they return at once.
    if (!std::isfinite(value) || (rtl::TryStrToFloat(text, back) && back == value))
      return text;
  }
  return rtl::FloatToStrF(value, rtl::ffGeneral, 17, 0);
}

// Collects the file text in call order, so Section must come before the keys that belong to it.
// Int, Bool, Float and Font all end in Text, which gives each value the same line-break treatment.
class TChartFileWriter {
public:
  void Section(const std::string &name) { text_ += "[" + name + "]\r\n"; }
  void Text(const char *key, std::string_view value) {
    text_ += key;
    text_ += '=';
    text_ += ChartFileValue(value);
    text_ += "\r\n";
  }
  void Int(const char *key, long long value) { Text(key, std::to_string(value)); }
  void Bool(const char *key, bool value) { Text(key, value ? "1" : "0"); }
  void Float(const char *key, double value) { Text(key, ExactNumberText(value)); }
  void Font(const std::string &prefix, const TChartFont &font) {
    Text((prefix + "FontName").c_str(), font.Name);
    Int((prefix + "FontSize").c_str(), font.Size);
    // Written as a signed 32-bit number because ReadChartFont reads it with ReadInteger:
    // 0xFF000000 is stored as -16777216, and the cast back on reading restores the same bits.
    Int((prefix + "FontColor").c_str(), static_cast<std::int32_t>(font.Color));
    Int((prefix + "FontStyle").c_str(), font.Style);
  }
  const std::string &Bytes() const { return text_; }

private:
  std::string text_;
};

// The font passed in supplies the defaults: a missing key leaves its field as it was. The style is
// cut to its four known bits, so 19 reads as 3, bold and italic.
void ReadChartFont(rtl::TIniFile &ini, const std::string &prefix, TChartFont &font) {
  font.Name = ini.ReadString(kChartSection, prefix + "FontName", font.Name);
  font.Size = ini.ReadInteger(kChartSection, prefix + "FontSize", font.Size);
  font.Color = static_cast<std::uint32_t>(
      ini.ReadInteger(kChartSection, prefix + "FontColor", static_cast<int>(font.Color)));
  font.Style = ini.ReadInteger(kChartSection, prefix + "FontStyle", font.Style) & 0xF;
}

} // namespace

std::vector<std::string> SplitChartList(std::string_view text) {
  std::vector<std::string> items = common::SplitToArray(text, "|");
  // Drops just one empty piece, the one after the closing separator: "a||" still gives "a" and an
  // empty piece.
  if (!items.empty() && items.back().empty())
    items.pop_back();
  return items;
}

// The separator follows every piece, the last included, so a final empty piece survives the way
// back through SplitChartList. A piece must not contain "|" itself, or it comes back as two.
std::string JoinChartList(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &item : items)
    out += item + "|";
  return out;
}

// An index out of range is ignored. The series behind the deleted one move down by one, so indexes
// and references held to them no longer fit.
void TChatInfo::DeleteSerie(int i) {
  if (i >= 0 && i < SeriesCount())
    Series.erase(Series.begin() + i);
}

int TChatInfo::IndexOfSerie(std::string_view title) const {
  for (int i = 0; i < SeriesCount(); ++i)
    if (gbk::SameText(Series[static_cast<std::size_t>(i)].Title, title))
      return i;
  return -1;
}

std::vector<std::string> TChatInfo::SerieNames() const {
  std::vector<std::string> names;
  for (const TSeryInfo &serie : Series)
    names.push_back(serie.Title);
  return names;
}

std::string TChatInfo::SeriesText() const {
  std::string longest;
  for (const TSeryInfo &serie : Series)
    for (const std::string &label : SplitChartList(serie.zbCaptions))
      if (label.size() > longest.size())
        longest = label;
  return longest;
}

// Name is not among the keys: the file name carries it, and LoadFromFile takes it from there.
std::string TChatInfo::FileText() const {
  TChartFileWriter w;
  w.Section(kChartSection);
  w.Text("Rpf", Rpf);
  w.Text("Olap", Olap);
  w.Text("Title", Title);
  w.Font("Title", TitleFont);
  w.Int("bkColor", static_cast<std::int32_t>(BkColor));
  w.Int("LeftMargin", LeftMargin);
  w.Int("RightMargin", RightMargin);
  w.Int("TopMargin", TopMargin);
  w.Int("BottomMargin", BottomMargin);
  w.Int("XMarkStyle", XMarkStyle);
  w.Int("LegendStyle", LegendStyle);
  w.Bool("Is3d", Is3d);
  w.Bool("NoMarkFrame", NoMarkFrame);
  w.Bool("ShowMark", ShowMark);
  w.Int("Legendposx", Legendposx);
  w.Int("Legendposy", Legendposy);
  w.Font("Legend", LegendFont);
  w.Text("LeftAxis_Text", LeftAxis_Text);
  w.Text("BottomAxis_Text", BottomAxis_Text);
  w.Bool("AutomaticMaximum", AutomaticMaximum);
  w.Bool("AutomaticMinimum", AutomaticMinimum);
  w.Bool("Automatic", Automatic);
  w.Bool("fillpattern", fillpattern);
  w.Float("Maximum", Maximum);
  w.Float("Minimum", Minimum);
  w.Float("Increment", Increment);
  w.Font("LeftAxis_font", LeftAxis_font);
  w.Font("BottomAxis_Font", BottomAxis_Font);
  w.Font("MarkFont", MarkFont);
  // The count and the sections below come from the same list, so the sections run from 0 to the
  // count less one without a gap, as the reader expects.
  w.Int("SeryCount", SeriesCount());
  for (int i = 0; i < SeriesCount(); ++i) {
    const TSeryInfo &serie = Series[static_cast<std::size_t>(i)];
    w.Section(SerySection(i));
    w.Int("Style", serie.Style);
    w.Int("PieMarkStype", serie.PieMarkStype);
    w.Int("ExplodeBiggest", serie.ExplodeBiggest);
    w.Text("zbCaptions", serie.zbCaptions);
    w.Text("zbNames", serie.zbNames);
    w.Text("Title", serie.Title);
    w.Int("penstyle", serie.penstyle);
  }
  return w.Bytes();
}

void TChatInfo::SaveToFile(const std::string &path) const {
  // The folder may not exist yet when the first chart is saved.
  fs::ForceDirectories(common::ExtractFilePath(path));
  fs::ReplaceFile(path, FileText());
}

void TChatInfo::LoadFromFile(const std::string &path) {
  // Reading creates nothing: a missing folder or file reads as the defaults.
  const std::string fileName = common::ExtractFileName(path);
  // Cuts the last four characters whatever they are, so the caller must pass a ".cht" file:
  // "Sales.cht" gives "Sales". A file named just ".cht" gives an empty name, which
  // TTaskCharts::Load passes over.
  Name = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : fileName;
  rtl::TIniFile ini(path);
  ini.KeepFirstReading();
  // An untouched definition lends the margins their defaults, so a reload does not fall back on
  // margins this object held before.
  const TChatInfo fresh;
  Rpf = ini.ReadString(kChartSection, "Rpf", "");
  Olap = ini.ReadString(kChartSection, "Olap", "");
  Title = ini.ReadString(kChartSection, "Title", "统计图");
  ReadChartFont(ini, "Title", TitleFont);
  Is3d = ini.ReadBool(kChartSection, "Is3d", false);
  NoMarkFrame = ini.ReadBool(kChartSection, "NoMarkFrame", false);
  ShowMark = ini.ReadBool(kChartSection, "ShowMark", true);
  XMarkStyle = ini.ReadInteger(kChartSection, "XMarkStyle", 0);
  LegendStyle = ini.ReadInteger(kChartSection, "LegendStyle", 2);
  BkColor = static_cast<std::uint32_t>(ini.ReadInteger(kChartSection, "bkColor", 0xFFFFFF));
  LeftMargin = ini.ReadInteger(kChartSection, "LeftMargin", fresh.LeftMargin);
  RightMargin = ini.ReadInteger(kChartSection, "RightMargin", fresh.RightMargin);
  TopMargin = ini.ReadInteger(kChartSection, "TopMargin", fresh.TopMargin);
  BottomMargin = ini.ReadInteger(kChartSection, "BottomMargin", fresh.BottomMargin);
  Legendposx = ini.ReadInteger(kChartSection, "Legendposx", Legendposx);
  Legendposy = ini.ReadInteger(kChartSection, "Legendposy", Legendposy);
  ReadChartFont(ini, "Legend", LegendFont);
  LeftAxis_Text = ini.ReadString(kChartSection, "LeftAxis_Text", LeftAxis_Text);
  BottomAxis_Text = ini.ReadString(kChartSection, "BottomAxis_Text", BottomAxis_Text);
  AutomaticMaximum = ini.ReadBool(kChartSection, "AutomaticMaximum", AutomaticMaximum);
  AutomaticMinimum = ini.ReadBool(kChartSection, "AutomaticMinimum", AutomaticMinimum);
  Automatic = ini.ReadBool(kChartSection, "Automatic", Automatic);
  fillpattern = ini.ReadBool(kChartSection, "fillpattern", fillpattern);
  Maximum = ini.ReadFloat(kChartSection, "Maximum", Maximum);
  Minimum = ini.ReadFloat(kChartSection, "Minimum", Minimum);
  Increment = ini.ReadFloat(kChartSection, "Increment", Increment);
  ReadChartFont(ini, "LeftAxis_font", LeftAxis_font);
  ReadChartFont(ini, "BottomAxis_Font", BottomAxis_Font);
  ReadChartFont(ini, "MarkFont", MarkFont);

  // The count is trusted only as far as the file holds the sections.
  const int count = std::clamp(ini.ReadInteger(kChartSection, "SeryCount", 0), 0, kMaxChartSeries);
  // Loading replaces the series and does not append. The count now lies between 0 and
  // kMaxChartSeries: -4 became 0, and 5000 became 1000.
  Series.clear();
  for (int i = 0; i < count; ++i) {
    const std::string section = SerySection(i);
    // Reading ends at the first gap: with a count of 5 and sections 0, 1 and 3, two series are
    // loaded and section 3 is not reached.
    if (!ini.SectionExists(section))
      break;
    TSeryInfo serie;
    serie.Style = ini.ReadInteger(section, "Style", 0);
    serie.ExplodeBiggest = ini.ReadInteger(section, "ExplodeBiggest", 0);
    serie.PieMarkStype = ini.ReadInteger(section, "PieMarkStype", 0);
    serie.zbCaptions = ini.ReadString(section, "zbCaptions", "");
    serie.zbNames = ini.ReadString(section, "zbNames", "");
    serie.Title = ini.ReadString(section, "Title", "");
    serie.penstyle = ini.ReadInteger(section, "penstyle", 0);
    Series.push_back(serie);
  }
}

} // namespace reports

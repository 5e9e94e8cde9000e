// How cells look: the colour scheme of a report's cells ("表元配色方案")
// and the border editor of one cell ("编辑边框"). Both rules live in
// classes without widgets (TColorSchemeRules, TBorderEditRules); the
// dialogs only show and forward.
//
// Colours are colour words 0x00BBGGRR; words with the high bit set are the
// platform's system colours (button face, tooltip background), kept as
// words so that the report file stores them as it always did.
#pragma once

#include <QColor>
#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

#include "taskmodel/reports/report.h"

class QComboBox;
class QPushButton;

namespace sheet {

inline constexpr std::int32_t kButtonFaceColorWord = static_cast<std::int32_t>(0x8000000F);
inline constexpr std::int32_t kInfoBackColorWord = static_cast<std::int32_t>(0x80000018);
// The resolved colour of a colour word (system colours from the palette).
QColor ColorOfWord(std::int32_t word);

// A report's colour plan: nine colour words, the data-cell and the
// fixed-cell scheme index (3: every cell keeps its own colour).
struct TColorPlan {
  std::array<std::int32_t, 9> Colors{};
  std::uint8_t DataScheme = 0;
  std::uint8_t FixedScheme = 0;
  bool operator==(const TColorPlan &) const = default;
};
TColorPlan ColorPlanOf(const taskmodel::TReport &report);
void StoreColorPlan(taskmodel::TReport &report, const TColorPlan &plan);

class TColorSchemeRules {
public:
  enum { dsBright, dsBasicBright, dsWhite, dsCustom };
  enum { fs3D, fs2D, fsYellow, fsCustom };
  // Data samples: colours 1 and 2 (shown from 2), 3, 4 and 5.
  static constexpr int kDataSamples = 4;

  // Takes the plan's indexes and colours, then runs both choice rules.
  void Load(const TColorPlan &plan);
  int DataScheme() const { return data_; }
  int FixedScheme() const { return fixed_; }
  void ChooseDataScheme(int index);
  void ChooseFixedScheme(int index);
  std::int32_t DataSample(int sample) const {
    return samples_.at(static_cast<std::size_t>(sample));
  }
  std::int32_t FixedColor() const { return fixedColor_; }
  // A double-click chooses a sample's colour only in the custom schemes.
  bool SetDataSample(int sample, std::int32_t color);
  bool SetFixedColor(std::int32_t color);
  // The formula sample shows the tooltip colour, else yellow hatched.
  bool FormulaSampleIsTooltip() const { return data_ == dsBasicBright; }
  // Writes the indexes and colours 1 to 5 and 9; 6 to 8 stay.
  void Store(TColorPlan &plan) const;

private:
  int data_ = dsBright;
  int fixed_ = fs3D;
  // An index the lists cannot show is written back as it was read.
  std::uint8_t storedData_ = 0, storedFixed_ = 0;
  std::array<std::int32_t, kDataSamples> samples_{};
  std::int32_t fixedColor_ = 0;
};

// --- Borders --------------------------------------------------------------------------------

// Width and pen style of the styles 0 to 9 (8 a double line, 9 no line).
struct TBorderStyle {
  std::uint8_t Width;
  std::uint8_t Pen;
};
inline constexpr int kOfferedBorderStyles = 9;
inline constexpr int kDoubleBorderStyle = 8;
inline constexpr std::uint8_t kInsideFramePen = 6;
TBorderStyle BorderStyleAt(int index);
// The style index a stored border reads back as. A double line is known
// by its inside-frame pen, which is how the editor stores it.
int BorderStyleIndex(const taskmodel::TLineRecord &line);

// One cell's borders while they are edited: the grid position they belong
// to, a changed flag and a record per side (left, top, right, bottom).
struct TBorderDef {
  const taskmodel::TReport *Report = nullptr;
  int Row = 0;
  int Col = 0;
  std::array<bool, 4> Changed{};
  std::array<taskmodel::TLineRecord, 4> Borders{};
};
TBorderDef BorderDefOf(const taskmodel::TMainCell &cell);
// Bit 0 left, 1 top, 2 right, 3 bottom, as ApplyCellBorders takes them.
int BorderChangedSides(const TBorderDef &def);
// Left and top always; right and bottom when the positions past that edge
// (beside the first row or column and past the corner) are outside the
// grid or start a cell.
bool BorderSideEditable(const TBorderDef &def, int side);

class TBorderEditRules {
public:
  static constexpr int kFrameInset = 20;

  // The box is the drawing area in pixels; no side is selected, then the
  // left side is.
  void Load(const TBorderDef &def, int boxWidth, int boxHeight);
  bool Editable(int side) const { return editable_.at(static_cast<std::size_t>(side)); }
  const taskmodel::TLineRecord &Side(int side) const {
    return sides_.at(static_cast<std::size_t>(side));
  }
  int StyleIndex(int side) const { return styles_.at(static_cast<std::size_t>(side)); }
  bool Changed(int side) const { return changed_.at(static_cast<std::size_t>(side)); }
  int Selected() const { return selected_; }
  // The frame that stands for the cell: left, top, right, bottom.
  taskmodel::TRect Frame() const { return frame_; }
  // The side a press at (x, y) of the box picks.
  int SideAt(int x, int y) const;
  // Selects the picked side when it is editable; whether it did.
  bool Press(int x, int y);
  void ChooseStyle(int index);
  void ChooseColor(std::int32_t color);
  // Copies the editable sides back; whether any side was changed.
  bool Close(TBorderDef &def) const;

private:
  std::array<taskmodel::TLineRecord, 4> sides_{};
  std::array<int, 4> styles_{};
  std::array<bool, 4> editable_{};
  std::array<bool, 4> changed_{};
  int selected_ = -1;
  taskmodel::TRect frame_{};
};

// --- Dialogs --------------------------------------------------------------------------------

class TColorSample;

class TFormColor : public QDialog {
  Q_OBJECT
public:
  explicit TFormColor(const TColorPlan &plan, QWidget *owner = nullptr);
  TColorSchemeRules &Rules() { return rules_; }
  QComboBox *DataList() const { return dataList_; }
  QComboBox *FixedList() const { return fixedList_; }
  QWidget *DataSampleWidget(int sample) const;
  QWidget *FixedSampleWidget(int sample) const;
  QPushButton *OkButton() const { return ok_; }

private:
  void ShowRules();
  void PickDataColor(int sample);
  void PickFixedColor();

  TColorSchemeRules rules_;
  QComboBox *dataList_;
  QComboBox *fixedList_;
  std::array<TColorSample *, TColorSchemeRules::kDataSamples> dataSamples_{};
  std::array<TColorSample *, 4> fixedSamples_{};
  TColorSample *formulaSample_;
  QPushButton *ok_;
};

// On "确定" the plan takes the dialog's colours; otherwise it stays.
bool ShowCellColors(TColorPlan &plan, QWidget *owner = nullptr);

class TBorderBox;

class TSetBorderForm : public QDialog {
  Q_OBJECT
public:
  explicit TSetBorderForm(const TBorderDef &def, QWidget *owner = nullptr);
  TBorderEditRules &Rules() { return rules_; }
  QWidget *DrawingBox() const;
  QComboBox *StyleList() const { return styleList_; }
  QPushButton *ColorBox() const { return colorBox_; }
  // Shows the selected side's style and colour.
  void ShowSelected();

private:
  void PickColor();

  TBorderEditRules rules_;
  TBorderBox *box_;
  QComboBox *styleList_;
  QPushButton *colorBox_;
};

// Runs the editor; closing copies the editable sides back. True when any
// side was changed.
bool EditBorders(TBorderDef &def, QWidget *owner = nullptr);

} // namespace sheet

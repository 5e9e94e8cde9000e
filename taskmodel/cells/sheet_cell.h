// Sheet cells of a report: grid positions (TCell), their merged blocks'
// main cells (TMainCell) and the free-standing head/tail cells above and
// below the grid (THeadCell with a THeadMainCell).
//
// Invariants. A position is a main position exactly when its flags have
// bits 2 and 8 (top row and left column of its block); only a main
// position owns a main cell, made on first use. Every position points to
// the main cell whose block covers it once the report has bound the grid
// (TReport::AfterLoad). A data main cell (kind 0) owns one TDataCell, made
// on first use; a label owns none. Geometry is computed by the report
// (report.h); the cells keep stored values only.
//
// Property text. `Props` is the cell's ";"-separated key=value text,
// shared with the cells that carry the same bytes (cell_props_text.h).
// WriteProperties puts the cell's own keys (and its data cell's) into it
// before every write; ReadProperties applies them after every read; keys
// nobody reads stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "taskmodel/cells/cell_props_text.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

class TReport;
class TMainCell;
class THeadMainCell;
class TlinkInfor;

// Position flags.
enum : std::uint8_t {
  cfBottomRow = 1,
  cfTopRow = 2,
  cfRightCol = 4,
  cfLeftCol = 8,
  cfHasBottomBorder = 16,
  cfHasRightBorder = 64,
};

// Main-cell kinds.
inline constexpr std::uint8_t ckData = 0;
inline constexpr std::uint8_t ckText = 1;
inline constexpr std::uint8_t ckBlank = 2;
inline constexpr std::uint8_t ckPicture = 3;
inline constexpr std::uint8_t ckSlant = 4;

// Border indexes of TMainCell::Borders.
inline constexpr int bdLeft = 0;
inline constexpr int bdTop = 1;
inline constexpr int bdRight = 2;
inline constexpr int bdBottom = 3;

// Head/tail alignment options.
inline constexpr const char *HoriAlignOptionNames[] = {"alignmaManual", "alignleft", "alignright",
                                                       "alignCenter"};

// First column, first row, row span, column span.
struct TCellRange {
  std::int32_t Col = 0;
  std::int32_t Row = 0;
  std::int32_t RowSpan = 0;
  std::int32_t ColSpan = 0;
  bool operator==(const TCellRange &) const = default;
};

struct TSlantLine {
  std::int16_t Position = 0;
  TLineRecord Line;
  bool operator==(const TSlantLine &) const = default;
};

class TCell : public TCellStoreAllocated {
public:
  explicit TCell(TReport *report);
  virtual ~TCell();
  TCell(const TCell &) = delete;
  TCell &operator=(const TCell &) = delete;

  virtual bool IsMaincell() const {
    return (Flags & (cfTopRow | cfLeftCol)) == (cfTopRow | cfLeftCol);
  }
  // The own main cell of a main position, made on first use; nullptr
  // elsewhere.
  TMainCell *MainCell();
  virtual TMainCell *LinkedMaincell() { return CoveringMainCell; }
  virtual bool IsHeadCell() const { return false; }
  // Copies the flags and, for a main position, the main cell's definition.
  void Assign(TCell &other);
  // The position record: the flags byte, then for a main position the
  // main-cell record.
  virtual void SaveToStream(rtl::TStream &stream);
  virtual void LoadFromStream(rtl::TStream &stream);
  std::string QualifiedName();

  std::unique_ptr<TMainCell> OwnMainCell;
  TMainCell *CoveringMainCell = nullptr;
  std::int32_t Row = 0;
  std::int32_t Col = 0;
  std::uint8_t Flags = 0;
  TReport *Report;

protected:
  virtual std::unique_ptr<TMainCell> NewMainCell();
};

class THeadCell : public TCell {
public:
  explicit THeadCell(TReport *report) : TCell(report) {}
  bool IsMaincell() const override { return true; }
  TMainCell *LinkedMaincell() override { return MainCell(); }
  bool IsHeadCell() const override { return true; }
  THeadMainCell *HeadMainCell();
  // A head/tail position has no flags byte: only its main-cell record.
  void SaveToStream(rtl::TStream &stream) override;
  void LoadFromStream(rtl::TStream &stream) override;

protected:
  std::unique_ptr<TMainCell> NewMainCell() override;
};

// Conditional colours and visibility of a cell, each as its source and
// compiled form. Few cells have any, so a cell makes them on first use.
struct TCellExpressions {
  std::string BkColorExp, BkColorHzExp;
  std::string FontColorExp, FontColorHzExp;
  std::string NonVisibleExp, NonVisibleHzExp;
  std::string NonVisibleTextExp, NonVisibleTextHzExp;
};

class TMainCell : public IDataCellOwner, public TCellStoreAllocated {
public:
  explicit TMainCell(TCell *position);
  ~TMainCell() override;
  TMainCell(const TMainCell &) = delete;
  TMainCell &operator=(const TMainCell &) = delete;

  // Puts the keys into the property text; a text that comes out the same
  // stays shared.
  void WriteProperties();
  virtual void ReadProperties();
  // The report's pixel rectangle of the block (zoomed).
  virtual TRect PixelRect() const;
  virtual std::string GetName() const;
  virtual bool IsVisible() const { return !IsHidden(); }
  // The main-cell record of the report file, between the property text
  // written before and applied after it.
  virtual void SaveToStream(rtl::TStream &stream);
  virtual void LoadFromStream(rtl::TStream &stream);

  TCell *HeadCell() const { return Position; }
  TReport *OwnerReport() const { return Position ? Position->Report : nullptr; }
  bool IsPicture() const { return Kind == ckPicture; }
  bool IsLabel() const { return Kind != ckData; }
  // All rows or all columns of the block are hidden.
  bool IsHidden() const;
  // The data cell of a kind-0 cell, made on first use; nullptr for labels.
  TDataCell *DataCell();
  TCellRange CellRange() const;
  // First row and first column after the block.
  int EndRow() const;
  int EndCol() const;
  std::string FullName() const override;
  void SetText(const std::string &text);
  // Turns the cell into a text label, dropping its data cell.
  void SetLabelText(const std::string &text);
  // Copies kind, layout bits, font, borders, slant lines and labels, text,
  // picture name and data definition; not the property text, expressions
  // or link.
  void Assign(const TMainCell &other);
  // A label whose text is blank on a report that may link a
  // variable-length table there.
  bool CanCarryLink() const;
  // The cell's expressions; all empty when it has none.
  const TCellExpressions &Expressions() const;
  // The same for changing them, made on first use.
  TCellExpressions &EditExpressions();

  // IDataCellOwner
  IDataCellReport *CellReport() const override;
  std::string CellName() const override { return GetName(); }
  bool IsHeadTailCell() const override;
  const std::string &PropertyText() const override { return Props.str(); }
  std::string &EditPropertyText() override { return Props.Edit(); }

protected:
  // The cell's keys (and its data cell's) into `props`.
  virtual void WriteKeys(std::string &props);
  void WriteRecord(rtl::TStream &stream);
  void ReadRecord(rtl::TStream &stream);
  // ReadProperties from the text already split into its keys.
  void ApplyProperties(const common::TTextEntryIndex &props);

public:
  // Layout colours live with the layout bits: background and print colour.
  std::int32_t BkColor = 0xFFFFFF;
  std::int32_t PrintColor = 0xFFFFFF;

  TCell *Position;
  std::unique_ptr<TDataCell> Data;
  std::uint8_t Flags = 15;
  std::uint8_t Mark = 0;
  std::uint8_t Kind = ckData;
  std::string Text;
  TCellFont Font{12, 0, 0, DefaultCellFontName};
  std::array<TLineRecord, 4> Borders{};
  std::vector<TSlantLine> SlantLines;
  std::vector<TBiasLabelInfo> SlantLabels;
  std::string PictureName;
  TCellPropsText Props;
  // The link of a label to a variable-length report (report_links.h),
  // made anew by every ReadProperties; a data cell has none.
  std::unique_ptr<TlinkInfor> Link;
  bool Selected = false;
  std::string SortText;
  std::unique_ptr<TCellExpressions> Exps;
};

// The link keys of a main cell's property text, read into a new link and
// written back; defined with the links (reports/report_links.cpp). Reading
// splits nothing again: `props` holds the text's keys.
void ReadLinkProperties(TMainCell &cell, const common::TTextEntryIndex &props);
// Sets the four keys in `props` when the cell can carry a link (only
// "LinkedPlanar", empty, when it has no link object).
void WriteLinkProperties(const TMainCell &cell, std::string &props);

class THeadMainCell : public TMainCell {
public:
  explicit THeadMainCell(TCell *position) : TMainCell(position) {}

  void ReadProperties() override;
  // Visible byte, name and rectangle before the main-cell record.
  void SaveToStream(rtl::TStream &stream) override;
  void LoadFromStream(rtl::TStream &stream) override;
  // `Rect` scaled by the report's zoom.
  TRect PixelRect() const override;
  std::string GetName() const override { return Name; }
  // Shown and its display condition holds.
  bool IsVisible() const override;

  // Moves `Rect` horizontally to its alignment option.
  void AlignToGrid();
  void SetFocused(bool focused) { Focused = focused && IsVisible(); }
  // False only for a tail cell below a variable-length table.
  bool IsAboveGridEnd() const;
  // The pixel rectangle moved down by a row number (exports order head and
  // tail cells among the grid rows by it).
  TRect RowOrderRect() const;

  bool Focused = false;
  bool Visible = true;
  std::string Name;
  TRect Rect;
  TRect SavedRect;
  std::uint8_t HoriAlignOption = 0;
  TExp DisplayCondition;

protected:
  void WriteKeys(std::string &props) override;
};

// A property text of `bytes`, sharing the buffer of an equal text read
// lately (by this thread).
TCellPropsText SharedCellProps(std::string_view bytes);

// The 18 colour names of stored texts and colour expressions with their
// values (0x00BBGGRR).
struct TNamedColor {
  const char *Name;
  std::int32_t Value;
};
inline constexpr std::array<TNamedColor, 18> NamedColors = {{{"clBlack", 0x000000},
                                                             {"clMaroon", 0x000080},
                                                             {"clGreen", 0x008000},
                                                             {"clOlive", 0x008080},
                                                             {"clNavy", 0x800000},
                                                             {"clPurple", 0x800080},
                                                             {"clTeal", 0x808000},
                                                             {"clGray", 0x808080},
                                                             {"clSilver", 0xC0C0C0},
                                                             {"clRed", 0x0000FF},
                                                             {"clLime", 0x00FF00},
                                                             {"clYellow", 0x00FFFF},
                                                             {"clBlue", 0xFF0000},
                                                             {"clFuchsia", 0xFF00FF},
                                                             {"clAqua", 0xFFFF00},
                                                             {"clLtGray", 0xC0C0C0},
                                                             {"clDkGray", 0x808080},
                                                             {"clWhite", 0xFFFFFF}}};

// Colour of an expression result: "#RRGGBB", a number (1-27 a system
// colour index), or one of the 18 "cl" names; false when it is none.
bool ColorOfText(std::string_view text, std::int32_t &color);

} // namespace taskmodel

#include "taskmodel/cells/sheet_cell.h"

#include <optional>

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

// --- Positions ----------------------------------------------------------------

TCell::TCell(TReport *report) : Report(report) {}

TCell::~TCell() = default;

TMainCell *TCell::MainCell() {
  if (!IsMaincell())
    return nullptr;
  if (!OwnMainCell)
    OwnMainCell = NewMainCell();
  return OwnMainCell.get();
}

void TCell::Assign(TCell &other) {
  Flags = other.Flags;
  if (IsMaincell() && other.IsMaincell())
    MainCell()->Assign(*other.MainCell());
}

std::string TCell::QualifiedName() {
  TMainCell *main = LinkedMaincell();
  return main ? main->FullName() : std::string();
}

THeadMainCell *THeadCell::HeadMainCell() {
  return static_cast<THeadMainCell *>(MainCell());
}

// --- Main cells ------------------------------------------------------------------

namespace {

constexpr std::string_view kExpressionKeys[] = {
    "bkColorExp",    "bkColorHzExp",    "fontColorExp",      "fontColorHzExp",
    "nonVisibleExp", "nonVisibleHzExp", "nonVisibleTextExp", "nonVisibleTextHzExp"};

constexpr std::array<std::string TCellExpressions::*, 8> kExpressionFields = {
    &TCellExpressions::BkColorExp,        &TCellExpressions::BkColorHzExp,
    &TCellExpressions::FontColorExp,      &TCellExpressions::FontColorHzExp,
    &TCellExpressions::NonVisibleExp,     &TCellExpressions::NonVisibleHzExp,
    &TCellExpressions::NonVisibleTextExp, &TCellExpressions::NonVisibleTextHzExp};

// The keys of a property text: the main cell's own (the colours where
// given and the expressions) and its data cell's.
struct TMainCellKeys {
  explicit TMainCellKeys(const common::TTextEntryIndex &props) : Data(props) {
    std::string scratch;
    std::string_view v = props.View("Pc", scratch);
    if (!v.empty())
      PrintColor = rtl::StrToRoundedIntDef(v, 0);
    v = props.View("bkColor", scratch);
    if (!v.empty())
      BkColor = rtl::StrToRoundedIntDef(v, 0xFFFFFF);
    for (std::size_t i = 0; i < kExpressionFields.size(); ++i) {
      Expressions[i] = props.View(kExpressionKeys[i], scratch);
      HasExpressions = HasExpressions || !Expressions[i].empty();
    }
  }
  std::optional<std::int32_t> PrintColor;
  std::optional<std::int32_t> BkColor;
  std::array<std::string, kExpressionFields.size()> Expressions;
  bool HasExpressions = false;
  TDataCellKeys Data;
};

// Reading a main cell's property text: its link, its own keys (an absent
// or empty key leaves the member as it was), then its data cell's keys.
void ApplyMainCellProperties(TMainCell &cell, const common::TTextEntryIndex &props,
                             const TMainCellKeys &keys) {
  ReadLinkProperties(cell, props);
  if (keys.PrintColor)
    cell.PrintColor = *keys.PrintColor;
  if (keys.BkColor)
    cell.BkColor = *keys.BkColor;
  if (keys.HasExpressions)
    for (std::size_t i = 0; i < kExpressionFields.size(); ++i)
      if (!keys.Expressions[i].empty())
        cell.EditExpressions().*kExpressionFields[i] = keys.Expressions[i];
  if (cell.Data)
    cell.Data->ApplyProperties(keys.Data);
}

// The cells of a report carry the same few property texts over and over
// (their keys are mostly defaults), and splitting a text cost more than
// everything else a cell's reading does. The last texts seen are kept, each
// split and with the main cell's and data cell's keys read from it: a text
// read again shares the kept text's buffer, and a text sharing it (or equal
// to it) takes its keys again. One cache a thread; a cell whose reading
// reaches another cell's while the cache is in use splits its text itself.
class TSheetCellPropsCache {
public:
  struct TSlot {
    explicit TSlot(TCellPropsText text)
        : Text(std::move(text)), Index(KeyEntries(Text.str())), Keys(Index) {}
    const TCellPropsText Text;
    const common::TTextEntryIndex Index;
    const TMainCellKeys Keys;
  };
  // A text of `bytes` sharing a kept text's buffer; kept anew when no
  // kept text has those bytes.
  TCellPropsText Share(std::string_view bytes) {
    if (Busy)
      return TCellPropsText(bytes);
    if (const TSlot *slot = Find(bytes))
      return slot->Text;
    return Keep(TCellPropsText(bytes)).Text;
  }
  // The split form of `text`; valid until the next call.
  const TSlot &Of(const TCellPropsText &text) {
    // Mostly the text just shared out.
    if (slots_[last_] && slots_[last_]->Text.SharesBuffer(text))
      return *slots_[last_];
    for (const auto &slot : slots_)
      if (slot && slot->Text.SharesBuffer(text))
        return *slot;
    if (const TSlot *slot = Find(text.str()))
      return *slot;
    return Keep(text);
  }
  bool Busy = false;

private:
  static constexpr std::size_t kSlots = 8;

  // Starting at the last text found: a report's cells come in runs.
  const TSlot *Find(std::string_view bytes) {
    for (std::size_t n = 0; n < kSlots; ++n) {
      const std::size_t i = (last_ + n) % kSlots;
      if (slots_[i] && std::string_view(slots_[i]->Text.str()) == bytes) {
        last_ = i;
        return slots_[i].get();
      }
    }
    return nullptr;
  }
  const TSlot &Keep(TCellPropsText text) {
    std::unique_ptr<TSlot> &slot = slots_[next_];
    last_ = next_;
    next_ = (next_ + 1) % kSlots;
    slot = std::make_unique<TSlot>(std::move(text));
    return *slot;
  }

  std::array<std::unique_ptr<TSlot>, kSlots> slots_;
  std::size_t next_ = 0;
  std::size_t last_ = 0;
};

TSheetCellPropsCache &SheetCellPropsCache() {
  static thread_local TSheetCellPropsCache cache;
  return cache;
}

} // namespace

TCellPropsText SharedCellProps(std::string_view bytes) {
  return SheetCellPropsCache().Share(bytes);
}

bool TMainCell::IsHeadTailCell() const {
  return Position && Position->IsHeadCell();
}

std::string TMainCell::GetName() const {
  return Position ? common::CellNameAt(Position->Row, Position->Col) : std::string();
}

bool TMainCell::IsHidden() const {
  TRect r = PixelRect();
  return r.Left >= r.Right || r.Top >= r.Bottom;
}

void TMainCell::SetText(const std::string &text) {
  if (Text != text)
    Text = text;
}

void TMainCell::Assign(const TMainCell &other) {
  Kind = other.Kind;
  Flags = other.Flags;
  BkColor = other.BkColor;
  PrintColor = other.PrintColor;
  Font = other.Font;
  Borders = other.Borders;
  SlantLines = other.SlantLines;
  SlantLabels = other.SlantLabels;
  Text = other.Text;
  if (Kind == ckPicture)
    PictureName = other.PictureName;
  if (Kind == ckData && other.Data)
    DataCell()->Assign(*other.Data);
}

const TCellExpressions &TMainCell::Expressions() const {
  return PartOrNone(Exps);
}

TCellExpressions &TMainCell::EditExpressions() {
  return EditPart(Exps);
}

void TMainCell::WriteProperties() {
  // Edited in a copy: most texts come out as they were and stay shared.
  std::string props = Props.str();
  WriteKeys(props);
  if (props != Props.str())
    Props = props;
}

void TMainCell::WriteKeys(std::string &props) {
  if (Data)
    Data->StoreProperties(props);
  WriteLinkProperties(*this, props);
  SetKeyInt(props, "Pc", PrintColor);
  SetKeyInt(props, "bkColor", BkColor);
  const TCellExpressions &exps = Expressions();
  for (std::size_t i = 0; i < kExpressionFields.size(); ++i)
    SetKeyValue(props, kExpressionKeys[i], exps.*kExpressionFields[i]);
}

void TMainCell::ReadProperties() {
  // Split once: a cell reads some twenty keys of its text.
  TSheetCellPropsCache &cache = SheetCellPropsCache();
  if (cache.Busy) {
    ApplyProperties(KeyEntries(Props.str()));
    return;
  }
  struct TBusyScope {
    bool &Busy;
    explicit TBusyScope(bool &busy) : Busy(busy) { Busy = true; }
    ~TBusyScope() { Busy = false; }
  } busy(cache.Busy);
  const TSheetCellPropsCache::TSlot &slot = cache.Of(Props);
  ApplyMainCellProperties(*this, slot.Index, slot.Keys);
}

void TMainCell::ApplyProperties(const common::TTextEntryIndex &props) {
  ApplyMainCellProperties(*this, props, TMainCellKeys(props));
}

// --- Head/tail main cells ---------------------------------------------------------

void THeadMainCell::WriteKeys(std::string &props) {
  SetKeyValue(props, "HoriAlignOption",
              HoriAlignOptionNames[HoriAlignOption < 4 ? HoriAlignOption : 0]);
  SetKeyExpPair(props, "DisplayCondition", DisplayCondition);
  TMainCell::WriteKeys(props);
}

void THeadMainCell::ReadProperties() {
  TMainCell::ReadProperties();
  std::string v = GetKeyValue(Props.str(), "HoriAlignOption");
  HoriAlignOption = 0;
  if (!v.empty() && v != " ")
    for (std::uint8_t i = 0; i < 4; ++i)
      if (v == HoriAlignOptionNames[i])
        HoriAlignOption = i;
  DisplayCondition = GetKeyExpPair(Props.str(), "DisplayCondition");
}

// --- Colours of expression results ---------------------------------------------------

bool ColorOfText(std::string_view text, std::int32_t &color) {
  if (text.empty())
    return false;
  if (text[0] == '#') {
    if (text.size() != 7)
      return false;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
      int hi, lo;
      try {
        hi = common::HexDigitValue(text[1 + 2 * i]);
        lo = common::HexDigitValue(text[2 + 2 * i]);
      } catch (const std::exception &) {
        return false;
      }
      rgb[i] = hi * 16 + lo;
    }
    color = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
    return true;
  }
  if (common::IsDigitsOnly(text)) {
    long long n = 0;
    for (char c : text) {
      n = n * 10 + (c - '0');
      if (n > 0xFFFFFFFFLL)
        return false;
    }
    // 1 to 27 are system colour indexes, kept in the stored form of system
    // colours (high bit set) for the painter to resolve.
    color = n >= 1 && n <= 27 ? static_cast<std::int32_t>(0x80000000u | static_cast<unsigned>(n))
                              : static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
    return true;
  }
  for (const TNamedColor &entry : NamedColors)
    if (gbk::SameText(text, entry.Name)) {
      color = entry.Value;
      return true;
    }
  return false;
}

} // namespace taskmodel

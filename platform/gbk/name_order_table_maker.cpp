// Builds the name order's weight table (see platform/gbk/name_order.cpp)
// with ICU when the system is built, and writes it as a C++ initializer to
// the file named by its one argument, which the name order compiles in: no
// program builds the table at run time.
//
// Every character (one byte, or a lead byte with the byte after it, as
// gbk::CharLen cuts them) weighs one 32-bit word. The high half of a weight
// is its primary weight, 0 for hyphen and apostrophe; the low half a rank
// that no other character shares, ordered as the primary weights are.
// ASCII lower-case letters weigh what their capitals weigh.
//
// Primary weights ascend through: control characters (tab included) by
// code; blank and ASCII punctuation in the Windows order; other symbols in
// ICU's root order; codes GBK leaves unassigned or to its users, by code;
// digits, then letters, in ICU's root order (full-width, accented and
// circled forms share the weight of their plain letter or digit); Chinese
// characters by pinyin. GB2312's first level is already in pinyin order and
// keeps its code order; every other Chinese character follows the
// first-level character that ICU's zh collation puts last before it.
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace gbk {

namespace {

using Weight = std::uint32_t;

constexpr unsigned kFirstLead = 0x81;
constexpr std::size_t kPairSlots = (0xFE - kFirstLead + 1) * 256;

// Primary weights and unique ranks both fit the 16 bits they get.
static_assert(256 + kPairSlots < 0x10000);

struct WeightTable {
  Weight single[256];
  Weight pair[kPairSlots];
};

// Windows' order of the blank and the ASCII punctuation; hyphen and
// apostrophe are left out since they only break ties.
constexpr std::string_view kAsciiSymbolOrder = " !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

// Groups in ascending order of their primary weights.
enum Group { kIgnored, kControl, kAsciiSymbol, kSymbol, kUnassigned, kDigitOrLetter, kChinese };

struct Unit {
  std::size_t slot = 0; // < 256: a single byte; else 256 + pair index
  Group group = kUnassigned;
  std::uint64_t number = 0; // orders within kControl, kAsciiSymbol, kUnassigned, kChinese
  std::uint64_t key = 0;    // orders within kSymbol and kDigitOrLetter (ICU primary key)
  std::string fine;         // ICU's full key, orders characters of one primary weight
  std::uint32_t primary = 0;

  // Units of one primary weight rank equal.
  std::pair<std::uint64_t, std::uint64_t> Rank() const {
    return {(std::uint64_t{group} << 48) | number, key};
  }
};

struct CollatorCloser {
  void operator()(UCollator *c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

Collator OpenCollator(const char *locale, UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  Collator c(ucol_open(locale, &status));
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("ICU collation unavailable: ") + u_errorName(status));
  ucol_setStrength(c.get(), strength);
  return c;
}

std::string SortKey(const UCollator *coll, UChar32 c) {
  UChar text[2];
  std::int32_t len = 0;
  U16_APPEND_UNSAFE(text, len, c);
  std::string key(64, '\0');
  auto fill = [&] {
    return ucol_getSortKey(coll, text, len, reinterpret_cast<std::uint8_t *>(key.data()),
                           static_cast<std::int32_t>(key.size()));
  };
  std::int32_t n = fill();
  if (static_cast<std::size_t>(n) > key.size()) {
    key.resize(static_cast<std::size_t>(n));
    n = fill();
  }
  key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0); // without the closing 0
  return key;
}

// ICU's primary key of one character packed big-endian into 64 bits; zero
// padding keeps the byte order. A single GBK character's key is never
// longer (at most 7 bytes in the root order, 3 in zh).
std::uint64_t PrimaryKey(const UCollator *coll, UChar32 c) {
  const std::string k = SortKey(coll, c);
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < 8; ++i)
    packed = (packed << 8) | (i < k.size() ? static_cast<unsigned char>(k[i]) : 0u);
  return packed;
}

// The characters GBK's two-byte codes stand for, indexed like
// WeightTable::pair; -1 where GBK assigns none or leaves the code to its
// users. One pass of the codec: each code is followed by a line feed, which
// neither byte of a code can be, so the output splits back into codes even
// where the codec rejects one.
std::vector<UChar32> DecodePairs() {
  std::vector<std::size_t> slots;
  std::string codes;
  for (std::size_t p = 0; p < kPairSlots; ++p) {
    if (!IsTrailByte(static_cast<unsigned char>(p % 256)))
      continue;
    slots.push_back(p);
    codes += static_cast<char>(p / 256 + kFirstLead);
    codes += static_cast<char>(p % 256);
    codes += '\n';
  }
  const std::string utf8 = ToUtf8(codes);
  std::vector<UChar32> chars(kPairSlots, -1);
  std::size_t start = 0;
  for (std::size_t p : slots) {
    const std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos)
      break;
    std::int32_t i = 0;
    UChar32 c = -1;
    U8_NEXT(utf8.data() + start, i, static_cast<std::int32_t>(end - start), c);
    if (c >= 0 && c != 0xFFFD && static_cast<std::size_t>(i) == end - start &&
        u_charType(c) != U_PRIVATE_USE_CHAR)
      chars[p] = c;
    start = end + 1;
  }
  return chars;
}

bool IsFirstLevel(std::size_t slot, std::uint64_t &index) {
  if (slot < 256)
    return false;
  const unsigned lead = static_cast<unsigned>((slot - 256) / 256) + kFirstLead;
  const unsigned trail = static_cast<unsigned>((slot - 256) % 256);
  if (lead < 0xB0 || lead > 0xD7 || trail < 0xA1 || trail > 0xFE)
    return false;
  index = (lead - 0xB0) * 94 + (trail - 0xA1);
  return true;
}

// Chinese characters: first-level ones by code, each other one after the
// first-level character that precedes it in ICU's zh order.
void OrderChinese(std::vector<Unit> &units, const UCollator *zh) {
  std::vector<Unit *> han;
  for (Unit &u : units)
    if (u.group == kChinese)
      han.push_back(&u);
  for (Unit *u : han)
    u->key = PrimaryKey(zh, static_cast<UChar32>(u->number));
  std::sort(han.begin(), han.end(), [](const Unit *a, const Unit *b) {
    return a->key != b->key ? a->key < b->key : a->slot < b->slot;
  });
  std::uint64_t anchor = 0; // 0: before every first-level character
  for (std::size_t i = 0; i < han.size(); ++i) {
    std::uint64_t index = 0;
    if (IsFirstLevel(han[i]->slot, index))
      anchor = index + 1;
    han[i]->number = (anchor << 16) | i; // fewer than 65536 characters
    han[i]->key = 0;
  }
}

std::unique_ptr<WeightTable> BuildWeights() {
  const Collator root = OpenCollator("", UCOL_PRIMARY);
  const Collator rootFine = OpenCollator("", UCOL_TERTIARY);
  const Collator zh = OpenCollator("zh", UCOL_PRIMARY);

  std::vector<Unit> units(256 + kPairSlots);
  std::map<std::uint64_t, unsigned char> asciiByKey; // ICU key -> printable ASCII
  for (unsigned c = 0; c < 256; ++c) {
    Unit &u = units[c];
    u.slot = c;
    u.number = c;
    if (c >= 0x80)
      continue; // a stray byte: unassigned
    const UChar32 upper = static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
    u.fine = SortKey(rootFine.get(), upper);
    if (c == '-' || c == '\'')
      u.group = kIgnored;
    else if (c < 0x20 || c == 0x7F)
      u.group = kControl;
    else if (const std::size_t at = kAsciiSymbolOrder.find(static_cast<char>(c));
             at != std::string_view::npos) {
      u.group = kAsciiSymbol;
      u.number = at;
    } else {
      u.group = kDigitOrLetter;
      u.number = 0;
      u.key = PrimaryKey(root.get(), upper);
    }
    if (c >= 0x20 && c < 0x7F)
      asciiByKey.emplace(PrimaryKey(root.get(), upper), static_cast<unsigned char>(c));
  }
  const std::uint64_t firstDigitKey = PrimaryKey(root.get(), '0');

  const std::vector<UChar32> chars = DecodePairs();
  for (std::size_t p = 0; p < kPairSlots; ++p) {
    Unit &u = units[256 + p];
    u.slot = 256 + p;
    u.number = u.slot;
    const UChar32 c = chars[p];
    if (c < 0)
      continue;
    if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) {
      u.group = kChinese;
      u.number = static_cast<std::uint64_t>(c); // until OrderChinese places it
      continue;
    }
    u.key = PrimaryKey(root.get(), c);
    u.fine = SortKey(rootFine.get(), c);
    if (auto same = asciiByKey.find(u.key); same != asciiByKey.end()) {
      // A full-width or other variant of an ASCII character sorts with it.
      const Unit &ascii = units[same->second];
      u.group = ascii.group;
      u.number = ascii.number;
      u.key = ascii.key;
    } else {
      u.group = u.key < firstDigitKey ? kSymbol : kDigitOrLetter;
      u.number = 0;
    }
  }
  OrderChinese(units, zh.get());

  // Primary weights: equal where group, number and key are all equal.
  std::vector<Unit *> order;
  order.reserve(units.size());
  for (Unit &u : units)
    order.push_back(&u);
  std::sort(order.begin(), order.end(),
            [](const Unit *a, const Unit *b) { return a->Rank() < b->Rank(); });
  std::uint32_t primary = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || order[i - 1]->Rank() != order[i]->Rank())
      ++primary;
    order[i]->primary = order[i]->group == kIgnored ? 0 : primary;
  }

  // Unique ranks: within one primary weight, ASCII first, then ICU's finer
  // order, then code.
  auto fineRank = [](const Unit *u) {
    return std::make_tuple(u->primary, u->slot >= 0x80, std::cref(u->fine), u->slot);
  };
  std::sort(order.begin(), order.end(),
            [&](const Unit *a, const Unit *b) { return fineRank(a) < fineRank(b); });
  auto table = std::make_unique<WeightTable>();
  std::uint32_t unique = 0;
  for (const Unit *u : order) {
    if (u->slot < 0x80 && u->slot != static_cast<unsigned char>(AsciiUpper(char(u->slot))))
      continue; // lower case takes its capital's weight below
    const Weight w = (u->primary << 16) | ++unique;
    if (u->slot < 256)
      table->single[u->slot] = w;
    else
      table->pair[u->slot - 256] = w;
  }
  for (char c = 'a'; c <= 'z'; ++c)
    table->single[static_cast<unsigned char>(c)] =
        table->single[static_cast<unsigned char>(AsciiUpper(c))];
  return table;
}

} // namespace

} // namespace gbk

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  try {
    const auto table = gbk::BuildWeights();
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out)
      return 1;
    auto write = [out](const gbk::Weight *weights, std::size_t count) {
      std::fputs("{", out);
      for (std::size_t i = 0; i < count; ++i)
        std::fprintf(out, "%s0x%08X,", i % 8 == 0 ? "\n" : "", static_cast<unsigned>(weights[i]));
      std::fputs("\n}", out);
    };
    std::fputs("// Made by name_order_table_maker when the system was built.\n{", out);
    write(table->single, 256);
    std::fputs(",\n", out);
    write(table->pair, gbk::kPairSlots);
    std::fputs("}\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

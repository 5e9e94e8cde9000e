#include "common/text/name_value_text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/text/numeral_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/quoted_str.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

constexpr std::size_t kNoEntry = std::string_view::npos;

bool ValueIsQuoted(std::string_view text, std::size_t pos) {
  return pos < text.size() && text[pos] == '"' && IsQuotedStart(text, static_cast<int>(pos + 1));
}

// gbk::Find for the walk, whose separators are mostly one byte: a hit
// right after a byte that leads no pair starts a character, which is the
// common case and needs no call; the rest goes to gbk::Find.
inline std::size_t FindSeparator(std::string_view text, std::string_view sep, std::size_t from) {
  if (sep.size() == 1 && from < text.size()) {
    const void *hit = std::memchr(text.data() + from, sep[0], text.size() - from);
    if (hit == nullptr)
      return kNoEntry;
    const auto at = static_cast<std::size_t>(static_cast<const char *>(hit) - text.data());
    if (at == from || !gbk::IsLeadByte(static_cast<unsigned char>(text[at - 1])))
      return at;
  }
  return gbk::Find(text, sep, from);
}

// SkipLineSeparators inline for a one-byte separator.
inline std::size_t SkipSeparatorRun(std::string_view text, std::size_t pos,
                                    std::string_view lineSep) {
  if (lineSep.size() != 1)
    return SkipLineSeparators(text, pos, lineSep);
  while (pos < text.size() && text[pos] == lineSep[0])
    ++pos;
  return pos;
}

// Walks the entries in order: `visit(namePos, nameEnd, valuePos, valueEnd)`
// for each (valueEnd is kNoEntry for a quoted value, whose end the caller
// finds by reading it), until it returns true or the text ends.
template <class TVisit>
void WalkTextEntries(std::string_view text, std::string_view lineSep, std::string_view pairSep,
                     TVisit visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = SkipSeparatorRun(text, pos, lineSep);
    if (pos >= text.size())
      break;
    const std::size_t sep = FindSeparator(text, pairSep, pos);
    if (sep == kNoEntry)
      break;
    const std::size_t value = sep + pairSep.size();
    std::size_t next = kNoEntry;
    const bool quoted = ValueIsQuoted(text, value);
    if (quoted)
      ReadEntryValue(text, value, lineSep, next);
    else
      next = FindSeparator(text, lineSep, value);
    if (visit(pos, sep, value, quoted ? kNoEntry : std::min(next, text.size())))
      return;
    if (next == kNoEntry)
      break;
    pos = next;
  }
}

// Finds the entry of `name`; returns the start of its name and sets
// valuePos, or kNoEntry.
std::size_t FindTextEntry(std::string_view text, std::string_view name, std::string_view lineSep,
                          std::string_view pairSep, std::size_t &valuePos) {
  std::size_t found = kNoEntry;
  WalkTextEntries(text, lineSep, pairSep,
                  [&](std::size_t pos, std::size_t sep, std::size_t value, std::size_t) {
                    if (!gbk::SameText(text.substr(pos, sep - pos), name))
                      return false;
                    found = pos;
                    valuePos = value;
                    return true;
                  });
  return found;
}

// A quoted value whose closing quote never comes (only doubled quotes
// follow) runs to the end of the text.
bool QuotedValueRunsToEnd(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  while (i < text.size()) {
    const std::size_t n = gbk::CharLen(text, i);
    if (n == 1 && text[i] == '"') {
      if (i + 1 >= text.size() || text[i + 1] != '"')
        return false;
      ++i;
    }
    i += n;
  }
  return true;
}

// Whether the text holds ";", "=" or a double quote. Eight bytes are
// tested at once (find_first_of asks memchr once a byte): a package's
// unit line asks it of every value.
bool HoldsSeparatorOrQuote(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  // Whether a byte of `word` is `c` (the usual test for a zero byte of
  // word ^ c; a borrow only goes up from a zero byte, so none is found
  // where there is none).
  const auto holds = [](std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHigh) != 0;
  };
  for (std::size_t at = 0; at < text.size(); at += 8) {
    std::uint64_t word = 0; // bytes past the end are zero, none of the three
    std::memcpy(&word, text.data() + at, std::min<std::size_t>(8, text.size() - at));
    if (holds(word, ';') || holds(word, '=') || holds(word, '"'))
      return true;
  }
  return false;
}

// A text ending in the first byte of a double-byte character: anything
// appended would become its second byte.
bool EndsInSplitChar(std::string_view text) {
  return !text.empty() && gbk::IsLeadByte(static_cast<unsigned char>(text.back())) &&
         gbk::IsCharStart(text, text.size() - 1);
}

// A value that begins with a quote reads plain only while no other quote
// follows it, so a quote written later would change it: it is quoted, which
// reads back the same. Left alone at the end of a text ending in a split
// character, where a closing quote would not close (see SwallowingTailStart).
void QuotePlainQuoteValue(std::string &text, std::string_view lineSep, std::string_view pairSep) {
  // Such a value begins with the text's last quote, right after a pair
  // separator: most texts are passed over without a walk.
  // memrchr: the text is searched once for every key a cell writes.
  const void *quote = text.empty() ? nullptr : ::memrchr(text.data(), '"', text.size());
  const std::size_t lastQuote =
      quote ? static_cast<std::size_t>(static_cast<const char *>(quote) - text.data()) : kNoEntry;
  if (lastQuote == kNoEntry || lastQuote < pairSep.size() ||
      std::string_view(text).substr(lastQuote - pairSep.size(), pairSep.size()) != pairSep)
    return;
  std::size_t from = kNoEntry, to = kNoEntry;
  WalkTextEntries(text, lineSep, pairSep,
                  [&](std::size_t, std::size_t, std::size_t value, std::size_t end) {
                    if (end == kNoEntry || value >= end || text[value] != '"')
                      return false;
                    from = value;
                    to = end;
                    return true;
                  });
  if (from == kNoEntry || (to == text.size() && EndsInSplitChar(text)))
    return;
  text.replace(from, to - from, QuoteText(std::string_view(text).substr(from, to - from)));
}

// Where a new entry must go so that it reads back as an entry of its own;
// npos when it can be appended. It goes before a last piece that would
// swallow it: a quoted value whose closing quote never comes (it runs to
// the end), a piece without a pair separator (readers ignore it, and it
// would become the start of the new name), or the last entry when the text
// ends in a split character.
std::size_t SwallowingTailStart(std::string_view text, std::string_view lineSep,
                                std::string_view pairSep) {
  std::size_t lastStart = kNoEntry, afterLast = 0;
  bool lastOpen = false;
  WalkTextEntries(text, lineSep, pairSep,
                  [&](std::size_t pos, std::size_t, std::size_t value, std::size_t end) {
                    lastStart = pos;
                    lastOpen = false;
                    if (end == kNoEntry) {
                      ReadEntryValue(text, value, lineSep, end);
                      lastOpen = end == text.size() && QuotedValueRunsToEnd(text, value);
                    }
                    afterLast = end;
                    return false;
                  });
  const std::size_t rest = SkipLineSeparators(text, afterLast, lineSep);
  if (rest < text.size())
    return rest;
  return (lastOpen || EndsInSplitChar(text)) ? lastStart : kNoEntry;
}

std::string WrittenEntryValue(std::string_view value, std::string_view lineSep,
                              std::string_view pairSep) {
  if (gbk::Find(value, lineSep) != kNoEntry || gbk::Find(value, pairSep) != kNoEntry ||
      (!value.empty() && value[0] == '"'))
    return QuoteText(value);
  return std::string(value);
}

// Length and the folded first and last bytes: names that compare equal
// share it, and the names of one text seldom do.
std::uint32_t NameHashOfEntry(std::string_view name) {
  if (name.empty())
    return 0;
  const auto fold = [](char c) { return static_cast<unsigned char>(gbk::AsciiUpper(c)); };
  return static_cast<std::uint32_t>(name.size()) << 16 ^ fold(name.front()) << 8 ^
         fold(name.back());
}

// Every byte folded as names compare: the key of the entries of a long
// text, whose names often share length and ends ("Plan1" .. "Plan99999").
std::uint64_t WholeNameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name)
    hash = (hash ^ static_cast<unsigned char>(gbk::AsciiUpper(c))) * 1099511628211ull;
  return hash;
}

// The hash's bit among 64.
std::uint64_t NameHashBit(std::uint32_t hash) {
  return std::uint64_t{1} << ((hash * 0x9E3779B1u) >> 26);
}

// Names as gbk::SameText compares them; most are spelled alike.
bool SameEntryName(std::string_view a, std::string_view b) {
  return a == b || gbk::SameText(a, b);
}

constexpr std::string_view kParamLine = ";";
constexpr std::string_view kParamPair = "=";

} // namespace

std::string ReadEntryValue(std::string_view text, std::size_t pos, std::string_view lineSep,
                           std::size_t &end) {
  if (ValueIsQuoted(text, pos)) {
    end = pos;
    return rtl::AnsiExtractQuotedStr(text, end, '"');
  }
  end = FindSeparator(text, lineSep, pos);
  if (end == kNoEntry)
    end = text.size();
  return pos >= end ? std::string() : std::string(text.substr(pos, end - pos));
}

std::size_t SkipLineSeparators(std::string_view text, std::size_t pos, std::string_view lineSep) {
  if (lineSep.empty())
    return pos;
  while (pos < text.size() && text.substr(pos, lineSep.size()) == lineSep)
    pos += lineSep.size();
  return pos;
}

void SplitSeparators(std::string_view seps, std::string &lineSep, std::string &pairSep) {
  if (seps.empty()) {
    lineSep = "\r\n";
    pairSep = "=";
    return;
  }
  const std::size_t bar = gbk::Find(seps, '|');
  if (bar == kNoEntry) {
    // Not a valid separators text; take it all as the line separator.
    lineSep = std::string(seps);
    pairSep = "=";
    return;
  }
  lineSep = std::string(seps.substr(0, bar));
  pairSep = std::string(seps.substr(bar + 1));
}

TTextEntryIndex::TTextEntryIndex(std::string_view text, std::string_view lineSep,
                                 std::string_view pairSep)
    : text_(text), lineSep_(lineSep) {
  std::unordered_multimap<std::uint64_t, std::size_t> byName;
  WalkTextEntries(text, lineSep, pairSep,
                  [&](std::size_t pos, std::size_t sep, std::size_t value, std::size_t end) {
                    TEntry entry{text.substr(pos, sep - pos), value, end,
                                 NameHashOfEntry(text.substr(pos, sep - pos)), false};
                    const std::uint64_t bit = NameHashBit(entry.NameHash);
                    // Only a name whose hash bit was seen can repeat one; a
                    // long text finds earlier names by a hash of the whole
                    // name, so that splitting stays linear.
                    if ((hashBits_ & bit) && count_ > kEntriesInPlace) {
                      if (byName.empty())
                        for (std::size_t i = 0; i < count_; ++i)
                          byName.emplace(WholeNameHash(EntryAt(i).Name), i);
                      const auto [from, to] = byName.equal_range(WholeNameHash(entry.Name));
                      for (auto it = from; it != to && !entry.Repeated; ++it)
                        entry.Repeated = SameEntryName(EntryAt(it->second).Name, entry.Name);
                    } else if (hashBits_ & bit) {
                      for (std::size_t i = 0; i < count_ && !entry.Repeated; ++i) {
                        const TEntry &earlier = EntryAt(i);
                        entry.Repeated = earlier.NameHash == entry.NameHash &&
                                         SameEntryName(earlier.Name, entry.Name);
                      }
                    }
                    if (!byName.empty())
                      byName.emplace(WholeNameHash(entry.Name), count_);
                    hashBits_ |= bit;
                    if (count_ < kEntriesInPlace)
                      inPlace_[count_] = entry;
                    else
                      more_.push_back(entry);
                    ++count_;
                    return false;
                  });
}

const TTextEntryIndex::TEntry *TTextEntryIndex::FindEntry(std::string_view name) const {
  const std::uint32_t hash = NameHashOfEntry(name);
  if (!(hashBits_ & NameHashBit(hash)))
    return nullptr;
  for (std::size_t n = 0, i = next_; n < count_; ++n, ++i) {
    if (i == count_)
      i = 0;
    const TEntry &entry = EntryAt(i);
    if (entry.NameHash == hash && !entry.Repeated && SameEntryName(entry.Name, name)) {
      next_ = i + 1 < count_ ? i + 1 : 0;
      return &entry;
    }
  }
  return nullptr;
}

bool TTextEntryIndex::Get(std::string_view name, std::string &value) const {
  const TEntry *entry = FindEntry(name);
  if (!entry)
    return false;
  if (entry->ValueEnd == kNoEntry) {
    std::size_t end = 0;
    value = ReadEntryValue(text_, entry->ValuePos, lineSep_, end);
  } else {
    // The walk already found where a plain value ends.
    value.assign(text_.substr(entry->ValuePos, entry->ValueEnd - entry->ValuePos));
  }
  return true;
}

std::string_view TTextEntryIndex::View(std::string_view name, std::string &scratch) const {
  const TEntry *entry = FindEntry(name);
  if (!entry)
    return std::string_view();
  if (entry->ValueEnd != kNoEntry)
    return text_.substr(entry->ValuePos, entry->ValueEnd - entry->ValuePos);
  std::size_t end = 0;
  scratch = ReadEntryValue(text_, entry->ValuePos, lineSep_, end);
  return scratch;
}

std::string TTextEntryIndex::Fetch(std::string_view name) const {
  std::string value;
  Get(name, value);
  return value;
}

bool GetTextValue(std::string_view text, std::string_view name, std::string &value,
                  std::string_view lineSep, std::string_view pairSep) {
  std::size_t valuePos = 0;
  if (FindTextEntry(text, name, lineSep, pairSep, valuePos) == kNoEntry)
    return false;
  std::size_t end = 0;
  value = ReadEntryValue(text, valuePos, lineSep, end);
  return true;
}

void SetTextValue(std::string &text, std::string_view name, std::string_view value,
                  std::string_view lineSep, std::string_view pairSep) {
  const std::string written = WrittenEntryValue(value, lineSep, pairSep);
  QuotePlainQuoteValue(text, lineSep, pairSep);
  std::size_t valuePos = 0;
  if (FindTextEntry(text, name, lineSep, pairSep, valuePos) != kNoEntry) {
    std::size_t end = 0;
    ReadEntryValue(text, valuePos, lineSep, end);
    text.replace(valuePos, end - valuePos, written);
    return;
  }
  const std::size_t tail = SwallowingTailStart(text, lineSep, pairSep);
  if (tail != kNoEntry) {
    text.insert(tail, std::string(name) + std::string(pairSep) + written + std::string(lineSep));
    return;
  }
  if (!text.empty() && !EndsWith(text, lineSep))
    text += lineSep;
  text += name;
  text += pairSep;
  text += written;
}

std::string TakeTextValue(std::string &text, std::string_view name, std::string_view lineSep,
                          std::string_view pairSep) {
  std::size_t valuePos = 0;
  const std::size_t start = FindTextEntry(text, name, lineSep, pairSep, valuePos);
  if (start == kNoEntry)
    return std::string();
  std::size_t end = 0;
  std::string value = ReadEntryValue(text, valuePos, lineSep, end);
  if (!lineSep.empty() && std::string_view(text).substr(end, lineSep.size()) == lineSep)
    end += lineSep.size();
  text.erase(start, end - start);
  return value;
}

bool GetTextValueSeps(std::string_view text, std::string_view name, std::string &value,
                      std::string_view seps) {
  std::string lineSep, pairSep;
  SplitSeparators(seps, lineSep, pairSep);
  return GetTextValue(text, name, value, lineSep, pairSep);
}

void SetTextValueSeps(std::string &text, std::string_view name, std::string_view value,
                      std::string_view seps) {
  std::string lineSep, pairSep;
  SplitSeparators(seps, lineSep, pairSep);
  SetTextValue(text, name, value, lineSep, pairSep);
}

void SetTextIntValue(std::string &text, std::string_view name, std::int64_t value,
                     std::string_view lineSep, std::string_view pairSep) {
  SetTextValue(text, name, std::to_string(value), lineSep, pairSep);
}

bool GetTextIntValue(std::string_view text, std::string_view name, int &value,
                     std::string_view lineSep, std::string_view pairSep) {
  std::string s;
  return GetTextValue(text, name, s, lineSep, pairSep) && rtl::TryStrToInt(s, value);
}

void SetTextFloatValue(std::string &text, std::string_view name, double value,
                       std::string_view lineSep, std::string_view pairSep) {
  SetTextValue(text, name, FloatToPlainText(18, value), lineSep, pairSep);
}

void SetTextBoolValue(std::string &text, std::string_view name, bool value,
                      std::string_view lineSep, std::string_view pairSep) {
  SetTextValue(text, name, value ? "true" : "false", lineSep, pairSep);
}

bool GetTextBoolValue(std::string_view text, std::string_view name, bool &value,
                      std::string_view lineSep, std::string_view pairSep) {
  std::string s;
  if (!GetTextValue(text, name, s, lineSep, pairSep))
    return false;
  value = s == "true";
  return true;
}

bool GetParamValue(std::string_view text, std::string_view name, std::string &value) {
  return GetTextValue(text, name, value, kParamLine, kParamPair);
}

void SetParamValue(std::string &text, std::string_view name, std::string_view value) {
  SetTextValue(text, name, value, kParamLine, kParamPair);
}

void AppendParamValues(std::string &text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  const bool plain = std::all_of(pairs.begin(), pairs.end(), [](const auto &pair) {
    const std::string_view value = pair.second;
    return !HoldsSeparatorOrQuote(value) && !EndsInSplitChar(value);
  });
  if (!plain) {
    std::string joined;
    for (const auto &[name, value] : pairs)
      SetParamValue(joined, name, value);
    text += joined;
    return;
  }
  if (pairs.size() == 0)
    return;
  // The text grows once and each piece is copied into place.
  std::size_t size = pairs.size() - 1;
  for (const auto &[name, value] : pairs)
    size += name.size() + value.size() + 1;
  const std::size_t start = text.size();
  text.resize(start + size);
  char *to = text.data() + start;
  const auto put = [&to](std::string_view piece) {
    if (!piece.empty())
      std::memcpy(to, piece.data(), piece.size());
    to += piece.size();
  };
  for (const auto &[name, value] : pairs) {
    if (to != text.data() + start)
      put(kParamLine);
    put(name);
    put(kParamPair);
    put(value);
  }
}

std::string
JoinParamValues(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::string text;
  AppendParamValues(text, pairs);
  return text;
}

std::string FetchParamValue(std::string_view text, std::string_view name) {
  std::string value;
  GetParamValue(text, name, value);
  return value;
}

void SetParamIntValue(std::string &text, std::string_view name, std::int64_t value) {
  SetTextIntValue(text, name, value, kParamLine, kParamPair);
}

bool GetParamIntValue(std::string_view text, std::string_view name, int &value) {
  return GetTextIntValue(text, name, value, kParamLine, kParamPair);
}

void SetParamBoolValue(std::string &text, std::string_view name, bool value) {
  SetTextBoolValue(text, name, value, kParamLine, kParamPair);
}

bool GetParamBoolValue(std::string_view text, std::string_view name, bool &value) {
  return GetTextBoolValue(text, name, value, kParamLine, kParamPair);
}

} // namespace common

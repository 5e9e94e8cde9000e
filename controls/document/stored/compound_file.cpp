#include "controls/document/stored/compound_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"

namespace controls::document::stored {

const char *const kDamagedDocumentText = "文档数据已损坏";

void RaiseDamagedDocument() {
  throw rtl::Exception(kDamagedDocumentText);
}

void AppendLE32(std::string &out, std::uint32_t value) {
  unsigned char b[4];
  rtl::PutLE32(b, value);
  out.append(reinterpret_cast<char *>(b), 4);
}

namespace {

constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kHeaderDifat = 109;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

const unsigned char *At(std::string_view bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size() || bytes.size() - offset < count)
    RaiseDamagedDocument();
  return reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
}

std::uint16_t Le16(std::string_view bytes, std::size_t offset) {
  return rtl::GetLE16(At(bytes, offset, 2));
}
std::uint32_t Le32(std::string_view bytes, std::size_t offset) {
  return rtl::GetLE32(At(bytes, offset, 4));
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool SameName(const std::u16string &stored, std::string_view name) {
  return stored.size() == name.size() &&
         std::equal(stored.begin(), stored.end(), name.begin(), [](char16_t a, char b) {
           return AsciiUpper(a) == AsciiUpper(static_cast<unsigned char>(b));
         });
}

// The table entries of whole sectors.
void AppendEntries(std::vector<std::uint32_t> &table, std::string_view bytes) {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    table.push_back(Le32(bytes, i));
}

} // namespace

std::string ClassIdText(const TClassId &id) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(rtl::GetLE32(id.data())),
                static_cast<unsigned>(rtl::GetLE16(id.data() + 4)),
                static_cast<unsigned>(rtl::GetLE16(id.data() + 6)), id[8], id[9], id[10], id[11],
                id[12], id[13], id[14], id[15]);
  return text;
}

bool TCompoundFileReader::HasSignature(std::string_view bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature),
                    reinterpret_cast<const unsigned char *>(bytes.data()));
}

TCompoundFileReader::TCompoundFileReader(std::string_view bytes) : bytes_(bytes) {
  if (bytes.size() < 512 || !HasSignature(bytes))
    RaiseDamagedDocument();
  const std::uint16_t major = Le16(bytes, 0x1A);
  const std::uint16_t shift = Le16(bytes, 0x1E);
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || Le16(bytes, 0x20) != 6)
    RaiseDamagedDocument();
  sectorSize_ = 1u << shift;
  if (bytes.size() <= sectorSize_)
    RaiseDamagedDocument();
  // Sector n starts at (n + 1) sector sizes; a short last sector counts.
  sectorCount_ = static_cast<std::uint32_t>(
      std::min<std::size_t>((bytes.size() - 1) / sectorSize_, kFreeSector - 4));
  const std::uint32_t fatCount = Le32(bytes, 0x2C);
  miniCutoff_ = Le32(bytes, 0x38);
  if (fatCount > sectorCount_)
    RaiseDamagedDocument();

  // Sectors of the sector table: 109 listed in the header, the rest in a
  // chain of list sectors whose last entry names the next one.
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(Le32(bytes, 0x4C + 4 * i));
  std::uint32_t difat = Le32(bytes, 0x44);
  const std::uint32_t perDifat = sectorSize_ / 4 - 1;
  for (std::uint32_t steps = 0; fatSectors.size() < fatCount; ++steps) {
    if (steps >= sectorCount_ || difat >= sectorCount_)
      RaiseDamagedDocument();
    const std::string_view list = Sector(difat);
    for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Le32(list, 4 * i));
    difat = Le32(list, 4 * perDifat);
  }
  for (std::uint32_t s : fatSectors) {
    if (s >= sectorCount_)
      RaiseDamagedDocument();
    const std::string_view sector = Sector(s);
    if (sector.size() != sectorSize_)
      RaiseDamagedDocument();
    AppendEntries(fat_, sector);
  }

  const std::string directory = ReadChain(Le32(bytes, 0x30), std::nullopt);
  for (std::size_t at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
    TEntry entry;
    const std::size_t nameBytes = std::min<std::size_t>(Le16(directory, at + 0x40), 64);
    for (std::size_t i = 0; i + 1 < nameBytes; i += 2)
      entry.Name.push_back(static_cast<char16_t>(Le16(directory, at + i)));
    while (!entry.Name.empty() && entry.Name.back() == 0) // the length counts the terminator
      entry.Name.pop_back();
    entry.Type = static_cast<std::uint8_t>(directory[at + 0x42]);
    entry.Left = Le32(directory, at + 0x44);
    entry.Right = Le32(directory, at + 0x48);
    entry.Child = Le32(directory, at + 0x4C);
    entry.Start = Le32(directory, at + 0x74);
    entry.Size = rtl::GetLE64(At(directory, at + 0x78, 8));
    if (major == 3)
      entry.Size &= 0xFFFFFFFFu; // version 3 writers may leave junk above
    if (entries_.empty())
      std::copy_n(At(directory, at + 0x50, 16), 16, rootClass_.begin());
    entries_.push_back(std::move(entry));
  }
  if (entries_.empty() || entries_[0].Type != kRootEntry)
    RaiseDamagedDocument();

  if (Le32(bytes, 0x40) > 0) {
    const std::string table = ReadChain(Le32(bytes, 0x3C), std::nullopt);
    AppendEntries(miniFat_, table);
    miniStream_ = ReadChain(entries_[0].Start, entries_[0].Size);
  }
}

std::string_view TCompoundFileReader::Sector(std::uint32_t n) const {
  if (n >= sectorCount_)
    RaiseDamagedDocument();
  const std::size_t offset = (static_cast<std::size_t>(n) + 1) * sectorSize_;
  return bytes_.substr(offset, sectorSize_);
}

std::string TCompoundFileReader::ReadChain(std::uint32_t start,
                                           std::optional<std::uint64_t> size) const {
  std::string out;
  if (size && *size > bytes_.size())
    RaiseDamagedDocument();
  std::uint32_t sector = start;
  // A chain visits each sector at most once.
  std::vector<bool> seen(fat_.size());
  for (;;) {
    if (size ? out.size() >= *size : sector == kEndOfChain)
      break;
    if (sector >= fat_.size() || seen[sector])
      RaiseDamagedDocument();
    seen[sector] = true;
    out.append(Sector(sector));
    sector = fat_[sector];
  }
  if (size)
    out.resize(static_cast<std::size_t>(*size));
  return out;
}

std::string TCompoundFileReader::ReadMiniChain(std::uint32_t start, std::uint64_t size) const {
  constexpr std::size_t kMini = 64;
  if (size > miniStream_.size())
    RaiseDamagedDocument();
  std::string out;
  std::uint32_t sector = start;
  std::vector<bool> seen(miniFat_.size());
  while (out.size() < size) {
    if (sector >= miniFat_.size() || seen[sector] ||
        static_cast<std::size_t>(sector) * kMini >= miniStream_.size())
      RaiseDamagedDocument();
    seen[sector] = true;
    out.append(std::string_view(miniStream_).substr(sector * kMini, kMini));
    sector = miniFat_[sector];
  }
  out.resize(static_cast<std::size_t>(size));
  return out;
}

std::optional<std::string> TCompoundFileReader::RootStream(std::string_view name) const {
  std::vector<bool> seen(entries_.size());
  seen[0] = true;
  std::vector<std::uint32_t> pending{entries_[0].Child};
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (i == kNoStream)
      continue;
    if (i >= entries_.size() || seen[i])
      RaiseDamagedDocument();
    seen[i] = true;
    const TEntry &entry = entries_[i];
    if (entry.Type == kStreamEntry && SameName(entry.Name, name))
      return entry.Size < miniCutoff_ ? ReadMiniChain(entry.Start, entry.Size)
                                      : ReadChain(entry.Start, entry.Size);
    pending.push_back(entry.Left);
    pending.push_back(entry.Right);
  }
  return std::nullopt;
}

// --- Writing -----------------------------------------------------------------

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kMiniSector = 64;
constexpr std::uint32_t kCutoff = 4096;

std::uint32_t SectorsFor(std::size_t bytes, std::uint32_t unit) {
  return static_cast<std::uint32_t>((bytes + unit - 1) / unit);
}

void Put16(std::string &out, std::size_t at, std::uint16_t v) {
  rtl::PutLE16(reinterpret_cast<unsigned char *>(out.data() + at), v);
}
void Put32(std::string &out, std::size_t at, std::uint32_t v) {
  rtl::PutLE32(reinterpret_cast<unsigned char *>(out.data() + at), v);
}

// Links count units from first on into one chain of the table.
void Link(std::vector<std::uint32_t> &table, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

// The format orders siblings by name length first, then by upper case.
bool NameBefore(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = AsciiUpper(static_cast<unsigned char>(a[i]));
    const char16_t y = AsciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y)
      return x < y;
  }
  return false;
}

struct TDirEntry {
  std::string Name;
  std::uint8_t Type = 0;
  std::uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
  std::uint32_t Start = kEndOfChain;
  std::uint32_t Size = 0;
};

// A balanced tree over the sorted entries order[lo, hi); returns its top.
std::uint32_t BuildTree(std::vector<TDirEntry> &dir, const std::vector<std::uint32_t> &order,
                        std::size_t lo, std::size_t hi) {
  if (lo >= hi)
    return kNoStream;
  const std::size_t mid = lo + (hi - lo) / 2;
  TDirEntry &top = dir[order[mid]];
  top.Left = BuildTree(dir, order, lo, mid);
  top.Right = BuildTree(dir, order, mid + 1, hi);
  return order[mid];
}

} // namespace

std::string WriteCompoundFile(const TClassId &rootClass,
                              const std::vector<TCompoundStream> &streams) {
  std::vector<TDirEntry> dir(1 + streams.size());
  dir[0].Name = "Root Entry";
  dir[0].Type = kRootEntry;

  // Small streams go into the mini stream, the rest into sectors of their own.
  std::string mini;
  std::vector<std::uint32_t> miniFat;
  std::uint32_t bigSectors = 0;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    TDirEntry &entry = dir[i + 1];
    entry.Name = streams[i].Name;
    entry.Type = kStreamEntry;
    entry.Size = static_cast<std::uint32_t>(streams[i].Bytes.size());
    if (entry.Size == 0)
      continue;
    if (entry.Size < kCutoff) {
      const std::uint32_t count = SectorsFor(entry.Size, kMiniSector);
      entry.Start = static_cast<std::uint32_t>(miniFat.size());
      miniFat.resize(miniFat.size() + count);
      Link(miniFat, entry.Start, count);
      mini += streams[i].Bytes;
      mini.resize(std::size_t(miniFat.size()) * kMiniSector, '\0');
    } else {
      bigSectors += SectorsFor(entry.Size, kSector);
    }
  }

  const std::uint32_t dirSectors = SectorsFor(dir.size() * kEntrySize, kSector);
  const std::uint32_t miniFatSectors = SectorsFor(miniFat.size() * 4, kSector);
  const std::uint32_t miniSectors = SectorsFor(mini.size(), kSector);
  const std::uint32_t dataSectors = dirSectors + miniFatSectors + miniSectors + bigSectors;
  // The sector table must also list its own sectors and those of its list.
  std::uint32_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    const std::uint32_t total = dataSectors + fatSectors + difatSectors;
    const std::uint32_t needFat = SectorsFor(std::size_t(total) * 4, kSector);
    const std::uint32_t needDifat =
        needFat > kHeaderDifat ? SectorsFor(needFat - kHeaderDifat, kSector / 4 - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors)
      break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const std::uint32_t total = dataSectors + fatSectors + difatSectors;

  // Sector order: table, table list, directory, mini table, mini stream,
  // the big streams.
  std::vector<std::uint32_t> fat(std::size_t(fatSectors) * (kSector / 4), kFreeSector);
  std::uint32_t next = 0;
  for (std::uint32_t i = 0; i < fatSectors; ++i)
    fat[next++] = kFatSector;
  const std::uint32_t firstDifat = next;
  for (std::uint32_t i = 0; i < difatSectors; ++i)
    fat[next++] = kDifatSector;
  const std::uint32_t firstDir = next;
  Link(fat, next, dirSectors);
  next += dirSectors;
  const std::uint32_t firstMiniFat = miniFatSectors ? next : kEndOfChain;
  Link(fat, next, miniFatSectors);
  next += miniFatSectors;
  if (miniSectors) {
    dir[0].Start = next;
    dir[0].Size = static_cast<std::uint32_t>(mini.size());
  }
  Link(fat, next, miniSectors);
  next += miniSectors;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    TDirEntry &entry = dir[i + 1];
    if (entry.Size < kCutoff)
      continue;
    const std::uint32_t count = SectorsFor(entry.Size, kSector);
    entry.Start = next;
    Link(fat, next, count);
    next += count;
  }

  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 1; i < dir.size(); ++i)
    order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return NameBefore(dir[a].Name, dir[b].Name); });
  dir[0].Child = BuildTree(dir, order, 0, order.size());

  std::string out((std::size_t(total) + 1) * kSector, '\0');
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  Put16(out, 0x18, 0x3E);
  Put16(out, 0x1A, 3);
  Put16(out, 0x1C, 0xFFFE);
  Put16(out, 0x1E, 9);
  Put16(out, 0x20, 6);
  Put32(out, 0x2C, fatSectors);
  Put32(out, 0x30, firstDir);
  Put32(out, 0x38, kCutoff);
  Put32(out, 0x3C, firstMiniFat);
  Put32(out, 0x40, miniFatSectors);
  Put32(out, 0x44, difatSectors ? firstDifat : kEndOfChain);
  Put32(out, 0x48, difatSectors);
  auto sectorAt = [](std::uint32_t n) { return (std::size_t(n) + 1) * kSector; };
  for (std::uint32_t i = 0; i < kHeaderDifat; ++i)
    Put32(out, 0x4C + 4 * i, i < fatSectors ? i : kFreeSector);
  for (std::uint32_t d = 0; d < difatSectors; ++d) {
    const std::size_t at = sectorAt(firstDifat + d);
    for (std::uint32_t i = 0; i < kSector / 4 - 1; ++i) {
      const std::uint32_t fatIndex = kHeaderDifat + d * (kSector / 4 - 1) + i;
      Put32(out, at + 4 * i, fatIndex < fatSectors ? fatIndex : kFreeSector);
    }
    Put32(out, at + kSector - 4, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
  }
  for (std::size_t i = 0; i < fat.size(); ++i)
    Put32(out, kSector + 4 * i, fat[i]);

  for (std::size_t i = 0; i < dirSectors * (kSector / kEntrySize); ++i) {
    const std::size_t at = sectorAt(firstDir) + i * kEntrySize;
    if (i >= dir.size()) {
      Put32(out, at + 0x44, kNoStream);
      Put32(out, at + 0x48, kNoStream);
      Put32(out, at + 0x4C, kNoStream);
      continue;
    }
    const TDirEntry &entry = dir[i];
    for (std::size_t c = 0; c < entry.Name.size() && c < 31; ++c)
      Put16(out, at + 2 * c, static_cast<unsigned char>(entry.Name[c]));
    Put16(out, at + 0x40,
          static_cast<std::uint16_t>(2 * (std::min<std::size_t>(entry.Name.size(), 31) + 1)));
    out[at + 0x42] = static_cast<char>(entry.Type);
    out[at + 0x43] = 1; // black: a balanced tree needs no red
    Put32(out, at + 0x44, entry.Left);
    Put32(out, at + 0x48, entry.Right);
    Put32(out, at + 0x4C, entry.Child);
    if (i == 0)
      std::copy(rootClass.begin(), rootClass.end(), out.begin() + at + 0x50);
    Put32(out, at + 0x74, entry.Start);
    Put32(out, at + 0x78, entry.Size);
  }
  for (std::size_t i = 0; i < miniFat.size(); ++i)
    Put32(out, sectorAt(firstMiniFat) + 4 * i, miniFat[i]);
  for (std::uint32_t i = miniFat.size(); i < miniFatSectors * (kSector / 4); ++i)
    Put32(out, sectorAt(firstMiniFat) + 4 * i, kFreeSector);
  if (miniSectors)
    std::copy(mini.begin(), mini.end(), out.begin() + sectorAt(dir[0].Start));
  for (std::size_t i = 0; i < streams.size(); ++i)
    if (dir[i + 1].Size >= kCutoff)
      std::copy(streams[i].Bytes.begin(), streams[i].Bytes.end(),
                out.begin() + sectorAt(dir[i + 1].Start));
  return out;
}

} // namespace controls::document::stored

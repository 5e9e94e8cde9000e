/*
 * Builds a compound file in memory, next to small helpers for class ids and numbers.
 * WriteCompoundFile first plans and then writes: it sorts the streams into small and big ones,
 * counts the sectors of every part, gives each part its place and links the chains, and only then
 * fills one zeroed string at offsets that are already final. The order of the parts in the plan is
 * therefore the layout of the file, and a part added to one step must be added to the others.
 */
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

using namespace fs::compound;

// The first three groups are stored little-endian and the last eight bytes in plain order: an id
// starting with the bytes 01 02 03 04 prints as "{04030201-". The buffer holds 38 characters and
// the final zero.
std::string ClassIdText(const TClassId &id) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(rtl::GetLE32(id.data())),
                static_cast<unsigned>(rtl::GetLE16(id.data() + 4)),
                static_cast<unsigned>(rtl::GetLE16(id.data() + 6)), id[8], id[9], id[10], id[11],
                id[12], id[13], id[14], id[15]);
  return text;
}

// --- Writing -----------------------------------------------------------------

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kMiniSector = 64;
// Streams below this size go into the mini stream; one of exactly 4096 bytes already gets sectors
// of its own.
constexpr std::uint32_t kCutoff = 4096;

// Rounds up: 513 bytes need two sectors of 512, and 0 bytes need none.
std::uint32_t SectorsFor(std::size_t bytes, std::uint32_t unit) {
  return static_cast<std::uint32_t>((bytes + unit - 1) / unit);
}

// Overwrites bytes in place and never grows the string, so the position must already lie inside
// it.
void Put16(std::string &out, std::size_t at, std::uint16_t v) {
  rtl::PutLE16(reinterpret_cast<unsigned char *>(out.data() + at), v);
}
void Put32(std::string &out, std::size_t at, std::uint32_t v) {
  rtl::PutLE32(reinterpret_cast<unsigned char *>(out.data() + at), v);
}

// Links count units from first on into one chain of the table.
void Link(std::vector<std::uint32_t> &table, std::uint32_t first, std::uint32_t count) {
  // For first 5 and count 3, entry 5 holds 6, entry 6 holds 7 and entry 7 ends the chain. A count
  // of 0 changes nothing.
  for (std::uint32_t i = 0; i < count; ++i)
    table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

// The format orders siblings by name length first, then by upper case.
bool NameBefore(const std::string &a, const std::string &b) {
  // "Z" comes before "AA" because it is shorter. Readers search the tree by this same order, so a
  // different one would make streams unfindable.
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

// Left, Right and Child are indexes into the directory. Start counts mini sectors for a small
// stream and sectors for a big one.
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
  // With three entries the middle one becomes the top and the others its left and right; halving
  // each range keeps the depth even.
  const std::size_t mid = lo + (hi - lo) / 2;
  TDirEntry &top = dir[order[mid]];
  top.Left = BuildTree(dir, order, lo, mid);
  top.Right = BuildTree(dir, order, mid + 1, hi);
  return order[mid];
}

} // namespace

std::string WriteCompoundFile(const TClassId &rootClass,
                              const std::vector<TCompoundStream> &streams) {
  // Entry 0 is the root and entry i + 1 belongs to stream i; the loops below rely on this pairing.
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
    // An empty stream takes no space and keeps kEndOfChain as its start.
    if (entry.Size == 0)
      continue;
    if (entry.Size < kCutoff) {
      const std::uint32_t count = SectorsFor(entry.Size, kMiniSector);
      // A first stream of 100 bytes takes mini sectors 0 and 1, so the next small one starts at 2.
      entry.Start = static_cast<std::uint32_t>(miniFat.size());
      miniFat.resize(miniFat.size() + count);
      Link(miniFat, entry.Start, count);
      mini += streams[i].Bytes;
      // Pads to a full unit, here from 100 to 128 bytes, so that the next stream's bytes really
      // lie at its start number times 64.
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
  // Adding table sectors can itself require more table, so the counts are repeated until they
  // hold. With 128 data sectors the first pass needs 1 table sector, the second finds 129 sectors
  // and needs 2, and the third finds 130 and still needs 2.
  for (;;) {
    const std::uint32_t total = dataSectors + fatSectors + difatSectors;
    const std::uint32_t needFat = SectorsFor(std::size_t(total) * 4, kSector);
    // Beyond what the header lists, each list sector holds 127 numbers; its last place links to
    // the next list sector.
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
  // Running sector number; each part takes its range by moving it on, so no two parts overlap.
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
  // The root entry's start and size describe the mini stream. Without small streams they stay at
  // kEndOfChain and 0.
  if (miniSectors) {
    dir[0].Start = next;
    dir[0].Size = static_cast<std::uint32_t>(mini.size());
  }
  Link(fat, next, miniSectors);
  next += miniSectors;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    TDirEntry &entry = dir[i + 1];
    // Small and empty streams were settled in the first loop; their starts must not be replaced by
    // sector numbers.
    if (entry.Size < kCutoff)
      continue;
    const std::uint32_t count = SectorsFor(entry.Size, kSector);
    entry.Start = next;
    Link(fat, next, count);
    next += count;
  }

  // Sorts indexes rather than the entries themselves, which keeps entry i + 1 paired with stream
  // i.
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 1; i < dir.size(); ++i)
    order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return NameBefore(dir[a].Name, dir[b].Name); });
  dir[0].Child = BuildTree(dir, order, 0, order.size());

  // The header fills the first 512 bytes and is not numbered, hence the extra sector here and in
  // sectorAt.
  std::string out((std::size_t(total) + 1) * kSector, '\0');
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  Put16(out, 0x18, 0x3E);
  Put16(out, 0x1A, 3);
  Put16(out, 0x1C, 0xFFFE);
  // Sector sizes are stored as powers of two: 9 for 512 and, in the next field, 6 for 64. They
  // must change together with kSector and kMiniSector.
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
  // The table's sectors come first in the file, so the index of a table sector is also its sector
  // number.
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
  // For the same reason the whole table is one unbroken run starting right after the header.
  for (std::size_t i = 0; i < fat.size(); ++i)
    Put32(out, kSector + 4 * i, fat[i]);

  // Runs to the end of the last directory sector. Spare entries need kNoStream in their links,
  // since the zeros already there would point to entry 0.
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
    // The length is in bytes and includes the closing zero: "Root Entry" with its 10 characters
    // gives 22.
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
  // Marks the unused rest of the last mini table sector as free; left at zero, it would read as
  // links to mini sector 0.
  for (std::uint32_t i = miniFat.size(); i < miniFatSectors * (kSector / 4); ++i)
    Put32(out, sectorAt(firstMiniFat) + 4 * i, kFreeSector);
  if (miniSectors)
    std::copy(mini.begin(), mini.end(), out.begin() + sectorAt(dir[0].Start));
  // Must use the same limit as the placing above, as only these streams have a start that counts
  // sectors. The rest of a stream's last sector stays zero.
  for (std::size_t i = 0; i < streams.size(); ++i)
    if (dir[i + 1].Size >= kCutoff)
      std::copy(streams[i].Bytes.begin(), streams[i].Bytes.end(),
                out.begin() + sectorAt(dir[i + 1].Start));
  return out;
}

} // namespace controls::document::stored

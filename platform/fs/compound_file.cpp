/*
 * Reads a compound file from memory: the constructor checks the header, gathers the sector table
 * into fat_, then follows it to load the directory and the mini sector data. That order matters,
 * because ReadChain needs a full fat_ and the mini stream is located by the root directory entry.
 * RootStream later searches the loaded entries and reads a stream through ReadChain or
 * ReadMiniChain, depending on its size. Multi-byte numbers pass the bounds check in At, and a
 * failed check ends in Damaged.
 */
#include "platform/fs/compound_file.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"

namespace fs {

using namespace compound;

namespace {

// Widening through unsigned char keeps a byte such as 0x80 at 0x0080; a signed char would turn it
// into 0xFF80.
bool SameName(const std::u16string &stored, std::string_view name) {
  return stored.size() == name.size() &&
         std::equal(stored.begin(), stored.end(), name.begin(), [](char16_t a, char b) {
           return AsciiUpper(a) == AsciiUpper(static_cast<unsigned char>(b));
         });
}

} // namespace

void TCompoundFileReader::Damaged() const {
  throw rtl::Exception(damaged_);
}

const unsigned char *TCompoundFileReader::At(std::string_view bytes, std::size_t offset,
                                             std::size_t count) const {
  // Subtracting after the first test cannot wrap, whereas offset + count could overflow and pass.
  if (offset > bytes.size() || bytes.size() - offset < count)
    Damaged();
  return reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
}

std::uint16_t TCompoundFileReader::Le16(std::string_view bytes, std::size_t offset) const {
  return rtl::GetLE16(At(bytes, offset, 2));
}

std::uint32_t TCompoundFileReader::Le32(std::string_view bytes, std::size_t offset) const {
  return rtl::GetLE32(At(bytes, offset, 4));
}

// The table entries of whole sectors.
void TCompoundFileReader::AppendEntries(std::vector<std::uint32_t> &table,
                                        std::string_view bytes) const {
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    table.push_back(Le32(bytes, i));
}

bool TCompoundFileReader::HasSignature(std::string_view bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature),
                    reinterpret_cast<const unsigned char *>(bytes.data()));
}

TCompoundFileReader::TCompoundFileReader(std::string_view bytes, std::string damaged)
    : bytes_(bytes), damaged_(std::move(damaged)) {
  if (bytes.size() < 512 || !HasSignature(bytes))
    Damaged();
  const std::uint16_t major = Le16(bytes, 0x1A);
  const std::uint16_t shift = Le16(bytes, 0x1E);
  // Shift 9 gives 512-byte sectors and 12 gives 4096; the 6 fixes mini sectors at 64 bytes, which
  // ReadMiniChain relies on as kMini.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || Le16(bytes, 0x20) != 6)
    Damaged();
  sectorSize_ = 1u << shift;
  // Something must follow the header sector. The count below rounds up: 1536 bytes in 512-byte
  // sectors give 1535 / 512 = 2, and 1537 give 3. Its cap keeps valid sector numbers below the
  // special marks, so the range tests refuse those marks too.
  if (bytes.size() <= sectorSize_)
    Damaged();
  // Sector n starts at (n + 1) sector sizes; a short last sector counts.
  sectorCount_ = static_cast<std::uint32_t>(
      std::min<std::size_t>((bytes.size() - 1) / sectorSize_, kFreeSector - 4));
  const std::uint32_t fatCount = Le32(bytes, 0x2C);
  miniCutoff_ = Le32(bytes, 0x38);
  if (fatCount > sectorCount_)
    Damaged();

  // Sectors of the sector table: 109 listed in the header, the rest in a
  // chain of list sectors whose last entry names the next one.
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(Le32(bytes, 0x4C + 4 * i));
  std::uint32_t difat = Le32(bytes, 0x44);
  // A 512-byte list sector holds 127 table sector numbers and the link, a 4096-byte one 1023.
  const std::uint32_t perDifat = sectorSize_ / 4 - 1;
  for (std::uint32_t steps = 0; fatSectors.size() < fatCount; ++steps) {
    if (steps >= sectorCount_ || difat >= sectorCount_)
      Damaged();
    const std::string_view list = Sector(difat);
    for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Le32(list, 4 * i));
    difat = Le32(list, 4 * perDifat);
  }
  for (std::uint32_t s : fatSectors) {
    if (s >= sectorCount_)
      Damaged();
    const std::string_view sector = Sector(s);
    // fat_ is indexed by sector number, so a short table sector would shift the entries of those
    // after it.
    if (sector.size() != sectorSize_)
      Damaged();
    AppendEntries(fat_, sector);
  }

  const std::string directory = ReadChain(Le32(bytes, 0x30), std::nullopt);
  for (std::size_t at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
    TEntry entry;
    entry.Type = static_cast<std::uint8_t>(directory[at + 0x42]);
    // A name holds 32 characters at most, its terminator among them.
    const std::size_t nameBytes = Le16(directory, at + 0x40);
    if (nameBytes > 64 && entry.Type != 0)
      Damaged();
    // A length of 10 reads five units, such as "Book" and its terminator, which the next loop
    // strips. Unused entries skip the length check above, so i < 64 bounds them.
    for (std::size_t i = 0; i + 1 < nameBytes && i < 64; i += 2)
      entry.Name.push_back(static_cast<char16_t>(Le16(directory, at + i)));
    while (!entry.Name.empty() && entry.Name.back() == 0) // the length counts the terminator
      entry.Name.pop_back();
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
  // RootStream reads entries_[0] without a check and relies on this one.
  if (entries_.empty() || entries_[0].Type != kRootEntry)
    Damaged();

  // With no mini sectors both members stay empty, and ReadMiniChain then accepts only size zero.
  // The mini stream itself is an ordinary chain that starts at the root entry.
  if (Le32(bytes, 0x40) > 0) {
    const std::string table = ReadChain(Le32(bytes, 0x3C), std::nullopt);
    AppendEntries(miniFat_, table);
    miniStream_ = ReadChain(entries_[0].Start, entries_[0].Size);
  }
}

std::string_view TCompoundFileReader::Sector(std::uint32_t n) const {
  if (n >= sectorCount_)
    Damaged();
  const std::size_t offset = (static_cast<std::size_t>(n) + 1) * sectorSize_;
  return bytes_.substr(offset, sectorSize_);
}

std::string TCompoundFileReader::ReadChain(std::uint32_t start,
                                           std::optional<std::uint64_t> size) const {
  std::string out;
  if (size && *size > bytes_.size())
    Damaged();
  std::uint32_t sector = start;
  // A chain visits each sector at most once.
  std::vector<bool> seen(fat_.size());
  for (;;) {
    // A 1000-byte stream in 512-byte sectors takes two, 1024 bytes, and is cut back to 1000; size
    // zero ends at once without looking at start. An end mark met too early fails the next test.
    if (size ? out.size() >= *size : sector == kEndOfChain)
      break;
    if (sector >= fat_.size() || seen[sector])
      Damaged();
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
    Damaged();
  std::string out;
  std::uint32_t sector = start;
  std::vector<bool> seen(miniFat_.size());
  while (out.size() < size) {
    // The table may have entries for more mini sectors than miniStream_ holds, hence the third
    // test.
    if (sector >= miniFat_.size() || seen[sector] ||
        static_cast<std::size_t>(sector) * kMini >= miniStream_.size())
      Damaged();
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
  // The walk starts at the root's Child and follows only Left and Right, so streams inside nested
  // storages are not found. It does not rely on the entries being sorted.
  std::vector<std::uint32_t> pending{entries_[0].Child};
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (i == kNoStream)
      continue;
    if (i >= entries_.size() || seen[i])
      Damaged();
    seen[i] = true;
    const TEntry &entry = entries_[i];
    // With a cutoff of 4096, a stream of 4095 bytes lies in mini sectors and one of 4096 in
    // ordinary sectors.
    if (entry.Type == kStreamEntry && SameName(entry.Name, name))
      return entry.Size < miniCutoff_ ? ReadMiniChain(entry.Start, entry.Size)
                                      : ReadChain(entry.Start, entry.Size);
    pending.push_back(entry.Left);
    pending.push_back(entry.Right);
  }
  return std::nullopt;
}

} // namespace fs

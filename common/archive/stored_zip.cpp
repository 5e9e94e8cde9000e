#include "common/archive/stored_zip.h"

#include <zlib.h>

#include <cstdint>

namespace common {

namespace {

void StoredZipPut16(std::string &out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void StoredZipPut32(std::string &out, std::uint32_t value) {
  StoredZipPut16(out, value & 0xFFFF);
  StoredZipPut16(out, value >> 16);
}

// The fields the local header and the directory entry share.
void StoredZipEntryFields(std::string &out, std::uint32_t crc, std::uint32_t size,
                          const std::string &name) {
  StoredZipPut16(out, 20);   // version needed
  StoredZipPut16(out, 0);    // flags
  StoredZipPut16(out, 0);    // stored
  StoredZipPut16(out, 0);    // time
  StoredZipPut16(out, 0x21); // date: 1980-01-01
  StoredZipPut32(out, crc);
  StoredZipPut32(out, size);
  StoredZipPut32(out, size);
  StoredZipPut16(out, static_cast<unsigned>(name.size()));
}

} // namespace

void TStoredZip::Add(const std::string &name, const std::string &bytes) {
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
  const auto offset = static_cast<std::uint32_t>(data_.size());
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::string header;
  StoredZipPut32(header, 0x04034b50);
  StoredZipEntryFields(header, crc, size, name);
  StoredZipPut16(header, 0); // extra length
  data_ += header + name + bytes;

  StoredZipPut32(directory_, 0x02014b50);
  StoredZipPut16(directory_, 20); // made by
  StoredZipEntryFields(directory_, crc, size, name);
  StoredZipPut16(directory_, 0); // extra length
  StoredZipPut16(directory_, 0); // comment length
  StoredZipPut16(directory_, 0); // disk
  StoredZipPut16(directory_, 0); // internal attributes
  StoredZipPut32(directory_, 0); // external attributes
  StoredZipPut32(directory_, offset);
  directory_ += name;
  ++count_;
}

std::string TStoredZip::Finish() const {
  std::string out = data_ + directory_;
  StoredZipPut32(out, 0x06054b50);
  StoredZipPut16(out, 0);
  StoredZipPut16(out, 0);
  StoredZipPut16(out, count_);
  StoredZipPut16(out, count_);
  StoredZipPut32(out, static_cast<std::uint32_t>(directory_.size()));
  StoredZipPut32(out, static_cast<std::uint32_t>(data_.size()));
  StoredZipPut16(out, 0);
  return out;
}

} // namespace common

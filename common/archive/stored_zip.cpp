/*
 * Builds a ZIP package in two growing strings, one for the local headers with their contents and
 * one for the central directory. Add and AddDeflated both end in AddEntry, which checks the
 * limits, takes the CRC and appends to both strings. Finish joins copies of them and adds the end
 * record, so entries may still be added after it and a later Finish gives the longer package.
 */
#include "common/archive/stored_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "platform/rtl/exception.h"

namespace common {

namespace {

// Low byte first, whatever the machine's own byte order. Through StoredZipPut32, 0x04034b50
// becomes the bytes 50 4B 03 04.
void StoredZipPut16(std::string &out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void StoredZipPut32(std::string &out, std::uint32_t value) {
  StoredZipPut16(out, value & 0xFFFF);
  StoredZipPut16(out, value >> 16);
}

constexpr unsigned kStoredZipStored = 0;
constexpr unsigned kStoredZipDeflated = 8;
// What 32-bit sizes and offsets and a 16-bit count can hold.
constexpr std::uint64_t kStoredZipMaxBytes = 0xFFFFFFFFu;
constexpr unsigned kStoredZipMaxEntries = 0xFFFF;
constexpr std::size_t kStoredZipMaxName = 0xFFFF;
const char *const kStoredZipTooLargeText = "压缩包过大，不能写入";

// The fields the local header and the directory entry share.
void StoredZipEntryFields(std::string &out, unsigned method, std::uint32_t crc,
                          std::uint32_t packedSize, std::uint32_t size, const std::string &name) {
  StoredZipPut16(out, 20);     // version needed
  StoredZipPut16(out, 0);      // flags
  StoredZipPut16(out, method); // stored or deflated
  StoredZipPut16(out, 0);      // time
  StoredZipPut16(out, 0x21);   // date: 1980-01-01
  StoredZipPut32(out, crc);
  StoredZipPut32(out, packedSize);
  StoredZipPut32(out, size);
  StoredZipPut16(out, static_cast<unsigned>(name.size()));
}

// Raw deflate (no zlib header), as the ZIP layout wants it.
std::string StoredZipDeflate(const std::string &bytes) {
  z_stream z{};
  // Window bits of -15 ask zlib for raw deflate; a positive 15 would put a zlib header and
  // checksum around the data.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw rtl::Exception(kStoredZipTooLargeText);
  std::string out;
  char buffer[65536];
  std::size_t at = 0;
  int rc = Z_OK;
  do {
    // zlib counts in 32 bits: feed at most a gigabyte at a time.
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(piece);
    // Z_FINISH goes with the last piece only. Empty content gets it at once and still yields an
    // ended deflate stream.
    const int flush = at + piece == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    // A full buffer may mean that more output is waiting, so deflate is called until it leaves
    // room; by then the piece is used up.
    do {
      z.next_out = reinterpret_cast<Bytef *>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    at += piece - z.avail_in;
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

} // namespace

void TStoredZip::Add(const std::string &name, const std::string &bytes) {
  AddEntry(name, bytes, bytes, kStoredZipStored);
}

void TStoredZip::AddDeflated(const std::string &name, const std::string &bytes) {
  AddEntry(name, bytes, StoredZipDeflate(bytes), kStoredZipDeflated);
}

void TStoredZip::AddEntry(const std::string &name, const std::string &bytes,
                          const std::string &packed, unsigned method) {
  // Checked before anything is appended, so a refused entry leaves the package as it was. The name
  // counts twice because it goes into both strings; 128 covers the fixed parts: 30 bytes of local
  // header, 46 of directory entry and 22 of end record, 98 together.
  if (bytes.size() > kStoredZipMaxBytes || name.size() > kStoredZipMaxName ||
      count_ >= kStoredZipMaxEntries ||
      data_.size() + directory_.size() + 2 * name.size() + packed.size() + 128 > kStoredZipMaxBytes)
    throw rtl::Exception(kStoredZipTooLargeText);
  // The CRC is taken over the content before deflating, for both methods.
  uLong crc = crc32(0, nullptr, 0);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.data() + at), static_cast<uInt>(piece));
    at += piece;
  }
  // Taken before data_ grows: this is where the entry's local header begins, and the directory
  // entry must point there.
  const auto offset = static_cast<std::uint32_t>(data_.size());
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const auto packedSize = static_cast<std::uint32_t>(packed.size());
  std::string header;
  StoredZipPut32(header, 0x04034b50);
  StoredZipEntryFields(header, method, static_cast<std::uint32_t>(crc), packedSize, size, name);
  StoredZipPut16(header, 0); // extra length
  data_ += header + name + packed;

  StoredZipPut32(directory_, 0x02014b50);
  StoredZipPut16(directory_, 20); // made by
  StoredZipEntryFields(directory_, method, static_cast<std::uint32_t>(crc), packedSize, size, name);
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
  // The directory follows the entries directly, so its offset is the length of data_.
  StoredZipPut32(out, static_cast<std::uint32_t>(data_.size()));
  StoredZipPut16(out, 0);
  return out;
}

} // namespace common

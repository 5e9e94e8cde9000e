// Byte streams of the run-time library: the abstract TStream with its
// position and size, TFileStream over an operating-system file and
// TMemoryStream over a growable block of memory.
//
// A file stream reads ahead into a buffer of its own and hands it out
// through the in-place window, so small reads, line readers and seeks
// within the buffer cost no system call; a write, a change of size or a
// seek outside the buffer drops what was read ahead. Its size is asked of
// the system once per buffer filled: within the bytes read ahead it is the
// size those bytes were read with.
//
// Positions and sizes are 64-bit. Read and Write move as many bytes as
// they can and return the count; ReadBuffer and WriteBuffer insist on the
// whole count and raise EReadError / EWriteError otherwise. A memory stream
// may be positioned past its end: reading there gives nothing, writing there
// fills the gap with zero bytes first.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/object.h"

namespace rtl {

enum TSeekOrigin : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };
constexpr TSeekOrigin soBeginning = soFromBeginning;
constexpr TSeekOrigin soCurrent = soFromCurrent;
constexpr TSeekOrigin soEnd = soFromEnd;

class TStream : public TObject {
public:
  virtual std::int64_t Read(void *buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void *buffer, std::int64_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soFromBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t newSize) = 0;
  // The bytes from the position on that the stream holds in memory, so
  // that a reader can scan them in place and step past what it took
  // (SkipInPlace or Seek): a memory stream's reach to its end, a file
  // stream's only to the end of what it has read ahead. Empty for streams
  // that hold none (and at the end); a Read then fills them anew.
  std::string_view BytesInPlace() const {
    return std::string_view(readNext_, static_cast<std::size_t>(readEnd_ - readNext_));
  }
  // Moves the position past `count` bytes of BytesInPlace (at most all).
  void SkipInPlace(std::size_t count) { readNext_ += count; }

  // Raise EReadError / EWriteError when fewer bytes than asked are moved.
  // Bytes the stream holds in memory are copied without a virtual call:
  // stored records are read a byte or a number at a time.
  void ReadBuffer(void *buffer, std::int64_t count) {
    if (count > 0 && count <= readEnd_ - readNext_) {
      std::memcpy(buffer, readNext_, static_cast<std::size_t>(count));
      readNext_ += count;
      return;
    }
    ReadBufferThroughRead(buffer, count);
  }
  void WriteBuffer(const void *buffer, std::int64_t count);
  // Copies count bytes from the source's current position; a count of 0
  // copies the whole source from its start. Returns the count copied.
  std::int64_t CopyFrom(TStream &source, std::int64_t count);

protected:
  // The bytes from the position on that ReadBuffer may take in place,
  // [readNext_, readEnd_); both null for none. A stream that sets them
  // counts what ReadBuffer took off them as read (its position moves with
  // readNext_) and sets them anew whenever its bytes move or change size.
  const char *readNext_ = nullptr;
  const char *readEnd_ = nullptr;

private:
  void ReadBufferThroughRead(void *buffer, std::int64_t count);
};

// Numbers stored little-endian in a stream, moved whole (as ReadBuffer and
// WriteBuffer).
std::uint16_t ReadLE16(TStream &stream);
void WriteLE16(TStream &stream, std::uint16_t value);
std::uint32_t ReadLE32(TStream &stream);
void WriteLE32(TStream &stream, std::uint32_t value);
double ReadLEDouble(TStream &stream);
void WriteLEDouble(TStream &stream, double value);

// Open modes; the share bits are accepted for callers' sake and not enforced.
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

class TFileStream : public TStream {
public:
  // fmCreate creates or truncates the file for reading and writing; other
  // modes open an existing file. Raises EFCreateError / EFOpenError naming
  // the file when that fails.
  TFileStream(const std::string &fileName, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream &) = delete;
  TFileStream &operator=(const TFileStream &) = delete;

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t newSize) override;

  const std::string &FileName() const { return fileName_; }
  int Handle() const { return fd_; }

private:
  static constexpr std::int64_t kReadAhead = 65536;

  // The position of the file descriptor, kept so that asking for the
  // stream's position costs no system call.
  std::int64_t Ahead() const { return readEnd_ - readNext_; }
  // Puts the descriptor back at the stream's position and forgets the
  // bytes read ahead; before a write or a change of size.
  void DropReadAhead();
  std::int64_t ReadFromFile(char *target, std::int64_t count);

  std::string fileName_;
  int fd_ = -1;
  std::int64_t fdPos_ = 0;
  std::vector<char> buffer_;
  // The size as of the last fill of the buffer; -1 when not asked since.
  std::int64_t bufferedSize_ = -1;
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() { SetPos(0); }
  // Takes the bytes over without copying them; the position is 0.
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) { SetPos(0); }
  TMemoryStream(const TMemoryStream &other);
  TMemoryStream &operator=(const TMemoryStream &other);
  TMemoryStream(TMemoryStream &&other) noexcept;
  TMemoryStream &operator=(TMemoryStream &&other) noexcept;

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  // Keeps the position unless it lies past the new end.
  void SetSize(std::int64_t newSize) override;

  char *Memory() { return data_.data(); }
  const char *Memory() const { return data_.data(); }
  void Clear();

  // Replace the contents with the whole source stream (from its start) or
  // file; the position goes to 0.
  void LoadFromStream(TStream &source);
  void LoadFromFile(const std::string &fileName);
  // Write the whole contents, whatever the position. A file is replaced
  // atomically (EFCreateError when that fails; the old file stays).
  void SaveToStream(TStream &target);
  void SaveToFile(const std::string &fileName);

  // The contents as a byte string.
  std::string DataString() const { return data_; }
  // Gives the bytes up, with their memory, for another use; the stream is
  // left empty at position 0.
  std::string TakeData();

private:
  // The position: readNext_ while it lies within the bytes (the window
  // then reaches to their end), else pos_ (past the end, no window).
  std::int64_t Pos() const { return readNext_ ? readNext_ - data_.data() : pos_; }
  void SetPos(std::int64_t pos);

  std::string data_;
  std::int64_t pos_ = 0;
};

} // namespace rtl

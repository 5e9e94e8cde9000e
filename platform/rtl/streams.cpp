#include "platform/rtl/streams.h"
#include "platform/rtl/system_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"

namespace rtl {

namespace {
const char *const kReadErrorText = "读取数据流出错：数据不足";
const char *const kWriteErrorText = "写入数据流出错";
const char *const kBadPositionText = "无效的数据流位置";
} // namespace

std::int64_t TStream::Size() {
  std::int64_t pos = Seek(0, soFromCurrent);
  std::int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::ReadBufferThroughRead(void *buffer, std::int64_t count) {
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError(kReadErrorText);
}

void TStream::WriteBuffer(const void *buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError(kWriteErrorText);
}

std::int64_t TStream::CopyFrom(TStream &source, std::int64_t count) {
  if (count < 0)
    return 0;
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const std::int64_t total = count;
  constexpr std::int64_t kChunk = 61440;
  std::vector<char> buf(static_cast<std::size_t>(std::min(count, kChunk)));
  while (count > 0) {
    std::int64_t n = std::min(count, kChunk);
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return total;
}

namespace {

template <class T> T ReadStreamNumber(TStream &stream, T (*get)(const unsigned char *)) {
  unsigned char bytes[sizeof(T)];
  stream.ReadBuffer(bytes, sizeof bytes);
  return get(bytes);
}

template <class T> void WriteStreamNumber(TStream &stream, void (*put)(unsigned char *, T), T v) {
  unsigned char bytes[sizeof(T)];
  put(bytes, v);
  stream.WriteBuffer(bytes, sizeof bytes);
}

} // namespace

std::uint16_t ReadLE16(TStream &stream) {
  return ReadStreamNumber(stream, GetLE16);
}
void WriteLE16(TStream &stream, std::uint16_t value) {
  WriteStreamNumber(stream, PutLE16, value);
}
std::uint32_t ReadLE32(TStream &stream) {
  return ReadStreamNumber(stream, GetLE32);
}
void WriteLE32(TStream &stream, std::uint32_t value) {
  WriteStreamNumber(stream, PutLE32, value);
}
double ReadLEDouble(TStream &stream) {
  return ReadStreamNumber(stream, GetLEDouble);
}
void WriteLEDouble(TStream &stream, double value) {
  WriteStreamNumber(stream, PutLEDouble, value);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string &fileName, unsigned mode) : fileName_(fileName) {
  const std::string native = NativeFileName(fileName);
  if (mode == fmCreate) {
    fd_ = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw EFCreateError("无法创建文件\"" + ShownSystemPath(fileName) + "\"：" +
                          OsErrorText(errno));
    return;
  }
  int flags = O_CLOEXEC;
  switch (mode & 3u) {
  case fmOpenWrite:
    flags |= O_WRONLY;
    break;
  case fmOpenReadWrite:
    flags |= O_RDWR;
    break;
  default:
    flags |= O_RDONLY;
    break;
  }
  fd_ = ::open(native.c_str(), flags);
  int err = errno;
  if (fd_ >= 0) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      err = EISDIR;
    }
  }
  if (fd_ < 0)
    throw EFOpenError("无法打开文件\"" + ShownSystemPath(fileName) + "\"：" + OsErrorText(err));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::int64_t TFileStream::ReadFromFile(char *target, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, target + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (n == 0)
      break;
    done += n;
    fdPos_ += n;
  }
  return done;
}

std::int64_t TFileStream::Read(void *buffer, std::int64_t count) {
  char *p = static_cast<char *>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    if (const std::int64_t ahead = Ahead(); ahead > 0) {
      const std::int64_t n = std::min(count - done, ahead);
      std::memcpy(p + done, readNext_, static_cast<std::size_t>(n));
      readNext_ += n;
      done += n;
      continue;
    }
    // Nothing read ahead is left: the descriptor stands at the position.
    readNext_ = readEnd_ = nullptr;
    bufferedSize_ = -1;
    if (count - done >= kReadAhead)
      return done + ReadFromFile(p + done, count - done);
    buffer_.resize(static_cast<std::size_t>(kReadAhead));
    ssize_t got;
    do
      got = ::read(fd_, buffer_.data(), static_cast<std::size_t>(kReadAhead));
    while (got < 0 && errno == EINTR);
    if (got <= 0)
      break;
    fdPos_ += got;
    readNext_ = buffer_.data();
    readEnd_ = buffer_.data() + got;
  }
  return done;
}

void TFileStream::DropReadAhead() {
  if (const std::int64_t ahead = Ahead(); ahead > 0) {
    const off_t r = ::lseek(fd_, static_cast<off_t>(fdPos_ - ahead), SEEK_SET);
    if (r < 0)
      throw EStreamError(kBadPositionText);
    fdPos_ = r;
  }
  readNext_ = readEnd_ = nullptr;
  bufferedSize_ = -1;
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count) {
  DropReadAhead();
  std::int64_t done = 0;
  const char *p = static_cast<const char *>(buffer);
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    done += n;
    fdPos_ += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t pos = fdPos_ - Ahead();
  if (origin != soFromEnd) {
    const std::int64_t target = origin == soFromCurrent ? pos + offset : offset;
    if (readNext_ != nullptr) {
      // Within the bytes read ahead the position moves in memory.
      const std::int64_t start = fdPos_ - (readEnd_ - buffer_.data());
      if (target >= start && target <= fdPos_) {
        readNext_ = buffer_.data() + (target - start);
        return target;
      }
    } else if (target == fdPos_) {
      return target;
    }
    offset = target;
  }
  readNext_ = readEnd_ = nullptr;
  bufferedSize_ = -1;
  const off_t r =
      ::lseek(fd_, static_cast<off_t>(offset), origin == soFromEnd ? SEEK_END : SEEK_SET);
  if (r < 0) {
    // The stream stays where it was.
    fdPos_ = ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET);
    throw EStreamError(kBadPositionText);
  }
  fdPos_ = r;
  return r;
}

std::int64_t TFileStream::Size() {
  if (readNext_ != nullptr && bufferedSize_ >= 0)
    return bufferedSize_;
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return TStream::Size();
  if (readNext_ != nullptr)
    bufferedSize_ = st.st_size;
  return st.st_size;
}

void TFileStream::SetSize(std::int64_t newSize) {
  DropReadAhead();
  if (newSize < 0 || ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
    throw EStreamError("无法改变文件\"" + ShownSystemPath(fileName_) + "\"的大小");
  if (Position() > newSize)
    Seek(0, soFromEnd);
}

// --- TMemoryStream ---------------------------------------------------------

TMemoryStream::TMemoryStream(const TMemoryStream &other) : TStream(other), data_(other.data_) {
  SetPos(other.Pos());
}

TMemoryStream &TMemoryStream::operator=(const TMemoryStream &other) {
  if (this != &other) {
    data_ = other.data_;
    SetPos(other.Pos());
  }
  return *this;
}

TMemoryStream::TMemoryStream(TMemoryStream &&other) noexcept : TStream(other) {
  const std::int64_t pos = other.Pos();
  data_ = std::move(other.data_);
  SetPos(pos);
  other.data_.clear();
  other.SetPos(0);
}

TMemoryStream &TMemoryStream::operator=(TMemoryStream &&other) noexcept {
  if (this != &other) {
    const std::int64_t pos = other.Pos();
    data_ = std::move(other.data_);
    SetPos(pos);
    other.data_.clear();
    other.SetPos(0);
  }
  return *this;
}

void TMemoryStream::SetPos(std::int64_t pos) {
  const auto size = static_cast<std::int64_t>(data_.size());
  pos_ = pos;
  if (pos <= size) {
    readNext_ = data_.data() + pos;
    readEnd_ = data_.data() + size;
  } else {
    readNext_ = readEnd_ = nullptr;
  }
}

std::int64_t TMemoryStream::Read(void *buffer, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(data_.size());
  const std::int64_t pos = Pos();
  if (count <= 0 || pos >= size)
    return 0;
  std::int64_t n = std::min(count, size - pos);
  std::memcpy(buffer, data_.data() + pos, static_cast<std::size_t>(n));
  SetPos(pos + n);
  return n;
}

std::int64_t TMemoryStream::Write(const void *buffer, std::int64_t count) {
  if (count <= 0)
    return 0;
  const std::int64_t pos = Pos();
  std::int64_t end = pos + count;
  if (end > Size())
    data_.resize(static_cast<std::size_t>(end), 0);
  std::memcpy(data_.data() + pos, buffer, static_cast<std::size_t>(count));
  SetPos(end);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soFromCurrent ? Pos() : origin == soFromEnd ? Size() : 0;
  std::int64_t target = base + offset;
  if (target < 0)
    throw EStreamError(kBadPositionText);
  SetPos(target);
  return target;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0)
    throw EStreamError(kBadPositionText);
  const std::int64_t pos = Pos();
  data_.resize(static_cast<std::size_t>(newSize), 0);
  SetPos(pos > newSize ? newSize : pos);
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  SetPos(0);
}

std::string TMemoryStream::TakeData() {
  std::string data = std::move(data_);
  data_.clear();
  SetPos(0);
  return data;
}

void TMemoryStream::LoadFromStream(TStream &source) {
  source.SetPosition(0);
  std::int64_t size = source.Size();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0)
    source.ReadBuffer(bytes.data(), size);
  data_ = std::move(bytes);
  SetPos(0);
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream &target) {
  if (!data_.empty())
    target.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string &fileName) {
  // Replaced atomically: a failed save leaves the old file whole.
  SaveFileAtomic(fileName, std::string_view(data_.data(), data_.size()));
}

} // namespace rtl

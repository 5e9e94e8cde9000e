#include "common/files/stream_lines.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_utils.h"

namespace {

constexpr std::int64_t kCopyChunk = 32768;
// Counts that come from a stream are honoured in pieces of this size, so a
// damaged count costs no more memory than the bytes really there.
constexpr std::int64_t kTrustedPiece = 65536;

// The bytes of a stream for the readers of lines and terminated texts.
// Streams that can go back (memory streams, regular files) are read in
// chunks and what was read past the text is given back with a seek, so the
// stream is left exactly after the text's end as if read byte by byte;
// other streams (decompression, pipes) are read one byte at a time.
class TTextByteSource {
public:
  explicit TTextByteSource(rtl::TStream &stream)
      : stream_(stream), chunk_(CanGoBack(stream) ? kChunk : 1) {}
  TTextByteSource(const TTextByteSource &) = delete;
  TTextByteSource &operator=(const TTextByteSource &) = delete;

  bool Next(char &c) {
    if (pos_ == len_) {
      pos_ = 0;
      len_ = stream_.Read(buffer_, chunk_);
      if (len_ <= 0) {
        len_ = 0;
        return false;
      }
    }
    c = buffer_[pos_++];
    return true;
  }
  // Returns the bytes read ahead to the stream; call before leaving.
  void GiveBack() {
    if (pos_ < len_)
      stream_.Seek(pos_ - len_, rtl::soFromCurrent);
    pos_ = len_ = 0;
  }

private:
  static constexpr std::int64_t kChunk = 4096;

  static bool CanGoBack(rtl::TStream &stream) {
    if (dynamic_cast<rtl::TMemoryStream *>(&stream))
      return true;
    auto *file = dynamic_cast<rtl::TFileStream *>(&stream);
    struct stat st;
    return file && fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode);
  }

  rtl::TStream &stream_;
  const std::int64_t chunk_;
  std::int64_t pos_ = 0;
  std::int64_t len_ = 0;
  char buffer_[kChunk];
};

// One LF-ended line, or nullopt when no byte is left.
std::optional<std::string> NextLfLine(TTextByteSource &source, bool &eof) {
  eof = false;
  char c;
  if (!source.Next(c))
    return std::nullopt;
  std::string line;
  while (c != '\n' && c != '\0') {
    if (c != '\r')
      line.push_back(c);
    if (!source.Next(c)) {
      eof = true;
      break;
    }
  }
  return line;
}

std::optional<std::string> NextCrLfLine(TTextByteSource &source, bool &eof) {
  eof = false;
  char c;
  if (!source.Next(c))
    return std::nullopt;
  std::string line;
  for (;;) {
    if (c == '\0')
      break;
    if (c == '\r') {
      char next;
      if (!source.Next(next)) {
        eof = true; // a CR as the very last byte is dropped
        break;
      }
      if (next == '\n')
        break;
      line.push_back(c);
      c = next; // the byte after a lone CR is looked at in its own right
      continue;
    }
    line.push_back(c);
    if (!source.Next(c)) {
      eof = true;
      break;
    }
  }
  return line;
}

[[noreturn]] void RaiseEofLine() {
  throw rtl::Exception("Eof!");
}

[[noreturn]] void RaiseEofLines() {
  throw rtl::Exception("Eof");
}

// Reads count bytes into target in pieces; raises the read error when the
// stream ends first.
void ReadCountedInto(rtl::TStream &stream, std::int64_t count, std::string &target) {
  while (count > 0) {
    const std::int64_t piece = std::min(count, kTrustedPiece);
    const std::size_t old = target.size();
    target.resize(old + static_cast<std::size_t>(piece));
    stream.ReadBuffer(target.data() + old, piece);
    count -= piece;
  }
}

std::int64_t ReadBlockSize(rtl::TStream &stream) {
  const auto n = static_cast<std::int32_t>(rtl::ReadLE32(stream));
  if (n < 0)
    throw rtl::EReadError("读取数据流出错：数据块长度无效");
  return n;
}

void WriteBlockSize(rtl::TStream &stream, std::int64_t n) {
  if (n > 0x7FFFFFFF)
    throw rtl::EWriteError("写入数据流出错：数据块过大");
  rtl::WriteLE32(stream, static_cast<std::uint32_t>(n));
}

void WriteBlock(rtl::TStream &stream, const TStreamSaver &save, bool trailed) {
  rtl::TMemoryStream buffer;
  save(buffer);
  const std::int64_t n = buffer.Size();
  WriteBlockSize(stream, n);
  stream.WriteBuffer(buffer.Memory(), n);
  if (trailed)
    WriteBlockSize(stream, n);
}

void ReadBlock(rtl::TStream &stream, const TStreamLoader &load, bool trailed) {
  const std::string bytes = ReadBlockBytes(stream);
  rtl::TMemoryStream buffer;
  buffer.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  buffer.SetPosition(0);
  load(buffer);
  if (trailed) {
    unsigned char trailer[4];
    stream.ReadBuffer(trailer, 4);
  }
}

} // namespace

std::int64_t WriteStreamLine(rtl::TStream &stream, std::string_view text) {
  std::int64_t written = 0;
  if (!text.empty())
    written = stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
  return written + stream.Write("\r\n", 2);
}

std::int64_t WriteZeroTermText(rtl::TStream &stream, std::string_view text) {
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  stream.WriteBuffer("", 1);
  return static_cast<std::int64_t>(text.size()) + 1;
}

std::int64_t WriteTextToStream(rtl::TStream &stream, std::string_view text, std::int64_t count) {
  std::int64_t n = static_cast<std::int64_t>(text.size());
  if (count > 0 && count < n)
    n = count;
  stream.WriteBuffer(text.data(), n);
  return n;
}

std::string ReadStreamLineMode(rtl::TStream &stream, bool crLfOnly, bool &eof) {
  TTextByteSource source(stream);
  auto line = crLfOnly ? NextCrLfLine(source, eof) : NextLfLine(source, eof);
  source.GiveBack();
  if (!line)
    RaiseEofLine();
  return std::move(*line);
}

std::string ReadStreamLineEof(rtl::TStream &stream, bool &eof) {
  return ReadStreamLineMode(stream, false, eof);
}

std::string ReadStreamLine(rtl::TStream &stream) {
  bool eof;
  return ReadStreamLineEof(stream, eof);
}

std::string ReadCrLfLine(rtl::TStream &stream) {
  bool eof;
  return ReadStreamLineMode(stream, true, eof);
}

std::string ReadZeroTermText(rtl::TStream &stream) {
  TTextByteSource source(stream);
  std::string text;
  char c;
  while (source.Next(c) && c != '\0')
    text.push_back(c);
  source.GiveBack();
  return text;
}

std::string ReadStreamText(rtl::TStream &stream, std::int64_t count) {
  std::string text;
  ReadCountedInto(stream, count, text);
  return text;
}

void SkipToLine(rtl::TStream &stream, std::string_view line) {
  TTextByteSource source(stream);
  for (;;) {
    bool eof;
    auto next = NextLfLine(source, eof);
    if (!next)
      RaiseEofLines();
    if (*next == line) {
      source.GiveBack();
      return;
    }
    if (eof)
      RaiseEofLines();
  }
}

std::string ReadLinesUntil(rtl::TStream &stream, std::string_view terminator, bool trim) {
  TTextByteSource source(stream);
  std::string result;
  bool first = true;
  for (;;) {
    bool eof;
    auto next = NextLfLine(source, eof);
    if (!next)
      RaiseEofLines();
    std::string line = trim ? rtl::Trim(*next) : std::move(*next);
    if (line == terminator) {
      source.GiveBack();
      return result;
    }
    if (eof)
      RaiseEofLines();
    if (!first)
      result += "\r\n";
    result += line;
    first = false;
  }
}

std::string ReadUntilText(rtl::TStream &stream, std::string_view terminator) {
  TTextByteSource source(stream);
  std::string text;
  char c;
  while (!text.ends_with(terminator)) {
    if (!source.Next(c))
      throw rtl::Exception("not find " + std::string(terminator) + "!");
    text.push_back(c);
  }
  source.GiveBack();
  text.resize(text.size() - terminator.size());
  return text;
}

std::int64_t CopyWholeStream(rtl::TStream &source, rtl::TStream &target) {
  std::vector<char> buffer(kCopyChunk);
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t n = source.Read(buffer.data(), kCopyChunk);
    if (n <= 0)
      return total;
    target.WriteBuffer(buffer.data(), n);
    total += n;
  }
}

std::int64_t CopyStreamCount(std::int64_t count, rtl::TStream &source, rtl::TStream &target) {
  if (count <= 0)
    return 0;
  std::vector<char> buffer(static_cast<std::size_t>(std::min(count, kCopyChunk)));
  std::int64_t total = 0;
  while (total < count) {
    const std::int64_t want = std::min(count - total, kCopyChunk);
    const std::int64_t n = source.Read(buffer.data(), want);
    if (n <= 0)
      break;
    target.WriteBuffer(buffer.data(), n);
    total += n;
  }
  return total;
}

void WriteObjectBlock(rtl::TStream &stream, const TStreamSaver &save) {
  WriteBlock(stream, save, false);
}

void WriteObjectBlockTrailed(rtl::TStream &stream, const TStreamSaver &save) {
  WriteBlock(stream, save, true);
}

void ReadObjectBlock(rtl::TStream &stream, const TStreamLoader &load) {
  ReadBlock(stream, load, false);
}

void ReadObjectBlockTrailed(rtl::TStream &stream, const TStreamLoader &load) {
  ReadBlock(stream, load, true);
}

std::string ReadBlockBytes(rtl::TStream &stream) {
  const std::int64_t n = ReadBlockSize(stream);
  std::string bytes;
  ReadCountedInto(stream, n, bytes);
  return bytes;
}

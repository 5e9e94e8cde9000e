#include "common/files/stream_lines.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace common {

namespace {

constexpr std::int64_t kCopyChunk = 32768;
// Counts that come from a stream are honoured in pieces of this size, so a
// damaged count costs no more memory than the bytes really there.
constexpr std::int64_t kTrustedPiece = 65536;

// The bytes of a stream for the readers of lines and terminated texts: the
// stream's in-place window (all of a memory stream, what a file stream has
// read ahead), scanned where it lies and stepped over exactly as far as a
// reader takes, so the stream is left right after the text's end without
// any seek back. Streams that hold no bytes in memory (decompression,
// pipes) give one byte at a time.
class TTextByteSource {
public:
  explicit TTextByteSource(rtl::TStream &stream) : stream_(stream) {}
  TTextByteSource(const TTextByteSource &) = delete;
  TTextByteSource &operator=(const TTextByteSource &) = delete;

  // The bytes ahead, at least one; empty at the end of the stream.
  std::string_view Peek() {
    if (pending_)
      return {&byte_, 1};
    std::string_view ahead = stream_.BytesInPlace();
    if (!ahead.empty())
      return ahead;
    if (stream_.Read(&byte_, 1) != 1)
      return {};
    if (stream_.BytesInPlace().data() != nullptr) {
      // The read filled the stream's read-ahead: step back onto the byte
      // in memory.
      stream_.Seek(-1, rtl::soFromCurrent);
      return stream_.BytesInPlace();
    }
    pending_ = true;
    return {&byte_, 1};
  }
  // Steps over n bytes of the last Peek.
  void Take(std::size_t n) {
    if (pending_)
      pending_ = false;
    else
      stream_.SkipInPlace(n);
  }

private:
  rtl::TStream &stream_;
  char byte_ = 0;
  bool pending_ = false;
};

// Where the run holds its first LF, CR or zero byte; the run's size for
// none. Sixteen bytes a step where the processor has the instructions.
std::size_t LineByteAt(std::string_view run) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= run.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run.data() + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                     _mm_cmpeq_epi8(bytes, nul));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < run.size(); ++i)
    if (run[i] == '\n' || run[i] == '\r' || run[i] == '\0')
      return i;
  return run.size();
}

// A whole LF or CR LF line at the start of the run, without CRs inside it:
// the usual line, taken in one step. False when the line is not that.
bool TakePlainLfLine(TTextByteSource &source, std::string_view run, std::string &line,
                     std::size_t limit) {
  const std::size_t at = LineByteAt(run);
  if (at > limit)
    RaiseLineTooLong(limit);
  std::size_t end = 0;
  if (at < run.size() && run[at] == '\n')
    end = at + 1;
  else if (at + 1 < run.size() && run[at] == '\r' && run[at + 1] == '\n')
    end = at + 2;
  else
    return false;
  line.assign(run.data(), at);
  source.Take(end);
  return true;
}

// The same for a line ended by CR LF with no LF, lone CR or zero byte
// inside it.
bool TakePlainCrLfLine(TTextByteSource &source, std::string_view run, std::string &line,
                       std::size_t limit) {
  const std::size_t at = LineByteAt(run);
  if (at + 1 >= run.size() || run[at] != '\r' || run[at + 1] != '\n')
    return false;
  if (at > limit)
    RaiseLineTooLong(limit);
  line.clear(); // kept room: an append, no general replace
  line.append(run.data(), at);
  source.Take(at + 2);
  return true;
}

// Appends the bytes of the run without its CRs.
void AppendWithoutCr(std::string &line, std::string_view run) {
  for (std::size_t cr = run.find('\r'); cr != std::string_view::npos; cr = run.find('\r')) {
    line.append(run.data(), cr);
    run.remove_prefix(cr + 1);
  }
  line.append(run);
}

// Where the run holds its first LF or zero byte; npos for neither.
std::size_t LfLineEnd(std::string_view run) {
  const std::size_t lf = run.find('\n');
  const std::size_t nul = run.substr(0, lf).find('\0');
  return nul != std::string_view::npos ? nul : lf;
}

// One LF-ended line into `line`, or false when no byte is left.
bool NextLfLine(TTextByteSource &source, bool &eof, std::string &line,
                std::size_t limit = SIZE_MAX) {
  eof = false;
  line.clear();
  std::string_view run = source.Peek();
  if (run.empty())
    return false;
  if (TakePlainLfLine(source, run, line, limit))
    return true;
  for (;;) {
    const std::size_t end = LfLineEnd(run);
    AppendWithoutCr(line, run.substr(0, end));
    if (line.size() > limit)
      RaiseLineTooLong(limit);
    if (end != std::string_view::npos) {
      source.Take(end + 1);
      return true;
    }
    source.Take(run.size());
    run = source.Peek();
    if (run.empty()) {
      eof = true;
      return true;
    }
  }
}

// Where the run holds its first CR or zero byte; npos for neither. An LF
// is data in lines ended by CR LF, and rare: it only restarts the scan.
std::size_t CrOrNulAt(std::string_view run) {
  for (std::size_t from = 0;;) {
    const std::size_t at = from + LineByteAt(run.substr(from));
    if (at == run.size())
      return std::string_view::npos;
    if (run[at] != '\n')
      return at;
    from = at + 1;
  }
}

// One line ended by CR LF or a zero byte into `line`, or false when no
// byte is left.
bool NextCrLfLine(TTextByteSource &source, bool &eof, std::string &line, std::size_t limit) {
  eof = false;
  line.clear();
  std::string_view run = source.Peek();
  if (run.empty())
    return false;
  for (;;) {
    const std::size_t stop = CrOrNulAt(run);
    line.append(run.substr(0, stop));
    if (line.size() > limit)
      RaiseLineTooLong(limit);
    if (stop == std::string_view::npos) {
      source.Take(run.size());
      run = source.Peek();
      if (run.empty()) {
        eof = true;
        return true;
      }
      continue;
    }
    const bool cr = run[stop] == '\r';
    source.Take(stop + 1);
    if (!cr)
      return true;
    run = source.Peek();
    if (run.empty()) {
      eof = true; // a CR as the very last byte is dropped
      return true;
    }
    if (run[0] == '\n') {
      source.Take(1);
      return true;
    }
    // A lone CR is data; the byte after it is looked at in its own right.
    line.push_back('\r');
  }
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

[[noreturn]] void RaiseLineTooLong(std::size_t limit) {
  throw rtl::Exception(LineTooLongText + std::to_string(limit) + "字节的上限");
}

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

std::string ReadStreamLineMode(rtl::TStream &stream, bool crLfOnly, bool &eof,
                               std::size_t maxBytes) {
  std::string line;
  ReadStreamLineInto(stream, crLfOnly, eof, line, maxBytes);
  return line;
}

void ReadStreamLineInto(rtl::TStream &stream, bool crLfOnly, bool &eof, std::string &line,
                        std::size_t maxBytes) {
  TTextByteSource source(stream);
  // The usual line lies whole in the bytes ahead.
  const std::string_view run = stream.BytesInPlace();
  if (!run.empty() && (crLfOnly ? TakePlainCrLfLine(source, run, line, maxBytes)
                                : TakePlainLfLine(source, run, line, maxBytes))) {
    eof = false;
    return;
  }
  if (!(crLfOnly ? NextCrLfLine(source, eof, line, maxBytes)
                 : NextLfLine(source, eof, line, maxBytes)))
    RaiseEofLine();
}

std::string ReadStreamLineEof(rtl::TStream &stream, bool &eof, std::size_t maxBytes) {
  return ReadStreamLineMode(stream, false, eof, maxBytes);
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
  for (std::string_view run = source.Peek(); !run.empty(); run = source.Peek()) {
    const std::size_t nul = run.find('\0');
    text.append(run.substr(0, nul));
    if (nul != std::string_view::npos) {
      source.Take(nul + 1);
      break;
    }
    source.Take(run.size());
  }
  return text;
}

std::string ReadStreamText(rtl::TStream &stream, std::int64_t count) {
  std::string text;
  ReadCountedInto(stream, count, text);
  return text;
}

void SkipToLine(rtl::TStream &stream, std::string_view line) {
  TTextByteSource source(stream);
  std::string next;
  for (;;) {
    bool eof;
    if (!NextLfLine(source, eof, next))
      RaiseEofLines();
    if (next == line)
      return;
    if (eof)
      RaiseEofLines();
  }
}

std::string ReadLinesUntil(rtl::TStream &stream, std::string_view terminator, bool trim) {
  TTextByteSource source(stream);
  std::string result;
  bool first = true;
  std::string next;
  for (;;) {
    bool eof;
    if (!NextLfLine(source, eof, next))
      RaiseEofLines();
    const std::string line = trim ? rtl::Trim(next) : next;
    if (line == terminator)
      return result;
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
  while (!text.ends_with(terminator)) {
    const std::string_view run = source.Peek();
    if (run.empty())
      throw rtl::Exception("not find " + std::string(terminator) + "!");
    std::size_t taken = 0;
    while (taken < run.size() && !text.ends_with(terminator))
      text.push_back(run[taken++]);
    source.Take(taken);
  }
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

} // namespace common

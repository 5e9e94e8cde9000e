// Texts on byte streams: lines ended by LF or CR LF, zero-terminated
// strings, fixed byte counts, copies between streams and length-prefixed
// object blocks. Bytes are written and read as they are (GBK kept, nothing
// converted).
//
// Readers of lines and terminated texts leave the stream right after the
// byte that ended them, so the caller may go on with any other reader. They
// all scan the bytes a stream holds in memory (rtl::TStream::BytesInPlace:
// a memory stream's, a file stream's read-ahead) where they lie; streams
// without such bytes (decompression) are read one byte at a time. The end
// messages "Eof!", "Eof" and "not find <x>!" are plain rtl::Exception texts
// that readers of files which end early rely on.
//
// Object block layout (little-endian): a 4-byte count n, then n bytes of the
// object's own stream form, then (trailed form only) n again. A count read
// from a stream is never trusted for an allocation: the bytes are taken in
// pieces as they actually arrive, and a stream that ends first raises the
// read error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/streams.h"

namespace common {

inline constexpr const char *LineTooLongText = "数据中的一行超过了";

// --- Writing ---------------------------------------------------------------

// The text's bytes, then CR LF; returns what the stream reports for both.
std::int64_t WriteStreamLine(rtl::TStream &stream, std::string_view text);
// The text's bytes and one zero byte; returns the text's length + 1.
std::int64_t WriteZeroTermText(rtl::TStream &stream, std::string_view text);
// At most count bytes of the text (all of it when count <= 0), written whole
// or raising the write error; returns the bytes written.
std::int64_t WriteTextToStream(rtl::TStream &stream, std::string_view text, std::int64_t count = 0);

// --- Reading ---------------------------------------------------------------

// One line ended by LF or a zero byte (consumed, not returned); every CR in
// it is dropped. `eof` is set only when the stream ended inside the line.
// Raises "Eof!" when not a single byte is left.
std::string ReadStreamLineEof(rtl::TStream &stream, bool &eof, std::size_t maxBytes = SIZE_MAX);
std::string ReadStreamLine(rtl::TStream &stream);
// With crLfOnly, only CR LF (or a zero byte) ends the line: a lone CR or LF
// is data, a CR that is the stream's last byte is dropped. Without it the
// same as ReadStreamLineEof.
// A line longer than maxBytes raises LineTooLongText + "<maxBytes>字节的上限"
// as soon as that many bytes were read, the rest of it left unread.
std::string ReadStreamLineMode(rtl::TStream &stream, bool crLfOnly, bool &eof,
                               std::size_t maxBytes = SIZE_MAX);
// The same into `line`, whose room is kept from the line before: a reader
// of many lines makes no string for each.
void ReadStreamLineInto(rtl::TStream &stream, bool crLfOnly, bool &eof, std::string &line,
                        std::size_t maxBytes = SIZE_MAX);
std::string ReadCrLfLine(rtl::TStream &stream);
// Raises the message of a line longer than the limit.
[[noreturn]] void RaiseLineTooLong(std::size_t limit);
// Bytes up to a zero byte (consumed) or the end; empty when nothing is left.
std::string ReadZeroTermText(rtl::TStream &stream);
// Exactly count bytes; a short stream raises the read error.
std::string ReadStreamText(rtl::TStream &stream, std::int64_t count);
// Reads lines until one equals the text exactly; raises "Eof" at the end.
void SkipToLine(rtl::TStream &stream, std::string_view line);
// The lines before the terminator line, joined by CR LF (none after the
// last), each trimmed of surrounding blanks when asked; raises "Eof" when
// the terminator never comes.
std::string ReadLinesUntil(rtl::TStream &stream, std::string_view terminator, bool trim);
// The bytes before the terminator; the stream is left just after it. Raises
// "not find " + terminator + "!" when the stream ends first.
std::string ReadUntilText(rtl::TStream &stream, std::string_view terminator);

// --- Copying ---------------------------------------------------------------

// Copies until a read gives nothing (a decompression stream of unknown
// length); returns the bytes copied.
std::int64_t CopyWholeStream(rtl::TStream &source, rtl::TStream &target);
// Copies up to count bytes; stops early when a read gives nothing.
std::int64_t CopyStreamCount(std::int64_t count, rtl::TStream &source, rtl::TStream &target);

// --- Length-prefixed object blocks -----------------------------------------

using TStreamSaver = std::function<void(rtl::TStream &)>;
using TStreamLoader = std::function<void(rtl::TStream &)>;

// Saves the object into a memory stream, then writes its size and bytes
// (and the size again when trailed).
void WriteObjectBlock(rtl::TStream &stream, const TStreamSaver &save);
void WriteObjectBlockTrailed(rtl::TStream &stream, const TStreamSaver &save);
// Reads one block into a memory stream and loads the object from it (the
// memory stream positioned at 0); the trailed form then drops the trailing
// size.
void ReadObjectBlock(rtl::TStream &stream, const TStreamLoader &load);
void ReadObjectBlockTrailed(rtl::TStream &stream, const TStreamLoader &load);
// The data bytes of one block.
std::string ReadBlockBytes(rtl::TStream &stream);

// Pictures and other objects with SaveToStream / LoadFromStream.
template <class T> void WriteGraphicBlock(rtl::TStream &stream, const T &picture) {
  WriteObjectBlock(stream, [&](rtl::TStream &s) { picture.SaveToStream(s); });
}
template <class T> void ReadGraphicBlock(rtl::TStream &stream, T &picture) {
  ReadObjectBlock(stream, [&](rtl::TStream &s) { picture.LoadFromStream(s); });
}
template <class T> void ReadGraphicBlockTrailed(rtl::TStream &stream, T &picture) {
  ReadObjectBlockTrailed(stream, [&](rtl::TStream &s) { picture.LoadFromStream(s); });
}

} // namespace common

// zlib streams (RFC 1950: deflate with the zlib header and Adler-32 trailer)
// over the run-time library's byte streams.
//
// TCompressionStream is write-only: bytes written are deflated into the
// target as they come; Finish ends the zlib stream and writes all pending
// output, and only then is the target's content complete. An object
// destroyed without Finish leaves an unfinished stream behind (a writer that
// fails does not want a valid-looking end).
//
// TDecompressionStream is read-only and forward-only: it inflates from the
// source's current position, reading the source in pieces, so it may read
// past the end of the zlib stream. A read gives fewer bytes than asked only
// at the end of the zlib stream, after its checksum was verified; damaged
// data and a source that ends before the zlib stream does raise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/streams.h"

namespace common {

class TCompressionStream : public rtl::TStream {
public:
  // level: zlib's 0..9, or -1 for its default.
  explicit TCompressionStream(rtl::TStream &target, int level = -1);
  ~TCompressionStream() override;

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  // Only the position can be asked (Seek(0, soFromCurrent)): the bytes written.
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;

  void Finish();

private:
  struct State;
  void Deflate(int flush);

  rtl::TStream &target_;
  std::unique_ptr<State> state_;
  std::int64_t written_ = 0;
  bool finished_ = false;
};

// A TCompressionStream whose deflate runs on a thread of its own, beside the
// writer making the text: writes are gathered into blocks and handed over
// through a short queue (the writer waits while it is full). The bytes are
// those of TCompressionStream fed the same text, whatever the writes' sizes.
// The target is the thread's alone until Finish returns or the object is
// gone. An error of the thread (the target failing, zlib refusing) is raised
// by the next Write or by Finish, as it was raised there; destroyed without
// Finish, the thread stops at once and leaves an unfinished stream behind.
class TThreadedCompressionStream : public rtl::TStream {
public:
  explicit TThreadedCompressionStream(rtl::TStream &target, int level = -1);
  ~TThreadedCompressionStream() override;

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  // Hands the block's bytes over without a copy and gives back an empty
  // string (of a block's room) to fill next.
  void WriteBlock(std::string &block);
  // Only the position can be asked (Seek(0, soFromCurrent)): the bytes written.
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;

  // Compresses what is still queued, ends the zlib stream and waits for it.
  void Finish();

private:
  struct State;
  void Hand(std::string &block);
  void Deflating();

  std::unique_ptr<State> state_;
  std::int64_t written_ = 0;
  bool finished_ = false;
};

class TDecompressionStream : public rtl::TStream {
public:
  explicit TDecompressionStream(rtl::TStream &source);
  ~TDecompressionStream() override;

  std::int64_t Read(void *buffer, std::int64_t count) override;
  std::int64_t Write(const void *buffer, std::int64_t count) override;
  // Only the position can be asked (Seek(0, soFromCurrent)): the bytes read.
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;

  // Whether the end of the zlib stream was reached.
  bool AtEnd() const { return ended_; }
  // Compressed bytes not yet inflated (what the source still holds plus what
  // was read from it and is waiting): bounds what the stream can still give.
  std::int64_t CompressedLeft();

private:
  struct State;

  rtl::TStream &source_;
  std::unique_ptr<State> state_;
  std::int64_t read_ = 0;
  bool ended_ = false;
};

// The most bytes deflate can give back per compressed byte.
constexpr std::int64_t kMaxInflateRatio = 1032;

} // namespace common

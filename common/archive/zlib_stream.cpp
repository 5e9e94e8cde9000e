/*
 * Wraps zlib as forward-only streams: one deflates what is written to it into a target, one does
 * the same on a thread of its own, and one inflates a source as it is read. Seek answers only the
 * question for the current position, counted in uncompressed bytes. Both writers need Finish after
 * the last write, since their destructors release resources without ending the zlib stream. The
 * threaded writer passes blocks through a bounded queue to an inner TCompressionStream, so its
 * target is written from the other thread until Finish returns.
 */
#include "common/archive/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"

namespace common {

namespace {

constexpr std::size_t kZlibBufferSize = 65536;

// Prefers the stream's own message, which names the cause more closely, and falls back to zlib's
// general text for the code.
std::string ZlibErrorText(const char *what, int code, const z_stream &z) {
  return std::string(what) + (z.msg != nullptr ? z.msg : zError(code));
}

const char *const kZlibCompressErrorText = "压缩数据出错：";
const char *const kZlibDecompressErrorText = "解压缩数据出错：";

} // namespace

// --- TCompressionStream -------------------------------------------------------

struct TCompressionStream::State {
  // Zeroed, so that zlib finds null allocator pointers and uses its own allocation.
  z_stream z{};
  std::vector<unsigned char> out = std::vector<unsigned char>(kZlibBufferSize);
};

TCompressionStream::TCompressionStream(rtl::TStream &target, int level)
    : target_(target), state_(std::make_unique<State>()) {
  const int rc = deflateInit(&state_->z, level);
  if (rc != Z_OK)
    throw rtl::Exception(ZlibErrorText(kZlibCompressErrorText, rc, state_->z));
}

// Only frees zlib's memory. Output still held inside deflate is lost unless Finish ran before.
TCompressionStream::~TCompressionStream() {
  deflateEnd(&state_->z);
}

std::int64_t TCompressionStream::Read(void *, std::int64_t) {
  throw rtl::EStreamError("压缩数据流不能读取");
}

std::int64_t TCompressionStream::Write(const void *buffer, std::int64_t count) {
  if (finished_)
    throw rtl::EWriteError("压缩数据流已经结束");
  auto *in = static_cast<const unsigned char *>(buffer);
  std::int64_t left = count;
  while (left > 0) {
    // avail_in is 32-bit: feed large writes in pieces.
    const auto piece = static_cast<uInt>(std::min<std::int64_t>(left, 1 << 30));
    state_->z.next_in = const_cast<unsigned char *>(in);
    state_->z.avail_in = piece;
    // Returns only when the whole piece is consumed, which is why the input can move on by the
    // full piece.
    Deflate(Z_NO_FLUSH);
    in += piece;
    left -= piece;
  }
  written_ += count;
  return count;
}

void TCompressionStream::Deflate(int flush) {
  z_stream &z = state_->z;
  for (;;) {
    z.next_out = state_->out.data();
    z.avail_out = static_cast<uInt>(state_->out.size());
    const int rc = deflate(&z, flush);
    // Z_BUF_ERROR means only that no progress was possible. It can come up when the last call used
    // up the input and exactly filled the buffer: the loop asks once more and there is nothing
    // left to give.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw rtl::Exception(ZlibErrorText(kZlibCompressErrorText, rc, z));
    const std::size_t produced = state_->out.size() - z.avail_out;
    target_.WriteBuffer(state_->out.data(), static_cast<std::int64_t>(produced));
    // When finishing, only Z_STREAM_END proves that the end of the stream has been written.
    // Otherwise the input must be used up and room left in the buffer; a full buffer may hide
    // further output.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0))
      return;
  }
}

std::int64_t TCompressionStream::Seek(std::int64_t offset, rtl::TSeekOrigin origin) {
  if (offset == 0 && origin == rtl::soFromCurrent)
    return written_;
  throw rtl::EStreamError("压缩数据流不能定位");
}

void TCompressionStream::SetSize(std::int64_t) {
  throw rtl::EStreamError("压缩数据流不能定位");
}

void TCompressionStream::Finish() {
  if (finished_)
    return;
  state_->z.next_in = nullptr;
  state_->z.avail_in = 0;
  Deflate(Z_FINISH);
  finished_ = true;
}

// --- TThreadedCompressionStream -----------------------------------------------

namespace {

// What the writer gathers before handing a block over, and how many blocks
// may wait for deflate before the writer waits. A hand-over that wakes the
// deflating thread costs two switches of the processor: blocks of 256 KB
// (still within a core's own cache) wake it a quarter as often as 64 KB.
constexpr std::size_t kDeflateBlockSize = 262144;
// Limits the number of blocks, not their bytes: a large Write or WriteBlock is queued as one block
// of its full size.
constexpr std::size_t kDeflateQueuedBlocks = 4;

} // namespace

struct TThreadedCompressionStream::State {
  State(rtl::TStream &target, int level) : zip(target, level) {}

  TCompressionStream zip; // the thread's alone while it runs
  // Guards queued, spare, ending, stopping and error while the thread runs; gathering belongs to
  // the writer and needs no lock.
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> queued; // blocks waiting for deflate, in order
  std::vector<std::string> spare; // blocks deflated, emptied for reuse
  std::string gathering;          // the writer's block being filled
  bool ending = false;            // deflate what is queued, then end the stream
  bool stopping = false;          // leave at once
  std::exception_ptr error;       // what stopped the thread
  std::thread thread;
};

TThreadedCompressionStream::TThreadedCompressionStream(rtl::TStream &target, int level)
    : state_(std::make_unique<State>(target, level)) {
  state_->thread = std::thread([this] { Deflating(); });
}

// Without a Finish before, blocks still queued are dropped and the zlib stream stays without its
// end. A block already being deflated is completed first, so the target must outlive this
// destructor.
TThreadedCompressionStream::~TThreadedCompressionStream() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  if (state_->thread.joinable())
    state_->thread.join();
}

void TThreadedCompressionStream::Deflating() {
  State &s = *state_;
  try {
    for (;;) {
      std::string block;
      {
        std::unique_lock<std::mutex> hold(s.lock);
        // Stopping is tested before the queue and ending after it: a stop leaves queued blocks
        // behind, an end deflates them all first.
        s.changed.wait(hold, [&] { return s.stopping || s.ending || !s.queued.empty(); });
        if (s.stopping)
          return;
        if (s.queued.empty())
          break; // ending, and everything deflated
        block = std::move(s.queued.front());
        s.queued.pop_front();
      }
      // A place in the queue is free now, which Hand may be waiting for. The deflating below runs
      // without the lock, so the writer can queue meanwhile.
      s.changed.notify_all();
      s.zip.Write(block.data(), static_cast<std::int64_t>(block.size()));
      block.clear();
      std::lock_guard<std::mutex> hold(s.lock);
      s.spare.push_back(std::move(block));
    }
    s.zip.Finish();
  } catch (...) {
    {
      // An exception leaving a thread's function would end the program, so it is kept for Hand or
      // Finish to rethrow in the writer.
      std::lock_guard<std::mutex> hold(s.lock);
      s.error = std::current_exception();
    }
    s.changed.notify_all();
  }
}

std::int64_t TThreadedCompressionStream::Read(void *, std::int64_t) {
  throw rtl::EStreamError("压缩数据流不能读取");
}

// Takes the block's content and gives back an empty string, a used one if there is one, so that
// its memory can be filled again. On an error the block is left untouched.
void TThreadedCompressionStream::Hand(std::string &block) {
  if (block.empty())
    return;
  State &s = *state_;
  {
    std::unique_lock<std::mutex> hold(s.lock);
    // The error must end the wait too: a failed thread takes no more blocks, and a full queue
    // would hold the writer forever.
    s.changed.wait(hold, [&] { return s.error || s.queued.size() < kDeflateQueuedBlocks; });
    if (s.error)
      std::rethrow_exception(s.error);
    s.queued.push_back(std::move(block));
    if (s.spare.empty()) {
      block = std::string();
      block.reserve(kDeflateBlockSize);
    } else {
      block = std::move(s.spare.back());
      s.spare.pop_back();
    }
  }
  s.changed.notify_all();
}

std::int64_t TThreadedCompressionStream::Write(const void *buffer, std::int64_t count) {
  if (finished_)
    throw rtl::EWriteError("压缩数据流已经结束");
  std::string &gathering = state_->gathering;
  gathering.append(static_cast<const char *>(buffer), static_cast<std::size_t>(count));
  // A block is handed over whole once it reaches the size, not cut to it: 200000 bytes gathered
  // and 100000 more go as one block of 300000.
  if (gathering.size() >= kDeflateBlockSize)
    Hand(gathering);
  written_ += count;
  return count;
}

// Queues the caller's block without copying when nothing is gathered. Otherwise it is appended to
// the gathered bytes, which must come first in the stream. Either way the caller gets an empty
// block back.
void TThreadedCompressionStream::WriteBlock(std::string &block) {
  const auto count = static_cast<std::int64_t>(block.size());
  if (state_->gathering.empty()) {
    if (finished_)
      throw rtl::EWriteError("压缩数据流已经结束");
    Hand(block);
    written_ += count;
  } else {
    Write(block.data(), count);
    block.clear();
  }
}

std::int64_t TThreadedCompressionStream::Seek(std::int64_t offset, rtl::TSeekOrigin origin) {
  if (offset == 0 && origin == rtl::soFromCurrent)
    return written_;
  throw rtl::EStreamError("压缩数据流不能定位");
}

void TThreadedCompressionStream::SetSize(std::int64_t) {
  throw rtl::EStreamError("压缩数据流不能定位");
}

void TThreadedCompressionStream::Finish() {
  State &s = *state_;
  if (!finished_) {
    Hand(s.gathering);
    {
      std::lock_guard<std::mutex> hold(s.lock);
      // Set under the lock, so the thread cannot miss it between testing its condition and going
      // to sleep.
      s.ending = true;
    }
    s.changed.notify_all();
    s.thread.join();
    finished_ = true;
  }
  // Read without the lock, as the thread has been joined. A repeated Finish raises the same error
  // again.
  if (s.error)
    std::rethrow_exception(s.error);
}

// --- TDecompressionStream -----------------------------------------------------

struct TDecompressionStream::State {
  z_stream z{};
  std::vector<unsigned char> in = std::vector<unsigned char>(kZlibBufferSize);
};

TDecompressionStream::TDecompressionStream(rtl::TStream &source)
    : source_(source), state_(std::make_unique<State>()) {
  const int rc = inflateInit(&state_->z);
  if (rc != Z_OK)
    throw rtl::Exception(ZlibErrorText(kZlibDecompressErrorText, rc, state_->z));
}

TDecompressionStream::~TDecompressionStream() {
  inflateEnd(&state_->z);
}

// Gives fewer bytes than asked only when the zlib stream ends, and 0 from then on. A source that
// runs dry before that end raises.
std::int64_t TDecompressionStream::Read(void *buffer, std::int64_t count) {
  z_stream &z = state_->z;
  auto *out = static_cast<unsigned char *>(buffer);
  std::int64_t done = 0;
  while (done < count && !ended_) {
    if (z.avail_in == 0) {
      const std::int64_t n =
          source_.Read(state_->in.data(), static_cast<std::int64_t>(state_->in.size()));
      if (n <= 0)
        throw rtl::Exception(std::string(kZlibDecompressErrorText) + "数据不完整");
      z.next_in = state_->in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    const auto piece = static_cast<uInt>(std::min<std::int64_t>(count - done, 1 << 30));
    z.next_out = out + done;
    z.avail_out = piece;
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END)
      ended_ = true;
    else if (rc != Z_OK && rc != Z_BUF_ERROR)
      throw rtl::Exception(ZlibErrorText(kZlibDecompressErrorText, rc, z));
    // Counts what inflate really produced; the loop goes on, refilling the input when it is empty,
    // until the request is met.
    done += piece - z.avail_out;
  }
  read_ += done;
  return done;
}

std::int64_t TDecompressionStream::Write(const void *, std::int64_t) {
  throw rtl::EStreamError("解压缩数据流不能写入");
}

std::int64_t TDecompressionStream::Seek(std::int64_t offset, rtl::TSeekOrigin origin) {
  if (offset == 0 && origin == rtl::soFromCurrent)
    return read_;
  throw rtl::EStreamError("解压缩数据流不能定位");
}

void TDecompressionStream::SetSize(std::int64_t) {
  throw rtl::EStreamError("解压缩数据流不能定位");
}

// Input already read into the buffer but not yet inflated still counts as left. With a source of
// 100000 bytes, one read of 65536 and 10000 of those used, that is 34464 + 55536 = 90000.
std::int64_t TDecompressionStream::CompressedLeft() {
  return source_.Size() - source_.Position() + state_->z.avail_in;
}

} // namespace common

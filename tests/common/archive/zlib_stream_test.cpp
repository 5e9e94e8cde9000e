// Deflating on a thread beside the writer: the same bytes as on the writer's,
// whatever the sizes of the writes, and the target's errors raised on the
// writer's side without a hang.
#include "common/archive/zlib_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace {

// Package-like text: repeated structure with changing numbers, and a
// stretch of bytes that deflate cannot shrink.
std::string ThreadedDeflateText(std::size_t size) {
  std::string text;
  unsigned seed = 12345;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += "<report name=ZB type=basic shtag=0>\r\n";
    text += std::string(1, static_cast<char>('0' + seed % 10)) + "," +
            std::string(seed % 7, static_cast<char>(seed >> 16)) + ",12.50,\r\n";
  }
  text.resize(size);
  return text;
}

std::string Bytes(rtl::TMemoryStream &stream) {
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

// The stream deflating on the writer's own thread, fed the text at once.
std::string DeflatedAtOnce(const std::string &text) {
  rtl::TMemoryStream target;
  common::TCompressionStream zip(target);
  zip.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  zip.Finish();
  return Bytes(target);
}

TEST(ThreadedCompression, GivesTheBytesOfDeflateAtOnceWhateverTheSizesOfTheWrites) {
  const std::string text = ThreadedDeflateText(400000);
  const std::string expected = DeflatedAtOnce(text);
  struct Case {
    std::size_t piece;
    bool blocks; // handed over as blocks instead of copied
  };
  for (const Case c : {Case{1, false}, Case{7, false}, Case{4096, false}, Case{65536, false},
                       Case{65537, true}, Case{1000, true}, Case{200000, true}, Case{262144, false},
                       Case{262145, true}, Case{400000, false}, Case{50000, true}}) {
    rtl::TMemoryStream target;
    common::TThreadedCompressionStream zip(target);
    for (std::size_t at = 0; at < text.size(); at += c.piece) {
      std::string piece = text.substr(at, c.piece);
      if (c.blocks)
        zip.WriteBlock(piece);
      else
        zip.WriteBuffer(piece.data(), static_cast<std::int64_t>(piece.size()));
    }
    EXPECT_EQ(zip.Seek(0, rtl::soFromCurrent), static_cast<std::int64_t>(text.size()));
    zip.Finish();
    EXPECT_EQ(Bytes(target), expected) << c.piece << (c.blocks ? " in blocks" : "");
    EXPECT_THROW(zip.Write("x", 1), rtl::EWriteError);
  }
  // Nothing written: the empty zlib stream.
  rtl::TMemoryStream target;
  common::TThreadedCompressionStream zip(target);
  zip.Finish();
  EXPECT_EQ(Bytes(target), DeflatedAtOnce(""));
}

// A target that fails after some bytes, or waits before each write.
class ThreadedDeflateTarget : public rtl::TMemoryStream {
public:
  std::int64_t Write(const void *buffer, std::int64_t count) override {
    if (slow > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    if (Size() + count > failAfter)
      throw rtl::EWriteError("磁盘空间不足");
    writes.fetch_add(1);
    return TMemoryStream::Write(buffer, count);
  }
  std::int64_t failAfter = 1LL << 40;
  int slow = 0;
  std::atomic<int> writes{0};
};

TEST(ThreadedCompression, ATargetsErrorIsRaisedByTheWriterAndAStopLeavesAtOnce) {
  // Incompressible text, so that deflate writes as it goes.
  std::string noise(3000000, '\0');
  unsigned seed = 7;
  for (char &ch : noise) {
    seed = seed * 1103515245u + 12345u;
    ch = static_cast<char>(seed >> 23);
  }
  for (const std::int64_t failAfter : {0LL, 100000LL, 2900000LL}) {
    ThreadedDeflateTarget target;
    target.failAfter = failAfter;
    common::TThreadedCompressionStream zip(target);
    try {
      for (std::size_t at = 0; at < noise.size(); at += 65536)
        zip.WriteBuffer(noise.data() + at,
                        static_cast<std::int64_t>(std::min<std::size_t>(65536, noise.size() - at)));
      zip.Finish();
      FAIL() << "the target's error was lost, failing after " << failAfter;
    } catch (const rtl::EWriteError &e) {
      EXPECT_EQ(e.Message, "磁盘空间不足");
    }
    EXPECT_LE(target.Size(), failAfter);
    // Raised again, not taken for a finished stream.
    EXPECT_THROW(zip.Finish(), rtl::EWriteError);
  }

  // Destroyed with blocks queued for a slow target: the thread stops
  // without deflating the rest, and the stream is left unfinished.
  ThreadedDeflateTarget target;
  target.slow = 5;
  {
    common::TThreadedCompressionStream zip(target);
    for (std::size_t at = 0; at < 6 * 65536; at += 65536)
      zip.WriteBuffer(noise.data() + at, 65536);
  }
  EXPECT_LT(target.Size(), 6 * 65536);
  const int writes = target.writes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(target.writes.load(), writes) << "nothing is written after the stream is gone";
}

} // namespace

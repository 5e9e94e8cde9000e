/*
 * Feeds known bytes to the stream readers and compares the text returned, the end flag and the
 * place where the stream is left. Inputs start as byte strings, which StreamOf turns into memory
 * streams and temporary files turn into file streams, so that the same read can be compared across
 * kinds of stream. Position is the state that links the calls: a reader must stop right after what
 * it returned, because the next one goes on from there. Later tests cover bounded copies and
 * blocks led by their size, where a damaged size must raise a read error.
 */
#include "common/files/stream_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace {

// Writing leaves the position at the end, so it is set back to 0; without that the first read
// would find nothing.
rtl::TMemoryStream StreamOf(const std::string &bytes) {
  rtl::TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  s.SetPosition(0);
  return s;
}

// DataString gives the whole content whatever the position, so the part already read is cut off
// here.
std::string Rest(rtl::TMemoryStream &s) {
  return s.DataString().substr(static_cast<std::size_t>(s.Position()));
}

// A call that raises nothing gives a text of its own, so a missing exception shows up as a failed
// comparison. Exceptions outside rtl::Exception pass through to the test framework.
std::string MessageOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  return "(no exception)";
}

struct LineCase {
  std::string input;
  bool crLfOnly;
  // Each line read followed by "|" and the end flag as 0/1.
  std::vector<std::string> expected;
};

TEST(StreamLines, LinesWithTheirEndFlagsUntilEof) {
  // Without crLfOnly, LF, CR LF and a zero byte end a line, and a CR that ends nothing is dropped:
  // "a\rb\n" reads as "ab". With crLfOnly, CR LF and a zero byte end it, and lone CRs and LFs
  // inside stay in the text, though a CR as the stream's last byte is dropped. The flag is 1 when
  // the stream ran out before a line end, so "a\nb" gives "b|1" but "a\nb\n" gives "b|0".
  const std::vector<LineCase> cases = {
      {"a\r\nb", false, {"a|0", "b|1"}},
      {"a\nb\n", false, {"a|0", "b|0"}},
      {"a\rb\n", false, {"ab|0"}},
      {"a\r\r\nb\rc", false, {"a|0", "bc|1"}},
      {std::string("x\0y\0", 4), false, {"x|0", "y|0"}},
      {"\n\n", false, {"|0", "|0"}},
      {"a\rb\n", true, {"a\rb\n|1"}},
      {"a\r\nb\nc\r\n", true, {"a|0", "b\nc|0"}},
      {"a\r\rb\r\n", true, {"a\r\rb|0"}},
      {"ab\r", true, {"ab|1"}},
      // Past sixteen bytes, LFs and lone CRs inside a line ended by CR LF.
      {"0123456789abcdef\nghijklmnopqrstuv\rwxyz0123456789ABCDEF\r\n+",
       true,
       {"0123456789abcdef\nghijklmnopqrstuv\rwxyz0123456789ABCDEF|0", "+|1"}},
      {std::string("p\0q\r\nr", 6), true, {"p|0", "q|0", "r|1"}},
      {"\xB2\xE2\xCA\xD4\r\n", false, {"\xB2\xE2\xCA\xD4|0"}},
  };
  testsupport::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    testsupport::WriteFileBytes(dir.file("case.txt"), c.input);
    rtl::TMemoryStream memory = StreamOf(c.input);
    rtl::TFileStream file(dir.file("case.txt"), rtl::fmOpenRead);
    for (rtl::TStream *s : std::vector<rtl::TStream *>{&memory, &file}) {
      std::vector<std::string> got;
      for (;;) {
        // Starts as true so that a 0 in the result proves the call wrote the flag.
        bool eof = true;
        std::string line;
        try {
          // A flag of 0 on the last line does not announce the end, so the loop runs until the
          // next read raises "Eof!". A line returned with flag 1 is followed by that same
          // exception.
          line = common::ReadStreamLineMode(*s, c.crLfOnly, eof);
        } catch (const rtl::Exception &e) {
          EXPECT_EQ(e.Message, "Eof!");
          break;
        }
        got.push_back(line + "|" + (eof ? "1" : "0"));
      }
      EXPECT_EQ(got, c.expected);
    }
  }
}

// Lines of every length, with every line end, GBK characters and zero
// bytes, so that ends, CR LF pairs and double-byte characters fall across
// the file stream's read-ahead: read from the file they come out as from
// memory, and each read leaves both streams at the same place.
TEST(StreamLines, FileLinesAcrossReadAheadBoundsMatchMemoryLines) {
  // Five ends against 97 line lengths share no factor, so each length meets each end once in 485
  // rounds. The single zero byte needs an explicit length, as a plain literal would give an empty
  // string.
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", std::string("\0", 1), "\r\r\n"};
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i) {
    // Each third character takes two bytes, so a line of 4 characters is 6 bytes long and the
    // bounds drift against any fixed buffer size.
    for (int k = 0; k < i % 97; ++k)
      bytes += k % 3 == 0 ? "\xB2\xE2" : "x";
    bytes += ends[static_cast<std::size_t>(i) % ends.size()];
  }
  bytes += "\xCA\xD4 last line without an end";
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("long.txt"), bytes);
  for (const bool crLfOnly : {false, true}) {
    SCOPED_TRACE(crLfOnly);
    rtl::TMemoryStream memory = StreamOf(bytes);
    rtl::TFileStream file(dir.file("long.txt"), rtl::fmOpenRead);
    // The same file read into one string kept from line to line, longer
    // and shorter lines following each other.
    rtl::TFileStream again(dir.file("long.txt"), rtl::fmOpenRead);
    std::string kept;
    int lines = 0;
    // The memory stream sets the pace: its line, flag and position are what both file streams must
    // match in the same round.
    while (memory.Position() < memory.Size()) {
      // keptEof starts opposite to the others. The first line ends with CR LF, so its flag must
      // become false, and a call that never wrote it would fail at once.
      bool memoryEof = false, fileEof = false, keptEof = true;
      const std::string expected = common::ReadStreamLineMode(memory, crLfOnly, memoryEof);
      ASSERT_EQ(common::ReadStreamLineMode(file, crLfOnly, fileEof), expected) << "line " << lines;
      ASSERT_EQ(fileEof, memoryEof);
      ASSERT_EQ(file.Position(), memory.Position());
      // The string still holds the previous line here, so a reader that appended or left an old
      // tail would differ from the expected text.
      common::ReadStreamLineInto(again, crLfOnly, keptEof, kept);
      ASSERT_EQ(kept, expected) << "line " << lines;
      ASSERT_EQ(keptEof, memoryEof);
      ASSERT_EQ(again.Position(), memory.Position());
      ++lines;
    }
    EXPECT_EQ(file.Position(), file.Size());
    EXPECT_EQ(MessageOf([&] { common::ReadStreamLine(file); }), "Eof!");
    // Guards against a loop that ends early and so compares next to nothing.
    EXPECT_GT(lines, 2000);
  }
}

// The counts returned include what is added to the text: one zero byte after "ab" makes 3, CR LF
// after "x" makes 3. A length of 2 writes the first two bytes of "hello", while a length of 0
// writes the whole of "cd".
TEST(StreamLines, ZeroTerminatedTextsAndCounts) {
  rtl::TMemoryStream s;
  EXPECT_EQ(common::WriteZeroTermText(s, ""), 1);
  EXPECT_EQ(common::WriteZeroTermText(s, "ab"), 3);
  EXPECT_EQ(common::WriteStreamLine(s, "x"), 3);
  EXPECT_EQ(common::WriteTextToStream(s, "hello", 2), 2);
  EXPECT_EQ(common::WriteTextToStream(s, "cd", 0), 2);
  EXPECT_EQ(s.DataString(), std::string("\0ab\0x\r\nhecd", 11));

  s.SetPosition(0);
  EXPECT_EQ(common::ReadZeroTermText(s), "");
  EXPECT_EQ(common::ReadZeroTermText(s), "ab");
  EXPECT_EQ(common::ReadStreamText(s, 3), "x\r\n");
  EXPECT_EQ(common::ReadZeroTermText(s), "hecd"); // ends with the stream
  // At the end of the stream a zero-terminated read gives an empty text, while a read of a fixed
  // length raises because it cannot be filled.
  EXPECT_EQ(common::ReadZeroTermText(s), "");
  EXPECT_THROW(common::ReadStreamText(s, 1), rtl::EReadError);
}

TEST(StreamLines, ReadUntilTextLeavesTheStreamAfterTheTerminator) {
  auto s = StreamOf("x</data>y");
  EXPECT_EQ(common::ReadUntilText(s, "</data>"), "x");
  EXPECT_EQ(Rest(s), "y");
  // The terminator was consumed by the first call, so a second search sees just "y" and has to
  // fail.
  EXPECT_EQ(MessageOf([&] { common::ReadUntilText(s, "</data>"); }), "not find </data>!");
  // A terminator whose start repeats must still be found.
  auto r = StreamOf("aaab");
  // After "aa" the third "a" does not fit the "b". The search must keep two matched characters
  // rather than start over, or it would run past the match that begins at the second byte.
  EXPECT_EQ(common::ReadUntilText(r, "aab"), "a");
}

TEST(StreamLines, ReadLinesUntilAndSkipToLine) {
  auto s = StreamOf("head\r\n  one \r\ntwo\r\n</x>\r\nafter");
  common::SkipToLine(s, "head");
  // Trimming applies to each line, so "  one " becomes "one". The lines are joined with CR LF and
  // none follows the last; the closing line is consumed along with its own line end.
  EXPECT_EQ(common::ReadLinesUntil(s, "</x>", true), "one\r\ntwo");
  EXPECT_EQ(Rest(s), "after");

  auto untrimmed = StreamOf(" a \n</x>");
  // The closing line may be the last one in the stream without a line end, and still counts.
  EXPECT_EQ(common::ReadLinesUntil(untrimmed, "</x>", false), " a ");

  auto missing = StreamOf("a\r\nb\r\n");
  // These two functions report "Eof", without the exclamation mark that the single-line readers
  // use. It makes no difference whether the last line has a line end.
  EXPECT_EQ(MessageOf([&] { common::ReadLinesUntil(missing, "</x>", false); }), "Eof");
  auto missingLast = StreamOf("a\r\nb");
  EXPECT_EQ(MessageOf([&] { common::ReadLinesUntil(missingLast, "</x>", false); }), "Eof");
  auto skipMissing = StreamOf("a\nb");
  EXPECT_EQ(MessageOf([&] { common::SkipToLine(skipMissing, "c"); }), "Eof");
}

TEST(StreamLines, CopiesStopWhenTheSourceRunsDry) {
  std::string big(100000, 'z');
  // One odd byte among equal ones gives the data a recognisable place; without it a copy taken
  // from the wrong offset could still compare equal.
  big[40000] = 'q';
  auto src = StreamOf(big);
  rtl::TMemoryStream dst;
  EXPECT_EQ(common::CopyStreamCount(70000, src, dst), 70000);
  EXPECT_EQ(dst.DataString(), big.substr(0, 70000));
  // 70000 of the 100000 bytes are gone, so a request for 50000 gets the remaining 30000 and
  // reports that count instead of raising. A negative count copies nothing.
  EXPECT_EQ(common::CopyStreamCount(50000, src, dst), 30000);
  EXPECT_EQ(common::CopyStreamCount(-1, src, dst), 0);

  src.SetPosition(0);
  rtl::TMemoryStream all;
  EXPECT_EQ(common::CopyWholeStream(src, all), 100000);
  EXPECT_EQ(all.DataString(), big);
}

// A stream that can only go forward, like a decompression stream.
class ForwardOnlyStream : public rtl::TStream {
public:
  explicit ForwardOnlyStream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Read(void *buffer, std::int64_t count) override {
    // Cuts the request down to what is left, so a read at the end returns 0.
    const auto n = std::min<std::int64_t>(count, static_cast<std::int64_t>(bytes_.size()) - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
  }
  std::int64_t Write(const void *, std::int64_t) override { return 0; }
  // Asking for the current position is allowed, any real move raises. A reader that fetches too
  // much and seeks back to correct itself therefore fails on this stream.
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override {
    if (offset != 0 || origin != rtl::soFromCurrent)
      throw rtl::EStreamError("forward only");
    return pos_;
  }
  void SetSize(std::int64_t) override {}

private:
  std::string bytes_;
  std::int64_t pos_ = 0;
};

TEST(StreamLines, EveryKindOfStreamIsLeftRightAfterWhatWasRead) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i)
    bytes += "line " + std::to_string(i) + "\r\n";
  // The explicit length is needed because the text holds a zero byte.
  bytes += std::string("z\0</end>tail", 13);
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("lines.txt"), bytes);

  rtl::TMemoryStream memory = StreamOf(bytes);
  rtl::TFileStream file(dir.file("lines.txt"), rtl::fmOpenRead);
  ForwardOnlyStream forward(bytes);
  for (rtl::TStream *s : std::vector<rtl::TStream *>{&memory, &file, &forward}) {
    EXPECT_EQ(common::ReadStreamLine(*s), "line 0");
    EXPECT_EQ(common::ReadStreamText(*s, 4), "line");
    EXPECT_EQ(common::ReadCrLfLine(*s), " 1");
    common::SkipToLine(*s, "line 1500");
    EXPECT_EQ(common::ReadLinesUntil(*s, "line 1503", false), "line 1501\r\nline 1502");
    EXPECT_EQ(common::ReadUntilText(*s, "2999\r\n"),
              "line 1504\r\n" +
                  bytes.substr(bytes.find("line 1505"),
                               bytes.find("line 2999") - bytes.find("line 1505")) +
                  "line ");
    EXPECT_EQ(common::ReadZeroTermText(*s), "z");
    EXPECT_EQ(common::ReadUntilText(*s, "</end>"), "");
    EXPECT_EQ(common::ReadStreamText(*s, 4), "tail");
  }
}

struct Blob {
  std::string bytes;
  void SaveToStream(rtl::TStream &s) const {
    s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  // Takes everything up to the end of the stream it is given. For a block followed by more data to
  // load correctly, that stream has to end where the block ends.
  void LoadFromStream(rtl::TStream &s) {
    bytes = common::ReadStreamText(s, s.Size() - s.Position());
  }
};

TEST(StreamLines, ObjectBlocksRoundTripWithAndWithoutTrailer) {
  rtl::TMemoryStream s;
  common::WriteGraphicBlock(s, Blob{"PNG"});
  common::WriteObjectBlockTrailed(s, [](rtl::TStream &t) { t.WriteBuffer("ab", 2); });
  // A block is a four-byte size, low byte first, then the data: 7 bytes for "PNG". The trailed
  // form repeats the size after the data, which makes 10 bytes for "ab" and 17 together.
  EXPECT_EQ(s.DataString(), std::string("\3\0\0\0PNG\2\0\0\0ab\2\0\0\0", 17));

  s.SetPosition(0);
  Blob first, second;
  common::ReadGraphicBlock(s, first);
  // The plain read must stop before the second block, and the trailed read must also consume the
  // repeated size, or the position would not end at the stream's size.
  common::ReadGraphicBlockTrailed(s, second);
  EXPECT_EQ(first.bytes, "PNG");
  EXPECT_EQ(second.bytes, "ab");
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(StreamLines, DamagedBlockSizesRaiseInsteadOfAllocating) {
  // The literals are split before "abc" because a, b and c are hex digits and would be taken into
  // the \x escape.
  const std::vector<std::string> damaged = {
      std::string("\xFF\xFF\xFF\x7F"
                  "abc",
                  7), // claims 2 GiB, holds 3 bytes
      std::string("\x10\0\0\0"
                  "abc",
                  7),                     // claims 16
      std::string("\xFF\xFF\xFF\xFF", 4), // negative
      std::string("\1\0", 2),             // size itself cut short
  };
  for (const auto &bytes : damaged) {
    auto s = StreamOf(bytes);
    Blob b;
    EXPECT_THROW(common::ReadGraphicBlock(s, b), rtl::EReadError);
  }
}

} // namespace

#include "platform/rtl/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "platform/rtl/exception.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace rtl;

TEST(Streams, MemoryStreamPositionAndSize) {
  TMemoryStream s;
  s.WriteBuffer("hello", 5);
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Seek(-2, soFromEnd), 3);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(s.Read(buf, 8), 0);
  // Writing past the end fills the gap with zero bytes.
  s.Seek(2, soFromCurrent);
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.DataString(), std::string("hello\0\0!", 8));
  EXPECT_THROW(s.Seek(-1, soFromBeginning), EStreamError);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(std::string(s.Memory(), 3), "hel");
  s.SetPosition(1);
  s.SetSize(10);
  EXPECT_EQ(s.Position(), 1);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(Streams, MemoryStreamHandsOutTheRestInPlace) {
  // Bytes taken over are read from the start; the view follows the position
  // and is empty at and past the end, and for streams kept elsewhere.
  TMemoryStream s(std::string("ab\0cd", 5));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.BytesInPlace(), std::string_view("ab\0cd", 5));
  s.Seek(3, soFromCurrent);
  EXPECT_EQ(s.BytesInPlace(), "cd");
  EXPECT_EQ(s.BytesInPlace().data(), s.Memory() + 3);
  s.Seek(0, soFromEnd);
  EXPECT_TRUE(s.BytesInPlace().empty());
  s.Seek(2, soFromEnd);
  EXPECT_TRUE(s.BytesInPlace().empty());
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.DataString(), std::string("ab\0cd\0\0!", 8));

  testsupport::TempDir dir;
  TFileStream f(dir.file("in.bin"), fmCreate);
  f.WriteBuffer("xyz", 3);
  f.SetPosition(0);
  EXPECT_TRUE(f.BytesInPlace().empty());
}

TEST(Streams, MemoryStreamReadsEverySizeFromWhereItStands) {
  // Small reads are copied in place, larger ones in one block; a read near
  // the end takes what is left.
  const std::string bytes = "0123456789abcdefghij";
  for (std::int64_t count : {1, 2, 3, 4, 5, 7, 8, 9, 16}) {
    SCOPED_TRACE(count);
    TMemoryStream s{std::string(bytes)};
    s.SetPosition(3);
    char buf[32] = {};
    EXPECT_EQ(s.Read(buf, count), count);
    EXPECT_EQ(std::string(buf, count), bytes.substr(3, count));
    EXPECT_EQ(s.Position(), 3 + count);
    s.Seek(-2, soFromEnd);
    const std::int64_t left = std::min<std::int64_t>(count, 2);
    EXPECT_EQ(s.Read(buf, count), left);
    EXPECT_EQ(std::string(buf, left), bytes.substr(bytes.size() - 2, left));
  }
}

TEST(Streams, ShortReadRaises) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char buf[4];
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  s.SetPosition(1);
  EXPECT_NO_THROW(s.ReadBuffer(buf, 2));
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));

  TMemoryStream target;
  s.SetPosition(2);
  EXPECT_THROW(target.CopyFrom(s, 5), EReadError);
  // A count of 0 copies the whole source from its start.
  s.SetPosition(2);
  TMemoryStream whole;
  EXPECT_EQ(whole.CopyFrom(s, 0), 3);
  EXPECT_EQ(whole.DataString(), "abc");
}

TEST(Streams, MemoryStreamReadsInPlaceAcrossEveryChangeOfItsBytes) {
  // ReadBuffer takes bytes in place; the position must follow it, and the
  // bytes it takes must be the stream's own after writes that move them,
  // shrinking, and copying or moving the stream (short contents live inside
  // the object).
  TMemoryStream s{std::string("abcdef")};
  char buf[64] = {};
  s.ReadBuffer(buf, 2);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(s.BytesInPlace(), "cdef");
  s.Seek(0, soFromEnd);
  const std::string tail(40, 'x');
  s.WriteBuffer(tail.data(), static_cast<std::int64_t>(tail.size())); // moves to the heap
  s.SetPosition(4);
  s.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "efx");
  EXPECT_EQ(s.Position(), 7);
  s.SetSize(8);
  s.ReadBuffer(buf, 1);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(s.Position(), 8);
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);

  TMemoryStream small{std::string("0123")};
  small.ReadBuffer(buf, 1);
  TMemoryStream copy(small);
  copy.ReadBuffer(buf, 2);
  EXPECT_EQ(std::string(buf, 2), "12");
  TMemoryStream moved(std::move(copy));
  EXPECT_EQ(moved.Position(), 3);
  moved.ReadBuffer(buf, 1);
  EXPECT_EQ(buf[0], '3');
  TMemoryStream assigned;
  assigned = small;
  EXPECT_EQ(assigned.Position(), 1);
  assigned.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "123");
  small.SetPosition(9); // past the end: nothing in place
  assigned = std::move(small);
  EXPECT_EQ(assigned.Position(), 9);
  EXPECT_THROW(assigned.ReadBuffer(buf, 1), EReadError);
}

TEST(Streams, FileStreamModes) {
  testsupport::TempDir dir;
  const std::string name = dir.file("数据.bin");
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.Size(), 10);
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
  }
  {
    TFileStream f(name, fmOpenReadWrite | fmShareDenyNone);
    EXPECT_EQ(f.Size(), 4);
    f.Seek(0, soFromEnd);
    f.WriteBuffer("xy", 2);
    f.SetPosition(0);
    char buf[6];
    f.ReadBuffer(buf, 6);
    EXPECT_EQ(std::string(buf, 6), "0123xy");
    EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
  }
  {
    TFileStream f(name, fmOpenRead);
    EXPECT_THROW(f.WriteBuffer("z", 1), EWriteError);
    TMemoryStream m;
    m.CopyFrom(f, 0);
    EXPECT_EQ(m.DataString(), "0123xy");
  }
  {
    TFileStream f(name, fmOpenWrite);
    f.WriteBuffer("AB", 2);
  }
  // The GBK name is a UTF-8 one on disk.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file(reinterpret_cast<const char *>(u8"数据.bin"))),
            "AB23xy");

  // Large positions are 64-bit.
  {
    TFileStream f(dir.file("sparse.bin"), fmCreate);
    const std::int64_t far = 5LL * 1024 * 1024 * 1024;
    EXPECT_EQ(f.Seek(far, soFromBeginning), far);
    f.WriteBuffer("z", 1);
    EXPECT_EQ(f.Size(), far + 1);
  }
}

// The read-ahead is the file's bytes at the stream's position whatever
// moves it: small reads, seeks inside and outside what was read ahead, a
// write in the middle of read-ahead bytes, a change of size, and another
// stream writing the file between two of its fills.
TEST(Streams, FileStreamReadAheadFollowsEveryMove) {
  testsupport::TempDir dir;
  const std::string name = dir.file("ahead.bin");
  std::string bytes;
  for (int i = 0; i < 200000; ++i)
    bytes += static_cast<char>('a' + i % 26);
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  TFileStream f(name, fmOpenReadWrite);
  char buf[8] = {};
  f.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(f.Position(), 3);
  EXPECT_EQ(f.Size(), 200000);
  EXPECT_FALSE(f.BytesInPlace().empty());
  EXPECT_EQ(f.Seek(-2, soFromCurrent), 1); // back inside the read-ahead
  f.ReadBuffer(buf, 2);
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(f.Seek(100000, soFromBeginning), 100000); // past it
  f.ReadBuffer(buf, 1);
  EXPECT_EQ(buf[0], bytes[100000]);
  EXPECT_THROW(f.Seek(-200000, soFromCurrent), EStreamError);
  EXPECT_EQ(f.Position(), 100001); // a failed seek moves nothing

  f.WriteBuffer("XY", 2); // lands at the position, not after the read-ahead
  EXPECT_EQ(f.Position(), 100003);
  f.ReadBuffer(buf, 1);
  EXPECT_EQ(buf[0], bytes[100003]);
  f.SetPosition(100000);
  f.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), std::string(1, bytes[100000]) + "XY" + bytes[100003]);

  // A read larger than the read-ahead goes straight to the file.
  std::string large(150000, '\0');
  f.SetPosition(0);
  EXPECT_EQ(f.Read(large.data(), 150000), 150000);
  EXPECT_EQ(large.substr(0, 5), "abcde");

  f.SetSize(10);
  EXPECT_EQ(f.Position(), 10);
  EXPECT_EQ(f.Size(), 10);
  EXPECT_EQ(f.Read(buf, 1), 0);

  // Bytes another stream wrote are seen at the next fill.
  TFileStream reader(name, fmOpenRead);
  reader.ReadBuffer(buf, 10);
  {
    TFileStream writer(name, fmOpenReadWrite);
    writer.Seek(0, soFromEnd);
    writer.WriteBuffer("tail", 4);
  }
  EXPECT_EQ(reader.Size(), 14);
  reader.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "tail");
}

TEST(Streams, OpenFailuresNameTheFile) {
  testsupport::TempDir dir;
  const std::string missing = dir.file("缺少.txt");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError &e) {
    EXPECT_NE(e.Message.find(missing), std::string::npos) << e.Message;
    EXPECT_NE(e.Message.find("无法打开文件"), std::string::npos);
    EXPECT_NE(e.Message.find("不存在"), std::string::npos);
  }
  EXPECT_THROW(TFileStream(dir.path().string(), fmOpenRead), EFOpenError); // a folder
  EXPECT_THROW(TFileStream(dir.file("no/such/folder.txt"), fmCreate), EFCreateError);
  try {
    TFileStream f(dir.file("no/x.txt"), fmCreate);
  } catch (const EStreamError &e) {
    EXPECT_NE(e.Message.find("无法创建文件"), std::string::npos);
  }
}

TEST(Streams, MemoryStreamFiles) {
  testsupport::TempDir dir;
  TMemoryStream m;
  m.WriteBuffer("\x00\xFF\xB0\xA1", 4);
  m.SaveToFile(dir.file("m.bin"));
  TMemoryStream back;
  back.WriteBuffer("old contents", 12);
  back.LoadFromFile(dir.file("m.bin"));
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(back.DataString(), std::string("\x00\xFF\xB0\xA1", 4));
  EXPECT_THROW(back.LoadFromFile(dir.file("none.bin")), EFOpenError);
  EXPECT_EQ(back.Size(), 4); // a failed load keeps what was there

  // A save that fails half-way (the file-size limit) leaves the old file.
  TMemoryStream big;
  big.SetSize(64);
  {
    testsupport::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(big.SaveToFile(dir.file("m.bin")), EFCreateError);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("m.bin")), std::string("\x00\xFF\xB0\xA1", 4));
}

} // namespace

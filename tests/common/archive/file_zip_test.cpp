/*
 * Tests the archive writers and the reader against a byte layout that the helpers here build and
 * take apart on their own. An archive is a marker followed by one zlib stream, which holds a
 * header text, a size text and then the entries. Reader tests pack such a payload by hand and
 * compare the unpacked folder as a map of paths to contents; writer tests inflate what was written
 * and compare it with the expected payload. A recording progress sink shows what was reported and
 * stops a run at a chosen check, so that the state left after a stop can be compared with the
 * state before.
 */
#include "common/archive/file_zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>

#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The length 22 is given because the marker ends in a NUL, which a plain literal conversion would
// drop: 21 characters and the NUL. Tests that cut the marker off use the same 22.
const std::string kMarker("zipfile{ID:#%$^&@(!*}\0", 22);
// This marker has no closing NUL, so the zlib stream starts at byte 38.
const std::string kOldMarker("{EB71174D-FD89-468E-B932-42A8286CC745}");

// Lowest byte first: 200000 is 0x00030D40 and gives 40 0D 03 00. The cast to unsigned makes
// negative lengths shift without sign trouble, so -1 gives four FF bytes.
std::string ZipLe32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}

// Texts carry no length; the NUL is what ends them in the payload.
std::string ZipText(const std::string &s) {
  return s + std::string(1, '\0');
}

// The length stands twice before the data. The reader refuses an entry whose two lengths differ,
// so hand-made entries must repeat it.
std::string ZipEntry(const std::string &name, const std::string &data) {
  return ZipText(name) + ZipLe32(static_cast<int32_t>(data.size())) +
         ZipLe32(static_cast<int32_t>(data.size())) + data;
}

std::string ZipDeflate(const std::string &payload) {
  // compressBound gives the worst case for the buffer; compress2 then sets size to the bytes
  // really used, and the resize below drops the rest.
  uLongf size = compressBound(payload.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                      reinterpret_cast<const Bytef *>(payload.data()), payload.size(),
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// The payload of a zlib stream; fails the test unless the stream is whole.
std::string ZipInflate(const std::string &data) {
  // Zeroed fields make zlib use its own allocator and start with no input.
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[4096];
  int rc = Z_OK;
  // Each round hands zlib an empty buffer and appends just the part it filled. A stream that is
  // cut short ends the loop as well, because inflate then returns an error instead of Z_OK, and
  // the check after the loop fails the test.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u); // nothing after the zlib stream
  inflateEnd(&z);
  return out;
}

std::string ZipArchive(const std::string &payload) {
  return kMarker + ZipDeflate(payload);
}

// Files below a folder as "relative/path" -> content.
std::map<std::string, std::string> ZipTree(const stdfs::path &root) {
  std::map<std::string, std::string> tree;
  // A missing folder counts as an empty tree; the iterator below would throw on it.
  if (!stdfs::exists(root))
    return tree;
  // Folders are entries too, marked "<dir>", so a comparison of trees also notices an empty folder
  // left behind. Paths are relative and use "/" on every platform.
  for (const auto &e : stdfs::recursive_directory_iterator(root))
    tree[stdfs::relative(e.path(), root).generic_string()] =
        e.is_directory() ? "<dir>" : ReadFileBytes(e.path());
  return tree;
}

// Records what a long operation reports and can stop it after n checks.
class ZipSink : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  // With freeOnRelease the object deletes itself on its last release, so such a sink must be made
  // with new. The flag behind freed has to outlive the sink, as the destructor writes to it.
  explicit ZipSink(bool freeOnRelease = false, bool *freed = nullptr)
      : TMyInterfacedObject(freeOnRelease), freed_(freed) {}
  ~ZipSink() override {
    if (freed_)
      *freed_ = true;
  }
  void SetCaption(const std::string &) override {}
  void SetMessage(const std::string &text) override { log += "msg:" + text + ";"; }
  void SetDetail(const std::string &text) override { details.push_back(text); }
  void SetRange(int32_t min, int32_t max, int32_t, int) override {
    log += "range:" + std::to_string(min) + "-" + std::to_string(max) + ";";
  }
  void Advance(int32_t n, int) override { advanced += n; }
  void Step(int) override { ++steps; }
  void SetPosition(int32_t, int) override {}
  int32_t GetMax(int) override { return 0; }
  int32_t GetPosition(int) override { return 0; }
  bool IsCancelled() const override { return checks >= stopAfter; }
  // The count goes up before the test, so the check numbered stopAfter is the one that throws:
  // with 2 the first check passes and the second stops the run. The count stays there, so later
  // checks throw too until it is reset.
  void CheckCancel() override {
    ++checks;
    if (IsCancelled())
      throw rtl::ECancelException();
  }
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  void ProcessMessages() override {}
  QWidget *GetHandle() override { return nullptr; }

  std::string log;
  std::vector<std::string> details;
  int64_t advanced = 0;
  int steps = 0;
  int checks = 0;
  int stopAfter = 1 << 30;

private:
  bool *freed_;
};

// Only the start of the message is compared, since callers often leave out the file name that
// follows. An exception of another type is not caught here and fails the test by itself.
void ExpectZipError(const std::function<void()> &action, const std::string &message) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.substr(0, message.size()), message);
  }
}

TEST(TFileUnZipTest, ReadsAnArchiveMadeByHand) {
  testsupport::TempDir dir;
  const std::string big(200000, 'z');
  // The declared size is two more than the 200010 bytes the entries hold. The range shown to the
  // sink follows the declaration, while the advance counts the bytes really unpacked. The stored
  // names mix a leading "\", "/" and "\", and all must become ordinary paths below the target.
  const std::string payload = ZipText("quill mark task.") + ZipText("size=200012") +
                              ZipEntry("\\task.prj", "prj") + ZipEntry("_Reports/R1.RPF", "rpf1") +
                              ZipEntry("a\\empty.dbf", "") + ZipEntry("a\\刓..\\b.txt", "gbk") +
                              ZipEntry("\\data\\big.bin", big);
  WriteFileBytes(dir.path() / "p.zip", ZipArchive(payload));

  ZipSink sink; // before the reader, which holds it to the end
  common::TFileUnZip unzip(dir.file("p.zip"));
  EXPECT_EQ(unzip.GetHeader(), "quill mark task.");
  EXPECT_EQ(unzip.SizeText(), "size=200012");
  unzip.SetProgress(&sink);
  unzip.ExtractAll(dir.file("out") + "\\");

  const auto tree = ZipTree(dir.path() / "out");
  EXPECT_EQ(tree.at("task.prj"), "prj");
  EXPECT_EQ(tree.at("_Reports/R1.RPF"), "rpf1");
  EXPECT_EQ(tree.at("a/empty.dbf"), "");
  // The second byte of the GBK character is no separator.
  EXPECT_EQ(tree.at(reinterpret_cast<const char *>(u8"a/刓../b.txt")), "gbk");
  EXPECT_EQ(tree.at("data/big.bin"), big);
  EXPECT_EQ(tree.size(), 9u); // five files and four folders
  ASSERT_EQ(sink.details.size(), 5u);
  // Each file as this system writes its path, not in the stored form.
  EXPECT_EQ(sink.details[0], (dir.path() / "out" / "task.prj").string());
  EXPECT_EQ(sink.log, "range:1-200012;msg:正在解压缩包...;msg:解压缩包完毕;");
  EXPECT_EQ(sink.advanced, 200000 + 3 + 4 + 3);
}

TEST(TFileUnZipTest, NamedExtractionKeepsTheStoredName) {
  testsupport::TempDir dir;
  rtl::TMemoryStream stream;
  const std::string bytes = ZipArchive(ZipText("") + ZipText("size=1") + ZipEntry("x/y.txt", "1"));
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing left the position at the end, and the reader starts at the current position.
  stream.SetPosition(0);
  // A sink that frees itself on its last release stays with the reader
  // after its maker let go, and goes with the reader.
  bool freed = false;
  {
    common::TFileUnZip unzip(stream);
    // The raw pointer is used after the inner block, which is valid only while the reader holds
    // its own reference to the sink.
    ZipSink *sink = new ZipSink(true, &freed);
    {
      lib::TIntfRef<lib::IProgress> mine(sink);
      unzip.SetProgress(mine.Get());
    }
    EXPECT_FALSE(freed);
    std::string path;
    ASSERT_TRUE(unzip.ExtractNextNamed(dir.file("o"), path));
    // The returned path is the target, a "\" and the stored name unchanged, while the progress
    // detail shows the path as the system writes it.
    EXPECT_EQ(path, dir.file("o") + "\\x/y.txt");
    EXPECT_EQ(sink->details, (std::vector<std::string>{
                                 "解压缩" + (dir.path() / "o" / "x" / "y.txt").string() + "OK"}));
    EXPECT_EQ(ReadFileBytes(dir.path() / "o" / "x" / "y.txt"), "1");
    // Running out of entries is reported by false, not by an exception.
    EXPECT_FALSE(unzip.ExtractNextNamed(dir.file("o"), path));
  }
  EXPECT_TRUE(freed);
}

TEST(TFileZipTest, WritesTheLayoutByteForByte) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "src" / "A.DBF", "dbf-bytes");
  WriteFileBytes(dir.path() / "src" / "b.mem", "mem");
  WriteFileBytes(dir.path() / "src" / "NOEXT", "skipped");
  WriteFileBytes(dir.path() / "src" / "c.txt", "skipped");
  WriteFileBytes(dir.path() / "src" / "sub" / "d.dbf", "deep");
  WriteFileBytes(dir.path() / "one.prj", "");

  rtl::TMemoryStream stream;
  stream.WriteBuffer("lead", 4); // the archive starts at the stream's position
  {
    ZipSink progress; // before the writer, which holds it to the end
    common::TFileZip zip(stream);
    zip.SetHeader("head text");
    zip.AddFile(fs::FromNative(dir.file("one.prj"))); // a system path, "\" between names
    // The filter is a run of extensions matched without regard to case, so A.DBF and b.mem pass
    // while NOEXT and c.txt do not. An empty filter, as in the next call, takes every file, and
    // false there leaves out the folder sub.
    zip.AddFolder(dir.file("src") + "\\", "", true, ".dbf.MEM");
    zip.AddFolder(dir.file("src"), "flat", false, "");
    zip.SetProgress(&progress);
    zip.Pack();
    // The empty one.prj adds 0, the filtered folder 9 + 3 + 4 = 16 and the flat one 9 + 3 + 7 + 7
    // = 26, which makes 42. Files added twice count twice.
    EXPECT_EQ(zip.SizeText(), "size=42");
    EXPECT_EQ(progress.log, "range:1-42;msg:正在压缩文件...;");
    EXPECT_EQ(progress.details.size(), 8u);
  }
  const std::string bytes = stream.DataString();
  ASSERT_EQ(bytes.substr(0, 26), "lead" + kMarker);
  // An empty prefix still leaves a "\" before names from a folder, whereas a single file gets its
  // bare name. The order ignores case, which is why c.txt comes before NOEXT.
  const std::string expected = ZipText("head text") + ZipText("size=42") + ZipEntry("one.prj", "") +
                               ZipEntry("\\A.DBF", "dbf-bytes") + ZipEntry("\\b.mem", "mem") +
                               ZipEntry("\\sub\\d.dbf", "deep") +
                               ZipEntry("flat\\A.DBF", "dbf-bytes") +
                               ZipEntry("flat\\b.mem", "mem") + ZipEntry("flat\\c.txt", "skipped") +
                               ZipEntry("flat\\NOEXT", "skipped");
  EXPECT_EQ(ZipInflate(bytes.substr(26)), expected);
}

TEST(TFileZipTest, WhatWeWriteIsReadBack) {
  testsupport::TempDir dir;
  // 131 is odd, so every 256 bytes in a row hold each byte value once, NUL included; contents that
  // were treated as text would not survive.
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 131 % 256);
  const auto gbkName = reinterpret_cast<const char *>(u8"税表刓");
  WriteFileBytes(dir.path() / "src" / "Task.prj", "prj");
  WriteFileBytes(dir.path() / "src" / "data" / "empty.dbf", "");
  WriteFileBytes(dir.path() / "src" / "data" / gbkName / "big.bin", big);
  {
    common::TFileZip zip(dir.file("t.zip"));
    zip.SetHeader("备份");
    zip.AddFolder(dir.file("src"), "", true, "");
    zip.Pack();
  }
  common::TFileUnZip unzip(dir.file("t.zip"));
  EXPECT_EQ(unzip.GetHeader(), "备份");
  EXPECT_EQ(unzip.SizeText(), "size=300003");
  unzip.ExtractAll(dir.file("out"));
  EXPECT_EQ(ZipTree(dir.path() / "out"), ZipTree(dir.path() / "src"));
}

TEST(TFileZipTest, LengthIsTakenWhenPackingTotalWhenAdding) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "grow.txt", "ab");
  rtl::TMemoryStream stream;
  {
    common::TFileZip zip(stream);
    // The total is summed here, from the 2 bytes of "ab". The file then grows to 6 bytes, and the
    // entry must carry 6 as its length, or the reader would lose its place in the payload.
    zip.AddFile(dir.file("grow.txt"), "g.txt");
    WriteFileBytes(dir.path() / "grow.txt", "abcdef");
    zip.Pack();
  }
  EXPECT_EQ(ZipInflate(stream.DataString().substr(22)),
            ZipText("") + ZipText("size=2") + ZipEntry("g.txt", "abcdef"));
}

TEST(TFileZipTest, EmptyArchiveRoundTrips) {
  testsupport::TempDir dir;
  {
    common::TFileZip zip(dir.file("e.zip"));
    zip.Pack();
  }
  const std::string bytes = ReadFileBytes(dir.path() / "e.zip");
  ASSERT_EQ(bytes.substr(0, 22), kMarker);
  EXPECT_EQ(ZipInflate(bytes.substr(22)), ZipText("") + ZipText("size=0"));

  ZipSink progress; // before the reader, which holds it to the end
  common::TFileUnZip unzip(dir.file("e.zip"));
  unzip.SetProgress(&progress);
  // With no entries the target folder is not even created, and the range runs from 1 to 0.
  unzip.ExtractAll(dir.file("out"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "out"));
  EXPECT_EQ(progress.log, "range:1-0;msg:正在解压缩包...;msg:解压缩包完毕;");
}

TEST(TFileZipTest, RefusesMissingFilesAndKeepsTheOldArchiveWhenStopped) {
  testsupport::TempDir dir;
  ExpectZipError(
      [&] {
        common::TFileZip zip(dir.file("x.zip"));
        // The refusal comes from adding, before any packing, and the writer is destroyed while the
        // exception passes through. No archive file may remain from it.
        zip.AddFile(dir.file("nope.txt"));
      },
      dir.file("nope.txt") + " not Exists!");
  EXPECT_FALSE(stdfs::exists(dir.path() / "x.zip"));

  // Lengths are signed 32-bit in the layout: a 2 GiB file (sparse here) is
  // refused instead of being stored with a wrapped length.
  WriteFileBytes(dir.path() / "huge.bin", "");
  // One byte more than the largest signed 32-bit length, 2147483647.
  stdfs::resize_file(dir.path() / "huge.bin", 1ull << 31);
  ExpectZipError(
      [&] {
        common::TFileZip zip(dir.file("x.zip"));
        zip.AddFile(dir.file("huge.bin"));
      },
      "文件太大，不能压缩：");
  // Removed so that the count of files further down finds just old.zip and big.bin.
  stdfs::remove(dir.path() / "huge.bin");
  EXPECT_FALSE(stdfs::exists(dir.path() / "x.zip"));

  WriteFileBytes(dir.path() / "old.zip", "previous archive");
  WriteFileBytes(dir.path() / "big.bin", std::string(300000, 'b'));
  ZipSink sink;
  sink.stopAfter = 2; // stop within the copy of the file
  EXPECT_THROW(
      {
        common::TFileZip zip(dir.file("old.zip"));
        zip.SetProgress(&sink);
        zip.AddFile(dir.file("big.bin"));
        zip.Pack();
      },
      rtl::ECancelException);
  EXPECT_EQ(ReadFileBytes(dir.path() / "old.zip"), "previous archive");
  EXPECT_EQ(ZipTree(dir.path()).size(), 2u); // no temporary file left behind

  rtl::TMemoryStream stream;
  stream.WriteBuffer("keep", 4);
  // The sink stopped at its second check and would throw at once if the count were kept. After the
  // stop the stream must be back to the four bytes it held before, with no part of a marker behind
  // them.
  sink.checks = 0;
  EXPECT_THROW(
      {
        common::TFileZip zip(stream);
        zip.SetProgress(&sink);
        zip.AddFile(dir.file("big.bin"));
        zip.Pack();
      },
      rtl::ECancelException);
  EXPECT_EQ(stream.DataString(), "keep");
}

TEST(TFileUnZipTest, RefusesHostileArchivesWithoutLeavingAnything) {
  testsupport::TempDir dir;
  const std::string head = ZipText("h") + ZipText("size=9");
  // Each case puts this valid entry first, so a file and a folder have already been unpacked when
  // the bad entry is met, and the check of the tree covers their removal.
  const std::string good = ZipEntry("ok\\first.txt", "1");
  struct Case {
    const char *what;
    std::string payload;
    std::string message;
    // Set where the archive itself is cut short after packing, not just its payload.
    bool truncate = false;
  };
  // The duplicate case differs from the first entry in case and separator only, and still counts
  // as the same file. In "kept old content" the existing mine.txt is replaced first, so its old
  // text must return when the second name is refused. Two cases promise more bytes than follow:
  // 0x7FFFFFFF is refused as a wrong size, while 10 bytes with 2 present fail as a read error.
  const Case cases[] = {
      {"parent", head + good + ZipEntry("..\\evil.txt", "x"), "压缩包中的文件名不合法："},
      {"deep parent", head + good + ZipEntry("a\\..\\..\\evil.txt", "x"),
       "压缩包中的文件名不合法："},
      {"slashes", head + good + ZipEntry("a/../../evil.txt", "x"), "压缩包中的文件名不合法："},
      {"gbk parent", head + good + ZipEntry("刓\\..\\..\\evil.txt", "x"),
       "压缩包中的文件名不合法："},
      {"drive", head + good + ZipEntry("C:\\evil.txt", "x"), "压缩包中的文件名不合法："},
      {"folder only", head + good + ZipEntry("a\\", "x"), "压缩包中的文件名不合法："},
      {"empty folder name", head + good + ZipEntry("a\\\\b.txt", "x"), "压缩包中的文件名不合法："},
      {"control character", head + good + ZipEntry("a\x01.txt", "x"), "压缩包中的文件名不合法："},
      {"device", head + good + ZipEntry("sub\\nul.txt", "x"), "压缩包中的文件名不合法："},
      {"over-long name", head + good + ZipEntry(std::string(4000, 'n') + ".txt", "x"),
       "压缩包中的文件名不合法："},
      {"duplicate", head + good + ZipEntry("OK/First.txt", "2"), "压缩包中的文件重复："},
      {"kept old content",
       head + good + ZipEntry("mine.txt", "new") + ZipEntry("mine.txt.~unzip0", "x"),
       "压缩包中的文件名不合法："},
      {"folder over a file", head + good + ZipEntry("ok\\first.txt\\x.txt", "x"), "不能创建目录："},
      {"lengths differ", head + good + ZipText("b.txt") + ZipLe32(3) + ZipLe32(4) + "abcd",
       "unzip error,file size incorrect!"},
      {"negative length", head + good + ZipText("b.txt") + ZipLe32(-1) + ZipLe32(-1),
       "unzip error,file size incorrect!"},
      {"length beyond the data",
       head + good + ZipText("b.txt") + ZipLe32(0x7FFFFFFF) + ZipLe32(0x7FFFFFFF) + "ab",
       "unzip error,file size incorrect!"},
      {"short content", head + good + ZipText("b.txt") + ZipLe32(10) + ZipLe32(10) + "ab",
       "读取数据流出错"},
      {"truncated stream", head + good + ZipEntry("b.txt", std::string(5000, 'q')),
       "解压缩数据出错", true},
  };
  // Written once for the whole loop, so each case also depends on the one before having left it as
  // it was.
  WriteFileBytes(dir.path() / "out" / "mine.txt", "was here");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = ZipArchive(c.payload);
    // Six bytes take away the four-byte checksum that ends a zlib stream and the two bytes before
    // it.
    if (c.truncate)
      bytes.resize(bytes.size() - 6);
    WriteFileBytes(dir.path() / "h.zip", bytes);
    common::TFileUnZip unzip(dir.file("h.zip"));
    ExpectZipError([&] { unzip.ExtractAll(dir.file("out")); }, c.message);
    // What this run wrote is gone; what was there stays.
    EXPECT_EQ(ZipTree(dir.path() / "out"),
              (std::map<std::string, std::string>{{"mine.txt", "was here"}}));
    EXPECT_FALSE(stdfs::exists(dir.path() / "evil.txt"));
    // A reader that has failed does not go on to the next entry; further calls get this error.
    ExpectZipError([&] { unzip.ExtractNext(dir.file("out")); }, "解压缩已中止");
  }

  WriteFileBytes(dir.path() / "t.txt", "just some text, no archive");
  ExpectZipError([&] { common::TFileUnZip unzip(dir.file("t.txt")); }, "此文件不是一个压缩文件");
  // The marker without its final NUL, 21 bytes instead of 22, is not accepted.
  WriteFileBytes(dir.path() / "t.txt", "zipfile{ID:#%$^&@(!*}");
  ExpectZipError([&] { common::TFileUnZip unzip(dir.file("t.txt")); }, "此文件不是一个压缩文件");
}

TEST(TFileUnZipTest, LinksInsideTheTargetDoNotLeadOut) {
  testsupport::TempDir dir;
  stdfs::create_directories(dir.path() / "out");
  stdfs::create_directories(dir.path() / "elsewhere");
  // The stored name link\x.txt is well formed; it is refused because a folder on its path is a
  // link to a place outside the target.
  stdfs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out" / "link");
  WriteFileBytes(dir.path() / "l.zip",
                 ZipArchive(ZipText("") + ZipText("size=1") + ZipEntry("link\\x.txt", "x")));
  common::TFileUnZip unzip(dir.file("l.zip"));
  ExpectZipError([&] { unzip.ExtractAll(dir.file("out")); }, "压缩包中的文件名不合法：");
  EXPECT_TRUE(stdfs::is_empty(dir.path() / "elsewhere"));
}

TEST(TFileUnZipTest, StopAndSizeLimitRemoveWhatWasUnpacked) {
  testsupport::TempDir dir;
  const std::string payload = ZipText("") + ZipText("size=6") + ZipEntry("a\\1.txt", "111") +
                              ZipEntry("a\\b\\2.txt", "222") + ZipEntry("3.txt", "333");
  WriteFileBytes(dir.path() / "s.zip", ZipArchive(payload));
  WriteFileBytes(dir.path() / "out" / "3.txt", "old three");
  // This path differs from the entry a\1.txt only in case. The entry must replace this file and
  // not create a second folder beside it, even where the file system tells the two apart.
  WriteFileBytes(dir.path() / "out" / "A" / "1.TXT", "old one");
  const std::map<std::string, std::string> before = ZipTree(dir.path() / "out");

  ZipSink sink;
  sink.stopAfter = 4; // after the second file is complete
  {
    common::TFileUnZip unzip(dir.file("s.zip"));
    unzip.SetProgress(&sink);
    EXPECT_THROW(unzip.ExtractAll(dir.file("out")), rtl::ECancelException);
    // The replaced file has its old content back, nothing new is left.
    EXPECT_EQ(ZipTree(dir.path() / "out"), before);
  }
  // Compared again after the reader is destroyed, since its destructor must not disturb what was
  // restored.
  EXPECT_EQ(ZipTree(dir.path() / "out"), before);

  // A complete run keeps nothing of the old contents.
  common::TFileUnZip(dir.file("s.zip")).ExtractAll(dir.file("out"));
  // Replaced files and folders keep the spelling they had on disk, so 111 lands in A/1.TXT and the
  // new folder b appears inside A.
  EXPECT_EQ(ZipTree(dir.path() / "out"),
            (std::map<std::string, std::string>{{"3.txt", "333"},
                                                {"A", "<dir>"},
                                                {"A/1.TXT", "111"},
                                                {"A/b", "<dir>"},
                                                {"A/b/2.txt", "222"}}));

  common::TFileUnZip limited(dir.file("s.zip"));
  // The limit of 5 lies below the declared size of 6 and below the 9 bytes the three entries hold.
  limited.SetMaxUnpackedSize(5);
  ExpectZipError([&] { limited.ExtractAll(dir.file("new") + "\\deeper"); },
                 "压缩包中的文件超出允许的大小");
  EXPECT_FALSE(stdfs::exists(dir.path() / "new")); // folders it made are gone too
}

TEST(TFileUnZipTest, RefusesWhatTheDiskCannotHold) {
  testsupport::TempDir dir;
  // An honest archive that declares more than any disk holds is refused
  // before anything is written, within the settable limit.
  WriteFileBytes(
      dir.path() / "vast.zip",
      ZipArchive(ZipText("") + ZipText("size=1152921504606846976") + ZipEntry("a.txt", "1")));
  // The declared size is 2^60 bytes although the one entry holds a single byte, so the declaration
  // alone leads to the refusal. The message repeats the target as the caller wrote it.
  ExpectZipError(
      [&] { common::TFileUnZip(dir.file("vast.zip")).ExtractAll(dir.file("out") + "\\x"); },
      "磁盘空间不足，不能解压缩到：" + dir.file("out") + "\\x");
  EXPECT_FALSE(stdfs::exists(dir.path() / "out"));

  // Entries are checked as they come, against the free space of the nearest
  // folder that exists, so an archive that understates its size stops at the
  // entry that would eat into the margin and leaves nothing.
  WriteFileBytes(dir.path() / "two.zip",
                 ZipArchive(ZipText("") + ZipText("size=1") + ZipEntry("1.txt", "111") +
                            ZipEntry("sub\\2.txt", "22222")));
  std::vector<std::string> asked;
  common::TFileUnZip unzip(dir.file("two.zip"));
  // The source leaves 4 bytes above the margin at each call. The declared 1 byte fits, the 3 bytes
  // of 1.txt fit, and the 5 bytes of 2.txt do not, so the second entry is the one refused.
  unzip.SetFreeSpaceSource([&](const std::string &folder) {
    asked.push_back(folder);
    return static_cast<double>(common::TFileUnZip::kDiskMargin + 4);
  });
  ExpectZipError([&] { unzip.ExtractAll(dir.file("new")); },
                 "磁盘空间不足，不能解压缩到：" + dir.file("new") + "\\sub");
  EXPECT_FALSE(stdfs::exists(dir.path() / "new"));
  ASSERT_EQ(asked.size(), 3u);                // the declaration, then each entry's folder
  std::string existing = dir.path().string(); // "new" does not exist yet
  // The reader passes folders to the source with "\" between names, so the expected path is turned
  // to that form.
  std::replace(existing.begin(), existing.end(), '/', '\\');
  EXPECT_EQ(asked[0], existing);
  // By the second entry its folder exists and is asked about itself, no longer through its parent.
  EXPECT_EQ(asked[2], existing + "\\new\\sub");

  // A file system that tells nothing is no reason to refuse.
  common::TFileUnZip unknown(dir.file("two.zip"));
  unknown.SetFreeSpaceSource([](const std::string &) { return 0.0; });
  unknown.ExtractAll(dir.file("new"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "new" / "sub" / "2.txt"), "22222");
}

TEST(TFileZipOldTest, WritesTheOlderLayout) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "t" / "Task.TSK", "task");
  WriteFileBytes(dir.path() / "t" / "a=b.dbf", "");
  WriteFileBytes(dir.path() / "t" / "ro.dbf", "ro");
  // Without the owner's write permission the file is listed with ab=R; the other entries have an
  // empty ab.
  stdfs::permissions(dir.path() / "t" / "ro.dbf", stdfs::perms::owner_write,
                     stdfs::perm_options::remove);
  WriteFileBytes(dir.path() / "t" / "_Reports" / "R.WPF", "wpf");
  WriteFileBytes(dir.path() / "loose.txt", "loose");

  {
    ZipSink sink; // before the writer, which holds it to the end
    common::TFileZipOld zip(dir.file("old.pkg"));
    zip.SetHeader("old head");
    zip.AddFolder(dir.file("t") + "\\", "", false, ".DBF.tsk");
    zip.AddFile(dir.file("loose.txt"), "x\\l.txt");
    // The newer writer throws for a missing file; this one leaves it out of both the count and the
    // size.
    zip.AddFile(dir.file("missing.txt")); // skipped without a word
    zip.SetProgress(&sink);
    zip.Pack();
    // Progress counts entries here, not bytes: two folders and four files make six steps.
    EXPECT_EQ(sink.log, "range:0-6;");
    EXPECT_EQ(sink.steps, 6);
  }
  const std::string bytes = ReadFileBytes(dir.path() / "old.pkg");
  ASSERT_EQ(bytes.substr(0, 38), kOldMarker);
  // The size is 0 + 2 + 4 + 5 = 11. The folder _Reports is listed though the call was not
  // recursive, but its file R.WPF is not. A name containing "=" is put in quotes, which keeps it
  // apart from the "=" between key and value.
  const std::string expected =
      ZipText("old head") + ZipText("size=11;count=6") + ZipText("fn=\\;ab=;sz=0;dir=true") +
      ZipText("fn=\\_Reports;ab=;sz=0;dir=true") + // the name order puts '_' before letters
      ZipText("fn=\"\\a=b.dbf\";ab=;sz=0;dir=false") + ZipText("fn=\\ro.dbf;ab=R;sz=2;dir=false") +
      "ro" + ZipText("fn=\\Task.TSK;ab=;sz=4;dir=false") + "task" +
      ZipText("fn=\\x\\l.txt;ab=;sz=5;dir=false") + "loose";
  EXPECT_EQ(ZipInflate(bytes.substr(38)), expected);
}

TEST(TFileZipOldTest, RecursiveFolderNamesEveryEntryFromTheRoot) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "t" / "s" / "f.txt", "f");
  rtl::TMemoryStream stream;
  {
    common::TFileZipOld zip(stream);
    // The "\" at the end of the prefix is dropped, so the top folder is stored as \pkg and the
    // names below it get one separator. The count of 3 is made of two folders and one file.
    zip.AddFolder(dir.file("t"), "\\pkg\\", true, "");
    zip.Pack();
  }
  const std::string expected = ZipText("") + ZipText("size=1;count=3") +
                               ZipText("fn=\\pkg;ab=;sz=0;dir=true") +
                               ZipText("fn=\\pkg\\s;ab=;sz=0;dir=true") +
                               ZipText("fn=\\pkg\\s\\f.txt;ab=;sz=1;dir=false") + "f";
  EXPECT_EQ(ZipInflate(stream.DataString().substr(38)), expected);
}

TEST(CopyStreamWithProgressTest, ReportsEachPieceToTheSink) {
  std::string data(150000, '\0');
  // A period of 251 does not divide the piece size of 61440, so a piece copied twice or out of
  // place would show in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i % 251);
  rtl::TMemoryStream source, target;
  source.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  ZipSink sink;
  // A count of 0 copies the whole source from its start, even though writing left its position at
  // the end.
  EXPECT_EQ(common::CopyStreamWithProgress(target, source, 0, &sink), 150000);
  EXPECT_EQ(target.DataString(), data);
  EXPECT_EQ(sink.checks, 3); // pieces of 61440, 61440 and 27120 bytes
  EXPECT_EQ(sink.advanced, 150000);

  // Only 10 bytes remain from here, so asking for 20 must throw instead of returning a short
  // count. A null sink is allowed.
  source.SetPosition(149990);
  EXPECT_THROW(common::CopyStreamWithProgress(target, source, 20, nullptr), rtl::EReadError);
}

} // namespace

/*
 * Compares MD5 digests with known values for texts handed over whole, data fed in pieces through a
 * context, and files. The whole-text function is checked against fixed digests and then serves as
 * the reference for the large file. A context goes through Md5Init, any number of Md5Update calls
 * and one Md5Final, which also clears it.
 */
#include "common/crypto/md5.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Md5Test, Rfc1321Vectors) {
  const std::pair<std::string, const char *> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &[text, hex] : vectors)
    EXPECT_EQ(common::DigestToHex(common::Md5OfText(text)), hex) << text;
}

// The values repeat only after 256 bytes, so neighbouring 64-byte blocks differ and a skipped or
// repeated block changes the digest.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 7) & 255);
  return s;
}

// Lengths around the padding boundaries, fed whole and in uneven pieces.
TEST(Md5Test, PaddingBoundariesAndPiecewiseInput) {
  // MD5 appends one marker byte and an 8-byte length: 55 + 9 fills exactly one 64-byte block,
  // while 56 already needs a second.
  const std::pair<std::size_t, const char *> cases[] = {
      {55, "8d24280288a696559fd8d5aa1b6d8c6e"}, {56, "ef2c72b7254c92459e498eddd4ace573"},
      {63, "c4c8c6d513f4e1604eb18508a1769364"}, {64, "a2fcb39a253b9b785b1f97518fa37683"},
      {65, "e49fe82d0bb12967a196c85de313e446"}, {1000, "de809ff794e91b68f9e91a2b7030bcb0"},
  };
  for (const auto &[n, hex] : cases) {
    SCOPED_TRACE(n);
    const std::string data = Pattern(n);
    EXPECT_EQ(common::DigestToHex(common::Md5OfText(data)), hex);
    // Pieces of 13 straddle block ends, 64 matches a block, and 100 leaves 36 bytes to be carried
    // into the next call.
    for (std::size_t piece : {1u, 13u, 64u, 100u}) {
      common::TMD5Context context;
      common::Md5Init(context);
      for (std::size_t at = 0; at < n; at += piece)
        common::Md5Update(context, data.data() + at, std::min(piece, n - at));
      EXPECT_EQ(common::DigestToHex(common::Md5Final(context)), hex);
      // The context holds nothing of the input afterwards.
      const common::TMD5Context zero{};
      // Since Md5Final zeroes the context, it needs Md5Init before it can be used again.
      EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
    }
  }
}

TEST(Md5Test, FileDigestReadsTheContentOrRaises) {
  testsupport::TempDir dir;
  const std::string data = Pattern(200000);
  testsupport::WriteFileBytes(dir.path() / "data.bin", data);
  EXPECT_EQ(common::Md5OfFile(dir.file("data.bin")), common::Md5OfText(data));
  testsupport::WriteFileBytes(dir.path() / "empty.bin", "");
  EXPECT_EQ(common::DigestToHex(common::Md5OfFile(dir.file("empty.bin"))),
            "d41d8cd98f00b204e9800998ecf8427e");

  // A file that cannot be read must raise; otherwise it would pass for an empty one, whose digest
  // is valid.
  EXPECT_THROW(common::Md5OfFile(dir.file("missing.bin")), rtl::Exception);
  EXPECT_THROW(common::Md5OfFile(dir.path().string()), rtl::Exception); // a folder has no content
}

} // namespace

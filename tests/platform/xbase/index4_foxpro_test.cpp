// Compound indexes written by FoxPro (fixtures/: calls and setup, from a
// Visual FoxPro database) and integer tags written for FoxPro, read by the
// engine and by Perl's XBase::Index.
#include "platform/rtl/byte_order.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/platform/xbase/cdx_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace xbase;

namespace {

struct FoxCloser {
  void operator()(Data4 *d) const { d4close(d); }
};
using FoxTable = std::unique_ptr<Data4, FoxCloser>;

// Copies a fixture table with its memo and index into the folder (the
// engine opens tables for writing); returns the table's path.
std::string CopyFixture(const testsupport::TempDir &dir, const std::string &base) {
  const std::string from = std::string(SYS_SOURCE_DIR) + "/tests/platform/xbase/fixtures/";
  for (const char *ext : {".dbf", ".FPT", ".CDX"}) {
    std::error_code ec;
    if (std::filesystem::exists(from + base + ext))
      std::filesystem::copy_file(from + base + ext, dir.file(base + ext), ec);
  }
  return dir.file(base + ".dbf");
}

// A key as XBase::Index prints it: characters without trailing blanks,
// integers as numbers (negative ones as it reads them: the inverted bytes
// taken unsigned).
std::string PeerText(Tag4 *tag, const std::string &key) {
  if (tag->KeyType() != 'I') {
    std::string k = key;
    k.erase(k.find_last_not_of(' ') + 1);
    return k;
  }
  uint32_t u = rtl::GetBE32(reinterpret_cast<const unsigned char *>(key.data()));
  return std::to_string(u & 0x80000000u ? u & 0x7FFFFFFFu : ~u);
}

// The keys and records of a tag as the engine walks it, forwards, in the
// peer's form; the walk backwards must give the same.
std::vector<std::pair<std::string, long>> EngineKeys(Data4 *d, Tag4 *tag) {
  std::vector<std::pair<std::string, long>> out, back;
  d4tagSelect(d, tag);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    out.emplace_back(PeerText(tag, tag->KeyOf(d->Record(), d4recNo(d))), d4recNo(d));
  for (int rc = d4bottom(d); rc == 0 && !d4eof(d); rc = d4skip(d, -1))
    back.emplace_back(PeerText(tag, tag->KeyOf(d->Record(), d4recNo(d))), d4recNo(d));
  d4tagSelect(d, nullptr);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, out) << t4alias(tag) << " backwards";
  return out;
}

void ExpectEngineReadsAsPerl(Data4 *d, const char *when) {
  EXPECT_EQ(d4index(d)->Check(), 0) << when << ": " << d->Engine().errorText;
  const std::string cdx = d4index(d)->FileName();
  for (Tag4 *tag = d4tagNext(d, nullptr); tag; tag = d4tagNext(d, tag)) {
    auto want = xbasetest::CdxPeerKeys(cdx, t4alias(tag), tag->KeyType() == 'C' ? "C" : "N");
    EXPECT_EQ(EngineKeys(d, tag), want) << when << ": tag " << t4alias(tag);
    EXPECT_FALSE(want.empty()) << when << ": tag " << t4alias(tag);
  }
}

TEST(Index4FoxProTest, IndexesWrittenByFoxProOpenAndReadAsPerlReadsThem) {
  testsupport::TempDir dir;
  Code4 code;
  for (const char *base : {"calls", "setup"}) {
    FoxTable d(d4open(&code, CopyFixture(dir, base)));
    ASSERT_TRUE(d) << base << ": " << code.errorText;
    ASSERT_TRUE(d4index(d.get())) << base;
    ExpectEngineReadsAsPerl(d.get(), base);
  }
  FoxTable d(d4open(&code, dir.file("calls.dbf")));
  ASSERT_TRUE(d);
  Tag4 *callId = d4tag(d.get(), "CALL_ID");
  ASSERT_TRUE(callId);
  EXPECT_EQ(callId->KeyType(), 'I');
  EXPECT_EQ(callId->KeyLen(), 4);
  d4tagSelect(d.get(), callId);
  EXPECT_EQ(d4seek(d.get(), "12"), r4success);
  EXPECT_EQ(d4recNo(d.get()), 12);
  EXPECT_EQ(d4seekDouble(d.get(), 7), r4success);
  EXPECT_EQ(d4recNo(d.get()), 7);
  EXPECT_EQ(d4seekDouble(d.get(), 99), r4eof);

  // The engine's writes to FoxPro's index keep FoxPro's key form.
  for (long id : {20L, -3L, 0L, 2000000000L, -2000000000L}) {
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    d4blank(d.get());
    f4assignLong(d4field(d.get(), "CALL_ID"), id);
    f4assignLong(d4field(d.get(), "CONTACT_ID"), 4);
    ASSERT_EQ(d4append(d.get()), 0) << code.errorText;
  }
  d4go(d.get(), 3);
  f4assignLong(d4field(d.get(), "CONTACT_ID"), -1);
  ASSERT_EQ(d4flush(d.get()), 0);
  ExpectEngineReadsAsPerl(d.get(), "after appends");
  std::vector<long> ids;
  d4tagSelect(d.get(), callId);
  for (int rc = d4top(d.get()); rc == 0 && !d4eof(d.get()); rc = d4skip(d.get(), 1))
    ids.push_back(f4long(d4field(d.get(), "CALL_ID")));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(ids.front(), -2000000000L);
  EXPECT_EQ(ids.back(), 2000000000L);
}

TEST(Index4FoxProTest, IntegerTagsAreWrittenInFoxProsForm) {
  testsupport::TempDir dir;
  Code4 code;
  FoxTable d(d4createIndexed(&code, dir.file("ints.dbf"), {{"ID", 'I', 4, 0}, {"AMT", 'N', 8, 2}},
                             {{"ID", "ID", "", 0, false}, {"IDPLUS", "ID+1", "", 0, false}}));
  ASSERT_TRUE(d) << code.errorText;
  const long ids[] = {5, -7, 300, 0, -70000, 65536, 1};
  for (long id : ids) {
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    f4assignLong(d4field(d.get(), "ID"), id);
    ASSERT_EQ(d4append(d.get()), 0);
  }
  // A tag on the integer field alone has 4-byte keys; an expression over
  // it is a number like any other.
  EXPECT_EQ(d4tag(d.get(), "ID")->KeyLen(), 4);
  EXPECT_EQ(d4tag(d.get(), "IDPLUS")->KeyLen(), 8);
  std::string cdx = d4index(d.get())->FileName();
  ASSERT_EQ(d4flush(d.get()), 0);
  auto want = EngineKeys(d.get(), d4tag(d.get(), "ID"));
  EXPECT_EQ(xbasetest::CdxPeerKeys(cdx, "ID", "N"), want);
  std::vector<long> recs;
  for (auto &e : want)
    recs.push_back(e.second);
  EXPECT_EQ(recs, std::vector<long>({5, 2, 4, 7, 1, 3, 6}));
  ASSERT_EQ(d4reindex(d.get()), 0);
  EXPECT_EQ(EngineKeys(d.get(), d4tag(d.get(), "ID")), want);
}

TEST(Index4FoxProTest, TagOnAFieldTheTableLacksFailsOnlyWhenUsed) {
  testsupport::TempDir dir;
  Code4 code;
  std::string path = CopyFixture(dir, "calls");
  // FoxPro keeps long field names in the database container; a tag may name
  // one the table itself does not have.
  std::string cdx = testsupport::ReadFileBytes(dir.file("calls.CDX"));
  const std::string shortName("contact_id\0\0\0\0\0\0\0\0\0", 19);
  for (size_t at = cdx.find(shortName); at != std::string::npos; at = cdx.find(shortName, at))
    cdx.replace(at, shortName.size(), std::string("contact_identifier\0", 19));
  testsupport::WriteFileBytes(dir.file("calls.CDX"), cdx);

  FoxTable d(d4open(&code, path));
  ASSERT_TRUE(d) << code.errorText;
  Tag4 *broken = d4tag(d.get(), "CONTACT_ID");
  ASSERT_TRUE(broken);
  EXPECT_EQ(t4expr(broken), "contact_identifier");
  // Asked for a key all the same, it gives no key rather than crashing.
  EXPECT_FALSE(broken->Error().empty());
  EXPECT_EQ(broken->KeyOf(d->Record(), 1), std::string(size_t(broken->KeyLen()), '\0'));
  d4tagSelect(d.get(), broken);
  EXPECT_EQ(code.errorCode, e4index);
  EXPECT_NE(code.errorText.find("CONTACT_IDENTIFIER"), std::string::npos) << code.errorText;
  EXPECT_EQ(d4tagSelected(d.get()), nullptr);
  code.errorCode = 0;
  // The other tag serves as before.
  d4tagSelect(d.get(), d4tag(d.get(), "CALL_ID"));
  EXPECT_EQ(code.errorCode, 0);
  EXPECT_EQ(d4seekDouble(d.get(), 9), r4success);
  EXPECT_EQ(d4recNo(d.get()), 9);
  // A tag that cannot be kept up to date refuses writes rather than fall behind.
  ASSERT_EQ(d4appendStart(d.get(), 0), 0);
  f4assignLong(d4field(d.get(), "CALL_ID"), 17);
  EXPECT_EQ(d4append(d.get()), e4index);
  EXPECT_NE(code.errorText.find("CONTACT_IDENTIFIER"), std::string::npos) << code.errorText;
  EXPECT_EQ(d4recCount(d.get()), 16);
}

} // namespace

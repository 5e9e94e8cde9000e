// Damage pinned byte by byte: each case writes a few bytes at a place of a
// small index built by the engine, runs the same round of reads and writes,
// and expects the first error to name the fault. Every fault the index has
// been mended for has a row here, so that later changes keep reporting it
// (instead of looping, crossing memory or reading on with no word).
#include "platform/rtl/byte_order.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/support/numbered.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace xbase;

namespace {

struct DamageCloser {
  void operator()(Data4 *d) const { d4close(d); }
};
using DamageTable = std::unique_ptr<Data4, DamageCloser>;

std::string DamageLE32(uint32_t v) {
  std::string s(4, '\0');
  rtl::PutLE32(reinterpret_cast<unsigned char *>(s.data()), v);
  return s;
}

// Where a case writes: a place found in the sound file, plus the row's offset.
enum class EAt { FileHeader, DirLeafEnd, TagHeader, Root, Leaf0, Leaf1, Leaf2 };

struct TPlaces {
  uint32_t header = 0, root = 0;
  std::vector<uint32_t> leaves;
};

// The tag header, the root and the leaves of a tag, as the engine reads them.
TPlaces PlacesOf(const std::string &cdx, const std::string &tag) {
  TCdxFile f;
  f.Open(cdx, true, false);
  f.BeginRead();
  TPlaces p;
  for (auto &[name, header] : f.ReadDirectory())
    if (name == tag)
      p.header = header;
  TCdxTree &t = f.Tree(p.header);
  p.root = t.root;
  for (TCdxPos at = f.First(t); at.Valid(); at = f.Next(t, at))
    if (p.leaves.empty() || p.leaves.back() != at.leaf)
      p.leaves.push_back(at.leaf);
  f.EndRead();
  return p;
}

struct TDamageCase {
  const char *what;
  const char *tag;
  EAt at;
  int offset;
  std::string bytes;    // written there; a number here stands for a place (below)
  const char *expected; // in the first error; empty: no error
};

// A round of use: every tag walked both ways and sought, records appended
// (splitting leaves) and changed out of a filtered tag, the structure
// checked. Returns the first error's text, empty when there was none.
std::string Round(Code4 &code, const std::string &path) {
  code.errorCode = 0;
  code.errorText.clear();
  DamageTable d(d4open(&code, path));
  auto failed = [&] { return code.errorCode < 0; };
  if (!d)
    return code.errorText.empty() ? "open failed" : code.errorText;
  for (Tag4 *tag = d4tagNext(d.get(), nullptr); tag && !failed(); tag = d4tagNext(d.get(), tag)) {
    d4tagSelect(d.get(), tag);
    int steps = 0;
    for (int rc = d4top(d.get()); rc == 0 && steps < 10000 && !failed(); rc = d4skip(d.get(), 1))
      ++steps;
    for (int rc = d4bottom(d.get()); rc == 0 && steps < 20000 && !failed();
         rc = d4skip(d.get(), -1))
      ++steps;
    if (!failed())
      d4seek(d.get(), "K1");
  }
  d4tagSelect(d.get(), nullptr);
  for (int i = 0; i < 40 && !failed(); ++i) {
    d4appendStart(d.get(), 0);
    d4blank(d.get());
    f4assign(d4field(d.get(), "K"), testsupport::Numbered("K", 37 * i % 2000));
    f4assignDouble(d4field(d.get(), "N"), 1);
    f4assignLong(d4field(d.get(), "I"), i);
    f4assign(d4field(d.get(), "W"), std::string(150, char('a' + i % 26)));
    d4append(d.get());
  }
  for (long r = 1; r <= 2 && !failed(); ++r) {
    d4go(d.get(), r);
    f4assignDouble(d4field(d.get(), "N"), 5);
    d4flush(d.get());
  }
  if (!failed())
    d4index(d.get())->Check();
  return failed() ? code.errorText : std::string();
}

TEST(CdxDamageTest, EachPinnedFaultGivesItsError) {
  testsupport::TempDir dir;
  Code4 code;
  const std::string path = dir.file("dmg.dbf");
  {
    DamageTable d(d4createIndexed(
        &code, path, {{"K", 'C', 6, 0}, {"N", 'N', 8, 0}, {"I", 'I', 4, 0}, {"W", 'C', 200, 0}},
        {{"ITAG", "I", "", 0, false},
         {"KTAG", "K", "", 0, false},
         {"WIDE", "W", "N <= 2", 0, false}}));
    ASSERT_TRUE(d) << code.errorText;
    for (int i = 1; i <= 2000; ++i) {
      ASSERT_EQ(d4appendStart(d.get(), 0), 0);
      f4assign(d4field(d.get(), "K"), testsupport::Numbered("K", (i * 7919) % 2000));
      f4assignDouble(d4field(d.get(), "N"), i);
      f4assignLong(d4field(d.get(), "I"), i);
      f4assign(d4field(d.get(), "W"), std::string(200, char('A' + i % 26)));
      ASSERT_EQ(d4append(d.get()), 0);
    }
    ASSERT_EQ(d4reindex(d.get()), 0);
  }
  const std::string cdx = dir.file("dmg.cdx");
  const std::string sound = testsupport::ReadFileBytes(cdx);
  const std::string soundTable = testsupport::ReadFileBytes(path);
  TPlaces k = PlacesOf(cdx, "KTAG"), w = PlacesOf(cdx, "WIDE"), it = PlacesOf(cdx, "ITAG");
  ASSERT_GE(k.leaves.size(), 3u);
  ASSERT_GE(it.leaves.size(), 3u);
  ASSERT_EQ(w.leaves, std::vector<uint32_t>({w.root})); // a root leaf with two wide keys
  const std::string none = DamageLE32(kCdxNone);
  const std::string kLeaf0 = DamageLE32(k.leaves[0]), kLeaf1 = DamageLE32(k.leaves[1]);

  const TDamageCase cases[] = {
      {"sound file", "KTAG", EAt::FileHeader, 0, "", ""},
      // Leaf sibling pointers: a walk would loop or stop early.
      {"right pointer to itself", "KTAG", EAt::Leaf1, kCdxNodeRight, kLeaf1,
       "(bad sibling pointer)"},
      {"right pointer to an earlier leaf", "KTAG", EAt::Leaf2, kCdxNodeRight, kLeaf0,
       "(bad sibling pointer)"},
      {"right end in the middle", "KTAG", EAt::Leaf1, kCdxNodeRight, none, "(bad sibling pointer)"},
      {"left pointer to itself", "KTAG", EAt::Leaf1, kCdxNodeLeft, kLeaf1, "(bad sibling pointer)"},
      {"left end in the middle", "KTAG", EAt::Leaf2, kCdxNodeLeft, none, "(bad sibling pointer)"},
      // Node attributes and leaf layouts.
      {"unknown node attribute", "KTAG", EAt::Leaf1, kCdxNodeAttr, std::string("\x08\x00", 2),
       "(bad node type)"},
      {"dup count wider than a key", "KTAG", EAt::Leaf0, kCdxLeafDupBits, "\xC8",
       "(bad leaf layout)"},
      {"entry count flipped to none", "KTAG", EAt::Leaf1, kCdxNodeCount, std::string("\0\0", 2),
       "(entry count differs from the free bytes)"},
      // Writes over a damaged tree (these overflowed the heap once).
      {"root leaf without the root mark", "WIDE", EAt::Root, kCdxNodeAttr,
       std::string("\x02\x00", 2), "(bad node type)"},
      {"interior root without the root mark", "KTAG", EAt::Root, kCdxNodeAttr,
       std::string("\x00\x00", 2), "(bad node type)"},
      {"free list at a live node", "KTAG", EAt::FileHeader, kCdxHdrFreeList, DamageLE32(k.root),
       "(bad free list)"},
      {"free list at a tag header", "KTAG", EAt::FileHeader, kCdxHdrFreeList,
       DamageLE32(k.header + kCdxBlock), "(bad free list)"},
      // Only the structure check sees this one: walks and seeks still work.
      // (the second entry of ITAG's root: the round's appends reach the first leaf only).
      {"parent entry below its child's greatest", "ITAG", EAt::Root, kCdxNodeEntries + 12 + 4,
       std::string(4, '\0'), "(parent key differs from its child)"},
      {"free list past the end", "KTAG", EAt::FileHeader, kCdxHdrFreeList, DamageLE32(0x7FFFFE00),
       "(bad free list)"},
      // Tags and their directory.
      {"node reached from two tags", "KTAG", EAt::TagHeader, kCdxHdrRoot, DamageLE32(it.root),
       "(node shared by two tags)"},
      {"tag without a name", "", EAt::DirLeafEnd, -4, "    ", "(tag without a name)"},
      {"key length zero", "KTAG", EAt::TagHeader, kCdxHdrKeyLen, std::string("\x00\x00", 2),
       "(bad key length)"},
  };
  for (const TDamageCase &c : cases) {
    std::string bad = sound;
    const std::string tag = c.tag;
    const TPlaces &p = tag == "WIDE" ? w : tag == "ITAG" ? it : k;
    uint32_t base = 0;
    switch (c.at) {
    case EAt::FileHeader:
      base = 0;
      break;
    case EAt::DirLeafEnd:
      base = kCdxHeaderSize + kCdxBlock;
      break;
    case EAt::TagHeader:
      base = p.header;
      break;
    case EAt::Root:
      base = p.root;
      break;
    case EAt::Leaf0:
    case EAt::Leaf1:
    case EAt::Leaf2:
      base = p.leaves[size_t(int(c.at) - int(EAt::Leaf0))];
      break;
    }
    bad.replace(size_t(int64_t(base) + c.offset), c.bytes.size(), c.bytes);
    testsupport::WriteFileBytes(cdx, bad);
    testsupport::WriteFileBytes(path, soundTable);
    std::string got = Round(code, path);
    if (*c.expected == '\0')
      EXPECT_EQ(got, "") << c.what;
    else
      EXPECT_NE(got.find(std::string("Index file is damaged ") + c.expected), std::string::npos)
          << c.what << ": " << got;
  }

  // Node offsets are 32-bit: a file at that size takes no new node.
  testsupport::WriteFileBytes(path, soundTable);
  testsupport::WriteFileBytes(cdx, sound);
  ASSERT_EQ(truncate(cdx.c_str(), off_t(0xFFFFFE00)), 0);
  EXPECT_NE(Round(code, path).find("Index file is full"), std::string::npos) << code.errorText;
}

} // namespace

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/platform/xbase/cdx_peer.h"
#include "tests/platform/xbase/tag_scan.h"
#include "tests/support/numbered.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace xbase;

namespace {

struct IdxCloser {
  void operator()(Data4 *d) const { d4close(d); }
};
using IdxTable = std::unique_ptr<Data4, IdxCloser>;

std::vector<FieldDef> ReportFields() {
  return {{"BBQ", 'C', 8, 0},  {"USERID", 'C', 10, 0}, {"BTYPE", 'C', 1, 0},
          {"AMT", 'N', 12, 2}, {"DAY", 'D', 8, 0},     {"NAME", 'C', 20, 0}};
}

std::vector<TagDef> ReportTags() {
  return {{"MainIndex", "BBQ+USERID+BTYPE", ".NOT. DELETED()", r4uniqueContinue, false},
          {"AMTTAG", "AMT", ".NOT.DELETED()", 0, false},
          {"DAYTAG", "DAY", "", 0, false},
          {"DESCTAG", "USERID", ".NOT. DELETED()", 0, true},
          {"SIGNED", "BBQ+IIF(AMT>=0, \"B\" + STR(AMT,12,2),\"A\" + STR(-1000/AMT,12,2))",
           ".NOT. DELETED()", 0, false}};
}

using testsupport::Numbered;
using xbasetest::ScanTag;

void AppendRow(Data4 *d, const std::string &bbq, const std::string &user, const std::string &type,
               double amt, const std::string &day) {
  ASSERT_EQ(d4appendStart(d, 0), 0);
  d4blank(d);
  f4assign(d4field(d, "BBQ"), bbq);
  f4assign(d4field(d, "USERID"), user);
  f4assign(d4field(d, "BTYPE"), type);
  f4assignDouble(d4field(d, "AMT"), amt);
  f4assign(d4field(d, "DAY"), day);
  f4assign(d4field(d, "NAME"), "n" + user);
  d4append(d);
}

std::string RandomUser(std::mt19937 &rng) {
  return Numbered("U", rng() % 700);
}

std::string RandomDay(std::mt19937 &rng) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "2024%02d%02d", int(rng() % 12) + 1, int(rng() % 28) + 1);
  return buf;
}

// Record numbers in tag order, by walking the tag.
std::vector<long> Walk(Data4 *d, Tag4 *tag) {
  std::vector<long> out;
  d4tagSelect(d, tag);
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    out.push_back(d4recNo(d));
  d4tagSelect(d, nullptr);
  return out;
}

std::vector<long> WalkBack(Data4 *d, Tag4 *tag) {
  std::vector<long> out;
  d4tagSelect(d, tag);
  for (int rc = d4bottom(d); rc == 0 && !d4eof(d); rc = d4skip(d, -1))
    out.push_back(d4recNo(d));
  d4tagSelect(d, nullptr);
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<long> Recs(const std::vector<std::pair<std::string, long>> &es) {
  std::vector<long> out;
  for (auto &e : es)
    out.push_back(e.second);
  return out;
}

// A unique tag that saw deletes may lack a key a scan would give it (the
// records that were left out stay out until a reindex); uniqueExact asks
// for the full comparison anyway.
void ExpectTagsMatchScan(Data4 *d, const char *when, bool uniqueExact = false) {
  EXPECT_EQ(d4index(d)->Check(), 0) << when << ": " << d->Engine().errorText;
  for (Tag4 *t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) {
    if (t->Unique() && !uniqueExact) {
      std::vector<long> walked = Walk(d, t);
      std::string prev;
      for (long r : walked) {
        d4go(d, r);
        EXPECT_TRUE(t->Holds(d->Record(), r)) << when;
        std::string key = t->KeyOf(d->Record(), r);
        EXPECT_LT(prev, key) << when << " tag " << t4alias(t) << " record " << r;
        prev = key;
      }
      EXPECT_EQ(WalkBack(d, t), walked) << when << " tag " << t4alias(t) << " backwards";
      continue;
    }
    auto want = Recs(ScanTag(d, t));
    EXPECT_EQ(Walk(d, t), want) << when << " tag " << t4alias(t);
    EXPECT_EQ(WalkBack(d, t), want) << when << " tag " << t4alias(t) << " backwards";
  }
}

struct IndexedTable {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d;
  std::string path;
  explicit IndexedTable(int rows, unsigned seed = 7) {
    path = dir.file("rep.dbf");
    d.reset(d4createIndexed(&code, path, ReportFields(), ReportTags()));
    EXPECT_TRUE(d) << code.errorText;
    std::mt19937 rng(seed);
    for (int i = 0; i < rows; ++i)
      AppendRow(d.get(), Numbered("2024-0", rng() % 4 + 1), RandomUser(rng),
                std::to_string(rng() % 2), double(int(rng() % 20001) - 10000) / 100,
                RandomDay(rng));
  }
  void Reopen() {
    d.reset();
    d.reset(d4open(&code, path));
    ASSERT_TRUE(d) << code.errorText;
  }
};

TEST(Index4Test, TagsFollowAppendsChangesDeletesAndReopening) {
  IndexedTable t(3000);
  Data4 *d = t.d.get();
  ExpectTagsMatchScan(d, "after appends", true);
  std::mt19937 rng(11);
  for (int i = 0; i < 600; ++i) {
    long r = long(rng() % 3000) + 1;
    d4go(d, r);
    switch (rng() % 4) {
    case 0:
      d4delete(d);
      break;
    case 1:
      d4recall(d);
      break;
    case 2:
      f4assign(d4field(d, "USERID"), RandomUser(rng));
      break;
    default:
      f4assignDouble(d4field(d, "AMT"), double(int(rng() % 2001) - 1000));
      f4assign(d4field(d, "DAY"), RandomDay(rng));
      break;
    }
    d4flush(d);
  }
  ExpectTagsMatchScan(d, "after changes");
  t.Reopen();
  d = t.d.get();
  ExpectTagsMatchScan(d, "after reopening");
  Tag4 *main = d4tag(d, "mainindex");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(t4alias(main), "MAININDEX");
  EXPECT_EQ(t4expr(main), "BBQ+USERID+BTYPE");
  EXPECT_EQ(t4filter(main), ".NOT. DELETED()");
  EXPECT_EQ(t4unique(main), r4uniqueContinue);
  EXPECT_EQ(t4descending(d4tag(d, "DescTag")), 1);
  EXPECT_EQ(t4filter(d4tag(d, "DAYTAG")), "");
  EXPECT_EQ(d4tag(d, "NOSUCH"), nullptr);
}

TEST(Index4Test, PerlReadsTheSameKeysInTheSameOrder) {
  IndexedTable t(2500);
  Data4 *d = t.d.get();
  for (int r = 1; r <= 2500; r += 7) {
    d4go(d, r);
    d4delete(d);
  }
  d4flush(d);
  struct Check {
    const char *tag, *type;
  } checks[] = {{"MAININDEX", "C"}, {"AMTTAG", "N"}, {"DAYTAG", "D"}, {"DESCTAG", "C"}};
  std::string cdx = Index4::ProductionPath(*d);
  std::map<std::string, std::vector<std::pair<std::string, long>>> want;
  for (auto &c : checks) {
    Tag4 *tag = d4tag(d, c.tag);
    std::vector<long> recs = Walk(d, tag);
    if (tag->Descending())
      std::reverse(recs.begin(), recs.end()); // stored ascending, read backwards
    for (long rec : recs) {
      d4go(d, rec);
      std::string key;
      if (std::string(c.type) == "N")
        key = std::to_string(f4double(d4field(d, "AMT")));
      else if (std::string(c.type) == "D")
        key = std::to_string(double(expr4::JulianFromText(f4str(d4field(d, "DAY")))));
      else {
        key = tag->KeyOf(d->Record(), rec);
        key.erase(key.find_last_not_of(' ') + 1);
      }
      want[c.tag].emplace_back(key, rec);
    }
    EXPECT_GT(want[c.tag].size(), 1000u);
  }
  t.d.reset();
  EXPECT_EQ(xbasetest::RunCdxPeer(cdx, "MAININDEX", "tags"),
            "AMTTAG,DAYTAG,DESCTAG,MAININDEX,SIGNED\n");
  for (auto &c : checks) {
    // The reader's dates need a module Debian lacks: read them as day numbers.
    auto got = xbasetest::CdxPeerKeys(cdx, c.tag, std::string(c.type) == "D" ? "N" : c.type);
    for (auto &[key, rec] : got)
      if (std::string(c.type) != "C" && key[0] != '?')
        key = std::to_string(std::stod(key));
    EXPECT_EQ(got, want[c.tag]) << c.tag;
  }
}

// Every insert decides whether its leaf still fits its block from what the
// insert before it counted: keys of every length (so every trailing count),
// arriving in order, backwards (each first in its leaf), between the keys
// already there and at random, while the record numbers outgrow two bytes
// an entry. Each leaf must fit, and another reader must read every key.
TEST(Index4Test, LeavesFitTheirBlocksWhateverOrderKeysArriveIn) {
  constexpr int kKeys = 1200;
  std::vector<int> ascending(kKeys);
  for (int i = 0; i < kKeys; ++i)
    ascending[size_t(i)] = i * 7;
  std::vector<int> backwards(ascending.rbegin(), ascending.rend());
  std::vector<int> between; // the even places first, then the odd ones
  for (int odd = 0; odd < 2; ++odd)
    for (int i = odd; i < kKeys; i += 2)
      between.push_back(ascending[size_t(i)]);
  std::vector<int> shuffled = ascending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  const struct {
    const char *name;
    const std::vector<int> &order;
  } cases[] = {{"ascending", ascending},
               {"backwards", backwards},
               {"between", between},
               {"shuffled", shuffled}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    Code4 code;
    const std::string path = dir.file("k.dbf");
    IdxTable d(d4createIndexed(&code, path, {{"K", 'C', 20, 0}},
                               {{"K", "K", "", 0, false}, {"KDESC", "K", "", 0, true}}));
    ASSERT_TRUE(d) << code.errorText;
    std::vector<std::pair<std::string, long>> want;
    for (int n : c.order) {
      const std::string key = "K" + std::to_string(n); // 2 to 6 bytes, the rest pad
      ASSERT_EQ(d4appendStart(d.get(), 0), 0);
      d4blank(d.get());
      f4assign(d4field(d.get(), "K"), key);
      ASSERT_EQ(d4append(d.get()), 0);
      want.emplace_back(key, d4recNo(d.get()));
    }
    std::sort(want.begin(), want.end());
    ExpectTagsMatchScan(d.get(), c.name, true);
    const std::string cdx = Index4::ProductionPath(*d);
    d.reset();
    EXPECT_EQ(xbasetest::CdxPeerKeys(cdx, "K", "C"), want);
  }
}

TEST(Index4Test, SeeksFindWhatAScanFinds) {
  IndexedTable t(1500);
  Data4 *d = t.d.get();
  Tag4 *main = d4tag(d, "MainIndex");
  auto es = ScanTag(d, main);
  std::mt19937 rng(5);
  d4tagSelect(d, main);
  for (int i = 0; i < 300; ++i) {
    const auto &[key, rec] = es[rng() % es.size()];
    // Full key, shorter key, over-long key.
    EXPECT_EQ(d4seek(d, key), r4success);
    EXPECT_EQ(d4recNo(d), rec);
    std::string prefix = key.substr(0, 8 + rng() % 6);
    ASSERT_EQ(d4seek(d, prefix), r4success);
    auto first = std::find_if(es.begin(), es.end(), [&](auto &e) {
      return e.first.compare(0, prefix.size(), prefix) == 0;
    });
    EXPECT_EQ(d4recNo(d), first->second) << prefix;
    EXPECT_EQ(d4seek(d, key + "EXTRA"), r4success);
    EXPECT_EQ(d4recNo(d), rec);
  }
  // A missing key lands on the next one; past the last one is the end.
  std::string missing = "2024-02 U1000";
  auto after = std::lower_bound(es.begin(), es.end(), std::make_pair(missing, 0L));
  ASSERT_EQ(d4seek(d, missing), r4after);
  EXPECT_EQ(d4recNo(d), after->second);
  EXPECT_EQ(d4seek(d, "2025"), r4eof);
  EXPECT_TRUE(d4eof(d));

  // Seek-next runs through the records of one prefix, then stops.
  std::string period = "2024-03 U1";
  long expected = std::count_if(es.begin(), es.end(), [&](auto &e) {
    return e.first.compare(0, period.size(), period) == 0;
  });
  long found = 0;
  for (int rc = d4seek(d, period); rc == r4success; rc = d4seekNext(d, period))
    ++found;
  EXPECT_EQ(found, expected);

  // Numbers, dates and a descending tag.
  d4tagSelect(d, d4tag(d, "AMTTAG"));
  d4go(d, 77);
  double amt = f4double(d4field(d, "AMT"));
  ASSERT_EQ(d4seekDouble(d, amt), r4success);
  EXPECT_DOUBLE_EQ(f4double(d4field(d, "AMT")), amt);
  EXPECT_EQ(d4seekDouble(d, 1e9), r4eof);
  d4tagSelect(d, d4tag(d, "DAYTAG"));
  ASSERT_EQ(d4seek(d, "20240315"), r4success);
  EXPECT_EQ(f4str(d4field(d, "DAY")), "20240315");
  d4tagSelect(d, d4tag(d, "DESCTAG"));
  auto desc = ScanTag(d, d4tag(d, "DESCTAG"));
  ASSERT_EQ(d4seek(d, "U4"), r4success);
  auto firstDesc = std::find_if(desc.begin(), desc.end(),
                                [](auto &e) { return e.first.compare(0, 2, "U4") == 0; });
  EXPECT_EQ(d4recNo(d), firstDesc->second);
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(d4recNo(d), (firstDesc + 1)->second);
}

TEST(Index4Test, SkipsFromRecordsOutsideTheTagAndByManySteps) {
  IndexedTable t(700);
  Data4 *d = t.d.get();
  for (long r = 3; r <= 700; r += 9) {
    d4go(d, r);
    d4delete(d);
  }
  d4flush(d);
  for (const char *name : {"AMTTAG", "DESCTAG"}) {
    Tag4 *tag = d4tag(d, name);
    auto order = ScanTag(d, tag); // tag order
    auto stored = order;
    if (tag->Descending())
      std::reverse(stored.begin(), stored.end());
    d4tagSelect(d, tag);
    for (long r = 3; r <= 700; r += 9 * 7) {
      d4go(d, r);
      std::pair<std::string, long> self(tag->KeyOf(d->Record(), r), r);
      size_t lb = size_t(std::lower_bound(stored.begin(), stored.end(), self) - stored.begin());
      long after = tag->Descending() ? (lb > 0 ? stored[lb - 1].second : -1)
                                     : (lb < stored.size() ? stored[lb].second : -1);
      long before = tag->Descending() ? (lb < stored.size() ? stored[lb].second : -1)
                                      : (lb > 0 ? stored[lb - 1].second : -1);
      int rc = d4skip(d, 1);
      if (after < 0)
        EXPECT_EQ(rc, r4eof);
      else
        EXPECT_EQ(d4recNo(d), after) << name << " from " << r;
      d4go(d, r);
      rc = d4skip(d, -1);
      if (before < 0)
        EXPECT_EQ(rc, r4bof);
      else
        EXPECT_EQ(d4recNo(d), before) << name << " back from " << r;
    }
    // Many steps at once, both ways, from a record in the tag.
    d4go(d, order[10].second);
    ASSERT_EQ(d4skip(d, 25), 0);
    EXPECT_EQ(d4recNo(d), order[35].second);
    ASSERT_EQ(d4skip(d, -30), 0);
    EXPECT_EQ(d4recNo(d), order[5].second);
    EXPECT_EQ(d4skip(d, -10), r4bof);
    EXPECT_EQ(d4recNo(d), order[0].second);
    EXPECT_EQ(d4skip(d, long(order.size()) + 5), r4eof);
    EXPECT_TRUE(d4eof(d));
    EXPECT_EQ(d4skip(d, -1), 0);
    EXPECT_EQ(d4recNo(d), order.back().second);
  }
  d4tagSelect(d, nullptr);
}

TEST(Index4Test, ScopeLimitsTheWalk) {
  IndexedTable t(800);
  Data4 *d = t.d.get();
  Tag4 *main = d4tag(d, "MAININDEX");
  std::vector<long> want;
  for (auto &[key, rec] : ScanTag(d, main))
    if (key.compare(0, 7, "2024-02") == 0)
      want.push_back(rec);
  t4scope(main, "2024-02", "2024-02");
  EXPECT_EQ(Walk(d, main), want);
  EXPECT_EQ(WalkBack(d, main), want);
  t4scope(main, "", "");
  EXPECT_EQ(Walk(d, main).size(), ScanTag(d, main).size());

  // A tag without a filter still passes over deleted records when the
  // engine is set to skip them.
  Tag4 *day = d4tag(d, "DAYTAG");
  for (long r = 2; r <= 800; r += 5) {
    d4go(d, r);
    d4delete(d);
  }
  d4flush(d);
  std::vector<long> live;
  for (long r : Recs(ScanTag(d, day))) {
    d4go(d, r);
    if (!d4deleted(d))
      live.push_back(r);
  }
  EXPECT_EQ(Walk(d, day).size(), 800u);
  t.code.SkipDeleted = true;
  EXPECT_EQ(Walk(d, day), live);
  EXPECT_EQ(WalkBack(d, day), live);
}

TEST(Index4Test, UniqueModesRefuseOrLeaveOut) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(&code, dir.file("u.dbf"), ReportFields(),
                             {{"MAIN", "USERID", "", r4unique, false},
                              {"I_NAME", "NAME", ".NOT. DELETED()", r4uniqueContinue, false}}));
  ASSERT_TRUE(d);
  AppendRow(d.get(), "2024", "A", "0", 1, "20240101");
  ASSERT_EQ(d4appendStart(d.get(), 0), 0);
  f4assign(d4field(d.get(), "USERID"), "A");
  EXPECT_EQ(d4append(d.get()), r4unique);
  EXPECT_EQ(d4recCount(d.get()), 1);
  // Same NAME, other USERID: appended, left out of I_NAME.
  ASSERT_EQ(d4appendStart(d.get(), 0), 0);
  f4assign(d4field(d.get(), "USERID"), "B");
  f4assign(d4field(d.get(), "NAME"), "nA");
  EXPECT_EQ(d4append(d.get()), 0);
  EXPECT_EQ(d4recCount(d.get()), 2);
  EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "I_NAME")), std::vector<long>({1}));
  EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "MAIN")), std::vector<long>({1, 2}));
  // A change into a taken key is refused as well.
  t4uniqueSet(d4tag(d.get(), "MAIN"), e4unique);
  d4go(d.get(), 2);
  f4assign(d4field(d.get(), "USERID"), "A");
  EXPECT_EQ(d4flush(d.get()), e4unique);
  d4go(d.get(), 2);
  EXPECT_EQ(f4str(d4field(d.get(), "USERID")), "B         ");
}

// A unique tag keeps the first record of a key wherever in its leaves the
// key lies: at a leaf's first or last entry, or inside. Every key comes a
// second time, in order and backwards, and once more from a change of an
// existing record.
TEST(Index4Test, AUniqueTagKeepsTheFirstRecordOfEachKeyInEveryLeaf) {
  constexpr int kKeys = 600;
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "backwards" : "in order");
    testsupport::TempDir dir;
    Code4 code;
    IdxTable d(d4createIndexed(&code, dir.file("u.dbf"), ReportFields(),
                               {{"MAIN", "USERID", ".NOT. DELETED()", r4uniqueContinue, false}}));
    ASSERT_TRUE(d) << code.errorText;
    auto append = [&](int n) { AppendRow(d.get(), "2024", Numbered("U", n), "0", n, "20240101"); };
    std::map<std::string, long> first; // in key order
    for (int n = 0; n < kKeys; ++n) {
      append(n);
      first[Numbered("U", n)] = n + 1;
    }
    for (int i = 0; i < kKeys; ++i)
      append(backwards ? kKeys - 1 - i : i);
    d4go(d.get(), 1);
    f4assign(d4field(d.get(), "USERID"), Numbered("U", kKeys - 1));
    ASSERT_EQ(d4flush(d.get()), 0);
    // Record 1 left U0 for a key held already; U0's second record was left
    // out when it came and stays out.
    first.erase("U0");
    std::vector<long> want;
    for (const auto &[key, rec] : first)
      want.push_back(rec);
    EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "MAIN")), want);
    EXPECT_EQ(d4index(d.get())->Check(), 0) << code.errorText;
  }
}

// Appends in key order go to the right end of every tag; the end moves with
// each split of a leaf or a branch, a key below the last and leaves emptied
// at the right end, plain and under the table's lock.
TEST(Index4Test, KeysArrivingInOrderLandAtTheRightEndWhateverCameBetween) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(&code, dir.file("r.dbf"), {{"K", 'C', 10, 0}},
                             {{"ALL", "K", "", 0, false},
                              {"ONE", "K", "", r4uniqueContinue, false},
                              {"DOWN", "K", "", 0, true}}));
  ASSERT_TRUE(d) << code.errorText;
  std::vector<std::pair<std::string, long>> all; // every record
  std::map<std::string, long> first;             // the unique tag's
  auto key = [](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%06d", n);
    return std::string(buf);
  };
  auto append = [&](const std::string &k) {
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    d4blank(d.get());
    f4assign(d4field(d.get(), "K"), k);
    ASSERT_EQ(d4append(d.get()), 0);
    all.emplace_back(k, d4recNo(d.get()));
    first.emplace(k, d4recNo(d.get()));
  };
  // Rising keys, every 50th twice (a key equal to the last): 3,000 keys fill
  // some 50 leaves of 10-byte keys and split the branch above them.
  for (int n = 0; n < 3000; ++n) {
    if (n == 1500) {
      ASSERT_EQ(d4lockAll(d.get()), 0);
    }
    append(key(2 * n));
    if (n % 50 == 0) {
      append(key(2 * n));
    }
  }
  ASSERT_EQ(d4unlock(d.get()), 0);
  // The last 300 records take keys below every other: the leaves at the
  // right end empty and leave the tree.
  for (int i = 0; i < 300; ++i) {
    auto &[was, rec] = all[all.size() - 1 - size_t(i)];
    d4go(d.get(), rec);
    f4assign(d4field(d.get(), "K"), key(2 * i + 1));
    ASSERT_EQ(d4flush(d.get()), 0);
    if (first[was] == rec)
      first.erase(was);
    first.emplace(key(2 * i + 1), rec);
    was = key(2 * i + 1);
  }
  append(key(1001)); // below the last
  for (int n = 3000; n < 3600; ++n)
    append(key(2 * n));
  append(key(7198));
  ExpectTagsMatchScan(d.get(), "after appends in order", true);
  std::sort(all.begin(), all.end());
  const std::vector<std::pair<std::string, long>> unique(first.begin(), first.end());
  const std::string cdx = Index4::ProductionPath(*d);
  d.reset();
  EXPECT_EQ(xbasetest::CdxPeerKeys(cdx, "ALL", "C"), all);
  EXPECT_EQ(xbasetest::CdxPeerKeys(cdx, "ONE", "C"), unique);
  EXPECT_EQ(xbasetest::CdxPeerKeys(cdx, "DOWN", "C").size(), all.size());
}

// A table filled in key order under a hold, each key sought before it is
// added (as an import looks for a unit's record first): a key past the
// last is not found and ends at the end of the tag, one sought again or
// below the last lands where a scan of the keys says, and the index the
// hold writes at its end (its changed nodes side by side) reads back the
// same in another reader.
TEST(Index4Test, KeysSoughtBeforeEachAppendInOrderLandWhereAScanSays) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(&code, dir.file("s.dbf"), {{"K", 'C', 10, 0}},
                             {{"KTAG", "K", "", 0, false}}));
  ASSERT_TRUE(d) << code.errorText;
  d4tagSelect(d.get(), d4tag(d.get(), "KTAG"));
  auto key = [](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%06d", n);
    return std::string(buf);
  };
  std::vector<std::pair<std::string, long>> all; // in key order
  ASSERT_EQ(d4lockAll(d.get()), 0);
  for (int n = 0; n < 3000; ++n) {
    SCOPED_TRACE(n);
    // Past the last key, then (now and then) the last again and one
    // between the last two.
    std::vector<std::string> probes{key(2 * n)};
    if (n % 7 == 3)
      probes.insert(probes.end(), {key(2 * n - 2), key(2 * n - 3)});
    for (const std::string &probe : probes) {
      const auto at = std::lower_bound(all.begin(), all.end(), std::make_pair(probe, 0L));
      const int rc = d4seek(d.get(), probe);
      if (at == all.end()) {
        EXPECT_EQ(rc, r4eof) << probe;
        EXPECT_TRUE(d4eof(d.get())) << probe;
      } else {
        EXPECT_EQ(rc, at->first == probe ? r4success : r4after) << probe;
        EXPECT_EQ(d4recNo(d.get()), at->second) << probe;
      }
    }
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    d4blank(d.get());
    f4assign(d4field(d.get(), "K"), key(2 * n));
    ASSERT_EQ(d4append(d.get()), 0);
    all.emplace_back(key(2 * n), d4recNo(d.get()));
  }
  ASSERT_EQ(d4unlock(d.get()), 0);
  ExpectTagsMatchScan(d.get(), "after the hold", true);
  const std::string cdx = Index4::ProductionPath(*d);
  d.reset();
  EXPECT_EQ(xbasetest::CdxPeerKeys(cdx, "KTAG", "C"), all);
}

TEST(Index4Test, TwoOpenersSeeEachOthersKeys) {
  IndexedTable t(200);
  Code4 other;
  IdxTable b(d4open(&other, t.path));
  ASSERT_TRUE(b) << other.errorText;
  AppendRow(t.d.get(), "2030-01", "NEWA", "0", 5, "20240101");
  d4tagSelect(b.get(), d4tag(b.get(), "MAININDEX"));
  ASSERT_EQ(d4seek(b.get(), "2030-01 NEWA"), r4success);
  EXPECT_EQ(d4recNo(b.get()), 201);
  AppendRow(b.get(), "2030-02", "NEWB", "1", 6, "20240102");
  d4tagSelect(t.d.get(), d4tag(t.d.get(), "MAININDEX"));
  ASSERT_EQ(d4seek(t.d.get(), "2030-02 NEWB"), r4success);
  EXPECT_EQ(d4recNo(t.d.get()), 202);
  d4go(b.get(), 5);
  d4delete(b.get());
  d4flush(b.get());
  ExpectTagsMatchScan(t.d.get(), "after the other opener's changes");
}

TEST(Index4Test, ReadersKeepAConsistentOrderWhileAnotherProgramAppends) {
  IndexedTable t(300);
  t.d.reset();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Code4 own;
    Data4 *d = d4open(&own, t.path);
    if (!d)
      _exit(2);
    std::mt19937 rng(3);
    for (int i = 0; i < 1500; ++i)
      AppendRow(d, Numbered("2024-0", rng() % 4 + 1), RandomUser(rng), "1", 1, "20240101");
    d4close(d);
    _exit(own.errorCode < 0 ? 3 : 0);
  }
  t.Reopen();
  Data4 *d = t.d.get();
  Tag4 *main = d4tag(d, "MAININDEX");
  int status = 0, walks = 0;
  bool done = false;
  while (!done) {
    done = waitpid(child, &status, WNOHANG) == child;
    d4tagSelect(d, main);
    std::string prev;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      std::string key = main->KeyOf(d->Record(), d4recNo(d));
      ASSERT_LE(prev, key) << "walk " << walks;
      prev = key;
    }
    EXPECT_GE(t.code.errorCode, 0) << t.code.errorText;
    ++walks;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(d4recCount(d), 1800);
  ExpectTagsMatchScan(d, "after the other program's appends");
}

TEST(Index4Test, LockedAndExclusiveWritesReachTheFileOnUnlockAndClose) {
  IndexedTable t(100);
  Code4 other;
  IdxTable b(d4open(&other, t.path));
  ASSERT_TRUE(b);
  d4tagSelect(b.get(), d4tag(b.get(), "MAININDEX"));
  ASSERT_EQ(d4lockAll(t.d.get()), 0);
  for (int i = 0; i < 300; ++i)
    AppendRow(t.d.get(), "2031-01", Numbered("L", i), "0", i, "20240101");
  ASSERT_EQ(d4unlock(t.d.get()), 0);
  ASSERT_EQ(d4seek(b.get(), "2031-01 L299"), r4success);
  EXPECT_EQ(d4recNo(b.get()), 400);
  b.reset();
  ExpectTagsMatchScan(t.d.get(), "after locked appends", true);

  t.d.reset();
  t.code.Exclusive = true;
  t.Reopen();
  for (int i = 0; i < 300; ++i)
    AppendRow(t.d.get(), "2032-01", Numbered("X", i), "0", i, "20240101");
  t.d.reset();
  t.code.Exclusive = false;
  t.Reopen();
  ExpectTagsMatchScan(t.d.get(), "after exclusive appends", true);
}

TEST(Index4Test, AnotherOpenersRebuildIsReadAgain) {
  IndexedTable t(400);
  Code4 other;
  IdxTable b(d4open(&other, t.path));
  ASSERT_TRUE(b);
  Tag4 *mainA = d4tag(t.d.get(), "MAININDEX");
  d4tagSelect(t.d.get(), mainA);
  ASSERT_EQ(d4top(t.d.get()), 0);
  for (int i = 0; i < 500; ++i)
    AppendRow(b.get(), Numbered("2024-0", i % 4 + 1), Numbered("R", i), "0", i, "20240101");
  // The other opener replaces the index with one more tag: every tag moves.
  std::vector<TagDef> defs = d4index(b.get())->Definitions();
  defs.insert(defs.begin(), TagDef{"AAA", "NAME", "", 0, false});
  ASSERT_NE(i4create(b.get(), defs), nullptr);
  ASSERT_EQ(d4seek(t.d.get(), "2024-03 R498"), r4success);
  EXPECT_EQ(d4recNo(t.d.get()), 899);
  EXPECT_EQ(t4alias(d4tagSelected(t.d.get())), "MAININDEX");
  EXPECT_NE(d4tag(t.d.get(), "aaa"), nullptr);
  ExpectTagsMatchScan(t.d.get(), "after the other opener's rebuild", true);
}

TEST(Index4Test, PackZapAndReindexRebuildTheTags) {
  IndexedTable t(900);
  Data4 *d = t.d.get();
  for (int r = 1; r <= 900; r += 3) {
    d4go(d, r);
    d4delete(d);
  }
  ASSERT_EQ(d4pack(d), 0);
  EXPECT_EQ(d4recCount(d), 600);
  ExpectTagsMatchScan(d, "after pack");
  ASSERT_EQ(d4reindex(d), 0);
  ExpectTagsMatchScan(d, "after reindex", true);
  ASSERT_EQ(d4zap(d, 1, 1000000), 0);
  AppendRow(d, "2024-01", "Z", "0", 1, "20240101");
  ExpectTagsMatchScan(d, "after zap");
  EXPECT_EQ(Walk(d, d4tag(d, "MAININDEX")), std::vector<long>({1}));
}

TEST(Index4Test, DamagedIndexGivesAnErrorNeverACrash) {
  IndexedTable t(1200);
  std::string cdx = Index4::ProductionPath(*t.d);
  t.d.reset();
  std::string good = testsupport::ReadFileBytes(cdx);
  // Cut short: the table does not open, the error says why.
  testsupport::WriteFileBytes(cdx, good.substr(0, 700));
  EXPECT_EQ(d4open(&t.code, t.path), nullptr);
  EXPECT_EQ(t.code.errorCode, e4index);
  EXPECT_NE(t.code.errorText.find("Index file is damaged"), std::string::npos);
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    t.code.SkipDeleted = round % 2 == 1;
    std::string bad = good;
    for (int k = 0; k <= round % 6; ++k)
      bad[rng() % bad.size()] = char(rng());
    testsupport::WriteFileBytes(cdx, bad);
    t.code.errorCode = 0;
    IdxTable d(d4open(&t.code, t.path));
    if (!d) {
      EXPECT_LT(t.code.errorCode, 0);
      continue;
    }
    for (Tag4 *tag = d4tagNext(d.get(), nullptr); tag; tag = d4tagNext(d.get(), tag)) {
      d4tagSelect(d.get(), tag);
      int steps = 0;
      for (int rc = d4top(d.get()); rc == 0 && steps < 5000; rc = d4skip(d.get(), 1))
        ++steps;
      d4seek(d.get(), "2024-02 U3");
      d4bottom(d.get());
      d4skip(d.get(), -3);
    }
    // Writes over a damaged index fail with the error or go through.
    d4tagSelect(d.get(), nullptr);
    AppendRow(d.get(), "2024-02", Numbered("W", round), "0", 1, "20240101");
    d4go(d.get(), 1 + long(rng() % 1200));
    d4delete(d.get());
    d4flush(d.get());
    d4index(d.get())->Check();
  }
}

} // namespace

namespace {
// A stand-in for the file-system layer's mapping: the system's "X:\\..."
// names land under a test folder with slashes.
std::string g_mappedRoot;
std::string MapForTest(std::string_view name) {
  std::string out(name);
  if (out.rfind("X:", 0) == 0)
    out = g_mappedRoot + out.substr(2);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}
struct MapperScope {
  explicit MapperScope(const std::string &root) {
    g_mappedRoot = root;
    rtl::SetFileNameMapper(&MapForTest);
  }
  ~MapperScope() { rtl::SetFileNameMapper(nullptr); }
};
} // namespace

TEST(Index4Test, SystemFileNamesAreMappedByTheEngine) {
  testsupport::TempDir dir;
  MapperScope mapper(dir.path().string());
  Code4 code;
  std::vector<FieldDef> fields = ReportFields();
  fields.push_back({"NOTE", 'M', 4, 0});
  const std::string name = "X:\\SUB.DIR\\REP";
  std::filesystem::create_directory(dir.file("SUB.DIR"));
  {
    IdxTable d(d4createIndexed(&code, name + ".DBF", fields, ReportTags()));
    ASSERT_TRUE(d) << code.errorText;
    EXPECT_EQ(d4fileName(d.get()), name + ".DBF");
    EXPECT_EQ(d4index(d.get())->FileName(), name + ".CDX");
    AppendRow(d.get(), "2024-01", "U1", "0", 1, "20240101");
    f4memoAssign(d4field(d.get(), "NOTE"), "memo");
    ASSERT_EQ(d4flush(d.get()), 0);
    ASSERT_EQ(d4reindex(d.get()), 0) << code.errorText;
  }
  for (const char *file : {"REP.DBF", "REP.CDX", "REP.FPT"})
    EXPECT_TRUE(std::filesystem::exists(dir.file("SUB.DIR") + "/" + file)) << file;
  IdxTable d(d4open(&code, name + ".DBF"));
  ASSERT_TRUE(d) << code.errorText;
  ASSERT_TRUE(d4index(d.get()));
  d4tagSelect(d.get(), d4tag(d.get(), "MAININDEX"));
  EXPECT_EQ(d4seek(d.get(), "2024-01 U1"), r4success);
  EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "memo");
}

TEST(Index4Test, IndexAndMemoFilesAreNamedAfterTheTable) {
  testsupport::TempDir dir;
  Code4 code;
  const struct {
    const char *table, *index, *memo;
  } cases[] = {{"a.DBF", "a.CDX", "a.FPT"},
               {"b.Dbf", "b.cdx", "b.Fpt"},
               {"c.dbf", "c.cdx", "c.fpt"},
               {"d", "d.cdx", "d.fpt"}};
  for (const auto &c : cases) {
    IdxTable d(d4createIndexed(&code, dir.file(c.table), {{"K", 'C', 4, 0}, {"NOTE", 'M', 4, 0}},
                               {{"K", "K", "", 0, false}}));
    ASSERT_TRUE(d) << c.table << ": " << code.errorText;
    EXPECT_EQ(d4index(d.get())->FileName(), dir.file(c.index));
    EXPECT_TRUE(std::filesystem::exists(dir.file(c.memo))) << c.memo;
    d.reset(d4open(&code, dir.file(c.table)));
    ASSERT_TRUE(d && d4index(d.get())) << c.table;
  }
}

TEST(Index4Test, ProductionIndexFollowsTheTableFlag) {
  IndexedTable t(20);
  std::string head = testsupport::ReadFileBytes(t.path);
  EXPECT_EQ(head[28] & 0x01, 0x01); // set by creating the production index
  t.d.reset();
  // A table made again under the same name (flag clear) does not take up
  // the index left from the old one, and its writes leave that file alone.
  std::string staleIndex = testsupport::ReadFileBytes(t.dir.file("rep.cdx"));
  Code4 code;
  {
    IdxTable d(d4create(&code, t.path, ReportFields()));
    ASSERT_TRUE(d) << code.errorText;
    EXPECT_EQ(d4index(d.get()), nullptr);
    AppendRow(d.get(), "2024-01", "NEW", "0", 1, "20240101");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(t.dir.file("rep.cdx")), staleIndex);
  IdxTable d(d4open(&code, t.path));
  ASSERT_TRUE(d) << code.errorText;
  EXPECT_EQ(d4index(d.get()), nullptr);
  // Building the production index sets the flag, and reopening uses it
  // unless the engine is told not to open production indexes.
  ASSERT_TRUE(i4create(d.get(), ReportTags())) << code.errorText;
  code.AutoOpen = false;
  d.reset(d4open(&code, t.path));
  ASSERT_TRUE(d);
  EXPECT_EQ(d4index(d.get()), nullptr);
  code.AutoOpen = true;
  d.reset(d4open(&code, t.path));
  ASSERT_TRUE(d && d4index(d.get()));
  d4tagSelect(d.get(), d4tag(d.get(), "MainIndex"));
  EXPECT_EQ(d4seek(d.get(), "2024-01 NEW"), r4success);
  EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "MainIndex")).size(), 1u);
}

TEST(Index4Test, DateTimesKeyOnTheirTimeAndNullsComeFirst) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(
      &code, dir.file("dt.dbf"), {{"TS", 'T', 8, 0}, {"AMT", 'N', 8, 2}, {"CNT", 'I', 4, 0}},
      {{"TS", "TS", "", 0, false}, {"AMT", "AMT", "", 0, false}, {"CNT", "CNT", "", 0, false}}));
  ASSERT_TRUE(d) << code.errorText;
  const struct {
    const char *ts; // null for a null row
    double amt;
    long cnt;
  } rows[] = {{"2024010110:00:00", 5, 3},
              {"2024010108:30:00", -2, -1},
              {nullptr, 0, 0},
              {"2023123123:59:59", 0, 0},
              {"2024010108:30:01", -7.5, 9}};
  for (const auto &r : rows) {
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    for (const char *name : {"TS", "AMT", "CNT"})
      if (!r.ts)
        f4assignNull(d4field(d.get(), name));
    if (r.ts) {
      f4assignDateTime(d4field(d.get(), "TS"), r.ts);
      f4assignDouble(d4field(d.get(), "AMT"), r.amt);
      f4assignLong(d4field(d.get(), "CNT"), r.cnt);
    }
    ASSERT_EQ(d4append(d.get()), 0);
  }
  for (const char *when : {"as written", "rebuilt"}) {
    EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "TS")), std::vector<long>({3, 4, 2, 5, 1})) << when;
    EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "AMT")), std::vector<long>({3, 5, 2, 4, 1})) << when;
    EXPECT_EQ(Walk(d.get(), d4tag(d.get(), "CNT")), std::vector<long>({3, 2, 4, 1, 5})) << when;
    EXPECT_EQ(d4index(d.get())->Check(), 0) << code.errorText;
    d4tagSelect(d.get(), d4tag(d.get(), "TS"));
    EXPECT_EQ(d4seek(d.get(), "2024010108:30:01"), r4success) << when;
    EXPECT_EQ(d4recNo(d.get()), 5) << when;
    EXPECT_EQ(d4seek(d.get(), "20240101"), r4after) << when; // midnight: the first after it
    EXPECT_EQ(d4recNo(d.get()), 2) << when;
    ASSERT_EQ(d4reindex(d.get()), 0);
  }
}

// Each distinct leading part of a tag's keys with the lowest record that
// holds it and is live, as a scan of the records says: lowest records
// deleted, values whose records are all deleted, records far apart and
// close together, and deletions this opener still holds in memory.
TEST(Index4Test, FirstRecordsByPrefixNamesEachValuesLowestLiveRecord) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(&code, dir.file("first.dbf"), ReportFields(),
                             {{"USERBBQ", "USERID+BBQ", "", 0, false}}));
  ASSERT_TRUE(d) << code.errorText;
  std::mt19937 rng(11);
  for (int i = 0; i < 4000; ++i) {
    // A few values spread over the whole table, most in a stretch of it.
    const unsigned user = i % 50 == 0 ? rng() % 8 : 8 + (i / 40) % 60 + rng() % 3;
    AppendRow(d.get(), Numbered("2024-", i % 12), Numbered("U", int(user)), "0", i, "20240101");
  }
  const auto deleteWhere = [&](auto pick) {
    for (long r = 1; r <= d4recCount(d.get()); ++r) {
      d4go(d.get(), r);
      if (pick(r, f4str(d4field(d.get(), "USERID"))))
        d4delete(d.get());
    }
  };
  // Every record of U3 and of U20, and every 3rd record.
  deleteWhere([](long r, const std::string &user) {
    return r % 3 == 1 || user.rfind("U3 ", 0) == 0 || user.rfind("U20 ", 0) == 0;
  });
  const auto check = [&](const char *when) {
    SCOPED_TRACE(when);
    std::map<std::string, long> want;
    for (long r = d4recCount(d.get()); r >= 1; --r) {
      d4go(d.get(), r);
      if (!d4deleted(d.get()))
        want[f4str(d4field(d.get(), "USERID"))] = r;
    }
    std::vector<TKeyPrefixFirst> firsts;
    ASSERT_EQ(d->Index()->FirstRecordsByPrefix(*d4tag(d.get(), "USERBBQ"), 10, firsts), 0);
    std::map<std::string, long> got;
    for (const TKeyPrefixFirst &first : firsts)
      got[first.prefix] = first.recNo;
    EXPECT_EQ(got, want);
    EXPECT_EQ(firsts.size(), got.size()) << "a value named twice";
    EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end(),
                               [](const auto &a, const auto &b) { return a.prefix < b.prefix; }));
  };
  check("deletions on disk");
  ASSERT_EQ(d4lockAll(d.get()), 0);
  deleteWhere(
      [](long r, const std::string &user) { return r % 3 == 2 && user.rfind("U1 ", 0) != 0; });
  check("deletions held by this opener");
  ASSERT_EQ(d4unlock(d.get()), 0);
  check("deletions written");
}

// What a seek and its seek-nexts visit, read at once: the same records in
// the same order with their keys and images (or their numbers alone), on
// an ascending and a
// descending tag and a date tag that keeps deleted records, with deleted
// records on disk and deletions and changes this opener still holds, for
// prefixes that match many, one or none.
TEST(Index4Test, RecordsByPrefixGivesWhatSeekAndSeekNextVisit) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(&code, dir.file("prefix.dbf"), ReportFields(), ReportTags()));
  ASSERT_TRUE(d) << code.errorText;
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i)
    AppendRow(d.get(), Numbered("2024-", i % 3), RandomUser(rng), i % 7 ? "0" : "9", i,
              RandomDay(rng));
  for (long r = 1; r <= d4recCount(d.get()); r += 4) {
    d4go(d.get(), r);
    d4delete(d.get());
  }
  const auto check = [&](const char *when) {
    for (const bool skip : {false, true})
      for (const char *tagName : {"MainIndex", "DESCTAG", "DAYTAG"})
        for (const std::string prefix :
             {"2024-1", "2024-2   U1", "U12", "2024-9", "20240305", ""}) {
          SCOPED_TRACE(std::string(when) + " " + tagName + " [" + prefix + "]" +
                       (skip ? " skipping" : ""));
          code.SkipDeleted = skip;
          Tag4 *tag = d4tag(d.get(), tagName);
          std::vector<long> recs;
          std::vector<std::string> images, keys;
          d4tagSelect(d.get(), tag);
          for (int rc = d4seek(d.get(), prefix.c_str()); rc == r4success;
               rc = d->Index()->SeekNext(prefix)) {
            recs.push_back(d4recNo(d.get()));
            images.push_back(d->Record());
            keys.push_back(tag->KeyOf(d->Record(), d4recNo(d.get())));
          }
          d4tagSelect(d.get(), nullptr);
          d4go(d.get(), 1);
          TKeyedRecords got;
          ASSERT_EQ(d->Index()->RecordsByPrefix(*tag, prefix, got), 0) << code.errorText;
          EXPECT_EQ(d4recNo(d.get()), 1) << "the table moved";
          ASSERT_EQ(got.recNos, recs);
          for (size_t i = 0; i < recs.size(); ++i) {
            ASSERT_EQ(got.Image(i), images[i]) << "record " << recs[i];
            ASSERT_EQ(got.Key(i), keys[i]) << "record " << recs[i];
          }
          // The numbers alone keep deleted records: left out by whoever goes
          // to them, the rest are the seeks' records with their keys.
          TKeyedRecords numbers;
          ASSERT_EQ(d->Index()->RecordNumbersByPrefix(*tag, prefix, numbers), 0) << code.errorText;
          EXPECT_TRUE(numbers.images.empty());
          std::vector<long> live;
          for (size_t i = 0; i < numbers.size(); ++i) {
            ASSERT_EQ(d4go(d.get(), numbers.recNos[i]), 0);
            if (skip && d4deleted(d.get()))
              continue;
            ASSERT_EQ(numbers.Key(i), tag->KeyOf(d->Record(), numbers.recNos[i]));
            live.push_back(numbers.recNos[i]);
          }
          ASSERT_EQ(live, recs);
          // Their order alone, without keys, is the same.
          std::vector<long> order{99};
          d4go(d.get(), 1);
          ASSERT_EQ(d->Index()->RecordOrderByPrefix(*tag, prefix, order), 0) << code.errorText;
          EXPECT_EQ(d4recNo(d.get()), 1) << "the table moved";
          ASSERT_EQ(order, numbers.recNos);
          // The same records asked by number, backwards: each image as a
          // move to it reads it, in the order asked, deleted ones left out
          // while skipping.
          const std::vector<long> asked(numbers.recNos.rbegin(), numbers.recNos.rend());
          TKeyedRecords byNumber;
          d4go(d.get(), 1);
          ASSERT_EQ(d->Index()->RecordsByNumbers(asked, byNumber), 0) << code.errorText;
          EXPECT_EQ(d4recNo(d.get()), 1) << "the table moved";
          std::vector<long> read;
          for (const long r : asked) {
            ASSERT_EQ(d4go(d.get(), r), 0);
            if (skip && d4deleted(d.get()))
              continue;
            ASSERT_LT(read.size(), byNumber.size());
            ASSERT_EQ(byNumber.Image(read.size()), d->Record()) << "record " << r;
            read.push_back(r);
          }
          ASSERT_EQ(byNumber.recNos, read);
        }
  };
  check("on disk");
  ASSERT_EQ(d4lockAll(d.get()), 0);
  for (long r = 2; r <= d4recCount(d.get()); r += 5) {
    d4go(d.get(), r);
    if (r % 2)
      d4delete(d.get());
    else
      f4assign(d4field(d.get(), "NAME"), "held" + std::to_string(r));
  }
  // Records appended under the hold are not in the file yet: a listing
  // hands their held images.
  for (int i = 0; i < 40; ++i)
    AppendRow(d.get(), Numbered("2024-", i % 3), RandomUser(rng), "0", 3000 + i, RandomDay(rng));
  ASSERT_EQ(d4go(d.get(), 1), 0);
  check("held by this opener");
  ASSERT_EQ(d4unlock(d.get()), 0);
  TKeyedRecords past;
  EXPECT_LT(d->Index()->RecordsByNumbers({1, d4recCount(d.get()) + 1}, past), 0);
}

// A walk that listed the records goes to them with the images the listing
// read: an image stands for the record while nothing was written since,
// and any write (another opener's, this opener's, one still held) sends
// the move back to the disk. The listed image is marked so that taking it
// shows.
TEST(Index4Test, AListedImageStandsForTheRecordOnlyWhileTheTableIsAsListed) {
  IndexedTable t(300);
  Data4 *d = t.d.get();
  Code4 other;
  IdxTable b(d4open(&other, t.path));
  ASSERT_TRUE(b) << other.errorText;
  const auto rename = [](Data4 *table, long recNo, const std::string &name) {
    ASSERT_EQ(d4go(table, recNo), 0);
    f4assign(d4field(table, "NAME"), name);
    ASSERT_EQ(d4flush(table), 0);
  };
  struct Case {
    const char *what;
    std::function<void(long)> change; // after the listing, given the record
    std::string name; // the record's NAME after GoListed ("": the image's; "disk": as on disk)
  } cases[] = {
      {"nothing written since", [](long) {}, ""},
      {"another opener's write", [&](long r) { rename(b.get(), r, "other"); }, "other"},
      {"another opener's write elsewhere",
       [&](long r) { rename(b.get(), r == 1 ? 2 : 1, "elsewhere"); }, "disk"},
      {"this opener's write", [&](long r) { rename(d, r, "own"); }, "own"},
      {"this opener's held write",
       [&](long r) {
         ASSERT_EQ(d4lockAll(d), 0);
         ASSERT_EQ(d4go(d, r), 0);
         f4assign(d4field(d, "NAME"), "held");
         ASSERT_EQ(d4go(d, r == 1 ? 2 : 1), 0);
       },
       "held"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TKeyedRecords got;
    ASSERT_EQ(d->Index()->RecordsByPrefix(*d4tag(d, "MainIndex"), "", got), 0) << t.code.errorText;
    ASSERT_TRUE(got.listed.kept);
    const size_t i = got.size() / 2;
    const long r = got.recNos[i];
    std::string marked(got.Image(i));
    const Field4 *name = d4field(d, "NAME");
    marked.replace(size_t(name->offset), 6, "MARKED");
    c.change(r);
    ASSERT_EQ(d->GoListed(r, marked, got.listed), 0) << t.code.errorText;
    EXPECT_EQ(d4recNo(d), r);
    const std::string now = f4str(d4field(d, "NAME"));
    if (c.name.empty()) {
      EXPECT_EQ(now.substr(0, 6), "MARKED");
    } else if (c.name == "disk") {
      ASSERT_EQ(d4go(b.get(), r), 0);
      EXPECT_EQ(now, f4str(d4field(b.get(), "NAME")));
    } else
      EXPECT_EQ(now.substr(0, c.name.size()), c.name);
    d4unlock(d);
  }
  TKeyedRecords none;
  ASSERT_EQ(d->GoListed(3, std::string(size_t(d->RecWidth()), ' '), none.listed), 0);
  EXPECT_EQ(d->Record()[0], ' ');
  EXPECT_NE(f4str(d4field(d, "USERID")), std::string(10, ' ')) << "no listing: read from disk";
}

// A table written in key order: its entries come in record order, read as
// the records lie (whole, a stretch of them, and with this opener's held
// change among them), each image the record's.
TEST(Index4Test, RecordsByPrefixReadsATableInKeyOrderAsItLies) {
  testsupport::TempDir dir;
  Code4 code;
  IdxTable d(d4createIndexed(&code, dir.file("ordered.dbf"), ReportFields(), ReportTags()));
  ASSERT_TRUE(d) << code.errorText;
  for (int i = 0; i < 600; ++i) {
    char user[8];
    std::snprintf(user, sizeof user, "U%04d", i);
    AppendRow(d.get(), "2024-01", user, "0", i, "20240101");
  }
  Tag4 *main = d4tag(d.get(), "MainIndex");
  const auto check = [&](const std::string &prefix, size_t count) {
    SCOPED_TRACE("[" + prefix + "]");
    TKeyedRecords got;
    ASSERT_EQ(d->Index()->RecordsByPrefix(*main, prefix, got), 0) << code.errorText;
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(d4go(d.get(), got.recNos[i]), 0);
      ASSERT_EQ(got.Image(i), d->Record()) << "record " << got.recNos[i];
    }
  };
  check("", 600);
  check("2024-01 U01", 100); // U0100 to U0199
  ASSERT_EQ(d4lockAll(d.get()), 0);
  ASSERT_EQ(d4go(d.get(), 300), 0);
  f4assign(d4field(d.get(), "NAME"), "held");
  ASSERT_EQ(d4go(d.get(), 1), 0);
  check("", 600);
  ASSERT_EQ(d4unlock(d.get()), 0);
}

namespace {

std::string ToHexBytes(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

} // namespace

// A shared rewrite of every kind of field that leaves each tag's entries as
// they are writes the record, the table's change counter and, in the index,
// only the table state it now agrees with: no mark, no node, nothing a new
// opener would rebuild; another opener sees the new values through its
// cache and every tag still walks as a scan does.
TEST(Index4Test, ARewriteKeepingEveryKeyLeavesTheIndexInStep) {
  testsupport::TempDir dir;
  const std::string path = dir.file("keep.dbf");
  const std::string cdx = dir.file("keep.cdx");
  {
    Code4 code;
    IdxTable d(
        d4createIndexed(&code, path,
                        {{"K", 'C', 6, 0},
                         {"NAME", 'C', 10, 0},
                         {"AMT", 'N', 10, 2},
                         {"CNT", 'I', 4, 0},
                         {"DBL", 'B', 8, 2},
                         {"DAY", 'D', 8, 0},
                         {"TS", 'T', 8, 0},
                         {"FLAG", 'L', 1, 0},
                         {"NOTE", 'M', 4, 0},
                         {"CUR", 'Y', 8, 4}},
                        {{"KT", "K", ".NOT. DELETED()", 0, false}, {"KD", "K+NAME", "", 0, true}}));
    ASSERT_TRUE(d) << code.errorText;
    for (const char *k : {"b", "a", "c"}) {
      ASSERT_EQ(d4appendStart(d.get(), 0), 0);
      d4blank(d.get());
      f4assign(d4field(d.get(), "K"), k);
      f4assign(d4field(d.get(), "NAME"), "old");
      ASSERT_EQ(d4append(d.get()), 0);
    }
  }
  const std::string cdxBefore = testsupport::ReadFileBytes(cdx);
  const uint32_t changesBefore = rtl::GetLE32(
      reinterpret_cast<const unsigned char *>(testsupport::ReadFileBytes(path).data()) + 20);
  Code4 code, other;
  IdxTable d(d4open(&code, path)), peer(d4open(&other, path));
  ASSERT_TRUE(d && peer) << code.errorText << other.errorText;
  ASSERT_EQ(Walk(peer.get(), d4tag(peer.get(), "KT")), (std::vector<long>{2, 1, 3}));
  d4go(peer.get(), 2);
  ASSERT_EQ(d4go(d.get(), 2), 0);
  f4assign(d4field(d.get(), "AMT"), "-12.5");
  f4assignInt(d4field(d.get(), "CNT"), -7);
  f4assignDouble(d4field(d.get(), "DBL"), 3.25);
  f4assign(d4field(d.get(), "DAY"), "20240229");
  f4assignDateTime(d4field(d.get(), "TS"), "2023050607:08:09");
  f4assign(d4field(d.get(), "FLAG"), "T");
  f4memoAssign(d4field(d.get(), "NOTE"), "备注");
  f4assignDouble(d4field(d.get(), "CUR"), 12.3456);
  ASSERT_EQ(d4flush(d.get()), 0);
  // A second rewrite of the same record: a null and a value again.
  f4assignNull(d4field(d.get(), "DBL"));
  f4assign(d4field(d.get(), "AMT"), "99999.99");
  ASSERT_EQ(d4flush(d.get()), 0);

  const std::string table = testsupport::ReadFileBytes(path);
  const auto *head = reinterpret_cast<const unsigned char *>(table.data());
  const std::string after = testsupport::ReadFileBytes(cdx);
  ASSERT_EQ(after.size(), cdxBefore.size());
  // Bytes 17-25: the state's signature, the count and the counter.
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < 17 || i > 25) {
      ASSERT_EQ(after[i], cdxBefore[i]) << "index byte " << i;
    }
  }
  const auto *state = reinterpret_cast<const unsigned char *>(after.data());
  EXPECT_EQ(state[16], 0);
  EXPECT_EQ(state[17], 'S');
  EXPECT_EQ(rtl::GetLE32(state + 18), 3u);
  EXPECT_EQ(rtl::GetLE32(head + 20), changesBefore + 2);
  EXPECT_EQ(rtl::GetLE32(state + 22), changesBefore + 2);
  // The record's bytes as written.
  const size_t headerLen = rtl::GetLE16(head + 8), recordLen = rtl::GetLE16(head + 10);
  EXPECT_EQ(ToHexBytes(table.substr(headerLen + recordLen, recordLen)),
            "20612020202020"       // deleted mark, K
            "6f6c6420202020202020" // NAME
            "202039393939392e3939" // AMT
            "f9ffffff"             // CNT
            "0000000000000000"     // DBL, null
            "3230323430323239"     // DAY
            "a7892500a8fb8701"     // TS
            "54"                   // FLAG
            "08000000"             // NOTE's block
            "40e2010000000000"     // CUR
            "1000");               // null flags

  // The other opener reads the values and walks the tags unchanged.
  ASSERT_EQ(d4go(peer.get(), 2), 0);
  EXPECT_EQ(std::string(f4str(d4field(peer.get(), "AMT"))), "  99999.99");
  EXPECT_EQ(std::string(f4memoStr(d4field(peer.get(), "NOTE"))), "备注");
  EXPECT_EQ(Walk(peer.get(), d4tag(peer.get(), "KT")), (std::vector<long>{2, 1, 3}));
  ExpectTagsMatchScan(peer.get(), "after a rewrite keeping every key");
  peer.reset();
  d.reset();
  // A new opener finds the index in step: nothing is rebuilt.
  {
    Code4 again;
    IdxTable n(d4open(&again, path));
    ASSERT_TRUE(n) << again.errorText;
    ExpectTagsMatchScan(n.get(), "a new opener");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(cdx), after);
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", path),
            "b|old|NULL|0.0000|0.0000|NULL|NULL|NULL||0.0000\n"
            "a|old|99999.9900|-7.0000|NULL|20240229|2023050607:08:09|T|备注|12.3456\n"
            "c|old|NULL|0.0000|0.0000|NULL|NULL|NULL||0.0000\n");
}

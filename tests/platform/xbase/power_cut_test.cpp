// Power cuts: the engine's own writes, syncs, renames and removals for a
// change are recorded, and the states a cut could leave are built from them
// (a prefix of the writes; writes since each file's last sync dropped at
// random; the last write torn at a 512-byte sector; every memo write since
// the memo's last sync torn at a sector). Renames and removals
// stay in their order, as a journaling file system keeps them. After each, the engine's open must
// succeed, python's dbfread and Perl's XBase::Index must read what the
// engine reads, a change synced before the cut must be whole, and every
// record must be its old or its new self unless the open reported it.
#include "tests/platform/xbase/cdx_peer.h"
#include "tests/platform/xbase/crash_support.h"

#include <cstdio>
#include <map>

using namespace xbasetest;

namespace {

struct PowerCutEvent {
  enum { Write, Truncate, Sync, Rename, Remove } kind = Write;
  std::string path;
  int64_t at = 0;    // offset, or the length cut to
  std::string bytes; // written, or the new name
};

// Records what the engine does to the files of one folder.
class PowerCutRecorder : public io::IWriteWatch {
public:
  explicit PowerCutRecorder(std::string folder) : folder_(std::move(folder)) {
    io::writeWatch = this;
  }
  ~PowerCutRecorder() override { io::writeWatch = nullptr; }
  PowerCutRecorder(const PowerCutRecorder &) = delete;
  PowerCutRecorder &operator=(const PowerCutRecorder &) = delete;

  void Wrote(int fd, const void *bytes, size_t n, int64_t off) override {
    Add(fd, PowerCutEvent::Write, off, std::string(static_cast<const char *>(bytes), n));
  }
  void Truncated(int fd, int64_t length) override { Add(fd, PowerCutEvent::Truncate, length, {}); }
  void Synced(int fd) override { Add(fd, PowerCutEvent::Sync, 0, {}); }
  void Renamed(const char *from, const char *to) override {
    AddNamed(PowerCutEvent::Rename, from, Canonical(to));
  }
  void Removed(const char *path) override { AddNamed(PowerCutEvent::Remove, path, {}); }

  std::vector<PowerCutEvent> events;

private:
  void Add(int fd, decltype(PowerCutEvent::kind) kind, int64_t at, std::string bytes) {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0)
      return;
    std::string path(link, size_t(n));
    if (path.rfind(folder_, 0) == 0)
      events.push_back({kind, path, at, std::move(bytes)});
  }
  static std::string Canonical(const char *path) {
    return std::filesystem::weakly_canonical(path).string();
  }
  void AddNamed(decltype(PowerCutEvent::kind) kind, const char *path, std::string to) {
    std::string name = Canonical(path);
    if (name.rfind(folder_, 0) == 0)
      events.push_back({kind, std::move(name), 0, std::move(to)});
  }
  std::string folder_;
};

enum class PowerCutKind { Prefix, Dropped, Torn, TornMemo };

// The files as a cut before event `cut` leaves them.
std::map<std::string, std::string> PowerCutState(const std::map<std::string, std::string> &before,
                                                 const std::vector<PowerCutEvent> &events,
                                                 size_t cut, PowerCutKind kind, uint32_t seed,
                                                 bool &torn) {
  std::map<std::string, std::string> files = before;
  std::map<std::string, size_t> lastSync;
  for (size_t i = 0; i < cut; ++i)
    if (events[i].kind == PowerCutEvent::Sync)
      lastSync[events[i].path] = i + 1;
  std::mt19937 rng(seed);
  torn = false;
  const auto apply = [&](const PowerCutEvent &e, size_t len) {
    if (e.kind == PowerCutEvent::Rename) {
      files[e.bytes] = files[e.path];
      files.erase(e.path);
      return;
    }
    if (e.kind == PowerCutEvent::Remove) {
      files.erase(e.path);
      return;
    }
    std::string &f = files[e.path];
    if (e.kind == PowerCutEvent::Truncate) {
      f.resize(size_t(e.at), '\0');
      return;
    }
    if (f.size() < size_t(e.at) + len)
      f.resize(size_t(e.at) + len, '\0');
    f.replace(size_t(e.at), len, e.bytes, 0, len);
  };
  for (size_t i = 0; i < cut; ++i) {
    const PowerCutEvent &e = events[i];
    if (e.kind == PowerCutEvent::Sync)
      continue;
    const bool synced =
        i < lastSync[e.path] || e.kind == PowerCutEvent::Rename || e.kind == PowerCutEvent::Remove;
    if (kind == PowerCutKind::Dropped && !synced && rng() % 2 == 0)
      continue;
    // The disk kept the first sector of the value and the later writes
    // that lie beyond it, but not the value's other sectors.
    const int64_t boundary = (e.at / 512 + 1) * 512;
    if (kind == PowerCutKind::TornMemo && !synced && e.kind == PowerCutEvent::Write &&
        e.path.ends_with(".fpt") && boundary < e.at + int64_t(e.bytes.size())) {
      apply(e, size_t(boundary - e.at));
      torn = true;
      continue;
    }
    apply(e, e.bytes.size());
  }
  if (kind == PowerCutKind::TornMemo)
    return files;
  torn = false;
  if (kind == PowerCutKind::Torn && cut < events.size() &&
      events[cut].kind == PowerCutEvent::Write) {
    // The sectors of the write that lie before a boundary inside it.
    const PowerCutEvent &e = events[cut];
    const int64_t end = e.at + int64_t(e.bytes.size());
    const int64_t boundary = (e.at / 512 + 1) * 512;
    if (boundary < end) {
      apply(e, size_t(boundary - e.at));
      torn = true;
    }
  }
  return files;
}

std::vector<FieldDef> PowerCutFields() {
  return {{"ID", 'N', 8, 0},  {"K", 'C', 30, 0}, {"AMT", 'N', 12, 2},
          {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NOTE", 'M', 4, 0}};
}

void PowerCutFill(Data4 *d, long id, int version) {
  f4assignLong(d4field(d, "ID"), id);
  f4assign(d4field(d, "K"), Numbered(version ? "CHANGED" : "KEY", id * 7919 % 1000));
  f4assignDouble(d4field(d, "AMT"), double(id) * 1.25 + version * 1000);
  f4assign(d4field(d, "DAY"), version ? "20240229" : "19991231");
  f4assign(d4field(d, "OK"), version ? "T" : "F");
  f4memoAssign(d4field(d, "NOTE"), Numbered(version ? "changed note " : "note ", id));
}

// A record's values as dbf_peer.py prints them.
std::string PowerCutLine(Data4 *d) {
  const auto number = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return std::string(buf);
  };
  const auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ')
      s.pop_back();
    return s;
  };
  return number(f4double(d4field(d, "ID"))) + "|" + trimmed(f4str(d4field(d, "K"))) + "|" +
         number(f4double(d4field(d, "AMT"))) + "|" + f4str(d4field(d, "DAY")) + "|" +
         (f4true(d4field(d, "OK")) ? "T" : "F") + "|" + trimmed(f4memoStr(d4field(d, "NOTE")));
}

// Every record's line (the key field left out: a torn character field is
// not found, see README), '*' first for deleted ones.
std::vector<std::string> PowerCutTyped(Data4 *d) {
  std::vector<std::string> out;
  for (long r = 1; r <= d4recCount(d); ++r) {
    d4go(d, r);
    std::string line = PowerCutLine(d);
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    out.push_back((d4deleted(d) ? "*" : "") + line.erase(a, b - a));
  }
  return out;
}

} // namespace

using PowerCutChange = std::function<void(Data4 *)>;

struct PowerCutCase {
  const char *name;
  PowerCutChange change;
  // Run before the files are taken as the old state, when given.
  PowerCutChange prepare = nullptr;
};

const PowerCutCase kPowerCutChanges[] = {
    {"append",
     [](Data4 *d) {
       for (long id = 61; id <= 63; ++id) {
         d4appendStart(d, 0);
         d4blank(d);
         PowerCutFill(d, id, 0);
         d4append(d);
       }
     }},
    {"update",
     [](Data4 *d) {
       for (long r : {5L, 6L, 30L}) {
         d4go(d, r);
         d4lock(d, r);
         PowerCutFill(d, r, 1);
         d4flush(d);
       }
       d4unlock(d);
     }},
    {"batch",
     [](Data4 *d) {
       d4lockAll(d);
       for (long r = 10; r <= 25; ++r) {
         d4go(d, r);
         PowerCutFill(d, r, 1);
         if (r % 5 == 0)
           d4delete(d);
       }
       for (long id = 61; id <= 64; ++id) {
         d4appendStart(d, 0);
         d4blank(d);
         PowerCutFill(d, id, 1);
         d4append(d);
       }
       d4unlock(d);
     }},
    {"updateThenQuiet",
     [](Data4 *d) {
       // The writer goes quiet with the table still open: its first move
       // after that clears the mark, which must only follow every sync.
       const int quiet = Data4::WriterQuietMs;
       Data4::WriterQuietMs = 0;
       for (long r : {7L, 40L}) {
         d4go(d, r);
         d4lock(d, r);
         PowerCutFill(d, r, 1);
         d4flush(d);
         d4unlock(d);
       }
       d4go(d, 1);
       Data4::WriterQuietMs = quiet;
     }},
    {"longNotes",
     [](Data4 *d) {
       // Values over several sectors, each followed by another that
       // extends the memo file past it.
       for (long r : {8L, 9L}) {
         d4go(d, r);
         d4lock(d, r);
         f4memoAssign(d4field(d, "NOTE"), std::string(1500, char('a' + r)));
         d4flush(d);
       }
       d4unlock(d);
       for (long id = 61; id <= 62; ++id) {
         d4appendStart(d, 0);
         d4blank(d);
         PowerCutFill(d, id, 1);
         f4memoAssign(d4field(d, "NOTE"), std::string(1500, char('A' + id % 26)));
         d4append(d);
       }
     }},
    {"heldRun",
     [](Data4 *d) {
       // A run's holds one after another keep the mark between them; the
       // hold after the run clears it.
       d->KeepWritingMark(true);
       for (long first : {10L, 20L}) {
         d4lockAll(d);
         for (long r = first; r < first + 4; ++r) {
           d4go(d, r);
           PowerCutFill(d, r, 1);
         }
         d4unlock(d);
       }
       d->KeepWritingMark(false);
       d4lockAll(d);
       d4go(d, 40);
       PowerCutFill(d, 40, 1);
       d4unlock(d);
     }},
    {"pack", [](Data4 *d) { d4pack(d); },
     [](Data4 *d) {
       for (long r : {3L, 17L, 18L, 44L}) {
         d4go(d, r);
         d4delete(d);
       }
     }},
    {"zap", [](Data4 *d) { d4zap(d, 1, d4recCount(d)); }},
};

namespace {

std::map<std::string, std::string> PowerCutFiles(const std::string &path) {
  std::map<std::string, std::string> files;
  const std::string base = path.substr(0, path.size() - 4);
  for (const char *ext : {".dbf", ".fpt", ".cdx"})
    files[base + ext] = testsupport::ReadFileBytes(base + ext);
  return files;
}

// The folder holds exactly the state's files (a journal or new files of a
// rewrite among them, or not).
void PowerCutWrite(const std::string &folder, const std::map<std::string, std::string> &files) {
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("cut.", 0) == 0)
      std::filesystem::remove(entry.path());
  for (const auto &[name, bytes] : files)
    testsupport::WriteFileBytes(name, bytes);
}

// Every tag walks as a scan of the values orders it.
void PowerCutTagsAgree(const std::string &path) {
  Code4 code;
  CrashHandle d(d4open(&code, path));
  ASSERT_TRUE(d) << code.errorText;
  for (Tag4 *t = d4tagNext(d.get(), nullptr); t; t = d4tagNext(d.get(), t)) {
    std::vector<long> want;
    for (auto &e : ScanTag(d.get(), t))
      want.push_back(e.second);
    ASSERT_EQ(WalkTag(d.get(), t, 1), want) << t4alias(t);
  }
}

} // namespace

class XbasePowerCutCrashTest : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(XbasePowerCutCrashTest, EveryCutStateOpensWholeAndAgreesWithOtherReaders) {
  const PowerCutCase &c = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.file("cut.dbf");
  {
    Code4 code;
    CrashHandle d(d4createIndexed(&code, path, PowerCutFields(),
                                  {{"KEY", "K", "", 0, false}, {"AMT", "AMT", "", 0, false}}));
    ASSERT_TRUE(d) << code.errorText;
    for (long id = 1; id <= 60; ++id) {
      d4appendStart(d.get(), 0);
      d4blank(d.get());
      PowerCutFill(d.get(), id, 0);
      d4append(d.get());
    }
    if (c.prepare)
      c.prepare(d.get());
  }
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const auto before = PowerCutFiles(path);
  std::vector<std::string> oldLines, newLines;
  {
    Code4 code;
    CrashHandle d(d4open(&code, path));
    oldLines = PowerCutTyped(d.get());
  }
  std::vector<PowerCutEvent> events;
  {
    PowerCutRecorder recorder(folder);
    Code4 code;
    CrashHandle d(d4open(&code, path));
    c.change(d.get());
    d.reset();
    events = recorder.events;
  }
  {
    Code4 code;
    CrashHandle d(d4open(&code, path));
    newLines = PowerCutTyped(d.get());
  }
  // The change is committed once the table itself was synced last.
  size_t committed = events.size() + 1;
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == PowerCutEvent::Sync && events[i].path == folder + "/cut.dbf")
      committed = i + 1;
  ASSERT_LE(committed, events.size()) << "the change never synced the table";

  int states = 0;
  for (size_t cut = 0; cut <= events.size(); ++cut)
    for (const PowerCutKind kind : {PowerCutKind::Prefix, PowerCutKind::Dropped, PowerCutKind::Torn,
                                    PowerCutKind::TornMemo}) {
      bool torn = false;
      const auto files = PowerCutState(before, events, cut, kind, uint32_t(cut * 3 + 1), torn);
      if ((kind == PowerCutKind::Torn || kind == PowerCutKind::TornMemo) && !torn)
        continue;
      if (kind == PowerCutKind::Dropped && cut % 3 != 0)
        continue; // a spread of the random subsets is enough
      ++states;
      PowerCutWrite(folder, files);
      const std::string when = std::string(c.name) + " cut before event " + std::to_string(cut) +
                               (kind == PowerCutKind::Dropped    ? " with unsynced writes dropped"
                                : kind == PowerCutKind::TornMemo ? " with unsynced memo values torn"
                                : torn                           ? " tearing it"
                                                                 : "");
      SCOPED_TRACE(when);
      Code4 code;
      CrashHandle d(d4open(&code, path));
      ASSERT_TRUE(d) << code.errorText;
      std::string reported;
      for (const std::string &text : code.Recovered)
        reported += text + "\n";
      const std::vector<std::string> now = PowerCutTyped(d.get());
      for (size_t r = 0; r < now.size(); ++r) {
        const bool isOld = r < oldLines.size() && now[r] == oldLines[r];
        const bool isNew = r < newLines.size() && now[r] == newLines[r];
        const bool flagged =
            reported.find("第 " + std::to_string(r + 1) + " 条") != std::string::npos;
        if (cut >= committed && kind != PowerCutKind::Dropped) {
          ASSERT_TRUE(isNew) << "record " << r + 1 << " lost its committed change: " << now[r];
        }
        ASSERT_TRUE(isOld || isNew || flagged)
            << "record " << r + 1 << " is neither old nor new: " << now[r] << "\n"
            << reported;
      }
      if (cut >= committed) {
        ASSERT_EQ(now.size(), newLines.size());
      }
      if (!reported.empty()) {
        d.reset();
        continue; // what the open could not vouch for, it said
      }
      // The other readers see what the engine sees, and the index holds
      // what the values say.
      if (states % 4 == 0) {
        std::string mine;
        std::string deleted;
        for (long r = 1; r <= d4recCount(d.get()); ++r) {
          d4go(d.get(), r);
          (d4deleted(d.get()) ? deleted : mine) +=
              (d4deleted(d.get()) ? "*" : "") + PowerCutLine(d.get()) + "\n";
        }
        const std::string cdx = Index4::ProductionPath(*d);
        auto scan = ScanTag(d.get(), d4tag(d.get(), "KEY"));
        d.reset();
        ASSERT_EQ(DbfreadLines(path), mine + deleted);
        const auto keys = CdxPeerKeys(cdx, "KEY", "C");
        ASSERT_EQ(keys.size(), scan.size());
        for (size_t i = 0; i < keys.size(); ++i) {
          std::string key = scan[i].first, peer = keys[i].first;
          while (!key.empty() && key.back() == ' ')
            key.pop_back();
          while (!peer.empty() && peer.back() == ' ')
            peer.pop_back();
          ASSERT_EQ(peer, key) << i;
          ASSERT_EQ(keys[i].second, scan[i].second) << i;
        }
      } else {
        d.reset();
      }
      PowerCutTagsAgree(path);
      if (HasFatalFailure())
        return;
    }
  EXPECT_GT(states, 10);
}

INSTANTIATE_TEST_SUITE_P(Changes, XbasePowerCutCrashTest, ::testing::ValuesIn(kPowerCutChanges),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

char WritingMarkOf(const std::string &path) {
  return testsupport::ReadFileBytes(path).at(kDbfHdrWriting);
}

} // namespace

// A writer that keeps its table open but stops writing clears the
// open-for-writing mark (so a cut then costs the next opener nothing), only
// when no other writer's mark stands, and sets it again on its next change.
TEST(XbaseWritingMarkTest, AQuietWriterClearsItsMarkAndTheNextChangeSetsItAgain) {
  testsupport::TempDir dir;
  const std::string path = dir.file("mark.dbf");
  Code4 code;
  CrashHandle a(d4createIndexed(&code, path, PowerCutFields(), {{"KEY", "K", "", 0, false}}));
  ASSERT_TRUE(a) << code.errorText;
  for (long id = 1; id <= 5; ++id) {
    d4appendStart(a.get(), 0);
    d4blank(a.get());
    PowerCutFill(a.get(), id, 0);
    d4append(a.get());
  }
  a.reset();
  const int quiet = Data4::WriterQuietMs;
  const auto save = [](Data4 *d, long r) {
    d4go(d, r);
    ASSERT_EQ(d4lock(d, r), 0);
    PowerCutFill(d, r, 1);
    ASSERT_EQ(d4flush(d), 0);
    ASSERT_EQ(d4unlock(d), 0);
  };
  a.reset(d4open(&code, path));
  ASSERT_TRUE(a) << code.errorText;
  ASSERT_EQ(WritingMarkOf(path), 0);

  // The end of a hold: the batch is committed, the mark goes at once.
  ASSERT_EQ(d4lockAll(a.get()), 0);
  d4go(a.get(), 2);
  PowerCutFill(a.get(), 2, 1);
  ASSERT_EQ(d4unlock(a.get()), 0);
  EXPECT_EQ(WritingMarkOf(path), 0);

  // Single saves: the mark stays while the writer is busy, goes at its
  // first move after the quiet time, and comes back with the next save.
  save(a.get(), 3);
  EXPECT_EQ(WritingMarkOf(path), 1);
  d4go(a.get(), 1);
  EXPECT_EQ(WritingMarkOf(path), 1) << "cleared before the writer was quiet";
  Data4::WriterQuietMs = 0;
  d4go(a.get(), 1);
  EXPECT_EQ(WritingMarkOf(path), 0);
  save(a.get(), 4);
  EXPECT_EQ(WritingMarkOf(path), 1);

  // Another writer's mark stands until that writer is quiet as well.
  Code4 otherCode;
  CrashHandle b(d4open(&otherCode, path));
  ASSERT_TRUE(b) << otherCode.errorText;
  save(b.get(), 5);
  d4go(a.get(), 1);
  EXPECT_EQ(WritingMarkOf(path), 1) << "cleared while another writer's mark stood";
  d4go(b.get(), 1);
  EXPECT_EQ(WritingMarkOf(path), 0);
  Data4::WriterQuietMs = quiet;
}

// Holds one after another with the mark kept (a run over many units): the
// first change marks the table, each hold's end syncs the table once (its
// commit) and the index once and leaves the mark; the first hold not kept
// clears it, and the next change marks the table again.
TEST(XbaseWritingMarkTest, KeptHoldsSyncEachFileOnceAndLeaveTheMarkUntilTheRunEnds) {
  testsupport::TempDir dir;
  const std::string path = dir.file("run.dbf");
  {
    Code4 code;
    CrashHandle d(d4createIndexed(&code, path, PowerCutFields(), {{"KEY", "K", "", 0, false}}));
    ASSERT_TRUE(d) << code.errorText;
    for (long id = 1; id <= 8; ++id) {
      d4appendStart(d.get(), 0);
      d4blank(d.get());
      PowerCutFill(d.get(), id, 0);
      d4append(d.get());
    }
  }
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  Code4 code;
  CrashHandle a(d4open(&code, path));
  ASSERT_TRUE(a) << code.errorText;
  ASSERT_EQ(WritingMarkOf(path), 0);
  struct Hold {
    bool kept;
    int tableSyncs, indexSyncs;
    char markAfter;
  } holds[] = {{true, 2, 1, 1}, {true, 1, 1, 1}, {false, 1, 1, 0}, {false, 2, 1, 0}};
  long record = 1;
  for (const Hold &h : holds) {
    SCOPED_TRACE("hold of record " + std::to_string(record));
    PowerCutRecorder recorder(folder);
    a->KeepWritingMark(h.kept);
    ASSERT_EQ(d4lockAll(a.get()), 0);
    d4go(a.get(), record);
    PowerCutFill(a.get(), record, 1);
    ASSERT_EQ(d4unlock(a.get()), 0);
    int tableSyncs = 0, indexSyncs = 0;
    for (const PowerCutEvent &e : recorder.events)
      if (e.kind == PowerCutEvent::Sync) {
        tableSyncs += e.path == folder + "/run.dbf";
        indexSyncs += e.path == folder + "/run.cdx";
      }
    EXPECT_EQ(tableSyncs, h.tableSyncs);
    EXPECT_EQ(indexSyncs, h.indexSyncs);
    EXPECT_EQ(WritingMarkOf(path), h.markAfter);
    // Another opener reads the hold's change at once.
    Code4 otherCode;
    CrashHandle b(d4open(&otherCode, path));
    ASSERT_TRUE(b) << otherCode.errorText;
    EXPECT_TRUE(otherCode.Recovered.empty());
    d4go(b.get(), record);
    EXPECT_EQ(PowerCutLine(b.get()), PowerCutLine(a.get()));
    ++record;
  }
}

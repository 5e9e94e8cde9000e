/*
 * Runs the file layer against real temporary folders: stored paths with backslashes and any letter
 * case go in, and the results are compared with what lies on disk under native names. The tests
 * cover plain file operations, masks, replacing a file as a whole, private temporary files and a
 * lock between processes. Two tests fork, because a file-size limit and a competing lock holder
 * each need a process of their own. Children report through their exit status, which the parent
 * checks after waiting.
 */
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Folders get a trailing backslash, so one comparison covers names, kinds and order. A folder that
// could not be listed has no value, and value() then throws instead of passing as empty.
std::vector<std::string> Names(const std::optional<std::vector<fs::DirEntry>> &entries) {
  std::vector<std::string> out;
  for (const fs::DirEntry &e : entries.value())
    out.push_back(e.name + (e.isDirectory ? "\\" : ""));
  return out;
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
mode_t ModeOf(const std::string &native) {
  struct stat st;
  EXPECT_EQ(stat(native.c_str(), &st), 0) << native;
  return st.st_mode & 07777;
}

} // namespace

TEST(Files, BasicsWorkOnStoredPaths) {
  testsupport::TempDir dir;
  const std::string root = fs::FromNative(dir.path().string());
  testsupport::WriteFileBytes(dir.path() / "_Reports" / "A.RPF", "abc");

  EXPECT_TRUE(fs::FileExists(root + "\\_REPORTS\\a.rpf"));
  EXPECT_FALSE(fs::FileExists(root + "\\_REPORTS"));
  EXPECT_TRUE(fs::DirectoryExists(root + "\\_reports\\"));
  EXPECT_EQ(fs::FileSize(root + "\\_reports\\A.rpf"), 3);
  EXPECT_EQ(fs::FileSize(root + "\\_reports\\none"), -1);
  EXPECT_EQ(fs::ReadFile(root + "\\_reports\\A.rpf"), "abc");
  EXPECT_TRUE(fs::FileModifiedTime(root + "\\_reports\\A.rpf").has_value());

  // Sizes beyond 32 bits (a sparse file takes no room).
  const std::string big = dir.file("big.dat");
  // 5 << 30 is 5 GiB, above the 4 GiB that 32 bits can hold; a size cut to 32 bits would read as 1
  // GiB.
  const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
  close(fd);
  EXPECT_EQ(fs::FileSize(root + "\\BIG.DAT"), 5LL << 30);

  // A new folder goes below the existing spelling of its parents.
  EXPECT_TRUE(fs::ForceDirectories(root + "\\_REPORTS\\新\\Deep"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "_Reports" / u8"新" / "Deep"));
  // An existing folder counts as success, but a missing parent is not created: that is what
  // ForceDirectories is for.
  EXPECT_TRUE(fs::CreateDir(root + "\\_reports\\新"));
  EXPECT_FALSE(fs::CreateDir(root + "\\no\\such"));

  // Copy, rename (including a change of case only), delete.
  EXPECT_TRUE(fs::CopyFile(root + "\\_reports\\a.rpf", root + "\\_reports\\b.rpf"));
  // B.RPF names the existing b.rpf, so with the last argument true the copy is refused. The next
  // line refuses a copy onto itself even without that argument, as the two spellings are one file.
  EXPECT_FALSE(fs::CopyFile(root + "\\_reports\\a.rpf", root + "\\_reports\\B.RPF", true));
  EXPECT_FALSE(fs::CopyFile(root + "\\_reports\\a.rpf", root + "\\_reports\\A.RPF"));
  EXPECT_FALSE(fs::RenameFile(root + "\\_reports\\a.rpf", root + "\\_reports\\B.rpf"));
  EXPECT_TRUE(fs::RenameFile(root + "\\_reports\\b.rpf", root + "\\_reports\\C.rpf"));
  // The target name finds the source itself here, which must not count as a name already taken. On
  // disk A.RPF becomes a.rpf, as the listing below shows; that listing ignores case in its order,
  // since by bytes C.rpf would come first.
  EXPECT_TRUE(fs::RenameFile(root + "\\_reports\\a.rpf", root + "\\_reports\\a.rpf"));
  EXPECT_EQ(Names(fs::ListDir(root + "\\_REPORTS")),
            (std::vector<std::string>{"a.rpf", "C.rpf", "新\\"}));
  EXPECT_EQ(Names(fs::ListDir(root + "\\_REPORTS", "*.RPF")),
            (std::vector<std::string>{"a.rpf", "C.rpf"}));
  // A missing folder is told apart from an empty one, which would give an empty list.
  EXPECT_EQ(fs::ListDir(root + "\\none"), std::nullopt);
  EXPECT_TRUE(fs::DeleteFile(root + "\\_REPORTS\\C.RPF"));
  EXPECT_FALSE(fs::DeleteFile(root + "\\_REPORTS\\C.RPF"));
  EXPECT_FALSE(fs::DeleteFile(root + "\\_REPORTS\\新"));
  EXPECT_TRUE(fs::DeleteTree(root + "\\_REPORTS"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "_Reports"));
  EXPECT_FALSE(fs::DeleteTree(root + "\\_REPORTS"));
}

// A folder looked up once reads, for every name, what looking the whole
// path up reads: spelt as on disk, in another case, in a folder below, or
// missing.
TEST(Files, AFolderLookedUpOnceReadsWhatAWholeLookupReads) {
  testsupport::TempDir dir;
  const std::string root = fs::FromNative(dir.path().string());
  // Narrow literals hold GBK, while names on disk are UTF-8, hence the conversion. X.rpf and x.RPF
  // differ only in case, so asking for X.RPF, which matches neither exactly, checks that both
  // lookups settle on the same file.
  for (const char *name : {"A.RPF", "b.rpf", "X.rpf", "x.RPF", "新.RPF", "Sub/c.rpf"})
    testsupport::WriteFileBytes(dir.path() / "_Reports" / gbk::ToUtf8(name),
                                std::string("bytes of ") + name);
  const char *names[] = {"A.RPF",
                         "a.rpf",
                         "B.RPF",
                         "X.rpf",
                         "x.RPF",
                         "X.RPF",
                         "新.RPF",
                         "新.rpf",
                         "sub\\C.RPF",
                         "Sub/c.rpf",
                         "none.rpf",
                         "",
                         "..\\_Reports\\A.RPF"};
  for (const char *folder : {"\\_Reports", "\\_REPORTS\\", "\\none"}) {
    const fs::TFolderFiles files(root + folder);
    // The buffer starts filled and is reused for each name, so a miss that did not empty it would
    // show up as old bytes.
    std::string bytes = "left over";
    for (const char *name : names) {
      const std::optional<std::string> whole = fs::ReadFile(root + folder + "\\" + name);
      EXPECT_EQ(files.ReadInto(name, bytes), whole.has_value()) << folder << " " << name;
      EXPECT_EQ(bytes, whole.value_or(std::string())) << folder << " " << name;
    }
  }
}

TEST(Files, MaskMatching) {
  struct Case {
    const char *name;
    const char *mask;
    bool match;
  };
  // Matching goes by whole characters: the pair 0x90 0x5C is a single '?', and the 0x61 ending
  // 0xDD 0x61 is no letter 'a', so "?a" fails and its case is not folded. "*aa" on "aaa" needs a
  // retry: with the star empty, "aa" takes the first two letters and leaves one over, so the star
  // must take one letter. "*.*" asks for no dot, and an empty mask accepts the name.
  const Case cases[] = {
      {"aaa", "*aa", true},
      {"X.RPF", "*.rpf", true},
      {"x.rpfx", "*.rpf", false},
      {"abc", "*.*", true},
      {"abc", "a?c", true},
      {"a\x90\x5C"
       "c",
       "a?c", true},
      {"\xDD\x61", "?a", false},
      {"\xDD\x61", "\xDD\x41", false},
      {"报表.dbf", "报*.DBF", true},
      {"abc", "", true},
      {"", "*", true},
      {"ab", "a*b*c", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fs::MatchMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(AtomicFile, ReplacesOrLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("Task.ini"));
  fs::ReplaceFile(path, "old");
  chmod(dir.file("Task.ini").c_str(), 0640);

  {
    fs::AtomicFile file(path);
    file.Write("half of the new");
  } // dropped without Commit
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Task.ini")), "old");

  // A write that fails for real (the file-size limit) in a child process.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal would kill the child at the limit; ignored, it lets the write fail
    // with an error that ReplaceFile can turn into its exception. The limit of 8 bytes is far
    // below the 100 written.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      fs::ReplaceFile(path, std::string(100, 'n'));
    } catch (const rtl::Exception &e) {
      // Status 3 means the expected message, 4 another message, and 5 below that nothing was
      // thrown. _exit skips the exit handlers inherited from the parent.
      _exit(e.Message == "can not create file :" + path ? 3 : 4);
    }
    _exit(5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Task.ini")), "old");

  // Another spelling must replace the existing Task.ini, not add a second file, and the new
  // content keeps the mode 0640 set above.
  fs::ReplaceFile(fs::FromNative(dir.path().string()) + "\\TASK.INI", "new");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Task.ini")), "new");
  EXPECT_EQ(ModeOf(dir.file("Task.ini")), 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(Names(fs::ListDir(fs::FromNative(dir.path().string()))),
            std::vector<std::string>{"Task.ini"});

  EXPECT_THROW(fs::ReplaceFile(fs::FromNative(dir.file("no/such/x")), "x"), rtl::Exception);
  // The last step failing (a folder stands at the name) leaves nothing either.
  ASSERT_EQ(mkdir(dir.file("Sub").c_str(), 0755), 0);
  EXPECT_THROW(fs::ReplaceFile(fs::FromNative(dir.file("Sub")), "x"), rtl::Exception);
  EXPECT_EQ(Names(fs::ListDir(fs::FromNative(dir.path().string()))),
            (std::vector<std::string>{"Sub\\", "Task.ini"}));
}

TEST(TempFiles, PrivateAndUnique) {
  testsupport::TempDir dir;
  // The value is copied before unsetenv, after which the pointer serves only to tell whether the
  // variable was set. With it gone, TMPDIR decides where the private folder goes.
  const char *oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.path().c_str(), 1);
  // Another user's (here: a link's) claim on the name is not honoured.
  const std::string wanted = dir.file("corvane-" + std::to_string(geteuid()));
  ASSERT_EQ(symlink("/tmp", wanted.c_str()), 0);

  const std::string root = fs::ToNative(fs::PrivateTempDir());
  // The name is taken by a link, so another folder must be chosen whose name still begins with the
  // wanted one; rfind from position 0 tests for that prefix.
  EXPECT_NE(root, wanted);
  EXPECT_EQ(root.rfind(wanted, 0), 0u);
  EXPECT_EQ(ModeOf(root), 0700u);

  const std::string a = fs::MakeTempFolder("pkg");
  const std::string b = fs::MakeTempFolder("pkg");
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::DirectoryExists(a));
  const std::string f = fs::MakeTempFile("test", ".zip");
  EXPECT_EQ(f.substr(f.size() - 4), ".zip");
  EXPECT_EQ(fs::FileSize(f), 0);
  EXPECT_EQ(ModeOf(fs::ToNative(f)), 0600u);
  EXPECT_EQ(fs::ToNative(f).rfind(root + "/test", 0), 0u);
  EXPECT_TRUE(fs::DeleteTree(a));
  EXPECT_FALSE(fs::DirectoryExists(a));

  unsetenv("TMPDIR");
  if (oldRuntime)
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

// A second holder of a name's lock waits until the first lets go: the
// child marks the file just before its lock goes with it.
TEST(TempFiles, ANameLockMakesTheNextHolderWait) {
  const std::string marker = fs::MakeTempFile("lockmark");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    fs::TTempNameLock held("locktest");
    char byte = 1;
    // The byte is sent only once the lock is held, so the parent cannot get there first. During
    // the pause a lock that did not wait would let the parent see an empty marker, size 0, instead
    // of the 4 bytes of "done".
    if (write(ready[1], &byte, 1) != 1)
      _exit(2);
    usleep(200 * 1000);
    std::ofstream(fs::ToNative(marker)) << "done";
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  {
    fs::TTempNameLock mine("locktest");
    EXPECT_EQ(fs::FileSize(marker), 4) << "the lock was taken while the child held it";
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(ready[1]);
  fs::DeleteFile(marker);
}

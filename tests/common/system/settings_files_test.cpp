/*
 * Exercises settings kept as name=value lines, from a single file object up to the program's
 * shared settings. A settings object loads its file into a map, the map is edited, and Save
 * applies the edits to whatever the disk holds by then. The program-wide maps follow the same path
 * but are loaded on first use, saved together and also written at exit, so the order of calls
 * matters in their test. The remaining tests cover paths in settings, taking over an older file,
 * and replacing marked spans with placeholders that a map resolves.
 */
#include "common/system/settings_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "tests/support/temp_dir.h"

namespace {

struct SettingsDir {
  testsupport::TempDir dir;
  // Gives the backslash form that the tested functions take; checks made with std::filesystem go
  // through the native path of dir instead.
  std::string Path(const std::string &name) const {
    return fs::FromNative(dir.path().string()) + "\\" + name;
  }
};

TEST(SettingsFiles, ValuesRoundTripThroughTheFile) {
  SettingsDir d;
  const std::string path = d.Path("system.cfg");
  // Each value holds something a plain name=value line could lose: quotes, a line break, "=" and
  // ";", nothing at all, or spaces at both ends.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Taskdir", "C:\\任务\\"},
      {"caption", "税务 \"报表\""},
      {"lines", "one\r\ntwo"},
      {"formula", "a=b;c=\"d\""},
      {"empty", ""},
      {"loaddata.path", "  spaced  "},
  };
  {
    common::system::TSettingsFile file(path);
    // A file that does not exist loads as an empty map rather than as an error.
    EXPECT_EQ(file.Map().GetCount(), 0);
    for (const auto &[name, value] : values)
      file.Map().SetValue(name, value);
    EXPECT_TRUE(file.Save());
  }
  common::system::TSettingsFile again(path);
  EXPECT_EQ(again.Map().GetCount(), static_cast<int>(values.size()));
  // Looking up the upper-case form shows that names are found without regard to case.
  for (const auto &[name, value] : values)
    EXPECT_EQ(again.Map().ValueOf(gbk::UpperCase(name), "(missing)"), value) << name;
  // Filling the map from disk must not count as a change, or each program that merely reads would
  // rewrite the file.
  EXPECT_FALSE(again.Changed());
}

TEST(SettingsFiles, OnlyChangedKeysAreWrittenOverWhatIsOnDisk) {
  SettingsDir d;
  const std::string path = d.Path("option.cfg");
  common::SaveFileText("x=1\r\ny=2\r\nw=0", path);
  // Both objects load the same old content before either saves, so each one's view of the other's
  // keys is out of date.
  common::system::TSettingsFile first(path);
  common::system::TSettingsFile second(path);
  first.Map().SetValue("x", "10");
  first.Map().SetValue("w", "first");
  second.Map().SetValue("z", "3");
  second.Map().TakeValue("y");
  second.Map().SetValue("W", "second");
  EXPECT_TRUE(first.Save());
  EXPECT_TRUE(second.Save());
  // The first save leaves w=first, x=10 and y=2 on disk. The second removes y, adds z and replaces
  // w, but keeps x=10 although its own map still had x=1, because it never touched x. The key
  // keeps the spelling "w" from the file even though it was set as "W".
  EXPECT_EQ(common::LoadFileText(path), "w=second\r\nx=10\r\nz=3");
  // After saving, each map holds the merged file.
  EXPECT_EQ(second.Map().ValueOf("x"), "10");
  EXPECT_FALSE(second.Changed());
}

TEST(SettingsFiles, UnchangedFilesAreLeftAsTheyAre) {
  SettingsDir d;
  const std::string path = d.Path("system.cfg");
  common::SaveFileText("B=2\r\na=1\r\na=3", path);
  {
    common::system::TSettingsFile file(path);
    // When a name occurs twice, the later line counts.
    EXPECT_EQ(file.Map().ValueOf("a"), "3");
    file.Map().SetValue("B", "2"); // the same value: no change
    EXPECT_FALSE(file.Changed());
    // With nothing changed, Save reports success without rewriting, so the order of the lines and
    // the double entry survive.
    EXPECT_TRUE(file.Save());
  }
  EXPECT_EQ(common::LoadFileText(path), "B=2\r\na=1\r\na=3");
  {
    common::system::TSettingsFile file(path);
    // One real change causes a full rewrite: names come out sorted without regard to case, and the
    // double "a" shrinks to the value that counted.
    file.Map().SetValue("c", "4");
    EXPECT_TRUE(file.Save());
  }
  EXPECT_EQ(common::LoadFileText(path), "a=3\r\nB=2\r\nc=4");

  // An option file that does not exist stays away unless something is set.
  const std::string option = d.Path("option.cfg");
  {
    common::system::TSettingsFile file(option, true);
    // The fallback value is just returned; it is not entered in the map, so the save that follows
    // has nothing to write.
    EXPECT_EQ(file.Map().ValueOf("proxy.port", "80"), "80");
    EXPECT_TRUE(file.Save());
  }
  EXPECT_FALSE(std::filesystem::exists(d.dir.path() / "option.cfg"));
}

TEST(SettingsFiles, AFileThatCannotBeWrittenKeepsItsContent) {
  SettingsDir d;
  // The folder "gone" is never created, so the file cannot be opened for writing.
  const std::string path = d.Path("gone\\system.cfg");
  common::system::TSettingsFile file(path);
  file.Map().SetValue("a", "1");
  EXPECT_FALSE(file.Save());
  // The change stays pending after a failed save, so a later attempt can still write it.
  EXPECT_TRUE(file.Changed());
}

// The program's own option.cfg (beside the test program): read on first use,
// written at the end only when changed, merged over what another program
// wrote meanwhile, and read afresh after a save.
TEST(SettingsFiles, ProgramSettingsAreReadOnFirstUseAndMergedAtTheEnd) {
  const std::string path = common::system::GetOptionConfigPath();
  const std::filesystem::path native = fs::ToNative(path);
  // A file left by an earlier run would be loaded on first use and spoil the default expected
  // below.
  std::filesystem::remove(native);
  struct Cleanup {
    std::filesystem::path file;
    // Runs however the test function is left, so the settings file does not reach later tests.
    ~Cleanup() { std::filesystem::remove(file); }
  } cleanup{native};

  EXPECT_EQ(common::system::GetOptionConfig().ValueOf("proxy.port", "80"), "80");
  common::system::SaveSettingsFiles();
  EXPECT_FALSE(std::filesystem::exists(native));

  common::system::GetOptionConfig().SetValue("proxy.port", "8080");
  // The map was loaded before this write and knows nothing of server.url; the save must read the
  // disk again to keep it.
  common::SaveFileText("server.url=http://a", path); // another program ended meanwhile
  common::system::SaveSettingsFiles();
  EXPECT_EQ(common::LoadFileText(path), "proxy.port=8080\r\nserver.url=http://a");

  common::SaveFileText("proxy.port=9", path);
  // The value 9 rather than 8080 shows that the map kept from before the save is no longer used.
  EXPECT_EQ(common::system::GetOptionConfig().ValueOf("proxy.port"), "9");

  // A program that ends without saving still writes its change at exit.
  EXPECT_EXIT(
      {
        common::system::GetOptionConfig().SetValue("submit.mode", "1");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The change was made in the child process of the exit check, so it can reach this process only
  // through the file.
  EXPECT_EQ(common::LoadFileText(path), "proxy.port=9\r\nsubmit.mode=1");
  common::system::SaveSettingsFiles();
}

TEST(SettingsFiles, PathSettingsResolveAgainstTheProgramFolder) {
  const std::string program = common::system::GetProgramDir();
  ASSERT_TRUE(program.ends_with("\\"));
  // The trailing backslash has to go first: from "C:\app\bin\" the path part would be the same
  // folder again, while "C:\app\bin" gives "C:\app\". The result ends with a backslash, so names
  // can be appended directly.
  const std::string parent = common::ExtractFilePath(common::ExcludeTrailingBackslash(program));
  struct Case {
    std::string value, expected;
  };
  // An empty value means the program folder itself. A single leading backslash is also taken from
  // that folder, not from the root of the drive, while a path with a drive letter stays as it is.
  const std::vector<Case> cases = {
      {"%DESKTOP%\\out", common::system::GetDesktopDirNoSlash() + "\\out"},
      {"..\\data", parent + "data"},
      {"", program},
      {"help\\a.chm", program + "help\\a.chm"},
      {"\\x", program + "x"},
      {"D:\\报表", "D:\\报表"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(common::system::ResolveSettingPath(c.value), c.expected) << c.value;
  // The files themselves are the user's, not the program folder's.
  EXPECT_EQ(common::system::GetSystemConfigPath(), common::system::UserConfigDir() + "system.cfg");
  EXPECT_EQ(common::system::GetOptionConfigPath(), common::system::UserConfigDir() + "option.cfg");
  for (const char *name : {"submit.ini", "serverconnect.sys"})
    EXPECT_EQ(common::system::UserSettingsFile(name), common::system::UserConfigDir() + name);
}

// A file an older installation left beside the program is taken over once:
// afterwards only the user's copy counts, and the old one stays as it was.
TEST(SettingsFiles, AFileBesideTheProgramIsTakenOverOnce) {
  SettingsDir d;
  const std::string program = d.Path("program\\system.cfg");
  const std::string user = d.Path("user\\corvane\\system.cfg");
  // With neither file present the user's path is still returned and its folder is created, so a
  // later save can write there, but no empty file appears.
  EXPECT_EQ(common::system::AdoptProgramFile(program, user), user);
  EXPECT_FALSE(std::filesystem::exists(fs::ToNative(user)));
  EXPECT_TRUE(std::filesystem::is_directory(d.dir.path() / "user" / "corvane"));

  std::filesystem::create_directories(d.dir.path() / "program");
  common::SaveFileText("Menu=FullMenu", program);
  common::system::AdoptProgramFile(program, user);
  {
    common::system::TSettingsFile file(user);
    EXPECT_EQ(file.Map().ValueOf("Menu"), "FullMenu");
    file.Map().SetValue("Menu", "SimpleMenu");
    EXPECT_TRUE(file.Save());
  }
  common::SaveFileText("Menu=StandardMenu", program);
  // The user's copy exists by now, so the newer text beside the program must not replace it.
  common::system::AdoptProgramFile(program, user);
  EXPECT_EQ(common::LoadFileText(user), "Menu=SimpleMenu");
  EXPECT_EQ(common::LoadFileText(program), "Menu=StandardMenu");
}

TEST(SettingsFiles, MarkedSpansBecomeNumberedPlaceholders) {
  struct Case {
    std::string start, end, text, result;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // Numbers count from 0 in order of appearance. A nested start mark is matched with its own end,
  // so the outer span becomes a single entry, and a span without an end stays as plain text. Equal
  // marks pair up in turn. The start mark must match in case but the end mark need not: "[A1b]"
  // stays, "[a2B]" yields "2".
  const std::vector<Case> cases = {
      {"<#=", "#>", "a<#=x#>b<#=y#>c", "a<@0@>b<@1@>c", {{"<@0@>", "x"}, {"<@1@>", "y"}}},
      {"<#=", "#>", "<#=a<#=b#>c#>", "<@0@>", {{"<@0@>", "a<#=b#>c"}}},
      {"<#=", "#>", "a<#=x#>b<#=open", "a<@0@>b<#=open", {{"<@0@>", "x"}}},
      {"|", "|", "p|q|r|s|t", "p<@0@>r<@1@>t", {{"<@0@>", "q"}, {"<@1@>", "s"}}},
      {"[a", "b]", "x[A1b]y[a2B]", "x[A1b]y<@0@>", {{"<@0@>", "2"}}},
      {"<#=", "#>", "none here", "none here", {}},
  };
  for (const auto &c : cases) {
    common::TStringMap map;
    std::string result;
    common::system::ExtractMarkedSpans(c.start, c.end, c.text, result, map);
    EXPECT_EQ(result, c.result) << c.text;
    ASSERT_EQ(map.GetCount(), static_cast<int>(c.entries.size())) << c.text;
    for (const auto &[key, value] : c.entries)
      EXPECT_EQ(map.ValueOf(key), value) << c.text;
  }
  // One map for several texts numbers on.
  common::TStringMap map;
  std::string r1, r2;
  common::system::ExtractMarkedSpans("{", "}", "{a}", r1, map);
  common::system::ExtractMarkedSpans("{", "}", "{b}", r2, map);
  // Starting again at 0 would give both texts the same key, and one of the two spans could no
  // longer be looked up.
  EXPECT_EQ(r2, "<@1@>");
}

} // namespace

#include "platform/win/registry.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using win::TRegistry;

class Settings : public ::testing::Test {
protected:
  void SetUp() override { win::SetSettingsFolder(folder()); }
  void TearDown() override { win::SetSettingsFolder(""); }
  std::string folder() const { return dir.file("config"); }
  // Forget what this process cached, so the next read parses the file.
  void Reload() const { win::SetSettingsFolder(folder()); }

  testsupport::TempDir dir;
};

TEST_F(Settings, ReadingNeverCreatesAnything) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("Software\\Corvane\\Quillmark\\", false));
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_EQ(reg.ReadString("installpath"), "");
  EXPECT_FALSE(reg.ValueExists("installpath"));
  EXPECT_TRUE(reg.GetKeyNames().empty());
  EXPECT_THROW(reg.ReadInteger("n"), win::ERegistryException);
  EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(Settings, ValuesRoundTripThroughTheFile) {
  // Second bytes '\' and '|', a quote, a line break, a zero byte.
  const std::string text = "C:\\怽\\貄\"x\"\r\nline2";
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Corvane\\Quillmark\\", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Corvane\\Quillmark");
    reg.WriteString("ExeName", text);
    reg.WriteString("", "default");
    reg.WriteInteger("Count", -2);
    reg.WriteBool("Flag", true);
    reg.WriteBinaryData("Blob", bytes);
    reg.WriteString("EXENAME", text + "!"); // same value, other case
    ASSERT_TRUE(reg.OpenKey("MailParam", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Corvane\\Quillmark\\MailParam");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Corvane\\报表", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Corvane\\abc", true));
  }
  Reload();
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\corvane\\QUILLMARK", false));
  EXPECT_EQ(reg.ReadString("exename"), text + "!");
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadInteger("count"), -2);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_EQ(reg.ReadBinaryData("Blob"), bytes);
  EXPECT_EQ(reg.GetValueNames(),
            (std::vector<std::string>{"ExeName", "", "Count", "Flag", "Blob"}));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"MailParam"});
  EXPECT_THROW(reg.ReadInteger("ExeName"), win::ERegistryException);
  try {
    reg.ReadString("Count");
    ADD_FAILURE();
  } catch (const win::ERegistryException &e) {
    EXPECT_EQ(e.Message, "Invalid data type for 'Count'");
  }
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvane", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"abc", "Quillmark", "报表"}));

  // The scopes are apart.
  TRegistry user;
  EXPECT_FALSE(user.KeyExists("Software\\Corvane"));
}

TEST_F(Settings, DeletingValuesAndKeys) {
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
  reg.WriteString("v", "1");
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  reg.WriteString("w", "2");
  EXPECT_TRUE(reg.DeleteValue("W"));
  EXPECT_FALSE(reg.DeleteValue("W"));
  EXPECT_FALSE(reg.DeleteKey("none"));
  EXPECT_TRUE(reg.DeleteKey("b")); // with C below it
  EXPECT_FALSE(reg.KeyExists("B\\C"));
  EXPECT_TRUE(reg.KeyExists("\\a"));

  // A key deleted behind an open TRegistry is not brought back by a write.
  TRegistry other(HKEY_CURRENT_USER);
  ASSERT_TRUE(other.DeleteKey("\\A"));
  EXPECT_THROW(reg.WriteString("x", "y"), win::ERegistryException);
  EXPECT_FALSE(reg.KeyExists("\\A"));
  // Names that would not survive the file are refused.
  EXPECT_FALSE(reg.OpenKey("\\bad\nname", true));
  EXPECT_FALSE(reg.OpenKey("\\cut\xB1", true));
}

TEST_F(Settings, AListOfSubkeysIsRewrittenInOneChange) {
  namespace store = win::store;
  using Values = std::vector<std::pair<std::string, win::RegValue>>;
  const win::RegValue one{win::RegDataType::String, "1", 0};
  ASSERT_TRUE(store::CreateKey(HKEY_LOCAL_MACHINE, "L\\Old\\Deep"));
  ASSERT_TRUE(store::CreateKey(HKEY_LOCAL_MACHINE, "L\\Gone"));
  ASSERT_TRUE(
      store::RewriteSubKeys(HKEY_LOCAL_MACHINE, "L", [&](std::vector<win::RegSubKey> &list) {
        EXPECT_EQ(list.size(), 2u);
        list = {{"Old", Values{{"v", one}}}, {"New", Values{{"w", one}}}};
        return true;
      }));
  Reload();
  const std::vector<win::RegSubKey> read = store::ReadSubKeys(HKEY_LOCAL_MACHINE, "L");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Name, "New");
  EXPECT_EQ(read[1].Name, "Old");
  EXPECT_EQ(read[1].Values.at(0).second.data, "1");
  EXPECT_TRUE(store::KeyExists(HKEY_LOCAL_MACHINE, "L\\Old\\Deep")); // a kept subkey keeps its own
  EXPECT_FALSE(store::KeyExists(HKEY_LOCAL_MACHINE, "L\\Gone"));
  // A refused change or a name that cannot be stored changes nothing.
  EXPECT_FALSE(
      store::RewriteSubKeys(HKEY_LOCAL_MACHINE, "L", [](std::vector<win::RegSubKey> &list) {
        list.clear();
        return false;
      }));
  EXPECT_FALSE(
      store::RewriteSubKeys(HKEY_LOCAL_MACHINE, "L", [](std::vector<win::RegSubKey> &list) {
        list = {{"bad\nname", {}}};
        return true;
      }));
  EXPECT_EQ(store::ReadSubKeys(HKEY_LOCAL_MACHINE, "L").size(), 2u);
}

TEST_F(Settings, ReadsTheFileFormAndSkipsDamage) {
  testsupport::WriteFileBytes(folder() + "/machine.reg", "REGEDIT4\n"
                                                         "\n"
                                                         "[Software\\Corvane\\Quillmark]\r\n"
                                                         "\"installpath\"=\"C:\\\\Prog\\\\\"\n"
                                                         "garbage line\n"
                                                         "\"n\"=dword:0000000A\n"
                                                         "\"bad\"=dword:xyz\n"
                                                         "\"b\"=hex:00,ff\n"
                                                         "@=\"d\\x01\"\n"
                                                         "[SOFTWARE\\corvane\\TaskLists\\{1}]\n");
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Corvane\\Quillmark", false));
  EXPECT_EQ(reg.ReadString("installpath"), "C:\\Prog\\");
  EXPECT_EQ(reg.ReadInteger("n"), 10);
  EXPECT_FALSE(reg.ValueExists("bad"));
  EXPECT_EQ(reg.ReadBinaryData("b"), std::string("\0\xff", 2));
  EXPECT_EQ(reg.ReadString(""), "d\x01");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvane", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Quillmark", "TaskLists"}));
}

TEST_F(Settings, FolderNamesOutsideGbkWork) {
  // A home folder may hold characters GBK cannot spell (here Hangul).
  const std::string hangul = dir.file(reinterpret_cast<const char *>(u8"설정"));
  win::SetSettingsFolder(hangul);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Corvane", true));
    reg.WriteString("k", "v");
  }
  win::SetSettingsFolder(hangul); // drop the cache
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Corvane", false));
  EXPECT_EQ(reg.ReadString("k"), "v");
  EXPECT_TRUE(std::filesystem::exists(hangul + "/user.reg"));
}

TEST_F(Settings, AFileThatCannotBeReadIsNeverRewritten) {
  // Here a link that loops; an unreadable file must not be replaced by a
  // tree that holds only the new value.
  std::filesystem::create_directories(folder());
  ASSERT_EQ(symlink("user.reg", (folder() + "/user.reg").c_str()), 0);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software", true));
  EXPECT_TRUE(std::filesystem::is_symlink(folder() + "/user.reg"));
}

TEST(SettingsFolder, DefaultIsAbsoluteEvenWithoutHome) {
  const char *oldHome = std::getenv("HOME");
  const char *oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string home = oldHome ? oldHome : "", config = oldConfig ? oldConfig : "";
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  win::SetSettingsFolder("");
  EXPECT_EQ(win::SettingsFolder().substr(0, 1), "/");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(win::SettingsFolder(), "/cfg/corvane");
  if (oldHome)
    setenv("HOME", home.c_str(), 1);
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Settings, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kKeys = 25;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      char c;
      close(go[1]);
      if (read(go[0], &c, 1) != 0) // wait until the parent lets both go
        _exit(2);
      try {
        for (int i = 0; i < kKeys; ++i) {
          TRegistry reg(HKEY_LOCAL_MACHINE);
          if (!reg.OpenKey("Tasks\\P" + std::to_string(p) + "\\K" + std::to_string(i), true))
            _exit(3);
          reg.WriteInteger("n", i);
        }
      } catch (...) {
        _exit(4);
      }
      _exit(0);
    }
  }
  close(go[0]);
  close(go[1]); // both start now
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Reload();
  TRegistry reg(HKEY_LOCAL_MACHINE);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kKeys; ++i) {
      ASSERT_TRUE(reg.OpenKey("\\Tasks\\P" + std::to_string(p) + "\\K" + std::to_string(i), false))
          << p << ' ' << i;
      EXPECT_EQ(reg.ReadInteger("n"), i);
    }
}

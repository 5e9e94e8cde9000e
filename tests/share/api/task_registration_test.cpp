/*
 * Moves a task's registration and own unit data between TRegisterInfo and text files, and compares
 * the files byte for byte. Two forms are covered: ini files, whose unrelated lines must survive a
 * save, and a plain key=value text that is written whole. The tests share a fixture with a
 * temporary directory; they usually write a starting file, load it, change members and save again.
 * Line ends, key order and the spelling of keys are therefore part of what is checked.
 */
#include "taskmodel/task/task_registration.h"

#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

using taskmodel::TRegisterInfo;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The framework makes a new fixture object for each test, so no test sees the files of another.
class TaskRegistration : public ::testing::Test {
protected:
  // The class under test gets paths with backslashes, while Bytes and Write go to the disk
  // directly. So "sub\\task.ini" here and "sub/task.ini" there name the same file.
  std::string Path(const std::string &name) const {
    return fs::FromNative(dir.path().string()) + "\\" + name;
  }
  std::string Bytes(const std::string &name) const { return ReadFileBytes(dir.path() / name); }
  void Write(const std::string &name, const std::string &bytes) {
    WriteFileBytes(dir.path() / name, bytes);
  }

  testsupport::TempDir dir;
};

TEST_F(TaskRegistration, AMissingIdentityIsFilledWithThreeNewGuidsAndWritten) {
  TRegisterInfo reg;
  // Set before loading to show that a missing file leaves the members as they were: the file
  // written below holds PassWordNeeded=1.
  reg.PassWordNeeded = true;
  reg.LoadFromFiles(Path("sub\\task.ini"), Path("sub\\Userinfo.ini"));
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  for (const std::string *id : {&reg.Guid, &reg.MainVersion, &reg.SecondVersion})
    EXPECT_TRUE(std::regex_match(*id, guid)) << *id;
  EXPECT_NE(reg.Guid, reg.MainVersion);
  EXPECT_NE(reg.MainVersion, reg.SecondVersion);
  EXPECT_EQ(Bytes("sub/task.ini"), "[任务注册信息]\r\nGuid=" + reg.Guid + "\r\nMainVersion=" +
                                       reg.MainVersion + "\r\nSecondVersion=" + reg.SecondVersion +
                                       "\r\nCompatibleGuidList=\r\nRegisterType=0\r\nuserlist=\r\n"
                                       "IsInherited=0\r\nPassWordNeeded=1\r\nAllowEmptyData=1\r\n"
                                       "BaseUserCondition=\r\n");
  // Only the registration is created by loading; a missing own unit file stays missing.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub" / "Userinfo.ini"));
}

// A file as the design program writes it reads and writes back to the same
// bytes, other sections and keys kept.
TEST_F(TaskRegistration, TheSectionReadsAndWritesBackByteForByte) {
  const std::string file = "[其他]\r\nA=1\r\n[任务注册信息]\r\nGuid={G}\r\nMainVersion={M}\r\n"
                           "SecondVersion={S}\r\nCompatibleGuidList={C1},{C2}\r\nRegisterType=1\r\n"
                           "userlist=PC1,,PC3\r\nIsInherited=1\r\nPassWordNeeded=0\r\n"
                           "AllowEmptyData=0\r\nBaseUserCondition=LEFT(USERID,2)=\"11\"\r\n"
                           "Extra=x\r\n";
  Write("task.ini", file);
  TRegisterInfo reg;
  reg.LoadFromFiles(Path("task.ini"), Path("Userinfo.ini"));
  EXPECT_EQ(reg.Guid, "{G}");
  EXPECT_EQ(reg.CompatibleGuidList.Count(), 2);
  EXPECT_EQ(reg.RegisterType, 1);
  // The empty entry between the two commas counts, so PC1,,PC3 gives three items and later ones
  // keep their positions.
  ASSERT_EQ(reg.UserList.Count(), 3);
  EXPECT_EQ(reg.UserList[1], "");
  EXPECT_TRUE(reg.IsInherited);
  EXPECT_FALSE(reg.AllowEmptyData);
  EXPECT_EQ(reg.BaseUserCondition.zzexp, "LEFT(USERID,2)=\"11\"");
  EXPECT_EQ(Bytes("task.ini"), file);

  // A comma closes an item, and the text after the last comma counts only if it is not empty. So
  // "A," is one item, ",A" is two, and "A,,B," is three: A, an empty one and B.
  struct Case {
    const char *value;
    int items;
  } cases[] = {{"A,", 1}, {",A", 2}, {"", 0}, {"A,,B,", 3}};
  for (const Case &c : cases) {
    Write("list.ini", std::string("[任务注册信息]\r\nuserlist=") + c.value + "\r\n");
    reg.LoadRegistration(Path("list.ini"));
    EXPECT_EQ(reg.UserList.Count(), c.items) << c.value;
  }
}

TEST_F(TaskRegistration, TheOwnUnitFileKeepsItsOtherLinesAndTheSameUnitFlag) {
  Write("Userinfo.ini", "USERID=110\r\nupid=--\r\nUserName=本单位\r\nLinkedDataset=main\r\n"
                        "SameBBH=true\r\nNSRSBH=9111\r\n");
  TRegisterInfo reg;
  reg.NSRSBH = "keep";
  reg.LoadOwnUnit(Path("Userinfo.ini"));
  EXPECT_EQ(reg.UserId, "110");
  EXPECT_EQ(reg.UpId, "--");
  EXPECT_EQ(reg.TYSHXYDM, "");
  EXPECT_EQ(reg.NSRSBH, "9111");
  // Saving an emptied value removes its line, whereas a value the file lacked is added at the end.
  // The key USERID is found despite its case and comes out as UserId.
  reg.UpId.clear();
  reg.TYSHXYDM = "91110000100000000X";
  reg.SaveOwnUnit(Path("Userinfo.ini"));
  EXPECT_EQ(Bytes("Userinfo.ini"),
            "UserId=110\r\nUserName=本单位\r\nLinkedDataset=main\r\n"
            "SameBBH=true\r\nNSRSBH=9111\r\nTYSHXYDM=91110000100000000X\r\n");
  // Only "true" is true: another spelling is rewritten as "false".
  Write("Set.ini", "SameBBH=TRUE\r\n");
  // The last argument is the answer for a missing file, as the next check shows. Here the line
  // exists, so its value decides, although the default is true.
  EXPECT_FALSE(taskmodel::ReadBoolValue(Path("Set.ini"), "SameBBH", true));
  EXPECT_TRUE(taskmodel::ReadBoolValue(Path("None.ini"), "SameBBH", true));
  reg.SaveOwnUnit(Path("Set.ini"));
  EXPECT_NE(Bytes("Set.ini").find("SameBBH=false\r\n"), std::string::npos);

  // A missing file leaves the own unit as it was.
  taskmodel::TUserInfo info{"u", "i", "n", "t", "s"};
  taskmodel::ReadUserInfoFile(Path("None.ini"), info);
  EXPECT_EQ(info.UserId, "i");
  reg.ClearOwnUnit();
  EXPECT_EQ(reg.UserId + reg.UserName + reg.TYSHXYDM, "");
  // Clearing the own unit does not touch this member, which still holds what was read from the
  // file.
  EXPECT_EQ(reg.NSRSBH, "9111");
}

TEST_F(TaskRegistration, TheKeyValueFormQuotesWhatWouldBreakItsLines) {
  TRegisterInfo reg;
  reg.Guid = "{G}";
  reg.MainVersion = "1";
  reg.RegisterType = 1;
  reg.RegUser = "管理员";
  reg.PassWordNeeded = true;
  // The second text contains a line break that, written plainly, would end its line and turn the
  // rest into a line of its own. Equality after loading shows that it was quoted and restored.
  reg.BaseUserCondition = {"A=\"1\"", "两行\r\n说明"};
  reg.SaveRegistrationText(Path("reg.txt"));
  const std::string bytes = Bytes("reg.txt");
  TRegisterInfo back;
  back.LoadRegistrationText(Path("reg.txt"));
  EXPECT_EQ(back.Guid, "{G}");
  EXPECT_EQ(back.SecondVersion, "");
  EXPECT_EQ(back.RegisterType, 1);
  EXPECT_EQ(back.RegUser, "管理员");
  EXPECT_TRUE(back.PassWordNeeded);
  EXPECT_EQ(back.BaseUserCondition, reg.BaseUserCondition);
  back.SaveRegistrationText(Path("reg.txt"));
  EXPECT_EQ(Bytes("reg.txt"), bytes);
  // 43 bytes reach just into the fourth line: 10 for the guid line, 16 for majorVersion, 15 for
  // the empty minorVersion, and "re".
  EXPECT_EQ(bytes.substr(0, 43), "guid={G}\r\nmajorVersion=1\r\nminorVersion=\r\nre");
  // Lines are separated, not ended, by CR LF, so the last one has no line end.
  EXPECT_NE(bytes.back(), '\n');

  // An unknown register type reads as a summary unit and is saved as "9".
  Write("odd.txt", "registerType=5\r\npassWordNeeded=TRUE");
  back.LoadRegistrationText(Path("odd.txt"));
  EXPECT_EQ(back.RegisterType, 0);
  EXPECT_TRUE(back.PassWordNeeded);
  back.SaveRegistrationText(Path("odd.txt"));
  EXPECT_NE(Bytes("odd.txt").find("registerType=9\r\n"), std::string::npos);

  reg.UpId = "--";
  reg.UserId = "110";
  reg.TYSHXYDM = "T";
  reg.SaveOwnUnitText(Path("unit.txt"));
  EXPECT_EQ(Bytes("unit.txt"), "upId=--\r\nuserId=110\r\nuserName=\r\nTYSHXYDM=T\r\nNSRSBH=");
  back.TYSHXYDM = "x";
  back.LoadOwnUnitText(Path("unit.txt"));
  EXPECT_EQ(back.UserId, "110");
  EXPECT_EQ(back.TYSHXYDM, "");
}

} // namespace

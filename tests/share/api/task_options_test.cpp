/*
 * Checks TTaskOptions, which reads a text of key=value entries into members with Apply and writes
 * it again with Build. The rule behind most tests is that Build rewrites only entries whose
 * members changed since the reading: the others keep their exact spelling, unknown keys stay, and
 * newly set keys go to the end. An object that never saw Apply counts as a new task and writes
 * every key. The login and the tax type tag are stored enciphered, so their tests also depend on
 * the key set for the whole process.
 */
#include "taskmodel/task/task_options.h"

#include <gtest/gtest.h>

#include "common/crypto/des_cipher.h"
#include "common/text/name_value_text.h"
#include "platform/rtl/exception.h"

namespace taskmodel {
namespace {

// Collects the keys of an option text in their order. ReadEntryValue reports where a value ends,
// so a semicolon inside quotes does not start a new entry. In "a=1;b=2" the first value ends at 3
// and the next key starts at 4. Each entry must contain an equal sign.
std::vector<std::string> NamesOf(const std::string &text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eq = text.find('=', pos);
    names.push_back(text.substr(pos, eq - pos));
    std::size_t end;
    common::ReadEntryValue(text, eq + 1, ";", end);
    pos = end + 1;
  }
  return names;
}

TEST(TaskOptions, MissingKeysGiveTheDefaults) {
  TTaskOptions o;
  // Reading an empty text is not the same as reading none: it marks all keys as missing, and some
  // members then get other values than in a new object.
  o.Apply("");
  EXPECT_EQ(o.AutoSaveInterval, 0);
  EXPECT_TRUE(o.NeedBalanceInBalance);
  EXPECT_TRUE(o.UseColorPlanColor);
  EXPECT_EQ(o.DbVersion, 1);
  EXPECT_EQ(o.Option.BalanceDegree, 0);
  EXPECT_EQ(o.Option.UpLoadOption, 1);
  EXPECT_FALSE(o.Option.CheckUserName);
  EXPECT_TRUE(o.Option.DeleteHzWhenSubmit);
  EXPECT_TRUE(o.Option.PlanarHjAsXiaoJi);
  EXPECT_TRUE(o.Option.CheckXxbEmpty);
  EXPECT_TRUE(o.Option.IsShowAuditExpInList);
  EXPECT_EQ(o.Option.UserIdLen, 18);
  EXPECT_EQ(o.Option.DefaultType, 0);
  EXPECT_FALSE(o.IsPasswordNeeded());
  EXPECT_EQ(o.TaxTypeTag, "");
  // Read and written unchanged: nothing is added.
  EXPECT_EQ(o.Build(), "");
}

TEST(TaskOptions, NewTaskWritesEveryKeyInOrder) {
  TTaskOptions o;
  const std::string text = o.Build();
  EXPECT_EQ(text.find('\0'), std::string::npos); // no type letter yet is no zero byte
  const std::vector<std::string> names = NamesOf(text);
  // The number and the positions are fixed here, so adding or moving a key means changing these
  // checks too.
  ASSERT_EQ(names.size(), 56u);
  EXPECT_EQ(names.front(), "Adjuststr");
  EXPECT_EQ(names[9], "pinfo");
  EXPECT_EQ(names[47], "auditHash");
  EXPECT_EQ(names.back(), "cellvisible.hz");
  EXPECT_EQ(common::FetchParamValue(text, "useColorPlanColor"), "true");
  EXPECT_EQ(common::FetchParamValue(text, "MarginDistributeMethod"), "mdEqual");
  EXPECT_EQ(common::FetchParamValue(text, "DefaultType"), "");
  // What a new task wrote reads back to the same members.
  TTaskOptions back;
  back.Apply(text);
  EXPECT_EQ(back.Build(), text);
  // A new task starts with 0, 2 and true here, whereas a text without these keys gives 1, 0 and
  // false. The values must therefore be written out to survive a reading.
  EXPECT_EQ(back.Option.UpLoadOption, 0);
  EXPECT_EQ(back.Option.BalanceDegree, 2);
  EXPECT_TRUE(back.Option.CheckUserName);
}

// One text, a condition on the members it gives, and a label that is shown when the case fails.
struct OddCase {
  const char *text;
  std::function<bool(const TTaskOptions &)> holds;
  const char *what;
};

TEST(TaskOptions, OddValuesReadByTheirRules) {
  // Keys differ in how they read a truth value. useColorPlanColor takes true in any case,
  // InProtect only the exact lower-case word, and for PlanarHjAsXiaoJi even TRUE is false while an
  // empty value is true. Numbers with a fraction round half to even, so 2.5 gives 2 and 3.5 gives
  // 4, but DbVersion falls back to 1 for 3.0. AutoSaveInterval is a step and not a time: 6 means
  // 30 minutes, and 99 is out of range and means 0. IsShowAuditExpInList follows the detail option
  // unless it has an entry of its own.
  const OddCase cases[] = {
      {"NeedBalanceInBalance=false;useColorPlanColor=",
       [](auto &o) { return !o.NeedBalanceInBalance && o.UseColorPlanColor; }, "empty colour"},
      {"useColorPlanColor=True", [](auto &o) { return o.UseColorPlanColor; }, "any case"},
      {"useColorPlanColor=yes", [](auto &o) { return !o.UseColorPlanColor; }, "other text"},
      {"PlanarHjAsXiaoJi=TRUE", [](auto &o) { return !o.Option.PlanarHjAsXiaoJi; }, "upper"},
      {"PlanarHjAsXiaoJi=", [](auto &o) { return o.Option.PlanarHjAsXiaoJi; }, "empty"},
      {"InProtect=TRUE", [](auto &o) { return !o.InProtect; }, "exact true"},
      {"isSubmitCheckHzUserAudit=tRuE", [](auto &o) { return o.SubmitCheckTotalUnits; }, "case"},
      {"DeleteHzWhenSubmit=", [](auto &o) { return o.Option.DeleteHzWhenSubmit; }, "empty"},
      {"DeleteHzWhenSubmit=no", [](auto &o) { return !o.Option.DeleteHzWhenSubmit; }, "no"},
      {"AutoSaveInterval=2.5", [](auto &o) { return o.AutoSaveInterval == 2; }, "half even"},
      {"AutoSaveInterval=3.5", [](auto &o) { return o.AutoSaveInterval == 4; }, "half even"},
      {"AutoSaveInterval=abc", [](auto &o) { return o.AutoSaveInterval == 0; }, "no number"},
      {"AutoSaveInterval=99", [](auto &o) { return o.AutoSaveMinutes() == 0; }, "off range"},
      {"AutoSaveInterval=6", [](auto &o) { return o.AutoSaveMinutes() == 30; }, "minutes"},
      {"UpLoadOption=x", [](auto &o) { return o.Option.UpLoadOption == 1; }, "no number"},
      {"UpLoadOption=2.5", [](auto &o) { return o.Option.UpLoadOption == 2; }, "half even"},
      {"DbVersion=3.0", [](auto &o) { return o.DbVersion == 1; }, "no integer"},
      {"DbVersion=7", [](auto &o) { return o.DbVersion == 7; }, "integer"},
      {"BalanceDegree=1.5", [](auto &o) { return o.Option.BalanceDegree == 2; }, "half even"},
      {"MarginDistributeMethod=mdProportional",
       [](auto &o) { return o.MarginMethod == mdProportional; }, "proportional"},
      {"TaskOption.IsShowAuditExpInDetail=true",
       [](auto &o) { return o.Option.IsShowAuditExpInDetail && o.Option.IsShowAuditExpInList; },
       "list follows detail"},
      {"TaskOption.IsShowAuditExpInDetail=false",
       [](auto &o) { return !o.Option.IsShowAuditExpInDetail && !o.Option.IsShowAuditExpInList; },
       "list follows detail"},
      {"TaskOption.IsShowAuditExpInDetail=false;TaskOption.IsShowAuditExpInList=TRUE",
       [](auto &o) { return o.Option.IsShowAuditExpInList; }, "list of its own"},
      {"TaskOption.CheckXxbEmpty=FALSE", [](auto &o) { return !o.Option.CheckXxbEmpty; }, ""},
      {"promtDataChanged=TRUE", [](auto &o) { return o.Option.PromptDataChanged; }, "any case"},
      {"useridlen=0", [](auto &o) { return o.Option.UserIdLen == 18; }, "zero"},
      {"useridlen=", [](auto &o) { return o.Option.UserIdLen == 18; }, "empty"},
      {"useridlen=12", [](auto &o) { return o.Option.UnitCodeWidth() == 12; }, "width"},
      {"DefaultType=NX;DefaultLen=300;defaultDec=2",
       [](auto &o) {
         // Only the first letter of NX is taken. The length keeps one byte, so 300 becomes 300 -
         // 256 = 44.
         return o.Option.DefaultType == 'N' && o.Option.DefaultLen == 44 &&
                o.Option.DefaultDec == 2;
       },
       "cell defaults"},
      {"TAXTYPETAG=ZZ12", [](auto &o) { return o.TaxTypeTag.empty(); }, "undecipherable tag"},
      {"pinfo=not-hex", [](auto &o) { return !o.IsPasswordNeeded() && o.LoginUser().empty(); },
       "undecipherable login"},
  };
  for (const OddCase &c : cases) {
    TTaskOptions o;
    // Values that cannot be read as a number or deciphered are among the cases, and Apply must
    // accept them without raising.
    o.Apply(c.text);
    EXPECT_TRUE(c.holds(o)) << c.text << " (" << c.what << ")";
    // Whatever a text held, reading and writing it changes nothing.
    EXPECT_EQ(o.Build(), c.text) << c.text;
  }
}

TEST(TaskOptions, KeysThatKeepTheirValueWhenMissing) {
  TTaskOptions o;
  // These members are set away from their initial values first, so the checks can tell a member
  // left alone from one reset to a default.
  o.NeedBalanceInBalance = false;
  o.DynamicPageNumber = true;
  o.Option.DefaultLen = 10;
  o.ExtraProps.SetValue("k", "v");
  o.Apply("InProtect=true");
  EXPECT_FALSE(o.NeedBalanceInBalance);
  EXPECT_TRUE(o.DynamicPageNumber);
  EXPECT_EQ(o.Option.DefaultLen, 10);
  EXPECT_EQ(o.ExtraProps.ValueOf("k"), "v");
  EXPECT_TRUE(o.InProtect);
}

// These widths are stricter than the other numbers: AutoSaveInterval=abc quietly gives 0, but a
// width that is no integer raises. An empty useridlen is still accepted and means 18.
TEST(TaskOptions, ANonIntegerWidthFailsTheReading) {
  for (const char *text : {"DefaultLen=abc", "defaultDec=1.5", "useridlen=x"}) {
    TTaskOptions o;
    EXPECT_THROW(o.Apply(text), rtl::EConvertError) << text;
  }
}

TEST(TaskOptions, ChangesAreWrittenInPlaceAndUnknownKeysKept) {
  // Holds the spellings that a careless rewriting would lose: a quoted semicolon, TRUE in
  // capitals, an escaped control character, 3.0 for a whole number, a nested list and the unknown
  // keys design.only and zz.
  const std::string stored = "design.only=\"a;b\";InProtect=TRUE;rowvisible.zz=A1\\u01;"
                             "AutoSaveInterval=3.0;addprops=\"y=2;x=1\";zz=9";
  TTaskOptions o;
  o.Apply(stored);
  EXPECT_EQ(o.VisibilityExps.RowVisible.zzexp, "A1\x01");
  EXPECT_EQ(o.ExtraProps.ValueOf("x"), "1");
  EXPECT_EQ(o.Build(), stored);

  // InProtect=TRUE was read as false, because only the exact word true counts, so this is a real
  // change and the entry is rewritten.
  o.InProtect = true;
  o.AutoSaveInterval = 4;
  // The value needs quotes inside addprops, which is itself quoted, so the inner quotes are
  // doubled.
  o.ExtraProps.SetValue("x", "a;b");
  o.VisibilityExps.CellEdit.hzexp = "x\ty";
  o.TaskTag = "SD01";
  // Changed entries keep their places, and TaskTag and celledit.hz, which the text did not have,
  // follow after zz=9. The tab is written as a backslash and a t.
  EXPECT_EQ(o.Build(), "design.only=\"a;b\";InProtect=true;rowvisible.zz=A1\\u01;"
                       "AutoSaveInterval=4;addprops=\"y=2;x=\"\"a;b\"\"\";zz=9;TaskTag=SD01;"
                       "celledit.hz=x\\ty");
  TTaskOptions back;
  back.Apply(o.Text());
  EXPECT_EQ(back.ExtraProps.ValueOf("x"), "a;b");
  // The order of the nested entries is kept as well, so y stays before x.
  EXPECT_EQ(back.ExtraProps.NameAt(0), "y");
  EXPECT_EQ(back.VisibilityExps.CellEdit.hzexp, "x\ty");
  EXPECT_EQ(back.AutoSaveInterval, 4);
  // A member changed and changed back is not rewritten.
  back.TaskTag = "X";
  back.TaskTag = "SD01";
  EXPECT_EQ(back.Build(), o.Text());
}

TEST(TaskOptions, TaxTypeTagIsEncipheredInTheText) {
  TTaskOptions o;
  o.Apply("TAXTYPETAG=");
  o.TaxTypeTag = "国税";
  const std::string text = o.Build();
  EXPECT_EQ(text.find("国税"), std::string::npos);
  // Deciphering the stored value apart from the class shows that it holds the tag itself and not
  // just some unreadable text.
  EXPECT_EQ(common::DecryptHexText(common::FetchParamValue(text, "TAXTYPETAG")), "国税");
  TTaskOptions back;
  back.Apply(text);
  EXPECT_EQ(back.TaxTypeTag, "国税");
}

TEST(TaskOptions, LoginIsStoredEncipheredAndCheckedWithoutShowingIt) {
  TTaskOptions o;
  o.Apply("a=1");
  o.SetLoginUser("张三");
  o.SetPasswordNeeded(true);
  // The semicolon and the equal sign would break the entry if they were stored as they are; the
  // hex text has neither.
  o.SetLoginPassword("s3cret;=");
  // Rewritten at once, never in clear.
  const std::string text = o.Text();
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  const std::string sealed = common::FetchParamValue(text, "pinfo");
  EXPECT_EQ(sealed, o.ProtectedText());
  // The stored form other installations read: head, user, flag, password,
  // tail, joined by the byte 2.
  const std::string plain = common::DecryptHexText(sealed);
  // The first 8 bytes are the head and the last 12 the tail. The tail is taken from the text
  // itself, so only its length and place are checked, not its content.
  EXPECT_EQ(plain.substr(8), "\x02张三\x02t\x02s3cret;=\x02" + plain.substr(plain.size() - 12));
  // Build must leave the login entry alone when nothing changed since the setters ran.
  EXPECT_EQ(o.Build(), text);

  TTaskOptions back;
  back.Apply(text);
  EXPECT_TRUE(back.IsPasswordNeeded());
  EXPECT_EQ(back.LoginUser(), "张三");
  EXPECT_TRUE(back.PasswordMatches("s3cret;="));
  // The password must match in full: one missing character or an empty text is refused.
  EXPECT_FALSE(back.PasswordMatches("s3cret;"));
  EXPECT_FALSE(back.PasswordMatches(""));
  // The stored bytes stay as they were.
  EXPECT_EQ(back.ProtectedText(), sealed);
  // Changing the user enciphers the entry again, and the password that was only read from the text
  // must survive this.
  back.SetLoginUser("李四");
  EXPECT_TRUE(back.PasswordMatches("s3cret;="));

  // Without a password login the stored user and password are not taken.
  TTaskOptions off;
  off.Apply(text);
  // With the flag off, a later reading gives an empty user, and the empty password matches.
  off.SetPasswordNeeded(false);
  TTaskOptions reread;
  reread.Apply(off.Text());
  EXPECT_FALSE(reread.IsPasswordNeeded());
  EXPECT_EQ(reread.LoginUser(), "");
  EXPECT_TRUE(reread.PasswordMatches(""));
  EXPECT_EQ(reread.Build(), off.Text());
}

TEST(TaskOptions, LoginFollowsTheInstallationsKey) {
  // The key belongs to the whole process, so it is saved here and put back below. The check made
  // under the other key is an EXPECT, which lets the test go on to the restoring even when it
  // fails.
  const common::THexTextKey saved = common::HexTextKey();
  TTaskOptions o;
  o.SetLoginUser("u");
  o.SetPasswordNeeded(true);
  o.SetLoginPassword("pw");
  const std::string withDefault = o.Text();
  common::SetHexTextKey({1, 2, 3, 4, 5, 6, 7, 8});
  TTaskOptions other;
  other.Apply(withDefault);
  EXPECT_FALSE(other.PasswordMatches("pw"));
  common::SetHexTextKey(saved);
  // The login is deciphered while reading, so the text has to be applied again under the restored
  // key.
  other.Apply(withDefault);
  EXPECT_TRUE(other.PasswordMatches("pw"));
}

TEST(TaskOptions, AssignKeepsTheTablesOwnFields) {
  TTaskOption source, target;
  source.UserIdLen = 12;
  source.NoteLinefeedNum = "3";
  source.BalanceDegree = 4;
  source.UserIdTitle = "纳税人识别号";
  target.UserIdLen = 18;
  target.Assign(source);
  // Assign copies BalanceDegree and UserIdTitle but leaves UserIdLen and NoteLinefeedNum of the
  // target alone, so the 12 and the "3" do not arrive.
  EXPECT_EQ(target.UserIdLen, 18);
  EXPECT_EQ(target.NoteLinefeedNum, "");
  EXPECT_EQ(target.BalanceDegree, 4);
  EXPECT_EQ(target.UserIdTitle, "纳税人识别号");
}

} // namespace
} // namespace taskmodel

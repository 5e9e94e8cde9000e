/*
 * Turns a task's option text into fields and back, and keeps the task's login sealed inside that
 * text. Apply copies the text, fills the fields and records in written_ what each row of
 * OptionEntries would write at that moment. Build runs the same rows again and replaces just the
 * entries whose value differs from that record, so untouched entries keep the form they were read
 * in. The login is held as one enciphered string in pinfo_; its setters reseal the whole string
 * and put it into the text at once, without waiting for Build.
 */
#include "share/api/task_options.h"

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "common/crypto/des_cipher.h"
#include "common/text/name_value_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_helpers.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_utils.h"
#include "platform/text/gbk.h"
#include "share/api/key_value_text.h"

namespace shareapi {

// Copies every option except NoteLinefeedNum and UserIdLen, which keep the target's values: both
// are saved before the whole-object assignment overwrites them and put back afterwards.
void TTaskOption::Assign(const TTaskOption &source) {
  const std::string noteLinefeedNum = NoteLinefeedNum;
  const int userIdLen = UserIdLen;
  *this = source;
  NoteLinefeedNum = noteLinefeedNum;
  UserIdLen = userIdLen;
}

namespace {

constexpr char kLoginFieldSep = '\2';
// The fixed pieces around the login fields; readers skip them.
constexpr const char *kLoginHead = "5A17C3E0";
constexpr const char *kLoginTail = "9D04B6F2E851";

// Overwrites a text that held a password before its memory is given back.
void Wipe(std::string &secret) {
  // The volatile pointer keeps the compiler from dropping these writes as dead stores to memory
  // that is about to be released.
  volatile char *p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i)
    p[i] = 0;
  // Must come after the loop, which takes its length from size(). Just the current buffer is
  // zeroed; one given up by an earlier reallocation is out of reach.
  secret.clear();
}

// Compares without leaving the position of the first difference in the time
// taken.
bool SameSecret(std::string_view a, std::string_view b) {
  // A length difference is recorded up front because the loop reads missing characters as 0:
  // without it "a" would equal "a" followed by a zero byte. Bits are only ever added to diff, so
  // one mismatch decides the result while the loop still runs to the longer length.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

// The parts of an opened login. The destructor wipes the password on every way out of a scope, so
// a caller that needs it longer has to take it out first.
struct LoginFields {
  std::string user;
  bool needed = false;
  std::string password;
  ~LoginFields() { Wipe(password); }
};

// Deciphers a stored login; a value that cannot be deciphered is no login.
LoginFields OpenLogin(const std::string &sealed) {
  LoginFields login;
  if (sealed.empty())
    return login;
  std::string plain;
  try {
    plain = DecryptHexText(sealed);
  } catch (const rtl::Exception &) {
    // Returns the untouched defaults: no user, not needed, empty password. Callers cannot tell
    // this from a login that was sealed empty.
    return login;
  }
  std::size_t start = 0;
  std::array<std::string_view, 4> fields{};
  const std::string_view text(plain);
  // Cuts out the first four pieces: head, user, flag, password. The closing piece after the fourth
  // separator is never reached. A text with fewer separators leaves the remaining fields empty,
  // since start then lies past the end and stops the loop.
  for (std::size_t i = 0; i < fields.size() && start <= text.size(); ++i) {
    std::size_t end = text.find(kLoginFieldSep, start);
    if (end == std::string_view::npos)
      end = text.size();
    fields[i] = text.substr(start, end - start);
    start = end + 1;
  }
  // The fields are views into plain, so they have to be copied before plain is wiped.
  login.user = std::string(fields[1]);
  login.needed = fields[2] == "t";
  login.password = std::string(fields[3]);
  Wipe(plain);
  return login;
}

// Joins head, user, "t" or "f", password and tail with the separator and enciphers the result.
// OpenLogin finds the parts by position, so their order and number must stay the same in both
// functions.
std::string SealLogin(std::string_view user, bool needed, std::string_view password) {
  std::string plain;
  // Reserving first keeps the buffer from moving, which would leave an unwiped copy of the
  // password behind. The fixed parts take 8 + 12 characters, 4 separators and 1 flag, 25 in all,
  // so 32 covers them.
  plain.reserve(32 + user.size() + password.size());
  plain.append(kLoginHead).push_back(kLoginFieldSep);
  plain.append(user).push_back(kLoginFieldSep);
  plain.append(needed ? "t" : "f").push_back(kLoginFieldSep);
  // The separator after the password is what keeps the tail from being read as part of it.
  plain.append(password).push_back(kLoginFieldSep);
  plain.append(kLoginTail);
  std::string sealed = EncryptToHexText(plain);
  Wipe(plain);
  return sealed;
}

// The sealed login of a task without password login, which nearly every
// task holds: deciphering keys are slow enough to matter when a task file
// is read, so it is sealed once per key.
std::string SealedEmptyLogin() {
  static std::mutex lock;
  static THexTextKey key{};
  static std::string sealed;
  std::lock_guard<std::mutex> guard(lock);
  // Sealed on first use and again whenever HexTextKey() has changed, because a text sealed under
  // the old key would no longer match. The lock covers the check, the renewal and the copy
  // returned.
  if (sealed.empty() || key != HexTextKey()) {
    key = HexTextKey();
    sealed = SealLogin({}, false, {});
  }
  return sealed;
}

std::string OptionBoolText(bool value) {
  return value ? "true" : "false";
}

// Accepts "true" in any letter case, whereas the isTrue reader in Apply takes the exact lower-case
// form that OptionBoolText writes. Which of the two an option uses decides whether a stored "True"
// counts.
bool IsUpperTrue(std::string_view value) {
  return gbk::UpperCase(value) == "TRUE";
}

// The decimal value of an entry that must hold an integer when it is there.
int StrictOptionInt(std::string_view value) {
  return rtl::StrToInt(value);
}

using OptionWriter = std::function<std::string(const TTaskOptions &)>;
// One entry of the option text: its name and the function that produces its value from the current
// fields.
struct OptionEntry {
  const char *name;
  OptionWriter write;
};

// Every entry the task writes, in the order it writes them.
const std::vector<OptionEntry> &OptionEntries() {
  // Built once and then fixed. Apply and Build pair a row with its slot in written_ by index, so
  // the table must not change while the program runs.
  static const std::vector<OptionEntry> entries = [] {
    std::vector<OptionEntry> e;
    auto text = [&e](const char *name, std::string TTaskOptions::*member) {
      // The stored function captures the member pointer by value; the reference to e serves only
      // while the table is being built.
      e.push_back({name, [member](const TTaskOptions &o) { return o.*member; }});
    };
    auto flag = [&e](const char *name, bool TTaskOptions::*member) {
      e.push_back({name, [member](const TTaskOptions &o) { return OptionBoolText(o.*member); }});
    };
    // Picks the text form by the member's type: booleans as "true" or "false", strings unchanged,
    // and other types as decimal numbers.
    auto option = [&e](const char *name, auto TTaskOption::*member) {
      e.push_back({name, [member](const TTaskOptions &o) {
                     const auto value = o.Option.*member;
                     if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>)
                       return OptionBoolText(value);
                     else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                       return value;
                     else
                       return rtl::IntToStr(value);
                   }});
    };
    text("Adjuststr", &TTaskOptions::AdjustStr);
    flag("NeedBalanceInBalance", &TTaskOptions::NeedBalanceInBalance);
    flag("BalanceRootInitialized", &TTaskOptions::BalanceRootInitialized);
    flag("InProtect", &TTaskOptions::InProtect);
    flag("forbidencalc", &TTaskOptions::ForbidCalc);
    e.push_back({"AutoSaveInterval",
                 [](const TTaskOptions &o) { return rtl::IntToStr(o.AutoSaveInterval); }});
    option("BalanceDegree", &TTaskOption::BalanceDegree);
    option("CopyBBHFromPriorBBQ", &TTaskOption::CopyBBHFromPriorBBQ);
    option("PlanarHjAsXiaoJi", &TTaskOption::PlanarHjAsXiaoJi);
    e.push_back({"pinfo", [](const TTaskOptions &o) { return o.ProtectedText(); }});
    option("checkusername", &TTaskOption::CheckUserName);
    option("IgnoreInvisibleRptData", &TTaskOption::IgnoreInvisibleRptData);
    option("DeleteHzWhenSubmit", &TTaskOption::DeleteHzWhenSubmit);
    text("CheckUserCodeNote", &TTaskOptions::UnitCodeNote);
    text("CheckUpCodeNote", &TTaskOptions::ParentCodeNote);
    flag("dynamicPageNumber", &TTaskOptions::DynamicPageNumber);
    e.push_back({"MarginDistributeMethod", [](const TTaskOptions &o) {
                   return std::string(o.MarginMethod == mdProportional ? "mdProportional"
                                                                       : "mdEqual");
                 }});
    // No type yet is an empty value: a zero byte would end the option text
    // where TASK.PRJ stores it.
    e.push_back({"DefaultType", [](const TTaskOptions &o) {
                   return o.Option.DefaultType ? std::string(1, o.Option.DefaultType)
                                               : std::string();
                 }});
    option("DefaultLen", &TTaskOption::DefaultLen);
    option("defaultDec", &TTaskOption::DefaultDec);
    flag("isInPrintColorState", &TTaskOptions::PrintColorState);
    flag("useColorPlanColor", &TTaskOptions::UseColorPlanColor);
    flag("isSubmitCheckHzUserAudit", &TTaskOptions::SubmitCheckTotalUnits);
    text("TaskTag", &TTaskOptions::TaskTag);
    option("NeedAuditNote", &TTaskOption::NeedAuditNote);
    option("ignoreAuditNoteExp", &TTaskOption::IgnoreAuditNoteExp);
    text("auditTagPre", &TTaskOptions::AuditTagPre);
    e.push_back({"addprops", [](const TTaskOptions &o) { return o.ExtraProps.BuildText(); }});
    text("AuditDetailRpt", &TTaskOptions::AuditDetailRpt);
    option("uploadCheckInfoAudit", &TTaskOption::UploadCheckInfoAudit);
    flag("AllowInputSubNodeData", &TTaskOptions::AllowInputSubNodeData);
    flag("AllowUpdateUpid", &TTaskOptions::AllowUpdateUpid);
    option("UpLoadOption", &TTaskOption::UpLoadOption);
    e.push_back({"DbVersion", [](const TTaskOptions &o) { return rtl::IntToStr(o.DbVersion); }});
    option("hzUserTitle", &TTaskOption::HzUserTitle);
    option("baseUserTitle", &TTaskOption::BaseUserTitle);
    option("promtDataChanged", &TTaskOption::PromptDataChanged);
    option("TaskOption.CheckXxbEmpty", &TTaskOption::CheckXxbEmpty);
    option("TaskOption.IsSubmitAllInBbhList", &TTaskOption::IsSubmitAllInBbhList);
    option("TaskOption.IsShowAuditExpInDetail", &TTaskOption::IsShowAuditExpInDetail);
    option("TaskOption.IsShowAuditExpInList", &TTaskOption::IsShowAuditExpInList);
    text("SelectSumtitle", &TTaskOptions::SelectSumTitles);
    // An empty tag is written as an empty value instead of being enciphered, and Apply in turn
    // deciphers only a value that is not empty.
    e.push_back({"TAXTYPETAG", [](const TTaskOptions &o) {
                   return o.TaxTypeTag.empty() ? std::string() : EncryptToHexText(o.TaxTypeTag);
                 }});
    text("PerfectBBQ", &TTaskOptions::PerfectBbq);
    flag("optimizeAnalyseOpen", &TTaskOptions::OptimizeAnalyseOpen);
    text("closeaudit", &TTaskOptions::CloseCheckText);
    text("auditTagPreSet", &TTaskOptions::AuditTagPreSet);
    text("auditHash", &TTaskOptions::AuditHash);
    for (std::size_t i = 0; i < VisibilityKeys.size(); ++i)
      e.push_back({VisibilityKeys[i], [i](const TTaskOptions &o) {
                     // Escaped here and unescaped in Apply; the two must stay a pair for a
                     // condition to survive the round trip.
                     return EscapeText(VisibilityPart(o.VisibilityExps, i));
                   }});
    return e;
  }();
  return entries;
}

} // namespace

TTaskOptions::TTaskOptions() {
  ExtraProps.SetSorted(false);
  // Gives StoredPassword and the setters a valid sealed login to open even before a text has been
  // applied.
  pinfo_ = SealedEmptyLogin();
}

int TTaskOptions::AutoSaveMinutes() const {
  static constexpr int kMinutes[] = {0, 1, 3, 5, 8, 10, 30, 60};
  // AutoSaveInterval is an index into the table, not a number of minutes: 4 gives 8 minutes, while
  // -1 or 8 falls outside the eight entries and gives 0.
  if (AutoSaveInterval < 0 || AutoSaveInterval >= static_cast<int>(std::size(kMinutes)))
    return 0;
  return kMinutes[AutoSaveInterval];
}

void TTaskOptions::Apply(std::string_view text) {
  // The index below is built over text_, so the copy comes first and text_ must stay unchanged
  // until the reading is done.
  text_ = std::string(text);
  // Some hundred names are looked up: the text is walked once.
  const TTextEntryIndex entries(text_, ";", "=");
  std::string v;
  // Besides telling whether the entry exists, this puts its value into the shared v, so v has to
  // be used before the next lookup overwrites it.
  auto has = [&entries, &v](const char *name) { return entries.Get(name, v); };
  auto value = [&entries](const char *name) { return entries.Fetch(name); };
  auto isTrue = [&value](const char *name) { return value(name) == "true"; };
  // GetKeyBool's rule: a missing or empty value gives the default.
  auto keyBool = [&value](const char *name, bool defaultValue) {
    const std::string stored = value(name);
    return stored.empty() ? defaultValue : stored == "true";
  };

  AdjustStr = value("Adjuststr");
  // An option guarded by has() keeps its present value when the entry is missing; those read
  // straight through isTrue fall back to false.
  if (has("NeedBalanceInBalance"))
    NeedBalanceInBalance = v == "true";
  BalanceRootInitialized = isTrue("BalanceRootInitialized");
  InProtect = isTrue("InProtect");
  ForbidCalc = isTrue("forbidencalc");
  AutoSaveInterval = rtl::StrToRoundedIntDef(value("AutoSaveInterval"), 0);
  Option.BalanceDegree =
      static_cast<std::uint8_t>(rtl::StrToRoundedIntDef(value("BalanceDegree"), 0));
  Option.CopyBBHFromPriorBBQ = isTrue("CopyBBHFromPriorBBQ");
  v = value("PlanarHjAsXiaoJi");
  // Missing or empty means true here, so only some other text turns the option off.
  Option.PlanarHjAsXiaoJi = v.empty() || v == "true";
  ReadProtectedText();
  Option.CheckUserName = isTrue("checkusername");
  Option.IgnoreInvisibleRptData = isTrue("IgnoreInvisibleRptData");
  Option.DeleteHzWhenSubmit = keyBool("DeleteHzWhenSubmit", true);
  UnitCodeNote = value("CheckUserCodeNote");
  ParentCodeNote = value("CheckUpCodeNote");
  if (has("dynamicPageNumber"))
    DynamicPageNumber = v == "true";
  v = value("MarginDistributeMethod");
  if (v == "mdEqual")
    MarginMethod = mdEqual;
  else if (v == "mdProportional")
    MarginMethod = mdProportional;
  if (has("DefaultType") && !v.empty())
    Option.DefaultType = v[0];
  if (has("DefaultLen") && !v.empty())
    Option.DefaultLen = static_cast<std::uint8_t>(StrictOptionInt(v));
  if (has("defaultDec") && !v.empty())
    Option.DefaultDec = static_cast<std::uint8_t>(StrictOptionInt(v));
  if (has("isInPrintColorState"))
    PrintColorState = v == "true";
  v = value("useColorPlanColor");
  // Blank also means true: a missing entry or one of spaces turns the option on, while "False"
  // turns it off.
  UseColorPlanColor = IsUpperTrue(v) || rtl::Trim(v).empty();
  SubmitCheckTotalUnits = IsUpperTrue(value("isSubmitCheckHzUserAudit"));
  TaskTag = value("TaskTag");
  Option.NeedAuditNote = keyBool("NeedAuditNote", false);
  Option.IgnoreAuditNoteExp = keyBool("ignoreAuditNoteExp", false);
  AuditTagPre = value("auditTagPre");
  if (has("addprops")) {
    // The stored map is the whole map: a re-read must not keep names the
    // design program has since removed.
    ExtraProps.Clear();
    ExtraProps.ParseText(v);
  }
  AuditDetailRpt = value("AuditDetailRpt");
  Option.UploadCheckInfoAudit = IsUpperTrue(value("uploadCheckInfoAudit"));
  AllowInputSubNodeData = isTrue("AllowInputSubNodeData");
  AllowUpdateUpid = isTrue("AllowUpdateUpid");
  Option.UpLoadOption =
      static_cast<std::uint8_t>(rtl::StrToRoundedIntDef(value("UpLoadOption"), 1));
  DbVersion = rtl::StrToIntDef(value("DbVersion"), 1);
  Option.HzUserTitle = value("hzUserTitle");
  Option.BaseUserTitle = value("baseUserTitle");
  Option.PromptDataChanged = IsUpperTrue(value("promtDataChanged"));
  if (has("TaskOption.CheckXxbEmpty"))
    Option.CheckXxbEmpty = IsUpperTrue(v);
  Option.IsSubmitAllInBbhList = isTrue("TaskOption.IsSubmitAllInBbhList");
  if (has("TaskOption.IsShowAuditExpInDetail"))
    Option.IsShowAuditExpInDetail = IsUpperTrue(v);
  // Without its own entry this follows IsShowAuditExpInDetail, which therefore has to be read
  // first.
  Option.IsShowAuditExpInList =
      has("TaskOption.IsShowAuditExpInList") ? IsUpperTrue(v) : Option.IsShowAuditExpInDetail;
  SelectSumTitles = value("SelectSumtitle");
  v = value("TAXTYPETAG");
  // Cleared before the attempt, so a failed deciphering cannot leave the tag of a previously
  // applied text.
  TaxTypeTag.clear();
  if (!v.empty()) {
    // A tag that cannot be deciphered counts as none; the task derives one.
    try {
      TaxTypeTag = DecryptHexText(v);
    } catch (const rtl::Exception &) {
    }
  }
  PerfectBbq = value("PerfectBBQ");
  OptimizeAnalyseOpen = isTrue("optimizeAnalyseOpen");
  CloseCheckText = value("closeaudit");
  AuditTagPreSet = value("auditTagPreSet");
  AuditHash = value("auditHash");
  // The conditions stay where they stand in the text (readers find them by
  // name); Build rewrites them only when they change.
  for (std::size_t i = 0; i < VisibilityKeys.size(); ++i)
    VisibilityPart(VisibilityExps, i) = UnescapeText(value(VisibilityKeys[i]));
  // Neither this field nor UserIdLen has a writer in OptionEntries, so Build does not carry a
  // change of them into the text.
  Option.NoteLinefeedNum = value("NoteLinefeedNum");
  Option.UserIdLen = 18;
  // A missing, empty or "0" entry leaves the 18 set just above, which also replaces the length
  // from an earlier text.
  if (has("useridlen") && !v.empty() && v != "0")
    Option.UserIdLen = StrictOptionInt(v);

  const std::vector<OptionEntry> &table = OptionEntries();
  // Records what the fields would write now, not what the text holds. A missing AutoSaveInterval,
  // for example, reads as 0 and is recorded as "0", so Build adds no entry for it until the field
  // changes.
  written_.assign(table.size(), std::nullopt);
  for (std::size_t i = 0; i < table.size(); ++i)
    written_[i] = table[i].write(*this);
}

// Brings text_ up to date and returns a reference to it, which later calls of Apply, Build or the
// login setters can change.
const std::string &TTaskOptions::Build() {
  const std::vector<OptionEntry> &entries = OptionEntries();
  written_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string value = entries[i].write(*this);
    // An empty slot equals no string, so without a preceding Apply every row is written, even one
    // with an empty value. After Apply, changing AutoSaveInterval from 0 to 4 makes "4" differ
    // from the recorded "0", and just that entry is replaced.
    if (written_[i] == value)
      continue;
    SetParamValue(text_, entries[i].name, value);
    written_[i] = std::move(value);
  }
  return text_;
}

// Sets loginNeeded_, loginUser_ and pinfo_ from the text in text_, which Apply must have stored
// beforehand. It does not change the text itself.
void TTaskOptions::ReadProtectedText() {
  const std::string stored = FetchParamValue(text_, "pinfo");
  // Comparing with the cached seal spares the deciphering for a task without a login.
  if (stored == SealedEmptyLogin()) {
    // What opening it would give: no user, no password, no login.
    loginNeeded_ = false;
    loginUser_.clear();
    pinfo_ = stored;
    return;
  }
  LoginFields login = OpenLogin(stored);
  loginNeeded_ = login.needed;
  loginUser_ = login.user;
  if (IsPasswordNeeded()) {
    pinfo_ = stored; // kept as another installation enciphered it
    return;
  }
  // Without a password login the stored user and password are not used.
  loginUser_.clear();
  // The user is cleared before sealing, so a login that is marked as needed but fails
  // IsPasswordNeeded keeps just its flag.
  pinfo_ = loginNeeded_ ? SealLogin(loginUser_, loginNeeded_, {}) : SealedEmptyLogin();
}

// Opens pinfo_ on each call, as the password is not held in plain form between calls. The result
// is empty when pinfo_ cannot be deciphered; callers wipe it after use.
std::string TTaskOptions::StoredPassword() const {
  LoginFields login = OpenLogin(pinfo_);
  return std::move(login.password);
}

// Seals the given password with the current loginUser_ and loginNeeded_, so a setter must update
// those fields before calling this.
void TTaskOptions::WriteProtectedText(std::string_view password) {
  pinfo_ = SealLogin(loginUser_, loginNeeded_, password);
  SetParamValue(text_, "pinfo", pinfo_);
  // Records the new value as written, so Build does not set the same entry again. Slots added by
  // the resize stay empty and are still written by Build.
  const std::vector<OptionEntry> &entries = OptionEntries();
  written_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (std::strcmp(entries[i].name, "pinfo") == 0)
      written_[i] = pinfo_;
}

// The password exists only inside pinfo_, so it is taken out before the resealing replaces that
// string and then sealed again with the new user.
void TTaskOptions::SetLoginUser(std::string_view user) {
  std::string password = StoredPassword();
  loginUser_ = std::string(user);
  WriteProtectedText(password);
  Wipe(password);
}

void TTaskOptions::SetLoginPassword(std::string_view password) {
  WriteProtectedText(password);
}

// Changes just the flag; user and password are sealed again as they were, so switching the login
// off does not by itself discard them.
void TTaskOptions::SetPasswordNeeded(bool needed) {
  std::string password = StoredPassword();
  loginNeeded_ = needed;
  WriteProtectedText(password);
  Wipe(password);
}

bool TTaskOptions::PasswordMatches(std::string_view typed) const {
  std::string password = StoredPassword();
  const bool same = SameSecret(password, typed);
  Wipe(password);
  return same;
}

} // namespace shareapi

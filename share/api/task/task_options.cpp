#include "taskmodel/task/task_options.h"

#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "common/crypto/des_cipher.h"
#include "common/text/name_value_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_pieces.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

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
  volatile char *p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i)
    p[i] = 0;
  secret.clear();
}

// Compares without leaving the position of the first difference in the time
// taken.
bool SameSecret(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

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
    plain = common::DecryptHexText(sealed);
  } catch (const rtl::Exception &) {
    return login;
  }
  std::size_t start = 0;
  std::array<std::string_view, 4> fields{};
  const std::string_view text(plain);
  for (std::size_t i = 0; i < fields.size() && start <= text.size(); ++i) {
    std::size_t end = text.find(kLoginFieldSep, start);
    if (end == std::string_view::npos)
      end = text.size();
    fields[i] = text.substr(start, end - start);
    start = end + 1;
  }
  login.user = std::string(fields[1]);
  login.needed = fields[2] == "t";
  login.password = std::string(fields[3]);
  Wipe(plain);
  return login;
}

std::string SealLogin(std::string_view user, bool needed, std::string_view password) {
  std::string plain;
  plain.reserve(32 + user.size() + password.size());
  plain.append(kLoginHead).push_back(kLoginFieldSep);
  plain.append(user).push_back(kLoginFieldSep);
  plain.append(needed ? "t" : "f").push_back(kLoginFieldSep);
  plain.append(password).push_back(kLoginFieldSep);
  plain.append(kLoginTail);
  std::string sealed = common::EncryptToHexText(plain);
  Wipe(plain);
  return sealed;
}

// The sealed login of a task without password login, which nearly every
// task holds: deciphering keys are slow enough to matter when a task file
// is read, so it is sealed once per key.
std::string SealedEmptyLogin() {
  static std::mutex lock;
  static common::THexTextKey key{};
  static std::string sealed;
  std::lock_guard<std::mutex> guard(lock);
  if (sealed.empty() || key != common::HexTextKey()) {
    key = common::HexTextKey();
    sealed = SealLogin({}, false, {});
  }
  return sealed;
}

std::string OptionBoolText(bool value) {
  return value ? "true" : "false";
}

bool IsUpperTrue(std::string_view value) {
  return gbk::UpperCase(value) == "TRUE";
}

} // namespace

// The option text's entries in the order Apply reads and Build writes them:
// each with the rule that reads its stored value into the members and the
// value the members give back.
class TTaskOptionTable {
public:
  struct TEntry {
    // Its length known: some hundred names are looked up per reading.
    std::string_view Name;
    // `present`: the key is in the text; `value` is empty when it is not.
    std::function<void(TTaskOptions &, bool present, const std::string &value)> Read;
    // Empty for a key that is only read (it belongs to the task's tables).
    std::function<std::string(const TTaskOptions &)> Write;
  };

  static const std::vector<TEntry> &Entries() {
    static const std::vector<TEntry> entries = TTaskOptionTable().Build();
    return entries;
  }

private:
  // A member of the options or of their option record.
  template <class T> struct TMember {
    T TTaskOptions::*Own = nullptr;
    T TTaskOption::*Record = nullptr;
    T &In(TTaskOptions &o) const { return Own ? o.*Own : o.Option.*Record; }
    const T &In(const TTaskOptions &o) const { return Own ? o.*Own : o.Option.*Record; }
  };
  template <class T> static TMember<T> Of(T TTaskOptions::*member) { return {member, nullptr}; }
  template <class T> static TMember<T> Of(T TTaskOption::*member) { return {nullptr, member}; }

  // How a stored flag reads; written back as "true" or "false".
  enum class TFlag {
    True,               // "true" exactly; any other value or none is false
    TrueKept,           // as True; a missing key keeps the member
    TrueOrEmpty,        // as True; an empty value or none is true
    AnyCaseTrue,        // "true" in any case
    AnyCaseTrueKept,    // as AnyCaseTrue; a missing key keeps the member
    AnyCaseTrueOrBlank, // as AnyCaseTrue; a blank value or none is true
  };
  // How a stored integer reads; written back in decimals.
  enum class TInt {
    Rounded,    // rounded, halves to even; the default for no number
    Exact,      // an integer; the default for anything else
    StrictKept, // an integer, raising EConvertError for anything else; a
                // missing key or empty value keeps the member
  };

  static bool FlagOf(TFlag rule, bool present, const std::string &v, bool member) {
    switch (rule) {
    case TFlag::True:
      return v == "true";
    case TFlag::TrueKept:
      return present ? v == "true" : member;
    case TFlag::TrueOrEmpty:
      return v.empty() || v == "true";
    case TFlag::AnyCaseTrue:
      return IsUpperTrue(v);
    case TFlag::AnyCaseTrueKept:
      return present ? IsUpperTrue(v) : member;
    case TFlag::AnyCaseTrueOrBlank:
      return IsUpperTrue(v) || rtl::Trim(v).empty();
    }
    return member;
  }

  void Text(const char *name, TMember<std::string> m) {
    entries_.push_back({name, [m](TTaskOptions &o, bool, const std::string &v) { m.In(o) = v; },
                        [m](const TTaskOptions &o) { return m.In(o); }});
  }
  void Flag(const char *name, TMember<bool> m, TFlag rule) {
    entries_.push_back({name,
                        [m, rule](TTaskOptions &o, bool present, const std::string &v) {
                          m.In(o) = FlagOf(rule, present, v, m.In(o));
                        },
                        [m](const TTaskOptions &o) { return OptionBoolText(m.In(o)); }});
  }
  template <class T> void Int(const char *name, TMember<T> m, TInt rule, int def = 0) {
    entries_.push_back({name,
                        [m, rule, def](TTaskOptions &o, bool present, const std::string &v) {
                          if (rule == TInt::Rounded)
                            m.In(o) = static_cast<T>(rtl::StrToRoundedIntDef(v, def));
                          else if (rule == TInt::Exact)
                            m.In(o) = static_cast<T>(rtl::StrToIntDef(v, def));
                          else if (present && !v.empty())
                            m.In(o) = static_cast<T>(rtl::StrToInt(v));
                        },
                        [m](const TTaskOptions &o) { return rtl::IntToStr(m.In(o)); }});
  }
  void Entry(const char *name, std::function<void(TTaskOptions &, bool, const std::string &)> read,
             std::function<std::string(const TTaskOptions &)> write) {
    entries_.push_back({name, std::move(read), std::move(write)});
  }

  std::vector<TEntry> Build();

  std::vector<TEntry> entries_;
};

std::vector<TTaskOptionTable::TEntry> TTaskOptionTable::Build() {
  using O = TTaskOptions;
  using R = TTaskOption;
  Text("Adjuststr", Of(&O::AdjustStr));
  Flag("NeedBalanceInBalance", Of(&O::NeedBalanceInBalance), TFlag::TrueKept);
  Flag("BalanceRootInitialized", Of(&O::BalanceRootInitialized), TFlag::True);
  Flag("InProtect", Of(&O::InProtect), TFlag::True);
  Flag("forbidencalc", Of(&O::ForbidCalc), TFlag::True);
  Int("AutoSaveInterval", Of(&O::AutoSaveInterval), TInt::Rounded, 0);
  Int("BalanceDegree", Of(&R::BalanceDegree), TInt::Rounded, 0);
  Flag("CopyBBHFromPriorBBQ", Of(&R::CopyBBHFromPriorBBQ), TFlag::True);
  Flag("PlanarHjAsXiaoJi", Of(&R::PlanarHjAsXiaoJi), TFlag::TrueOrEmpty);
  Entry(
      "pinfo", [](O &o, bool, const std::string &) { o.ReadProtectedText(); },
      [](const O &o) { return o.ProtectedText(); });
  Flag("checkusername", Of(&R::CheckUserName), TFlag::True);
  Flag("IgnoreInvisibleRptData", Of(&R::IgnoreInvisibleRptData), TFlag::True);
  Flag("DeleteHzWhenSubmit", Of(&R::DeleteHzWhenSubmit), TFlag::TrueOrEmpty);
  Text("CheckUserCodeNote", Of(&O::UnitCodeNote));
  Text("CheckUpCodeNote", Of(&O::ParentCodeNote));
  Flag("dynamicPageNumber", Of(&O::DynamicPageNumber), TFlag::TrueKept);
  // Another name keeps the method.
  Entry(
      "MarginDistributeMethod",
      [](O &o, bool, const std::string &v) {
        if (v == "mdEqual")
          o.MarginMethod = mdEqual;
        else if (v == "mdProportional")
          o.MarginMethod = mdProportional;
      },
      [](const O &o) {
        return std::string(o.MarginMethod == mdProportional ? "mdProportional" : "mdEqual");
      });
  // No type yet is an empty value: a zero byte would end the option text
  // where TASK.PRJ stores it.
  Entry(
      "DefaultType",
      [](O &o, bool, const std::string &v) {
        if (!v.empty())
          o.Option.DefaultType = v[0];
      },
      [](const O &o) {
        return o.Option.DefaultType ? std::string(1, o.Option.DefaultType) : std::string();
      });
  Int("DefaultLen", Of(&R::DefaultLen), TInt::StrictKept);
  Int("defaultDec", Of(&R::DefaultDec), TInt::StrictKept);
  Flag("isInPrintColorState", Of(&O::PrintColorState), TFlag::TrueKept);
  Flag("useColorPlanColor", Of(&O::UseColorPlanColor), TFlag::AnyCaseTrueOrBlank);
  Flag("isSubmitCheckHzUserAudit", Of(&O::SubmitCheckTotalUnits), TFlag::AnyCaseTrue);
  Text("TaskTag", Of(&O::TaskTag));
  Flag("NeedAuditNote", Of(&R::NeedAuditNote), TFlag::True);
  Flag("ignoreAuditNoteExp", Of(&R::IgnoreAuditNoteExp), TFlag::True);
  Text("auditTagPre", Of(&O::AuditTagPre));
  // The stored map is the whole map: a re-read must not keep names the
  // design program has since removed. A missing key keeps the map.
  Entry(
      "addprops",
      [](O &o, bool present, const std::string &v) {
        if (!present)
          return;
        o.ExtraProps.Clear();
        o.ExtraProps.ParseText(v);
      },
      [](const O &o) { return o.ExtraProps.BuildText(); });
  Text("AuditDetailRpt", Of(&O::AuditDetailRpt));
  Flag("uploadCheckInfoAudit", Of(&R::UploadCheckInfoAudit), TFlag::AnyCaseTrue);
  Flag("AllowInputSubNodeData", Of(&O::AllowInputSubNodeData), TFlag::True);
  Flag("AllowUpdateUpid", Of(&O::AllowUpdateUpid), TFlag::True);
  Int("UpLoadOption", Of(&R::UpLoadOption), TInt::Rounded, 1);
  Int("DbVersion", Of(&O::DbVersion), TInt::Exact, 1);
  Text("hzUserTitle", Of(&R::HzUserTitle));
  Text("baseUserTitle", Of(&R::BaseUserTitle));
  Flag("promtDataChanged", Of(&R::PromptDataChanged), TFlag::AnyCaseTrue);
  Flag("TaskOption.CheckXxbEmpty", Of(&R::CheckXxbEmpty), TFlag::AnyCaseTrueKept);
  Flag("TaskOption.IsSubmitAllInBbhList", Of(&R::IsSubmitAllInBbhList), TFlag::True);
  Flag("TaskOption.IsShowAuditExpInDetail", Of(&R::IsShowAuditExpInDetail), TFlag::AnyCaseTrueKept);
  // Without a key of its own the list follows the detail.
  Entry(
      "TaskOption.IsShowAuditExpInList",
      [](O &o, bool present, const std::string &v) {
        o.Option.IsShowAuditExpInList = present ? IsUpperTrue(v) : o.Option.IsShowAuditExpInDetail;
      },
      [](const O &o) { return OptionBoolText(o.Option.IsShowAuditExpInList); });
  Text("SelectSumtitle", Of(&O::SelectSumTitles));
  // Enciphered in the text; a tag that cannot be deciphered counts as none
  // (the task derives one).
  Entry(
      "TAXTYPETAG",
      [](O &o, bool, const std::string &v) {
        o.TaxTypeTag.clear();
        if (v.empty())
          return;
        try {
          o.TaxTypeTag = common::DecryptHexText(v);
        } catch (const rtl::Exception &) {
        }
      },
      [](const O &o) {
        return o.TaxTypeTag.empty() ? std::string() : common::EncryptToHexText(o.TaxTypeTag);
      });
  Text("PerfectBBQ", Of(&O::PerfectBbq));
  Flag("optimizeAnalyseOpen", Of(&O::OptimizeAnalyseOpen), TFlag::True);
  Text("closeaudit", Of(&O::CloseCheckText));
  Text("auditTagPreSet", Of(&O::AuditTagPreSet));
  Text("auditHash", Of(&O::AuditHash));
  // The conditions stay where they stand in the text (readers find them by
  // name); Build rewrites them only when they change.
  for (std::size_t i = 0; i < VisibilityKeys.size(); ++i)
    Entry(
        VisibilityKeys[i],
        [i](O &o, bool, const std::string &v) {
          VisibilityPart(o.VisibilityExps, i) = common::UnescapeText(v);
        },
        [i](const O &o) { return common::EscapeText(VisibilityPart(o.VisibilityExps, i)); });
  // Read only: these belong to the task's own tables.
  Entry("NoteLinefeedNum", [](O &o, bool, const std::string &v) { o.Option.NoteLinefeedNum = v; },
        {});
  Entry("useridlen",
        [](O &o, bool present, const std::string &v) {
          o.Option.UserIdLen = 18;
          if (present && !v.empty() && v != "0")
            o.Option.UserIdLen = rtl::StrToInt(v);
        },
        {});
  return std::move(entries_);
}

TTaskOptions::TTaskOptions() {
  ExtraProps.SetSorted(false);
  pinfo_ = SealedEmptyLogin();
}

int TTaskOptions::AutoSaveMinutes() const {
  static constexpr int kMinutes[] = {0, 1, 3, 5, 8, 10, 30, 60};
  if (AutoSaveInterval < 0 || AutoSaveInterval >= static_cast<int>(std::size(kMinutes)))
    return 0;
  return kMinutes[AutoSaveInterval];
}

void TTaskOptions::Apply(std::string_view text) {
  text_ = std::string(text);
  // Some hundred names are looked up: the text is walked once.
  const common::TTextEntryIndex index(text_, ";", "=");
  const std::vector<TTaskOptionTable::TEntry> &entries = TTaskOptionTable::Entries();
  std::string value;
  for (const TTaskOptionTable::TEntry &entry : entries) {
    value.clear();
    const bool present = index.Get(entry.Name, value);
    entry.Read(*this, present, value);
  }
  written_.assign(entries.size(), std::nullopt);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Write)
      written_[i] = entries[i].Write(*this);
}

const std::string &TTaskOptions::Build() {
  const std::vector<TTaskOptionTable::TEntry> &entries = TTaskOptionTable::Entries();
  written_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].Write)
      continue;
    std::string value = entries[i].Write(*this);
    if (written_[i] == value)
      continue;
    common::SetParamValue(text_, entries[i].Name, value);
    written_[i] = std::move(value);
  }
  return text_;
}

void TTaskOptions::ReadProtectedText() {
  const std::string stored = common::FetchParamValue(text_, "pinfo");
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
  pinfo_ = loginNeeded_ ? SealLogin(loginUser_, loginNeeded_, {}) : SealedEmptyLogin();
}

std::string TTaskOptions::StoredPassword() const {
  LoginFields login = OpenLogin(pinfo_);
  return std::move(login.password);
}

void TTaskOptions::WriteProtectedText(std::string_view password) {
  pinfo_ = SealLogin(loginUser_, loginNeeded_, password);
  common::SetParamValue(text_, "pinfo", pinfo_);
  const std::vector<TTaskOptionTable::TEntry> &entries = TTaskOptionTable::Entries();
  written_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Name == "pinfo")
      written_[i] = pinfo_;
}

void TTaskOptions::SetLoginUser(std::string_view user) {
  std::string password = StoredPassword();
  loginUser_ = std::string(user);
  WriteProtectedText(password);
  Wipe(password);
}

void TTaskOptions::SetLoginPassword(std::string_view password) {
  WriteProtectedText(password);
}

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

} // namespace taskmodel

/*
 * Loads, saves and checks mail settings kept in one of two places: a machine-wide registry key or
 * a task's ini file. Both places share the plain field list of ForPlainFields, while the two
 * passwords go to the secret store under names built from the place. Loading also moves a clear
 * password it meets into that store. CheckMailParam reduces a set of settings to a short code,
 * which MailCheckMessage turns into text for the user.
 */
#include "exchange/transports/mail_settings.h"

#include <filesystem>

#include "common/system/secret_store.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text_case.h"
#include "platform/win/registry.h"

namespace exchange::transports {

namespace {

const char *const kKey = "Software\\Corvane\\Quillmark\\MailParam";
// Files are read and written under this exact spelling; another one would no longer find the
// settings already stored.
const char *const kSection = "Raram";

// The secret-store names of a settings place's two passwords.
std::string SecretName(const std::string &place, const char *field) {
  // For example "mail.default.VerPassword" for the registry settings. Changing the pattern would
  // leave stored passwords unfound.
  return "mail." + place + "." + field;
}

// The canonical path makes different spellings of one file share its passwords, and the file need
// not exist yet. A file moved elsewhere gets another name and so does not find its old passwords.
// If the path cannot be resolved, the text given is used as it is.
std::string TaskPlace(const std::string &iniFile) {
  std::error_code error;
  const auto absolute = std::filesystem::weakly_canonical(iniFile, error);
  return "task:" + (error ? iniFile : absolute.string());
}

bool Blank(const std::string &s) {
  return rtl::Trim(s).empty();
}

// The fields kept in clear, by their stored names (NeedAuth apart).
template <typename Param, typename Visit> void ForPlainFields(Param &p, Visit visit) {
  // Loading and saving both go through this list, so a field added here is handled in both places.
  // Passwords must stay out, as these values are written in clear. Param is deduced as const when
  // saving.
  visit("POP3Server", p.POP3Server);
  visit("POP3Account", p.POP3Account);
  visit("SMTPServer", p.SMTPServer);
  visit("SMTPAccount", p.SMTPAccount);
  visit("MyEmail", p.MyEmail);
  visit("UpEmail1", p.UpEmail1);
  visit("UpEmail2", p.UpEmail2);
}

} // namespace

bool TMailParam::IsEmpty() const {
  return POP3Server.empty() && SMTPServer.empty();
}

void TMailParam::LoadFromRegistry() {
  win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
  const bool open = reg.OpenKey(kKey, false);
  // Without the key every field reads as empty, so loading overwrites what the object held before.
  const auto read = [&](const char *name) { return open ? reg.ReadString(name) : std::string(); };
  ForPlainFields(*this, [&](const char *name, std::string &value) { value = read(name); });
  NeedAuth = read("NeedAuth") == "1";
  for (const char *field : {"POP3Password", "VerPassword"}) {
    std::string clear = read(field);
    // The order matters: the clear password is stored, then removed from the registry, and then
    // read back from the store with the rest. An empty clear value is removed without overwriting
    // the stored secret.
    if (open && reg.ValueExists(field)) {
      if (!clear.empty())
        common::system::WriteSecret(SecretName("default", field), clear);
      reg.DeleteValue(field);
    }
    (std::string(field) == "POP3Password" ? POP3Password : VerPassword) =
        common::system::ReadSecret(SecretName("default", field));
  }
}

void TMailParam::SaveToRegistry() const {
  win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
  reg.OpenKey(kKey, true);
  ForPlainFields(*this,
                 [&](const char *name, const std::string &value) { reg.WriteString(name, value); });
  reg.WriteString("NeedAuth", NeedAuth ? "1" : "0");
  common::system::WriteSecret(SecretName("default", "POP3Password"), POP3Password);
  common::system::WriteSecret(SecretName("default", "VerPassword"), VerPassword);
}

void TMailParam::LoadFromFile(const std::string &iniFile) {
  rtl::TIniFile ini(iniFile);
  const auto read = [&](const char *name) { return ini.ReadString(kSection, name, ""); };
  ForPlainFields(*this, [&](const char *name, std::string &value) { value = read(name); });
  NeedAuth = read("NeedAuth") == "1";
  const std::string place = TaskPlace(iniFile);
  for (const char *field : {"POP3Password", "VerPassword"}) {
    // The same move as in LoadFromRegistry, with the secret named after this file's path.
    if (ini.ValueExists(kSection, field)) {
      const std::string clear = read(field);
      if (!clear.empty())
        common::system::WriteSecret(SecretName(place, field), clear);
      ini.DeleteKey(kSection, field);
    }
    (std::string(field) == "POP3Password" ? POP3Password : VerPassword) =
        common::system::ReadSecret(SecretName(place, field));
  }
}

void TMailParam::SaveToFile(const std::string &iniFile) const {
  rtl::TIniFile ini(iniFile);
  ForPlainFields(*this, [&](const char *name, const std::string &value) {
    ini.WriteString(kSection, name, value);
  });
  ini.WriteString(kSection, "NeedAuth", NeedAuth ? "1" : "0");
  const std::string place = TaskPlace(iniFile);
  common::system::WriteSecret(SecretName(place, "POP3Password"), POP3Password);
  common::system::WriteSecret(SecretName(place, "VerPassword"), VerPassword);
}

std::string CheckMailParam(const TMailParam &p, TMailCheck part) {
  // Later checks overwrite earlier results. With all fields blank and part All, "RPOP3服务器" is set
  // first and "RSMTP服务器" is returned.
  std::string result = "OK";
  if (part != TMailCheck::Smtp) {
    if (Blank(p.POP3Server))
      result = "RPOP3服务器";
    else if (Blank(p.POP3Account))
      result = "Re-mail帐号";
    else if (Blank(p.POP3Password))
      result = "R帐号密码";
  }
  if (part != TMailCheck::Pop3) {
    if (Blank(p.SMTPServer)) {
      result = "RSMTP服务器";
    } else {
      // Three separate checks, the last failure winning: a blank account, an address "abc" and a
      // blank password with NeedAuth set give "R验证密码".
      if (Blank(p.SMTPAccount))
        result = "R发送帐号";
      else if (Blank(p.MyEmail))
        result = "R我的e-mail";
      if (!Blank(p.MyEmail) && p.MyEmail.find('@') == std::string::npos)
        result = "E我的e-mail";
      if (p.NeedAuth && Blank(p.VerPassword))
        result = "R验证密码";
    }
  }
  // The two further addresses are optional, so blank ones pass. If both lack "@", the first is
  // reported.
  if (part == TMailCheck::All) {
    if (!Blank(p.UpEmail1) && p.UpEmail1.find('@') == std::string::npos)
      result = "E上级e-mail信箱1";
    else if (!Blank(p.UpEmail2) && p.UpEmail2.find('@') == std::string::npos)
      result = "E上级e-mail信箱2";
  }
  return result;
}

// Drops the leading letter and keeps the caption: "Re-mail帐号" gives "e-mail帐号 必须输入！". "OK" gives
// an empty text.
std::string MailCheckMessage(const std::string &code) {
  if (code.starts_with('R'))
    return code.substr(1) + " 必须输入！";
  if (code.starts_with('E'))
    return code.substr(1) + " 有问题！";
  return {};
}

} // namespace exchange::transports

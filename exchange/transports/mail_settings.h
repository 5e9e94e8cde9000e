// The mail settings: the installation's defaults (the settings store) and
// each task's own (its "Local.ini", section "Raram"). Passwords are kept in
// the per-user secret store, never in either file; a clear password found
// there (written by an older version) is moved into the store when read.
#pragma once

#include <string>

namespace exchange::transports {

struct TMailParam {
  std::string POP3Server, POP3Account, POP3Password;
  std::string SMTPServer, SMTPAccount, MyEmail, VerPassword;
  bool NeedAuth = false;
  std::string UpEmail1, UpEmail2;

  void Assign(const TMailParam &other) { *this = other; }
  // Both servers empty.
  bool IsEmpty() const;
  void LoadFromRegistry();
  void SaveToRegistry() const;
  void LoadFromFile(const std::string &iniFile);
  void SaveToFile(const std::string &iniFile) const;
};

enum class TMailCheck { All, Pop3, Smtp };

// "OK", or "R" (missing) / "E" (wrong) followed by the field's caption; when
// several checks fail, the last one in the settings' order.
std::string CheckMailParam(const TMailParam &p, TMailCheck part);
// The message for a code of CheckMailParam.
std::string MailCheckMessage(const std::string &code);

} // namespace exchange::transports

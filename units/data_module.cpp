/*
 * Sets up the shared table engine once, on the first call of dm(), and gives the display texts for
 * user roles and passwords.
 */
#include "units/records/data_module.h"

#include "platform/rtl/text_case.h"

namespace units {

Tdm::Tdm() {
  CBEngine1.LockAttempts = 5;
  CBEngine1.LockDelay = 100;
  CBEngine1.LockEnforce = false;
  CBEngine1.AutoUnlock = xbase::TAutoUnlock::auAll;
  CBEngine1.Compatibility = 30;
  CBEngine1.Safety = false;
  CBEngine1.SkipDeleted = true;
  CBEngine1.Exclusive = false;
  CBEngine1.ReadOnly = false;
}

Tdm &dm() {
  static Tdm module;
  return module;
}

std::string UserRoleText(int role) {
  return role >= 0 && role < static_cast<int>(std::size(UserRoleTexts)) ? UserRoleTexts[role]
                                                                        : std::string();
}

std::string UserPasswordText(const std::string &stored) {
  // The mask is the same for each non-blank password, so its length tells nothing about the stored
  // one.
  return rtl::Trim(stored).empty() ? std::string() : PasswordMask;
}

} // namespace units

// A user locale that writes decimals with a comma (de_DE, UTF-8), put in
// force the way the programs get theirs: the environment names it and a
// QCoreApplication takes it up (Qt sets the C library's locale from the
// environment when the application is made). The locale is compiled with
// localedef into a private folder (LOCPATH), so the machine needs only
// Debian's `locales` sources. Everything is put back when the object goes;
// a later test may make its own application.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class CommaDecimalLocale {
public:
  CommaDecimalLocale() {
    const std::string made = RunCommandOutput("localedef -i de_DE -f UTF-8 '" +
                                              dir_.file("de_DE.UTF-8") + "' 2>&1 && echo made");
    const char *before = std::setlocale(LC_ALL, nullptr);
    oldLocale_ = before != nullptr ? before : "C";
    for (const char *name : {"LOCPATH", "LC_ALL", "LANG"}) {
      const char *value = std::getenv(name);
      oldEnv_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LOCPATH", dir_.path().c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "comma_locale";
      static char *argv[] = {name, nullptr};
      app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt takes the locale up once a process; a later test takes it itself.
    std::setlocale(LC_ALL, "");
    const std::lconv *conv = std::localeconv();
    active_ = conv != nullptr && std::string(conv->decimal_point) == ",";
    if (!active_)
      ADD_FAILURE() << "no comma-decimal locale in force; localedef said: " << made;
  }
  ~CommaDecimalLocale() {
    app_.reset();
    std::setlocale(LC_ALL, oldLocale_.c_str());
    for (const auto &[name, value] : oldEnv_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  CommaDecimalLocale(const CommaDecimalLocale &) = delete;
  CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

  bool Active() const { return active_; }

private:
  TempDir dir_;
  std::string oldLocale_;
  std::vector<std::pair<std::string, std::optional<std::string>>> oldEnv_;
  std::unique_ptr<QCoreApplication> app_;
  bool active_ = false;
};

} // namespace testsupport

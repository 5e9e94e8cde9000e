// A data wizard's host for the tests: every question answered Yes (and
// recorded), every box's text recorded, every load question "装入"; the
// registry in a private folder for the test's life.
#pragma once

#include <string>
#include <vector>

#include "exchange/maintenance/returned_data_form.h"
#include "platform/win/settings_store.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace testsupport {

struct RecordingWizardHost {
  RecordingWizardHost() {
    win::SetSettingsFolder(settings.file("config"));
    units::FreeTaskRegMgr();
    host.ask = [this](const std::string &q) {
      asked.push_back(q);
      return true;
    };
    host.inform = [this](const std::string &text) { shown.push_back(text); };
    host.error = [this](const std::string &text) { shown.push_back(text); };
    host.loadAsk = [](const exchange::load::TLoadQuestion &, bool &) { return 1; };
  }
  ~RecordingWizardHost() {
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  RecordingWizardHost(const RecordingWizardHost &) = delete;
  RecordingWizardHost &operator=(const RecordingWizardHost &) = delete;

  TempDir settings;
  exchange::maintenance::TLoadWizardHost host;
  std::vector<std::string> asked, shown;
};

} // namespace testsupport

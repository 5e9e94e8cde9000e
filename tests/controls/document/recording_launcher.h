// A launcher for tests: records the copies it is handed instead of starting
// a program, and removes their folders when it goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "controls/document/document_opener.h"

namespace testsupport {

class TRecordingLauncher : public controls::TDocumentLauncher {
public:
  TRecordingLauncher() : scope_(*this) {}
  ~TRecordingLauncher() override {
    for (const std::string &path : opened) {
      std::error_code ignored;
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
      std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
    }
  }
  bool Open(const std::string &nativePath) override {
    opened.push_back(nativePath);
    return answer;
  }

  std::vector<std::string> opened;
  bool answer = true;

private:
  controls::TDocumentLauncherScope scope_;
};

} // namespace testsupport

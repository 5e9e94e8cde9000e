// Another program holding a table: a child process opens the table (and,
// when asked, locks one of its records) and keeps it until the holder is
// released or destroyed.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"

namespace testsupport {

class THeldTable {
public:
  // Holds the table, with record `lockRecord` locked when it is above 0.
  explicit THeldTable(const std::string &path, long lockRecord = 0) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(go_) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      xbase::Code4 code;
      xbase::Data4 *d = xbase::d4open(&code, path);
      char byte = d && (lockRecord <= 0 || xbase::d4lock(d, lockRecord) == 0) ? 1 : 0;
      if (write(ready[1], &byte, 1) != 1 || !byte || read(go_[0], &byte, 1) != 1)
        _exit(2);
      xbase::d4close(d);
      _exit(0);
    }
    char byte = 0;
    held_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~THeldTable() { Release(); }
  THeldTable(const THeldTable &) = delete;
  THeldTable &operator=(const THeldTable &) = delete;

  bool Held() const { return held_; }
  // Lets the child close the table and end; true when it ended well.
  bool Release() {
    if (pid_ <= 0)
      return false;
    char byte = 0;
    const bool told = write(go_[1], &byte, 1) == 1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    close(go_[0]);
    close(go_[1]);
    return told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  pid_t pid_ = 0;
  int go_[2] = {-1, -1};
  bool held_ = false;
};

} // namespace testsupport

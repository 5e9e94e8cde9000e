// Another program holding a table open: a child process opens the table
// (and, when asked, takes a lock on it, LockRecord) and keeps it open while
// the test writes; Finish lets it read the table once more through its
// open handle and tells what its check said.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"

namespace testsupport {

class THeldTable {
public:
  // The check runs in the child after Finish; true passes.
  using Check = std::function<bool(xbase::Data4 *table)>;

  // `hold` runs in the child right after opening; false: not holding.
  THeldTable(const std::string &path, Check check, Check hold = {}) {
    if (pipe(ready_) != 0 || pipe(go_) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      xbase::Code4 code;
      xbase::Data4 *d = xbase::d4open(&code, path);
      char byte = d && (!hold || hold(d)) ? 1 : 0;
      if (write(ready_[1], &byte, 1) != 1 || !d || read(go_[0], &byte, 1) != 1)
        _exit(2);
      const bool passed = !check || check(d);
      xbase::d4close(d);
      _exit(passed ? 0 : 1);
    }
    char byte = 0;
    holding_ = pid_ > 0 && read(ready_[0], &byte, 1) == 1 && byte == 1;
  }
  ~THeldTable() {
    if (pid_ > 0 && !finished_)
      Finish();
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
      if (fd >= 0)
        close(fd);
  }
  THeldTable(const THeldTable &) = delete;
  THeldTable &operator=(const THeldTable &) = delete;

  // A hold that locks the record.
  static Check LockRecord(long recNo) {
    return [recNo](xbase::Data4 *table) { return xbase::d4lock(table, recNo) == 0; };
  }

  // The child has the table open.
  bool Holding() const { return holding_; }
  // Lets the child check and close; true when its check passed.
  bool Finish() {
    finished_ = true;
    char byte = 1;
    if (write(go_[1], &byte, 1) != 1)
      return false;
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
  bool finished_ = false;
};

} // namespace testsupport

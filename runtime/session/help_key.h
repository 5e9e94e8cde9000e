// F1 anywhere in the program opens the help file: the release of the key
// opens it once (holding the key repeats no opening) and is swallowed; the
// press passes on. Installed on the application for the program's run.
#pragma once

#include <QObject>

#include <functional>

namespace runtime {

class THelpKeyFilter : public QObject {
public:
  explicit THelpKeyFilter(std::function<void()> openHelp, QObject *parent = nullptr)
      : QObject(parent), openHelp_(std::move(openHelp)) {}

  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::function<void()> openHelp_;
};

} // namespace runtime

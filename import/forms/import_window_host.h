// The import engine's questions and messages in the question box and the
// error box of the window a run belongs to.
#pragma once

#include "import/import_engine.h"

class QWidget;

namespace import {

class TImportWindowHost : public IImportHost {
public:
  explicit TImportWindowHost(QWidget *owner) : owner_(owner) {}
  int Ask(const std::string &text, const std::string &caption, const std::string &buttons) override;
  void ShowError(const std::string &text) override;

private:
  QWidget *owner_;
};

} // namespace import

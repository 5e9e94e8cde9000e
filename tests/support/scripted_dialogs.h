// Dialogs answered by script: while a TScriptedDialogs is alive every dialog
// that goes through RunDialog is handed to the next queued answer instead of
// waiting for a person. An answer clicks, types or closes on the dialog
// (which is never shown); the dialog's result code is what the caller gets.
// A dialog nobody expected fails the test and is closed unanswered.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/widgets/dialog_service.h"

namespace testsupport {

class TScriptedDialogs : public common::widgets::TDialogRunner {
public:
  using Answer = std::function<void(QDialog &)>;

  TScriptedDialogs() : scope_(*this) {}
  ~TScriptedDialogs() override {
    std::string shown;
    for (const QString &caption : captions)
      shown += " \"" + caption.toStdString() + "\"";
    EXPECT_TRUE(answers_.empty()) << answers_.size()
                                  << " dialogs expected but not shown; shown:" << shown;
  }

  // Queues the answer for the next dialog.
  TScriptedDialogs &Then(Answer answer) {
    answers_.push_back(std::move(answer));
    return *this;
  }

  int Run(QDialog &dialog) override {
    dialog.ensurePolished();
    dialog.setResult(QDialog::Rejected);
    captions.push_back(dialog.windowTitle());
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    texts.push_back(box ? box->text() : QString());
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString() << " "
                    << texts.back().toStdString();
      dialog.reject();
    } else {
      Answer answer = std::move(answers_.front());
      answers_.pop_front();
      answer(dialog);
    }
    return dialog.result();
  }

  // What each dialog showed, in order: its caption and a message box's text.
  std::vector<QString> captions;
  std::vector<QString> texts;

private:
  common::widgets::TDialogRunnerScope scope_;
  std::deque<Answer> answers_;
};

} // namespace testsupport

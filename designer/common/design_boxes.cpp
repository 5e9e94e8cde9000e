/*
 * Shows the design program's message boxes through one replaceable function and turns the answers
 * into simple results. Every box goes through Show, which adds the topmost flag. Until
 * SetDesignerBoxFunction has installed a function, nothing is shown and each caller gets the
 * answer it named for a closed box, so questions count as No or Cancel.
 */
#include "designer/common/design_boxes.h"

#include "lib/class/message_box_kinds.h"

namespace designer::common {

namespace {

TDesignerBoxFunction &BoxFunction() {
  // A static inside the function is built on first use, so the setter works even during the
  // start-up of other static objects.
  static TDesignerBoxFunction show;
  return show;
}

int Show(std::string_view text, std::string_view caption, unsigned kind, QWidget *owner,
         int closed) {
  if (!BoxFunction())
    return closed;
  return BoxFunction()(text, caption, kind | lib::MB_TOPMOST, owner);
}

} // namespace

void SetDesignerBoxFunction(TDesignerBoxFunction show) {
  BoxFunction() = std::move(show);
}

int ShowDesignerBox(std::string_view text, std::string_view caption, TDesignerBoxKind kind) {
  if (kind == BoxError) {
    // An error box has one button, so its answer is dropped and the result is 0.
    Show(text, caption, lib::MB_OK | lib::MB_ICONERROR, nullptr, lib::IDOK);
    return 0;
  }
  const unsigned buttons = kind == BoxYesNo ? lib::MB_YESNO : lib::MB_YESNOCANCEL;
  const int closed = kind == BoxYesNo ? lib::IDNO : lib::IDCANCEL;
  const int answer = Show(text, caption, buttons | lib::MB_ICONQUESTION, nullptr, closed);
  // Yes is 0, No is 1 and anything else 2. With no box function, a BoxYesNo question therefore
  // gives 1 and a question with Cancel gives 2.
  return answer == lib::IDYES ? 0 : answer == lib::IDNO ? 1 : 2;
}

void ShowErrorTopmost(std::string_view text) {
  Show(text, "错误", lib::MB_OK | lib::MB_ICONERROR, nullptr, lib::IDOK);
}

void ShowInfoTopmost(std::string_view text, std::string_view caption) {
  Show(text, caption, lib::MB_OK | lib::MB_ICONINFORMATION, nullptr, lib::IDOK);
}

bool AskYesNoTopmost(std::string_view text) {
  return AskYesNoOwned(nullptr, text);
}

bool AskYesNoOwned(QWidget *owner, std::string_view text) {
  // Only an explicit Yes is true.
  return Show(text, "确定?", lib::MB_YESNO | lib::MB_ICONQUESTION, owner, lib::IDNO) == lib::IDYES;
}

int AskYesNoCancelOwned(QWidget *owner, std::string_view text) {
  const int answer =
      Show(text, "确定?", lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, owner, lib::IDCANCEL);
  return answer == lib::IDYES ? 0 : answer == lib::IDNO ? 1 : 2;
}

int AskTopmost(std::string_view text, std::string_view caption, unsigned kind, QWidget *owner) {
  // The low four bits of kind hold the button set, so icon and other flags are masked off before
  // comparing. Unlike its neighbours, this function returns the raw button id.
  const bool hasCancel = (kind & 0xF) == lib::MB_YESNOCANCEL || (kind & 0xF) == lib::MB_OKCANCEL;
  return Show(text, caption, kind, owner, hasCancel ? lib::IDCANCEL : lib::IDNO);
}

void ShowDbStructureLocked() {
  ShowErrorTopmost("已产生数据库的报表不能做破坏数据库结构的操作！");
}

void ShowParentCellLocked() {
  ShowErrorTopmost("不能删除或破坏父任务的变量表元！");
}

void ShowFloatCellFixedError() {
  ShowErrorTopmost("浮动表元不能设为固定表元!");
}

void ShowCommandError(std::string_view message) {
  // "abort" and "cancel" mark a command that was given up and not one that failed, so they show
  // nothing. The match is exact: "Abort" would be shown.
  if (message.empty() || message == "abort" || message == "cancel")
    return;
  ShowErrorTopmost(message);
}

std::string MissingPartText(std::string_view feature, std::string_view part) {
  return std::string(feature) + "属于" + std::string(part) + "部分，本版本尚未提供。";
}

} // namespace designer::common

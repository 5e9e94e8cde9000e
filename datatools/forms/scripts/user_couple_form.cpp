/*
 * Edits one pair of source and destination unit codes, each with a summary tick, and stores it as
 * a line of a string list. EditUnitCoupleLine parses the line, PickUnitCouple runs the dialog, and
 * accept() passes the entered couple to the caller's check before closing. The list is written
 * only after that check agreed and the dialog was accepted, so cancelling leaves it as it was.
 */
#include "datatools/forms/scripts/user_couple_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "units/forms/dialog_layout.h"

namespace datatools {

TfrmUserCouple::TfrmUserCouple(const TUnitCouple &couple,
                               std::function<bool(const TUnitCouple &)> check, QWidget *parent)
    : QDialog(parent), check_(std::move(check)) {
  setWindowTitle(gbk::ToQString(UnitCoupleCaption));
  auto *form = new QFormLayout;
  // The widget pointers are taken by reference so that each call fills in the members that
  // Couple() reads later.
  const auto codeRow = [&](const std::string &code, const std::string &type, QLineEdit *&edit,
                           QCheckBox *&summary, const char *label) {
    edit = new QLineEdit(gbk::ToQString(code), this);
    edit->setMaxLength(UnitCoupleCodeLength);
    summary = new QCheckBox(gbk::ToQString("汇总户"), this);
    // Only "9" ticks the box, and Couple() gives back "9" or "0", so any other type comes back as
    // "0" once accepted.
    summary->setChecked(type == "9");
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(summary);
    form->addRow(gbk::ToQString(label), row);
  };
  codeRow(couple.SourceCode, couple.SourceType, SourceCode, SourceSummary, "源报表户：");
  codeRow(couple.DestCode, couple.DestType, DestCode, DestSummary, "目的报表户：");
  units::forms::LayOutFormDialog(*this, form);
}

TUnitCouple TfrmUserCouple::Couple() const {
  TUnitCouple couple;
  couple.SourceCode = rtl::Trim(gbk::FromQString(SourceCode->text()));
  couple.SourceType = SourceSummary->isChecked() ? "9" : "0";
  couple.DestCode = rtl::Trim(gbk::FromQString(DestCode->text()));
  couple.DestType = DestSummary->isChecked() ? "9" : "0";
  return couple;
}

void TfrmUserCouple::accept() {
  // An empty check accepts every couple; a check that returns false keeps the dialog open and has
  // to tell the user why itself.
  if (check_ && !check_(Couple()))
    return;
  QDialog::accept();
}

bool PickUnitCouple(TUnitCouple &couple, const std::function<bool(const TUnitCouple &)> &check,
                    QWidget *owner) {
  TfrmUserCouple form(couple, check, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // The caller's couple is overwritten only here, so it keeps its old value on cancel.
  couple = form.Couple();
  return true;
}

bool EditUnitCoupleLine(rtl::TStringList &lines, int index, QWidget *owner) {
  TUnitCouple couple;
  // A negative index means a new pair: the dialog starts from a default couple, and the result is
  // appended instead of replacing a line.
  if (index >= 0)
    couple = ParseUnitCoupleLine(lines[index]);
  QWidget *box = owner;
  // The captured references stay valid because the check runs only while PickUnitCouple is
  // executing below.
  const auto check = [&lines, index, &box](const TUnitCouple &chosen) {
    const std::string refusal = UnitCoupleRefusal(lines, index, chosen);
    if (refusal.empty())
      return true;
    controls::ShowError(refusal, box);
    return false;
  };
  if (!PickUnitCouple(couple, check, owner))
    return false;
  if (index >= 0)
    lines.SetStrings(index, UnitCoupleLine(couple));
  else
    lines.Add(UnitCoupleLine(couple));
  return true;
}

} // namespace datatools

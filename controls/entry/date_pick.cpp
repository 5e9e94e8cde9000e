/*
 * Wraps a QDateTimeEdit that shows either a date or a time of day, and joins the shown part with
 * the other one in GetSystemTime, from which the date text is made.
 */
#include "controls/entry/date_pick.h"

#include "common/text/date_text.h"

namespace controls {

TDatePick::TDatePick(QWidget *parent, bool time)
    : TWindow(parent), picker_(new TControlOf<QDateTimeEdit>(this)), isTime_(time) {
  // Read once, so that date and time cannot fall on two sides of midnight.
  const QDateTime now = QDateTime::currentDateTime();
  picker_->setDateTime(now);
  date_ = now.date();
  // The long date of Chinese Windows, or its time of day.
  picker_->setDisplayFormat(time ? QStringLiteral("H:mm:ss")
                                 : QString::fromUtf8(u8"yyyy'年'M'月'd'日'"));
  picker_->setCalendarPopup(!time);
  AttachControl(picker_);
}

QDateTime TDatePick::GetSystemTime() const {
  return QDateTime(isTime_ ? date_ : picker_->date(), picker_->time());
}

std::string TDatePick::GetDateText(std::string_view separator) const {
  const QDate date = GetSystemTime().date();
  return common::EncodeDateText(date.year(), date.month(), date.day(), separator);
}

void TDatePick::SetDateText(std::string_view text) {
  int year = 0, month = 0, day = 0;
  common::DecodeDateText(text, year, month, day);
  const QDate date(year, month, day);
  // Parts that form no date, such as 30 February, change nothing.
  if (!date.isValid())
    return;
  if (isTime_)
    date_ = date;
  else
    picker_->setDate(date);
}

} // namespace controls

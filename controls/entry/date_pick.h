// The in-cell date or time picker: shows a date in the long Chinese form
// or a time of day, and reads and writes date texts (year, month, day).
#pragma once

#include <QDateTimeEdit>

#include <string>
#include <string_view>

#include "controls/window/window.h"

namespace controls {

class TDatePick : public TWindow {
public:
  explicit TDatePick(QWidget *parent, bool time = false);

  QDateTimeEdit *Picker() const { return picker_; }
  bool IsTimePicker() const { return isTime_; }
  QDateTime GetSystemTime() const;
  // Year, month and day joined by the separator ("YYYYMMDD" by default).
  std::string GetDateText(std::string_view separator = {}) const;
  // The date of a text (today's parts where the text lacks them); the time
  // of day is kept.
  void SetDateText(std::string_view text);

private:
  QDateTimeEdit *picker_;
  bool isTime_;
  // A time picker shows no date; its date is kept here.
  QDate date_;
};

} // namespace controls

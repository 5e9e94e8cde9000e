/*
 * Walks a list of record numbers, moving the report's cursor to each and copying its unit into one
 * reused item, and paces the progress messages while units are handled. Both iterators keep a
 * reference to the caller's vector, which must outlive them, and Next relies on HasNext having
 * been asked first.
 */
#include "exchange/packages/unit_source.h"

#include "exchange/access/task_access.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace exchange::packages {

TBookmarkIterator::TBookmarkIterator(const std::vector<int> &recNos, ITask &task)
    : recNos_(recNos), task_(task) {}

bool TBookmarkIterator::HasNext() {
  return next_ < recNos_.size();
}

const TUnitItem &TBookmarkIterator::Next() {
  IRpReportData *data = task_.GetUnitReport()->GetData();
  // The position advances before the jump, so a record that can't be reached is not tried again by
  // the next call.
  if (!data->GotoRecNo(recNos_[next_++]))
    throw rtl::Exception("can not go to bookmark!");
  item_.UserId = data->GetFieldValue("USERID");
  item_.UserName = data->GetFieldValue("USERNAME");
  item_.BType = data->GetFieldValue("BTYPE");
  item_.UpId = data->GetFieldValue("UPID");
  item_.RecNo = data->GetRecNo();
  return item_;
}

TBmlistBbhIterator::TBmlistBbhIterator(const std::vector<int> &recNos, IRpReportData &data)
    : recNos_(recNos), data_(data) {}

bool TBmlistBbhIterator::HasNext() {
  return next_ < recNos_.size();
}

const TUnitItem &TBmlistBbhIterator::Next() {
  if (!data_.GotoRecNo(recNos_[next_++]))
    throw rtl::Exception("can not go to bookmark");
  item_.UserId = data_.GetUserId();
  item_.UserName = data_.GetUserName();
  item_.BType = data_.GetBType();
  item_.UpId = data_.GetUpId();
  return item_;
}

TBbhCounter::TBbhCounter(lib::IProgress *progress, std::string format)
    : progress_(progress), format_(std::move(format)) {}

void TBbhCounter::Reset() {
  count_ = 0;
  skip_ = 0;
}

// The format's "%d" replaced by the count.
std::string TBbhCounter::CountText() const {
  std::string text = format_;
  const std::size_t at = text.find("%d");
  if (at != std::string::npos)
    text.replace(at, 2, rtl::IntToStr(count_));
  return text;
}

void TBbhCounter::Step(bool noBarStep) {
  // Without a progress object nothing is counted either, so Count() stays where it was.
  if (!progress_)
    return;
  ++count_;
  std::string message;
  // Units 101 to 110 only raise skip_ to 10; unit 111 is shown and resets it, then 122, 133 and so
  // on.
  if (count_ <= 100) {
    message = CountText();
  } else if (skip_ >= 10) {
    message = CountText();
    skip_ = 0;
  } else {
    ++skip_;
  }
  if (!message.empty())
    progress_->SetMessage(message);
  if (!noBarStep)
    progress_->Step(0);
  progress_->ProcessMessages();
}

} // namespace exchange::packages

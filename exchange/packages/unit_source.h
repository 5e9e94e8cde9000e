// Where a package maker takes its units from, and the counter that tells
// the user how many units a maker or reader has handled.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}

namespace exchange {
class ITask;
class IRpReportData;
} // namespace exchange

namespace exchange::packages {

// One unit of a source: valid until the next call of Next.
struct TUnitItem {
  std::string UserId;
  std::string UserName;
  std::string BType;
  std::string UpId;
  int RecNo = 0;
};

class IIterator {
public:
  virtual ~IIterator() = default;
  virtual bool HasNext() = 0;
  virtual const TUnitItem &Next() = 0;
  // Kept for sources that hold something to release; ours hold nothing.
  virtual void Done() {}
};

// Record numbers of the task's unit report, read by field name.
class TBookmarkIterator : public IIterator {
public:
  TBookmarkIterator(const std::vector<int> &recNos, ITask &task);
  bool HasNext() override;
  const TUnitItem &Next() override;

private:
  const std::vector<int> &recNos_;
  ITask &task_;
  std::size_t next_ = 0;
  TUnitItem item_;
};

// Record numbers of the unit report's rows, read through the row object;
// the item's record number stays 0.
class TBmlistBbhIterator : public IIterator {
public:
  TBmlistBbhIterator(const std::vector<int> &recNos, IRpReportData &data);
  bool HasNext() override;
  const TUnitItem &Next() override;

private:
  const std::vector<int> &recNos_;
  IRpReportData &data_;
  std::size_t next_ = 0;
  TUnitItem item_;
};

// Counts units and shows "<format with the count>" for each of the first
// 100, then for every eleventh.
class TBbhCounter {
public:
  TBbhCounter(lib::IProgress *progress, std::string format);
  void SetProgress(lib::IProgress *progress) { progress_ = progress; }
  void Reset();
  void Step(bool noBarStep = false);
  int Count() const { return count_; }

private:
  std::string CountText() const;

  lib::IProgress *progress_;
  std::string format_;
  int count_ = 0;
  int skip_ = 0;
};

} // namespace exchange::packages

// The history-data converter: turns a history table of the older data
// system (one record per sheet row, one field per data column, keyed by
// CODE, ROW and PERIOD) into a transposed table with one record per data
// column and period and one field ZD1..ZDn per sheet row.
//
// TPellowTool holds the dialog's state and rules; the window only shows the
// state, forwards the user's actions and answers the view's boxes. The
// source stays open from ChooseSource until the next choice or the end.
#pragma once

#include "platform/rtl/string_list.h"
#include "platform/xbase/cb_table.h"

#include <functional>
#include <memory>
#include <string>

namespace pellow {

// What the tool asks of its window.
class IPellowView {
public:
  virtual ~IPellowView() = default;
  // The information box ("信息").
  virtual void ShowInfoBox(const std::string &text) = 0;
  // The question box ("请确定"); true for yes.
  virtual bool AskConfirmBox(const std::string &text) = 0;
  // The tool's state changed (codes, paths, gauge, button): show it and let
  // the program process its messages.
  virtual void StateChanged() {}
};

// Moving over the source in the order of one of its index tags, passing
// over deleted records.
class ISourceOrder {
public:
  virtual ~ISourceOrder() = default;
  // Makes the tag the order; raises rtl::Exception when there is none.
  virtual void SelectTag(const std::string &tag) = 0;
  // First entry of the order (Eof when there is none) / the next one.
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual long RecNo() const = 0;
  // Back to a record taken from RecNo.
  virtual void Go(long recNo) = 0;
};

using TOrderFactory = std::function<std::unique_ptr<ISourceOrder>(xbase::Data4 &source)>;

// Where the focus goes after a refused conversion.
enum class TFocus { None, SourcePath, ResultPath };

class TPellowTool {
public:
  // The order factory gives the walks over the source's tags PERIOD and ROW.
  TPellowTool(IPellowView &view, TOrderFactory order);
  ~TPellowTool();
  TPellowTool(const TPellowTool &) = delete;
  TPellowTool &operator=(const TPellowTool &) = delete;

  // The dialog's state.
  std::string SourcePath;
  rtl::TStringList Codes;
  int CodeIndex = -1;
  std::string ResultPath = "C:\\Changed.DBF";
  bool ConvertEnabled = false;
  int GaugePosition = 0;
  int GaugeMax = 0;

  bool SourceOpen() const { return source_.Active(); }

  // "..." beside the source: opens the table and lists its codes.
  void ChooseSource(const std::string &path);
  // "转换(&S)": the checks, then the conversion. A failure while converting
  // is raised (rtl::Exception) after the result is closed and the button
  // enabled again; the result keeps what was written.
  TFocus Convert();

  // Sizes found by the last conversion.
  int RowCount() const { return rows_; }
  int ColumnCount() const { return columns_; }

private:
  void ListHistoryPeriods(ISourceOrder &order, rtl::TStringList &periods);
  int CountRows(ISourceOrder &order);
  void WriteResult(ISourceOrder &order, const rtl::TStringList &periods,
                   const std::string &resultPath);
  void StepConversionGauge();

  IPellowView &view_;
  TOrderFactory order_;
  xbase::Code4 engine_;
  xbase::TCBTable source_;
  int rows_ = 0, columns_ = 0;
};

} // namespace pellow

// The data-table splitter: cuts one xBase table holding the rows of several
// report tables of one unit into one table per run of equal table numbers,
// named "YB" + two-digit ordinal + unit code + ".DBF" for the runtime's
// import of external data. Tables named "BBSJ*" also get their row numbers
// made gap-free, and the long first table is folded into two column pairs.
//
// TDunmereTool holds the dialog's state and rules; the window only shows the
// state and forwards the user's actions. The source stays open from
// ChooseSource until the next choice or the end.
#pragma once

#include "platform/rtl/string_list.h"
#include "platform/xbase/cb_table.h"

#include <memory>
#include <string>
#include <vector>

namespace dunmere {

// What the tool asks of its window.
class IDunmereView {
public:
  virtual ~IDunmereView() = default;
  // The error box.
  virtual void ShowError(const std::string &text) = 0;
  // The information box ("信息").
  virtual void ShowInfo(const std::string &text) = 0;
};

// The ordinal keeps two digits in the names the import looks for.
inline constexpr int kMaxRuns = 99;
// The folding threshold of the first table without a setting.
inline constexpr int kDefaultMaxRow = 12;

// Three letters or digits, the first G, F or D (letters in either case).
bool IsValidUnitCode(std::string_view code);

// The folding threshold from the settings text (name=value lines): key
// k01maxrow, kDefaultMaxRow when the key or a whole number is missing.
int MaxRowFromSettings(std::string_view text);

// The field definitions of a table, to create another one like it.
std::vector<xbase::FieldDef> FieldDefsOf(xbase::Data4 &source);

class TDunmereTool {
public:
  // settingsPath: the program's settings file (system path), read in BBSJ
  // mode; a missing file gives the default threshold.
  TDunmereTool(IDunmereView &view, std::string settingsPath);
  ~TDunmereTool();
  TDunmereTool(const TDunmereTool &) = delete;
  TDunmereTool &operator=(const TDunmereTool &) = delete;

  // The dialog's state.
  std::string SourcePath;
  rtl::TStringList FieldNames; // the source's character fields, in field order
  std::string UnitCode;
  std::string NumberField; // empty until one is chosen
  std::string DestFolder;

  bool SourceOpen() const { return source_.Active(); }

  // "..." beside "文件名": opens the table and lists its character fields.
  // Raises rtl::Exception when the table cannot be opened.
  void ChooseSource(const std::string &path);

  // "分离": the checks (each refusal shown in the error box), then the
  // split. Returns the number of tables written, -1 when refused. A failure
  // while writing is raised; the tables written so far stay.
  int Split();

  // Rows of the first table that could not be folded (their numbers), from
  // the last split.
  const std::vector<long> &SkippedRows() const { return skipped_; }

private:
  struct TRun;
  int CountRuns(xbase::Field4 *numberField);
  // "YB" + two-digit ordinal + unit code as typed + ".DBF" in the folder.
  std::string ResultPath(const std::string &folder, int ordinal) const;
  void WriteRun(const TRun &run);

  IDunmereView &view_;
  std::string settingsPath_;
  xbase::Code4 engine_;
  xbase::TCBTable source_;
  std::vector<long> skipped_;
};

} // namespace dunmere

// The task's options: the option record TTaskOption and the option text
// that TASK.PRJ carries as one ";"/"=" key=value text.
//
// TTaskOptions owns the option text. One table (task_options.cpp) lists
// every key with the rule that reads it and the value it writes. Apply
// reads every key into the members (a key that is missing gives its
// default, or leaves the member as it was where the stored form says so);
// Build writes the members back into the same text. Entries are replaced where they stand and new
// ones appended, so keys this program does not know (written by the design
// program or a newer version) stay where they were.
//
// Invariant between Apply and Build: an entry is rewritten only when the
// member it stands for changed since it was read. A text read and written
// unchanged is therefore the same text byte for byte, odd spellings
// ("TRUE", "3.0") and missing keys included, and the enciphered entries
// keep the exact bytes another installation wrote. An object that never
// read a text (a new task) writes every key.
//
// The login password lives only in its enciphered form (the stored "pinfo"
// value, DES under the common library's hex-text key, which other
// installations and the design program read). Nothing here returns it in
// clear: the login check asks PasswordMatches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/string_map.h"
#include "taskmodel/text/task_option_texts.h"

namespace taskmodel {

// Options of one task that the unit list, submission, checks and totals
// consult. A few come from bytes of TASK.PRJ (the task file's reader sets
// them), the rest from the option text.
struct TTaskOption {
  bool CopyBBHFromPriorBBQ = false;
  std::uint8_t DefaultRegMode = 0;
  std::uint8_t DeleteNodeOpt = 1;
  std::uint8_t UpLoadErrUserMode = 1;
  std::uint8_t RecieveUnExistUserMode = 1;
  bool AutoDoD2Table = true;
  std::string UserIdTitle = "单位代码";
  std::string UserNameTitle = "单位名称";
  std::uint8_t BalanceDegree = 2;
  bool CheckUserName = true;
  bool IgnoreInvisibleRptData = false;
  bool DeleteHzWhenSubmit = true;
  bool PlanarHjAsXiaoJi = true;
  std::string HzUserTitle;
  std::string BaseUserTitle;
  bool PromptDataChanged = false;
  // Type letter, width and decimals proposed for new data cells.
  std::uint8_t DefaultDec = 0;
  std::uint8_t DefaultLen = 0;
  char DefaultType = 0;
  bool NeedAuditNote = false;
  bool IgnoreAuditNoteExp = false;
  std::uint8_t UpLoadOption = 0;
  bool UploadCheckInfoAudit = false;
  bool CheckXxbEmpty = true;
  bool IsSubmitAllInBbhList = false;
  bool IsShowAuditExpInDetail = true;
  bool IsShowAuditExpInList = true;
  std::string NoteLinefeedNum;
  // The stored width of the key field USERID; 0 until read.
  int UserIdLen = 0;

  // Copies every field except NoteLinefeedNum and UserIdLen, which belong to
  // the task's own tables.
  void Assign(const TTaskOption &source);
  // Width of the USERID key field: UserIdLen, 18 while it is 0.
  int UnitCodeWidth() const { return UserIdLen == 0 ? 18 : UserIdLen; }
};

// "mdEqual" / "mdProportional".
enum : std::uint8_t { mdEqual = 0, mdProportional = 1 };

class TTaskOptions {
public:
  TTaskOptions();
  TTaskOptions(const TTaskOptions &) = delete;
  TTaskOptions &operator=(const TTaskOptions &) = delete;

  TTaskOption Option;

  // Members of the task that the option text holds.
  std::string AdjustStr;
  bool NeedBalanceInBalance = true;
  bool BalanceRootInitialized = false;
  bool InProtect = false;
  bool ForbidCalc = false;
  // Index 0..7 into the minutes of automatic saving; see AutoSaveMinutes.
  int AutoSaveInterval = 0;
  std::string UnitCodeNote;   // also the note of the unit-code check
  std::string ParentCodeNote; // also the note of the parent-code check
  bool DynamicPageNumber = false;
  std::uint8_t MarginMethod = mdEqual;
  bool PrintColorState = false;
  bool UseColorPlanColor = true;
  bool SubmitCheckTotalUnits = false;
  std::string TaskTag;
  std::string AuditTagPre;
  common::TStringMap ExtraProps{";", "="};
  std::string AuditDetailRpt;
  bool AllowInputSubNodeData = false;
  bool AllowUpdateUpid = false;
  int DbVersion = 1;
  std::string SelectSumTitles;
  std::string TaxTypeTag; // plain in memory, enciphered in the text
  std::string PerfectBbq;
  bool OptimizeAnalyseOpen = false;
  std::string CloseCheckText; // formula text of the check run at closing
  std::string AuditTagPreSet;
  std::string AuditHash;
  TVisibilityExps VisibilityExps;

  // The option text as last read or built.
  const std::string &Text() const { return text_; }

  // Takes the text as the task's option text and reads it into the members.
  // Raises rtl::EConvertError when "DefaultLen", "defaultDec" or "useridlen"
  // holds no integer; the members may then be partly read.
  void Apply(std::string_view text);
  // Writes the members into the option text and returns it.
  const std::string &Build();

  // Minutes between automatic saves (0: off); an index outside 0..7 is off.
  int AutoSaveMinutes() const;

  // The login of the task. A password is needed only when the flag is set
  // and a user name is stored. Every setter rewrites the "pinfo" entry of
  // the text at once.
  const std::string &LoginUser() const { return loginUser_; }
  bool LoginFlag() const { return loginNeeded_; }
  bool IsPasswordNeeded() const { return loginNeeded_ && !loginUser_.empty(); }
  void SetLoginUser(std::string_view user);
  void SetLoginPassword(std::string_view password);
  void SetPasswordNeeded(bool needed);
  // Whether the typed password is the stored one.
  bool PasswordMatches(std::string_view typed) const;
  // The stored, enciphered form of the login ("pinfo"), for the writers that
  // copy it unchanged (task snapshots, the text definition).
  const std::string &ProtectedText() const { return pinfo_; }

private:
  // The table of the option text's entries, each read and written by its rule.
  friend class TTaskOptionTable;

  void ReadProtectedText();
  void WriteProtectedText(std::string_view password);
  std::string StoredPassword() const;

  std::string text_;
  // Value each entry of the option table had when the text was read or last
  // written, by its place in the table; none until then, so that a new task
  // writes every entry.
  std::vector<std::optional<std::string>> written_;
  std::string loginUser_;
  bool loginNeeded_ = false;
  std::string pinfo_; // enciphered user, flag and password
};

} // namespace taskmodel

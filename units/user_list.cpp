/*
 * Creates, upgrades and reads the table of reporting units. One layout function serves both
 * creation and upgrade, so the two agree on fields and tags. Opening a list binds field pointers
 * and the name of its key tag, and the record access and key seeks that follow rest on them. Walks
 * over children first collect record numbers and then go back to each record, which lets callers
 * move the table or change it meanwhile. Units loaded into memory are separate copies and outlive
 * the open table. New records need Append, then the setters, then Post.
 */
#include "units/list/user_list.h"

#include <algorithm>
#include <set>

#include "common/files/folder_tree.h"
#include "common/tables/xbase_field_write.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "units/records/data_module.h"
#include "units/record_helpers.h"

namespace units {

namespace user_list_detail {

// Field positions in fields_, in the order Open looks them up.
enum TUserListField { fUserId, fUserName, fUpid, fBtype, fEmail, fTel1, fTel2, fFax, fYsbhs };
// BindTable stores the field pointers in this order and FieldOf indexes them with TUserListField,
// so the enum and this array have to change together.
constexpr const char *UserListFieldNames[] = {"UserId", "UserName", "Upid", "Btype", "eMail",
                                              "Tel1",   "Tel2",     "Fax",  "YSBHS"};
constexpr const char *UserListFilter = ".NOT.DELETED()";

// The key of the loaded units, not of the table: it is unpadded and upper-cased, and an empty type
// adds nothing. Code "a1 " with type "9" gives "A19".
std::string UserListLoadKey(std::string_view code, std::string_view type) {
  return gbk::UpperCase(rtl::Trim(code) + rtl::Trim(type));
}

// A dot counts only behind the last slash, so "dir.old\list" with "_BAK" becomes
// "dir.old\list_BAK" and "userlist.dbf" becomes "userlist_BAK". An empty tail leaves the bare
// stem.
std::string ChangedExtension(const std::string &path, const std::string &tail) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + tail;
  return path.substr(0, dot) + tail;
}

// The longest trimmed code or parent code of the table's live records.
int LongestUserListCode(xbase::Data4 &table) {
  xbase::Field4 *codes[] = {table.Field("UserId"), table.Field("Upid")};
  int longest = 0;
  const long count = table.RecCount();
  // Goes by record number, not through a tag, so the result does not depend on the state of the
  // index. Deleted rows do not count towards the width.
  for (long n = 1; n <= count; ++n) {
    xbase::CheckEngineResult(table.Engine(), table.Go(n));
    if (table.Deleted())
      continue;
    for (xbase::Field4 *field : codes)
      if (field)
        longest = std::max(longest, static_cast<int>(rtl::Trim(common::FieldToText(field)).size()));
  }
  return longest;
}

// The layout matches exactly: fields with their decimals and null flags,
// tags with their unique modes.
bool UserListLayoutMatches(taskmodel::TRpDataset &table,
                           const std::vector<xbase::FieldDef> &fields,
                           const std::vector<xbase::TagDef> &tags) {
  if (!taskmodel::TableStructureMatches(table, fields, tags))
    return false;
  xbase::Data4 &data = *table.Handle();
  for (int j = 1; j <= data.NumFields(); ++j) {
    const xbase::Field4 &have = *data.FieldJ(j);
    // Table fields are numbered from 1 and the vector from 0: field 1 is compared with fields[0].
    const xbase::FieldDef &want = fields[static_cast<std::size_t>(j - 1)];
    if (!gbk::SameText(have.name, want.name) || have.dec != want.dec ||
        have.Nullable() != (want.nulls == xbase::r4null))
      return false;
  }
  return true;
}

// Copies the old table's rows with a code into the new one, in I_UPID
// order.
void CopyUserListRows(xbase::Data4 &old, xbase::Data4 &target, lib::IProgress *progress) {
  xbase::Index4 *index = old.Index();
  xbase::Tag4 *byParent = index ? index->Tag(UserListUpidTag) : nullptr;
  if (!byParent)
    throw rtl::Exception(CanNotFindTagText);
  const long count = old.RecCount();
  if (progress) {
    progress->SetRange(0, static_cast<int32_t>(count), 1, 0);
    progress->SetMessage(UpgradingUserListText);
  }
  xbase::CheckEngineResult(old.Engine(), index->Select(byParent));
  // These fields are looked up before the first row is copied, so an old table that lacks one of
  // them raises while the new table is still empty.
  auto required = [&old](const char *name) {
    xbase::Field4 *field = old.Field(name);
    if (!field)
      throw rtl::Exception(std::string(CanNotFindFieldText) + name);
    return field;
  };
  xbase::Field4 *userId = required("UserId");
  xbase::Field4 *upid = required("Upid");
  xbase::Field4 *name = old.Field("UserName");
  if (!name)
    name = old.Field("name");
  // Optional in an old table: without the field, or with text that is no number, each row gets 0.
  xbase::Field4 *ysbhs = old.Field("YSBHS");
  const std::pair<const char *, xbase::Field4 *> copied[] = {{"Btype", required("Btype")},
                                                             {"eMail", required("eMail")},
                                                             {"Fax", required("Fax")},
                                                             {"Tel1", required("Tel1")},
                                                             {"Tel2", required("Tel2")}};
  for (int rc = index->Top(); rc == 0 && !old.Eof(); rc = index->Skip(1)) {
    const std::string code = rtl::Trim(common::FieldToText(userId));
    // A row without a code is dropped. It takes no progress step either, which is why the position
    // is set to the full count after the loop.
    if (code.empty())
      continue;
    xbase::CheckEngineResult(target.Engine(), target.AppendStart(false));
    xbase::CheckEngineResult(target.Engine(), target.Blank());
    const std::string unitName = name ? rtl::Trim(common::FieldToText(name)) : std::string();
    common::AssignFieldText(target.Field("UserId"), code);
    common::AssignFieldText(target.Field("Upid"), rtl::Trim(common::FieldToText(upid)));
    common::AssignFieldText(target.Field("UserName"), unitName);
    for (const auto &[field, from] : copied)
      common::AssignFieldText(target.Field(field), rtl::Trim(common::FieldToText(from)));
    const int due = ysbhs ? rtl::StrToIntDef(rtl::Trim(common::FieldToText(ysbhs)), 0) : 0;
    target.AssignLong(*target.Field("YSBHS"), due);
    const int rcAppend = target.Append();
    if (rcAppend != 0) {
      // A positive result is a refusal rather than an engine error, so it is first reported as
      // one; the next call then has an error to raise.
      if (rcAppend > 0)
        target.Engine().Error(xbase::e4append, "Cannot append to table: " + target.FileName());
      xbase::RaisePendingEngineError(target.Engine(), xbase::e4append);
    }
    if (progress) {
      progress->SetDetail(code + "\t" + unitName);
      progress->Step(0);
    }
  }
  if (progress) {
    progress->SetPosition(static_cast<int32_t>(count), 0);
    progress->SetMessage(RepairDoneText);
  }
}

// The old copy goes first, even when there is no source. A table without an index file therefore
// does not end up beside the index of an earlier backup.
void CopyFileReplacing(const std::string &from, const std::string &to) {
  if (fs::FileExists(to))
    fs::DeleteFile(to);
  if (fs::FileExists(from) && !fs::CopyFile(from, to))
    throw rtl::Exception(std::string(CreateFailedText) + to);
}

} // namespace user_list_detail

using namespace user_list_detail;

// Has to yield exactly what the tag expression "UserId+bType" yields for a record, hence the fixed
// width. With width 6, code "A1" and type "" give "A1", four blanks and "0"; type "95" would end
// the key with "9".
std::string UserListKey(std::string_view code, std::string_view type, int width) {
  std::string t(type.substr(0, std::min<std::size_t>(type.size(), 1)));
  if (t.empty())
    t = "0";
  return PadToWidth(code, width) + t;
}

void UserListLayout(int codeWidth, std::vector<xbase::FieldDef> &fields,
                    std::vector<xbase::TagDef> &tags) {
  // Zero or a negative width falls back to 18.
  const int width = codeWidth > 0 ? codeWidth : DefaultUnitCodeWidth;
  fields = {{"Upid", 'C', width, 0}, {"UserId", 'C', width, 0}, {"UserName", 'C', 100, 0},
            {"eMail", 'C', 30, 0},   {"Tel1", 'C', 18, 0},      {"Tel2", 'C', 18, 0},
            {"Fax", 'C', 15, 0},     {"Btype", 'C', 1, 0},      {"YSBHS", 'N', 6, 0}};
  // I_UPID must not be unique, since all children of one parent share its key.
  tags = {{UserListNameTag, "UserId+bType", UserListFilter, xbase::r4uniqueContinue},
          {UserListUpidTag, "Upid", UserListFilter, 0}};
}

void CreateUserListFile(const std::string &fileName, int codeWidth) {
  if (fs::FileExists(fileName))
    throw rtl::Exception(CreateFileExistsText + fileName);
  const std::string folder = common::ExtractFilePath(fileName);
  if (!folder.empty())
    common::ForceDirectoryPath(folder);
  xbase::Code4 &engine = dm().CBEngine1;
  taskmodel::TRpDataset table(engine);
  table.TableName = fileName;
  UserListLayout(codeWidth, table.FieldDefs, table.TagDefs);
  // Holds for this function only; the engine's former default comes back on every way out.
  taskmodel::TScopedValue<int> unique(engine.DefaultUnique, xbase::r4uniqueContinue);
  try {
    table.CreateTable();
    table.Close();
  } catch (const rtl::Exception &) {
    // The engine is shared, so its error code is cleared before the cleanup and does not stay
    // behind for later calls. The partly made files are deleted because a second attempt would
    // otherwise stop at the check for an existing file.
    engine.ErrorCodeSet(0);
    table.Close();
    taskmodel::DeleteTableFiles(fileName);
    throw rtl::Exception(CreateFailedText + fileName);
  }
}

bool UpgradeUserListFile(const std::string &fileName, lib::IProgress *progress, int codeWidth) {
  if (!fs::FileExists(fileName))
    return true;
  const int width = codeWidth > 0 ? codeWidth : DefaultUnitCodeWidth;
  xbase::Code4 &engine = dm().CBEngine1;
  taskmodel::TRpDataset table(engine);
  table.TableName = fileName;
  auto openFailed = [&fileName] {
    return rtl::Exception(CanNotOpenDatabaseText + fileName + FileInUseTail);
  };
  try {
    table.Open();
  } catch (const rtl::Exception &) {
    engine.ErrorCodeSet(0);
    throw openFailed();
  }
  // A code wider than the task's length keeps its width: the upgrade
  // never cuts a code.
  int newWidth = width;
  xbase::Field4 *code = table.Handle()->Field("UserId");
  xbase::Field4 *upid = table.Handle()->Field("Upid");
  // Rows are scanned only when a code column is wider than asked. With width 18 and a column of
  // 24, a longest code of 20 gives 20, and a longest code of 10 gives 18.
  if ((code && code->len > width) || (upid && upid->len > width))
    newWidth = std::max(width, LongestUserListCode(*table.Handle()));
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  UserListLayout(newWidth, fields, tags);
  if (UserListLayoutMatches(table, fields, tags))
    return false;

  // The rebuild needs the table to itself.
  table.Close();
  table.Exclusive = true;
  try {
    table.Open();
  } catch (const rtl::Exception &) {
    engine.ErrorCodeSet(0);
    throw openFailed();
  }
  try {
    // The backup is made before the rebuild touches anything, so a failed copy ends the upgrade
    // with the table unchanged.
    CopyUserListBeside(fileName, "_BAK");
    taskmodel::TScopedValue<int> unique(engine.DefaultUnique, xbase::r4uniqueContinue);
    taskmodel::RebuildOpenTable(table, fields, tags,
                                 [progress](xbase::Data4 &old, xbase::Data4 &target) {
                                   CopyUserListRows(old, target, progress);
                                 });
  } catch (...) {
    table.Close();
    throw;
  }
  return true;
}

void CopyUserListBeside(const std::string &fileName, const std::string &suffix) {
  // The length of the bare stem cuts the extension out of the file name: "userlist.dbf" with
  // "_BAK" gives "userlist_BAK" plus ".dbf", keeping the letter case of the extension.
  CopyFileReplacing(fileName, ChangedExtension(fileName, suffix) +
                                  fileName.substr(ChangedExtension(fileName, "").size()));
  CopyFileReplacing(common::ChangeFileExt(fileName, ".cdx"),
                    common::ChangeFileExt(ChangedExtension(fileName, suffix), ".cdx"));
}

bool IsUnitInUserList(std::string_view code, std::string_view type, const std::string &fileName,
                      int codeWidth) {
  // A probe: whatever fails means the unit is not known.
  try {
    if (!fs::FileExists(fileName))
      return false;
    TUserList list(codeWidth);
    // Creation is not allowed here, so asking for a unit does not leave a new table behind.
    list.Open(fileName, false);
    return list.Locate(code, type);
  } catch (...) {
    return false;
  }
}

// --- TUserList ------------------------------------------------------------------------

TUserList::TUserList(int codeWidth, xbase::Code4 *engine)
    : CodeWidth(codeWidth), engine_(engine ? *engine : dm().CBEngine1) {}

TUserList::~TUserList() {
  // Closing writes what is pending; a failure cannot be reported here.
  try {
    // An exception leaving a destructor would end the program.
    Close();
  } catch (...) {
  }
}

void TUserList::CheckOpen() const {
  if (!IsOpen())
    throw rtl::Exception(PleaseOpenFirstText);
}

taskmodel::TRpDataset &TUserList::Table() {
  CheckOpen();
  return *table_;
}

void TUserList::Open(const std::string &fileName, bool allowCreate) {
  // The name outlives Close, so it only counts while the table is open. The early return also
  // keeps the current record and the selected tag.
  if (IsOpen() && gbk::SameText(fileName, fileName_))
    return;
  if (!fs::FileExists(fileName) && allowCreate) {
    // CreateFile calls Open again with creation forbidden, so this cannot go round twice.
    CreateFile(fileName);
    return;
  }
  // From here on the former table is gone, whether or not the new one opens.
  Close();
  auto table = std::make_unique<taskmodel::TRpDataset>(engine_);
  table->TableName = fileName;
  {
    // Lets the engine open the index together with the table; BindTable needs it for the tags.
    taskmodel::TScopedValue<bool> autoOpen(engine_.AutoOpen, true);
    try {
      table->Open();
    } catch (const rtl::Exception &) {
      engine_.ErrorCodeSet(0);
      throw rtl::Exception(CanNotOpenDatabaseText + fileName +
                           (fs::FileExists(fileName) ? FileInUseTail : FileMissingNoCreateTail));
    }
  }
  // Only a table that did open becomes the member. If binding then fails, the table is dropped
  // together with the field pointers into it, and the list is closed again.
  table_ = std::move(table);
  try {
    BindTable();
  } catch (...) {
    table_.reset();
    fields_.clear();
    throw;
  }
  fileName_ = fileName;
}

void TUserList::BindTable() {
  fields_.clear();
  // Every listed field is required. A table lacking one cannot be opened through this class until
  // it has been upgraded.
  for (const char *name : UserListFieldNames) {
    xbase::Field4 *field = table_->Handle()->Field(name);
    if (!field)
      throw rtl::Exception(std::string(CanNotFindFieldText) + name);
    fields_.push_back(field);
  }
  xbase::Index4 *index = table_->Handle()->Index();
  nameTag_.clear();
  if (index && index->Tag(UserListNameTag))
    nameTag_ = UserListNameTag;
  else if (index && index->Tag(UserListOldNameTag))
    nameTag_ = UserListOldNameTag;
  // Without an index nameTag_ is still empty, and that test comes first, so a null index is not
  // followed. I_NAME wins where both names exist.
  if (nameTag_.empty() || !index->Tag(UserListUpidTag))
    throw rtl::Exception(CanNotFindTagText);
}

void TUserList::Close() {
  // A record begun with Append but not posted is given up.
  appending_ = false;
  fields_.clear();
  if (!table_)
    return;
  // The member is emptied before the table closes, so the list already counts as closed if closing
  // raises.
  std::unique_ptr<taskmodel::TRpDataset> table = std::move(table_);
  table->Close();
}

void TUserList::CreateFile(const std::string &fileName) {
  Close();
  CreateUserListFile(fileName, CodeWidth);
  Open(fileName, false);
}

// The argument is a TUserListField value; the reference is good until the table is closed.
xbase::Field4 &TUserList::FieldOf(int which) {
  CheckOpen();
  return *fields_[static_cast<std::size_t>(which)];
}

std::string TUserList::FieldText(int which) {
  return rtl::Trim(common::FieldToText(&FieldOf(which)));
}

void TUserList::SetFieldText(int which, std::string_view text) {
  common::AssignFieldText(&FieldOf(which), text);
}

// The open table decides, not the task: with a UserId column of 20 and a CodeWidth of 18, keys are
// padded to 20. A key of another width would not line up with the tag.
int TUserList::KeyWidth() const {
  return IsOpen() ? fields_[fUserId]->len : CodeWidth;
}

std::string TUserList::GetUserId() {
  return FieldText(fUserId);
}
std::string TUserList::GetUserName() {
  return FieldText(fUserName);
}
std::string TUserList::GetUpid() {
  return FieldText(fUpid);
}
std::string TUserList::GetBtype() {
  return FieldText(fBtype);
}
std::string TUserList::GetEmail() {
  return FieldText(fEmail);
}
std::string TUserList::GetTel1() {
  return FieldText(fTel1);
}
std::string TUserList::GetTel2() {
  return FieldText(fTel2);
}
std::string TUserList::GetFax() {
  return FieldText(fFax);
}
int TUserList::GetYsbhs() {
  return rtl::StrToIntDef(FieldText(fYsbhs), 0);
}
void TUserList::SetUserId(std::string_view text) {
  SetFieldText(fUserId, text);
}
void TUserList::SetUserName(std::string_view text) {
  SetFieldText(fUserName, text);
}
void TUserList::SetUpid(std::string_view text) {
  SetFieldText(fUpid, text);
}
void TUserList::SetBtype(std::string_view text) {
  SetFieldText(fBtype, text);
}
void TUserList::SetEmail(std::string_view text) {
  SetFieldText(fEmail, text);
}
void TUserList::SetTel1(std::string_view text) {
  SetFieldText(fTel1, text);
}
void TUserList::SetTel2(std::string_view text) {
  SetFieldText(fTel2, text);
}
void TUserList::SetFax(std::string_view text) {
  SetFieldText(fFax, text);
}
void TUserList::SetYsbhs(int value) {
  // The handle is used directly here, so the check cannot be left to FieldOf.
  CheckOpen();
  table_->Handle()->AssignLong(FieldOf(fYsbhs), value);
}

void TUserList::Append() {
  CheckOpen();
  xbase::Data4 &data = *table_->Handle();
  int rc = data.AppendStart(false);
  // Empties the record buffer, so no value of the former record gets into the new one.
  if (rc == 0)
    rc = data.Blank();
  if (rc != 0) {
    engine_.ErrorCodeSet(0);
    throw rtl::Exception(AppendStartFailedText + std::to_string(rc));
  }
  // Set only after both steps worked, so that Post appends nothing but a properly begun record.
  appending_ = true;
}

void TUserList::Post() {
  CheckOpen();
  xbase::Data4 &data = *table_->Handle();
  if (appending_) {
    // Cleared before the append: after a failure the next Post does not try the same record again.
    // Without a begun record, Post only flushes changes to the table.
    appending_ = false;
    const int rc = data.Append();
    if (rc != 0) {
      engine_.ErrorCodeSet(0);
      throw rtl::Exception(AppendFailedText + std::to_string(rc));
    }
  }
  xbase::CheckEngineResult(engine_, data.Flush());
}

void TUserList::Delete() {
  CheckOpen();
  table_->Delete();
}

bool TUserList::First() {
  CheckOpen();
  table_->First();
  return !table_->Eof();
}
bool TUserList::Last() {
  CheckOpen();
  table_->Last();
  return !table_->Eof();
}
bool TUserList::Next() {
  CheckOpen();
  return table_->Next();
}
bool TUserList::Prior() {
  CheckOpen();
  const long before = table_->RecNo();
  table_->SkipRaw(-1);
  // On the first record the step back changes nothing, and the unchanged record number turns that
  // into false.
  return table_->FilterStep(-1) && table_->RecNo() != before;
}
long TUserList::Skip(long n) {
  CheckOpen();
  return table_->SkipRaw(n);
}
bool TUserList::GotoRecNo(long n) {
  CheckOpen();
  // The range is tested first, so a number below 1 or beyond the last record goes straight to the
  // end of the table.
  if (n >= 1 && n <= table_->RecordCount() && table_->GotoBookmark(n))
    return true;
  table_->GoEof();
  return false;
}
long TUserList::RecNo() {
  CheckOpen();
  return table_->RecNo();
}
bool TUserList::Bof() {
  CheckOpen();
  return table_->Bof();
}
bool TUserList::Eof() {
  CheckOpen();
  return table_->Eof();
}

std::string TUserList::PadCode(std::string_view code) const {
  return PadToWidth(code, KeyWidth());
}

void TUserList::SelectNameTag() {
  CheckOpen();
  try {
    table_->SetTag(nameTag_);
  } catch (const rtl::Exception &) {
    // Fetches the engine's error code for the message and clears it in one call.
    throw rtl::Exception(TagSelectFailedText + std::to_string(engine_.ErrorCodeSet(0)));
  }
}

void TUserList::SelectUpidTag() {
  CheckOpen();
  try {
    table_->SetTag(UserListUpidTag);
  } catch (const rtl::Exception &) {
    throw rtl::Exception(TagSelectFailedText + std::to_string(engine_.ErrorCodeSet(0)));
  }
}

bool TUserList::Locate(std::string_view code, std::string_view type) {
  // I_NAME stays selected afterwards, so a following Next or Prior moves in the order of that tag.
  SelectNameTag();
  return table_->Seek(UserListKey(code, type, KeyWidth()));
}

bool TUserList::SeekName(const std::string &key) {
  SelectNameTag();
  return table_->Seek(key);
}

bool TUserList::SeekNextName(const std::string &key) {
  // Selects no tag itself: SeekName has to come first, with no other tag selected in between.
  CheckOpen();
  return table_->SeekNext(key);
}

bool TUserList::Seek(const std::string &key) {
  return table_->Seek(key);
}

bool TUserList::SeekNext(const std::string &key) {
  return table_->SeekNext(key);
}

// Collects the numbers before anyone works on the records, as a visitor may move the table and a
// new parent code moves a record within I_UPID. The key is padded to the full width, so parent
// "A1" does not also match the children of "A10". I_UPID stays selected.
std::vector<long> TUserList::ChildRecords(const std::string &parentCode) {
  SelectUpidTag();
  std::vector<long> records;
  const std::string key = PadCode(parentCode);
  for (bool found = table_->Seek(key); found; found = table_->SeekNext(key))
    records.push_back(table_->RecNo());
  return records;
}

void TUserList::GoBack(long recNo) {
  if (!table_->GotoBookmark(recNo))
    throw rtl::Exception(GoFailedText);
}

void TUserList::ForEachChild(const std::string &parentCode, const TChildVisitor &visit,
                             bool recurse) {
  CheckOpen();
  if (!visit)
    return;
  // Codes on the way down from the start (a summary unit met again among
  // them is a loop) and the summary units already walked.
  std::set<std::string> path{rtl::Trim(parentCode)};
  // With a RootCode, a walk that starts below it also reports a way back up to it as a loop.
  if (!RootCode.empty())
    path.insert(rtl::Trim(RootCode));
  std::set<std::string> walked;
  // One open generation of the walk. An explicit stack takes the place of recursion, so the depth
  // of the hierarchy does not load the call stack.
  struct TLevel {
    std::string code;
    std::vector<long> records;
    std::size_t next = 0;
  };
  std::vector<TLevel> levels;
  levels.push_back({rtl::Trim(parentCode), ChildRecords(parentCode)});
  while (!levels.empty()) {
    TLevel &level = levels.back();
    if (level.next >= level.records.size()) {
      // The unit is no longer an ancestor of what follows, so meeting it under another parent is
      // not a loop.
      path.erase(level.code);
      levels.pop_back();
      // The start stays on the path for the whole walk.
      if (levels.empty())
        break;
      continue;
    }
    const long recNo = level.records[level.next++];
    GoBack(recNo);
    visit(*this);
    // The visitor may have left the table elsewhere, while the type and code read below must be
    // those of this child.
    GoBack(recNo);
    if (!recurse || GetBtype() != "9")
      continue;
    const std::string code = GetUserId();
    // Checked after the visit, so the visitor has already seen the record that closes the loop. If
    // summary unit 02 under 01 has summary child 01, the path holds 01 and 02, and the walk raises
    // with 01.
    if (path.count(code))
      throw rtl::Exception(DeadLockText + code);
    if (!walked.insert(code).second)
      continue;
    path.insert(code);
    // Growing the vector may move its elements, so the reference level must not be used after
    // this.
    levels.push_back({code, ChildRecords(code)});
  }
}

// Moves the table and leaves I_UPID selected.
int TUserList::CountChildren(const std::string &parentCode) {
  return static_cast<int>(ChildRecords(parentCode).size());
}

void TUserList::ReplaceUpid(const std::string &oldCode, const std::string &newCode) {
  for (long recNo : ChildRecords(oldCode)) {
    GoBack(recNo);
    SetUpid(newCode);
    // Each record is written before the next is fetched, so an error leaves the earlier ones
    // changed.
    xbase::CheckEngineResult(engine_, table_->Handle()->FlushRecord());
  }
}

bool TUserList::NeedsRepair() {
  CheckOpen();
  xbase::Index4 *index = table_->Handle()->Index();
  if (!index || index->Tag(UserListOldNameTag))
    return true;
  // The old tag name has been ruled out above, so nameTag_ is I_NAME here. A current table has it
  // unique and I_UPID not; any other mix calls for repair.
  xbase::Tag4 *name = index->Tag(nameTag_);
  xbase::Tag4 *upid = index->Tag(UserListUpidTag);
  auto unique = [](xbase::Tag4 *tag) {
    return tag->Unique() == xbase::r4uniqueContinue || tag->Unique() == xbase::r4unique;
  };
  return !name || !upid || unique(upid) || !unique(name);
}

// --- Loaded units ---------------------------------------------------------------------

void TUserList::ClearUnits() {
  // units_ only points to the objects that byKey_ owns, so the two are cleared together.
  units_.clear();
  byKey_.clear();
}

void TUserList::LoadFrom(taskmodel::TRpDataset &table, const std::string &parentCode) {
  ClearUnits();
  auto text = [&table](const char *name) { return rtl::Trim(table.GetFieldText(name)); };
  auto take = [&] {
    auto user = std::make_unique<TUser>(
        TUser{text("UserId"), text("UserName"), text("Btype"), text("Upid")});
    // The plain pointer is taken before ownership passes to the map. The unit sits on the heap, so
    // neither the move nor the sort below changes its address.
    units_.push_back(user.get());
    byKey_.emplace(UserListLoadKey(user->UserId, user->Btype), std::move(user));
  };
  if (!parentCode.empty()) {
    table.SetTag(UserListUpidTag);
    const std::string key = PadToWidth(parentCode, table.Handle()->Field("Upid")->len);
    for (bool found = table.Seek(key); found; found = table.SeekNext(key))
      take();
  } else {
    for (table.First(); !table.Eof(); table.Next())
      take();
  }
  // Sorted once; duplicates keep their order of arrival.
  std::stable_sort(units_.begin(), units_.end(), [](const TUser *a, const TUser *b) {
    return UserListLoadKey(a->UserId, a->Btype) < UserListLoadKey(b->UserId, b->Btype);
  });
}

void TUserList::LoadUnits(const std::string &fileName, const std::string &parentCode) {
  // A missing file leaves the units loaded before in place.
  if (!fs::FileExists(fileName))
    return;
  ClearUnits();
  // Reads through a list of its own, so the table open here keeps its record and tag.
  TUserList reader(CodeWidth, &engine_);
  reader.Open(fileName, false);
  if (parentCode.empty())
    reader.table_->SetTag("");
  LoadFrom(*reader.table_, parentCode);
}

void TUserList::Reload(const std::string &parentCode) {
  if (!IsOpen())
    return;
  // Only the record is restored, also after a failure. With a parent code, I_UPID remains the
  // selected tag.
  const long recNo = table_->RecNo();
  try {
    LoadFrom(*table_, parentCode);
  } catch (...) {
    table_->GotoBookmark(recNo);
    throw;
  }
  if (!table_->GotoBookmark(recNo))
    table_->GoEof();
}

const TUser *TUserList::FindUnit(std::string_view code, std::string_view type) const {
  // The first loaded of a key.
  auto it = byKey_.lower_bound(UserListLoadKey(code, type));
  // lower_bound may stop at the next greater key: looking for "A1" without a type can land on
  // "A19", which is not a match.
  if (it != byKey_.end() && it->first != UserListLoadKey(code, type))
    return nullptr;
  return it == byKey_.end() ? nullptr : it->second.get();
}

const TUser *TUserList::UnitAt(int index) const {
  return index >= 0 && index < UnitCount() ? units_[static_cast<std::size_t>(index)] : nullptr;
}

TUserListUnits::TUserListUnits(const std::string &fileName, int codeWidth) : list_(codeWidth) {
  // The reader closes the file once loading is done, so this object keeps no table open.
  list_.LoadUnits(fileName, "");
}

taskmodel::TListedUnit TUserListUnits::UnitAt(int index) {
  const TUser *user = list_.UnitAt(index);
  if (!user)
    return {};
  // A unit stored without a type is listed as base unit "0"; an index out of range gives an empty
  // entry.
  return {user->UserId, user->UserName, user->Btype.empty() ? "0" : user->Btype, user->Upid};
}

} // namespace units

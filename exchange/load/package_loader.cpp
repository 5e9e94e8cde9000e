/*
 * Tells from a file's name whether it is a package, reads its identity, and loads version 3.0
 * packages. The extension picks the path: a ".TXT" file is identified from the task and its own
 * name, a ".WDT" file through the version 3.0 reader, and other files by a version 1.0 head line
 * and the structure section after it. TSombrinLoadData handles ".WDT" and passes other names to
 * TDefaultCustomLoadData. A 3.0 load runs through reader callbacks that share the current unit's
 * state in members, so their order matters.
 */
#include "exchange/load/package_loader.h"
#include "exchange/load/package_lines.h"

#include <memory>
#include <utility>

#include "common/files/file_paths.h"
#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "common/text/wildcard.h"
#include "exchange/access/row_access.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/inflate_limit.h"
#include "exchange/packages/package30.h"
#include "exchange/packages/tax_text.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/report_files/report_structure_hash.h"

namespace exchange::load {

namespace {

void NotAPackage() {
  throw rtl::Exception("this is not a valid package.");
}

// The head of a version 1.0 package: the first non-empty line must be
// "<package>", the next the head line with the version's id.
std::string ReadHeadLine(rtl::TStream &file) {
  std::string line;
  bool eof = false;
  do {
    // Tested before each read, so a file that is empty or holds only blank lines is refused
    // instead of looping for ever.
    if (file.Position() >= file.Size())
      NotAPackage();
    line = common::ReadStreamLineEof(file, eof, packages::kMaxPackageLineBytes);
  } while (line.empty());
  if (line != "<package>" || file.Position() >= file.Size())
    NotAPackage();
  std::string head = common::ReadStreamLineEof(file, eof, packages::kMaxPackageLineBytes);
  if (common::FetchParamValue(head, "id") != packages::Package10Id)
    NotAPackage();
  // IdentifyFile reads the body from where the stream stands now, so nothing may be read past the
  // head line here.
  return head;
}

// The digest over every report line of the "<structure>" section; a body
// that ends before "</structure>" is no package.
std::string StructureHash(rtl::TStream &body) {
  taskmodel::TTaskStructureHash task;
  // Reads ahead in large pieces, so the position of body says nothing about the last line handled
  // once this returns.
  TPackageLines lines(body);
  bool inside = false;
  std::string line;
  for (;;) {
    // A cut zlib body raises the inflater's own message.
    if (!lines.Next(line))
      NotAPackage();
    if (!inside) {
      // The "<structure>" line only switches the state and is not hashed itself; the lines after
      // it are.
      inside = line == "<structure>";
      if (line == "<data>" || line == "</package>")
        break; // a package of change log only
      continue;
    }
    if (line == "</structure>")
      break;
    const std::string name = common::FetchParamValue(line, "reportName");
    const std::string type = common::FetchParamValue(line, "reportType");
    taskmodel::TReportStructureHash report;
    report.AddProperty("reportName", name);
    report.AddProperty("reportType", type);
    report.AddProperty("fieldCount", common::FetchParamValue(line, "fieldCount"));
    task.AddReport(name, type, report.GetHash());
  }
  return task.GetHash();
}

// The names both package heads carry.
template <class Head, class To> void TakeNames(const Head &head, To &identity) {
  // Head and To are matched by field name alone, so both heads, the identity and header_ must keep
  // these names. Other fields of the target stay as they were, which is why callers reset it or
  // fill the rest themselves.
  identity.Guid = head.Guid;
  identity.MajorVersion = head.MajorVersion;
  identity.Caption = head.Caption;
  identity.UserId = head.UserId;
  identity.UserName = head.UserName;
  identity.Bbq = head.Bbq;
}

} // namespace

// Upper-cased as GBK text because the second byte of a GBK character can equal an ASCII lower-case
// letter; a bytewise conversion could change the character.
std::string UpperFileName(const std::string &fileName) {
  return gbk::UpperCase(common::ExtractFileName(fileName));
}

bool NameEndsWith(const std::string &name, std::string_view tail) {
  // The size test comes first because the unsigned subtraction would wrap for a name shorter than
  // the tail. The comparison is exact, so callers pass an upper-cased name and an upper-case tail.
  return name.size() >= tail.size() &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string TaxTextFileMask(const std::string &taskTag) {
  // With no tag the mask names no text file, so IsPackageFile refuses every ".TXT" name for such a
  // task.
  if (taskTag.empty())
    return "*.pat";
  static const struct {
    const char *tag;
    const char *mask;
  } kMasks[] = {
      {"DB", "DB???????????.TXT"},
      {"FP", "FP???????????.TXT"},
      {"HG", "HG???????????.TXT"},
      {"JS", "JS???????????.TXT"},
      {"KT", "KT[0123456789][0123456789][01][0123456789]*.TXT"},
      {"PG", "PG?????????.TXT"},
      {"WB", "WB????[ABCDEF]???????.TXT"},
      {"XB", "XB????[ABC]???????.TXT"},
  };
  for (const auto &entry : kMasks)
    if (taskTag == entry.tag)
      return entry.mask;
  // A tag outside the table takes any text file beginning with it: "QY" gives "QY*.TXT".
  return taskTag + "*.TXT";
}

void TDefaultCustomLoadData::SetTask(ITask *task) {
  // A null task clears own_ but leaves target_ on the task set before, so IsPackageFile can still
  // accept a ".TXT" name that IdentifyFile then answers with false.
  own_ = task;
  if (task)
    target_ = task;
}

bool TDefaultCustomLoadData::IsPackageFile(const std::string &fileName) {
  const std::string name = UpperFileName(fileName);
  if (NameEndsWith(name, ".TXT"))
    return target_ && common::MatchWildcard(TaxTextFileMask(packages::GetTaskTag(*target_)), name);
  return NameEndsWith(name, ".PAT");
}

bool TDefaultCustomLoadData::IdentifyFile(const std::string &fileName, TPackageIdentity &identity) {
  // Reset first, so fields that a branch does not fill, such as the structure hash of a ".TXT"
  // file, hold nothing from an earlier file.
  identity = {};
  const std::string name = UpperFileName(fileName);
  if (NameEndsWith(name, ".TXT")) {
    if (!own_)
      return false;
    target_ = own_;
    identity.Guid = own_->GetTaskGuid();
    identity.MajorVersion = own_->GetMajorVersion();
    identity.Caption = own_->GetTaskTitle();
    identity.UserName = own_->GetOwnUserName();
    // Drops the four characters of ".TXT": "PG123.TXT" becomes "PG123", from which the user id and
    // Bbq are taken.
    const std::string bare = name.substr(0, name.size() - 4);
    identity.UserId = packages::UserIdFromTaxFileName(bare);
    identity.Bbq = packages::BbqFromTaxFileName(bare);
    return true;
  }
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  const std::string head = ReadHeadLine(file);
  // header_ is a member and keeps this head after the call; the ".TXT" branch leaves it untouched.
  packages::ParseDataPackageHead(head, header_);

  if (header_.Format == "txt") {
    identity.StructureHash = StructureHash(file);
  } else {
    // The compressed body starts right behind the head line, and MaxInflatedSize bounds what it
    // may unpack to.
    packages::TLimitedInflate body(file, MaxInflatedSize);
    identity.StructureHash = StructureHash(body);
  }
  TakeNames(header_, identity);
  identity.HeadLine = head;
  return true;
}

bool TSombrinLoadData::IsPackageFile(const std::string &fileName) {
  return NameEndsWith(UpperFileName(fileName), ".WDT") ||
         TDefaultCustomLoadData::IsPackageFile(fileName);
}

bool TSombrinLoadData::IdentifyFile(const std::string &fileName, TPackageIdentity &identity) {
  if (!NameEndsWith(UpperFileName(fileName), ".WDT"))
    return TDefaultCustomLoadData::IdentifyFile(fileName, identity);
  identity = {};
  packages::TPackageHead30 head;
  // A head that cannot be read raises, as for the other package files; false is left for a ".TXT"
  // file without a task.
  if (!packages::ReadPackageFileHead30(fileName, head))
    NotAPackage();
  TakeNames(head, identity);
  return true;
}

bool TSombrinLoadData::LoadFile(lib::IProgress *progress, const std::string &fileName) {
  if (!NameEndsWith(UpperFileName(fileName), ".WDT"))
    return TDefaultCustomLoadData::LoadFile(progress, fileName);
  progress_ = progress;
  if (!target_)
    throw rtl::Exception("非法数据包！");
  std::string headText;
  // The first function fills headText through OnHead and the second reads it, so the second has an
  // answer only after the first has run. Only the exact text "true" counts as yes.
  return LoadChecked([&] { ReadPackage30(fileName, headText); },
                     [&] {
                       std::string value;
                       common::GetTextValueSeps(headText, "OverwriteAll", value,
                                                packages::kHeadSeps);
                       return value == "true";
                     });
}

const std::string &TSombrinLoadData::KeyOf(const packages::TPackageUnit &unit) {
  // A unit's records come one after another: its key is made once.
  if (unit.UserId != keyUnit_.UserId || unit.Bbq != keyUnit_.Bbq || unit.BType != keyUnit_.BType ||
      keyWidth_ != keyUnitWidth_) {
    // The key width is compared too, since the same unit has another key at another width.
    // UserName and UpId are not, as they do not enter the key. The reference returned is to a
    // member that the next different unit overwrites.
    keyUnit_ = unit;
    keyUnitWidth_ = keyWidth_;
    keyOfUnit_ = taskmodel::MakeUnitKey(unit.Bbq, unit.UserId, unit.BType, keyWidth_);
  }
  return keyOfUnit_;
}

bool TSombrinLoadData::MayHold(IRpReportData &data, const packages::TPackageUnit &unit) {
  // True means only that the bounds do not rule the key out, not that a record exists.
  return !keyBounds_.Lacks(data, KeyOf(unit));
}

void TSombrinLoadData::Open(IRpReportData &data, const packages::TPackageUnit &unit,
                            const std::string &userName) {
  // A new unit's record is appended with its unit report's values, and
  // marked as it is written, as a ".PAT" package's.
  if (unitLate_ && unitReport_ && &data == unitReport_->GetData()) {
    OpenUnitRecord(data);
    // Tells OnReportStored that this record was opened for the block, so its marks must not be
    // reset there.
    unitOpened_ = true;
    return;
  }
  OpenRecord(data, KeyOf(unit), unit.Bbq, unit.UserId, unit.BType, userName);
}

void TSombrinLoadData::UnitStored(const packages::TPackageUnit &unit, bool checked) {
  // The record still open is posted before the unit's check flag is touched below.
  PostOpenRecord();
  IRpReportData *units = unitReport_ ? unitReport_->GetData() : nullptr;
  if (!units || flagged_)
    return;
  if (unitLate_) {
    // No block of the unit report came: the record is made as the unit's
    // parent would make it, without the marks of a load.
    OpenRecord(*units, unitKey_);
    units->SetUpId(unit_.UpId);
    // Cleared once the record exists, so that it is not made a second time for this unit.
    unitLate_ = false;
    SetFirstOptionFlag(*units, checked);
    PostOpenRecord();
    return;
  }
  target_->SetUnitCheckFlag(unit.Bbq, unit.UserId, unit.BType, checked);
}

void TSombrinLoadData::ReadPackage30(const std::string &fileName, std::string &headText) {
  using packages::TPackageUnit;
  using packages::TRpLoadDataPackage;
  TRpLoadDataPackage reader;
  reader.Task = target_;
  // Runs for both passes, told apart by storing_: the check pass shows no progress and gets no
  // Appends object, the store pass gets both.
  reader.Progress = storing_ ? progress_ : nullptr;
  reader.CheckOnly = !storing_;
  if (storing_)
    reader.Appends = this;
  reader.MaxInflatedSize = MaxInflatedSize;
  reader.OnHead = [&](TRpLoadDataPackage &r, bool &) {
    const packages::TPackageHead30 &head = r.Head();
    // Emptied first so that no field of an earlier package's head survives beside the names taken
    // here.
    header_ = {};
    header_.Id = packages::Package30Id;
    TakeNames(head, header_);
    headText = head.Text;
  };
  // A report of another structure is loaded cell by cell id.
  reader.OnStructureChanged = [](TRpLoadDataPackage &, const std::string &, const std::string &,
                                 int &answer) { answer = TRpLoadDataPackage::scMap; };
  reader.OnUnitRecordExists = [](TRpLoadDataPackage &, const std::string &, const std::string &,
                                 bool &, bool &) {};
  reader.OnBeforeUnit = [this](TRpLoadDataPackage &r, TPackageUnit &unit, bool &skip) {
    Idle();
    TLoadUnit loaded{unit.Bbq, unit.UserId, unit.BType, unit.UpId, unit.UserName};
    if (!storing_) {
      // The check pass only tests the key and returns, leaving unit and skip as the reader set
      // them.
      CheckUnitKey(loaded);
      return;
    }
    // A new unit's record waits for its unit report's values (UnitStored
    // makes it when they never come).
    BeginUnit(loaded, true);
    checkFlag_ = r.UnitChecked() ? 1 : 0;
    unitOpened_ = false;
    // BeginUnit works on the copy, so its values are handed back to the reader. TLoadUnit and
    // TPackageUnit list their fields in different orders, and both are filled by position:
    // swapping two strings would still compile.
    unit = {loaded.UserId, loaded.UserName, loaded.Bbq, loaded.BType, loaded.UpId};
    skip = !accepted_;
  };
  // A value that cannot be stored as sent refuses its unit, not the package.
  if (!storing_)
    reader.OnCheckValue = [this](const std::string &report, const TRpDataCellInfo &info,
                                 const std::string &value) { CheckValue(report, info, value); };
  reader.OnReportFilter = [this](IRpReport &, bool &) { Idle(); };
  reader.OnReportStored = [this](TRpLoadDataPackage &, IRpReport &report) {
    if (&report == unitReport_) {
      // A record found rather than opened for this block takes its marks
      // again.
      if (!std::exchange(unitOpened_, false))
        unitMarked_ = flagged_ = false;
      // Comes after the reset above, so that EndUnit sees the marks as not yet made when the
      // record was found rather than opened.
      EndUnit();
    }
    Idle();
  };
  // The check pass sees the values the store pass will store.
  if (onCell_)
    reader.OnCellValue = [this](const std::string &bbq, const std::string &userId,
                                const std::string &bType, const std::string &report,
                                const std::string &cell, int index, std::string &value,
                                bool &skip) {
      // While storing, the unit is the one BeginUnit prepared. The check pass has no such unit and
      // builds one from the arguments, with UpId and UserName empty, so onCell_ cannot count on
      // those two.
      const TLoadUnit unit = storing_ ? unit_ : TLoadUnit{bbq, userId, bType, {}, {}};
      onCell_(unit, report, cell, index, value, skip);
    };
  // Comes last because the handlers above must be in place before reading starts; they capture
  // locals by reference and are valid only during this call.
  reader.LoadFile(fileName);
}

} // namespace exchange::load

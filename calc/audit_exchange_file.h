// The audit formula exchange file: a task's check formulas as a plain GBK
// text that another task (or the same one later) reads back.
//
// Layout, every line ended by CR LF:
//   <head>
//   TAB id=...        (task registration's guid + main + second version)
//   TAB caption=...
//   TAB guid=...
//   TAB mainVersion=...
//   TAB auditHash=...
//   </head>
//   <rpt name=NAME>   one block per report, in the order first added
//   TAB <item>auditTag=..;zzExp=..;prompt=..;kind=..;level=..;
//        canEditNote=..;detail=..;refCells=..</item>
//   </rpt>
// Head pairs are separated by CR LF TAB and "=", item entries by ";" and
// "="; a value holding a separator or beginning with a double quote is
// quoted with inner quotes doubled (common/text/name_value_text.h).
//
// A report name that a blank-separated attribute reader would cut (blank,
// "=", a leading quote or a trailing "/") is written quoted: older files
// lost such names on reading and put the items under the wrong report.
// Plain names are written bare, as before, so older readers keep working.
//
// Life cycle: one TAuditImportExport per export or import. Items added for
// export stay owned by their reports; items read from a file are owned
// here until TakeItems hands them to the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/task.h"

namespace calc {

inline constexpr const char *AuditFileExistsText = "该文件%s已存在，是否覆盖";

// Report names (looked up ignoring case) in the order first added, each
// with its items; the items are referred to, never owned.
class TFormatAuditLIst {
public:
  // -1 for an empty name or no item, else the name's index.
  int AddItem(const std::string &reportName, const taskmodel::TAuditItem *item);
  int ReportCount() const { return static_cast<int>(reports_.size()); }
  // Empty outside 0..ReportCount()-1.
  std::string ReportName(int index) const;
  int IndexOfReport(const std::string &name) const;
  // nullptr when the name is absent.
  const std::vector<const taskmodel::TAuditItem *> *ItemsOf(const std::string &name) const;
  void Clear() { reports_.clear(); }

private:
  struct TReportItems {
    std::string Name;
    std::vector<const taskmodel::TAuditItem *> Items;
  };
  std::vector<TReportItems> reports_;
};

class TAuditImportExport : public taskmodel::IAuditFileWriter,
                           public taskmodel::IAuditFileReader {
public:
  explicit TAuditImportExport(std::string fileName = {}) : fileName_(std::move(fileName)) {}

  void SetHead(const std::string &id, const std::string &caption, const std::string &guid,
               const std::string &mainVersion, const std::string &auditHash);
  const std::string &Id() const { return id_; }
  const std::string &Caption() const { return caption_; }
  const std::string &Guid() const { return guid_; }
  const std::string &MainVersion() const { return mainVersion_; }
  const std::string &AuditHash() const { return auditHash_; }
  void SetId(const std::string &value) { id_ = value; }
  void SetCaption(const std::string &value) { caption_ = value; }
  void SetGuid(const std::string &value) { guid_ = value; }
  void SetMainVersion(const std::string &value) { mainVersion_ = value; }
  void SetAuditHash(const std::string &value) { auditHash_ = value; }

  TFormatAuditLIst &List() { return list_; }
  const TFormatAuditLIst &List() const { return list_; }

  // Asked before an existing file is replaced without the overwrite flag;
  // no answer (unset) keeps the file.
  taskmodel::TTaskQuestion AskOverwrite;

  // Writes the whole file at once: a failure leaves any old file as it was.
  void SaveToFile(const std::string &fileName, bool overwrite);
  // Nothing happens when the file does not exist. "Eof" when a head or a
  // block is not closed, "not find <item>!" / "not find </item>!" for a
  // broken item list; items read before stay in the list.
  void LoadFromFile(const std::string &fileName);

  // taskmodel::IAuditFileWriter. The identity carries no guid or main
  // version: the caller sets those through SetGuid and SetMainVersion.
  void SetTaskIdentity(const taskmodel::TAuditTaskIdentity &identity) override;
  void Add(const std::string &reportName, const taskmodel::TAuditItem &item) override {
    list_.AddItem(reportName, &item);
  }
  void Write(const std::string &file, bool flag) override { SaveToFile(file, flag); }
  // taskmodel::IAuditFileReader
  void Read(const std::string &file) override { LoadFromFile(file); }
  std::vector<std::string> ReportNames() const override;
  std::vector<std::unique_ptr<taskmodel::TAuditItem>>
  TakeItems(const std::string &reportName) override;

  // The text forms, for the file and for tests that assemble files by hand.
  std::string FormatText() const;
  void ParseText(std::string bytes);

private:
  std::string fileName_;
  std::string id_, caption_, guid_, mainVersion_, auditHash_;
  TFormatAuditLIst list_;
  std::vector<std::unique_ptr<taskmodel::TAuditItem>> read_;
};

// One item's entries ("auditTag=..;zzExp=..;...") and back.
std::string FormatAuditExchangeItem(const taskmodel::TAuditItem &item);
std::unique_ptr<taskmodel::TAuditItem> ParseAuditExchangeItem(const std::string &reportName,
                                                               const std::string &text);

} // namespace calc

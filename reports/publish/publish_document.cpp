/*
 * Turns reports or charts into files in a temporary folder and uploads them, together with
 * documents the user added, in one HTTP request. PublishDocs resolves the target address, has
 * ConvertDocuments fill the file list through the conversion callbacks, then attaches the files
 * and sends them. The folder and the file list belong together: each conversion first discards the
 * previous ones, and the destructor discards the last. The free functions load and save the
 * connection settings, with the password kept apart from the option maps, and build addresses and
 * file names.
 */
#include "reports/publish/publish_document.h"

#include <algorithm>
#include <set>

#include "common/files/file_paths.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/net/http_client.h"
#include "exchange/net/server_connections.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "reports/export/save_excel.h"

namespace reports {

namespace {

constexpr const char *kPublishUrlKey = "publishdocument.sombrinurl";
constexpr const char *kPublishUserKey = "publishdocument.sombrinuser";
// Serves both as the old key in the option maps and as the name of the entry in the secret store.
constexpr const char *kPublishPassKey = "publishdocument.sombrinpass";
constexpr const char *kPublishSavePassKey = "publishdocument.sombrinsavepass";
constexpr const char *kPublishSslKey = "publishdocument.sombrinssl";
// Counted in bytes, so 50 two-byte characters fill it. The extension and a "(n)" suffix are added
// on top.
constexpr std::size_t kMaxPublishNameBytes = 100;

// Percent-encoding of a URL query value: everything but the unreserved
// characters.
std::string PercentEncodeQuery(const std::string &gbkText) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Works on the UTF-8 form, so one Chinese character gives several percent codes.
  for (const char c : gbk::ToUtf8(gbkText)) {
    // Through a signed char, bytes from 0x80 up would be negative and index outside the digit
    // table. As unsigned, 0xE4 splits into 14 and 4 and gives "%E4".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// Head texts go to the main message, others to the detail line; a null progress is allowed.
void ProgressText(lib::IProgress *progress, const std::string &text, bool head) {
  if (!progress)
    return;
  if (head)
    progress->SetMessage(text);
  else
    progress->SetDetail(text);
}

} // namespace

TPublishSettings LoadPublishSettings(common::TStringMap *taskUse) {
  common::TStringMap &options = common::system::GetOptionConfig();
  // A password an older version kept in clear moves to the store.
  if (taskUse)
    common::system::MigrateSecret(*taskUse, kPublishPassKey);
  // The password comes from this call alone, even if the other settings are the task's own; the
  // result of the task's migration is not used.
  const std::string stored = common::system::MigrateSecret(options, kPublishPassKey);
  // The task's settings count as a whole and only if they hold an address, so values of the two
  // maps are never mixed.
  common::TStringMap &from =
      taskUse && !taskUse->ValueOf(kPublishUrlKey).empty() ? *taskUse : options;
  TPublishSettings s;
  s.Url = from.ValueOf(kPublishUrlKey);
  s.User = from.ValueOf(kPublishUserKey);
  s.SavePassword = from.BoolValueOf(kPublishSavePassKey, true);
  s.Ssl = from.BoolValueOf(kPublishSslKey, false);
  // Otherwise the field keeps its default, even if the store holds a password.
  if (s.SavePassword)
    s.Password = stored;
  return s;
}

void SavePublishSettings(common::TStringMap *taskUse, const TPublishSettings &s) {
  common::TStringMap &options = common::system::GetOptionConfig();
  const std::string url = rtl::Trim(s.Url);
  exchange::net::RememberServerUrl(options, url);
  // Both maps get the same values, so the last saved settings also serve tasks without an address
  // of their own. The task's map may be null.
  for (common::TStringMap *map : {taskUse, &options}) {
    if (!map)
      continue;
    map->SetValue(kPublishUrlKey, url);
    map->SetValue(kPublishUserKey, rtl::Trim(s.User));
    map->SetBoolValue(kPublishSavePassKey, s.SavePassword);
    map->SetBoolValue(kPublishSslKey, s.Ssl);
    map->TakeValue(kPublishPassKey);
  }
  // Written also when the password is not to be kept, so that one stored earlier is replaced.
  common::system::WriteSecret(kPublishPassKey, s.SavePassword ? s.Password : "");
}

std::vector<std::string> PublishUrlHistory() {
  return exchange::net::ServerUrlHistory(common::system::GetOptionConfig());
}

std::string PublishServerBase(const TPublishSettings &settings) {
  std::string url = rtl::Trim(settings.Url);
  if (url.find("://") == std::string::npos)
    url = (settings.Ssl ? "https://" : "http://") + url;
  if (url.back() != '/')
    url += '/';
  return url;
}

std::string PublishViewerUrl(const TPublishSettings &settings) {
  return PublishServerBase(settings) +
         "client/ie/viewer.jsp?id=" + PercentEncodeQuery(rtl::Trim(settings.User)) +
         "&pw=" + PercentEncodeQuery(settings.Password);
}

std::string PublishTargetUrl(const TPublishSettings &settings, const std::string &path) {
  std::string tail = rtl::Trim(path);
  // Only a path on the configured server is accepted; a full address has no place behind the
  // server base.
  if (tail.find("://") != std::string::npos || tail.starts_with("//"))
    throw rtl::Exception("发布地址\"" + tail + "\"不合法!");
  while (tail.starts_with("/"))
    tail.erase(0, 1);
  return PublishServerBase(settings) + tail;
}

std::string SafePublishFileName(const std::string &text) {
  std::string name = CleanExcelFileName(rtl::Trim(text));
  std::size_t start = 0;
  // Leading dots are skipped, so the name cannot come out as "." or ".." or begin with a dot.
  while (start < name.size() && name[start] == '.')
    ++start;
  std::string cut;
  for (std::size_t i = start; i < name.size();) {
    const std::size_t len = gbk::CharLen(name, i);
    // Cuts between whole characters: with 99 bytes taken, a two-byte character no longer fits and
    // the name ends there, instead of keeping half of it.
    if (cut.size() + len > kMaxPublishNameBytes)
      break;
    const auto c = static_cast<unsigned char>(name[i]);
    // Only single bytes are tested for control codes; dropped ones do not count towards the limit.
    if (len > 1 || c >= 0x20)
      cut.append(name, i, len);
    i += len;
  }
  return cut.empty() ? "_" : cut;
}

TPublishDocument::TPublishDocument(TKind kind, std::vector<TPublishObject> objects)
    : kind_(kind), objects_(std::move(objects)) {}

TPublishDocument::~TPublishDocument() {
  DeleteTempFiles();
}

// Objects come first, then added files. RemoveRows relies on this order to turn a row number back
// into an entry.
std::vector<TPublishRow> TPublishDocument::Rows() const {
  std::vector<TPublishRow> rows;
  for (const TPublishObject &o : objects_)
    rows.push_back(kind_ == Reports ? TPublishRow{o.Name + "(" + o.Display + ")", PublishReportType}
                                    : TPublishRow{o.Name, PublishChartType});
  for (const std::string &path : added_)
    rows.push_back({path, PublishFileType});
  return rows;
}

void TPublishDocument::AddDocuments(const std::vector<std::string> &paths) {
  // Blank paths are dropped and the others stored trimmed.
  for (const std::string &path : paths)
    if (!rtl::Trim(path).empty())
      added_.push_back(rtl::Trim(path));
}

void TPublishDocument::RemoveRows(std::vector<int> rows) {
  // From the bottom up, so the indices below stay valid.
  std::sort(rows.begin(), rows.end());
  // A row given twice would otherwise also remove the entry that moved into its place.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // May be fixed up front because added files have the higher rows and go first. With 3 objects
  // and rows 1 and 4, row 4 removes added file 1, then row 1 removes object 1. Rows out of range
  // are ignored.
  const int objects = static_cast<int>(objects_.size());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int row = *it;
    if (row < 0)
      continue;
    if (row < objects)
      objects_.erase(objects_.begin() + row);
    else if (row - objects < static_cast<int>(added_.size()))
      added_.erase(added_.begin() + (row - objects));
  }
}

// The result refers to the member list and holds only until the next conversion or clean-up.
const std::vector<std::string> &TPublishDocument::ConvertDocuments(lib::IProgress *progress) {
  DeleteTempFiles();
  folder_ = fs::MakeTempFolder("publish");
  std::set<std::string> used;
  // Equal display names would write one file twice: the later gets "(n)".
  auto uniquePath = [&](const std::string &text, const char *ext) {
    const std::string base = SafePublishFileName(text);
    std::string name = base + ext;
    // Compared in upper case, so names differing only in case count as equal too. Two reports
    // shown as "Sales" become "Sales.HTML" and "Sales(2).HTML".
    for (int n = 2; !used.insert(gbk::UpperCase(name)).second; ++n)
      name = base + "(" + std::to_string(n) + ")" + ext;
    return common::IncludeTrailingBackslash(folder_) + name;
  };
  try {
    const bool reports = kind_ == Reports;
    ProgressText(progress, reports ? "正在将报表转换成Html文档..." : "正在将统计图转换成jpg文档...",
                 true);
    if (progress)
      progress->SetRange(0, static_cast<int>(objects_.size()), 1, 0);
    for (const TPublishObject &o : objects_) {
      if (reports) {
        const std::string path = uniquePath(o.Display.empty() ? o.Name : o.Display, ".HTML");
        ProgressText(progress, "正在转换报表" + o.Name + "...", false);
        if (!ConvertReport)
          throw rtl::Exception("报表" + o.Name + "转换失败!");
        ConvertReport(o, path);
        ProgressText(progress, "报表：" + o.Name + "转换完成！", false);
        files_.push_back(path);
      } else {
        const std::string path = uniquePath(o.Name, ".jpg");
        ProgressText(progress, "正在转换统计图" + o.Name + "...", false);
        const bool drawn = ConvertChart && ConvertChart(o, path);
        // A chart that was not drawn leaves an empty entry that keeps its position and is skipped
        // by PublishDocs; a report without a converter ends the run instead.
        files_.push_back(drawn ? path : std::string());
        if (drawn)
          ProgressText(progress, "统计图：" + o.Name + "转换完成！", false);
      }
      if (progress)
        progress->Step(0);
    }
    ProgressText(progress, reports ? "报表转换成Html文档完成！" : "统计图转换成jpg文档完成！",
                 true);
  } catch (...) {
    // Removes the files converted so far, so a failed run leaves no partial list behind.
    DeleteTempFiles();
    throw;
  }
  // Added documents are listed where they lie and not copied into the folder, so clearing the
  // folder does not delete them.
  files_.insert(files_.end(), added_.begin(), added_.end());
  return files_;
}

std::string TPublishDocument::PublishDocs(const TPublishSettings &settings, const std::string &path,
                                          lib::IProgress *progress) {
  // Resolved before the conversion, so a bad address fails at once without producing files.
  const std::string target = PublishTargetUrl(settings, path);
  ConvertDocuments(progress);
  exchange::net::THttpSession session;
  bool any = false;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (rtl::Trim(files_[i]).empty())
      continue;
    // Every file is checked and attached before Send, so a missing one stops the run with nothing
    // uploaded.
    if (!fs::FileExists(files_[i]))
      throw rtl::Exception("文件\"" + fs::ShownPath(files_[i]) + "\"不存在!");
    // The number is the position in the list, so skipped entries leave gaps: with the second of
    // three empty, the parts are "pkg0" and "pkg2".
    session.Request().AddFile("pkg" + std::to_string(i), files_[i]);
    any = true;
  }
  if (!any)
    throw rtl::Exception("没有可发布的文档!");
  rtl::TMemoryStream reply;
  session.Send(target, reply);
  return reply.DataString();
}

void TPublishDocument::DeleteTempFiles() {
  // An empty path means no folder was made, so the method may be called repeatedly and before the
  // first conversion.
  if (!folder_.empty())
    fs::DeleteTree(folder_);
  folder_.clear();
  files_.clear();
}

} // namespace reports

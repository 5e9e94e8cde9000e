// Publishing reports or charts, with files the user adds, as documents on
// the network report server, without a window: the job's rows, the server
// settings, the address of the server's page, and the publishing the page
// asks for (reports to HTML pages, charts to JPEG pictures, posted as the
// parts "pkg0", "pkg1", ... of one multipart request).
//
// Safety: converted files go to a private folder of their own, under
// names made safe and unique; the user and password are percent-encoded
// in the page address; the post goes to the page's own scheme (https when
// SSL is ticked); the password lives only in the secret store, only while
// "记住密码" is ticked. A conversion that fails ends the publishing before
// anything is posted, and every failure is returned, never swallowed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}

namespace reports {

inline constexpr const char *PublishReportType = "报表";
inline constexpr const char *PublishChartType = "统计图";
inline constexpr const char *PublishFileType = "文档";

struct TPublishObject {
  std::string Name;
  // Reports: the alias, else the caption, else the name.
  std::string Display;
};

struct TPublishRow {
  std::string Caption;
  std::string Type;
};

struct TPublishSettings {
  std::string Url, User, Password;
  bool SavePassword = true;
  bool Ssl = false;
};

// The settings the server page starts with: from the task's map when it
// names a server, else from the program's options (`taskUse` may be null).
TPublishSettings LoadPublishSettings(common::TStringMap *taskUse);
// Stores them in both maps, the address on top of the history, and the
// password in the secret store (emptied when not remembered).
void SavePublishSettings(common::TStringMap *taskUse, const TPublishSettings &settings);
// The address history of the program's options, newest first.
std::vector<std::string> PublishUrlHistory();

// The server's base address: the URL with "https://" (SSL) or "http://"
// put in front when it names no scheme, and a trailing "/".
std::string PublishServerBase(const TPublishSettings &settings);
// The server page: base + "client/ie/viewer.jsp?id=<user>&pw=<password>",
// both percent-encoded (as UTF-8).
std::string PublishViewerUrl(const TPublishSettings &settings);
// Where the files go: the base and the path the page names (a leading "/"
// dropped); a path naming a scheme of its own is refused.
std::string PublishTargetUrl(const TPublishSettings &settings, const std::string &path);

// A file name of the text: unsafe characters removed, no leading dots, at
// most 100 bytes (never half a character); "_" when nothing is left.
std::string SafePublishFileName(const std::string &text);

class TPublishDocument {
public:
  enum TKind { Reports = 0, Charts = 1 };

  TPublishDocument(TKind kind, std::vector<TPublishObject> objects);
  ~TPublishDocument();
  TPublishDocument(const TPublishDocument &) = delete;
  TPublishDocument &operator=(const TPublishDocument &) = delete;

  TKind Kind() const { return kind_; }
  const std::vector<TPublishObject> &Objects() const { return objects_; }
  const std::vector<std::string> &AddedDocuments() const { return added_; }

  // The list: the job's objects, then the added documents.
  std::vector<TPublishRow> Rows() const;
  void AddDocuments(const std::vector<std::string> &paths);
  // Removes the rows (indices into Rows()) from the job.
  void RemoveRows(std::vector<int> rows);
  bool Empty() const { return objects_.empty() && added_.empty(); }

  // Writes a report's page or a chart's picture to the path (a system
  // path); raise rtl::Exception on failure. A chart without a definition
  // returns false and is left out.
  std::function<void(const TPublishObject &report, const std::string &path)> ConvertReport;
  std::function<bool(const TPublishObject &chart, const std::string &path)> ConvertChart;

  // Converts into a new private folder; the files to post: converted ones
  // (an empty entry for a chart without a definition), then the added
  // documents. Raises the first failure (the files made so far are
  // removed).
  const std::vector<std::string> &ConvertDocuments(lib::IProgress *progress);
  // Converts, then posts the files (entry i as the part "pkg<i>") to the
  // target of the page's path; the reply body is returned. Raises on any
  // failure.
  std::string PublishDocs(const TPublishSettings &settings, const std::string &path,
                          lib::IProgress *progress);
  // Removes the converted files and their folder (added documents stay).
  void DeleteTempFiles();
  const std::vector<std::string> &Files() const { return files_; }

private:
  TKind kind_;
  std::vector<TPublishObject> objects_;
  std::vector<std::string> added_;
  std::vector<std::string> files_;
  std::string folder_;
};

} // namespace reports

// The HTTP(S) client of the collection-server traffic: a form of fields and
// file parts, the request it becomes, and the session that sends it on
// libcurl and writes the reply into the caller's stream.
//
// A transfer runs on the calling thread through curl's multi interface; the
// session calls OnWait about every 20 ms while it waits, so a window can
// pump its events and a cancel button can call Abort. Every wait is bounded
// by Timeout (connecting, and any stretch without a byte moving).
//
// Safety: certificates are always verified (a connection may name its own
// CA file); redirects are not followed; a URL in an error text loses its
// query, so nothing sent as a field appears in a message.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rtl {
class TStream;
}

namespace exchange::net {

struct THtmlFormElement {
  std::string kind; // "file" for a file part, empty for a plain field
  std::string name;
  std::string value; // for a file part: the file's path
};

class THtmlForm {
public:
  void AddField(const std::string &name, const std::string &value);
  void AddFile(const std::string &name, const std::string &path);
  void Clear();
  // "post" for a form with a file part or a query above 300 characters.
  std::string GetMethod() const;
  std::string EncodeFields() const;
  // The multipart body between delimiters ("--" + boundary).
  void WriteMultipart(const std::string &delimiter, rtl::TStream &stream) const;

  const std::vector<THtmlFormElement> &Elements() const { return elements_; }
  const std::string &ContentType() const { return contentType_; }

private:
  std::vector<THtmlFormElement> elements_;
  std::string contentType_;
};

class THttpRequest {
public:
  void AddField(const std::string &name, const std::string &value) { form_.AddField(name, value); }
  void AddFile(const std::string &name, const std::string &path) { form_.AddFile(name, path); }
  void Clear();
  // The override when set, else the form's method; upper case.
  std::string Method() const;
  // Requests that carry a password set "POST", so it never lands in a URL.
  void SetMethod(const std::string &method) { method_ = method; }
  THtmlForm &Form() { return form_; }

private:
  THtmlForm form_;
  std::string method_;
};

// Asks the user for the credentials a server (or, with proxy, the proxy)
// keeps asking for; false when the user declines. Every session made
// afterwards starts with it as its OnAuthenticate; the program installs
// its dialog at start-up, none: a challenge the automatic attempts cannot
// answer fails.
using THttpCredentialsAsk =
    std::function<bool(bool proxy, std::string &user, std::string &password)>;
void SetHttpCredentialsAsk(THttpCredentialsAsk ask);

class THttpSession {
public:
  THttpSession();
  ~THttpSession();
  THttpSession(const THttpSession &) = delete;
  THttpSession &operator=(const THttpSession &) = delete;

  THttpRequest &Request() { return request_; }

  // Sends the prepared request and writes the reply body into the stream,
  // whose position is put back where it was. The form is emptied afterwards.
  void Send(const std::string &url, rtl::TStream &stream);
  std::string GetText(const std::string &url);
  void Abort();
  void Reset();

  void SetProxyServer(const std::string &server);
  void SetProxyPort(int port);
  const std::string &ProxyServer() const { return proxyServer_; }
  int ProxyPort() const { return proxyPort_; }
  void SetCookie(const std::string &name, const std::string &value);

  std::string ProxyUser;
  std::string ProxyPassword;
  bool UseSystemProxy = true;
  bool NoProxyForLocal = true;
  // Credentials that answer a server's 401.
  std::string ServerUser;
  std::string ServerPassword;
  std::string Charset;
  int Timeout = 300000; // milliseconds
  // A PEM file of the authorities this connection trusts beside the system's.
  std::string CaFile;
  // The most bytes a deflate-encoded reply may inflate to: a reply carries
  // at most a package, which the package readers take up to this size;
  // GetText's page no more than kMaxTextReplyBytes.
  static constexpr std::int64_t kMaxPackageReplyBytes = std::int64_t{1} << 30;
  static constexpr std::int64_t kMaxTextReplyBytes = std::int64_t{16} << 20;
  std::int64_t MaxInflatedSize = kMaxPackageReplyBytes;

  std::int64_t ContentLength = -1;
  int StatusCode = 0;
  std::string StatusText;
  std::string RawHeaders;

  bool Busy() const { return busy_; }
  bool Secure() const { return secure_; }
  bool Aborted() const { return aborted_; }

  std::function<void()> OnSending;
  std::function<void()> OnReceiving;
  std::function<void(std::int64_t done, std::int64_t total)> OnProgress;
  // Called between polls while a transfer waits.
  std::function<void()> OnWait;
  // Asked for credentials after the automatic attempts; false refuses.
  THttpCredentialsAsk OnAuthenticate;

private:
  struct Transfer;
  void Perform(const std::string &url, rtl::TStream &stream);
  bool AnswerChallenge(int &attempts, std::string &scheme);
  void CloseHandles();

  THttpRequest request_;
  std::string proxyServer_;
  int proxyPort_ = 0;
  std::string cookieName_, cookieValue_, lastCookie_;
  std::string runningUrl_;
  bool busy_ = false;
  bool secure_ = false;
  std::atomic<bool> aborted_{false};
  void *easy_ = nullptr;
  void *share_ = nullptr;
  void *multi_ = nullptr;
};

// Network helpers.
std::string ResolveHostAddress(const std::string &host);
std::string LocalComputerName();
bool IsLocalAddress(const std::string &host);
std::string UrlEncodeValue(const std::string &text);
std::string JoinUrl(const std::string &base, const std::string &page);
// The URL without its query and fragment, for messages.
std::string UrlWithoutQuery(const std::string &url);

} // namespace exchange::net

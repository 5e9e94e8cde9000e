/*
 * Sends one HTTP or HTTPS request at a time through libcurl and writes the body of a 200 reply
 * into the caller's stream. A caller fills the request's form, sets proxy, login or cookie as
 * needed, and calls Send or GetText. Send sets the handle up anew for each attempt and drives
 * curl's multi loop, while the callbacks in Transfer collect headers, supply the post body and
 * store the reply. A 401 or 407 can lead to another attempt with credentials; other statuses but
 * 200 raise. The form is emptied when a request ends, so it has to be filled again for the next.
 */
#include "exchange/net/http_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>

#include "common/files/file_paths.h"
#include "common/system/system_info.h"
#include "exchange/net/reply_lines.h"
#include "platform/gbk/gbk.h"
#include "platform/net/curl_library.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"

namespace exchange::net {

namespace {

constexpr const char *kAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; Assistant 1.0.2.4; Cadwick client)";
// The most bytes OnRead hands to curl in one call, which also sets how finely upload progress is
// reported.
constexpr std::size_t kSendPiece = 6144;

// Results are cut at 511 bytes; snprintf never writes past the buffer. Arguments must match the
// format, so strings are passed with c_str().
std::string HttpFormat(const char *format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The value of a reply header, matched ignoring case; empty when missing.
std::string HttpHeaderValue(const std::string &headers, std::string_view name,
                            bool *found = nullptr) {
  // Takes the first header of that name. Lines are split at "\n", so the "\r" of each is trimmed
  // from the value with the trailing blanks. `found` tells a header that is present but empty from
  // one that is missing, as both give an empty text.
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find('\n', start);
    if (end == std::string::npos)
      end = headers.size();
    std::string_view line(headers.data() + start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && gbk::SameText(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
        value.remove_suffix(1);
      if (found)
        *found = true;
      return std::string(value);
    }
    start = end + 1;
  }
  if (found)
    *found = false;
  return {};
}

// Eight dashes and 30 random characters, 38 in all. Nothing checks that the uploaded files lack
// this text; its length makes a match very unlikely. The upper bound is the array size less 2,
// which leaves out the terminating zero.
std::string NewBoundary() {
  static const char kChars[] = "/-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string boundary = "--------";
  for (int i = 0; i < 30; ++i)
    boundary += kChars[pick(device)];
  return boundary;
}

void HttpWriteText(rtl::TStream &stream, std::string_view text) {
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

} // namespace

// --- Form and request --------------------------------------------------------

void THtmlForm::AddField(const std::string &name, const std::string &value) {
  elements_.push_back({"", name, value});
}

// Stores the path, not the content: the file is read when the body is built and must still exist
// then. One file turns the whole form into multipart until Clear.
void THtmlForm::AddFile(const std::string &name, const std::string &path) {
  elements_.push_back({"file", name, path});
  contentType_ = "multipart/form-data";
}

void THtmlForm::Clear() {
  elements_.clear();
  contentType_.clear();
}

// A form with a file is posted. Otherwise the encoded length decides: 300 characters still go into
// the URL by get, 301 are posted, and an empty form gives get.
std::string THtmlForm::GetMethod() const {
  if (!elements_.empty() && !contentType_.empty())
    return "post";
  return EncodeFields().size() > 300 ? "post" : "get";
}

std::string THtmlForm::EncodeFields() const {
  std::string result;
  for (const auto &element : elements_) {
    if (!result.empty())
      result += '&';
    result += element.name + "=" + UrlEncodeValue(element.value);
  }
  return result;
}

// `delimiter` already carries the two leading dashes. The line break before each further delimiter
// belongs to the delimiter, not to the part before it, so a file's bytes arrive without an added
// line end. Every part's headers end with an empty line.
void THtmlForm::WriteMultipart(const std::string &delimiter, rtl::TStream &stream) const {
  bool first = true;
  for (const auto &element : elements_) {
    if (!first)
      HttpWriteText(stream, "\r\n");
    first = false;
    HttpWriteText(stream, delimiter + "\r\n");
    HttpWriteText(stream, "Content-Disposition: form-data; name=\"" + element.name + "\"");
    if (element.kind == "file") {
      HttpWriteText(stream, "; filename=\"" + common::ExtractFileName(element.value) + "\"\r\n");
      HttpWriteText(stream, "Content-Type: application/octor-stream\r\n\r\n");
      // Raises when the file cannot be opened, which ends the whole Send. The sharing mode lets a
      // file that another program has open be read as well.
      rtl::TFileStream file(element.value, rtl::fmOpenRead | rtl::fmShareDenyNone);
      if (file.Size() > 0)
        stream.CopyFrom(file, 0);
    } else {
      HttpWriteText(stream, "\r\n\r\n" + element.value);
    }
  }
  HttpWriteText(stream, "\r\n" + delimiter + "--\r\n");
}

void THttpRequest::Clear() {
  method_.clear();
  form_.Clear();
}

// An explicit method wins over the form's own choice. It is upper-cased because Send compares it
// with "GET" and posts for any other text.
std::string THttpRequest::Method() const {
  return gbk::UpperCase(method_.empty() ? form_.GetMethod() : method_);
}

// --- Session -----------------------------------------------------------------

// One attempt's bookkeeping, shared with curl's callbacks.
struct THttpSession::Transfer {
  THttpSession *session = nullptr;
  rtl::TStream *stream = nullptr;
  std::string headers; // of the last response, without its status line
  int status = 0;
  std::string statusText;
  bool headersDone = false;
  bool bodyStarted = false;
  bool deflate = false;
  z_stream zs{};
  bool zsOpen = false;
  std::int64_t inflated = 0;
  std::int64_t received = 0;
  std::string body; // POST body
  std::size_t sent = 0;
  std::exception_ptr failure;

  // Runs at the end of every attempt, also when an exception leaves it, so zlib's state is freed
  // exactly when inflateInit succeeded.
  ~Transfer() {
    if (zsOpen)
      inflateEnd(&zs);
  }

  // curl calls this once per header line. A status line starts a new response and drops the
  // headers gathered before it, so after an interim reply or a login round the last response
  // counts. "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found"; a line without a
  // reason text leaves it empty.
  static size_t OnHeader(char *data, size_t size, size_t count, void *self) {
    auto &t = *static_cast<Transfer *>(self);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      t.headers.clear();
      t.headersDone = false;
      const auto blank = line.find(' ');
      t.status = blank == std::string::npos
                     ? 0
                     : rtl::LeadingInt(std::string_view(line).substr(blank + 1));
      const auto second =
          blank == std::string::npos ? std::string::npos : line.find(' ', blank + 1);
      t.statusText = second == std::string::npos ? "" : line.substr(second + 1);
      while (!t.statusText.empty() && (t.statusText.back() == '\r' || t.statusText.back() == '\n'))
        t.statusText.pop_back();
      t.statusText = t.statusText.substr(0, 199);
    } else if (line == "\r\n" || line == "\n") {
      t.headersDone = true;
      if (t.status == 200 && t.session->OnReceiving)
        t.session->OnReceiving();
    } else {
      t.headers += line;
    }
    return size * count;
  }

  // Runs before the first body byte is stored, or from Send when a 200 reply has no body. The
  // length stays -1 when unknown. The second header is consulted when Content-Length is missing,
  // not when it is present but unreadable.
  void StartBody() {
    bodyStarted = true;
    auto &s = *session;
    std::int64_t length = -1;
    bool found = false;
    if (!ParseInt64(HttpHeaderValue(headers, "Content-Length", &found), length))
      length = -1;
    if (!found && !ParseInt64(HttpHeaderValue(headers, "CORVANE-DATA-LENGTH"), length))
      length = -1;
    s.ContentLength = length;
    const std::string encoding = HttpHeaderValue(headers, "Content-Encoding");
    if (gbk::SameText(encoding, "gzip"))
      throw rtl::Exception("不支持gzip类容");
    if (gbk::SameText(encoding, "deflate")) {
      deflate = true;
      if (inflateInit(&zs) != Z_OK)
        throw rtl::Exception("inflate error");
      zsOpen = true;
    }
  }

  // curl cuts the body anywhere, so the zlib state lives in the Transfer and goes on from piece to
  // piece. Each round empties up to 64 KB of output before more input is taken.
  void Inflate(const char *data, std::size_t size) {
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = static_cast<uInt>(size);
    char out[65536];
    while (zs.avail_in > 0) {
      zs.next_out = reinterpret_cast<Bytef *>(out);
      zs.avail_out = sizeof out;
      const int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END)
        throw rtl::Exception("数据解压失败!");
      const auto produced = static_cast<std::int64_t>(sizeof out - zs.avail_out);
      // Checked before the write, so the stream never holds more than MaxInflatedSize bytes of
      // unpacked data, however small the compressed reply was.
      inflated += produced;
      if (inflated > session->MaxInflatedSize)
        throw rtl::Exception("数据解压后超过允许的大小!");
      stream->WriteBuffer(out, produced);
      if (rc == Z_STREAM_END)
        break;
    }
  }

  // A return value other than the byte count makes curl end the transfer. Exceptions must not pass
  // through curl's C code, so they are kept in `failure` and raised again by Send once the handle
  // is released.
  static size_t OnWrite(char *data, size_t size, size_t count, void *self) {
    auto &t = *static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    if (t.status != 200)
      return bytes; // a challenge's or an error's body is not the reply
    try {
      if (t.session->aborted_)
        return 0;
      if (!t.bodyStarted)
        t.StartBody();
      if (t.deflate)
        t.Inflate(data, bytes);
      else
        t.stream->WriteBuffer(data, static_cast<std::int64_t>(bytes));
      // Counts bytes as received, before inflating, so that progress compares with Content-Length,
      // which is also the compressed size.
      t.received += static_cast<std::int64_t>(bytes);
      if (t.session->OnProgress)
        t.session->OnProgress(t.received, t.session->ContentLength);
    } catch (...) {
      t.failure = std::current_exception();
      return 0;
    }
    return bytes;
  }

  // Hands out the next piece of the post body: a body of 10000 bytes goes as 6144 and then 3856 if
  // curl offers enough room. Returning 0 at the end tells curl there is no more. Exceptions are
  // kept for Send, as in OnWrite.
  static size_t OnRead(char *buffer, size_t size, size_t count, void *self) {
    auto &t = *static_cast<Transfer *>(self);
    if (t.session->aborted_)
      return CURL_READFUNC_ABORT;
    const std::size_t n = std::min({size * count, kSendPiece, t.body.size() - t.sent});
    std::memcpy(buffer, t.body.data() + t.sent, n);
    t.sent += n;
    try {
      if (n > 0 && t.session->OnProgress)
        t.session->OnProgress(static_cast<std::int64_t>(t.sent),
                              static_cast<std::int64_t>(t.body.size()));
    } catch (...) {
      t.failure = std::current_exception();
      return CURL_READFUNC_ABORT;
    }
    return n;
  }
};

namespace {

// A static inside the function exists from its first use, so it works even if called while other
// statics are being built.
THttpCredentialsAsk &HttpCredentialsAskSlot() {
  static THttpCredentialsAsk ask;
  return ask;
}

} // namespace

void SetHttpCredentialsAsk(THttpCredentialsAsk ask) {
  HttpCredentialsAskSlot() = std::move(ask);
}

// Takes the ask installed at this moment, so SetHttpCredentialsAsk should run before sessions are
// made.
THttpSession::THttpSession() : OnAuthenticate(HttpCredentialsAskSlot()) {}

THttpSession::~THttpSession() {
  aborted_ = true;
  CloseHandles();
}

// The order matters: the easy handle must let go of the share before the share can be freed, as
// curl refuses to free one in use. The login cookies live in the share and are gone after this.
void THttpSession::CloseHandles() {
  if (multi_) {
    ::net::Curl().multi_cleanup(static_cast<CURLM *>(multi_));
    multi_ = nullptr;
  }
  if (easy_) {
    ::net::Curl().easy_setopt(static_cast<CURL *>(easy_), CURLOPT_COOKIEFILE,
                              static_cast<char *>(nullptr));
    ::net::Curl().easy_cleanup(static_cast<CURL *>(easy_));
    easy_ = nullptr;
  }
  if (share_) {
    ::net::Curl().share_cleanup(static_cast<CURLSH *>(share_));
    share_ = nullptr;
  }
}

// Just sets a flag. The callbacks and the wait loop of Send look at it, and Send then raises the
// cancel exception.
void THttpSession::Abort() {
  if (busy_)
    aborted_ = true;
}

void THttpSession::Reset() {
  if (!busy_)
    CloseHandles();
}

// A new proxy closes the handles, and with them the open connections and session cookies; the next
// Send makes new ones. Setting the same value again keeps them.
void THttpSession::SetProxyServer(const std::string &server) {
  if (server != proxyServer_) {
    Reset();
    proxyServer_ = server;
  }
}

void THttpSession::SetProxyPort(int port) {
  if (port != proxyPort_) {
    Reset();
    proxyPort_ = port;
  }
}

// Held for the next Send, which adds it to the cookies curl keeps and forgets the name when it
// succeeds.
void THttpSession::SetCookie(const std::string &name, const std::string &value) {
  cookieName_ = name;
  cookieValue_ = value;
}

std::string THttpSession::GetText(const std::string &url) {
  rtl::TMemoryStream stream;
  // Lowers the unpacking limit to the one for texts during this call, unless the caller's is lower
  // already, and puts it back on both ways out.
  const std::int64_t allowed = MaxInflatedSize;
  MaxInflatedSize = std::min(allowed, kMaxTextReplyBytes);
  try {
    Send(url, stream);
  } catch (...) {
    MaxInflatedSize = allowed;
    throw;
  }
  MaxInflatedSize = allowed;
  return stream.DataString();
}

void THttpSession::Send(const std::string &url, rtl::TStream &stream) {
  // Callbacks such as OnWait run inside a transfer and may call Send again; that call is refused
  // here, before the try block, so the running request's state is not cleared.
  if (busy_)
    throw rtl::Exception("net busy!" + UrlWithoutQuery(runningUrl_));
  busy_ = true;
  runningUrl_ = url;
  std::string host;
  long port = 0;
  std::string fullUrl = url;
  // The reply is written from the stream's present position. What stands before it is kept, what
  // follows is cut off, and the position is back here afterwards.
  const std::int64_t startPos = stream.Position();
  try {
    // An address without a scheme takes the one last used by this session, since secure_ is set
    // from each address parsed below.
    if (fullUrl.find("://") == std::string::npos)
      fullUrl = (secure_ ? "https://" : "http://") + fullUrl;
    CURLU *parsed = ::net::Curl().url();
    const bool parsedOk =
        ::net::Curl().url_set(parsed, CURLUPART_URL, fullUrl.c_str(), 0) == CURLUE_OK;
    char *scheme = nullptr, *hostPart = nullptr, *portPart = nullptr;
    // If parsing fails the parts stay null, the scheme text is empty and the check below raises.
    // The port falls back to the scheme's default, 80 or 443. Host and port serve the proxy
    // decision and the error text.
    if (parsedOk) {
      ::net::Curl().url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
      ::net::Curl().url_get(parsed, CURLUPART_HOST, &hostPart, 0);
      ::net::Curl().url_get(parsed, CURLUPART_PORT, &portPart, CURLU_DEFAULT_PORT);
    }
    const std::string schemeText = scheme ? gbk::UpperCase(scheme) : "";
    host = hostPart ? hostPart : "";
    port = portPart ? static_cast<long>(rtl::LeadingInt64(portPart)) : 0;
    ::net::Curl().free(scheme);
    ::net::Curl().free(hostPart);
    ::net::Curl().free(portPart);
    ::net::Curl().url_cleanup(parsed);
    if (schemeText == "HTTPS")
      secure_ = true;
    else if (schemeText == "HTTP")
      secure_ = false;
    else
      throw rtl::Exception("Invalid protocol");

    aborted_ = false;
    int attempts = 0;
    std::string scheme401;
    bool serverCredentials = !ServerUser.empty();
    bool proxyCredentials = false;
    // One pass is one attempt. The stream is cut back to the start position first, so nothing
    // written by an earlier attempt can remain in the reply.
    for (;;) {
      stream.SetPosition(startPos);
      stream.SetSize(startPos);
      Transfer t;
      t.session = this;
      t.stream = &stream;
      ContentLength = -1;
      if (!easy_) {
        easy_ = ::net::Curl().easy_init();
        // The session's cookies (the server's login) live in a share, so
        // that they outlast the resets of the handle.
        share_ = ::net::Curl().share_init();
        ::net::Curl().share_setopt(static_cast<CURLSH *>(share_), CURLSHOPT_SHARE,
                                   CURL_LOCK_DATA_COOKIE);
      }
      if (!multi_)
        multi_ = ::net::Curl().multi_init();
      CURL *easy = static_cast<CURL *>(easy_);
      // The list of cookie files is dropped before a reset, which would
      // lose it; the cookies stay in the share.
      ::net::Curl().easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<char *>(nullptr));
      ::net::Curl().easy_reset(easy);
      ::net::Curl().easy_setopt(easy, CURLOPT_SHARE, share_);
      ::net::Curl().easy_setopt(easy, CURLOPT_COOKIEFILE, "");
      char errorText[CURL_ERROR_SIZE] = {};
      ::net::Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
      ::net::Curl().easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
      ::net::Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      ::net::Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
      ::net::Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
      ::net::Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Timeout));
      ::net::Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      ::net::Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                                std::max(1L, static_cast<long>((Timeout + 999) / 1000)));
      if (!CaFile.empty())
        ::net::Curl().easy_setopt(easy, CURLOPT_CAINFO, CaFile.c_str());
      // When no proxy applies an empty name is set, which stops curl from picking one up from the
      // environment. IsLocalAddress looks up names, so it is asked last, when a proxy is
      // configured and local hosts are exempt.
      if (UseSystemProxy) {
        // curl takes the desktop's proxy from the environment
      } else if (!proxyServer_.empty() && proxyPort_ > 0 &&
                 !(NoProxyForLocal && IsLocalAddress(host))) {
        const std::string proxy = proxyServer_ + ":" + std::to_string(proxyPort_);
        ::net::Curl().easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
      } else {
        ::net::Curl().easy_setopt(easy, CURLOPT_PROXY, "");
      }
      // Off at first: the proxy login goes to curl after a 407 has asked for it. The server login
      // is used from the first attempt when a user is set.
      if (proxyCredentials) {
        ::net::Curl().easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC | CURLAUTH_NTLM);
        ::net::Curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
        ::net::Curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
      }
      if (serverCredentials) {
        ::net::Curl().easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_NTLM);
        ::net::Curl().easy_setopt(easy, CURLOPT_USERNAME, ServerUser.c_str());
        ::net::Curl().easy_setopt(easy, CURLOPT_PASSWORD, ServerPassword.c_str());
      }
      if (!cookieName_.empty()) {
        const std::string cookie = cookieName_ + "=" + cookieValue_;
        ::net::Curl().easy_setopt(easy, CURLOPT_COOKIE, cookie.c_str());
      }
      // Reported once per Send, not again for the attempts after a login challenge.
      if (attempts == 0 && OnSending)
        OnSending();
      const std::string method = request_.Method();
      // Starts from the full address in every attempt, so the fields are not appended twice.
      std::string target = fullUrl;
      // The header list is made once the body is built: a file part that
      // cannot be read throws before anything needs freeing.
      std::string contentType;
      if (method == "GET") {
        const std::string fields = request_.Form().EncodeFields();
        if (!fields.empty()) {
          // Text after "#" is not sent to a server, so fields added behind it would be lost. With
          // the field y=2, "page?x=1#top" becomes "page?x=1&y=2" and "page" becomes "page?y=2".
          const auto hash = target.find('#');
          if (hash != std::string::npos)
            target.erase(hash);
          target += (target.find('?') == std::string::npos ? "?" : "&") + fields;
        }
        ::net::Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      } else {
        if (request_.Form().ContentType() == "multipart/form-data") {
          const std::string boundary = NewBoundary();
          rtl::TMemoryStream body;
          // In the body each delimiter line has two dashes more than the boundary named in the
          // header. The data ends up in the Transfer because OnRead needs it until the transfer is
          // over.
          request_.Form().WriteMultipart("--" + boundary, body);
          t.body = body.TakeData();
          contentType = "Content-Type: multipart/form-data; boundary=" + boundary +
                        "; charset=" + (Charset.empty() ? std::string("GBK") : Charset);
        } else {
          t.body = request_.Form().EncodeFields();
          contentType = "Content-Type: application/x-www-form-urlencoded; charset=GBK";
        }
        ::net::Curl().easy_setopt(easy, CURLOPT_POST, 1L);
        ::net::Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(t.body.size()));
        ::net::Curl().easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::OnRead);
        ::net::Curl().easy_setopt(easy, CURLOPT_READDATA, &t);
      }
      curl_slist *headers = ::net::Curl().slist_append(nullptr, "Accept: */*");
      // A header name without a value removes the one curl would add, so a large post does not
      // wait for an interim "100 Continue".
      headers = ::net::Curl().slist_append(headers, "Expect:");
      if (!contentType.empty())
        headers = ::net::Curl().slist_append(headers, contentType.c_str());
      ::net::Curl().easy_setopt(easy, CURLOPT_URL, target.c_str());
      ::net::Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
      ::net::Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
      ::net::Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
      ::net::Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
      ::net::Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t);

      CURLM *multi = static_cast<CURLM *>(multi_);
      ::net::Curl().multi_add_handle(multi, easy);
      CURLcode result = CURLE_OK;
      for (;;) {
        int running = 0;
        ::net::Curl().multi_perform(multi, &running);
        int left = 0;
        bool done = false;
        while (CURLMsg *message = ::net::Curl().multi_info_read(multi, &left)) {
          if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            done = true;
          }
        }
        // The poll below waits at most 20 ms, so a stop is noticed and OnWait is called regularly
        // even while the server is silent.
        if (done || aborted_)
          break;
        ::net::Curl().multi_poll(multi, nullptr, 0, 20, nullptr);
        if (OnWait) {
          try {
            OnWait();
          } catch (...) {
            t.failure = std::current_exception();
            break;
          }
        }
      }
      ::net::Curl().multi_remove_handle(multi, easy);
      ::net::Curl().slist_free_all(headers);
      // A callback's own exception comes first, then a stop, then curl's result: in the first two
      // cases curl would report no more than a broken-off transfer, hiding the real cause.
      if (t.failure)
        std::rethrow_exception(t.failure);
      if (aborted_)
        throw rtl::ECancelException();
      if (result != CURLE_OK) {
        if (result == CURLE_PEER_FAILED_VERIFICATION)
          throw rtl::Exception(std::string("证书验证失败!") + "\r\n" + errorText);
        throw rtl::Exception(std::string(::net::Curl().easy_strerror(result)) +
                             (errorText[0] ? std::string("\r\n") + errorText : std::string()));
      }
      StatusCode = t.status;
      StatusText = t.statusText;
      RawHeaders = t.headers;
      // A 200 reply without a body never reached OnWrite, so its length and encoding are read
      // here.
      if (t.status == 200 && !t.bodyStarted)
        t.StartBody();
      if (t.status == 401 || t.status == 407) {
        const bool proxy = t.status == 407;
        const std::string offer = gbk::UpperCase(
            HttpHeaderValue(t.headers, proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
        scheme401 = offer.find("NTLM") != std::string::npos    ? "NTLM"
                    : offer.find("BASIC") != std::string::npos ? "BASIC"
                                                               : "";
        if (proxy && scheme401.empty())
          throw rtl::Exception("无法识别的代理验证类型:" + scheme401);
        // `most` bounds the attempts and `automatic` those repeated without asking. For a server,
        // the first two 401 replies send the request again, the third asks the user through
        // OnAuthenticate and the fourth gives up. An ask that is refused, or leaves the user name
        // empty, ends the request.
        const int most = !proxy ? 3 : scheme401 == "BASIC" ? 5 : 7;
        const int automatic = !proxy ? 2 : scheme401 == "BASIC" ? 2 : 4;
        bool resend = false;
        if (attempts < most) {
          if (proxy && attempts == 0 && scheme401 == "BASIC") {
            resend = true;
          } else if (attempts < automatic) {
            if (proxy) {
              proxyCredentials = !ProxyUser.empty();
              resend = proxyCredentials;
            } else {
              resend = true;
            }
          } else if (OnAuthenticate) {
            std::string &user = proxy ? ProxyUser : ServerUser;
            std::string &password = proxy ? ProxyPassword : ServerPassword;
            resend = OnAuthenticate(proxy, user, password) && !user.empty();
            (proxy ? proxyCredentials : serverCredentials) = resend;
          }
        }
        ++attempts;
        if (!resend)
          throw rtl::Exception(proxy ? "http代理验证失败！验证类型为:" + scheme401
                                     : "http服务器验证失败！" + scheme401);
        continue;
      }
      if (t.status != 200)
        throw rtl::Exception(HttpFormat("HTTP ERROR:%d  %s", t.status, t.statusText.c_str()));
      // Compressed bytes came in but nothing came out of them, so the reply is unusable. An empty
      // body has received 0 and passes.
      if (t.zsOpen && t.received > 0 && t.inflated == 0)
        throw rtl::Exception("数据解压失败!");
      break;
    }
  } catch (const rtl::Exception &e) {
    busy_ = false;
    runningUrl_.clear();
    request_.Clear();
    cookieName_.clear();
    stream.SetPosition(startPos);
    // A cancel is passed on as it came, so that callers can still tell it from a failure. Other
    // errors become a new exception with host, port and the address without its query.
    if (e.Message.empty() || e.Message == "cancel")
      throw;
    throw rtl::Exception(HttpFormat("%s\r\nHOST:%s;PORT:%d;URL:%s", e.Message.c_str(), host.c_str(),
                                    static_cast<int>(port), UrlWithoutQuery(url).c_str()));
  } catch (...) {
    busy_ = false;
    runningUrl_.clear();
    request_.Clear();
    throw;
  }
  if (!cookieName_.empty())
    lastCookie_ = cookieName_;
  cookieName_.clear();
  busy_ = false;
  runningUrl_.clear();
  request_.Clear();
  stream.SetPosition(startPos);
}

// --- Helpers -------------------------------------------------------------------

std::string ResolveHostAddress(const std::string &host) {
  // Asks for IPv4 and takes the first address found. It is stored in network order, so its bytes
  // can be printed as they stand. Gives an empty text for an empty host or a failed lookup; the
  // lookup blocks until it is answered.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo *found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    return {};
  const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  const auto bytes = reinterpret_cast<const unsigned char *>(&address->sin_addr.s_addr);
  const std::string text = HttpFormat("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  freeaddrinfo(found);
  return text;
}

std::string LocalComputerName() {
  return common::system::GetComputerNameShort();
}

bool IsLocalAddress(const std::string &host) {
  const std::string own = ResolveHostAddress(LocalComputerName());
  const std::string other = ResolveHostAddress(host);
  if (own.empty() || other.empty())
    return false;
  if (other == "127.0.0.1")
    return true;
  // Compares the text before the last dot, that is the first three bytes. Two hosts count as local
  // to each other when just the last byte differs, whatever the real network mask is; a failed
  // lookup counts as not local.
  const auto net = [](const std::string &a) { return a.substr(0, a.rfind('.')); };
  return net(own) == net(other);
}

// Works byte by byte, so a two-byte GBK character gives two escapes. Letters and digits of ASCII
// stay, a space becomes "+": "a b&c" gives "a+b%26c".
std::string UrlEncodeValue(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ')
      result += '+';
    else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
      result += c;
    else {
      result += '%';
      result += kHex[b >> 4];
      result += kHex[b & 15];
    }
  }
  return result;
}

// Leaves exactly one slash where the two meet when each has at most one: "base/" and "/page" give
// "base/page". A page that has its own scheme is returned whole.
std::string JoinUrl(const std::string &base, const std::string &page) {
  if (page.find("://") != std::string::npos)
    return page;
  if (base.empty())
    return page;
  std::string result = base;
  if (result.back() != '/')
    result += '/';
  return result + (page.starts_with("/") ? page.substr(1) : page);
}

// Cuts at the first "?" or "#", which keeps field values out of error messages. Without either,
// the search gives npos and the whole text comes back.
std::string UrlWithoutQuery(const std::string &url) {
  return url.substr(0, url.find_first_of("?#"));
}

} // namespace exchange::net
